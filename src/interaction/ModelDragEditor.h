#pragma once

#include <cstdint>

#include "interaction/BaseEditor.h"

class BaseControl;
class LightSource;
class PickableObject;
class UndoableObject;

// The base of the model editor and the model rotater: editors whose press opens one
// undo group with the undo steps of the objects it is about to change, and whose drag is
// closed however it ends (by the release, by the right button, by a change of mode or by
// the object going). The objects are held by pick name, since one may go during the drag.
// A dragged light is switched off for the drag unless the control keeps lights on.
class ModelDragEditor : public BaseEditor {
public:
    ModelDragEditor() = default;
    ~ModelDragEditor() override;

    // A drag still running is closed and its object forgotten.
    void Deactivate() override;
    // The drag (closed first) and the edited object are forgotten.
    void ReleaseTarget() override;
    // Nothing, base models, groups and the camera icon.
    bool HandlesObject(PickableObject* object) override;

protected:
    // Forgets the object of the drag (and what was grabbed of it).
    virtual void ForgetDrag() = 0;

    // Opens the press's undo group.
    void OpenDragGroup(BaseControl& control);
    // Begins the undo step of `object` as the drag's step number `slot` (0 or 1).
    void JoinDragStep(UndoableObject& object, int slot);
    // Ends the undo steps and the group the press opened; with `keep` false the steps are
    // dropped instead (nothing changed). Nothing when none is open.
    void CloseDragSteps(bool keep);
    // Notes whether the light shines and turns it off for the drag unless lights stay on.
    void DimLightForDrag(LightSource& light, const BaseControl& control);
    // Gives the light back the state it had before the drag.
    void RestoreLight(LightSource& light) const;

    // Locked objects and slab children of locked slabs are not changed by a drag.
    static bool IsLockedObject(PickableObject* object);

private:
    uint32_t stepObjects[2] = {0, 0};
    bool groupOpen = false;
    uint8_t savedLightFlag = 0;
};
