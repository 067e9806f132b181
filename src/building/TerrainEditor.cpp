/*
 * Turns left-button gestures into height changes of terrain nodes. The press chooses between
 * dragging one node, drawing a selection band and moving a whole group, then opens the terrain's
 * undo step; moves act only while that step is open, and the release closes it. What a gesture is
 * about is carried between the handlers by draggedNode, groupDrag and the active window's marquee
 * fields. The release hides the band but leaves its corners in place, because the next press is
 * tested against them.
 */
#include "building/TerrainEditor.h"

#include <cmath>

#include "building/Terrain.h"
#include "building/TerrainNode.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "render/Window.h"

namespace {

constexpr double kPixelsPerUnit = 0.3333333333333333;
// Views looking down more steeply than this move nodes by mouse rows.
constexpr double kSteepView = 0.9;

Vector Midpoint(const Vector& a, const Vector& b) {
    return Vector((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5);
}

}  // namespace

TerrainEditor::~TerrainEditor() = default;

Terrain* TerrainEditor::GetTerrain() {
    BaseControl* control = theControl();
    return control ? control->terrain : nullptr;
}

void TerrainEditor::Activate() {
    BaseEditor::Activate();
    BaseControl* control = theControl();
    if (!control) return;
    RenderLockScope lock(control);
    control->SelectAll(false);
    control->globalState.SetBoolean(27, true);
    if (Terrain* terrain = GetTerrain()) terrain->SetShowNodes(true);
    // Corners of an earlier band may still be in the window, so a group must be armed afresh
    // before it can move.
    groupDrag = 0;
    if (control->mainWindow) control->mainWindow->SetViewMode(Window::kPerspectiveView);
}

void TerrainEditor::Deactivate() {
    BaseControl* control = theControl();
    if (control) {
        RenderLockScope lock(control);
        control->globalState.SetBoolean(27, false);
        if (Terrain* terrain = GetTerrain()) terrain->SetShowNodes(false);
        // A drag cut short by the switch still becomes its undo step.
        EndStep();
        Window* window = ActiveWindow();
        if (window) window->marqueeShown = 0;
    }
    draggedNode = nullptr;
    BaseEditor::Deactivate();
}

// Does nothing when no step is open, so press, release and deactivation can all call it without
// adding an empty undo group.
void TerrainEditor::EndStep() {
    BaseControl* control = theControl();
    Terrain* terrain = GetTerrain();
    if (!control || !terrain || !terrain->HasOpenStep()) return;
    control->BeginUndoGroup();
    terrain->EndUndoStep();
    control->EndUndoGroup();
}

void TerrainEditor::OnLButtonDown(intptr_t packedPoint) {
    MouseHandler::OnLButtonDown(packedPoint);
    MouseInput& in = Input();
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    Terrain* terrain = GetTerrain();
    if (!control || !window || !terrain) return;
    // The second pick tells a node from bare ground, so a press with fewer than two picks starts
    // no gesture.
    if (!in.left || in.right || in.pickCount < 2) return;
    PickableObject* first = window->GetPickedObject(0);
    if (!first || !(first->GetTypeMask() & TypeBit::kTerrain)) return;
    RenderLockScope lock(control);
    control->globalState.SetBoolean(18, true);
    // This test must come before UpdateBand, which overwrites the old corners. A press outside the
    // old band disarms the group unless Shift is held.
    if (!IsCursorInBand() && !in.shift) groupDrag = 0;
    if (!groupDrag) terrain->SetAllNodesSelected(false);
    draggedNode = nullptr;
    // An unshifted press inside the band of an armed group skips the pick, so a node under the
    // cursor does not change the selection.
    if (!groupDrag || in.shift) {
        PickableObject* second = window->GetPickedObject(1);
        if (second && (second->GetTypeMask() & TypeBit::kTerrainNode)) {
            draggedNode = dynamic_cast<TerrainNode*>(second);
            // With Shift in an armed group, pressing a selected node takes it out of the
            // selection.
            if (draggedNode) draggedNode->selected = draggedNode->selected ? 0 : 1;
        } else if (!in.shift) {
            window->marqueeShown = 1;
            UpdateBand();
        }
    }
    // A step left open by a press without its release is closed first.
    EndStep();
    terrain->BeginUndoStep();
}

void TerrainEditor::OnMouseMove(intptr_t packedPoint) {
    BaseEditor::OnMouseMove(packedPoint);
    MouseInput& in = Input();
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    Terrain* terrain = GetTerrain();
    if (!control || !window || !terrain) return;
    // A press that was turned away opened no step, so the moves that follow it change nothing.
    if (!in.left || in.right || moveCount <= 0 || !terrain->HasOpenStep()) return;
    RenderLockScope lock(control);
    // The group goes first: after a Shift press on a node in an armed group, the drag moves all
    // selected nodes, and the node only serves as the anchor for measuring.
    if (groupDrag) {
        const double amount = GetDragAmount();
        terrain->MoveSelectedNodes(amount);
        Vector ground;
        window->GetUnderCursor(in.current.x, in.current.y, ground);
        terrain->ShowHeight(ground.y + amount);
    } else if (draggedNode) {
        terrain->DragNodeOrSelection(draggedNode, GetDragAmount());
    } else if (window->marqueeShown) {
        UpdateBand();
        terrain->SelectNodesInBand(window->marqueeCorners[0], window->marqueeCorners[2], !in.shift);
    }
}

void TerrainEditor::OnLButtonUp(intptr_t packedPoint) {
    MouseInput& in = Input();
    BaseControl* control = theControl();
    // The band, the node's selection and the lights' data are the render thread's to
    // draw as the button comes up: all of it changes under the render lock.
    RenderLockScope lock(control);
    Terrain* terrain = GetTerrain();
    Window* main = control ? control->mainWindow : nullptr;
    Window* window = ActiveWindow();
    // Read before the flags are cleared below, since a finished band is what arms the group.
    const bool band = (main && main->marqueeShown) || (window && window->marqueeShown);
    if (!band && !in.shift) {
        // A plain release drops the single node's selection but leaves groupDrag alone, so a group
        // stays armed after its drag and can be dragged again.
        if (draggedNode) draggedNode->selected = 0;
    } else {
        groupDrag = 1;
    }
    if (control) {
        EndStep();
        control->globalState.SetBoolean(18, false);
    }
    if (window) window->marqueeShown = 0;
    if (main) main->marqueeShown = 0;
    draggedNode = nullptr;
    MouseHandler::OnLButtonUp(packedPoint);
    if (terrain) terrain->FlagLightsForUpdate();
}

// The corners run round the rectangle, with 0 and 2 on the diagonal. A press at x 2, z 3 with the
// cursor now at x 8, z 9 gives (2, 3), (2, 9), (8, 9), (8, 3).
void TerrainEditor::UpdateBand() {
    Window* window = ActiveWindow();
    if (!window) return;
    const MouseInput& in = Input();
    Vector c1, c3;
    window->GetUnderCursor(in.press.x, in.press.y, c1);
    window->GetUnderCursor(in.current.x, in.current.y, c3);
    c1.w = c3.w = 1.0;
    // The band lies flat at the height of the pressed point, whatever the ground does under the
    // cursor.
    c3.y = c1.y;
    window->marqueeCorners[0] = c1;
    window->marqueeCorners[1] = Vector(c1.x, c1.y, c3.z);
    window->marqueeCorners[2] = c3;
    window->marqueeCorners[3] = Vector(c3.x, c1.y, c1.z);
}

// Compares x and z only, edges included. The smaller and larger values are sorted out here because
// a band can be drawn in any direction.
bool TerrainEditor::IsCursorInBand() {
    Window* window = ActiveWindow();
    if (!window) return false;
    const MouseInput& in = Input();
    Vector p;
    window->GetUnderCursor(in.current.x, in.current.y, p);
    const Vector& c1 = window->marqueeCorners[0];
    const Vector& c3 = window->marqueeCorners[2];
    return p.x >= std::fmin(c1.x, c3.x) && p.x <= std::fmax(c1.x, c3.x) &&
           p.z >= std::fmin(c1.z, c3.z) && p.z <= std::fmax(c1.z, c3.z);
}

// The result is a step since the previous mouse position, not a total since the press, so callers
// add it once per move.
double TerrainEditor::GetDragAmount() {
    if (!draggedNode && !groupDrag) return 0.0;
    Window* window = ActiveWindow();
    if (!window) return 0.0;
    const MouseInput& in = Input();
    const Vector anchor = draggedNode
                              ? draggedNode->position
                              : Midpoint(window->marqueeCorners[0], window->marqueeCorners[2]);
    const Vector v = window->UnprojectViewCenter();
    // From steeply above, a vertical plane is seen almost edge on and gives unusable heights. Rows
    // are counted instead: moving from row 200 to row 170 raises by 30 / 3 = 10.
    if (v.y > kSteepView) return (in.previous.y - in.current.y) * kPixelsPerUnit;
    // Dropping y gives an upright plane through the anchor that faces the viewer, on which cursor
    // movement reads directly as height.
    Vector normal(v.x, 0.0, v.z);
    normal.Normalize();
    if (normal.Length() == 0.0) return 0.0;
    const Vector now = window->ScreenToPlane(in.current.x, in.current.y, anchor, normal);
    // Both positions are cast on the same plane, so the anchor's own movement between calls does
    // not enter the difference.
    const Vector before = window->ScreenToPlane(in.previous.x, in.previous.y, anchor, normal);
    // A ray that misses the plane counts as no movement, which keeps the marker value out of the
    // node heights.
    if (Window::IsNoIntersection(now) || Window::IsNoIntersection(before)) return 0.0;
    const double amount = now.y - before.y;
    return std::isfinite(amount) ? amount : 0.0;
}
