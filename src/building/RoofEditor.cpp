/*
 * Draws free-standing roof planes from clicks while the edit lock is set, and otherwise lets the
 * slab editor handle presses and drags, adding a copy on Q and toggles on a double click. A plane
 * being drawn changes owner at its third corner: until then `target` holds it, afterwards the
 * scene does and the editor keeps its pick name in `drawnName`. GetTarget() covers both stages, so
 * callers need not know which one applies. EditInOneGroup() makes a later corner or a toggle one
 * undo group.
 */
#include "building/RoofEditor.h"

#include "building/Column.h"
#include "building/Roof.h"
#include "building/RoofGroup.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "render/Window.h"
#include "slabs/Dormer.h"

namespace {

// The owner kinds whose corners OnSingleClick() accepts while drawing.
constexpr uint64_t kCornerOwners = TypeBit::kWall | TypeBit::kRoof | TypeBit::kColumn;
constexpr uint64_t kNotCopied = TypeBit::kSlabChild | TypeBit::kSlabChildModel | TypeBit::kMolding;
constexpr uint64_t kGroupParts =
    TypeBit::kOutlineNode | TypeBit::kOutlineEdge | TypeBit::kModelPart;

}  // namespace

RoofEditor::~RoofEditor() {
    DropUnfinishedTarget();
}

Roof* RoofEditor::GetTarget() const {
    if (target) return target;
    // A pick name of 0 means no plane. The cast turns down a name that does not lead to a roof
    // plane.
    auto* drawn =
        drawnName ? dynamic_cast<Roof*>(PickableObject::FromPickName(drawnName)) : nullptr;
    // A plane that left the scene (deleted, undone) is drawn no further.
    BaseControl* control = theControl();
    return drawn && control && drawn->GetOwner() == &control->scene ? drawn : nullptr;
}

// A non-null `target` has fewer than three corners, because OnSingleClick() gives it up at the
// third, so the delete cannot reach a plane in the scene. For a finished plane just the name is
// cleared, which ends its drawing.
void RoofEditor::DropUnfinishedTarget() {
    delete target;
    target = nullptr;
    drawnName = 0;
}

void RoofEditor::Activate() {
    DropUnfinishedTarget();
    editedObject = nullptr;
    SlabEditor::Activate();
}

void RoofEditor::Deactivate() {
    editedObject = nullptr;
    SetEditLock(false);
    SlabEditor::Deactivate();
}

void RoofEditor::SetEditLock(bool locked) {
    BaseControl* control = theControl();
    if (control && control->mainWindow) control->mainWindow->viewFlags.SetBoolean(4, locked);
    // Runs when the lock is set as well as when it is lifted, so each drawing session starts with
    // a new plane.
    DropUnfinishedTarget();
    defaultCursor = locked ? platform::LoadCursor(kDrawCursor) : platform::kArrowCursor;
    BaseEditor::SetEditLock(locked);
}

bool RoofEditor::HandlesObject(PickableObject* object) {
    if (editLock) return false;
    return !object || object->HasType(TypeBit::kRoof) || object->HasType(TypeBit::kShaftSide);
}

void RoofEditor::OnLButtonDown(intptr_t packedPoint) {
    SlabEditor::OnLButtonDown(packedPoint);
    MouseInput& in = Input();
    BaseControl* control = theControl();
    // `grabbed` and `editedSlab` are read after the slab editor has handled the press.
    if (!in.qKey || !grabbed || editLock || !control) return;
    if (grabbed->GetTypeMask() & kNotCopied) return;
    auto* plane = dynamic_cast<Roof*>(editedSlab);
    if (!plane) return;
    RenderLockScope lock(control);
    // The copy stays where the plane was; the drag goes on with the plane itself.
    auto* copy = dynamic_cast<Roof*>(plane->Clone(false, true));
    if (!copy || copy == plane) return;
    copy->BeginTransaction(true);
    copy->EndUndoStep();
}

void RoofEditor::OnLButtonUp(intptr_t packedPoint) {
    MouseInput& in = Input();
    // A release without the left button just closes the edit under way.
    if (!in.left) {
        CloseEdit();
        return;
    }
    BaseControl* control = theControl();
    if (editLock) {
        RenderLockScope lock(control);
        // While drawing, the release goes straight to MouseHandler, past the slab editor's end of
        // a drag.
        MouseHandler::OnLButtonUp(packedPoint);
        grabbed = nullptr;
        CloseEdit();
        return;
    }
    if (auto* object = dynamic_cast<RenderableObject*>(editedObject);
        object && control && !control->globalState.GetBoolean(13)) {
        RenderLockScope lock(control);
        object->FlagOverlappingLights();
    }
    SlabEditor::OnLButtonUp(packedPoint);
}

void RoofEditor::OnLButtonDblClk(intptr_t packedPoint) {
    MouseHandler::OnLButtonDblClk(packedPoint);
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    // The first pick is the plane and the second the part of it under the pointer, so a single
    // pick gives nothing to toggle.
    if (!control || !window || Input().pickCount <= 1) return;
    PickableObject* first = window->GetPickedObject(0);
    PickableObject* second = window->GetPickedObject(1);
    auto* plane = dynamic_cast<Roof*>(first);
    if (!plane || !HandlesObject(first) || !second) return;
    RenderLockScope lock(control);
    EditInOneGroup(*control, *plane, [&] {
        if (second->HasType(TypeBit::kDormer)) {
            if (auto* dormer = dynamic_cast<Dormer*>(second)) dormer->ToggleOption();
        } else if (RoofGroup* group = plane->GetGroup();
                   group && (second->GetTypeMask() & kGroupParts)) {
            group->ToggleWireframe();
        }
    });
}

void RoofEditor::OnSingleClick(intptr_t packedPoint) {
    if (!editLock) {
        MouseHandler::OnSingleClick(packedPoint);
        return;
    }
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    MouseInput& in = Input();
    if (!control || !window || in.pickCount < 2) return;
    RenderLockScope lock(control);
    PickableObject* first = window->GetPickedObject(0);
    PickableObject* second = window->GetPickedObject(1);
    // A corner arrives as a pair of picks: its owner, then the outline node.
    if (!first || !second || !(first->GetTypeMask() & kCornerOwners) ||
        !second->HasType(TypeBit::kOutlineNode))
        return;
    const MousePoint point = MousePoint::Unpack(packedPoint);
    // From the fourth corner on the plane belongs to the scene. The point comes from the pointer's
    // place on screen, not from the picked node's position.
    if (Roof* drawn = target ? nullptr : GetTarget()) {
        if (drawn->GetOutline().GetPrimaryCount() < 3) return;
        EditInOneGroup(*control, *drawn, [&] {
            drawn->InsertScreenPoint(ProjectionOf(*window), point.x, point.y);
        });
        return;
    }
    if (!target) {
        SetShowTypes(TypeBit::kRoofGroup | TypeBit::kRoof);
        target = new Roof(false);
    }
    Vector corner = static_cast<OutlinePoint*>(second)->position;
    if (first->HasType(TypeBit::kColumn)) {
        auto* column = dynamic_cast<Column*>(first);
        // A column's node is the third pick. It gives x and z, while the height is the column's
        // top plus half the plane's thickness: a top at 96 and a thickness of 6 give 99.
        PickableObject* third = in.pickCount > 2 ? window->GetPickedObject(2) : nullptr;
        if (!column || !third || !third->HasType(TypeBit::kOutlineNode)) return;
        corner = static_cast<OutlinePoint*>(third)->position;
        corner.y = column->GetTopHeight() + target->BaseSlab::GetThickness() * 0.5;
    }
    corner.w = 1.0;
    // A refused point leaves `target` as it was, ready for the next click.
    if (!target->InsertPointAt(corner)) return;
    if (target->GetOutline().GetPrimaryCount() == 3) {
        Roof* plane = target;
        // Given up before the plane enters the scene, so that DropUnfinishedTarget() cannot delete
        // a plane the scene holds. The normal is computed before the arrays are laid out, and the
        // undo step stays open across the append.
        target = nullptr;
        control->BeginUndoGroup();
        plane->GetOutline().ComputeNormal();
        plane->AllocateRoofArrays();
        plane->BeginTransaction(true);
        control->scene.Append(plane);
        drawnName = plane->GetPickName();
        plane->EndUndoStep();
        control->EndUndoGroup();
    }
}
