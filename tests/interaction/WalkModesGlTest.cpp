// Stepping into the view and walking with the arrow keys, through the control's window
// procedure, and the modes that every view window holds.

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "interaction/BaseEditor.h"
#include "interaction/CameraModes.h"
#include "platform/Input.h"
#include "platform/Screen.h"
#include "support/EditorScene.h"

namespace walk_modes_gl_test {
namespace {

constexpr double kDegrees = 57.29577951308;

// The scene's view looking straight down on the ground in the blueprint view, one plan
// unit to a pixel, the working level on the ground.
void LookDown(EditorScene& scene) {
    scene.control->floorState.SetDouble(4, 1.0);
    scene.view.camera.SetVector(0, Vector(0, -200, 0));
    scene.view.camera.SetVector(1, Vector(90, 0, 0));
    scene.view.camera.SetVector(2, Vector(32, 24, 0));
    scene.DrawFrame();
}

Vector EyeOf(const Window& view) {
    Vector eye = view.camera.GetVector(0);
    eye.Negate();
    return eye;
}

TEST(WalkModesGlTest, EveryModeSlotHoldsItsOwnMode) {
    EditorScene scene(true);
    for (int mode = 0; mode < Window::kModeCount; ++mode) {
        MouseHandler* handler = scene.view.GetMode(mode);
        ASSERT_NE(handler, nullptr) << mode;
        EXPECT_NE(typeid(*handler), typeid(MouseHandler)) << mode;
        EXPECT_NE(typeid(*handler), typeid(BaseEditor)) << mode;
    }
    EXPECT_NE(dynamic_cast<ArrowKeyWalkMode*>(scene.view.GetMode(31)), nullptr);
}

// The press places the camera marker on the plan, the drag turns it, the release puts the
// eye above the pressed point looking the way the marker points, in 3D and walking.
TEST(WalkModesGlTest, StepIntoTheViewPlacesTheEyeWhereThePressWasFacingTheDrag) {
    EditorScene scene(true);
    ASSERT_TRUE(scene.HasOpenGL());
    LookDown(scene);
    platform::ResetPointerWarps();
    ASSERT_EQ(scene.control->HandleCommand(318), 1u);  // "Step Into View"
    ASSERT_EQ(scene.Mode(), 12);
    const Vector pressed = scene.view.ScreenToHeightPlane(20, 24, 1.0 + BeamInMode::kAboveTarget);
    const Vector towards = scene.view.ScreenToHeightPlane(20, 40, pressed.y);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    scene.Mouse(platform::WM_LBUTTONDOWN, 20, 24);
    ASSERT_TRUE(scene.control->cameraIcon.placing);
    scene.Mouse(platform::WM_MOUSEMOVE, 20, 32);
    scene.Mouse(platform::WM_MOUSEMOVE, 20, 40);
    const double expectedYaw =
        std::atan2(towards.z - pressed.z, towards.x - pressed.x) * kDegrees + 90.0;
    EXPECT_NEAR(scene.control->cameraIcon.HeadingYaw(), std::remainder(expectedYaw, 360.0), 1e-6)
        << "the marker turned with the drag";
    platform::SetKeyState(platform::VK_LBUTTON, false);
    scene.Mouse(platform::WM_LBUTTONUP, 20, 40);

    EXPECT_FALSE(scene.control->cameraIcon.placing);
    EXPECT_EQ(scene.Mode(), 31);
    EXPECT_EQ(scene.view.GetViewMode(), Window::kPerspectiveView);
    const Vector eye = EyeOf(scene.view);
    EXPECT_NEAR(eye.x, pressed.x, 1e-6);
    EXPECT_NEAR(eye.z, pressed.z, 1e-6);
    EXPECT_NEAR(eye.y, pressed.y + BeamInMode::kEyeHeight, 1e-6);
    EXPECT_NEAR(std::remainder(scene.view.camera.GetVector(1).y - expectedYaw, 360.0), 0.0, 1e-6);
    EXPECT_NEAR(scene.view.camera.GetVector(1).x, 5.0, 1e-12);
    // The walk keeps the pointer in the middle of the view.
    int x = 0, y = 0;
    ASSERT_TRUE(platform::LastPointerWarp(&x, &y));
    int middleX = 32, middleY = 24;
    scene.view.ClientToScreen(middleX, middleY);
    EXPECT_EQ(x, middleX);
    EXPECT_EQ(y, middleY);
}

// A plain click (no drag) puts the eye above the clicked point, once the single click
// comes after the release, looking the way the camera looked.
TEST(WalkModesGlTest, StepIntoTheViewByAClickPlacesTheEyeAboveTheClickedPoint) {
    EditorScene scene(true);
    ASSERT_TRUE(scene.HasOpenGL());
    LookDown(scene);
    ASSERT_EQ(scene.control->HandleCommand(318), 1u);
    const Vector clicked = scene.view.ScreenToHeightPlane(50, 10, 1.0 + BeamInMode::kAboveTarget);
    ASSERT_GT(std::hypot(clicked.x, clicked.z), 20.0) << "away from the plan's origin";
    scene.Click(50, 10);
    EXPECT_EQ(scene.Mode(), 12) << "the release of a click places nothing yet";
    scene.Timer(MouseHandler::kSingleClickTimer);
    EXPECT_EQ(scene.Mode(), 31);
    const Vector eye = EyeOf(scene.view);
    EXPECT_NEAR(eye.x, clicked.x, 1e-6);
    EXPECT_NEAR(eye.z, clicked.z, 1e-6);
    EXPECT_NEAR(eye.y, clicked.y + BeamInMode::kEyeHeight, 1e-6);
}

// In the walk the arrows walk and step aside, the pointer's moves away from the middle
// look around and bring it back, and another key ends the walk.
TEST(WalkModesGlTest, ArrowKeysWalkThePointerSteersAndOtherKeysLeave) {
    EditorScene scene(true);
    ASSERT_TRUE(scene.HasOpenGL());
    scene.view.viewFlags.SetInteger(0, Window::kPerspectiveView);
    scene.view.camera.SetVector(0, Vector(0, -60, 0));
    scene.view.camera.SetVector(1, Vector(5, 0, 0));
    scene.DrawFrame();
    ASSERT_EQ(scene.control->HandleCommand(317), 1u);  // "Walk"
    ASSERT_EQ(scene.Mode(), 31);

    const Vector start = EyeOf(scene.view);
    scene.Key(platform::VK_UP, true);
    scene.Key(platform::VK_UP, false);
    Vector eye = EyeOf(scene.view);
    // One step of 3 along the view, 5 degrees down, at the height it had.
    EXPECT_NEAR(std::hypot(eye.x - start.x, eye.z - start.z), 3.0 * std::cos(5.0 / kDegrees), 1e-6);
    EXPECT_NEAR(eye.y, start.y, 1e-9) << "a walk at a level look keeps the height";
    scene.Key(platform::VK_LEFT, true);
    scene.Key(platform::VK_LEFT, false);
    const Vector aside = EyeOf(scene.view);
    EXPECT_NEAR(std::hypot(aside.x - eye.x, aside.z - eye.z), 3.0, 1e-6) << "a step aside";
    EXPECT_EQ(scene.view.camera.GetVector(1).y, 0.0) << "without Shift the walk does not turn";

    // The pointer 10 pixels right of the middle looks right; the move its return makes is
    // no look.
    const int warps = platform::PointerWarpCount();
    scene.Mouse(platform::WM_MOUSEMOVE, 42, 24);
    const double yaw = scene.view.camera.GetVector(1).y;
    EXPECT_GT(yaw, 0.0);
    EXPECT_EQ(platform::PointerWarpCount(), warps + 1);
    scene.Mouse(platform::WM_MOUSEMOVE, 32, 24);
    EXPECT_EQ(scene.view.camera.GetVector(1).y, yaw);

    // Numpad 7 moves as Shift and up (along the view) and leaves Shift up.
    scene.Key(0x67, true);
    scene.Key(0x67, false);
    EXPECT_EQ(scene.Mode(), 31);
    EXPECT_FALSE(MouseHandler::Input().shift);

    scene.Key('A', true);
    scene.Key('A', false);
    EXPECT_EQ(scene.Mode(), 0);
}

}  // namespace
}  // namespace walk_modes_gl_test
