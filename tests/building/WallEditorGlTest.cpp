#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "building/Wall.h"
#include "building/WallEditor.h"
#include "control/Defaults.h"
#include "control/Duzazododiza.h"
#include "foundation/KeyDataList.h"
#include "foundation/Transaction.h"
#include "model/Model.h"
#include "platform/GLContext.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "slabs/SlabMolding.h"
#include "support/HostKeys.h"
#include "support/LitScene.h"
#include "support/PlanStreamCompare.h"
#include "support/PlanStreams.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace wall_editor_gl_test {
namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

// A running control whose main view (128 x 96, OpenGL) shows the plan from above in the
// blueprint view, two units a pixel, with the editor's own mouse modes. Messages go
// through the control's window procedure. The current floor lies at 1.0, so walls are
// drawn standing on the ground.
class WallEditorGlTest : public ::testing::Test {
protected:
    WallEditorGlTest() : control(new CDuzazododiza) {
        control->contentDomain[0] = 0;
        SetFactoryDefaults(*control);
        control->initialised = 1;
        control->sceneRenderingEnabled = 1;
        control->waitScreenLevel = 0.0;
        control->globalState.SetBoolean(1, true);  // the drawn bars stay hidden
        control->globalState.SetBoolean(5, true);  // "Add floor when walls linked"
        control->floorState.SetDouble(4, 1.0);

        platform::PixelFormatRequest request;
        request.depthBits = 24;
        request.stencilBits = 8;
        const int format = platform::ChoosePixelFormat(request);
        drawable = platform::GLDrawable::CreateForWindow(kWidth, kHeight);
        if (format > 0 && drawable->SetPixelFormat(format)) context = platform::GLContext::Create(format);
        view.renderingContext = context.get();
        view.deviceContext = drawable.get();
        viewHandle = platform::CreateWindow(platform::WindowCreateInfo{});
        view.windowHandle = viewHandle;
        view.OnSize({0, 0, kWidth, kHeight});
        view.viewFlags.SetInteger(0, Window::kBlueprintView);
        view.camera.SetVector(0, Vector(0, 0, 0));
        view.camera.SetVector(1, Vector(90, 0, 0));
        view.camera.SetVector(2, Vector(128, 96, 0));
        control->mainWindow = control->activeWindow = &view;
        DrawFrame();
    }
    ~WallEditorGlTest() override {
        for (int key : {platform::VK_LBUTTON, platform::VK_SHIFT, platform::VK_CONTROL, platform::VK_MENU,
                        platform::VK_LEFT, platform::VK_RIGHT, platform::VK_UP, platform::VK_DOWN, int{'Q'}})
            platform::SetKeyState(key, false);
        MouseHandler::ClearModifierFlags();
        MouseHandler::ClearButtonFlags();
        control->scene.DeleteAll();
        control->deletedObjects.DeleteAll();
        control->mainWindow = control->activeWindow = control->currentWindow = nullptr;
        platform::GLContext::DetachCurrent();
        view.windowHandle = platform::kNoWindow;
        platform::DestroyWindow(viewHandle);
        control->Release();
    }

    void DrawFrame() {
        if (!context) return;
        control->LockRender();
        view.Activate();
        view.SetupProjection(0, 0);
        view.InitGLState();
        view.SetupModelView();
        view.CacheMatrices();
        control->UnlockRender();
    }
    void Mouse(uint32_t message, int px, int py) {
        control->WindowProc(platform::kNoWindow, message, 0, platform::MakeLParam(px, py));
    }
    // The pointer comes to the first point, presses, moves through the others and
    // releases at the last.
    void Stroke(const std::vector<std::pair<int, int>>& points) {
        Mouse(platform::WM_MOUSEMOVE, points.front().first, points.front().second);
        platform::SetKeyState(platform::VK_LBUTTON, true);
        Mouse(platform::WM_LBUTTONDOWN, points.front().first, points.front().second);
        for (size_t i = 1; i < points.size(); ++i)
            Mouse(platform::WM_MOUSEMOVE, points[i].first, points[i].second);
        platform::SetKeyState(platform::VK_LBUTTON, false);
        Mouse(platform::WM_LBUTTONUP, points.back().first, points.back().second);
    }
    // The ground point under a pixel.
    Vector Ground(int px, int py) const { return view.ScreenToHeightPlane(px, py, 0.0); }
    // A key pressed or released as the keyboard does it: the key's state, then its
    // message to the control's window.
    void Key(int key, bool down) {
        platform::SetKeyState(key, down);
        control->WindowProc(platform::kNoWindow, down ? platform::WM_KEYDOWN : platform::WM_KEYUP,
                            static_cast<platform::WParam>(key), 0);
    }
    // A double click, as the mouse sends it.
    void DoubleClick(int px, int py) {
        Stroke({{px, py}});
        platform::SetKeyState(platform::VK_LBUTTON, true);
        Mouse(platform::WM_LBUTTONDBLCLK, px, py);
        platform::SetKeyState(platform::VK_LBUTTON, false);
        Mouse(platform::WM_LBUTTONUP, px, py);
    }
    // The wall tool (Draw Wall > Exterior) and a wall drawn by each stroke; with `free`,
    // Shift held, so that each wall is drawn free of the others.
    void DrawWalls(const std::vector<std::vector<std::pair<int, int>>>& strokes, bool free) {
        control->HandleCommand(401);
        if (free) platform::SetKeyState(platform::VK_SHIFT, true);
        for (const auto& stroke : strokes) Stroke(stroke);
        if (free) platform::SetKeyState(platform::VK_SHIFT, false);
    }
    // A double click on a wall, which leaves drawing for editing: whether the wall editor
    // then edits.
    ::testing::AssertionResult EditWallAt(int px, int py) {
        DoubleClick(px, py);
        if (!Editor()) return ::testing::AssertionFailure() << "no wall editor";
        if (Editor()->IsEditLocked())
            return ::testing::AssertionFailure() << "the wall editor still draws";
        return ::testing::AssertionSuccess();
    }
    // The walls of the plan saved under this name, their colours aside: the blueprint
    // view colours walls by their selection as it draws them.
    std::vector<std::string> SavedWalls(const char* name) {
        std::vector<std::string> walls =
            plan_stream::Elements(plan_stream::Save(*control, folder.Path() + name), {"Wall"});
        std::erase_if(walls, [](const std::string& line) {
            return line.find("/Material/Color/") != std::string::npos;
        });
        return walls;
    }
    // Undo gives back the walls `before`, and redo the walls `after`, twice over.
    void ExpectUndoneAndRedone(const std::vector<std::string>& before,
                               const std::vector<std::string>& after) {
        BaseControl& base = *control;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(base.Undo());
            plan_stream::ExpectSame(SavedWalls("Undone.kvp"), before);
            ASSERT_TRUE(base.Redo());
            plan_stream::ExpectSame(SavedWalls("Redone.kvp"), after);
        }
    }
    // An empty plan with nothing to undo, for the next case.
    void ClearPlan() {
        control->ReleaseHandles();
        control->scene.DeleteAll();
        control->GetUndoList().Clear();
    }

    // A selected molding on the wall's inside face, 20 long from the middle of its first
    // side, 40 up.
    static SlabMolding* SelectedMolding(Wall* wall) {
        auto* molding = new SlabMolding(true);
        molding->AttachToSlab(wall, wall->GetSurface(BaseSlab::kInsideSurface), nullptr);
        Vector from = WallScene::Node(wall, 0).Midpoint(WallScene::Node(wall, 1));
        from.y = 40.0;
        Vector to = from;
        to.x += 20.0;
        molding->SetEndPoint(BaseMolding::kBegin, from);
        molding->SetEndPoint(BaseMolding::kEnd, to);
        molding->SetSelected(true);
        return molding;
    }
    std::vector<Wall*> Walls() const {
        std::vector<Wall*> walls;
        for (LinkedListObject* node = control->scene.GetHead(); node; node = node->GetNext())
            if (auto* wall = dynamic_cast<Wall*>(node)) walls.push_back(wall);
        return walls;
    }
    int Floors() const {
        int floors = 0;
        for (LinkedListObject* node = control->scene.GetHead(); node; node = node->GetNext())
            if (dynamic_cast<Floor*>(node)) ++floors;
        return floors;
    }
    int UndoGroups() const {
        int groups = 0;
        for (auto* node = control->GetUndoList().UndoEntries().GetHead(); node; node = node->GetNext())
            if (auto* marker = dynamic_cast<TransactionMarker*>(node); marker && marker->IsStart()) ++groups;
        return groups;
    }
    int RedoEntries() const { return static_cast<int>(control->GetUndoList().RedoEntries().GetCount()); }
    WallEditor* Editor() const { return dynamic_cast<WallEditor*>(view.GetCurrentMode()); }

    ScopedRegistry registry;
    ScopedProgramFolder programFolder;
    TempFolder folder;
    CDuzazododiza* control;
    std::unique_ptr<platform::GLDrawable> drawable;
    std::unique_ptr<platform::GLContext> context;
    platform::WindowHandle viewHandle = platform::kNoWindow;
    Window view;
};

// The corners of the room, in pixels, in drawing order.
const std::pair<int, int> kCorners[4] = {{39, 28}, {89, 28}, {89, 68}, {39, 68}};

TEST_F(WallEditorGlTest, RoomOfFourStrokesClosesIntoALinkedLoop) {
    ASSERT_TRUE(context) << "no OpenGL";
    control->HandleCommand(401);  // Draw Wall > Exterior
    ASSERT_EQ(view.GetCurrentModeNumber(), 3);
    ASSERT_NE(Editor(), nullptr);
    ASSERT_TRUE(Editor()->IsEditLocked());

    for (int i = 0; i < 4; ++i) {
        const auto from = kCorners[i], to = kCorners[(i + 1) % 4];
        const std::pair<int, int> middle{(from.first + to.first) / 2, (from.second + to.second) / 2};
        Stroke({from, middle, to});
        EXPECT_EQ(control->GetUndoList().GroupDepth(), 0);
    }
    std::vector<Wall*> walls = Walls();
    ASSERT_EQ(walls.size(), 4u);
    // Each stroke is one undo group; closing the room gave it a floor.
    EXPECT_EQ(UndoGroups(), 4);
    EXPECT_EQ(Floors(), 1);
    for (int i = 0; i < 4; ++i) {
        Wall* next = walls[(i + 1) % 4];
        SCOPED_TRACE(i);
        EXPECT_EQ(walls[i]->GetLinkedEnd(), next);
        EXPECT_EQ(next->GetLinkedBegin(), walls[i]);
        ASSERT_NE(walls[i]->GetEndPoint(), nullptr);
        EXPECT_EQ(walls[i]->GetEndPoint(), next->GetBeginPoint());
        EXPECT_TRUE(walls[i]->IsInClosedLoop());
        // The corner lies where the stroke began (snapped to whole units), and the two
        // walls' faces meet there: mitred.
        const Vector corner = WallScene::Node(next, 0);
        const Vector pressed = Ground(kCorners[(i + 1) % 4].first, kCorners[(i + 1) % 4].second);
        EXPECT_LT(corner.HorizontalDistance(pressed), 3.0);
        EXPECT_NEAR(corner.y, 0.0, 1e-9);
        const int end = walls[i]->GetWallEndIndex();
        for (const Vector* mine : {walls[i]->GetFacePointsA(), walls[i]->GetFacePointsB()}) {
            double nearest = 1e9;
            for (const Vector* theirs : {next->GetFacePointsA(), next->GetFacePointsB()})
                nearest = std::fmin(nearest, mine[end].HorizontalDistance(theirs[0]));
            EXPECT_LT(nearest, 1e-6);
        }
    }
    // Straight sides in whole units.
    EXPECT_NEAR(WallScene::Node(walls[0], 0).z, WallScene::Node(walls[0], 1).z, 1e-9);
    EXPECT_NEAR(walls[0]->GetLength(), std::round(walls[0]->GetLength()), 1e-6);

    // Saved, opened again and saved once more: the same plan.
    char path[BaseControl::kPathSize];
    std::snprintf(path, sizeof path, "%sRoom.kvp", folder.Path().c_str());
    ASSERT_TRUE(control->WriteSceneGraphFile(path, sizeof path, false));
    const std::string first = path;
    const std::vector<std::string> saved = plan_streams::PlanStream(first, "Wall");
    ASSERT_FALSE(saved.empty());

    // Undo takes the room away stroke by stroke, redo brings it back whole.
    BaseControl& base = *control;
    EXPECT_TRUE(base.Undo());
    EXPECT_EQ(Floors(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(base.Undo());
    EXPECT_TRUE(Walls().empty());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(base.Redo());
    walls = Walls();
    ASSERT_EQ(walls.size(), 4u);
    EXPECT_EQ(Floors(), 1);
    for (Wall* wall : walls) EXPECT_TRUE(wall->IsInClosedLoop());

    control->scene.DeleteAll();
    control->LoadPlanFile(first.c_str(), false);
    walls = Walls();
    ASSERT_EQ(walls.size(), 4u);
    EXPECT_EQ(Floors(), 1);
    for (Wall* wall : walls) EXPECT_TRUE(wall->IsInClosedLoop());
    std::snprintf(path, sizeof path, "%sAgain.kvp", folder.Path().c_str());
    ASSERT_TRUE(control->WriteSceneGraphFile(path, sizeof path, false));
    plan_streams::ExpectSameValues(plan_streams::PlanStream(path, "Wall"), saved);
}

// The offer of hints for slow drawing comes by itself. In the middle of a wall's stroke
// it waits for the release, so that the stroke ends as any other: one wall, its undo
// group closed, and Ctrl+Z takes it away again.
TEST_F(WallEditorGlTest, HintsOfferedInTheMiddleOfAStrokeWaitForItsRelease) {
    ASSERT_TRUE(context) << "no OpenGL";
    control->HandleCommand(401);
    struct Seen {
        std::string caption;
        int openGroups;
        bool buttonHeld;
    };
    std::vector<Seen> seen;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
        seen.push_back(
            {box.caption, control->GetUndoList().GroupDepth(), MouseHandler::Input().left != 0});
        return platform::MessageAnswer::No;
    });
    const auto from = kCorners[0], to = kCorners[1];
    Mouse(platform::WM_MOUSEMOVE, from.first, from.second);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    Mouse(platform::WM_LBUTTONDOWN, from.first, from.second);
    Mouse(platform::WM_MOUSEMOVE, (from.first + to.first) / 2, from.second);
    control->WindowProc(platform::kNoWindow, CDuzazododiza::kMsgLowResources, 0, 0);
    EXPECT_TRUE(seen.empty()) << "a box in the middle of the stroke";
    Mouse(platform::WM_MOUSEMOVE, to.first, to.second);
    platform::SetKeyState(platform::VK_LBUTTON, false);
    Mouse(platform::WM_LBUTTONUP, to.first, to.second);
    platform::SetMessageBoxResponder(nullptr);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "3D Editing Hints");
    EXPECT_EQ(seen[0].openGroups, 0) << "the stroke's group closes before the box";
    EXPECT_FALSE(seen[0].buttonHeld);
    ASSERT_EQ(Walls().size(), 1u);
    EXPECT_EQ(control->GetUndoList().GroupDepth(), 0);

    // Ctrl+Z, as the host's keyboard road gives it to the control.
    EXPECT_TRUE(PressCtrlKey(*control, 'Z'));
    EXPECT_TRUE(Walls().empty());
}

TEST_F(WallEditorGlTest, StrokesThatLeaveNoWallLeaveNoUndoStep) {
    ASSERT_TRUE(context) << "no OpenGL";
    // Closer in: a quarter unit a pixel.
    view.camera.SetVector(2, Vector(16, 12, 0));
    DrawFrame();
    control->HandleCommand(402);
    // A click: no wall is started at all.
    Stroke({{60, 40}});
    EXPECT_TRUE(Walls().empty());
    // A free drag (Shift) that ends half a unit from its start: the wall made on the
    // first move is removed at the release, and its creation leaves no step.
    platform::SetKeyState(platform::VK_SHIFT, true);
    Stroke({{60, 40}, {72, 40}, {62, 40}});
    platform::SetKeyState(platform::VK_SHIFT, false);
    EXPECT_TRUE(Walls().empty());
    EXPECT_EQ(UndoGroups(), 0);
    EXPECT_EQ(RedoEntries(), 0);
    EXPECT_EQ(control->deletedObjects.GetCount(), 1u);
    // The editor draws on.
    Stroke({{60, 40}, {90, 40}});
    EXPECT_EQ(Walls().size(), 1u);
    EXPECT_EQ(UndoGroups(), 1);
    EXPECT_EQ(control->GetUndoList().GroupDepth(), 0);
}

// A press on a model while the wall tool is in hand selects the model; a stroke pressed
// on open ground draws its wall wherever the pointer has got to when its first move comes
// (a busy window system hands on only the newest of the moves that waited), over a model
// too.
TEST_F(WallEditorGlTest, OnlyAPressOnAModelTurnsTheWallToolIntoSelecting) {
    ASSERT_TRUE(context) << "no OpenGL";
    // In 3D, looking straight down from 150 units up.
    view.viewFlags.SetInteger(0, Window::kPerspectiveView);
    view.camera.SetVector(0, Vector(0, -150, 0));
    for (const bool onTheModel : {false, true}) {
        SCOPED_TRACE(onTheModel ? "pressed on the model"
                                : "pressed beside the model, its first move over it");
        ClearPlan();
        // A cube of 20 units under the eye, and a pixel that picks it.
        auto* model = new Model;
        LoadCube(*model, folder);
        model->SetPosition(Vector(-10.0, 0.0, -10.0));
        control->scene.Append(model);
        DrawFrame();
        // The middle of the pixels that pick it (every other one looked at).
        int x = 0, y = 0, pixels = 0;
        control->LockRender();
        for (int py = 0; py < kHeight; py += 2)
            for (int px = 0; px < kWidth; px += 2)
                if (view.ProcessSelectionBuffer(px, py) > 1 && view.GetPickedObject(0) == model) {
                    x += px;
                    y += py;
                    ++pixels;
                }
        control->UnlockRender();
        ASSERT_GT(pixels, 0) << "no pixel picks the model";
        x /= pixels;
        y /= pixels;
        control->HandleCommand(401);
        if (onTheModel)
            Stroke({{x, y}, {x + 20, y}, {x + 40, y}});
        else
            Stroke({{x - 40, y}, {x, y}, {x + 40, y}});
        EXPECT_EQ(Walls().size(), onTheModel ? 0u : 1u);
        EXPECT_EQ(view.GetCurrentModeNumber(), onTheModel ? 0 : 3);
        EXPECT_EQ(control->GetUndoList().GroupDepth(), 0);
    }
}

TEST_F(WallEditorGlTest, LeftReleaseWithTheRightButtonDownStillClosesTheStroke) {
    ASSERT_TRUE(context) << "no OpenGL";
    control->HandleCommand(401);
    Mouse(platform::WM_MOUSEMOVE, 40, 40);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    Mouse(platform::WM_LBUTTONDOWN, 40, 40);
    Mouse(platform::WM_MOUSEMOVE, 80, 40);
    platform::SetKeyState(platform::VK_RBUTTON, true);
    Mouse(platform::WM_RBUTTONDOWN, 80, 40);
    platform::SetKeyState(platform::VK_LBUTTON, false);
    Mouse(platform::WM_LBUTTONUP, 80, 40);
    platform::SetKeyState(platform::VK_RBUTTON, false);
    Mouse(platform::WM_RBUTTONUP, 80, 40);
    EXPECT_EQ(Walls().size(), 1u);
    EXPECT_EQ(control->GetUndoList().GroupDepth(), 0);
    EXPECT_EQ(UndoGroups(), 1);
    // The next stroke is a group of its own.
    Stroke({{40, 60}, {80, 60}});
    EXPECT_EQ(UndoGroups(), 2);
    EXPECT_EQ(control->GetUndoList().GroupDepth(), 0);
}

TEST_F(WallEditorGlTest, NewWallLinksToAFreeEndWithinReachUnlessShiftOrAlt) {
    ASSERT_TRUE(context) << "no OpenGL";
    struct Case {
        double gap;
        int key;
        bool links;
    };
    const Case cases[] = {
        {24.0, 0, true},
        {25.5, 0, false},
        {24.0, platform::VK_SHIFT, false},
        {24.0, platform::VK_MENU, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gap) + " key " + std::to_string(c.key));
        control->HandleCommand(401);
        // An existing wall running away from the stroke's start, its begin `gap` away.
        const Vector start = Ground(40, 70);
        Wall* existing = MakeWall(Vector(start.x - c.gap - 60, 0, start.z), Vector(start.x - c.gap, 0, start.z));
        control->scene.Append(existing);
        if (c.key) platform::SetKeyState(c.key, true);
        Stroke({{40, 70}, {40, 50}, {40, 30}});
        if (c.key) platform::SetKeyState(c.key, false);
        std::vector<Wall*> walls = Walls();
        ASSERT_EQ(walls.size(), 2u);
        EXPECT_EQ(walls[1]->GetLinkedBegin() == existing, c.links);
        EXPECT_EQ(existing->GetLinkedEnd() == walls[1], c.links);
        control->scene.DeleteAll();
    }
}

TEST_F(WallEditorGlTest, ReleasedEndLinksToTheNearerEndOfAWallWithinReach) {
    ASSERT_TRUE(context) << "no OpenGL";
    // Which end of another wall the drawn end links to, by where that wall's begin and
    // end lie from the drawn end E (0: none).
    struct Case {
        const char* what;
        Vector begin, end;
        int fromPixel;
        int linkedEnd;
    };
    const Case cases[] = {
        {"begin nearer", Vector(0, 0, 10), Vector(0, 0, 40), 20, 1},
        {"end nearer", Vector(0, 0, -40), Vector(0, 0, -10), 20, 2},
        {"both as near", Vector(0, 0, 20), Vector(20, 0, 0), 20, 2},
        {"out of reach", Vector(0, 0, 25.5), Vector(0, 0, 60), 20, 0},
        {"short stroke", Vector(10, 0, 0), Vector(10, 0, 30), 50, 0},
    };
    const double thickness = control->wallState.GetDouble(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        control->HandleCommand(401);
        // A stroke along x from the pixel to pixel (60, 48): the end lands on E.
        const Vector e = Ground(60, 48);
        Wall* other = MakeWall(Vector(e.x + c.begin.x, 0, e.z + c.begin.z),
                               Vector(e.x + c.end.x, 0, e.z + c.end.z), 100.0, thickness);
        control->scene.Append(other);
        Stroke({{c.fromPixel, 48}, {(c.fromPixel + 60) / 2, 48}, {60, 48}});
        std::vector<Wall*> walls = Walls();
        ASSERT_EQ(walls.size(), 2u);
        Wall* drawn = walls[1];
        EXPECT_EQ(drawn->GetLinkedEnd() != nullptr, c.linkedEnd != 0);
        EXPECT_EQ(other->GetLinkedBegin() == drawn, c.linkedEnd == 1);
        EXPECT_EQ(other->GetLinkedEnd() == drawn, c.linkedEnd == 2);
        control->scene.DeleteAll();
    }
}


TEST_F(WallEditorGlTest, QDragLeavesACopyHoldingTheLinksAndUndoGivesThemBack) {
    ASSERT_TRUE(context) << "no OpenGL";
    // A U of three walls; the middle one is copied.
    DrawWalls({{{30, 70}, {30, 50}, {30, 30}}, {{30, 30}, {60, 30}, {90, 30}},
               {{90, 30}, {90, 50}, {90, 70}}},
              false);
    std::vector<Wall*> walls = Walls();
    ASSERT_EQ(walls.size(), 3u);
    Wall* left = walls[0];
    Wall* middle = walls[1];
    Wall* right = walls[2];
    ASSERT_EQ(middle->GetLinkedBegin(), left);
    ASSERT_EQ(middle->GetLinkedEnd(), right);
    const Vector begin = WallScene::Node(middle, 0);
    const Vector end = WallScene::Node(middle, middle->GetWallEndIndex());

    ASSERT_TRUE(EditWallAt(60, 30));
    const std::vector<std::string> before = SavedWalls("Before.kvp");
    const int groups = UndoGroups();

    Key('Q', true);
    Stroke({{60, 30}, {60, 36}, {60, 46}});
    Key('Q', false);
    EXPECT_EQ(control->GetUndoList().GroupDepth(), 0);
    EXPECT_EQ(UndoGroups(), groups + 1);
    walls = Walls();
    ASSERT_EQ(walls.size(), 4u);
    Wall* copy = walls[3];
    // The copy stands where the wall stood and holds its links; the wall went free.
    EXPECT_LT(WallScene::Node(copy, 0).HorizontalDistance(begin), 1e-6);
    EXPECT_LT(WallScene::Node(copy, copy->GetWallEndIndex()).HorizontalDistance(end), 1e-6);
    EXPECT_EQ(copy->GetLinkedBegin(), left);
    EXPECT_EQ(copy->GetLinkedEnd(), right);
    EXPECT_EQ(left->GetLinkedEnd(), copy);
    EXPECT_EQ(right->GetLinkedBegin(), copy);
    EXPECT_EQ(middle->GetLinkedBegin(), nullptr);
    EXPECT_EQ(middle->GetLinkedEnd(), nullptr);
    EXPECT_GT(WallScene::Node(middle, 0).HorizontalDistance(begin), 10.0);
    const std::vector<std::string> after = SavedWalls("After.kvp");

    // Undo: the copy goes and the wall is back in its place, linked; redo: the copy again.
    BaseControl& base = *control;
    ASSERT_TRUE(base.Undo());
    walls = Walls();
    ASSERT_EQ(walls.size(), 3u);
    EXPECT_EQ(middle->GetLinkedBegin(), left);
    EXPECT_EQ(middle->GetLinkedEnd(), right);
    EXPECT_EQ(left->GetLinkedEnd(), middle);
    plan_stream::ExpectSame(SavedWalls("Undone.kvp"), before);
    ASSERT_TRUE(base.Redo());
    walls = Walls();
    ASSERT_EQ(walls.size(), 4u);
    EXPECT_EQ(walls[3]->GetLinkedBegin(), left);
    EXPECT_EQ(middle->GetLinkedBegin(), nullptr);
    plan_stream::ExpectSame(SavedWalls("Redone.kvp"), after);
}

// Undo and redo read the walls of one edit one after another. A wall read first links
// back to a neighbour that still stands where the edit left it (or where it stood before):
// the joint must end where the last wall read says, or a wall of the room stays moved.
TEST_F(WallEditorGlTest, DragsThatBreakOrMakeLinksAreUndoneAndRedoneWhole) {
    ASSERT_TRUE(context) << "no OpenGL";
    struct Case {
        const char* name;
        // Drawn with Shift, each stroke a free wall; otherwise a room whose strokes link.
        bool free;
        std::vector<std::vector<std::pair<int, int>>> strokes;
        int key;
        std::vector<std::pair<int, int>> drag;
        // The wall dragged (in drawing order) and whether it is linked after the drag.
        size_t dragged;
        bool linkedAfter;
        // A molding on the dragged wall is selected before the drag.
        bool moldingSelected = false;
        // The dragged wall is locked: the drag asks to unlock it (answered Yes) and stops.
        bool locked = false;
    };
    const Case cases[] = {
        // Alt breaks both links of the wall pressed, which goes its own way, askew.
        {"an Alt drag out of a room", false,
         {{kCorners[0], kCorners[1]}, {kCorners[1], kCorners[2]}, {kCorners[2], kCorners[3]},
          {kCorners[3], kCorners[0]}},
         platform::VK_MENU, {{64, 68}, {60, 76}, {52, 84}}, 2, false},
        // A free wall dragged until its end meets another's free end links at the release.
        {"a free wall dragged onto a free end", true,
         {{{30, 30}, {60, 30}}, {{90, 44}, {90, 80}}},
         0, {{45, 30}, {55, 36}, {72, 44}}, 0, true},
        // Q with a molding of the wall selected copies the molding in place, in the step
        // of the wall, which is then dragged: the whole drag is undone.
        {"a Q drag of a wall whose molding is selected", true, {{{30, 48}, {90, 48}}}, 'Q',
         {{60, 48}, {60, 56}, {60, 66}}, 0, false, true},
        // The press has copied a locked wall (the copy locked too) before the question
        // comes: undo takes the copy away all the same.
        {"a Q drag of a locked wall", true, {{{30, 48}, {90, 48}}}, 'Q',
         {{60, 48}, {60, 56}, {60, 66}}, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawWalls(c.strokes, c.free);
        ASSERT_TRUE(EditWallAt(c.drag.front().first, c.drag.front().second));
        SlabMolding* molding = nullptr;
        if (c.moldingSelected) molding = SelectedMolding(Walls()[c.dragged]);
        if (c.locked) Walls()[c.dragged]->SetLocked(true);
        const std::vector<std::string> before = SavedWalls("Before.kvp");
        const int groups = UndoGroups();

        if (c.key) Key(c.key, true);
        Stroke(c.drag);
        if (c.key) Key(c.key, false);
        EXPECT_EQ(UndoGroups(), groups + 1);
        const std::vector<std::string> after = SavedWalls("After.kvp");
        ASSERT_NE(after, before) << "the drag moved nothing";
        ASSERT_GT(Walls().size(), c.dragged);
        const Wall* dragged = Walls()[c.dragged];
        EXPECT_EQ(dragged->GetLinkedBegin() || dragged->GetLinkedEnd(), c.linkedAfter);
        // The molding's copy went with the wall.
        if (molding) EXPECT_EQ(Walls()[c.dragged]->GetMoldingList().GetCount(), 2);

        ASSERT_NO_FATAL_FAILURE(ExpectUndoneAndRedone(before, after));
        ClearPlan();
    }
}

// A wall with a window, its end edge dragged with Alt in perspective so that the wall
// turns about its other end: the window keeps its place along the wall, its opening through
// the turned wall, and the wall's box over it. Undo gives back the plan before, redo the
// plan after, and so does the plan saved after the drag and opened again. A drag that
// would leave the window off the shortened wall is taken back whole, the window with it.
TEST_F(WallEditorGlTest, AWindowTurnsWithItsWallWhoseEndIsAltDragged) {
    ASSERT_TRUE(context) << "no OpenGL";
    struct Case {
        const char* name;
        // Where the cursor goes from the pixel of the end edge.
        std::vector<std::pair<int, int>> moves;
        bool turns;
    };
    const Case cases[] = {
        {"turned and made longer", {{2, 6}, {6, 16}}, true},
        {"turned and made too short for the window", {{-40, 6}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.viewFlags.SetInteger(0, Window::kBlueprintView);
        view.camera.SetVector(0, Vector(0, 0, 0));
        view.camera.SetVector(1, Vector(90, 0, 0));
        DrawFrame();
        DrawWalls({{{30, 48}, {90, 48}}}, true);
        ASSERT_EQ(Walls().size(), 1u);
        Wall* wall = Walls()[0];
        const Vector begin = WallScene::Node(wall, 0);
        const Vector end = WallScene::Node(wall, wall->GetWallEndIndex());
        InSlabObject* window = SetIntoSlab(
            wall, Vector(begin.x + (end.x - begin.x) * 0.3, 30, begin.z + (end.z - begin.z) * 0.3),
            20, 30);
        ASSERT_TRUE(wall->IsPositionValid());
        ASSERT_TRUE(EditWallAt(60, 48));

        // The wall seen from in front and above, its end edge found where a pick names it.
        view.viewFlags.SetInteger(0, Window::kPerspectiveView);
        view.camera.SetVector(0, Vector(-(begin.x + end.x) / 2, -120, -(begin.z + 260)));
        view.camera.SetVector(1, Vector(20, 0, 0));
        DrawFrame();
        const PickableObject* edge =
            wall->GetOutline().GetPrimaryPoints()[wall->GetWallEndIndex()].edge;
        int px = -1, py = -1;
        for (int y = 0; y < kHeight && px < 0; y += 2)
            for (int x = kWidth / 2; x < kWidth && px < 0; ++x)
                if (view.ProcessSelectionBuffer(x, y) > 1 && view.GetPickedObject(1) == edge) {
                    px = x;
                    py = y;
                }
        ASSERT_GE(px, 0) << "no pixel picks the wall's end edge";
        const std::vector<std::string> before = SavedWalls("Before.kvp");
        const double along = window->GetStartPoint().HorizontalDistance(begin);

        std::vector<std::pair<int, int>> drag{{px, py}};
        for (const auto& [dx, dy] : c.moves) drag.push_back({px + dx, py + dy});
        Key(platform::VK_MENU, true);
        Stroke(drag);
        Key(platform::VK_MENU, false);
        const std::vector<std::string> after = SavedWalls("After.kvp");
        if (c.turns) {
            ASSERT_NE(after, before) << "the drag moved nothing";
            // The window stands where it stood along the turned wall, on its base line.
            const Vector turnedEnd = WallScene::Node(wall, wall->GetWallEndIndex());
            Vector run(turnedEnd.x - begin.x, 0, turnedEnd.z - begin.z);
            ASSERT_GT(std::fabs(run.z), 1.0) << "the wall did not turn";
            run.Normalize();
            const Vector start = window->GetStartPoint();
            EXPECT_NEAR(start.x, begin.x + run.x * along, 1e-6);
            EXPECT_NEAR(start.z, begin.z + run.z * along, 1e-6);
            EXPECT_TRUE(wall->IsPositionValid());

            ASSERT_NO_FATAL_FAILURE(ExpectUndoneAndRedone(before, after));
            ClearPlan();
            control->LoadPlanFile((folder.Path() + "After.kvp").c_str(), false);
            plan_stream::ExpectSame(SavedWalls("Reopened.kvp"), after);
        } else {
            plan_stream::ExpectSame(after, before);
        }
        ClearPlan();
    }
}

// A click that selects a wall leaves the plan as it was, and leaves no undo step: the
// wall's free end may lie within reach of another free end (walls drawn free with
// Shift), but nothing moved to bring them together. The release once linked them, an undo
// step of its own before the drag that the click began.
TEST_F(WallEditorGlTest, AClickThatSelectsAWallLinksNothing) {
    ASSERT_TRUE(context) << "no OpenGL";
    // The first wall's end lies by the second's begin; the third is out of their way.
    DrawWalls({{{30, 30}, {60, 30}}, {{66, 30}, {66, 70}}, {{30, 85}, {90, 85}}}, true);
    ASSERT_TRUE(EditWallAt(60, 85));
    // The walls, but for the measures they show as last drawn (a click selects, and the
    // selected wall's measures are drawn otherwise).
    auto walls = [&](const char* name) {
        std::vector<std::string> lines = SavedWalls(name);
        std::erase_if(lines, [](const std::string& line) {
            return line.find("/horizDimension/") != std::string::npos ||
                   line.find("/childDim/") != std::string::npos;
        });
        return lines;
    };
    const std::vector<std::string> before = walls("Before.kvp");
    const int groups = UndoGroups();
    const int redo = RedoEntries();

    Stroke({{45, 30}});
    EXPECT_TRUE(Walls()[0]->IsSelected());
    EXPECT_EQ(Walls()[0]->GetLinkedEnd(), nullptr);
    EXPECT_EQ(UndoGroups(), groups);
    EXPECT_EQ(RedoEntries(), redo);
    plan_stream::ExpectSame(walls("Clicked.kvp"), before);
}

TEST_F(WallEditorGlTest, CtrlArrowsSlideTheSelectedMoldingAlongItsWallInOneUndoStep) {
    ASSERT_TRUE(context) << "no OpenGL";
    control->globalState.SetDouble(3, 2.0);
    DrawWalls({{{30, 48}, {60, 48}, {90, 48}}}, false);
    std::vector<Wall*> walls = Walls();
    ASSERT_EQ(walls.size(), 1u);
    Wall* wall = walls[0];
    const Vector a = WallScene::Node(wall, 0);
    const Vector b = WallScene::Node(wall, 1);
    SlabMolding* molding = SelectedMolding(wall);
    const Vector start = molding->GetEndPoint(BaseMolding::kBegin);
    const std::string keys = plan_stream::Keys(*wall);
    const int groups = UndoGroups();

    // Right twice (the second a key repeat), then up once.
    Key(platform::VK_CONTROL, true);
    Key(platform::VK_RIGHT, true);
    Key(platform::VK_RIGHT, true);
    Key(platform::VK_UP, true);
    EXPECT_TRUE(view.viewFlags.GetBoolean(11)) << "nudging";
    Key(platform::VK_RIGHT, false);
    Key(platform::VK_UP, false);
    Key(platform::VK_CONTROL, false);
    EXPECT_FALSE(view.viewFlags.GetBoolean(11));
    const Vector moved = molding->GetEndPoint(BaseMolding::kBegin);
    Vector along = Vector(b.x - a.x, 0.0, b.z - a.z);
    along.Normalize();
    EXPECT_NEAR((moved.x - start.x) * along.x + (moved.z - start.z) * along.z, 4.0, 1e-6);
    EXPECT_NEAR(moved.y - start.y, 2.0, 1e-6);
    // The whole nudge is one step of the wall.
    EXPECT_EQ(UndoGroups(), groups + 1);
    EXPECT_EQ(control->GetUndoList().GroupDepth(), 0);
    const std::string nudged = plan_stream::Keys(*wall);
    ASSERT_NE(nudged, keys);
    BaseControl& base = *control;
    ASSERT_TRUE(base.Undo());
    EXPECT_EQ(plan_stream::Keys(*wall), keys);
    ASSERT_TRUE(base.Redo());
    EXPECT_EQ(plan_stream::Keys(*wall), nudged);
}

}  // namespace
}  // namespace wall_editor_gl_test
