/*
 * Turns mouse events into the drawing and reshaping of one roof group. The group is kept by its
 * pick name and looked up again through GetGroup for each event, so an event that comes after the
 * group has gone finds null. OnLButtonDown notes the target and opens undo for an existing group;
 * in drawing mode no group exists until OnMouseMove calls BeginDrawing. OnLButtonUp then hands a
 * drawn group to FinishDrawing, or records the new peak centre of an edited one. undoOpen and
 * stepOpen say what must still be closed, and CloseUndo has to run before ForgetTarget, because it
 * finds the group by name.
 */
#include "building/RoofGroupEditor.h"

#include <cmath>
#include <string>

#include "building/Roof.h"
#include "building/RoofGroup.h"
#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "platform/Input.h"
#include "render/Window.h"

namespace {

// The value is 45 degrees, an eighth of a full turn; the rotation handle snaps to multiples of it.
constexpr double kQuarterTurn = M_PI / 4.0;

// The cursor on the horizontal plane at height h; false when the ray misses it.
bool CursorAtHeight(const Window& window, int x, int y, double h, Vector& out) {
    // The point is written even when the result is false, so a caller must not use it then. Only x
    // and z are tested for being finite, since y is the height asked for.
    out = window.ScreenToHeightPlane(x, y, h);
    return !Window::IsNoIntersection(out) && std::isfinite(out.x) && std::isfinite(out.z);
}

}  // namespace

const char* const RoofGroupEditor::kHowToDraw =
    "Roofs are drawn in 3D (View > 3D Perspective): drag across the wall tops.";
const char* const RoofGroupEditor::kHowToDrawInThisView =
    "Drag across the wall tops, from one corner to the opposite one, to draw a roof.";

const char* const RoofGroupEditor::kDrawnRoof =
    "Click beside the roof to see it, or drag its handles to change its shape.";

RoofGroupEditor::~RoofGroupEditor() = default;

void RoofGroupEditor::ShowHowToDraw(const Window& window) {
    if (BaseControl* control = theControl())
        control->ShowTimedMessage(kHowToShownMs, window.IsOrthographicView()
                                                     ? kHowToDraw
                                                     : kHowToDrawInThisView);
}

void RoofGroupEditor::HideDrawingPoint() {
    BaseControl* control = theControl();
    if (!control) return;
    RenderLockScope lock(control);
    // A w of 0 switches the marker off; TrackCursor returns points with w at 1, which brings it
    // back.
    control->drawingPoint.w = 0.0;
}

RoofGroup* RoofGroupEditor::GetGroup() const {
    // The cast also gives null when the name belongs to an object that is not a roof group.
    return groupName ? dynamic_cast<RoofGroup*>(PickableObject::FromPickName(groupName)) : nullptr;
}

// Closes in the reverse of the opening order, the group's step first and the enclosing undo group
// after it. Both flags are cleared even when the roof group has gone, so a second call does
// nothing.
void RoofGroupEditor::CloseUndo() {
    BaseControl* control = theControl();
    if (!undoOpen && !stepOpen) return;
    RenderLockScope lock(control);
    if (stepOpen)
        if (RoofGroup* group = GetGroup()) group->EndUndoStep();
    stepOpen = false;
    if (undoOpen && control) control->EndUndoGroup();
    undoOpen = false;
}

// Leaves undoOpen and stepOpen alone. An open step can no longer be ended through the group once
// its name is cleared here.
void RoofGroupEditor::ForgetTarget() {
    groupName = 0;
    grabbedHandle = nullptr;
    handleName = 0;
}

void RoofGroupEditor::Activate() {
    SlabEditor::Activate();
    ForgetTarget();
}

// Expects the caller to hold the render lock and the step from BeginDrawing to be open. It closes
// that step but not the undo group, which is left to the caller's CloseUndo. Null tells the caller
// that the group was taken out.
RoofGroup* RoofGroupEditor::FinishDrawing(RoofGroup* group) {
    BaseControl* control = theControl();
    if (!group || !control) return group;
    // The planes are made inside the step that records the new group.
    group->UpdatePeakCenter();
    if (group->AreRoofsCreated()) {
        if (stepOpen) group->EndUndoStep();
        stepOpen = false;
        // The new roof shows as its drawing while it is selected.
        control->ShowTimedMessage(kHowToShownMs, kDrawnRoof);
        return group;
    }
    // A footprint without area: no planes, no group and no undo step.
    TraceWrite("Roof group without area removed");
    // Cancelled, not ended, so that neither the creation nor the removal below leaves a record.
    if (stepOpen) group->CancelUndoStep();
    stepOpen = false;
    group->SetSelected(true);
    if (!group->IsWireframe()) group->ToggleWireframe();
    // The group is not deleted here but handed to the control's list of deleted objects, and only
    // if the scene really let go of it.
    if (group->RemoveFromList(control->scene)) control->deletedObjects.Append(group);
    groupName = 0;
    return nullptr;
}

void RoofGroupEditor::Deactivate() {
    {
        // A roof whose drawing is cut short is finished as its release would.
        RenderLockScope lock(theControl());
        // A group with an open step and no planes is one still being drawn. This must be settled
        // before CloseUndo, which would end the step and keep a roof without planes.
        RoofGroup* group = GetGroup();
        if (group && stepOpen && !group->AreRoofsCreated()) FinishDrawing(group);
    }
    CloseUndo();
    SlabEditor::Deactivate();
    ForgetTarget();
    HideDrawingPoint();
}

void RoofGroupEditor::SetEditLock(bool locked) {
    Window* window = ActiveWindow();
    BaseControl* control = theControl();
    // In an orthographic view the lock is still passed to the base class, but the drawing cursor
    // and preview stay off. OnLButtonDown relies on this to explain where a roof can be drawn.
    if (locked && window && !window->IsOrthographicView()) {
        defaultCursor = platform::LoadCursor(kDrawCursor);
        if (control) control->drawingPreview = 1.0;
    } else {
        defaultCursor = platform::kArrowCursor;
        if (control) control->drawingPreview = 0.0;
        HideDrawingPoint();
    }
    BaseEditor::SetEditLock(locked);
}

bool RoofGroupEditor::HandlesObject(PickableObject* object) {
    // The whole mask is compared, so an object carrying any further type bit is not taken.
    return object && object->GetTypeMask() == TypeMask::kRoofGroup;
}

void RoofGroupEditor::OnRButtonDown(intptr_t packedPoint) {
    SlabEditor::OnRButtonDown(packedPoint);
    // Comes while the left button may still be down: the edit made so far is closed as it stands.
    CloseUndo();
}

// ---- Drawing ------------------------------------------------------------------------

Vector RoofGroupEditor::TrackCursor(intptr_t packedPoint) {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return cursorPoint;
    const MousePoint point = MousePoint::Unpack(packedPoint);
    // A stored value of 8 gives a raise of 4.25, half of it plus a quarter.
    const double raise = control->roofState.GetDouble(0) * 0.5 + 0.25;
    Vector p;
    // A w of 1.0 or more, or a coordinate that is not finite, counts as nothing hit.
    window->GetUnderCursor(point.x, point.y, p);
    if (p.w >= 1.0 || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        // Nothing under the cursor: where the ray meets the raised current floor level,
        // so that the same pixel always gives the same point.
        if (!CursorAtHeight(*window, point.x, point.y, control->floorState.GetDouble(4) + raise, p))
            return cursorPoint;
    } else {
        // Only a point that was hit needs the raise added; the plane used in the other branch
        // already includes it. With the floor at 100 and a raise of 4.25, that plane lies at
        // 104.25.
        p.y += raise;
    }
    p.w = 1.0;
    return p;
}

void RoofGroupEditor::TrackDrawingPoint(intptr_t packedPoint) {
    cursorPoint = TrackCursor(packedPoint);
    if (BaseControl* control = theControl()) control->drawingPoint = cursorPoint;
}

void RoofGroupEditor::BeginDrawing() {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window || window->IsOrthographicView()) return;
    // Remembered here and applied at the end of the same OnMouseMove, which makes these types
    // visible and clears the request.
    SetShowTypes(TypeBit::kRoofGroup | TypeBit::kRoof);
    // The first corner comes from where the button went down, not from where the pointer is now;
    // otherwise the roof would start a little way along the drag.
    Vector p = TrackCursor(Input().press.Pack());
    auto* group = new RoofGroup(p);
    // The undo group is opened before the step inside it, and the step before the group joins the
    // scene, so that the step covers the addition.
    control->BeginUndoGroup();
    undoOpen = true;
    group->BeginTransaction(true);
    stepOpen = true;
    group->SetSelected(true);
    control->scene.Append(group);
    groupName = group->GetPickName();
    // Node 2 lies opposite corner 0, so dragging it spans the footprint from the pressed point.
    grabbedHandle = group->GetFootprintNode(2);
    handleName = grabbedHandle->GetPickName();
    editedObject = group;
}

// ---- Press, drags, release ----------------------------------------------------------

void RoofGroupEditor::OnLButtonDown(intptr_t packedPoint) {
    BaseControl* control = theControl();
    RenderLockScope lock(control);
    // Anything left open by a press whose release never came is closed first, while groupName
    // still leads to its group.
    CloseUndo();
    ForgetTarget();
    SlabEditor::OnLButtonDown(packedPoint);
    Window* window = ActiveWindow();
    MouseInput& in = Input();
    // The base class handled the press above and may have changed the mode; this editor then
    // leaves the press alone.
    if (!control || !window || window->GetCurrentMode() != this) return;
    // No roof is started in this view: the person is told where one is drawn.
    if (editLock && window->IsOrthographicView() && !dynamic_cast<RoofGroup*>(editedObject))
        ShowHowToDraw(*window);
    if (grabbed || !in.left) return;
    auto* group = dynamic_cast<RoofGroup*>(editedObject);
    // Kept so that the setting can be put back as it was, both when the first drag has made the
    // group and at the release.
    deferredBefore = control->globalState.GetBoolean(12);
    if (group) {
        groupName = group->GetPickName();
        control->globalState.SetBoolean(18, true);
        // The pick list holds the group at index 0 and the handle at index 1; a single entry means
        // that no handle was hit.
        grabbedHandle = in.pickCount > 1 ? window->GetPickedObject(1) : nullptr;
        handleName = grabbedHandle ? grabbedHandle->GetPickName() : 0;
        if (grabbedHandle == &group->GetRotationHandle()) {
            rotationCentre = group->Corner(0).Midpoint(group->Corner(2));
            Vector at;
            rotation = 0.0;
            if (CursorAtHeight(*window, in.current.x, in.current.y, rotationCentre.y, at)) {
                const double a = std::atan2(at.z - rotationCentre.z, at.x - rotationCentre.x);
                // The starting angle is taken down to a multiple of 45 degrees: 50 becomes 45, and
                // -10 becomes -45. OnMouseMove turns the roof by the difference from this value.
                rotation = std::floor(a / kQuarterTurn) * kQuarterTurn;
            }
        }
        control->BeginUndoGroup();
        undoOpen = true;
        group->BeginUndoStep();
        stepOpen = true;
    } else if (editLock) {
        // Shadow maps wait while a roof is drawn.
        control->globalState.SetBoolean(12, true);
    }
}

void RoofGroupEditor::OnMouseMove(intptr_t packedPoint) {
    BaseEditor::OnMouseMove(packedPoint);
    MouseInput& in = Input();
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return;
    // A view that draws no roof shows no drawing point either.
    if (!GetGroup() && editLock && !in.left && !window->IsOrthographicView()) {
        RenderLockScope lock(control);
        TrackDrawingPoint(packedPoint);
    }
    // A press without movement stops here, so a mere click in drawing mode makes no group.
    if (!in.left || in.right || in.space || moveCount <= 0) return;
    RenderLockScope lock(control);
    // BeginDrawing may decline, as it does in an orthographic view; GetGroup then stays null and
    // the drag has no effect. Otherwise this same event goes on to drag the far corner.
    if (!GetGroup() && editLock) {
        BeginDrawing();
        control->globalState.SetBoolean(12, deferredBefore);
    }
    RoofGroup* group = GetGroup();
    PickableObject* handle = handleName ? PickableObject::FromPickName(handleName) : nullptr;
    if (group && handle && !in.ctrl) {
        const ViewProjection view = ProjectionOf(*window);
        const int x = in.current.x, y = in.current.y, px = in.previous.x, py = in.previous.y;
        const uint64_t mask = handle->GetTypeMask();
        Vector p1, p0;
        if (verticalMove) {
            // Screen y grows downwards, so a pointer going from 300 to 290 raises the roof by 10
            // units, whichever handle was grabbed.
            group->MoveWithPlane(0.0, py - y, 0.0, nullptr);
        } else if (handle == &group->GetFootprintTarget()) {
            const double h = group->Corner(0).y;
            // Both pointer positions are projected onto the plane of corner 0 and the roof moves
            // by their difference, which keeps it under the pointer. If either ray misses the
            // plane, this event moves nothing.
            if (CursorAtHeight(*window, x, y, h, p1) && CursorAtHeight(*window, px, py, h, p0))
                group->MoveWithPlane(p1.x - p0.x, 0.0, p1.z - p0.z, nullptr);
        } else if (handle == &group->GetRotationHandle()) {
            if (CursorAtHeight(*window, x, y, rotationCentre.y, p1)) {
                double a = std::atan2(p1.z - rotationCentre.z, p1.x - rotationCentre.x);
                // Without Shift the angle is rounded to the nearest 45 degrees: 50 gives 45 and 70
                // gives 90. Rotate receives only the change since the last event, so rotation must
                // be updated after it.
                if (!in.shift)
                    a = std::floor((a + kQuarterTurn / 2.0) / kQuarterTurn) * kQuarterTurn;
                group->Rotate(-(a - rotation));
                rotation = a;
            }
        } else if (handle == &group->GetPeakCenter() && !in.shift) {
            // Half a unit for each pixel: 10 pixels up raise the peaks by 5. With Shift held this
            // branch is passed over and the type tests below decide.
            group->TranslatePeaks(0.0, (py - y) * 0.5, 0.0, true);
            const double c = group->GetPeakCenter().position.y;
            const std::string text = FormatLength(c, false, 6) + " above ground  :  " +
                                     FormatLength(c - group->Corner(0).y, false, 6) +
                                     " from roof bottom";
            window->statusBar1.SetShown(true);
            window->statusBar1.SetText(text.c_str(), false);
        } else if (mask & TypeBit::kOutlineNode) {
            group->DragHandle(view, x, y, static_cast<OutlinePoint*>(handle), editLock != 0,
                              in.shift != 0, window->GetViewMode());
        } else if (mask & TypeBit::kOutlineEdge) {
            // An edge is dragged by one of its nodes, expected at pick index 2; without that node
            // the edge stays where it is.
            PickableObject* second = in.pickCount > 2 ? window->GetPickedObject(2) : nullptr;
            if (second && second->HasType(TypeBit::kOutlineNode))
                group->DragEdge(view, x, y, px, py, static_cast<OutlinePoint*>(second));
        }
    }
    const uint64_t show = GetShowTypes();
    if (show) {
        control->SetVisibilityByTypeMask(show, true, false);
        SetShowTypes(0);
    }
}

void RoofGroupEditor::OnLButtonUp(intptr_t packedPoint) {
    theTrace().Write("RE::LBU");
    MouseInput& in = Input();
    BaseControl* control = theControl();
    // The button, the lock and the selection are read before the base class and SetEditLock(false)
    // run, because those calls can change them.
    const bool wasLeft = in.left != 0;
    const bool drawing = editLock != 0;
    RenderLockScope lock(control);
    RoofGroup* group = GetGroup();
    bool selected = false, wireframeSelected = false;
    if (group) {
        selected = group->IsSelected();
        wireframeSelected = selected && group->IsWireframe();
    }
    if (drawing && wasLeft && control) control->globalState.SetBoolean(12, deferredBefore);
    theTrace().Write("RE1");
    SlabEditor::OnLButtonUp(packedPoint);
    SetEditLock(false);
    // Looked up again, since the base class has handled the release in between.
    group = GetGroup();
    if (!wasLeft) group = nullptr;
    if (group && control && drawing) {
        theTrace().Write("RE2");
        group = FinishDrawing(group);
    } else if (group && control) {
        theTrace().Write("RE2");
        // The drag's step is ended and the new peak centre gets a step of its own. Both lie in the
        // undo group opened by the press, so one undo takes back both.
        if (stepOpen) group->EndUndoStep();
        group->BeginUndoStep();
        stepOpen = true;
        group->UpdatePeakCenter();
        group->EndUndoStep();
        stepOpen = false;
    }
    if (group) {
        group->SetSelected(selected);
        if (selected) group->SetSelected(true);
        if (wireframeSelected && !group->IsWireframe()) group->ToggleWireframe();
    }
    CloseUndo();
    if (control && group && !control->globalState.GetBoolean(13) && group->CountPlanes() > 0)
        control->RebuildDisplayData();
    // The handle is let go but groupName stays, so that a double click that hits no group can
    // still find this one.
    grabbedHandle = nullptr;
    handleName = 0;
    theTrace().Write("RE3");
}

// Prefers the group under the pointer and falls back on the one last edited; with neither, the
// base class gets the event.
void RoofGroupEditor::OnLButtonDblClk(intptr_t packedPoint) {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    RoofGroup* group = nullptr;
    if (window && Input().pickCount > 0)
        group = dynamic_cast<RoofGroup*>(window->GetPickedObject(0));
    if (!group) group = GetGroup();
    if (!group || !control) {
        SlabEditor::OnLButtonDblClk(packedPoint);
        return;
    }
    RenderLockScope lock(control);
    EditInOneGroup(*control, *group, [group] {
        group->UpdatePeakCenter();
        group->ToggleWireframe();
    });
}
