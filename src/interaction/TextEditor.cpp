/*
 * Creates, edits and drags placed texts with the mouse. While placing is set, presses and releases
 * go to the plain handler and the single click makes a text; otherwise a press on a text opens an
 * undo step, moves shift the text, and the release closes the step. A new text and a
 * double-clicked one both go through RunTextInput, which shows the dialog and then keeps the text
 * or takes it out of the scene. Changes to the scene are made under the render lock, which is not
 * held while the dialog is open.
 */
#include "interaction/TextEditor.h"

#include <GL/glu.h>

#include <cmath>
#include <string>

#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "control/dialogs/TextInputDialog.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "interaction/Text.h"
#include "render/Window.h"

namespace {

// Shared by all editor instances and not an owner. ForgetText has to clear it before a text leaves
// the scene, or later drags would work on a removed object.
Text* currentText = nullptr;
constexpr uint64_t kRotationHandleBit = 0x200000;
constexpr int kRotaterMode = 6;
// From this distance to the eye onwards, what the view centre shows no longer counts as a surface
// to put a new text on.
constexpr double kFarSurface = 1000.0;
constexpr double kBeforeEye = 120.0;
constexpr double kBeforeSurface = 24.0;

// The dialog's owner takes the text on OK and Apply, and "Properties".
class TextInputOwner : public DialogOwner {
public:
    explicit TextInputOwner(Text* text) : text(text) {}
    int OnDialogNotify(Dialog* dialog, int code) override {
        auto* input = dynamic_cast<TextInputDialog*>(dialog);
        if (!input || !text) return 0;
        if (code == Dialog::kNotifyApply) {
            if (input->GetText().empty()) {
                // Only noted here. RunTextInput removes the text after Show has returned, because
                // the dialog can still call back into this owner, which uses the text.
                emptied = true;
            } else {
                text->SetText(input->GetText().c_str());
                text->FlagOverlappingLights();
            }
        } else if (code == TextInputDialog::kNotifyProperties) {
            text->ShowPropertyDialog();
        }
        return 0;
    }
    Text* text;
    bool emptied = false;
};

// The window point unprojected at depth 0.5 with the window's cached matrices.
Vector Unproject(Window& window, int x, int y) {
    double out[3] = {0, 0, 0};
    // OpenGL counts window rows from the bottom, the pointer from the top: in a viewport 600 high,
    // y 100 becomes 500.
    gluUnProject(x, window.viewportCache[3] - y, 0.5, window.modelViewCache.get(),
                 window.projectionCache.get(), window.viewportCache.get(), &out[0], &out[1],
                 &out[2]);
    return Vector(out[0], out[1], out[2]);
}

}  // namespace

bool RunTextInput(Text* text) {
    return RunTextInput(text, false);
}

bool RunTextInput(Text* text, bool created) {
    BaseControl* control = theControl();
    if (!text || !control) return false;
    std::string shown;
    {
        // The render thread draws the text meanwhile: its state changes under the lock.
        RenderLockScope lock(*control);
        text->SetSelected(true);
        // A text just made keeps its creation step open until the dialog is done.
        if (!created) text->BeginUndoStep();
        // Copied under the lock, so that the dialog can be filled after the lock is released.
        shown = text->GetText();
    }
    TextInputOwner owner(text);
    TextInputDialog dialog(&owner);
    dialog.SetText(shown);
    dialog.Show();
    RenderLockScope lock(*control);
    if (owner.emptied) {
        control->ReleaseHandles();
        TextEditor::ForgetText(text);
        if (text->RemoveFromList(control->scene)) {
            // A text that was just made leaves no undo entry at all.
            if (created)
                text->CancelUndoStep();
            else
                text->EndUndoStep();
            control->deletedObjects.Append(text);
        } else {
            // The text refused to leave the scene, so it stays with its old words: the empty
            // string was never applied to it.
            text->EndUndoStep();
        }
        return true;
    }
    text->EndUndoStep();
    return true;
}

TextEditor::~TextEditor() = default;

Text* TextEditor::GetCurrentText() {
    return currentText;
}

void TextEditor::ForgetText(const Text* text) {
    if (currentText == text) currentText = nullptr;
}

// In orthographic views this only arms placement and waits for a click. In a 3D view the text is
// placed at once at the view centre, unless a text is what was picked; the point -1, -1 is not
// used there.
void TextEditor::Activate() {
    BaseEditor::Activate();
    currentText = nullptr;
    placing = 1;
    Window* window = ActiveWindow();
    if (!window || window->IsOrthographicView()) return;
    const MouseInput& in = Input();
    if (in.pickCount > 1 && dynamic_cast<Text*>(window->GetPickedObject(0))) return;
    PlaceNewText(-1, -1);
}

void TextEditor::Deactivate() {
    dragging = 0;
    BaseEditor::Deactivate();
}

// Locking arms placement and unlocking disarms it. PlaceNewText clears the flag after one text,
// however it was set.
void TextEditor::SetEditLock(bool locked) {
    placing = locked ? 1 : 0;
    BaseEditor::SetEditLock(locked);
}

void TextEditor::ReleaseTarget() {
    currentText = nullptr;
    dragging = 0;
    BaseEditor::ReleaseTarget();
}

bool TextEditor::HandlesObject(PickableObject* object) {
    return !object || object->HasType(TypeBit::kText);
}

Text* TextEditor::PlaceNewText(int x, int y) {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return nullptr;
    Text* text = nullptr;
    {
        RenderLockScope lock(*control);
        text = new Text(true);
        // Opens the undo step that covers both the creation and the first dialog. RunTextInput
        // ends or cancels it, or the last branch of this method does for a locked text.
        text->BeginTransaction(true);
        Vector at;
        if (window->IsOrthographicView()) {
            at = Unproject(*window, x, y);
            // Just above the walls of the storey being worked on, as the tape measure
            // lies: a floor above cannot cover it.
            if (window->GetViewMode() == Window::kBlueprintView) {
                at.y = control->wallState.GetDouble(5) + control->floorState.GetDouble(4) + 1.0;
            } else {
                // In an elevation the plan's middle lies behind the house's front: on what
                // the pointer shows, the text goes just before it.
                Vector under;
                window->GetUnderCursor(x, y, under);
                if (under.w < 1.0) {
                    // The ray points from the scene back to the viewer, so adding it to a surface
                    // point brings the text in front of that surface.
                    const Vector ray = window->UnprojectViewCenter();
                    at = Vector(under.x + kBeforeSurface * ray.x, under.y + kBeforeSurface * ray.y,
                                under.z + kBeforeSurface * ray.z);
                }
            }
        } else {
            // The camera's vector 0 holds the eye position negated.
            const Vector eye(-window->camera.GetVector(0).x, -window->camera.GetVector(0).y,
                             -window->camera.GetVector(0).z);
            Vector under;
            window->GetUnderCursor(static_cast<int>(window->width / 2),
                                   static_cast<int>(window->height / 2), under);
            const Vector ray = window->UnprojectViewCenter();
            // With nothing near enough, the text hangs 120 units in front of the eye: subtracting
            // the ray goes into the scene. At a distance of 999 the surface is still used, at 1000
            // it is not.
            if (under.Distance(eye) >= kFarSurface)
                at = Vector(eye.x - kBeforeEye * ray.x, eye.y - kBeforeEye * ray.y,
                            eye.z - kBeforeEye * ray.z);
            else
                at = Vector(under.x + kBeforeSurface * ray.x, under.y + kBeforeSurface * ray.y,
                            under.z + kBeforeSurface * ray.z);
            if (at.y < 0.0) at.y = 0.0;
            const double yaw = window->camera.GetVector(1).y;
            // Turns the text to face the viewer in whole quarter turns, the negated yaw rounded to
            // the nearest 90 degrees. Yaw 30 gives floor(15 / 90) = 0 and no turn; yaw 60 gives
            // floor(-15 / 90) = -1 and a turn of -90.
            text->RotateAboutAxis(1, 90.0 * std::floor((45.0 - yaw) / 90.0));
        }
        at.w = 1.0;
        text->SetPosition(at);
        text->SetText("Text");
        control->scene.Append(text);
        control->globalState.SetBoolean(0, true);
        currentText = text;
        placing = 0;
    }
    // The lock is released by now: RunTextInput takes it itself, and holding it through the dialog
    // would stop the render thread from drawing.
    if (!text->IsLocked()) {
        RunTextInput(text, true);
    } else {
        RenderLockScope lock(*control);
        text->EndUndoStep();
    }
    // Not null even when the user emptied the text in the dialog, in which case it may already
    // have left the scene.
    return text;
}

void TextEditor::OnLButtonDown(intptr_t packedPoint) {
    if (placing) {
        MouseHandler::OnLButtonDown(packedPoint);
        return;
    }
    BaseEditor::OnLButtonDown(packedPoint);
    Window* window = ActiveWindow();
    BaseControl* control = theControl();
    if (!window || !control) return;
    if (auto* text = dynamic_cast<Text*>(GetEditedObject())) currentText = text;
    PickableObject* second = window->GetPickedObject(1);
    if (second && second->HasType(kRotationHandleBit)) {
        SwitchMouseMode(kRotaterMode);
        // The press is passed on so that the new mode starts from the same point. The test against
        // this prevents endless recursion if the switch did not take place. No undo step has been
        // opened yet.
        if (MouseHandler* mode = window->GetCurrentMode(); mode && mode != this)
            mode->OnLButtonDown(packedPoint);
        return;
    }
    if (currentText) {
        RenderLockScope lock(*control);
        currentText->BeginUndoStep();
        dragging = 1;
    }
    control->globalState.SetBoolean(18, true);
}

void TextEditor::OnMouseMove(intptr_t packedPoint) {
    BaseEditor::OnMouseMove(packedPoint);
    Window* window = ActiveWindow();
    BaseControl* control = theControl();
    const MouseInput& in = Input();
    if (!window || !control || !dragging || !currentText || !in.left || moveCount <= 0) return;
    RenderLockScope lock(*control);
    const double h = currentText->GetPosition().y;
    if (window->GetViewMode() == Window::kElevationView || in.ctrl) {
        // Up and down: the vertical move of the pointer in scene units.
        const Vector a = Unproject(*window, in.previous.x, in.previous.y);
        // Only the difference counts, so the arbitrary depth of the unprojection does not matter
        // in an elevation. From y 40 to y 43 the text rises by 3.
        const Vector b = Unproject(*window, in.current.x, in.current.y);
        currentText->OffsetPosition(Vector(0.0, b.y - a.y, 0.0));
        // Read back after the move, so a locked text, which refuses the offset, shows its
        // unchanged height.
        const std::string shown =
            FormatLength(control->globalState, currentText->GetPosition().y, false, 6) +
            " above ground";
        window->statusBar1.SetText(shown.c_str(), false);
        return;
    }
    // Both points are taken on the horizontal plane at the text's own height, which keeps it under
    // the pointer. From (100, 50) to (112, 47) in x and z, the offset is 12 and -3.
    const Vector a = window->ScreenToHeightPlane(in.previous.x, in.previous.y, h);
    const Vector b = window->ScreenToHeightPlane(in.current.x, in.current.y, h);
    // A view ray that misses the plane gives no usable point, so this move is skipped and the text
    // stays put.
    if (Window::IsNoIntersection(a) || Window::IsNoIntersection(b)) return;
    currentText->OffsetPosition(Vector(b.x - a.x, 0.0, b.z - a.z));
}

void TextEditor::OnLButtonUp(intptr_t packedPoint) {
    // A click that places a new text is the plain handler's, as its press was: what lies
    // under it is not selected, nor does its editor take over before the text is placed.
    if (placing) {
        MouseHandler::OnLButtonUp(packedPoint);
        return;
    }
    BaseControl* control = theControl();
    if (dragging && currentText && control) {
        RenderLockScope lock(*control);
        currentText->EndUndoStep();
        if (!control->globalState.GetBoolean(13)) currentText->FlagOverlappingLights();
    }
    dragging = 0;
    BaseEditor::OnLButtonUp(packedPoint);
}

void TextEditor::OnLButtonDblClk(intptr_t packedPoint) {
    Window* window = ActiveWindow();
    BaseControl* control = theControl();
    if (!window || !control) return;
    const MousePoint point = MousePoint::Unpack(packedPoint);
    int hits = 0;
    Text* text = nullptr;
    {
        RenderLockScope lock(*control);
        hits = window->ProcessSelectionBuffer(point.x, point.y);
        text = hits > 1 ? dynamic_cast<Text*>(window->GetPickedObject(0)) : nullptr;
    }
    if (!text) return;
    // Stops the pending single click, which would otherwise be handled as well as the double
    // click.
    if (window->windowHandle != platform::kNoWindow)
        platform::KillTimer(window->windowHandle, Window::kSingleClickTimer);
    currentText = text;
    RunTextInput(text);
}

void TextEditor::OnSingleClick(intptr_t packedPoint) {
    Window* window = ActiveWindow();
    const MousePoint point = MousePoint::Unpack(packedPoint);
    // The toolbar is asked first, so that a click on one of its buttons does not also place a text
    // beneath it.
    if (window && window->toolbar && window->toolbar->ClickButton(point.x, point.y)) return;
    if (placing) {
        PlaceNewText(point.x, point.y);
        return;
    }
    MouseHandler::OnSingleClick(packedPoint);
}
