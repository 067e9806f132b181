#pragma once

#include <cstdint>

#include "geometry/Vector.h"
#include "interaction/MouseHandler.h"

class BaseSlab;
class EditableSlabChild;
class Outline;
class Part;
struct ViewProjection;

// The mouse mode in which a new editable slab child (a hole, a covering) is drawn as a
// rectangle on a face of a slab: press on the face, drag to the opposite corner, release.
// The rectangle's sides run along the slab's u vector and across it, so on a wall it
// stands upright and on a roof it follows the slope; a drag across a slab whose axes run
// diagonally on the screen draws the stretch of it that the drag swept. The kinds make
// the child and bring it up to date; once a child is drawn, the release hands the mode
// over to the edit mode of the slab's kind with the slab selected. A press that drew
// nothing keeps the mode for the next drag. The whole drawing is one undo group.
class EditableSlabChildCreator : public MouseHandler {
public:
    EditableSlabChildCreator();
    ~EditableSlabChildCreator() override;

    void OnMouseMove(intptr_t packedPoint) override;
    void OnLButtonDown(intptr_t packedPoint) override;
    void OnLButtonUp(intptr_t packedPoint) override;
    void Activate() override;
    void Deactivate() override;
    void ReleaseTarget() override;

    // The new child on the pressed slab from the rectangle's corners, in order; null when
    // the slab refuses it.
    virtual EditableSlabChild* CreateChild(const Vector* corners) = 0;
    // After an accepted resize: the child's geometry follows its outline.
    virtual void RefreshChild() = 0;

    EditableSlabChild* GetChild() const { return child; }
    BaseSlab* GetParent() const { return parent; }
    int GetReturnMode() const { return returnMode; }

protected:
    // The rectangle that the drag from the press (at c0 on the plane of `plane`) to the
    // pointer draws, its sides along u and v, as C0, C1 (from C0 along u), C2, C3 (from C0
    // along v): C0 at the press and C2 under the pointer (snapped to the slab's grid with
    // `snap`), unless the drag runs along one of the slab's axes on the screen (see the
    // definition). False when the pointer's ray misses the plane.
    bool DrawnRectangle(const Outline& plane, const ViewProjection& view, const Vector& c0,
                        const Vector& u, const Vector& v, bool snap, Vector corners[4]) const;
    // Which node of the new child took which of the corners it was made from.
    void NoteCornerOrder(const Vector* corners, const Vector& u, const Vector& v);

    EditableSlabChild* child = nullptr;
    BaseSlab* parent = nullptr;
    Part* surfacePart = nullptr;
    int32_t returnMode = -1;
    // Set once this drag opened the undo group and the slab's step.
    bool undoOpen = false;
    // The press on the slab's plane.
    Vector pressCorner;
    // Node i of the child holds corner cornerOf[i] of the drawn rectangle; corner k lies
    // on node nodeOf[k].
    int cornerOf[4] = {0, 1, 2, 3};
    int nodeOf[4] = {0, 1, 2, 3};
};

// The creator of mouse mode `mode` (4 coverings, 5 holes); null for other modes.
MouseHandler* MakeSlabChildCreator(int mode);
