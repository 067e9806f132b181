/*
 * Keeps the state shared by the handle-dragging editors: SetEditLock switches between drawing and
 * editing, and grabbedName carries the handle from press to release.
 */
#include "interaction/GrabHandleEditor.h"

#include "control/BaseControl.h"
#include "model/PickableObject.h"
#include "platform/Input.h"
#include "render/Window.h"

GrabHandleEditor::~GrabHandleEditor() = default;

void GrabHandleEditor::SetEditLock(bool locked) {
    // Set before the base call, so the base already finds the new cursor.
    defaultCursor = locked ? platform::LoadCursor(drawCursor_) : platform::kArrowCursor;
    BaseEditor::SetEditLock(locked);
}

void GrabHandleEditor::ReleaseTarget() {
    grabbedName = 0;
    BaseEditor::ReleaseTarget();
}

bool GrabHandleEditor::HandlesObject(PickableObject* object) {
    // While drawing, even empty ground is refused; otherwise null is accepted.
    if (editLock) return false;
    return !object || object->HasType(handledType_);
}

void GrabHandleEditor::PressWhileDrawing(BaseControl& control, intptr_t packedPoint) {
    control.SelectAll(false);
    MouseHandler::OnLButtonDown(packedPoint);
    editedObject = nullptr;
    grabbedName = 0;
}

PickableObject* GrabHandleEditor::Grabbed() const {
    // Zero means nothing is grabbed and is not looked up.
    return grabbedName ? PickableObject::FromPickName(grabbedName) : nullptr;
}

ViewProjection GrabHandleEditor::ProjectionOf(const Window& window) {
    ViewProjection view;
    // Copied from the window's caches, so later frames do not alter the result's viewport.
    for (int i = 0; i < 4; ++i) view.viewport[i] = window.viewportCache[i];
    view.modelView = Matrix(window.modelViewCache.get());
    view.projection = Matrix(window.projectionCache.get());
    return view;
}
