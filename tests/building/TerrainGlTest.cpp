#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

#include "building/Terrain.h"
#include "building/TerrainEditor.h"
#include "control/RenderLockScope.h"
#include "platform/Input.h"
#include "platform/Messages.h"
#include "render/Window.h"
#include "support/BuildingGlScene.h"
#include "support/EditorScene.h"
#include "support/HostKeys.h"
#include "support/LitScene.h"
#include "support/LiveControl.h"
#include "support/ReferenceImage.h"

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

// The window point (y from the top) nearest to where ground point i showed in the last
// frame at which a pick finds its handle on the ground; (-1, -1) when none does.
std::pair<int, int> NodeHandleAt(LitView& lit, int i) {
    const auto [cx, cy] = lit.WindowPoint(lit.ground.GetNode(i).position);
    Window& view = *lit.view.view;
    RenderLockScope hold(lit.view.control);
    for (int r = 0; r <= 4; ++r)
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                if (std::max(std::abs(x - cx), std::abs(y - cy)) != r) continue;
                if (view.ProcessSelectionBuffer(x, y) >= 2 &&
                    view.GetPickedObject(1) == &lit.ground.GetNode(i))
                    return {x, y};
            }
    return {-1, -1};
}

// A room on the ground lit by a spot light that shines down past its front, the lights on;
// five drags of ground points in front of the room, in the terrain editor. Five Ctrl+Z give
// back the frame drawn before the drags, and five Ctrl+Y the frame after them: the light's
// depth map follows the ground back. (It kept the edited ground: the pool and the shadows
// stayed where the edited ground had them.)
TEST(TerrainLitUndo, FiveDragsUndoneGiveBackTheLitFrameBeforeThemAndRedoneTheFrameAfter) {
    LitView lit;
    ASSERT_TRUE(lit.view.Started());
    BaseControl& control = lit.view.control;
    BuildRoom(lit);
    LightSource* lamp = Lamp(nullptr, Vector(0, 240, 0), 30.0, 20, Vector(1, 1, 1));
    lamp->RotateAboutAxis(0, -35.0);
    control.PlaceLightInScene(lamp);
    lit.view.LookFrom(Vector(0, 200, 480), 25.0, 0.0);
    ASSERT_TRUE(lit.view.view->SetMouseMode(kTerrainMode));
    const std::vector<uint8_t> before = lit.Draw(true);

    // The points of the rows in front of the room, each dragged up the window.
    const int dragged[5] = {27 * kRow + 24, 27 * kRow + 25, 27 * kRow + 26, 28 * kRow + 25,
                            26 * kRow + 27};
    for (int i : dragged) {
        const auto [x, y] = NodeHandleAt(lit, i);
        ASSERT_GE(x, 0) << "no pick finds the handle of point " << i;
        const double height = lit.ground.GetNode(i).position.y;
        std::vector<std::pair<int, int>> path;
        for (int step = 0; step <= 6; ++step) path.emplace_back(x, y - 3 * step);
        lit.Drag(path);
        ASSERT_GT(lit.ground.GetNode(i).position.y, height + 5.0) << "point " << i << " not raised";
        lit.Draw(true);
    }
    ASSERT_EQ(CountUndoGroups(control), 5);
    const std::vector<uint8_t> edited = lit.Draw(true);
    ASSERT_GT(DifferingPixels(edited, before), 100) << "the drags changed little of the frame";

    int differing = 0;
    const std::string pictures = std::string(KIVORA_FIXTURES_DIR) + "/building/terrain_lit_";
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(control.Undo());
        lit.Draw(true);
    }
    EXPECT_TRUE(MatchesImage(lit.Draw(true), before, lit.view.Width(), lit.view.Height(),
                             pictures + "undone", &differing))
        << differing << " pixels differ from the frame before the drags";
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(control.Redo());
        lit.Draw(true);
    }
    EXPECT_TRUE(MatchesImage(lit.Draw(true), edited, lit.view.Width(), lit.view.Height(),
                             pictures + "redone", &differing))
        << differing << " pixels differ from the frame after the drags";
}

// A node dragged down in the editor as it runs, where the cells that draw the ground meet
// (every 711 or so from -3200: the node in row and column 32 stands at (406, 406), just
// past the corner of four of them), then Ctrl+Z and Ctrl+Y. Redo reads the ground back
// from its keys, as opening the plan does, and shows the ground the drag left. (The drag
// drew anew only the cell holding the node: the triangles that the cells beside it draw
// up to the node kept their old height, and the ground there stood flat above the pit.)
// A hill elsewhere has every cell drawn before the drag, as in a plan with its ground
// shaped.
TEST(TerrainLiveGlTest, ANodeDraggedDownWhereCellsMeetShowsAsRedoGivesItBack) {
    constexpr uint32_t kTerrainCommand = 250;
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    constexpr int kNode = 32 * kRow + 32;
    LiveControl live(kWidth, kHeight);
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    Window& view = *control.mainWindow;
    Vector at;
    {
        RenderLockScope hold(control);
        ASSERT_NE(control.terrain, nullptr);
        // The drawn bars stay hidden: clicks reach the scene.
        control.globalState.SetBoolean(1, true);
        at = control.terrain->GetNode(kNode).position;
        ASSERT_NEAR(at.x, 406.0, 1e-9);
        ASSERT_NEAR(at.z, 406.0, 1e-9);
        // A hill out of sight, as a plan brings it: the ground is no longer one flat quad,
        // and every cell has been drawn once before the drag.
        control.terrain->RaiseNode(10 * kRow + 10, 40.0);
    }
    control.HandleCommand(kTerrainCommand);
    {
        // From 130 away, 50 degrees down, looking along -z at the node.
        RenderLockScope hold(control);
        const double pitch = 50.0 * M_PI / 180.0;
        view.camera.SetVector(
            0, Vector(-at.x, -(130.0 * std::sin(pitch)), -(at.z + 130.0 * std::cos(pitch))));
        view.camera.SetVector(1, Vector(50.0, 0.0, 0.0));
    }
    ASSERT_TRUE(live.WaitForPasses(2));
    int x = 0, y = 0;
    {
        RenderLockScope hold(control);
        GLint viewport[4];
        for (int i = 0; i < 4; ++i) viewport[i] = view.viewportCache[i];
        double wx = 0, wy = 0, wz = 0;
        ASSERT_EQ(gluProject(at.x, at.y, at.z, view.modelViewCache.get(),
                             view.projectionCache.get(), viewport, &wx, &wy, &wz),
                  GL_TRUE);
        x = static_cast<int>(std::lround(wx));
        y = static_cast<int>(std::lround(viewport[3] - wy - 1));
    }
    // Down the window past the distance that begins a drag, then on in small steps, with
    // the button held as the mouse holds it, by less than the slope limit: the nodes
    // around it stay where they are.
    live.Mouse(platform::WM_MOUSEMOVE, x, y);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    live.Mouse(platform::WM_LBUTTONDOWN, x, y, platform::MK_LBUTTON);
    for (int step = 10; step <= 12; ++step)
        live.Mouse(platform::WM_MOUSEMOVE, x, y + step, platform::MK_LBUTTON);
    platform::SetKeyState(platform::VK_LBUTTON, false);
    live.Mouse(platform::WM_LBUTTONUP, x, y + 12);
    double height = 0.0;
    {
        RenderLockScope hold(control);
        height = control.terrain->GetNode(kNode).position.y;
    }
    ASSERT_LT(height, -8.0) << "the node was not dragged down";
    ASSERT_GT(height, -Terrain::kSlopeLimit) << "the node took the ground around it along";

    // The pictures with the pointer resting in the middle of the view.
    auto picture = [&] {
        live.Mouse(platform::WM_MOUSEMOVE, kWidth / 2, kHeight / 2);
        EXPECT_TRUE(live.WaitForPasses(2));
        RenderLockScope hold(control);
        return view.deviceContext->PresentedPixels();
    };
    const std::vector<uint8_t> dragged = picture();
    PressCtrlKey(control, 'Z');
    PressCtrlKey(control, 'Y');
    {
        RenderLockScope hold(control);
        ASSERT_NEAR(control.terrain->GetNode(kNode).position.y, height, 1e-5);
    }
    const std::vector<uint8_t> redone = picture();
    ASSERT_EQ(dragged.size(), redone.size());
    EXPECT_EQ(DifferingPixels(redone, dragged), 0) << "redo does not show the ground the drag left";
}

}  // namespace
