#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "building/DormerWall.h"
#include "building/Roof.h"
#include "building/RoofEditor.h"
#include "building/Wall.h"
#include "building/WallEditor.h"
#include "control/Defaults.h"
#include "control/dialogs/Dialog.h"
#include "interaction/Dimension.h"
#include "slabs/Dormer.h"
#include "slabs/Floor.h"
#include "slabs/FloorEditor.h"
#include "slabs/InSlabObject.h"
#include "slabs/ShaftHole.h"
#include "slabs/ShaftHoleCreator.h"
#include "slabs/ShaftSide.h"
#include "slabs/Skylight.h"
#include "slabs/SlabCovering.h"
#include "slabs/SlabCoveringCreator.h"
#include "slabs/SlabEditor.h"
#include "slabs/SlabHole.h"
#include "slabs/SlabHoleCreator.h"
#include "slabs/SlabMolding.h"
#include "support/EditorScene.h"
#include "support/FloorFixtures.h"
#include "support/GeometryFile.h"
#include "support/PlanStreamCompare.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace slab_editor_gl_test {
namespace {

std::vector<Vector> Corners(const EditableSlabChild& child) {
    return child.GetOutline().GetPositions();
}

// The editor scene with the editor's own modes, looking down on the plan in the blueprint
// view: pixel (px, py) shows the plan point x = px - 32, z = py - 24. A floor 60 by 40
// lies on the current level (its top at 1.0).
class SlabEditorGlTest : public ::testing::Test {
protected:
    SlabEditorGlTest() : scene(true) {
        BaseControl& control = *scene.control;
        SetFactoryDefaults(control);
        control.globalState.SetBoolean(1, true);
        control.globalState.SetBoolean(6, true);
        control.globalState.SetDouble(3, 2.0);
        control.floorState.SetDouble(4, 1.0);
        // Plain surfaces: there is no content server to fetch catalogue materials from.
        for (int i = 0; i < 6; ++i) {
            control.floorState.SetString(i, "");
            control.wallState.SetString(i, "");
            control.roofState.SetString(i, "");
        }
        control.coveringState.SetString(0, "");
        // As the render loop's start of OpenGL does: the handles' marker.
        control.BuildMarkerCube();
        scene.view.camera.SetVector(1, Vector(90, 0, 0));
        scene.DrawFrame();
    }
    ~SlabEditorGlTest() override {
        for (int key : {static_cast<int>('Q'), platform::VK_MENU})
            platform::SetKeyState(key, false);
        MouseHandler::ClearModifierFlags();
        MouseHandler::ClearButtonFlags();
    }

    Floor* AddFloor() {
        floor = RectangularFloor(-30, -20, 30, 20, 1.0);
        scene.control->scene.Append(floor);
        return floor;
    }
    // The scene drawn into the view as a frame of the render loop draws it; `read` reads
    // the frame while it is still the one drawn.
    void RenderFrame(const std::function<void()>& read = {}) {
        BaseControl& control = *scene.control;
        control.LockRender();
        control.currentWindow = &scene.view;
        scene.view.Activate();
        scene.view.InitGLState();
        scene.view.SetupProjection(0, 0);
        scene.view.SetupModelView();
        scene.view.CacheMatrices();
        scene.view.RenderScene(0, 0);
        glFinish();
        if (read) read();
        control.currentWindow = nullptr;
        control.UnlockRender();
    }
    BaseControl& Control() { return *scene.control; }
    void Press(int key) { scene.Key(key, true); }
    void Release(int key) { scene.Key(key, false); }
    void CtrlClick(int px, int py) {
        Press(platform::VK_CONTROL);
        scene.Click(px, py);
        Release(platform::VK_CONTROL);
    }
    // The elements of a saved plan, surface colours aside: the blueprint view paints
    // those by the selection as it draws. Lines holding `aside` are left out too.
    std::vector<std::string> Saved(const std::set<std::string>& kinds = {"Floor"},
                                   const char* aside = "/Material/Color/") {
        const std::string plan = plan_stream::Save(*scene.control, folder.Path() + "plan.kvp");
        std::vector<std::string> kept;
        for (const std::string& line : plan_stream::Elements(plan, kinds))
            if (line.find("/Material/Color/") == std::string::npos &&
                line.find(aside) == std::string::npos)
                kept.push_back(line);
        return kept;
    }
    // The editor of the mode, out of its drawing state.
    void EditIn(int mode) {
        ASSERT_TRUE(scene.view.SetMouseMode(mode));
        auto* editor = dynamic_cast<BaseEditor*>(scene.view.GetCurrentMode());
        ASSERT_NE(editor, nullptr);
        editor->SetEditLock(false);
    }
    // A wall along x from -30 to 30, 40 high and 6 thick, seen face-on in the elevation
    // view: pixel (px, py) shows the wall point x = px - 32, y = 48 - py.
    Wall* AddWallFaceOn() {
        wall = MakeWall(Vector(-30, 0, 0), Vector(30, 0, 0), 40.0, 6.0);
        scene.control->scene.Append(wall);
        scene.view.viewFlags.SetInteger(0, Window::kElevationView);
        scene.view.camera.SetVector(0, Vector(0, 0, 0));
        scene.view.camera.SetVector(1, Vector(0, 0, 0));
        scene.DrawFrame();
        return wall;
    }
    // The pixel that shows a scene point in the view's last frame.
    std::pair<int, int> PixelOf(const Vector& point) {
        GLdouble model[16], projection[16];
        GLint viewport[4];
        for (int i = 0; i < 16; ++i) {
            model[i] = scene.view.modelViewCache[i];
            projection[i] = scene.view.projectionCache[i];
        }
        for (int i = 0; i < 4; ++i) viewport[i] = scene.view.viewportCache[i];
        GLdouble x = 0, y = 0, z = 0;
        gluProject(point.x, point.y, point.z, model, projection, viewport, &x, &y, &z);
        return {static_cast<int>(std::lround(x)), viewport[3] - static_cast<int>(std::lround(y))};
    }
    template <class T>
    T* Only(LinkedList& list) {
        return list.GetCount() == 1 ? dynamic_cast<T*>(list.GetHead()) : nullptr;
    }
    // The floor, a roof plane over it rising toward -z and a skylight in the roof with a
    // vertical shaft down to the floor, made by its command and a click on the floor; the
    // plan is seen from straight above in perspective (the blueprint shows no roofs).
    // Null when the shaft was not made.
    Skylight* AddSkylightWithShaft() {
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::Ok; });
        AddFloor();
        scene.view.viewFlags.SetInteger(0, Window::kPerspectiveView);
        scene.view.camera.SetVector(0, Vector(0, -150, 0));
        scene.DrawFrame();
        auto* roof = new Roof(false);
        const Vector nodes[4] = {Vector(-30, 40, 20), Vector(30, 40, 20), Vector(30, 60, -20),
                                 Vector(-30, 60, -20)};
        for (int i = 0; i < 4; ++i) roof->GetOutline().InsertPoint(nodes[i], i, false);
        roof->GetOutline().ComputeNormal();
        roof->AllocateRoofArrays();
        roof->SetSurfacesTranslucent(false);
        scene.control->scene.Append(roof);
        auto* sky = new Skylight;
        BoundingBox box;
        box.min.Set(0, 0, 0, 1);
        box.max.Set(10, 10, 2, 1);
        sky->SetBoundingBox(box);
        sky->LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
        roof->AttachChild(sky);
        sky->SetParent(roof);
        sky->PlaceAtPoint(Vector(-5, 50, 0), false);
        if (!sky->ProcessPropertyMenu(Skylight::kVertical) ||
            scene.Mode() != ShaftHoleCreator::kMode)
            return nullptr;
        RenderFrame();
        const auto [fx, fy] = PixelOf(Vector(15, 1, 10));
        scene.Click(fx, fy);
        scene.Timer(MouseHandler::kSingleClickTimer);
        if (!sky->GetShaft() || floor->GetHoleList().GetCount() != 1) return nullptr;
        return sky;
    }

    EditorScene scene;
    TempFolder folder;
    Floor* floor = nullptr;
    Wall* wall = nullptr;
};

constexpr int kMoldingMode = 27;
constexpr int kWallMode = 3;

// A hole is drawn on a floor; a Ctrl-click on it adds a corner on its nearest edge, the
// corner is dragged by its handle, and a Ctrl-click on the corner takes it away again:
// each edit one undo group that undo takes back, and the saved plan holds the outline.
TEST_F(SlabEditorGlTest, CtrlClicksAddAndRemoveCornersOfAHole) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    AddFloor();
    ASSERT_TRUE(scene.view.SetMouseMode(SlabHoleCreator::kMode));
    Press(platform::VK_SHIFT);
    scene.Drag({{22, 14}, {30, 20}, {36, 26}, {42, 34}});
    Release(platform::VK_SHIFT);
    auto* hole = Only<SlabHole>(floor->GetHoleList());
    ASSERT_NE(hole, nullptr);
    ASSERT_EQ(scene.Mode(), FloorEditor::kMode);
    ASSERT_EQ(Corners(*hole).size(), 4u);
    const std::vector<std::string> drawn = Saved();
    EXPECT_EQ(scene.UndoGroups(), 1);

    // Near the hole's far edge (z = -10): the corner lands on the edge.
    RenderFrame();
    CtrlClick(32, 16);
    std::vector<Vector> corners = Corners(*hole);
    ASSERT_EQ(corners.size(), 5u);
    EXPECT_TRUE(hole->IsSelected());
    int added = -1;
    for (size_t i = 0; i < corners.size(); ++i)
        if (std::fabs(corners[i].x) < 1.0) added = static_cast<int>(i);
    ASSERT_GE(added, 0);
    EXPECT_NEAR(corners[added].z, -10.0, 1.25);
    EXPECT_EQ(scene.UndoGroups(), 2);
    const std::vector<std::string> withCorner = Saved();
    ASSERT_NE(withCorner, drawn);

    // The new corner dragged by its handle toward the floor's edge.
    RenderFrame();
    const Vector at = corners[added];
    const int px = static_cast<int>(std::lround(at.x + 32));
    const int py = static_cast<int>(std::lround(at.z + 24));
    Press(platform::VK_SHIFT);
    scene.Drag({{px, py}, {px + 3, py - 5}, {px + 6, py - 10}});
    Release(platform::VK_SHIFT);
    corners = Corners(*hole);
    ASSERT_EQ(corners.size(), 5u);
    EXPECT_NEAR(corners[added].z, at.z - 10.0, 1.25);
    EXPECT_NEAR(corners[added].x, at.x + 6.0, 1.25);
    EXPECT_EQ(scene.UndoGroups(), 3);

    // A Ctrl-click on the corner takes it away.
    RenderFrame();
    CtrlClick(px + 6, py - 10);
    EXPECT_EQ(Corners(*hole).size(), 4u);
    EXPECT_EQ(scene.UndoGroups(), 4);

    ASSERT_TRUE(Control().Undo());
    EXPECT_EQ(Corners(*Only<SlabHole>(floor->GetHoleList())).size(), 5u);
    ASSERT_TRUE(Control().Undo());
    plan_stream::ExpectSame(Saved(), withCorner);
    ASSERT_TRUE(Control().Undo());
    plan_stream::ExpectSame(Saved(), drawn);
}

// Cut Hole changes nothing of a floor but the hole. A press on the floor that draws
// nothing (a click, or a press whose release the offer of hints for slow drawing takes)
// keeps the tool, so the drag that follows cuts the hole where it goes instead of taking
// hold of the floor: the floor's element is as before apart from its hole and the floor is
// drawn where it was, also after a save and reopen, and one undo gives the floor back.
TEST_F(SlabEditorGlTest, CuttingAHoleChangesNothingOfTheFloorButTheHole) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    BaseControl& control = Control();
    AddFloor();
    // The frame with nothing selected (the selection paints the floor and its handles),
    // and whether two frames agree outside the place of the hole (x and z from -10 to 10).
    auto frame = [&] {
        control.SelectAll(false);
        RenderFrame();
        control.LockRender();
        scene.view.Activate();
        std::vector<uint8_t> rgba(64 * 48 * 4);
        glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        control.UnlockRender();
        return rgba;
    };
    auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int count = 0;
        for (int row = 0; row < 48; ++row)
            for (int px = 0; px < 64; ++px) {
                const int py = 47 - row;
                if (px >= 20 && px <= 44 && py >= 12 && py <= 36) continue;
                const int i = (row * 64 + px) * 4;
                if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++count;
            }
        return count;
    };
    auto onlyFloor = [&]() -> Floor* {
        Floor* found = nullptr;
        int floors = 0;
        for (LinkedListObject* n = control.scene.GetHead(); n; n = n->GetNext())
            if (auto* f = dynamic_cast<Floor*>(n)) found = f, ++floors;
        return floors == 1 ? found : nullptr;
    };
    const char* kHole = "/childList/SlabHole/";
    bool pressed = false;
    struct Case {
        const char* press;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a click",
         [&] {
             scene.Click(40, 28);
             pressed = true;
         }},
        {"a press the hints box took",
         [&] {
             platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
                 if (box.caption == "3D Editing Hints") {
                     platform::SetKeyState(platform::VK_LBUTTON, true);
                     scene.Mouse(platform::WM_LBUTTONDOWN, 40, 28);
                     pressed = true;
                 }
                 return platform::MessageAnswer::No;
             });
             scene.control->WindowProc(platform::kNoWindow, CDuzazododiza::kMsgLowResources, 0, 0);
             platform::SetMessageBoxResponder(nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        floor = onlyFloor();
        ASSERT_NE(floor, nullptr);
        const std::vector<std::string> before = Saved();
        const std::string holeless = plan_stream::Save(control, folder.Path() + "holeless.kvp");
        const std::vector<uint8_t> drawn = frame();

        scene.control->HandleCommand(481);
        ASSERT_EQ(scene.Mode(), SlabHoleCreator::kMode);
        pressed = false;
        c.run();
        ASSERT_TRUE(pressed);
        ASSERT_FALSE(MouseHandler::Input().left);
        EXPECT_EQ(scene.Mode(), SlabHoleCreator::kMode) << "the tool stays for the drag";
        EXPECT_FALSE(floor->IsSelected());
        EXPECT_EQ(floor->GetHoleList().GetCount(), 0u);
        Press(platform::VK_SHIFT);
        scene.Drag({{22, 14}, {30, 20}, {36, 26}, {42, 34}});
        Release(platform::VK_SHIFT);
        plan_stream::ExpectSame(Saved({"Floor"}, kHole), before);
        EXPECT_EQ(differing(frame(), drawn), 0) << "the floor is drawn where it was";
        auto* hole = Only<SlabHole>(floor->GetHoleList());
        ASSERT_NE(hole, nullptr);
        EXPECT_NEAR(hole->GetBoundingBox().min.x, -10.0, 1.25);
        EXPECT_NEAR(hole->GetBoundingBox().max.z, 10.0, 1.25);
        EXPECT_EQ(scene.Mode(), FloorEditor::kMode);
        const std::string cut = plan_stream::Save(control, folder.Path() + "cut.kvp");

        ASSERT_TRUE(control.Undo());
        EXPECT_EQ(floor->GetHoleList().GetCount(), 0u);
        plan_stream::ExpectSame(Saved(), before);

        // As a plan is opened: the scene emptied, then the file read.
        control.ClearScene();
        control.LoadPlanFile(cut.c_str(), false);
        floor = onlyFloor();
        ASSERT_NE(floor, nullptr);
        EXPECT_EQ(floor->GetHoleList().GetCount(), 1u);
        plan_stream::ExpectSame(Saved({"Floor"}, kHole), before);
        EXPECT_EQ(differing(frame(), drawn), 0) << "reopened, the floor is drawn where it was";
        control.ClearScene();
        control.LoadPlanFile(holeless.c_str(), false);
    }
}

// With a covering selected, a Ctrl-click on its floor beside it adds a corner to the
// covering (not to the floor), and a Ctrl-click on that corner takes it away; a locked
// floor refuses both.
TEST_F(SlabEditorGlTest, CtrlClicksOnTheFloorEditTheSelectedCovering) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    AddFloor();
    const Vector patch[4] = {Vector(-10, -4, -8), Vector(10, -4, -8), Vector(10, -4, 8),
                             Vector(-10, -4, 8)};
    auto* covering =
        floor->CreateCovering(patch, 4, floor->GetSurface(BaseSlab::kInsideSurface), false);
    ASSERT_NE(covering, nullptr);
    floor->SetSelected(false);
    EditIn(FloorEditor::kMode);
    scene.Click(32, 24);
    ASSERT_TRUE(covering->IsSelected());
    const int floorCorners = floor->GetOutline().GetPrimaryCount();

    // Just beyond the covering's near edge (z = 8): the corner lands on the edge.
    CtrlClick(36, 34);
    std::vector<Vector> corners = Corners(*covering);
    ASSERT_EQ(corners.size(), 5u);
    EXPECT_EQ(floor->GetOutline().GetPrimaryCount(), floorCorners);
    int added = -1;
    for (size_t i = 0; i < corners.size(); ++i)
        if (std::fabs(corners[i].x - 4.0) < 1.0) added = static_cast<int>(i);
    ASSERT_GE(added, 0);
    EXPECT_NEAR(corners[added].z, 8.0, 1e-6);
    EXPECT_TRUE(covering->IsSelected());
    EXPECT_EQ(scene.UndoGroups(), 1);

    // The lock keeps the corner; unlocked, a Ctrl-click on it takes it away.
    RenderFrame();
    floor->SetLocked(true);
    CtrlClick(36, 32);
    EXPECT_EQ(Corners(*covering).size(), 5u);
    floor->SetLocked(false);
    RenderFrame();
    CtrlClick(36, 32);
    EXPECT_EQ(Corners(*covering).size(), 4u);
    ASSERT_TRUE(Control().Undo());
    EXPECT_EQ(Corners(*Only<SlabCovering>(floor->GetCoveringList())).size(), 5u);
}

// Ctrl with a drag slides a molding of a wall along the wall and up, one undo group; on a
// floor it moves nothing.
TEST_F(SlabEditorGlTest, CtrlDragSlidesAWallsMoldingAlongTheWallOnly) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    AddWallFaceOn();
    ASSERT_TRUE(scene.view.SetMouseMode(kMoldingMode));
    scene.Drag({{20, 20}, {30, 20}, {44, 20}});
    auto* molding = Only<SlabMolding>(wall->GetMoldingList());
    ASSERT_NE(molding, nullptr);
    const Vector begin = molding->GetBegin();
    EditIn(kWallMode);
    scene.Click(26, 20);
    ASSERT_TRUE(molding->IsSelected());
    // (The wall's dimensions, "...Dim...", are laid out as it is drawn.)
    const std::vector<std::string> before = Saved({"Wall"}, "Dim");
    const int groups = scene.UndoGroups();

    Press(platform::VK_CONTROL);
    scene.Drag({{26, 20}, {36, 14}});
    Release(platform::VK_CONTROL);
    EXPECT_NEAR(molding->GetBegin().x - begin.x, 10.0, 1e-6);
    EXPECT_NEAR(molding->GetBegin().y - begin.y, 6.0, 1e-6);
    EXPECT_NEAR(molding->GetBegin().z, begin.z, 1e-6) << "on the wall's face";
    EXPECT_EQ(scene.UndoGroups(), groups + 1);
    EXPECT_NE(Saved({"Wall"}, "Dim"), before);
    ASSERT_TRUE(Control().Undo());
    plan_stream::ExpectSame(Saved({"Wall"}, "Dim"), before);

    // A molding on a floor stays where it is.
    scene.control->scene.DeleteAll();
    wall = nullptr;
    scene.view.viewFlags.SetInteger(0, Window::kBlueprintView);
    scene.view.camera.SetVector(1, Vector(90, 0, 0));
    scene.DrawFrame();
    AddFloor();
    ASSERT_TRUE(scene.view.SetMouseMode(kMoldingMode));
    scene.Drag({{20, 20}, {30, 20}, {44, 20}});
    molding = Only<SlabMolding>(floor->GetMoldingList());
    ASSERT_NE(molding, nullptr);
    EditIn(FloorEditor::kMode);
    scene.Click(26, 20);
    ASSERT_TRUE(molding->IsSelected());
    const Vector kept = molding->GetBegin();
    Press(platform::VK_CONTROL);
    scene.Drag({{26, 20}, {36, 14}});
    Release(platform::VK_CONTROL);
    EXPECT_TRUE(molding->GetBegin().Equals(kept));
}

// Q held at the press copies whatever child is pressed: the copy stays, the child is
// dragged, all in one undo group that undo takes back.
TEST_F(SlabEditorGlTest, QCopiesHolesCoveringsAndMoldingsInPlace) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    AddFloor();
    ASSERT_TRUE(scene.view.SetMouseMode(kMoldingMode));
    scene.Drag({{20, 6}, {30, 6}, {44, 6}});
    ASSERT_EQ(floor->GetMoldingList().GetCount(), 1u);
    const Vector hole[4] = {Vector(-20, -4, -12), Vector(-10, -4, -12), Vector(-10, -4, -2),
                            Vector(-20, -4, -2)};
    ASSERT_NE(floor->CreateHole(hole, 4), nullptr);
    const Vector patch[4] = {Vector(10, -4, -6), Vector(20, -4, -6), Vector(20, -4, 4),
                             Vector(10, -4, 4)};
    ASSERT_NE(floor->CreateCovering(patch, 4, floor->GetSurface(BaseSlab::kInsideSurface), false),
              nullptr);
    floor->SetSelected(false);
    EditIn(FloorEditor::kMode);
    struct Case {
        const char* kind;
        LinkedList& list;
        int px, py;
    } cases[] = {{"molding", floor->GetMoldingList(), 26, 6},
                 {"hole", floor->GetHoleList(), 17, 17},
                 {"covering", floor->GetCoveringList(), 47, 23}};
    for (const Case& c : cases) {
        auto* child = dynamic_cast<RenderableObject*>(c.list.GetHead());
        ASSERT_NE(child, nullptr) << c.kind;
        const std::vector<std::string> before = Saved();
        const BoundingBox box = child->GetBoundingBox();
        const int groups = scene.UndoGroups();
        Press('Q');
        Press(platform::VK_SHIFT);
        scene.Drag({{c.px, c.py}, {c.px, c.py + 12}});
        Release(platform::VK_SHIFT);
        Release('Q');
        ASSERT_EQ(c.list.GetCount(), 2u) << c.kind;
        auto* copy = dynamic_cast<RenderableObject*>(c.list.GetHead() == child ? c.list.GetTail()
                                                                               : c.list.GetHead());
        EXPECT_NEAR(copy->GetBoundingBox().min.z, box.min.z, 1e-6) << c.kind << " copy stays";
        EXPECT_NEAR(child->GetBoundingBox().min.z, box.min.z + 12.0, 1e-6) << c.kind << " moves";
        EXPECT_EQ(scene.UndoGroups(), groups + 1) << c.kind;
        ASSERT_TRUE(Control().Undo());
        EXPECT_EQ(c.list.GetCount(), 1u) << c.kind;
        plan_stream::ExpectSame(Saved(), before);
    }
}

// A hole, or a window set into a wall, is taken where it is seen in every view: a click
// within its opening takes it, though the faces of its slab are cut there.
TEST_F(SlabEditorGlTest, HolesAndWindowsAreTakenWhereTheyAreSeen) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    // A floor seen slanting from above and in front.
    AddFloor();
    const Vector h[4] = {Vector(-10, -4, -8), Vector(10, -4, -8), Vector(10, -4, 8),
                         Vector(-10, -4, 8)};
    SlabHole* hole = floor->CreateHole(h, 4);
    ASSERT_NE(hole, nullptr);
    floor->SetSelected(false);
    EditIn(FloorEditor::kMode);
    scene.view.viewFlags.SetInteger(0, Window::kPerspectiveView);
    scene.view.camera.SetVector(1, Vector(60, 0, 0));
    scene.view.camera.SetVector(0, Vector(0, -60, -40));
    scene.DrawFrame();
    RenderFrame();
    scene.Click(32, 24);
    EXPECT_TRUE(hole->IsSelected()) << "a hole in a floor, in perspective";
    EXPECT_FALSE(floor->BaseSlab::IsLocked());

    // A wall with a hole and a window, face-on and from above.
    scene.control->scene.DeleteAll();
    floor = nullptr;
    AddWallFaceOn();
    const Vector w[4] = {Vector(-20, 10, 0), Vector(-5, 10, 0), Vector(-5, 30, 0),
                         Vector(-20, 30, 0)};
    hole = wall->CreateHole(w, 4);
    ASSERT_NE(hole, nullptr);
    InSlabObject* window = SetIntoSlab(wall, Vector(10, 10, 0), 10, 20);
    wall->SetSelected(false);
    // A second wall behind the first: its face, seen through the hole, is not taken.
    Wall* behind = MakeWall(Vector(-30, 0, -30), Vector(30, 0, -30), 40.0, 6.0);
    scene.control->scene.Append(behind);
    behind->SetSelected(false);
    EditIn(kWallMode);
    struct Case {
        const char* view;
        int mode;
        Vector rotation;
        std::pair<int, int> onHole, onWindow;
    } cases[] = {{"elevation", Window::kElevationView, Vector(0, 0, 0), {20, 28}, {47, 28}},
                 {"blueprint", Window::kBlueprintView, Vector(90, 0, 0), {20, 24}, {47, 24}}};
    for (const Case& c : cases) {
        scene.view.viewFlags.SetInteger(0, c.mode);
        scene.view.camera.SetVector(1, c.rotation);
        scene.DrawFrame();
        RenderFrame();
        scene.Click(c.onHole.first, c.onHole.second);
        EXPECT_TRUE(hole->IsSelected()) << c.view;
        EXPECT_FALSE(behind->IsSelected()) << c.view;
        scene.Click(c.onWindow.first, c.onWindow.second);
        EXPECT_TRUE(window->IsSelected()) << c.view;
        EXPECT_FALSE(hole->IsSelected()) << c.view;
        Control().SelectAll(false);
    }
}

// A wall's dimension is grabbed in the blueprint view: dragged across the wall, its line
// turns to the pointer's side, one undo group of the wall.
TEST_F(SlabEditorGlTest, AWallsDimensionTurnsToTheSideItIsDraggedTo) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    wall = MakeWall(Vector(-30, 0, 0), Vector(30, 0, 0), 40.0, 6.0);
    scene.control->scene.Append(wall);
    Control().globalState.SetBoolean(4, true);
    EditIn(kWallMode);
    RenderFrame();
    Dimension& dimension = wall->GetHorizontalDimension();
    const double side = dimension.GetOffsetVector().z;
    ASSERT_NE(side, 0.0);
    // The dimension is drawn beside the wall, on the side of its offset.
    int py = -1;
    for (int y = side > 0 ? 28 : 20; y >= 0 && y < 48 && py < 0; y += side > 0 ? 1 : -1)
        if (scene.view.ProcessSelectionBuffer(32, y) >= 2 &&
            scene.view.GetPickedObject(1) == static_cast<PickableObject*>(&dimension))
            py = y;
    ASSERT_GE(py, 0) << "the dimension is not picked";
    const std::vector<std::string> before = Saved({"Wall"});
    scene.Drag({{32, py}, {32, 48 - py}});
    EXPECT_NEAR(dimension.GetOffsetVector().z, -side, 1e-9);
    EXPECT_EQ(scene.UndoGroups(), 1);
    EXPECT_NE(Saved({"Wall"}), before);
    ASSERT_TRUE(Control().Undo());
    EXPECT_NEAR(dimension.GetOffsetVector().z, side, 1e-9);
    plan_stream::ExpectSame(Saved({"Wall"}), before);
}

// A dormer is moved on its roof by a drag of one of its walls: across the slope for a
// drag along the window's width, along the slope for a drag up the window; the roof's
// undo group takes it back with its walls.
TEST_F(SlabEditorGlTest, ADormerWallDragMovesTheDormerOnItsRoof) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    // A roof plane rising away from the viewer, seen face-on in the elevation view:
    // pixel (px, py) shows x = px - 32, y = 24 - py.
    auto* roof = new Roof(false);
    const Vector nodes[4] = {Vector(-30, -20, 10), Vector(30, -20, 10), Vector(30, 20, -10),
                             Vector(-30, 20, -10)};
    for (int i = 0; i < 4; ++i) roof->GetOutline().InsertPoint(nodes[i], i, false);
    roof->GetOutline().ComputeNormal();
    roof->AllocateRoofArrays();
    roof->SetSurfacesTranslucent(false);
    scene.control->scene.Append(roof);
    scene.view.viewFlags.SetInteger(0, Window::kElevationView);
    scene.view.camera.SetVector(0, Vector(0, 24, 0));
    scene.view.camera.SetVector(1, Vector(0, 0, 0));
    scene.DrawFrame();
    scene.control->HandleCommand(423);
    Press(platform::VK_SHIFT);
    scene.Drag({{22, 34}, {32, 30}, {42, 24}});
    Release(platform::VK_SHIFT);
    auto* dormer = dynamic_cast<Dormer*>(roof->GetHoleList().GetHead());
    ASSERT_NE(dormer, nullptr);
    DormerWall* front = dormer->GetWall(1);
    ASSERT_NE(front, nullptr);
    RenderFrame();
    const std::vector<std::string> drawn = Saved({"Roof"}, "Dim");
    const int groups = scene.UndoGroups();
    auto corner = [&] { return dormer->GetOutline().GetPrimaryPoints()[0].position; };

    // The front wall, from x 0 across to 12.
    Vector before = corner();
    scene.Drag({{32, 32}, {44, 32}});
    ASSERT_EQ(scene.Mode(), kWallMode);
    EXPECT_NEAR(corner().x - before.x, 12.0, 0.5);
    EXPECT_NEAR(corner().y - before.y, 0.0, 1e-6);
    EXPECT_EQ(scene.UndoGroups(), groups + 1);
    // Then up the window: along the roof's slope only.
    RenderFrame();
    before = corner();
    scene.Drag({{44, 32}, {45, 20}});
    EXPECT_NEAR(corner().x - before.x, 0.0, 1e-6);
    EXPECT_GT(corner().y - before.y, 5.0);
    EXPECT_LT(corner().z - before.z, -2.0) << "up the roof, away from the viewer";
    EXPECT_EQ(dormer->GetWall(1), front) << "the walls move with it";

    ASSERT_TRUE(Control().Undo());
    ASSERT_TRUE(Control().Undo());
    plan_stream::ExpectSame(Saved({"Roof"}, "Dim"), drawn);

    // Back to its outline (a double click in the roof editor), a Ctrl-click on the
    // dormer adds a corner to it.
    RenderFrame();
    scene.Click(32, 30);
    scene.Mouse(platform::WM_LBUTTONDBLCLK, 32, 30);
    scene.Mouse(platform::WM_LBUTTONUP, 32, 30);
    ASSERT_TRUE(dormer->IsOutlineMode());
    RenderFrame();
    CtrlClick(32, 33);
    EXPECT_EQ(dormer->GetOutline().GetPrimaryCount(), 5);
    EXPECT_EQ(scene.UndoGroups(), groups + 1);
}

// A click on a door set into a wall, on its leaf that opens, opens it once the click is
// confirmed and leaves the selection alone; a click on the wall beside it selects the wall.
TEST_F(SlabEditorGlTest, AClickOnADoorsMovingLeafOpensIt) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    AddWallFaceOn();
    // A leaf 10 wide and 20 high in a group that turns about its left edge.
    GeometryFile g;
    g.OutlinePoints({{0, 0, 0}, {10, 0, 0}, {10, 20, 0}, {0, 20, 0}});
    g.GroupBegin().Animation(2, {0, 0, 0}, {0, 0, 1}, 1.0, {0, 0, 0});
    g.Vertices({0, 0, 0}, {10, 1, 20}, {0, 0, 0},
               {{32767, 0, 0}, {0, 0, 32767}, {32767, 0, 32767}})
        .Faces({{0, 1, 3, 7, 0}, {0, 3, 2, 7, 0}})
        .PartEnd()
        .LevelEnd()
        .End();
    const std::string path = folder.Path() + "door.geo";
    ASSERT_TRUE(g.Save(path));
    auto* door = new InSlabObject;
    ASSERT_TRUE(door->StartDownload("http://h/door.3c_", path.c_str(), true));
    door->SetInSlabType(InSlabObject::kDoor);
    door->SetDropComplete(true);
    wall->AttachChild(door);
    door->SetParent(wall);
    door->PlaceAtPoint(Vector(0, 10, 0), false);
    auto* leaf = dynamic_cast<PartGroup*>(door->GetParts().GetHead());
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(leaf->GetAnimation(), nullptr);
    EditIn(kWallMode);
    RenderFrame();
    wall->SetSelected(true);

    scene.Click(34, 26);
    EXPECT_EQ(MouseHandler::Input().rememberedPart, leaf->GetPickName());
    EXPECT_TRUE(wall->IsSelected()) << "the click selects nothing";
    EXPECT_FALSE(door->IsSelected());
    scene.Timer(MouseHandler::kSingleClickTimer);
    EXPECT_EQ(leaf->GetAnimation()->state, PartAnimation::kOpening);

    Control().SelectAll(false);
    scene.Click(20, 26);
    EXPECT_EQ(MouseHandler::Input().rememberedPart, 0u);
    EXPECT_TRUE(wall->IsSelected());
}

// Ctrl with a drag slides a window in its wall along and up by the pointer's way on the
// wall, a door along only; Ctrl with the arrows nudges the window by the nudge step,
// Right to the right as the wall is seen. Each is one undo group that undo takes back.
TEST_F(SlabEditorGlTest, CtrlDragAndCtrlArrowsSlideADoorOrWindowInItsWall) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    struct Case {
        const char* kind;
        int type;
        double up;
    } cases[] = {{"door", InSlabObject::kDoor, 0.0}, {"window", InSlabObject::kWindow, 8.0}};
    for (const Case& c : cases) {
        scene.control->scene.DeleteAll();
        AddWallFaceOn();
        InSlabObject* object = SetIntoSlab(wall, Vector(10, 10, 0), 10, 20, c.type);
        wall->SetSelected(false);
        EditIn(kWallMode);
        RenderFrame();
        scene.Click(47, 28);
        ASSERT_TRUE(object->IsSelected()) << c.kind;
        const std::vector<std::string> before = Saved({"Wall"}, "Dim");
        const Vector start = object->GetStartPoint();
        const int groups = scene.UndoGroups();

        Press(platform::VK_CONTROL);
        scene.Drag({{47, 28}, {35, 20}});
        Release(platform::VK_CONTROL);
        const Vector moved = object->GetStartPoint();
        EXPECT_NEAR(moved.x - start.x, -12.0, 1e-6) << c.kind;
        EXPECT_NEAR(moved.y - start.y, c.up, 1e-6) << c.kind;
        EXPECT_NEAR(moved.z, start.z, 1e-6) << c.kind << " stays in the wall";
        EXPECT_EQ(scene.UndoGroups(), groups + 1) << c.kind;
        EXPECT_NE(Saved({"Wall"}, "Dim"), before) << c.kind;
        ASSERT_TRUE(Control().Undo());
        EXPECT_TRUE(object->GetStartPoint().Equals(start)) << c.kind;
        plan_stream::ExpectSame(Saved({"Wall"}, "Dim"), before);
    }

    // The window again: Right twice (the second a repeat) and Up once, one nudge.
    auto* window = dynamic_cast<InSlabObject*>(wall->GetInSlabList().GetHead());
    ASSERT_NE(window, nullptr);
    RenderFrame();
    scene.Click(47, 28);
    ASSERT_TRUE(window->IsSelected());
    const std::vector<std::string> before = Saved({"Wall"}, "Dim");
    const Vector start = window->GetStartPoint();
    const int groups = scene.UndoGroups();
    Press(platform::VK_CONTROL);
    Press(platform::VK_RIGHT);
    Press(platform::VK_RIGHT);
    Press(platform::VK_UP);
    Release(platform::VK_RIGHT);
    Release(platform::VK_UP);
    Release(platform::VK_CONTROL);
    const Vector nudged = window->GetStartPoint();
    EXPECT_NEAR(nudged.x - start.x, 4.0, 1e-6);
    EXPECT_NEAR(nudged.y - start.y, 2.0, 1e-6);
    EXPECT_EQ(scene.UndoGroups(), groups + 1);
    EXPECT_EQ(Control().GetUndoList().GroupDepth(), 0);
    ASSERT_TRUE(Control().Undo());
    plan_stream::ExpectSame(Saved({"Wall"}, "Dim"), before);
}

// A click on a window that stands out of place (a plan can hold two windows over each
// other) is no move: nothing asks "Invalid Move", and the person's edit before it stays
// (an Undo of the box took that edit back and emptied the redo list).
TEST_F(SlabEditorGlTest, AClickOnAWindowOutOfPlaceMovesNothingAndAsksNothing) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    AddWallFaceOn();
    InSlabObject* window = SetIntoSlab(wall, Vector(10, 10, 0), 10, 20);
    wall->SetSelected(false);
    EditIn(kWallMode);
    RenderFrame();
    // The person's edit: the window slid along the wall with Ctrl held.
    scene.Click(47, 28);
    Press(platform::VK_CONTROL);
    scene.Drag({{47, 28}, {35, 28}});
    Release(platform::VK_CONTROL);
    const Vector slid = window->GetStartPoint();
    const int groups = scene.UndoGroups();
    // A second window over it, as a plan may hold them.
    InSlabObject* over = SetIntoSlab(wall, slid, 10, 20);
    ASSERT_FALSE(window->IsPositionValid());
    const std::vector<std::string> before = Saved({"Wall"}, "Dim");
    Control().SelectAll(false);

    int asked = 0;
    Dialog::SetModalRunner([&](Dialog& dialog) {
        ++asked;
        EXPECT_EQ(dialog.GetTemplateId(), SlabEditor::kInvalidMoveDialog);
        return SlabEditor::kUndoAnswer;
    });
    RenderFrame();
    const BoundingBox& box = window->GetBoundingBox();
    const std::pair<int, int> at = PixelOf(box.min.Midpoint(box.max));
    scene.Click(at.first, at.second);
    Dialog::SetModalRunner(nullptr);
    EXPECT_EQ(asked, 0) << "a click was asked about";
    EXPECT_TRUE(window->IsSelected() || over->IsSelected())
        << "the click was not on a window out of place";
    EXPECT_EQ(scene.UndoGroups(), groups) << "the edit before the click was taken back";
    EXPECT_TRUE(window->GetStartPoint().Equals(slid));
    plan_stream::ExpectSame(Saved({"Wall"}, "Dim"), before);
}

// A skylight copied with Q gets a shaft of its own down to the same floor, with sides of
// its own; undo takes the copy away with its shaft.
TEST_F(SlabEditorGlTest, QCopiesASkylightWithAShaftOfItsOwn) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    Skylight* sky = AddSkylightWithShaft();
    ASSERT_NE(sky, nullptr);
    Roof* roof = dynamic_cast<Roof*>(sky->GetParent());
    ASSERT_NE(roof, nullptr);
    const size_t sides = sky->GetSides().size();
    ASSERT_GT(sides, 0u);

    EditIn(RoofEditor::kMode);
    RenderFrame();
    const BoundingBox opening = sky->Opening().GetBoundingBox();
    const auto [px, py] = PixelOf(opening.min.Midpoint(opening.max));
    const std::vector<std::string> before = Saved({"Floor", "Roof"});
    Press('Q');
    scene.Drag({{px, py}, {px + 10, py}});
    Release('Q');
    ASSERT_EQ(roof->GetInSlabList().GetCount(), 2u);
    auto* copy = dynamic_cast<Skylight*>(roof->GetInSlabList().GetTail());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, sky);
    EXPECT_GT(sky->GetOpening()->GetBoundingBox().min.x, opening.min.x + 6.0) << "dragged";
    EXPECT_NEAR(copy->GetOpening()->GetBoundingBox().min.x, opening.min.x, 1e-6) << "stays";
    ASSERT_NE(copy->GetShaft(), nullptr);
    EXPECT_NE(copy->GetShaft(), sky->GetShaft());
    EXPECT_EQ(copy->GetShaft()->GetSkylight(), copy);
    EXPECT_EQ(sky->GetShaft()->GetSkylight(), sky);
    EXPECT_EQ(copy->GetShaft()->GetParent(), floor);
    EXPECT_EQ(floor->GetHoleList().GetCount(), 2u);
    EXPECT_EQ(copy->GetSides().size(), sides);
    EXPECT_EQ(copy->GetShaftType(), Skylight::kVertical);
    EXPECT_EQ(scene.UndoGroups(), 2);

    ASSERT_TRUE(Control().Undo());
    EXPECT_EQ(roof->GetInSlabList().GetCount(), 1u);
    EXPECT_EQ(floor->GetHoleList().GetCount(), 1u);
    ASSERT_NE(sky->GetShaft(), nullptr);
    EXPECT_EQ(sky->GetShaft()->GetSkylight(), sky);
    plan_stream::ExpectSame(Saved({"Floor", "Roof"}), before);
}

// Delete on a hole cut into a side of a skylight's shaft takes the hole away and leaves
// the shaft whole; undo brings the hole back.
TEST_F(SlabEditorGlTest, DeleteTakesTheSelectedChildOfAShaftSide) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    Skylight* sky = AddSkylightWithShaft();
    ASSERT_NE(sky, nullptr);
    ShaftSide* side = sky->GetSides()[1];
    // A hole in the middle of the side, as the hole tool cuts one (its press clears the
    // selection): it stays selected.
    Control().SelectAll(false);
    const std::vector<Vector> corners = side->GetOutline().GetPositions();
    ASSERT_EQ(corners.size(), 4u);
    Vector middle(0, 0, 0);
    for (const Vector& c : corners) middle.Add(c);
    middle = Vector(middle.x / 4, middle.y / 4, middle.z / 4);
    Vector hole[4];
    for (int i = 0; i < 4; ++i)
        hole[i] = Vector(middle.x + (corners[i].x - middle.x) * 0.3,
                         middle.y + (corners[i].y - middle.y) * 0.3,
                         middle.z + (corners[i].z - middle.z) * 0.3);
    ASSERT_NE(side->CreateHole(hole, 4), nullptr);
    ASSERT_TRUE(side->IsSelected());
    const std::vector<std::string> withHole = Saved({"Floor", "Roof"});
    const size_t sides = sky->GetSides().size();
    const int groups = scene.UndoGroups();

    Press(platform::VK_DELETE);
    Release(platform::VK_DELETE);
    EXPECT_EQ(side->GetHoleList().GetCount(), 0u);
    ASSERT_NE(sky->GetShaft(), nullptr) << "the shaft stays";
    EXPECT_EQ(sky->GetSides().size(), sides);
    EXPECT_EQ(floor->GetHoleList().GetCount(), 1u);
    EXPECT_FALSE(side->IsSelected());
    EXPECT_EQ(scene.UndoGroups(), groups + 1);

    ASSERT_TRUE(Control().Undo());
    plan_stream::ExpectSame(Saved({"Floor", "Roof"}), withHole);
}

// A roof plane pressed to drag it shows only its outline, and hides nothing behind it
// meanwhile: from above, the red wall under it shows through. Held with the right button
// too, or pressed with the roof group editor, the plane is drawn whole and hides the
// wall.
TEST_F(SlabEditorGlTest, ADraggedRoofPlaneShowsItsOutlineAndWhatLiesBehindIt) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    scene.view.viewFlags.SetInteger(0, Window::kPerspectiveView);
    scene.view.camera.SetVector(0, Vector(0, -150, 0));
    scene.DrawFrame();
    wall = MakeWall(Vector(-20, 0, 0), Vector(20, 0, 0), 30.0, 10.0);
    wall->SetSurfaceColor(1.0, 0.0, 0.0, 1.0);
    scene.control->scene.Append(wall);
    auto* roof = new Roof(false);
    const Vector nodes[4] = {Vector(-30, 40, 20), Vector(30, 40, 20), Vector(30, 60, -20),
                             Vector(-30, 60, -20)};
    for (int i = 0; i < 4; ++i) roof->GetOutline().InsertPoint(nodes[i], i, false);
    roof->GetOutline().ComputeNormal();
    roof->AllocateRoofArrays();
    roof->SetSurfaceColor(0.2, 0.2, 0.9, 1.0);
    scene.control->scene.Append(roof);
    // What the frame shows over the wall's top.
    auto overTheWall = [&] {
        uint8_t rgba[4] = {};
        RenderFrame([&] {
            const auto [x, y] = PixelOf(Vector(4, 30, 0));
            glReadPixels(x, 48 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        });
        return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
    };
    auto red = [](const std::array<int, 3>& p) { return p[0] > p[2] + 60; };
    auto blue = [](const std::array<int, 3>& p) { return p[2] > p[0] + 60; };
    ASSERT_TRUE(blue(overTheWall())) << "the roof hides the wall";
    const auto [px, py] = PixelOf(Vector(-20, 50, -10));

    EditIn(RoofEditor::kMode);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    scene.Mouse(platform::WM_LBUTTONDOWN, px, py);
    scene.Mouse(platform::WM_MOUSEMOVE, px + 12, py);
    ASSERT_TRUE(roof->IsSelected());
    ASSERT_TRUE(Control().globalState.GetBoolean(18));
    EXPECT_TRUE(red(overTheWall())) << "only the outline while dragged";
    platform::SetKeyState(platform::VK_RBUTTON, true);
    scene.Mouse(platform::WM_RBUTTONDOWN, px + 12, py);
    EXPECT_TRUE(blue(overTheWall())) << "whole while the right button is down";
    platform::SetKeyState(platform::VK_RBUTTON, false);
    scene.Mouse(platform::WM_RBUTTONUP, px + 12, py);
    platform::SetKeyState(platform::VK_LBUTTON, false);
    scene.Mouse(platform::WM_LBUTTONUP, px + 12, py);
    EXPECT_TRUE(blue(overTheWall()));
}

// A skylight keeps the size of its catalogue model: the size grip's drag (Alt+Shift)
// changes nothing, as Alt's scaling does not.
TEST_F(SlabEditorGlTest, TheSizeGripLeavesASkylightAsItIs) {
    if (!scene.HasOpenGL()) GTEST_SKIP() << "no OpenGL";
    Skylight* sky = AddSkylightWithShaft();
    ASSERT_NE(sky, nullptr);
    EditIn(RoofEditor::kMode);
    RenderFrame();
    const BoundingBox opening = sky->Opening().GetBoundingBox();
    const auto [px, py] = PixelOf(opening.min.Midpoint(opening.max));
    const std::vector<std::string> before = Saved({"Roof"});
    const Vector scale = sky->scale;
    Press(platform::VK_MENU);
    Press(platform::VK_SHIFT);
    scene.Drag({{px, py}, {px + 12, py}, {px + 24, py + 2}});
    Release(platform::VK_SHIFT);
    Release(platform::VK_MENU);
    EXPECT_EQ(sky->scale.x, scale.x);
    EXPECT_EQ(sky->scale.y, scale.y);
    EXPECT_EQ(sky->scale.z, scale.z);
    plan_stream::ExpectSame(Saved({"Roof"}), before);
}

}  // namespace
}  // namespace slab_editor_gl_test
