#include <gtest/gtest.h>

#include "building/Terrain.h"
#include "building/TerrainEditor.h"
#include "render/Window.h"
#include "support/BuildingGlScene.h"
#include "support/EditorScene.h"

namespace {

constexpr int kTerrainMode = 28;
constexpr int kRow = Terrain::kNodesPerRow;
constexpr int kMiddle = 25 * kRow + 25;

// The editor scene's view in the terrain editor, in perspective straight down from 300
// over the middle node, which shows at the centre (32, 24); world -z is up the window.
class TerrainEditing : public ::testing::Test {
protected:
    TerrainEditing() {
        scene.control->terrain = terrain = new Terrain;
        if (!scene.HasOpenGL()) return;
        scene.control->BuildMarkerCube();
        scene.view.SetMouseMode(kTerrainMode);
        scene.view.camera.SetVector(1, Vector(90, 0, 0));
        scene.view.camera.SetVector(0, Vector(0, -300, 0));
        scene.DrawFrame();
    }
    double Height(int i) const { return terrain->GetNode(i).position.y; }

    EditorScene scene;
    Terrain* terrain = nullptr;
};

TEST_F(TerrainEditing, ANodeDraggedUpTheWindowRisesAndIsOneStepToUndo) {
    ASSERT_TRUE(scene.HasOpenGL());
    ASSERT_EQ(scene.Mode(), kTerrainMode);
    EXPECT_TRUE(terrain->ShowsNodes());
    EXPECT_TRUE(scene.control->globalState.GetBoolean(27));
    EXPECT_EQ(scene.view.GetViewMode(), Window::kPerspectiveView);
    // Looking straight down, 30 pixels up the window raise the node by 10.
    // Undo finds the terrain once the plan holds anything.
    scene.Add(new Block(TypeMask::kWall, 3, 500, 500));
    auto* editor = dynamic_cast<TerrainEditor*>(scene.view.GetCurrentMode());
    ASSERT_NE(editor, nullptr);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    scene.Mouse(platform::WM_LBUTTONDOWN, 32, 24);
    EXPECT_EQ(MouseHandler::Input().pickCount, 2);
    EXPECT_EQ(editor->GetDraggedNode(), &terrain->GetNode(kMiddle));
    EXPECT_TRUE(terrain->HasOpenStep());
    scene.Mouse(platform::WM_MOUSEMOVE, 32, 12);
    scene.Mouse(platform::WM_MOUSEMOVE, 32, -6);
    platform::SetKeyState(platform::VK_LBUTTON, false);
    scene.Mouse(platform::WM_LBUTTONUP, 32, -6);
    EXPECT_NEAR(Height(kMiddle), 10.0, 1e-9);
    EXPECT_EQ(Height(kMiddle + 1), 0.0);
    EXPECT_EQ(terrain->GetNode(kMiddle).selected, 0) << "released without Shift";
    EXPECT_EQ(scene.UndoGroups(), 1);
    scene.control->Undo();
    EXPECT_EQ(Height(kMiddle), 0.0);
    scene.control->Redo();
    EXPECT_NEAR(Height(kMiddle), 10.0, 1e-9);
    // A press on bare ground begins a band, which moves no node.
    scene.Drag({{2, 2}, {2, 2}});
    EXPECT_NEAR(Height(kMiddle), 10.0, 1e-9);
}

TEST_F(TerrainEditing, ASwitchOfModeMidDragClosesTheStep) {
    ASSERT_TRUE(scene.HasOpenGL());
    platform::SetKeyState(platform::VK_LBUTTON, true);
    scene.Mouse(platform::WM_LBUTTONDOWN, 32, 24);
    scene.Mouse(platform::WM_MOUSEMOVE, 32, 9);
    EXPECT_TRUE(terrain->HasOpenStep());
    scene.view.SetMouseMode(0);
    platform::SetKeyState(platform::VK_LBUTTON, false);
    EXPECT_FALSE(terrain->HasOpenStep());
    EXPECT_FALSE(terrain->ShowsNodes());
    EXPECT_FALSE(scene.control->globalState.GetBoolean(27));
    EXPECT_NEAR(Height(kMiddle), 5.0, 1e-9);
    scene.control->Undo();
    EXPECT_EQ(Height(kMiddle), 0.0);
}

// The ground drawn in a small perspective frame, against a checked-in picture.
class TerrainPicture : public BuildingGlScene {
protected:
    TerrainPicture() { control.terrain = &terrain; }
    ~TerrainPicture() override { control.terrain = nullptr; }

    Terrain terrain;
};

TEST_F(TerrainPicture, RaisedGroundInPerspectiveAndAbsentFromTheBlueprint) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    terrain.RaiseNode(kMiddle, 120.0);
    // From the side and above, looking down at the hill.
    window.camera.SetVector(1, Vector(30, 0, 0));
    window.camera.SetVector(0, Vector(0, -200, -400));
    ExpectPicture(Frame(), "terrain_hill");
    terrain.ProcessPropertyMenu(Terrain::kToggleWireframe);
    ExpectPicture(Frame(), "terrain_hill_wireframe");
    ASSERT_TRUE(window.SetViewMode(Window::kBlueprintView));
    EXPECT_FALSE(terrain.IsShownInCurrentView());
}

}  // namespace
