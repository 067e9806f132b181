/*
 * Runs the floating map window: it draws the plan with a navigator picture over it and turns
 * presses on that picture into changes of the main view's camera. A press goes through OnClick,
 * which finds the button by NavigatorButtonAt and lets the camera marker win where it covers a
 * button. Drawing and hit testing take the picture's place from NavigatorPlace, so the two cannot
 * drift apart. The picture and the cameras are shared with rendering, so they are changed under
 * the render lock.
 */
#include "control/MapWindow.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "model/SelectableObject.h"
#include "platform/Menu.h"
#include "render/Bitmap.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308;
// Height and look angle of a preset belong together: preset n puts the eye at 100 * n and turns
// the look by the angle whose tangent is that height over 620.
constexpr double kPresetStep = 100.0;
constexpr double kPresetDistance = 620.0;

}  // namespace

MapWindow::MapWindow(platform::WindowHandle ownerWindow, int format)
    : SavedViewWindow(ownerWindow, format) {
    // Integer 0 of the view flags is the mask of types left undrawn; this sets the whole mask
    // rather than adding to it.
    view.viewFlags.SetInt64(0, kHiddenTypes);
}

MapWindow::~MapWindow() {
    theTrace().Write("Begin Map Window destructor");
    BaseControl* control = theControl();
    if (control) control->LockRender();
    // Freed here by hand because the member's own destruction would come after this body, when the
    // lock is already released.
    navigator.reset();
    if (control) control->UnlockRender();
    theTrace().Write("End MapWindow destructor");
}

void MapWindow::LoadNavigator(const char* url) {
    if (!url || !url[0]) return;
    auto picture = std::make_unique<Bitmap>(0, 0);
    BaseControl* control = theControl();
    if (control) control->LockRender();
    // The assignment also deletes the picture shown before, which is why it needs the lock. Until
    // the new one has pixels, NavigatorPlace fails, so nothing is drawn and no button answers.
    navigator = std::move(picture);
    if (control) control->UnlockRender();
    // The picture is made under the render lock when it arrives.
    navigator->LoadAsync(url, false);
}

platform::LResult MapWindow::WindowProc(uint32_t message, platform::WParam wParam,
                                        platform::LParam lParam) {
    if (message == platform::WM_SIZE || message == platform::WM_MOVE) {
        // The control keeps the map's place for its next opening: its right and bottom,
        // and the offset of its left and top from them.
        if (BaseControl* control = theControl(); control && platform::IsWindow(handle)) {
            const platform::Rect place = platform::GetWindowRect(handle);
            control->mapRect[2] = place.right;
            control->mapRect[3] = place.bottom;
            // A window from (800, 500) to (1000, 700) is kept as right 1000, bottom 700 and offset
            // 200, 200.
            control->SetMapOffset(0, 0, place.right - place.left, place.bottom - place.top);
        }
    }
    return SavedViewWindow::WindowProc(message, wParam, lParam);
}

void MapWindow::OnDoubleClick(int x, int y) {
    BaseControl* control = theControl();
    if (!control) return;
    RenderLockScope hold(*control);
    // The point is the map's: the map is the window the step into the view picks in.
    control->activeWindow = &view;
    if (view.ProcessSelectionBuffer(x, y) <= 1) return;
    // The object double-clicked becomes the selection.
    if (auto* picked = dynamic_cast<SelectableObject*>(view.GetPickedObject(0))) {
        // Clearing comes first, or it would also deselect the object just picked. A picked object
        // that cannot be selected leaves the selection alone, and the camera still steps in.
        control->SelectAll(false);
        picked->SetSelected(true);
    }
    view.StepIntoViewAt(x, y);
}

bool MapWindow::NavigatorPlace(int& left, int& bottom) const {
    if (!navigator || !navigator->HasPixels() || view.width == 0 || view.height == 0) return false;
    left = static_cast<int>(view.width) - kNavigatorMargin - static_cast<int>(navigator->cols);
    bottom = kNavigatorMargin;
    return true;
}

void MapWindow::Draw() {
    if (!contextCreated) return;
    // The camera marker follows the main view here once it can draw.
    if (BaseControl* control = theControl()) {
        // MarkerAt relies on this flag: before the first draw with a control it finds no marker.
        view.cameraIconFlag = 1;
        CameraIndicatorIcon::FitMapWindow(view, control->cameraIcon.GetEyePosition());
    }
    view.RenderScene(0, 0);
    int left = 0;
    int bottom = 0;
    // Drawn every frame, so nothing is traced here.
    if (!NavigatorPlace(left, bottom) || !view.Begin2DRender()) return;
    glRasterPos2i(left, bottom);
    navigator->Bind();
    view.End2DRender();
    // The camera's marker stays in sight where it lies over the navigator, and a press
    // there takes it (OnClick).
    if (BaseControl* control = theControl()) control->cameraIcon.Render(view);
}

bool MapWindow::MarkerAt(int x, int y) {
    BaseControl* control = theControl();
    if (!control || !view.cameraIconFlag) return false;
    RenderLockScope hold(*control);
    if (view.ProcessSelectionBuffer(x, y) <= 0) return false;
    PickableObject* picked = view.GetPickedObject(0);
    return picked && picked->HasType(TypeBit::kCameraIcon);
}

// Rows count upward from the bottom edge, and a point on the right or top edge is already outside.
// In a 100 x 100 picture, (80, 45) is past the 75 that ends the middle column and between 40 and
// 50 in height, so it is button 7.
int MapWindow::NavigatorButton(double px, double py, double width, double height) {
    if (!(width > 0.0) || !(height > 0.0) || px < 0.0 || px >= width || py < 0.0 || py >= height)
        return 0;
    if (px < 0.2 * width) return py > 0.5 * height ? 1 : 2;
    if (px < 0.75 * width) {
        if (py > 0.667 * height) return 3;
        if (py > 0.333 * height) return 4;
        return 5;
    }
    if (py <= 0.4 * height) return 6;
    if (py <= 0.5 * height) return 7;
    if (py <= 0.65 * height) return 8;
    if (py <= 0.8 * height) return 9;
    return 10;
}

int MapWindow::NavigatorButtonAt(int x, int y) const {
    int left = 0;
    int bottom = 0;
    if (!NavigatorPlace(left, bottom)) return 0;
    // The window's y runs down and the picture's rows run up, so y is flipped before the margin is
    // taken off. With a view 300 wide and a picture 100 wide the left edge is 190, and x = 200
    // gives px = 10, in the left column.
    return NavigatorButton(x - left, RowFromBottom(view, y) - bottom, navigator->cols,
                           navigator->rows);
}

// Reads, changes and writes back the vector, so the caller holds the render lock across the call;
// the same goes for RaiseEye. The angle is not limited here.
void MapWindow::MoveEye(Window& main, double degrees) {
    Vector rotation = main.camera.GetVector(1);
    rotation.x += degrees;
    main.camera.SetVector(1, rotation);
}

void MapWindow::RaiseEye(Window& main, double delta) {
    Vector offset = main.camera.GetVector(0);
    // The stored y is the negated height, so the limits swap places as well as signs. With the eye
    // at 30, lowering it by 54 gives -30 + 54 = 24, which is clamped to -10: a height of 10.
    offset.y = std::clamp(offset.y + delta, -kHighestEye, -kLowestEye);
    main.camera.SetVector(0, offset);
}

bool MapWindow::OnClick(int x, int y) {
    theTrace().Write("Process MW Click");
    if (!navigator || !navigator->HasPixels()) {
        theTrace().Write("NO FACE");
        return false;
    }
    const int button = NavigatorButtonAt(x, y);
    BaseControl* control = theControl();
    Window* main = control ? control->mainWindow : nullptr;
    if (button == 0 || !main) {
        theTrace().Write("No button");
        return false;
    }
    // The marker drawn over a button is what the press is on: it goes to the marker.
    if (MarkerAt(x, y)) {
        theTrace().Write("Marker over the navigator");
        return false;
    }

    // The cases below leave by break, never by return, so that EndViewTransaction is reached
    // whatever the button did.
    main->BeginViewTransaction();
    switch (button) {
        case 1:
        case 2: {
            RenderLockScope hold(*control);
            MoveEye(*main, button == 1 ? -kLookStep : kLookStep);
            break;
        }
        case 3:
        case 5: {
            RenderLockScope hold(*control);
            RaiseEye(*main, button == 3 ? -kEyeStep : kEyeStep);
            break;
        }
        case 4: {
            if (!menuOwner) {
                theTrace().Write("No navigator menu");
                break;
            }
            platform::Menu& menu = SelectableObject::CreateContextMenu();
            menuOwner->BuildPropertyMenu(menu);
            int screenX =
                static_cast<int>(view.width) - kNavigatorMargin - static_cast<int>(navigator->cols);
            // The menu opens at the picture's top left corner, here counted from the top: a view
            // 400 high with a picture of 100 rows gives 400 - 10 - 100 = 290.
            int screenY = static_cast<int>(view.height) - kNavigatorMargin -
                          static_cast<int>(navigator->rows);
            view.ClientToScreen(screenX, screenY);
            RenderLockScope hold(*control);
            const uint32_t chosen = control->TrackPopupMenu(menu, screenX, screenY);
            // Zero means that nothing was chosen; the press still counts as handled.
            if (chosen != 0) menuOwner->ProcessPropertyMenu(chosen);
            break;
        }
        case 6: {
            RenderLockScope hold(*control);
            view.StepIntoViewAt(-1, -1);
            break;
        }
        default: {
            // Buttons 7 to 10 become presets 1 to 4. Button 10 sets y to -400 and the look to
            // atan(400 / 620), about 32.8 degrees; the other components of both vectors are kept.
            const int preset = button - 6;
            if (!PRECONDITION(preset >= 1 && preset <= 5, "Map height preset out of range")) break;
            RenderLockScope hold(*control);
            Vector offset = main->camera.GetVector(0);
            offset.y = -kPresetStep * preset;
            main->camera.SetVector(0, offset);
            Vector rotation = main->camera.GetVector(1);
            rotation.x = std::atan2(kPresetStep * preset, kPresetDistance) * kDegreesPerRadian;
            main->camera.SetVector(1, rotation);
            break;
        }
    }
    main->EndViewTransaction();
    theTrace().Write("Face clicked");
    return true;
}
