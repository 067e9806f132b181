/*
 * Drops an editor's hold on its edited object and brackets a single edit for undo, with the
 * object's step nested inside the control's group.
 */
#include "building/RoofEditorBase.h"

#include "control/BaseControl.h"
#include "foundation/UndoableObject.h"

RoofEditorBase::~RoofEditorBase() = default;

void RoofEditorBase::ReleaseTarget() {
    ForgetTarget();
    SlabEditor::ReleaseTarget();
    moveCount = 0;
}

void RoofEditorBase::EditInOneGroup(BaseControl& control, UndoableObject& object,
                                    const std::function<void()>& edit) {
    control.BeginUndoGroup();
    object.BeginUndoStep();
    edit();
    object.EndUndoStep();
    control.EndUndoGroup();
}
