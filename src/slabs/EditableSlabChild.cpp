/*
 * Carries edits of a slab child's outline from screen points to stored corners. DragPoint finds
 * the active window, and DragPointIn reads the pick names there to move the whole child, drag an
 * edge or move a corner. Edits are made on the live outline and then judged by IsPositionValid; a
 * refused one is undone from a copy or by the reverse step. Nodes may be replaced on the way, so
 * corners are found again by index. Undo steps are handed to the slab where there is one.
 */
#include "slabs/EditableSlabChild.h"

#include <cmath>
#include <string>

#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "interaction/MouseHandler.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/SlabHole.h"

namespace {


Vector Between(const Vector& from, const Vector& to) {
    return Vector(to.x - from.x, to.y - from.y, to.z - from.z);
}

Vector Scaled(const Vector& v, double s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

}  // namespace

// Copies the viewport and matrices out of the window's caches, so conversions use the view those
// caches last held.
ViewProjection ViewOf(const Window& window) {
    ViewProjection view;
    for (int i = 0; i < 4; ++i) view.viewport[i] = window.viewportCache[i];
    view.modelView = Matrix(window.modelViewCache.get());
    view.projection = Matrix(window.projectionCache.get());
    return view;
}

EditableSlabChild::EditableSlabChild() = default;

EditableSlabChild::~EditableSlabChild() = default;

// A child without a slab counts as unlocked.
bool EditableSlabChild::ParentLocked() const {
    return parent && parent->IsLocked();
}

bool EditableSlabChild::HasArea(const Vector* points, int count) {
    if (!points || count < kMinimumCorners) return false;
    Vector n;
    n.PolygonNormal(points, count);
    if (n.Length() == 0.0) return false;
    // Twice the area: the cross products summed about the first corner.
    Vector sum(0.0, 0.0, 0.0);
    // A fan of triangles from the first corner. For the square (0,0), (2,0), (2,2), (0,2) the two
    // cross products are 4 and 4, so the sum is 8 for an area of 4. Signed sums also keep this
    // right for concave outlines.
    for (int i = 1; i + 1 < count; ++i) {
        Vector c;
        c.Cross(Between(points[0], points[i]), Between(points[0], points[i + 1]));
        sum.Add(c);
    }
    // A NaN length passes the zero test above, so it has to be caught here. The limit applies to
    // twice the area.
    return std::isfinite(sum.Length()) && sum.Length() > 1e-6;
}

bool EditableSlabChild::ProcessPropertyMenu(uint32_t id) {
    if (id != MouseHandler::kDeleteCommand) return UndoableObject::ProcessPropertyMenu(id);
    BaseControl* control = theControl();
    if (control) control->ReleaseHandles();
    BaseSlab* slab = parent;
    // The command counts as handled even with no slab to take the child from; nothing is deleted
    // then.
    if (!slab) return true;
    const bool removed = slab->RemoveChild(this, false);
    // The step that the menu opened ends either way; a refusal leaves no record.
    slab->EndUndoStep();
    if (!removed) {
        TraceWrite("Slab child not deleted: its slab is locked");
        return true;
    }
    // The slab's step has ended by now, through the local pointer, so clearing the link cannot
    // leave that step open.
    parent = nullptr;
    // Never destroyed from its own handler: the render thread frees it.
    if (control)
        control->deletedObjects.Append(this);
    else
        delete this;
    return true;
}

void EditableSlabChild::MarkDirty() {
    UndoableObject::MarkDirty();
    needsGeometry = 1;
}

void EditableSlabChild::Translate(const Vector& offset) {
    // The box is not shifted here; DragPointIn calls UpdateBounds once its moves are done.
    outline.Translate(offset.x, offset.y, offset.z);
    MarkDirty();
}

void EditableSlabChild::MoveBy(const Vector& offset) {
    if (ParentLocked()) return;
    Translate(offset);
}

void EditableSlabChild::MoveOnParent(const Vector& offset) {
    MoveBy(offset);
}

void EditableSlabChild::TurnWithParent(const Vector& axis, double angle, const Vector& centre) {
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < outline.GetPrimaryCount(); ++i) {
        // Each corner is turned as an offset from the centre. With centre (10,0,0), corner
        // (13,0,0) and half a turn about y, the offset (3,0,0) becomes (-3,0,0) and the corner
        // lands on (7,0,0).
        Vector p = Between(centre, nodes[i].position);
        p.RotateAboutAxis(angle, axis);
        p.Add(centre);
        nodes[i].position.Set(p);
    }
    // A direction has no position, so the centre plays no part.
    normal.RotateAboutAxis(angle, axis);
    outline.Refresh();
    ComputeNormal();
    UpdateBounds();
    MarkDirty();
}

void EditableSlabChild::BeginUndoStep() {
    // Begin and end both look at parent, so it must stay the same between them or the step would
    // be closed on another object.
    if (parent)
        parent->BeginUndoStep();
    else
        UndoableObject::BeginUndoStep();
}

void EditableSlabChild::EndUndoStep() {
    if (parent)
        parent->EndUndoStep();
    else
        UndoableObject::EndUndoStep();
}

void EditableSlabChild::WriteChildKeys(KeyDataList& keys) {
    normal.WriteChild(keys, "normal");
    outline.Save(keys, "outline");
    // ReadKeyData does not read this key back; it restores the transaction id alone.
    keys.AddDouble("objectId", GetID());
    keys.AddDouble("transactionObjectId", GetObjectId());
}

bool EditableSlabChild::ReadKeyData(KeyDataList& keys) {
    selected = 0;
    normal.ReadChild(keys, "normal");
    outline.Load(keys, "outline");
    double id = 0.0;
    if (keys.GetDouble("transactionObjectId", id)) {
        // The range is tested before the cast because converting a NaN, negative or too large
        // double to an unsigned integer is undefined. The reserved kNoTransactionId is refused
        // too, and a refused id leaves the present one in place.
        if (std::isfinite(id) && id >= 0.0 && id < static_cast<double>(kNoTransactionId))
            SetObjectId(static_cast<TransactionId>(id));
        else
            theTrace().WriteFormat("Slab child: %g is not an object id", id);
    }
    return true;
}

// ---- Corner editing ---------------------------------------------------------------

OutlinePoint* EditableSlabChild::InsertPoint(const ViewProjection& view, int x, int y) {
    if (ParentLocked()) return nullptr;
    MarkDirty();
    OutlinePoint* inserted = outline.InsertScreenPoint(view, x, y, false);
    if (!inserted) return nullptr;
    const int index = outline.IndexOfPrimary(inserted);
    const int count = outline.GetPrimaryCount();
    if (index < 0 || count < 3) return nullptr;
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    // The neighbours wrap round the outline: with 5 corners and index 0, the previous one is (0 +
    // 5 - 1) % 5 = 4 and the next is 1.
    const Vector& a = nodes[(index + count - 1) % count].position;
    const Vector& b = nodes[(index + 1) % count].position;
    Vector& p = nodes[index].position;
    const Vector ab = Between(a, b);
    const double lengthSquared = ab.Dot(ab);
    // Neighbours that coincide give no line to project on, and the division would fail.
    if (lengthSquared > 0.0) {
        // The share of the way from a to b at which p projects. For a (0,0,0), b (100,0,0) and p
        // (40,3,0), t is 4000 / 10000 = 0.4, the foot is (40,0,0), and p, 3 away, is put on it.
        const double t = ab.Dot(Between(a, p)) / lengthSquared;
        Vector foot = a;
        foot.Add(Scaled(ab, t));
        if (p.Distance(foot) < kInsertSnapDistance) p.Set(foot);
    }
    outline.Refresh();
    if (IsPositionValid()) {
        UpdateBounds();
        // Found by index again instead of trusting the pointer taken before Refresh.
        return &outline.GetPrimaryPoints()[index];
    }
    outline.DeletePoint(&outline.GetPrimaryPoints()[index]);
    outline.Refresh();
    UpdateBounds();
    return nullptr;
}

bool EditableSlabChild::RemovePoint(OutlinePoint* node) {
    if (ParentLocked()) return false;
    const int index = outline.IndexOfPrimary(node);
    if (index < 0) return false;
    if (outline.GetPrimaryCount() <= kMinimumCorners) return false;
    MarkDirty();
    // Copied before the delete, since the node can't be read afterwards and a refusal has to
    // rebuild it.
    const OutlinePoint kept = *node;
    if (!outline.DeletePoint(node)) return false;
    outline.Refresh();
    if (IsPositionValid()) {
        UpdateBounds();
        return true;
    }
    // A new node goes in at the old index and takes its edge data and selection from the copy. The
    // caller's pointer is not made good by this.
    OutlinePoint* back = outline.InsertPoint(kept.position, index, kept.constrainFollowing);
    if (back) {
        *back->edge = *kept.edge;
        back->SetSelected(kept.IsSelected());
    }
    outline.Refresh();
    UpdateBounds();
    return false;
}

OutlinePoint* EditableSlabChild::BeginEdit(const ViewProjection& view, int x, int y) {
    if (ParentLocked()) return nullptr;
    OutlinePoint* node = InsertPoint(view, x, y);
    if (node) RefreshNearbyLights();
    return node;
}

bool EditableSlabChild::EndEdit(OutlinePoint* node) {
    if (ParentLocked() || !node) return false;
    const bool removed = RemovePoint(node);
    if (removed) RefreshNearbyLights();
    return removed;
}

void EditableSlabChild::RefreshNearbyLights() {
    BaseControl* control = theControl();
    if (control && control->globalState.GetBoolean(13) && control->globalState.GetBoolean(18))
        FlagOverlappingLights();
}

void EditableSlabChild::MovePoint(const ViewProjection& view, int x, int y, OutlinePoint* node,
                                  bool snap) {
    if (ParentLocked()) return;
    const int index = outline.IndexOfPrimary(node);
    if (index < 0) return;
    MarkDirty();
    // A copy by value, because the move overwrites the node's own position.
    const Vector kept = node->position;
    outline.MovePoint(view, x, y, node);
    OutlinePoint& moved = outline.GetPrimaryPoints()[index];
    // Snapping comes before the validity test, so the position judged is the one that would be
    // kept.
    if (snap && parent && !parent->HasType(TypeBit::kCounter)) parent->GetGrid().SnapToGrid(moved.position);
    outline.Refresh();
    if (!IsPositionValid()) {
        outline.GetPrimaryPoints()[index].position.Set(kept);
        outline.Refresh();
    }
    UpdateBounds();
}

OutlinePoint* EditableSlabChild::DragEdge(const ViewProjection& view, int x, int y, int px,
                                          int py, OutlinePoint* a, OutlinePoint* b) {
    // Neither the lock nor the result is checked here: DragPointIn tests the lock before this call
    // and the shape after it.
    OutlinePoint* result = outline.DragEdge(view, x, y, px, py, a, b, false);
    if (outline.GetPrimaryCount() == 4 && outline.IsRectangle()) {
        const OutlinePoint* nodes = outline.GetPrimaryPoints();
        // The two sides that meet at corner 0 are the rectangle's length and width.
        ShowLengthInStatusBar("", nodes[0].position.Distance(nodes[1].position),
                              nodes[0].position.Distance(nodes[3].position));
    }
    return result;
}

void EditableSlabChild::UpdateBounds() {
    const int count = outline.GetPrimaryCount();
    // An empty outline leaves the box as it was.
    if (count <= 0) return;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    // Starting from a corner and not from zero keeps the origin out of the box: x values 5 and 9
    // give 5 to 9, not 0 to 9.
    box.min = box.max = nodes[0].position;
    for (int i = 1; i < count; ++i) {
        const Vector& p = nodes[i].position;
        // fmin and fmax answer the other value when one is NaN, so a single bad coordinate does
        // not spread through the box.
        box.min.x = std::fmin(box.min.x, p.x);
        box.min.y = std::fmin(box.min.y, p.y);
        box.min.z = std::fmin(box.min.z, p.z);
        box.max.x = std::fmax(box.max.x, p.x);
        box.max.y = std::fmax(box.max.y, p.y);
        box.max.z = std::fmax(box.max.z, p.z);
    }
}

void EditableSlabChild::ShowMeasurements() {
    BaseControl* control = theControl();
    if (!control) return;
    if (ParentLocked()) {
        control->ShowObjectStatus(control->LoadResourceString(246).c_str());
        return;
    }
    std::string text = control->LoadResourceString(247);
    // Shows the area as last stored; it is not computed here.
    text += FormatLength(area, true, 6);
    text += "   ";
    text += control->LoadResourceString(248);
    text += std::to_string(outline.GetPrimaryCount());
    control->ShowObjectStatus(text.c_str());
}

Vector EditableSlabChild::GetGrabPoint(int x, int y) {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    if (!window) return Vector(0.0, 0.0, 0.0);
    return GetGrabPointIn(ViewOf(*window), x, y);
}

void EditableSlabChild::DragPoint(int x, int y, int px, int py, int pickDepth,
                                  const Vector& grabOffset, bool constrain, int axis) {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    if (window) DragPointIn(*window, x, y, px, py, pickDepth, grabOffset, constrain, axis);
}

// Gives the offset that DragPointIn later takes as grabOffset. An empty outline or a miss of the
// plane gives the zero vector.
Vector EditableSlabChild::GetGrabPointIn(const ViewProjection& view, int x, int y) {
    if (outline.GetPrimaryCount() == 0) return Vector(0.0, 0.0, 0.0);
    const Vector first = outline.GetPrimaryPoints()[0].position;
    Vector on;
    if (!outline.ScreenToPlaneAt(view, x, y, first, on)) return Vector(0.0, 0.0, 0.0);
    return Between(first, on);
}

void EditableSlabChild::DragPointIn(Window& window, int x, int y, int px, int py,
                                    int pickDepth, const Vector& grabOffset, bool constrain,
                                    int axis) {
    // Depth 0 is refused because the name one above the picked one is read below.
    if (ParentLocked() || !parent || pickDepth <= 0) return;
    if (outline.GetPrimaryCount() < kMinimumCorners) return;
    MarkDirty();
    const ViewProjection view = ViewOf(window);
    PickableObject* picked = window.GetPickedObject(pickDepth);
    PickableObject* above = window.GetPickedObject(pickDepth - 1);
    const bool blueprintWall =
        parent->HasType(TypeBit::kWall) && window.GetRenderState().GetInteger(0) == 1;
    if (picked && picked->HasType(TypeBit::kModelPart)) {
        const Vector first = outline.GetPrimaryPoints()[0].position;
        Vector on;
        if (outline.ScreenToPlaneAt(view, x, y, first, on)) {
            Vector d = Between(first, on);
            // What remains is how far the child lags behind the pointer. Grabbed at (30,10,0) from
            // its first corner at the origin, with the pointer now at (50,10,0), d is (20,0,0).
            // After that move the same pointer gives zero, so repeated calls do not add up.
            d.Subtract(grabOffset);
            Vector u = parent->GetUVector();
            u.Normalize();
            Vector v;
            // At right angles to both u and the slab's normal, so v lies in the slab's plane.
            v.Cross(u, parent->GetOutline().normal);
            v.Normalize();
            // Each direction is tried and judged on its own, so a child blocked along u can still
            // slide along v.
            auto tryMove = [&](const Vector& direction) {
                Vector step = Scaled(direction, d.Dot(direction));
                // The vertical part is dropped, which keeps the child's height; a purely vertical
                // step becomes zero and ends at the next test.
                if (blueprintWall) step.y = 0.0;
                if (step.Length() == 0.0) return;
                MoveBy(step);
                if (!IsPositionValid()) MoveBy(Scaled(step, -1.0));
            };
            if (!(constrain && axis == 2)) tryMove(u);
            if (!(constrain && axis == 1)) tryMove(v);
        }
    } else if (above && above->HasType(TypeBit::kOutlineEdge)) {
        // The name below an edge is expected to be the node that begins it; anything else gives
        // null from the cast.
        auto* node = dynamic_cast<OutlinePoint*>(picked);
        const int index = outline.IndexOfPrimary(node);
        if (index >= 0) {
            // The outline before the drag: an edge the kind refuses goes back to it.
            KeyDataList snapshot;
            outline.Save(snapshot, "outline");
            const int count = outline.GetPrimaryCount();
            OutlinePoint* nodes = outline.GetPrimaryPoints();
            // The modulo closes the outline: the last edge runs from node count - 1 to node 0.
            OutlinePoint* begin =
                DragEdge(view, x, y, px, py, &nodes[index], &nodes[(index + 1) % count]);
            int beginIndex = outline.IndexOfPrimary(begin);
            if (!IsPositionValid()) {
                // The whole outline is reloaded, not just two corners, because the drag may have
                // replaced nodes. The original index then fits again.
                outline.Load(snapshot, "outline");
                outline.Refresh();
                beginIndex = index;
            }
            // Covers an answer from DragEdge that is not among the outline's corners.
            if (beginIndex < 0 || beginIndex >= outline.GetPrimaryCount()) beginIndex = index;
            OutlinePoint& now = outline.GetPrimaryPoints()[beginIndex];
            // The next move drags the same edge, even where nodes were replaced.
            if (pickDepth + 3 < Window::kSelectionBufferSize &&
                static_cast<uint32_t>(pickDepth) < window.selectionBuffer[0]) {
                // Names start at slot 3, matching the depths used for picking: at depth 2 the
                // node's name goes to slot 5 and its edge's to slot 4. The guard keeps both writes
                // inside the buffer and the recorded names.
                window.selectionBuffer[3 + pickDepth] = now.GetPickName();
                window.selectionBuffer[3 + pickDepth - 1] = now.edge->GetPickName();
            }
        }
    } else if (picked && picked->HasType(TypeBit::kOutlineNode)) {
        // For a corner, constrain serves as the snap flag and axis is not used.
        MovePoint(view, x, y, dynamic_cast<OutlinePoint*>(picked), constrain);
    }
    // Has to precede the status text, which reads box.min.y, and it covers whole moves, which do
    // not update the box themselves.
    UpdateBounds();
    if (parent->HasType(TypeBit::kWall)) {
        if (auto* hole = dynamic_cast<SlabHole*>(this)) {
            std::string text = FormatLength(hole->GetHeightAboveFloor(), false, 6);
            text += " (";
            text += FormatLength(box.min.y, false, 6);
            text += " above ground)";
            window.statusBar1.SetText(text.c_str(), false);
        }
    }
}
