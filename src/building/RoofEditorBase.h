#pragma once

#include <functional>

#include "slabs/SlabEditor.h"

class BaseControl;
class UndoableObject;

// The common part of the roof plane and roof group editors. Neither draws by the slab
// editor's first drag: each makes its objects itself. When the edited object goes, the
// editor forgets its own target with the slab editor's, and the drag under way counts as
// ended.
class RoofEditorBase : public SlabEditor {
public:
    RoofEditorBase() = default;
    ~RoofEditorBase() override;

    void ReleaseTarget() override;
    // Roofs are not slabs of the slab editor's drawing.
    void StartNewSlab() override {}

protected:
    // Forgets what the editor itself holds of its target.
    virtual void ForgetTarget() = 0;
    // Runs `edit` on `object` inside an undo step of its own, in an undo group of its own.
    static void EditInOneGroup(BaseControl& control, UndoableObject& object,
                               const std::function<void()>& edit);
};
