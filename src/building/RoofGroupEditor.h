#pragma once

#include <cstdint>

#include "geometry/Vector.h"
#include "building/RoofEditorBase.h"

class RoofGroup;

// The mouse mode that draws a roof group by dragging out its footprint and afterwards
// moves, raises, turns and reshapes it by its handles.
//
// Drawing (the edit lock set): the first drag of a press starts a group at the point
// under the cursor and drags its far corner; the release ends drawing and makes the
// planes. A footprint without area makes no planes and leaves no group. Editing: a press
// on a handle of a selected group grabs it; the release closes the edit. Every press
// opens one undo group, which its release (or leaving the mode) closes.
class RoofGroupEditor : public RoofEditorBase {
public:
    static constexpr int kMode = 21;
    static constexpr int kDrawCursor = 520;
    // How long the status bar keeps its word on drawing a roof.
    static constexpr uint32_t kHowToShownMs = 8000;
    // The status bar's word on drawing a roof: in a view that draws none (the Blueprint,
    // an elevation), how to reach one that does.
    static const char* const kHowToDraw;
    static const char* const kHowToDrawInThisView;
    // ... and once a roof is drawn.
    static const char* const kDrawnRoof;

    RoofGroupEditor() = default;
    ~RoofGroupEditor() override;

    void OnMouseMove(intptr_t packedPoint) override;
    void OnLButtonDown(intptr_t packedPoint) override;
    void OnLButtonUp(intptr_t packedPoint) override;
    void OnLButtonDblClk(intptr_t packedPoint) override;
    void OnRButtonDown(intptr_t packedPoint) override;
    void Activate() override;
    void Deactivate() override;
    // The drawing mode; a roof is drawn in perspective views only.
    void SetEditLock(bool locked) override;
    // Roof groups only.
    bool HandlesObject(PickableObject* object) override;
    // The cursor point follows the pointer.
    void TrackDrawingPoint(intptr_t packedPoint) override;

    // The first drag of a press in drawing mode: a new group at the cursor point.
    void BeginDrawing();
    // The point under the cursor raised by half the roof thickness and a little more.
    Vector TrackCursor(intptr_t packedPoint);
    // Says in the status bar how a roof is drawn in `window`'s view.
    static void ShowHowToDraw(const Window& window);
    // While set, any drag raises or lowers the whole roof.
    void SetVerticalMove(bool flag) { verticalMove = flag; }

    // The group being edited while it exists.
    RoofGroup* GetGroup() const;
    double GetRotation() const { return rotation; }

protected:
    // Forgets the group and its grabbed handle (BeginDrawing makes a new group).
    void ForgetTarget() override;

private:
    // Makes the planes of a group just drawn and closes its step; a group without area
    // is taken away unrecorded (null then).
    RoofGroup* FinishDrawing(RoofGroup* group);
    // Closes the group's step and the undo group the press opened, when open.
    void CloseUndo();
    // The marker of the drawing point goes.
    static void HideDrawingPoint();

    uint32_t groupName = 0;
    PickableObject* grabbedHandle = nullptr;
    uint32_t handleName = 0;
    Vector rotationCentre;
    double rotation = 0.0;
    Vector cursorPoint;
    bool deferredBefore = false;
    bool verticalMove = false;
    bool undoOpen = false;
    bool stepOpen = false;
};
