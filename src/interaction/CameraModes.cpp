/*
 * Moves the camera of the active view window by mouse and keyboard. The simpler drag modes share
 * one pattern: the base handler takes the move, the drag is checked to be a plain left one, a view
 * transaction begins and a drag routine of the base does the work. In beam-in, a press sets an
 * indicator in the scene and a drag turns it; the release or the single click then puts the camera
 * there and starts arrow-key walking. That mode hides the pointer and keeps returning it to the
 * middle, until a mouse button or a key that is not for walking ends it.
 */
#include "interaction/CameraModes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "building/Stairs.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "control/bars/Toolbar.h"
#include "foundation/Trace.h"
#include "platform/Input.h"
#include "platform/Screen.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"

namespace {

// A plain left drag: the left button without the right one or the space bar.
bool PlainLeftDrag(bool withE) {
    // Of the modes here only walking passes `withE` as true, so a held E stops a walk drag but not
    // the others.
    const MouseInput& in = MouseHandler::Input();
    return in.left && !in.right && !in.space && !(withE && in.eKey);
}

}  // namespace

double YawFromMatrix(double m0, double m2) {
    // Rounding can push a cosine slightly past 1, where acos gives NaN; the clamp prevents that,
    // and a value that is not finite counts as yaw 0.
    const double c = std::isfinite(m0) ? std::clamp(m0, -1.0, 1.0) : 1.0;
    const double yaw = std::acos(c) * 57.29577951308;
    // acos yields just 0 to 180 degrees, so the sign comes from m2: m0 = 0 with m2 = -1 gives -90,
    // with m2 = 1 it gives 90.
    return m2 < 0.0 ? -yaw : yaw;
}

// ---- Zoom ----------------------------------------------------------------------------------

void ZoomMode::Activate() {
    defaultCursor = platform::LoadCursor(kZoomCursor);
    UseCursor(defaultCursor);
}

void ZoomMode::OnMouseMove(intptr_t packedPoint) {
    MouseHandler::OnMouseMove(packedPoint);
    Window* window = ActiveWindow();
    if (!window || moveCount <= 0 || !PlainLeftDrag(false)) return;
    const MouseInput& in = Input();
    window->BeginViewTransaction();
    // Client y grows downwards, so this holds when the first move of the drag ends below the press
    // point; later moves only run DragZoom.
    if (moveCount == 1 && in.current.y > in.press.y) ZoomTowardCursor();
    DragZoom();
}

// ---- Pan -----------------------------------------------------------------------------------

void PanMode::Activate() {
    defaultCursor = platform::LoadCursor(kPanCursor);
    UseCursor(defaultCursor);
}

void PanMode::OnMouseMove(intptr_t packedPoint) {
    MouseHandler::OnMouseMove(packedPoint);
    Window* window = ActiveWindow();
    if (!window || moveCount <= 0 || !PlainLeftDrag(false)) return;
    window->BeginViewTransaction();
    DragPan();
}

// ---- Orbit ---------------------------------------------------------------------------------

void RotateAroundMode::Activate() {
    defaultCursor = platform::LoadCursor(kOrbitCursor);
    UseCursor(defaultCursor);
}

void RotateAroundMode::OnLButtonDown(intptr_t packedPoint) {
    MouseHandler::OnLButtonDown(packedPoint);
    orbiting = Input().left;
    RenderLockScope lock;
    // The pivot is set at the press, before the first DragOrbit can need it.
    SetOrbitPivot(false);
}

void RotateAroundMode::OnMouseMove(intptr_t packedPoint) {
    MouseHandler::OnMouseMove(packedPoint);
    Window* window = ActiveWindow();
    if (!window || moveCount <= 0 || !PlainLeftDrag(false)) return;
    window->BeginViewTransaction();
    DragOrbit();
}

void RotateAroundMode::OnLButtonUp(intptr_t packedPoint) {
    MouseHandler::OnLButtonUp(packedPoint);
    orbiting = Input().left;
}

// ---- Look around -----------------------------------------------------------------------------

void LookAroundMode::Activate() {
    defaultCursor = platform::LoadCursor(kLookCursor);
    UseCursor(defaultCursor);
}

void LookAroundMode::OnMouseMove(intptr_t packedPoint) {
    MouseHandler::OnMouseMove(packedPoint);
    Window* window = ActiveWindow();
    if (!window || moveCount <= 0 || !PlainLeftDrag(false)) return;
    window->BeginViewTransaction();
    DragLook();
}

// ---- Elevation -------------------------------------------------------------------------------

void ElevationMode::Activate() {
    defaultCursor = platform::LoadCursor(kVerticalCursor);
    UseCursor(defaultCursor);
}

void ElevationMode::Deactivate() {
    MouseHandler::Deactivate();
    // The saved cursor becomes the default again, as Activate replaced it.
    defaultCursor = savedCursor;
    UseCursor(defaultCursor);
}

void ElevationMode::OnMouseMove(intptr_t packedPoint) {
    MouseHandler::OnMouseMove(packedPoint);
    Window* window = ActiveWindow();
    if (!window || moveCount <= 0 || !PlainLeftDrag(false)) return;
    window->BeginViewTransaction();
    DragVertical();
}

// ---- Walk ------------------------------------------------------------------------------------

void WalkMode::Activate() {
    defaultCursor = platform::LoadCursor(kWalkCursor);
    UseCursor(defaultCursor);
}

void WalkMode::Deactivate() {
    MouseHandler::Deactivate();
    defaultCursor = savedCursor;
    UseCursor(defaultCursor);
}

int WalkMode::DirectionCursor(int dx, int dy, int stepY) {
    const int ax = std::abs(dx), ay = std::abs(dy);
    // A direction counts as straight once one component exceeds twice the other: (10, -30) is
    // vertical, as 30 > 20, while (10, -15) is not and gives the up-right cursor. For a vertical
    // pull the latest step decides between forward and back, so a reversal shows at once, even
    // while the whole displacement still points the other way.
    if (ay > ax && (ax == 0 || ay > 2 * ax)) return stepY < 0 ? kWalkCursor : kBackCursor;
    if (ax > ay && (ay == 0 || ax > 2 * ay)) return dx < 0 ? kLeftCursor : kRightCursor;
    if (dy < 0) return dx < 0 ? kUpLeftCursor : kUpRightCursor;
    return dx < 0 ? kDownLeftCursor : kDownRightCursor;
}

void WalkMode::OnMouseMove(intptr_t packedPoint) {
    MouseHandler::OnMouseMove(packedPoint);
    Window* window = ActiveWindow();
    if (!window || moveCount <= 0 || !PlainLeftDrag(true)) return;
    const MouseInput& in = Input();
    window->BeginViewTransaction();
    // In a blueprint view the same drag pans instead of walking.
    if (window->GetViewMode() == Window::kBlueprintView) {
        DragPan();
        defaultCursor = platform::LoadCursor(kPanCursor);
        UseCursor(defaultCursor);
        return;
    }
    cameraMoved = 1;
    defaultCursor = platform::LoadCursor(kWalkCursor);
    const int dx = in.current.x - in.previous.x;
    const int dy = in.current.y - in.previous.y;
    {
        RenderLockScope lock;
        // Halved, rounding towards minus infinity.
        const int half = dx >= 0 ? dx / 2 : -((-dx + 1) / 2);
        // A dx of 5 turns by 2 and one of -5 by -3 times turnSpeed. Dragging up makes dy negative
        // and so gives a positive forward distance.
        window->TurnCamera(half * turnSpeed);
        window->MoveCameraForward(-dy);
    }
    // Out of bounds, the move goes to CommitCameraMove, and neither ground following nor the
    // direction cursor is applied.
    if (!IsCameraInBounds()) {
        CommitCameraMove();
        return;
    }
    defaultCursor = platform::LoadCursor(
        DirectionCursor(in.current.x - historyX[0], in.current.y - historyY[0], dy));
    FollowGround();
    UseCursor(defaultCursor);
}

// ---- Beam in -----------------------------------------------------------------------------

void BeamInMode::Activate() {
    BaseControl* control = theControl();
    if (control) control->globalState.SetBoolean(27, true);
    defaultCursor = platform::LoadCursor(kCursor);
    UseCursor(defaultCursor);
    if (Window* window = ActiveWindow()) {
        // Deactivate and PlaceCamera write this copy back, so the 0x140 bits added below last only
        // as long as the mode.
        savedTypeMask = static_cast<uint64_t>(window->viewFlags.GetInt64(1));
        window->viewFlags.SetInt64(1, static_cast<int64_t>(savedTypeMask | 0x140));
    }
}

void BeamInMode::Deactivate() {
    BaseControl* control = theControl();
    if (control) {
        control->globalState.SetBoolean(27, false);
        control->cameraIcon.placing = 0;
    }
    if (Window* window = ActiveWindow())
        window->viewFlags.SetInt64(1, static_cast<int64_t>(savedTypeMask));
    MouseHandler::Deactivate();
}

bool BeamInMode::FindTarget(int x, int y, Vector& out) {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return false;
    const int picked = window->ProcessSelectionBuffer(x, y);
    PickableObject* first = picked > 1 ? window->GetPickedObject(0) : nullptr;
    constexpr uint64_t kTargetTypes = 0x20000080ull | (1ull << 39);
    if (first && first->HasType(kTargetTypes)) {
        if (first->HasType(TypeBit::kFloor)) {
            auto* floor = dynamic_cast<BaseSlab*>(first);
            if (floor) {
                // The plane lies half the slab's thickness above its lowest point, plus
                // kAboveTarget: for a lowest point of 250 and a thickness of 30, at 265 +
                // kAboveTarget. When the view ray does not meet it, the answer is false and `out`
                // stays untouched.
                const double h = floor->GetBoundingBox().min.y + floor->GetThickness() / 2.0 +
                                 kAboveTarget;
                const Vector p = window->ScreenToHeightPlane(x, y, h);
                if (Window::IsNoIntersection(p)) return false;
                out = p;
                return true;
            }
        }
        if (!first->HasType(TypeBit::kStairs)) {
            // Targets other than floors and stairs take the scene point under the cursor, without
            // adding kAboveTarget.
            Vector p;
            window->GetUnderCursor(x, y, p);
            out = Vector(p.x, p.y, p.z);
            return true;
        }
        auto* stairs = dynamic_cast<Stairs*>(first);
        Vector origin, run;
        double rise = 0.0;
        if (stairs && stairs->GetWalkingSlope(origin, run, rise)) {
            // The plane through the foot of the flight that rises by `rise` per unit of run.
            Vector normal(-rise * run.x, 1.0, -rise * run.z);
            // For run (1, 0, 0) and rise 0.5 the normal is (-0.5, 1, 0) before scaling; the point
            // (2, 1, 0) up the flight gives -1 + 1 = 0 and so lies in the plane. This needs `run`
            // to be horizontal and of length 1.
            normal.Normalize();
            const Vector p = window->ScreenToPlane(x, y, origin, normal);
            if (Window::IsNoIntersection(p)) return false;
            out = Vector(p.x, p.y + kAboveTarget, p.z);
            return true;
        }
    }
    // Also reached by stairs without a walking slope: the target then lies on a horizontal plane
    // at the height held in floorState.
    const Vector p =
        window->ScreenToHeightPlane(x, y, control->floorState.GetDouble(4) + kAboveTarget);
    if (Window::IsNoIntersection(p)) return false;
    out = p;
    return true;
}

bool BeamInMode::PickTarget(Vector& point, int x, int y) {
    return FindTarget(x, y, point);
}

void BeamInMode::OnLButtonDown(intptr_t packedPoint) {
    MouseHandler::OnLButtonDown(packedPoint);
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return;
    RenderLockScope lock(control);
    control->SelectAll(false);
    const MouseInput& in = Input();
    Vector found;
    if (FindTarget(in.current.x, in.current.y, found)) {
        target = found;
        // The indicator stands at the target, facing the way the camera looks, at a size
        // that reads the same at any distance.
        Vector eye = window->camera.GetVector(0);
        // The camera's vector 0 holds the negated eye position, as PlaceCamera writes it.
        eye.Negate();
        const double distance = std::sqrt((found.x - eye.x) * (found.x - eye.x) +
                                          (found.y - eye.y) * (found.y - eye.y) +
                                          (found.z - eye.z) * (found.z - eye.z));
        control->cameraIcon.StartPlacing(found, window->camera.GetVector(1).y,
                                         kIndicatorScale * distance);
    }
    control->globalState.SetBoolean(27, false);
}

void BeamInMode::OnMouseMove(intptr_t packedPoint) {
    MouseHandler::OnMouseMove(packedPoint);
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    const MouseInput& in = Input();
    if (!control || !window || !in.left || in.right || in.space) return;
    RenderLockScope lock(control);
    CameraIndicatorIcon& indicator = control->cameraIcon;
    if (!indicator.placing) return;
    // The indicator turns towards the pointer on its own level.
    const Vector p = window->ScreenToHeightPlane(in.current.x, in.current.y, indicator.GetPosition().y);
    if (!Window::IsNoIntersection(p)) indicator.TurnTowards(p);
}

void BeamInMode::OnLButtonUp(intptr_t packedPoint) {
    const MouseInput& in = Input();
    // Both values are read before the base handler runs, since it may reset them.
    const bool wasLeft = in.left != 0;
    const bool moved = moveCount > 0;
    MouseHandler::OnLButtonUp(packedPoint);
    if (!wasLeft || in.right || in.space) return;
    BaseControl* control = theControl();
    RenderLockScope lock(control);
    // Only a drag places the camera here; a plain click is left to OnSingleClick, so that the
    // camera is not placed twice.
    if (moved) PlaceCameraAtIndicator();
    if (control) control->cameraIcon.placing = 0;
}

void BeamInMode::OnSingleClick(intptr_t) {
    // No part animation here; a toolbar button under the press still acts.
    Window* window = ActiveWindow();
    BaseControl* control = theControl();
    const MouseInput& in = Input();
    // The toolbar comes first: a press on one of its buttons must not send the camera into the
    // scene behind it.
    if (window && window->toolbar && window->toolbar->ClickButton(in.press.x, in.press.y)) return;
    RenderLockScope lock(control);
    PlaceCameraAtIndicator();
    if (control) control->cameraIcon.placing = 0;
}

void BeamInMode::PlaceCameraAtIndicator() {
    // The indicator stands where the press put it: a plain click has had its release
    // (which ends the placing) before the single click comes here.
    BaseControl* control = theControl();
    if (control) {
        const CameraIndicatorIcon& indicator = control->cameraIcon;
        const Vector& at = indicator.GetPosition();
        PlaceCamera(Vector(at.x, at.y + kEyeHeight, at.z), indicator.HeadingYaw());
        return;
    }
    PlaceCamera(Vector(0.0, kEyeHeight, 0.0), 0.0);
}

void BeamInMode::PlaceCamera(const Vector& eye, double yaw) {
    Window* window = ActiveWindow();
    if (!window) return;
    window->viewFlags.SetInt64(1, static_cast<int64_t>(savedTypeMask));
    window->BeginViewTransaction();
    window->viewFlags.SetInteger(0, Window::kPerspectiveView);
    window->camera.SetVector(0, Vector(-eye.x, -eye.y, -eye.z));
    // Restores the type mask, clears flag 27 and ends the placing, so it has to run before the
    // walk mode takes over. The new mode is then entered in the window directly, not through
    // SwitchMouseMode.
    Deactivate();
    window->currentModeNumber = kArrowKeyWalkMode;
    window->currentMode = window->GetMode(kArrowKeyWalkMode);
    if (window->currentMode) window->currentMode->Activate();
    // Written after Activate, so nothing the new mode does there can alter the heading. Component
    // x is the pitch and y the yaw, both in degrees.
    window->camera.SetVector(1, Vector(5.0, yaw, 0.0));
    window->EndViewTransaction();
}

// ---- Walking with the arrow keys --------------------------------------------------------

namespace {

constexpr int kNumpad0 = 0x60;
// Keypad 5 sends this code instead of its digit code when Num Lock is off.
constexpr int kClear = 0x0C;
constexpr int kNumLock = 0x90;
constexpr double kWalkStep = 3.0;
constexpr double kWalkTurn = 1.0;
constexpr double kLevelPitchLow = -5.0;
constexpr double kLevelPitchHigh = 30.0;
constexpr uint32_t kLeaveMotionMs = 1000;

int Numpad(int digit) {
    return kNumpad0 + digit;
}

}  // namespace

MousePoint ArrowKeyWalkMode::Middle(const Window& window) {
    return MousePoint{static_cast<int>(window.width / 2), static_cast<int>(window.height / 2)};
}

void ArrowKeyWalkMode::Recentre() {
    Window* window = ActiveWindow();
    if (!window) return;
    const MousePoint middle = Middle(*window);
    int x = middle.x;
    int y = middle.y;
    window->ClientToScreen(x, y);
    // Set before the warp, so that the move message the warp causes is recognised. lastX and lastY
    // hold client coordinates to compare with that message, while x and y are screen coordinates
    // by now.
    passOver = 1;
    lastX = middle.x;
    lastY = middle.y;
    // The next step is measured from the middle.
    MouseInput& in = Input();
    in.previous = in.current = middle;
    platform::WarpPointer(x, y);
}

void ArrowKeyWalkMode::ShowPrompt() {
    BaseControl* control = theControl();
    if (!control || !control->mainWindow) return;
    StatusBar& bar = control->mainWindow->statusBar1;
    bar.SetShown(true);
    bar.SetText(control->LoadResourceString(kPrompt).c_str(), false);
    bar.holdCaption = 1;
}

void ArrowKeyWalkMode::Activate() {
    BaseControl* control = theControl();
    // The arrow held when the walk began keeps walking: its bit stays.
    if (control) control->SelectAll(false);
    ComputeDragSpeeds();
    Recentre();
    ShowPrompt();
    // The empty cursor hides the pointer, which Recentre keeps moving to the middle.
    defaultCursor = platform::Cursor{};
    currentCursor = defaultCursor;
    platform::SetCursor(defaultCursor);
}

void ArrowKeyWalkMode::Deactivate() {
    Window* window = ActiveWindow();
    // Otherwise the steering timer would go on firing after the mode has ended.
    if (window && window->windowHandle != platform::kNoWindow)
        platform::KillTimer(window->windowHandle, kKeyWalkTimer);
    BaseControl* control = theControl();
    if (control && control->mainWindow) control->mainWindow->statusBar1.holdCaption = 0;
    defaultCursor = platform::kArrowCursor;
    UseCursor(defaultCursor);
    passOver = 0;
}

void ArrowKeyWalkMode::OnMouseLeave(intptr_t) {
    Window* window = ActiveWindow();
    if (window && window->windowHandle != platform::kNoWindow)
        platform::KillTimer(window->windowHandle, kKeyWalkTimer);
}

void ArrowKeyWalkMode::OnMouseMove(intptr_t packedPoint) {
    ShowPrompt();
    MouseHandler::OnMouseMove(packedPoint);
    Window* window = ActiveWindow();
    if (!window) return;
    currentCursor = platform::Cursor{};
    platform::SetCursor(currentCursor);
    const MousePoint point = MousePoint::Unpack(packedPoint);
    MouseInput& in = Input();
    // Steer reads the pointer from Input, so with no button held the step is recorded here: the
    // last point becomes the previous one and the new point the current one.
    if (!in.left && !in.right && !in.middle) {
        in.previous = in.current;
        in.current = point;
    }
    // The move the pointer's return to the middle makes is no steering.
    if (passOver && point.x == lastX && point.y == lastY) {
        // The flag is spent on one move. A move to any other point clears it as well, but steers.
        passOver = 0;
        return;
    }
    passOver = 0;
    window->BeginViewTransaction();
    Steer();
    // Returning the pointer after a steering move keeps it from running out of room at the
    // window's border.
    Recentre();
}

void ArrowKeyWalkMode::Steer() {
    Window* window = ActiveWindow();
    if (!window) return;
    const MouseInput& in = Input();
    const int x = in.current.x;
    const int y = in.current.y;
    const int w = static_cast<int>(window->width);
    const int h = static_cast<int>(window->height);
    // In a window 800 wide, x = 799 is on the edge and x = 800 is outside.
    const bool outside = x < 0 || y < 0 || x > w - 1 || y > h - 1;
    const bool onEdge = !outside && (x == 0 || y == 0 || x == w - 1 || y == h - 1);
    if (outside) {
        if (window->windowHandle != platform::kNoWindow)
            platform::KillTimer(window->windowHandle, kKeyWalkTimer);
        return;
    }
    if (onEdge) {
        if (window->GetViewMode() == Window::kPerspectiveView) {
            RenderLockScope lock;
            window->TurnCamera(0.0);
        }
        // The timer comes back to Steer through OnTimer without a mouse move, and goes on until
        // Steer finds the pointer off the edge or the mode ends.
        if (window->windowHandle != platform::kNoWindow)
            platform::SetTimer(window->windowHandle, kKeyWalkTimer, kSteerMs);
        return;
    }
    if (window->windowHandle != platform::kNoWindow)
        platform::KillTimer(window->windowHandle, kKeyWalkTimer);
    RenderLockScope lock;
    // Both angles are kept: a look that would tip past 90 degrees up or down is undone whole, its
    // yaw included.
    const Vector before = window->camera.GetVector(1);
    DragLook();
    const double pitch = window->camera.GetVector(1).x;
    if (pitch < -90.0 || pitch > 90.0) window->camera.SetVector(1, before);
}

void ArrowKeyWalkMode::OnTimer(unsigned timerId) {
    if (timerId == kKeyWalkTimer) {
        Steer();
        return;
    }
    MouseHandler::OnTimer(timerId);
}

void ArrowKeyWalkMode::Leave() {
    Recentre();
    SwitchMouseMode(kSelectionMode);
    Window* window = ActiveWindow();
    if (window && window->windowHandle != platform::kNoWindow)
        platform::SetTimer(window->windowHandle, kKeyMotionTimer, kLeaveMotionMs);
}

void ArrowKeyWalkMode::OnLButtonDown(intptr_t packedPoint) {
    // Leave has already switched the mode, but the qualified call below still runs the base
    // handling on this object, not the selection mode's own override.
    Leave();
    MouseHandler::OnLButtonDown(packedPoint);
}

void ArrowKeyWalkMode::OnRButtonDown(intptr_t packedPoint) {
    Leave();
    MouseHandler::OnRButtonDown(packedPoint);
}

void ArrowKeyWalkMode::OnMButtonDown(intptr_t packedPoint) {
    Leave();
    MouseHandler::OnMButtonDown(packedPoint);
}

void ArrowKeyWalkMode::OnKeyDown(unsigned virtualKey) {
    MouseInput& in = Input();
    // Combinations with Ctrl pass through unmapped and do not end the walk here.
    if (in.ctrl) {
        MouseHandler::OnKeyDown(virtualKey);
        return;
    }
    const int key = static_cast<int>(virtualKey);
    int mapped = key;
    bool forceShift = false;
    // The keypad works the same with Num Lock on or off: when it is off, keypad 7, 9, 1 and 3 send
    // Home, Page Up, End and Page Down, and both codes of a key map to the same arrow with Shift
    // forced. Keypad 8, 2, 4 and 6 map to plain arrows.
    if (key == Numpad(8) || key == platform::VK_HOME) {
        mapped = platform::VK_UP;
        forceShift = key == platform::VK_HOME;
    } else if (key == Numpad(2) || key == platform::VK_PRIOR) {
        mapped = platform::VK_DOWN;
        forceShift = key == platform::VK_PRIOR;
    } else if (key == Numpad(4) || key == platform::VK_END) {
        mapped = platform::VK_LEFT;
        forceShift = key == platform::VK_END;
    } else if (key == Numpad(6) || key == platform::VK_NEXT) {
        mapped = platform::VK_RIGHT;
        forceShift = key == platform::VK_NEXT;
    } else if (key == Numpad(7)) {
        mapped = platform::VK_UP;
        forceShift = true;
    } else if (key == Numpad(1)) {
        mapped = platform::VK_LEFT;
        forceShift = true;
    } else if (key == Numpad(3)) {
        mapped = platform::VK_RIGHT;
        forceShift = true;
    } else if (key == Numpad(9)) {
        mapped = platform::VK_DOWN;
        forceShift = true;
    } else if (key == Numpad(5) || key == kClear) {
        RenderLockScope lock;
        if (Window* window = ActiveWindow()) window->StepIntoViewAt(-1, -1);
        return;
    }
    const uint8_t shiftBefore = in.shift;
    if (forceShift) in.shift = 1;
    MouseHandler::OnKeyDown(static_cast<unsigned>(mapped));
    // The forced Shift lasts for the base call alone. A press of the Shift key itself is excepted,
    // since restoring the old value would undo what the base may just have recorded.
    if (mapped != platform::VK_SHIFT) in.shift = shiftBefore;
    // A key outside this list ends the walk. The mapped code is tested, so keypad keys count as
    // arrows, and Shift is listed because it is used while walking.
    const bool walks = (mapped >= platform::VK_LEFT && mapped <= platform::VK_DOWN) ||
                       mapped == platform::VK_SHIFT || mapped == kNumLock ||
                       mapped == platform::VK_ADD || mapped == platform::VK_SUBTRACT;
    if (!walks) SwitchMouseMode(kSelectionMode);
}

void ArrowKeyWalkMode::OnKeyUp(unsigned virtualKey) {
    const int key = static_cast<int>(virtualKey);
    int mapped = key;
    // The mapping has to match the one in OnKeyDown: the base must see the release of the same key
    // whose press it was given, or the motion might not end.
    if (key == Numpad(1) || key == Numpad(4) || key == platform::VK_END)
        mapped = platform::VK_LEFT;
    else if (key == Numpad(2) || key == Numpad(9) || key == platform::VK_PRIOR)
        mapped = platform::VK_DOWN;
    else if (key == Numpad(3) || key == Numpad(6) || key == platform::VK_NEXT)
        mapped = platform::VK_RIGHT;
    else if (key == Numpad(7) || key == Numpad(8) || key == platform::VK_HOME)
        mapped = platform::VK_UP;
    MouseHandler::OnKeyUp(static_cast<unsigned>(mapped));
    // The pointer stays hidden while walking.
    if (Window* window = ActiveWindow(); window && window->GetCurrentMode() == this) {
        currentCursor = platform::Cursor{};
        platform::SetCursor(currentCursor);
    }
    theTrace().Write("AKWM::KU");
}

void ArrowKeyWalkMode::ArrowKeyStep() {
    Window* window = ActiveWindow();
    if (!window) return;
    RenderLockScope lock;
    const MouseInput& in = Input();
    const uint32_t bits = in.arrowMotion;
    const Vector formerOffset = window->camera.GetVector(0);
    auto walk = [&](double d) {
        // ZoomBy moves along the view and so can change the height too. With a pitch between -5
        // and 30 the former height is put back, which keeps the step level; at a pitch of 40 the
        // change in height stays.
        const double height = window->camera.GetVector(0).y;
        window->ZoomBy(d);
        const double pitch = window->camera.GetVector(1).x;
        if (pitch > kLevelPitchLow && pitch < kLevelPitchHigh) {
            Vector offset = window->camera.GetVector(0);
            offset.y = height;
            window->camera.SetVector(0, offset);
        }
    };
    // The sideways and forward pairs are independent, so one step may combine them; within a pair
    // the lower bit wins. Shift turns the camera instead of strafing, and in the second pair moves
    // along the view without levelling.
    if (bits & 1) {
        if (in.shift)
            window->TurnCamera(-kWalkTurn);
        else
            window->StrafeCamera(kWalkStep);
    } else if (bits & 2) {
        if (in.shift)
            window->TurnCamera(kWalkTurn);
        else
            window->StrafeCamera(-kWalkStep);
    }
    if (bits & 4) {
        if (in.shift)
            window->MoveCameraAlongView(kWalkStep);
        else
            walk(-kWalkStep);
    } else if (bits & 8) {
        if (in.shift)
            window->MoveCameraAlongView(-kWalkStep);
        else
            walk(kWalkStep);
    }
    // With Shift held the camera may leave the ground, so it is not brought back to it.
    if (!in.shift) FollowGround();
    // Tested last, so that ground following is covered too: out of bounds, the position from
    // before the step comes back, while a turn made in it stays.
    if (!IsCameraInBounds()) window->camera.SetVector(0, formerOffset);
    theTrace().Write("eAKM");
}
