/*
 * Keeps the undo steps and the undo group of one drag together from the press to its end. A
 * derived editor opens the group, joins up to two objects to it and later closes everything
 * through CloseDragSteps, which does nothing when nothing is open. Deactivate and ReleaseTarget
 * close with `keep` true, so a drag cut short can still be undone.
 */
#include "interaction/ModelDragEditor.h"

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/UndoableObject.h"
#include "model/ObjectTypes.h"
#include "model/PickableObject.h"
#include "model/TopLevelObject.h"
#include "render/LightSource.h"
#include "slabs/SlabChildModel.h"

ModelDragEditor::~ModelDragEditor() = default;

void ModelDragEditor::Deactivate() {
    CloseDragSteps(true);
    ForgetDrag();
    BaseEditor::Deactivate();
}

void ModelDragEditor::ReleaseTarget() {
    CloseDragSteps(true);
    ForgetDrag();
    BaseEditor::ReleaseTarget();
}

bool ModelDragEditor::HandlesObject(PickableObject* object) {
    if (!object) return true;
    return object->HasType(TypeBit::kModel | TypeBit::kGroup | TypeBit::kCameraIcon);
}

void ModelDragEditor::OpenDragGroup(BaseControl& control) {
    control.BeginUndoGroup();
    groupOpen = true;
}

void ModelDragEditor::JoinDragStep(UndoableObject& object, int slot) {
    object.BeginUndoStep();
    stepObjects[slot] = object.GetPickName();
}

void ModelDragEditor::CloseDragSteps(bool keep) {
    if (!groupOpen && !stepObjects[0] && !stepObjects[1]) return;
    BaseControl* control = theControl();
    RenderLockScope lock(control);
    // The steps end before the group that contains them. Where no undoable object answers to the
    // name any more, its step is skipped, but the slot is still cleared for the next press.
    for (uint32_t& name : stepObjects) {
        if (auto* object = dynamic_cast<UndoableObject*>(PickableObject::FromPickName(name))) {
            if (keep)
                object->EndUndoStep();
            else
                object->CancelUndoStep();
        }
        name = 0;
    }
    if (groupOpen && control) control->EndUndoGroup();
    groupOpen = false;
}

void ModelDragEditor::DimLightForDrag(LightSource& light, const BaseControl& control) {
    // Noted before the light is turned off, and noted even when it stays on, since RestoreLight
    // sets the light from this flag either way.
    savedLightFlag = light.state.GetBoolean(0) ? 1 : 0;
    if (!control.globalState.GetBoolean(13)) light.state.SetBoolean(0, false);
}

void ModelDragEditor::RestoreLight(LightSource& light) const {
    light.state.SetBoolean(0, savedLightFlag != 0);
}

bool ModelDragEditor::IsLockedObject(PickableObject* object) {
    if (auto* top = dynamic_cast<TopLevelObject*>(object); top && top->IsLocked()) return true;
    if (auto* child = dynamic_cast<SlabChildModel*>(object); child && child->IsParentLocked())
        return true;
    return false;
}
