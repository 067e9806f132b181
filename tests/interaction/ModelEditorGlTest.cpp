#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "interaction/ModelEditor.h"
#include "interaction/ModelRotater.h"
#include "model/Model.h"
#include "platform/Input.h"
#include "slabs/Floor.h"
#include "support/EditorScene.h"
#include "support/FloorFixtures.h"

namespace {

// A flat square item facing the scene's camera, with the handle of its z axis drawn
// near its right edge as the second pick name.
class Turnable : public TestItem {
public:
    Turnable() : TestItem(TypeMask::kModelObject) { SetBox(-20, -20, 0, 20, 20, 0); }
    void Render() override {
        glLoadName(GetPickName());
        glPushName(face.GetPickName());
        Quad(-20, -20, 12, 20, 0.0);
        glPopName();
        glPushName(GetHandle(2).GetPickName());
        Quad(14, -2, 18, 2, 0.5);
        glPopName();
    }
    Block::Face face;
    static void Quad(double x0, double y0, double x1, double y1, double z) {
        glBegin(GL_QUADS);
        glVertex3d(x0, y0, z);
        glVertex3d(x1, y0, z);
        glVertex3d(x1, y1, z);
        glVertex3d(x0, y1, z);
        glEnd();
    }
};

// A catalogue model whose parts are one flat square over its box at its position, seen
// by the scene's camera (the geometry of catalogue files is the model's own business):
// standing over its width and height, or lying on the ground over its width and depth
// (counter-clockwise as seen from above).
class FlatModel : public Model {
public:
    explicit FlatModel(bool lying = false) : lying(lying) {}
    void Render() override {
        glLoadName(GetPickName());
        glPushName(face.GetPickName());
        const Vector& p = GetPosition();
        const double w = (box.max.x - box.min.x) * scale.x;
        const double h = (box.max.y - box.min.y) * scale.y;
        const double d = (box.max.z - box.min.z) * scale.z;
        glBegin(GL_QUADS);
        if (lying) {
            glVertex3d(p.x, p.y, p.z + d);
            glVertex3d(p.x + w, p.y, p.z + d);
            glVertex3d(p.x + w, p.y, p.z);
            glVertex3d(p.x, p.y, p.z);
        } else {
            glVertex3d(p.x, p.y, p.z);
            glVertex3d(p.x + w, p.y, p.z);
            glVertex3d(p.x + w, p.y + h, p.z);
            glVertex3d(p.x, p.y + h, p.z);
        }
        glEnd();
        glPopName();
    }
    Block::Face face;
    const bool lying;

protected:
    Model* NewOfSameKind() const override { return new FlatModel(lying); }
};

// The turn about z in degrees that the item's matrix holds.
double TurnAboutZ(const TestItem& item) {
    const Matrix& m = item.GetRotation();
    return std::atan2(m.m[1], m.m[0]) * 57.29577951308;
}

class ModelEditorGlTest : public ::testing::Test {
protected:
    ModelEditorGlTest() : scene(true) {}

    // A catalogue model 12 units square standing so that it covers the view's centre
    // (pixels 26..38 x 18..30).
    Model* AddModel() {
        auto* model = new FlatModel;
        model->LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
        BoundingBox box;
        box.min.Set(0, 0, 0, 1);
        box.max.Set(12, 12, 0, 1);
        model->SetBoundingBox(box);
        model->SetPosition(Vector(-6, -6, 0));
        scene.control->scene.Append(model);
        DrawScene();
        return model;
    }
    // A whole frame, so that the depth under the cursor is the scene's.
    void DrawScene() {
        scene.DrawFrame();
        scene.control->LockRender();
        scene.view.Activate();
        scene.view.RenderScene(0, 0);
        scene.control->UnlockRender();
    }
    ModelEditor* Editor() { return dynamic_cast<ModelEditor*>(scene.view.GetMode(0)); }
    int OpenGroups() const { return scene.control->GetUndoList().GroupDepth(); }

    EditorScene scene;
};

TEST_F(ModelEditorGlTest, TheProductsModesAreTheModelEditorAndTheRotater) {
    EXPECT_NE(dynamic_cast<ModelEditor*>(scene.view.GetMode(0)), nullptr);
    EXPECT_NE(dynamic_cast<ModelRotater*>(scene.view.GetMode(6)), nullptr);
}

// A drag moves the model with the pointer (the scene's camera is level: the model keeps
// its height and its depth), as one undo group that undo takes back whole.
TEST_F(ModelEditorGlTest, DragMovesTheModelAsOneUndoGroup) {
    ASSERT_TRUE(scene.HasOpenGL());
    Model* model = AddModel();
    scene.Drag({{32, 24}, {36, 24}, {46, 24}, {50, 20}});
    EXPECT_NEAR(model->GetPosition().x, -6 + 18, 1e-6) << "the model keeps its place under the cursor";
    EXPECT_NEAR(model->GetPosition().y, -6, 1e-9);
    EXPECT_TRUE(model->IsSelected());
    EXPECT_EQ(scene.UndoGroups(), 1);
    EXPECT_EQ(OpenGroups(), 0);
    ASSERT_TRUE(scene.control->BaseControl::Undo());
    EXPECT_NEAR(model->GetPosition().x, -6, 1e-9);
}

// Seen from straight above (the blueprint view's camera), a model taken away from its
// origin moves with the pointer by as much as the pointer moves, and does not jump to
// put its origin under it.
TEST_F(ModelEditorGlTest, FromAboveADraggedModelKeepsItsPlaceUnderThePointer) {
    ASSERT_TRUE(scene.HasOpenGL());
    // Pitched down a quarter turn: pixel (px, py) shows ground point (px - 32, 0, py - 24).
    scene.view.camera.SetVector(1, Vector(90, 0, 0));
    auto* model = new FlatModel(true);
    model->LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
    BoundingBox box;
    box.min.Set(0, 0, 0, 1);
    box.max.Set(12, 0, 12, 1);
    model->SetBoundingBox(box);
    model->SetPosition(Vector(-6, 0, -6));
    scene.control->scene.Append(model);
    DrawScene();
    // Taken 8 right of and 4 below its origin's pixel (26, 18), moved 10 right, 3 down.
    scene.Drag({{34, 22}, {36, 23}, {40, 24}, {44, 25}});
    EXPECT_NEAR(model->GetPosition().x, -6 + 10, 1.0);
    EXPECT_NEAR(model->GetPosition().z, -6 + 3, 1.0);
    EXPECT_NEAR(model->GetPosition().y, 0, 1e-9);
}

// 'Q' leaves a copy where the model stood; one undo removes the copy and puts the
// model back.
TEST_F(ModelEditorGlTest, QDragLeavesACopyThatOneUndoRemoves) {
    ASSERT_TRUE(scene.HasOpenGL());
    Model* model = AddModel();
    scene.Key('Q', true);
    scene.Drag({{32, 24}, {36, 24}, {46, 24}});
    scene.Key('Q', false);
    ASSERT_EQ(scene.control->scene.GetCount(), 2u);
    Model* copy = nullptr;
    for (auto* node = scene.control->scene.GetHead(); node; node = node->GetNext())
        if (node != model) copy = dynamic_cast<Model*>(node);
    ASSERT_NE(copy, nullptr);
    EXPECT_NEAR(copy->GetPosition().x, -6, 1e-9) << "the copy stays behind";
    EXPECT_NEAR(model->GetPosition().x, -6 + 14, 1e-6);
    EXPECT_EQ(OpenGroups(), 0);
    ASSERT_TRUE(scene.control->BaseControl::Undo());
    EXPECT_EQ(scene.control->scene.GetCount(), 1u);
    EXPECT_NEAR(model->GetPosition().x, -6, 1e-9);
}

// Alt scales by one per cent per pixel to the right; a step that would scale by zero or
// less is refused.
TEST_F(ModelEditorGlTest, AltDragScalesOnePerCentPerPixel) {
    ASSERT_TRUE(scene.HasOpenGL());
    Model* model = AddModel();
    platform::SetKeyState(platform::VK_MENU, true);
    scene.Drag({{32, 24}, {34, 24}, {44, 24}});
    EXPECT_NEAR(model->scale.x, 1.1, 1e-9);
    EXPECT_NEAR(model->scale.z, 1.1, 1e-9);
    const Vector before = model->scale;
    scene.Drag({{34, 24}, {33, 24}, {0, 24}, {-150, 24}});
    EXPECT_GT(model->scale.x, 0.0) << "a factor of zero or less is refused";
    EXPECT_LT(model->scale.x, before.x);
    platform::SetKeyState(platform::VK_MENU, false);
    EXPECT_EQ(OpenGroups(), 0);
}

// However a drag ends, its undo group is closed: a right press, a change of mode, a
// release over an object that got locked meanwhile.
TEST_F(ModelEditorGlTest, EveryEndOfADragClosesItsGroup) {
    ASSERT_TRUE(scene.HasOpenGL());
    Model* model = AddModel();
    struct Case {
        const char* what;
        std::function<void()> interrupt;
    };
    const Case cases[] = {
        {"right press", [&] { scene.Mouse(platform::WM_RBUTTONDOWN, 46, 24); }},
        {"mode change", [&] { scene.view.SetMouseMode(7); }},
        {"locked meanwhile", [&] { model->SetLocked(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->SetLocked(false);
        model->SetPosition(Vector(-6, -6, 0));
        DrawScene();
        scene.view.SetMouseMode(0);
        platform::SetKeyState(platform::VK_LBUTTON, true);
        scene.Mouse(platform::WM_LBUTTONDOWN, 32, 24);
        scene.Mouse(platform::WM_MOUSEMOVE, 46, 24);
        EXPECT_EQ(OpenGroups(), 1);
        c.interrupt();
        platform::SetKeyState(platform::VK_LBUTTON, false);
        scene.Mouse(platform::WM_LBUTTONUP, 46, 24);
        if (platform::IsKeyDown(platform::VK_RBUTTON)) platform::SetKeyState(platform::VK_RBUTTON, false);
        scene.Mouse(platform::WM_RBUTTONUP, 46, 24);
        EXPECT_EQ(OpenGroups(), 0);
    }
}

// A press on an item's rotation handle goes from the model editor to the rotater, which
// turns in 22.5-degree steps of the sweep: a sweep of 30 degrees turns once.
// Shift turns freely. Each turn is one closed undo group.
TEST_F(ModelEditorGlTest, HandlePressTurnsInSnappedSteps) {
    ASSERT_TRUE(scene.HasOpenGL());
    auto* item = new Turnable;
    scene.control->scene.Append(item);
    scene.DrawFrame();
    // The z handle turns about the item's centre, pixel (32, 24); the press at scene
    // (16, 0) starts along +x, the move out to (28, 0) passes the drag threshold.
    scene.Drag({{48, 24}, {60, 24}, {56, 10}});  // 30 degrees
    EXPECT_EQ(scene.Mode(), 6) << "the model editor handed the press to the rotater";
    EXPECT_NEAR(TurnAboutZ(*item), 22.5, 1e-6);
    EXPECT_EQ(OpenGroups(), 0);

    scene.Drag({{48, 24}, {60, 24}, {59, 17}});  // 14.5 degrees
    EXPECT_NEAR(TurnAboutZ(*item), 22.5, 1e-6) << "a sweep below the step turns nothing";

    platform::SetKeyState(platform::VK_SHIFT, true);
    scene.Drag({{48, 24}, {60, 24}, {59, 17}});
    platform::SetKeyState(platform::VK_SHIFT, false);
    EXPECT_NEAR(TurnAboutZ(*item), 22.5 + 14.5, 2.0) << "Shift turns freely";
    EXPECT_EQ(OpenGroups(), 0);
}

// A sweep through the handle's centre (where the cursor has almost no direction) keeps
// every angle and the matrix finite.
TEST_F(ModelEditorGlTest, SweepThroughTheCentreStaysFinite) {
    ASSERT_TRUE(scene.HasOpenGL());
    auto* item = new Turnable;
    scene.control->scene.Append(item);
    scene.DrawFrame();
    scene.Drag({{48, 24}, {60, 24}, {32, 24}});
    auto* rotater = dynamic_cast<ModelRotater*>(scene.view.GetMode(6));
    ASSERT_NE(rotater, nullptr);
    EXPECT_TRUE(std::isfinite(rotater->GetLastAngle()));
    for (double v : item->GetRotation().m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(OpenGroups(), 0);
}

// The window point (y from the top) where the second pick name is `target`, or (-1, -1).
std::pair<int, int> PixelPicking(EditorScene& scene, const PickableObject* target) {
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            scene.control->LockRender();
            const bool hit = scene.view.ProcessSelectionBuffer(x, y) > 1 &&
                             scene.view.GetPickedObject(1) == target;
            scene.control->UnlockRender();
            if (hit) return {x, y};
        }
    return {-1, -1};
}

// A selected model shows the lift handle and its three size grips: the handle lifts it,
// the height grip stretches it upwards, the width and depth grips along their own axis.
TEST_F(ModelEditorGlTest, TheLiftHandleAndTheSizeGripsOfASelectedModel) {
    ASSERT_TRUE(scene.HasOpenGL());
    scene.control->BuildMarkerCube();
    auto* model = new Model;
    BoundingBox box;
    box.min.Set(0, 0, 0, 1);
    box.max.Set(12, 12, 12, 1);
    model->SetBoundingBox(box);
    model->SetPosition(Vector(-6, -6, -30));  // in front of the scene's camera
    model->SetSelected(true);
    scene.control->scene.Append(model);
    DrawScene();

    const auto lift = PixelPicking(scene, &scene.control->liftHandle);
    ASSERT_GE(lift.first, 0) << "the lift handle is drawn and picked";
    scene.Drag({lift, {lift.first, lift.second - 12}, {lift.first, lift.second - 20}});
    EXPECT_GT(model->GetPosition().y, -6.0);
    EXPECT_NE(std::string(scene.view.statusBar1.caption).find("above ground"), std::string::npos);
    EXPECT_EQ(model->scale.x, 1.0);

    // The height grip, seen from the side as the lift handle; the width and depth grips,
    // which drag on the model's floor plane, seen from above.
    struct Case {
        int grip;
        bool fromAbove;
        int dx, dy;
        bool x, y, z;  // which scale factors change
    };
    for (const Case& c : {Case{1, false, 0, -16, false, true, false},
                          Case{0, true, 16, 0, true, false, false},
                          Case{2, true, 0, 16, false, false, true}}) {
        model->SetScaleVector(Vector(1, 1, 1));
        if (c.fromAbove) {
            scene.view.viewFlags.SetInteger(0, Window::kPerspectiveView);
            scene.view.camera.SetVector(0, Vector(0, -60, 0));
            scene.view.camera.SetVector(1, Vector(90, 0, 0));
            model->SetPosition(Vector(-6, 0, -6));
        } else {
            model->SetPosition(Vector(-6, -6, -30));
        }
        DrawScene();
        const auto at = PixelPicking(scene, &Model::SizeGrip(c.grip));
        ASSERT_GE(at.first, 0) << "grip " << c.grip;
        scene.Drag({at, {at.first + c.dx / 2, at.second + c.dy / 2}, {at.first + c.dx, at.second + c.dy}});
        EXPECT_EQ(model->scale.x != 1.0, c.x) << "grip " << c.grip;
        EXPECT_EQ(model->scale.y != 1.0, c.y) << "grip " << c.grip;
        EXPECT_EQ(model->scale.z != 1.0, c.z) << "grip " << c.grip;
    }
}

// With "Snap To" on, a model dragged over a floor is set down on the floor's top.
TEST_F(ModelEditorGlTest, ADraggedModelIsSetDownOnTheFloorBelow) {
    ASSERT_TRUE(scene.HasOpenGL());
    scene.control->globalState.SetBoolean(3, true);
    Floor* floor = RectangularFloor(-100, -100, 100, 100, -10.0);
    scene.control->scene.Append(floor);
    ASSERT_NEAR(floor->GetBoundingBox().max.y, -10.0, 1e-9);
    Model* model = AddModel();  // its bottom 4 above the floor's top
    scene.Drag({{32, 24}, {36, 24}, {46, 24}});
    EXPECT_NEAR(model->GetPosition().y, -10.0, 1e-9);
    EXPECT_NEAR(model->GetPosition().x, -6 + 14, 1e-6);
}

// ---- A catalogue model seen from above ------------------------------------------------

// A selected model 12 wide, 2 high and 12 deep whose box lies off its own origin (from 0
// to 12, as catalogue pieces may), standing with the middle of its box at the scene's
// origin, seen from 30 above looking straight down (the top of the view toward -z). It
// draws no parts of its own: its handles are what the pointer meets.
class ModelFromAboveGlTest : public ModelEditorGlTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(scene.HasOpenGL());
        scene.control->BuildMarkerCube();
        scene.view.viewFlags.SetInteger(0, Window::kPerspectiveView);
        scene.view.camera.SetVector(0, Vector(0, -30, 0));
        scene.view.camera.SetVector(1, Vector(90, 0, 0));
        model = new Model;
        model->LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
        BoundingBox box;
        box.min.Set(0, 0, 0, 1);
        box.max.Set(12, 2, 12, 1);
        model->SetBoundingBox(box);
        model->SetPosition(Vector(-6, 0, -6));
        model->SetSelected(true);
        scene.control->scene.Append(model);
        DrawScene();
    }

    // The pixels (y from the top) where the pick's second name is `name`.
    std::vector<std::pair<int, int>> PixelsNamed(uint32_t name) {
        std::vector<std::pair<int, int>> found;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                scene.control->LockRender();
                if (scene.view.ProcessSelectionBuffer(x, y) > 1 && scene.view.selectionBuffer[4] == name)
                    found.push_back({x, y});
                scene.control->UnlockRender();
            }
        return found;
    }
    // The point of the level plane at `height` that window pixel (x, y) shows.
    Vector PlanPoint(double x, double y, double height) {
        const Window& v = scene.view;
        double n[3], f[3];
        gluUnProject(x, v.viewportCache[3] - y - 1, 0.0, v.modelViewCache.get(), v.projectionCache.get(),
                     v.viewportCache.get(), &n[0], &n[1], &n[2]);
        gluUnProject(x, v.viewportCache[3] - y - 1, 1.0, v.modelViewCache.get(), v.projectionCache.get(),
                     v.viewportCache.get(), &f[0], &f[1], &f[2]);
        const double t = (height - n[1]) / (f[1] - n[1]);
        return Vector(n[0] + (f[0] - n[0]) * t, height, n[2] + (f[2] - n[2]) * t);
    }
    // A drag from `from` by (dx, dy) pixels in steps of a few pixels.
    void DragBy(std::pair<int, int> from, int dx, int dy) {
        std::vector<std::pair<int, int>> points{from};
        for (int i = 1; i <= 6; ++i) points.push_back({from.first + dx * i / 6, from.second + dy * i / 6});
        scene.Drag(points);
    }
    Vector Middle() const {
        Vector sum(0, 0, 0);
        for (int i = 0; i < 8; ++i) sum.Add(model->GetWorldCorners()[i]);
        return Vector(sum.x / 8, sum.y / 8, sum.z / 8);
    }
    // How far the model's +x side turned toward its +z side (clockwise in this view), in
    // degrees.
    double TurnOnFloor() const {
        const Matrix& m = model->GetRotation();
        return std::atan2(m.m[2], m.m[0]) * 57.29577951308;
    }

    Model* model = nullptr;
};

// A corner of the box, and the width and depth grips, follow the pointer on the floor
// plane: the size changes by the plan length the pointer moved along the side (a corner
// changes both), and the side or corner across from the one pressed stays where it was.
// (Each drag passes the 10 pixels after which a drag counts.)
TEST_F(ModelFromAboveGlTest, ACornerOrASizeGripFollowsThePointerInPlanUnits) {
    struct Case {
        const char* what;
        std::function<uint32_t()> name;
        int dx, dy;
        bool width, depth;
    };
    const Case cases[] = {
        {"corner", [&] { return model->GetResizeHandleName(); }, 14, 11, true, true},
        {"width grip", [] { return Model::SizeGrip(0).GetPickName(); }, 16, 0, true, false},
        {"depth grip", [] { return Model::SizeGrip(2).GetPickName(); }, -3, 11, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->SetScaleVector(Vector(1, 1, 1));
        model->SetPosition(Vector(-6, 0, -6));
        DrawScene();
        const auto pixels = PixelsNamed(c.name());
        ASSERT_FALSE(pixels.empty());
        // The pixel farthest toward +x and +z: the corner or grip on the box's far sides.
        auto at = pixels.front();
        for (const auto& p : pixels)
            if (p.first + p.second > at.first + at.second) at = p;
        // Read at the box's mid-height (the grips' own; the corners lie 1 above or below).
        const Vector from = PlanPoint(at.first, at.second, 1.0);
        const Vector to = PlanPoint(at.first + c.dx, at.second + c.dy, 1.0);
        const double kept = model->GetWorldCorners()[0].x;  // the min x, min z corner
        const double keptZ = model->GetWorldCorners()[0].z;
        DragBy(at, c.dx, c.dy);
        EXPECT_NEAR(model->GetSizeX(), 12 + (c.width ? to.x - from.x : 0.0), 0.3);
        EXPECT_NEAR(model->GetSizeZ(), 12 + (c.depth ? to.z - from.z : 0.0), 0.3);
        EXPECT_NEAR(model->GetSizeY(), 2, 1e-9);
        EXPECT_NEAR(model->GetWorldCorners()[0].x, kept, 1e-6) << "the side across stays";
        EXPECT_NEAR(model->GetWorldCorners()[0].z, keptZ, 1e-6) << "the side across stays";
        EXPECT_EQ(OpenGroups(), 0);
    }
}

// The magenta marker 5 above the middle of a selected model's box is the grip that lifts
// it: a drag up from it raises the model, keeping its place in plan and its size.
TEST_F(ModelFromAboveGlTest, TheMarkerOverAModelLiftsIt) {
    // From the front and above: the marker stands clear of the handles on the box.
    scene.view.camera.SetVector(0, Vector(0, -30, -30));
    scene.view.camera.SetVector(1, Vector(45, 0, 0));
    DrawScene();
    const Window& v = scene.view;
    double wx, wy, wz;
    gluProject(0, 7, 0, v.modelViewCache.get(), v.projectionCache.get(), v.viewportCache.get(), &wx, &wy,
               &wz);
    const std::pair<int, int> marker{static_cast<int>(std::lround(wx)),
                                     static_cast<int>(std::lround(v.viewportCache[3] - 1 - wy))};
    scene.Drag({marker, {marker.first, marker.second - 12}, {marker.first, marker.second - 16}});
    EXPECT_GT(model->GetPosition().y, 3.0);
    EXPECT_NEAR(model->GetPosition().x, -6, 1e-9);
    EXPECT_NEAR(model->GetPosition().z, -6, 1e-9);
    EXPECT_TRUE(model->HasOriginalSize());
    EXPECT_NE(std::string(scene.view.statusBar1.caption).find("above ground"), std::string::npos);
}

// A drag of a rotation handle's cone turns the model on the floor (the Rotate menu's
// default), about the middle of its box, by the angle the pointer swept about it: freely
// with Shift, else in whole 22.5-degree steps of the sweep. One undo puts it back.
TEST_F(ModelFromAboveGlTest, AConeTurnsTheModelOnTheFloorByTheSweptAngle) {
    const auto cones = PixelsNamed(model->GetActiveHandle()->GetPickName());
    ASSERT_FALSE(cones.empty()) << "the cones are grips of the active handle";
    // The cone beside the box's +x side, right of the middle (pixel of the origin).
    auto at = cones.front();
    for (const auto& p : cones)
        if (p.first > at.first) at = p;
    int cx = 0, cy = 0;
    {
        const Window& v = scene.view;
        double wx, wy, wz;
        gluProject(0, 2, 0, v.modelViewCache.get(), v.projectionCache.get(), v.viewportCache.get(), &wx,
                   &wy, &wz);
        cx = static_cast<int>(std::lround(wx));
        cy = static_cast<int>(std::lround(v.viewportCache[3] - 1 - wy));
    }
    const double radius = std::hypot(at.first - cx, at.second - cy);
    const double start = std::atan2(at.second - cy, at.first - cx);
    // An arc about the middle, `degrees` clockwise on the screen, in 5-degree moves.
    auto arc = [&](double degrees) {
        std::vector<std::pair<int, int>> points{at};
        for (double a = 5; a <= degrees + 1e-9; a += 5) {
            const double r = start + a * M_PI / 180.0;
            points.push_back({static_cast<int>(std::lround(cx + radius * std::cos(r))),
                              static_cast<int>(std::lround(cy + radius * std::sin(r)))});
        }
        scene.Drag(points);
    };
    struct Case {
        bool shift;
        double sweep;
        double turned;  // the size of the turn the sweep gives
        double tolerance;
    };
    for (const Case& c : {Case{true, 60, 60, 6}, Case{false, 100, 90, 1e-6}}) {
        SCOPED_TRACE(c.shift ? "Shift" : "steps");
        model->SetRotationMatrix(Matrix());
        model->Refresh();
        DrawScene();
        const Vector middle = Middle();
        if (c.shift) platform::SetKeyState(platform::VK_SHIFT, true);
        arc(c.sweep);
        platform::SetKeyState(platform::VK_SHIFT, false);
        EXPECT_EQ(scene.Mode(), 6) << "the model editor handed the press to the rotater";
        EXPECT_NEAR(TurnOnFloor(), c.turned, c.tolerance) << "the cone follows the pointer";
        EXPECT_NEAR(model->GetRotation().m[5], 1.0, 1e-9) << "turned about the upright only";
        EXPECT_NEAR(Middle().x, middle.x, 1e-6) << "turned in place";
        EXPECT_NEAR(Middle().z, middle.z, 1e-6) << "turned in place";
        EXPECT_NEAR(model->GetPosition().x, -6, 1e-9);
        EXPECT_EQ(OpenGroups(), 0);
        scene.view.SetMouseMode(0);
    }
    ASSERT_TRUE(scene.control->BaseControl::Undo());
    EXPECT_NEAR(TurnOnFloor(), 0.0, 1e-6);
}

}  // namespace
