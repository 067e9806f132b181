#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "building/Wall.h"
#include "control/Defaults.h"
#include "slabs/Floor.h"
#include "slabs/FloorEditor.h"
#include "slabs/SlabCovering.h"
#include "slabs/SlabCoveringCreator.h"
#include "slabs/SlabHole.h"
#include "slabs/SlabHoleCreator.h"
#include "slabs/SlabMolding.h"
#include "support/EditorScene.h"
#include "support/PlanStreamCompare.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace slab_editor_gl_test {
namespace {

// A rectangular floor from (x0, z0) to (x1, z1) whose top is at `top`, 10 thick.
Floor* MakeFloor(double x0, double z0, double x1, double z1, double top) {
    auto* floor = new Floor(Vector(x0, top - 5.0, z0), false);
    floor->BaseSlab::SetThickness(10.0);
    Outline& outline = floor->GetOutline();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const double y = top - 5.0;
    const double corners[4][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    for (int i = 0; i < 4; ++i) nodes[i].position.Set(corners[i][0], y, corners[i][1], 1.0);
    outline.Refresh();
    outline.ComputeNormal();
    floor->AllocateOutlineArrays();
    return floor;
}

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
        floor = MakeFloor(-30, -20, 30, 20, 1.0);
        scene.control->scene.Append(floor);
        return floor;
    }
    // The scene drawn into the view as a frame draws it.
    void RenderFrame() {
        BaseControl& control = *scene.control;
        control.LockRender();
        scene.view.Activate();
        scene.view.InitGLState();
        scene.view.SetupProjection(0, 0);
        scene.view.SetupModelView();
        scene.view.CacheMatrices();
        scene.view.RenderScene(0, 0);
        glFinish();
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
        scene.view.camera.SetVector(1, Vector(0, 0, 0));
        scene.DrawFrame();
        return wall;
    }
    template <class T>
    T* Only(LinkedList& list) {
        return list.GetCount() == 1 ? dynamic_cast<T*>(list.GetHead()) : nullptr;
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

}  // namespace
}  // namespace slab_editor_gl_test
