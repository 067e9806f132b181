#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "building/Wall.h"
#include "render/Window.h"
#include "support/BuildingGlScene.h"
#include "support/WallFixtures.h"

namespace {

// The selection handles of walls, drawn into a small frame of a real view window.
class WallGlTest : public BuildingGlScene {};

TEST_F(WallGlTest, SelectedWallShowsItsHandles) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    // Behind the point the view looks at, so that the line of sight does not cut them away.
    Wall* a = MakeWall(Vector(-30, 0, -30), Vector(30, 0, -30), 40.0, 10.0);
    Wall* b = MakeWall(Vector(30, 0, -30), Vector(30, 0, 0), 40.0, 10.0);
    control.scene.Append(a);
    control.scene.Append(b);
    ASSERT_TRUE(a->LinkWith(b, 2, 1));
    a->SetSelected(true);
    EXPECT_TRUE(a->ShowsSelection());
    EXPECT_FALSE(b->ShowsSelection());
    // Closer than the preset view, looking the same way.
    window.camera.SetVector(0, Vector(-87.5, -100, 56.25));
    ExpectPicture(Frame(), "wall_handles_3d");
    // In the blueprint view: the free end's handles only.
    Blueprint();
    const std::vector<uint8_t> handles = Frame();
    ExpectPicture(handles, "wall_handles_blueprint");
    // Locked: no handles.
    a->SetLocked(true);
    EXPECT_NE(Frame(), handles);
    // In the 3D view a locked wall looks as when not selected.
    ASSERT_TRUE(window.SetViewMode(Window::kPerspectiveView));
    window.camera.SetVector(0, Vector(-87.5, -100, 56.25));
    const std::vector<uint8_t> locked = Frame();
    a->SetSelected(false);
    EXPECT_EQ(locked, Frame());
}

}  // namespace

namespace {

// In the blueprint view a wall on the current storey shows its length along the top of
// the longer face; a wall above the storey is not drawn at all.
TEST_F(WallGlTest, BlueprintWallShowsItsDimension) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    control.globalState.SetBoolean(4, true);
    Wall* wall = MakeWall(Vector(-30, 0, 0), Vector(30, 0, 0), 40.0, 10.0);
    control.scene.Append(wall);
    Blueprint();
    const std::vector<uint8_t> shown = Frame();
    EXPECT_EQ(wall->GetHorizontalDimension().GetViewMode(), Window::kBlueprintView);
    EXPECT_TRUE(wall->ShouldDrawDimensions(&window));
    ExpectPicture(shown, "wall_dimension_blueprint");
    EXPECT_NEAR(
        wall->GetHorizontalDimension().GetStart().Distance(wall->GetHorizontalDimension().GetEnd()),
        60.0, 0.5);
    // The same wall with its dimension hidden, then raised above the storey.
    ASSERT_TRUE(wall->ProcessPropertyMenu(1000));
    const std::vector<uint8_t> plain = Frame();
    EXPECT_NE(plain, shown);
    wall->Translate(Vector(0, 500, 0));
    const std::vector<uint8_t> raised = Frame();
    control.scene.Remove(wall);
    EXPECT_EQ(raised, Frame());
    control.scene.Append(wall);
}

// The cut-away: in a perspective view a wall that the line of sight passes through is
// left out of the frame; never in the blueprint view.
TEST_F(WallGlTest, WallAcrossTheLineOfSightIsCutAway) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    Wall* front = MakeWall(Vector(30, 0, -60), Vector(30, 0, 60), 80.0, 10.0);
    control.scene.Append(front);
    // Another wall of the room stands behind it on the line of sight.
    control.scene.Append(MakeWall(Vector(10, 0, -60), Vector(10, 0, 60), 80.0, 10.0));
    // The preset view looks at the origin through the wall.
    window.camera.SetVector(0, Vector(-87.5, -100, 56.25));
    Frame();
    EXPECT_TRUE(front->IsCutAway());
    EXPECT_TRUE(front->IsVisibleInCurrentWindow());
    Blueprint();
    Frame();
    EXPECT_FALSE(front->IsVisibleInCurrentWindow()) << "drawn in the blueprint view";
}

}  // namespace
