#pragma once

#include <cstdint>

#include "geometry/ViewProjection.h"
#include "interaction/BaseEditor.h"

class BaseControl;
class PickableObject;
class Window;

// The base of the editors that draw their kind of object while the edit lock is on and
// otherwise drag it by its handles (posts, corners, sides). The lock shows the editor's
// drawing cursor; the grabbed handle is remembered by its pick name, so that a handle
// that went meanwhile is simply no longer found; and the editor handles no object while
// drawing, otherwise nothing or an object of its type.
class GrabHandleEditor : public BaseEditor {
public:
    // `drawCursor` is the cursor resource shown while drawing; `handledType` the type
    // bits of the objects the editor takes.
    GrabHandleEditor(int drawCursor, uint64_t handledType)
        : drawCursor_(drawCursor), handledType_(handledType) {}
    ~GrabHandleEditor() override;

    // The drawing cursor while locked, the arrow otherwise.
    void SetEditLock(bool locked) override;
    // Forgets the grabbed handle as well.
    void ReleaseTarget() override;
    bool HandlesObject(PickableObject* object) override;

protected:
    // A left press while drawing: the selection is cleared, the press is the mouse
    // handler's only, and nothing is edited or grabbed.
    void PressWhileDrawing(BaseControl& control, intptr_t packedPoint);
    // The grabbed handle, looked up by its pick name (null once it went).
    PickableObject* Grabbed() const;
    // The projection the window drew its last frame with.
    static ViewProjection ProjectionOf(const Window& window);

    uint32_t grabbedName = 0;

private:
    int drawCursor_;
    uint64_t handledType_;
};
