// Editing a slab's outline node by node and edge by edge, and turning the slab.
#include <algorithm>
#include <cmath>
#include <vector>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "slabs/BaseSlab.h"
#include "slabs/SlabChild.h"

namespace {

// Corners of a rectangle meet within this cosine; its fourth corner lies within this
// distance of where the other three put it.
constexpr double kSquareCosine = 0.01;
// In model units, unlike the cosine above, so it does not scale with the size of the rectangle.
constexpr double kCornerTolerance = 0.01;

Vector Between(const Vector& from, const Vector& to) {
    return Vector(to.x - from.x, to.y - from.y, to.z - from.z);
}

Vector UnitBetween(const Vector& from, const Vector& to) {
    Vector d = Between(from, to);
    d.Normalize();
    return d;
}

Vector Along(const Vector& from, const Vector& direction, double amount) {
    return Vector(from.x + direction.x * amount, from.y + direction.y * amount,
                  from.z + direction.z * amount);
}

}  // namespace

// Also the undo step for a refused insertion. OnNodeRemoved is called only once the outline has
// really dropped the node. Point arrays and bounds are left to the caller, who must refresh them.
bool BaseSlab::RemoveNodeAt(int index) {
    if (index < 0 || index >= outline.GetPrimaryCount()) return false;
    if (!outline.DeletePoint(&outline.GetPrimaryPoints()[index])) return false;
    OnNodeRemoved(index);
    return true;
}

// Inserts first and checks afterwards, because IsPositionValid judges the slab as it stands. If it
// refuses, the node is taken out again and the arrays and bounds are rebuilt, so a null result
// leaves no extra node.
OutlinePoint* BaseSlab::InsertPointAt(const Vector& point) {
    if (IsLocked()) return nullptr;
    OutlinePoint* node = outline.InsertPointOnNearestEdge(point, false);
    if (!node) return nullptr;
    // The index is kept instead of the pointer, and the node is looked up again for the return
    // value after the steps in between.
    const int index = outline.IndexOfPrimary(node);
    OnNodeInserted(index);
    ReallocatePointArrays();
    RecomputeBounds();
    if (!IsPositionValid()) {
        RemoveNodeAt(index);
        ReallocatePointArrays();
        RecomputeBounds();
        return nullptr;
    }
    return &outline.GetPrimaryPoints()[index];
}

// Only the outline step: no lock test, no array or bounds refresh and no validity check. A caller
// using it directly has to do these, as InsertScreenPoint does.
OutlinePoint* BaseSlab::InsertOutlineScreenPoint(const ViewProjection& view, int x, int y) {
    OutlinePoint* node = outline.InsertScreenPoint(view, x, y, false);
    if (!node) return nullptr;
    const int index = outline.IndexOfPrimary(node);
    OnNodeInserted(index);
    return &outline.GetPrimaryPoints()[index];
}

OutlinePoint* BaseSlab::InsertScreenPoint(const ViewProjection& view, int x, int y) {
    if (IsLocked()) return nullptr;
    OutlinePoint* node = InsertOutlineScreenPoint(view, x, y);
    MarkDirty();
    if (!node) return nullptr;
    const int index = outline.IndexOfPrimary(node);
    const int count = outline.GetPrimaryCount();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const int next = (index + 1) % count;
    // Shared by the two refusals below. It returns null so that the caller can leave with its
    // result directly.
    auto drop = [&]() -> OutlinePoint* {
        RemoveNodeAt(index);
        ReallocatePointArrays();
        RecomputeBounds();
        return nullptr;
    };
    // constrainFollowing on a node ties it to the node before it, as DragOutlinePoint also reads
    // it. When the following node carries it, the new node would split a constrained edge, so it
    // is refused.
    if (nodes[next].constrainFollowing) return drop();
    // A point put near the straight line between its neighbours goes onto it.
    const Vector& p = nodes[(index + count - 1) % count].position;
    const Vector& n = nodes[next].position;
    const Vector pn = Between(p, n);
    const double lengthSquared = pn.Dot(pn);
    Vector& x0 = nodes[index].position;
    // Neighbours at the same place give no line to project on, and the division below would be by
    // zero.
    if (lengthSquared > 0.0) {
        // The share of the way from p to n at which the foot of the perpendicular lies. With p at
        // 0, n at (10, 0, 0) and the new point at (4, 0.1, 0), t is 40 / 100 = 0.4 and q is (4, 0,
        // 0).
        const double t = Between(p, x0).Dot(pn) / lengthSquared;
        const Vector q = Along(p, pn, t);
        if (x0.Distance(q) < kInsertSnapDistance) x0.Set(q);
    }
    outline.Refresh();
    ReallocatePointArrays();
    RecomputeBounds();
    if (!IsPositionValid()) return drop();
    return &outline.GetPrimaryPoints()[index];
}

bool BaseSlab::DeleteOutlinePoint(OutlinePoint* node) {
    if (IsLocked()) return false;
    const int index = outline.IndexOfPrimary(node);
    const int count = outline.GetPrimaryCount();
    // A triangle keeps its nodes: taking one away would leave two points, which enclose no area.
    if (index < 0 || count <= 3) return false;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    // Both edges that meet at the node are checked, its own flag for the one before and the next
    // node's flag for the one after.
    if (nodes[index].constrainFollowing || nodes[(index + 1) % count].constrainFollowing)
        return false;
    if (!RemoveNodeAt(index)) return false;
    ReallocatePointArrays();
    RecomputeBounds();
    return true;
}

void BaseSlab::DragOutlinePoint(const ViewProjection& view, int x, int y, PickableObject* grabbed,
                                bool, bool snap) {
    if (IsLocked() || !grabbed) return;
    if (grabbed == &insideSurface || grabbed == &outsideSurface || grabbed == &edgeSurface) return;
    if (!grabbed->HasType(TypeBit::kOutlineNode)) return;
    auto* node = dynamic_cast<OutlinePoint*>(grabbed);
    const int index = outline.IndexOfPrimary(node);
    if (index < 0) return;
    const int count = outline.GetPrimaryCount();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    // A copy, not a reference, since the position is overwritten by the move and perhaps again by
    // the snap; restoring it undoes both.
    const Vector saved = nodes[index].position;
    if (outline.MovePoint(view, x, y, &nodes[index]) && snap) {
        nodes = outline.GetPrimaryPoints();
        Vector& position = nodes[index].position;
        const bool constrained = nodes[index].constrainFollowing;
        const bool nextConstrained = nodes[(index + 1) % count].constrainFollowing;
        const Vector snapped = SnapToGrid(position);
        if (!constrained && !nextConstrained) {
            position.Set(snapped);
        } else {
            // Only the part of the snap along the line the node slides on.
            const Vector& neighbour =
                nodes[constrained ? (index + count - 1) % count : (index + 1) % count].position;
            // With the node at (3.4, 0, 0), the grid point at (3, 0, 1) and the line along x, the
            // product is -0.4 and the node goes to (3, 0, 0). The sideways part of the snap is
            // dropped, so the constrained edge keeps its direction.
            const Vector along = UnitBetween(position, neighbour);
            position.Set(Along(position, along, Between(position, snapped).Dot(along)));
        }
        outline.Refresh();
    }
    if (!IsPositionValid()) {
        outline.GetPrimaryPoints()[index].position.Set(saved);
        outline.Refresh();
    }
    if (count <= 4) outline.ComputeNormal();
    RecomputeBounds();
}

// Drags the edge from the given node to the next one. The outline may insert nodes while doing so,
// so the caller must go on with the returned node and not with the one it passed.
OutlinePoint* BaseSlab::DragEdge(const ViewProjection& view, int x, int y, int previousX,
                                 int previousY, OutlinePoint* node, bool free) {
    if (IsLocked()) return node;
    const int index = outline.IndexOfPrimary(node);
    const int count = outline.GetPrimaryCount();
    if (index < 0 || count < 2) return node;
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    std::vector<int> inserted;
    OutlinePoint* result = outline.DragEdge(view, x, y, previousX, previousY, &nodes[index],
                                            &nodes[(index + 1) % count], false, &inserted);
    // Stored as an index so that the result can be looked up again after the later steps.
    const int resultIndex = outline.IndexOfPrimary(result);
    for (int at : inserted) OnNodeInserted(at);
    // New nodes shift the indices, so the undo and the rectangle step below, which rely on index
    // still naming the same edge, are not used.
    if (outline.GetPrimaryCount() != count) {
        ReallocatePointArrays();
        RecomputeBounds();
        return result;
    }
    if (!IsPositionValid()) {
        nodes = outline.GetPrimaryPoints();
        // Undone by the opposite drag, with the two mouse positions exchanged.
        outline.DragEdge(view, previousX, previousY, x, y, &nodes[index],
                         &nodes[(index + 1) % count], false);
        RecomputeBounds();
        return resultIndex >= 0 ? &outline.GetPrimaryPoints()[resultIndex] : node;
    }
    if (!free && count == 4 && outline.IsRectangle()) {
        // The dragged side is kept parallel to the opposite one, a whole number of units
        // away from it.
        nodes = outline.GetPrimaryPoints();
        const int a = index, b = (index + 1) % 4, c = (index + 2) % 4, d = (index + 3) % 4;
        const Vector ab = UnitBetween(nodes[a].position, nodes[b].position);
        const Vector ad = UnitBetween(nodes[a].position, nodes[d].position);
        Vector fourth = nodes[b].position;
        fourth.Add(Between(nodes[a].position, nodes[d].position));
        // Square at a, and with b + (d - a) landing on c. For a (0, 0), b (4, 0), c (4, 3) and d
        // (0, 3) the sum is (4, 3), so the test passes.
        if (std::fabs(ab.Dot(ad)) < kSquareCosine &&
            fourth.Distance(nodes[c].position) < kCornerTolerance) {
            const Vector side = UnitBetween(nodes[d].position, nodes[a].position);
            const Vector mouse = outline.ScreenToPlane(view, x, y);
            if (mouse.x != Outline::kNoIntersection) {
                // Rounds to the nearest whole unit, measured from the fixed side: 3.6 gives 4 and
                // -0.3 gives 0. A result below zero would carry the side past the opposite one and
                // is ignored.
                const double distance =
                    std::floor(Between(nodes[d].position, mouse).Dot(side) + 0.5);
                if (distance >= 0.0) {
                    const Vector savedA = nodes[a].position, savedB = nodes[b].position;
                    nodes[a].position.Set(Along(nodes[d].position, side, distance));
                    nodes[b].position.Set(Along(nodes[c].position, side, distance));
                    outline.Refresh();
                    // Takes back only the rounding; the drag itself was found valid above and
                    // stays.
                    if (!IsPositionValid()) {
                        nodes[a].position.Set(savedA);
                        nodes[b].position.Set(savedB);
                        outline.Refresh();
                    }
                }
            }
        }
    }
    RecomputeBounds();
    return resultIndex >= 0 ? &outline.GetPrimaryPoints()[resultIndex] : node;
}

// Turns the slab by the angle between the arms from the centre to the two points, about the axis
// square to both. Nodes go first, then the children by the same axis, angle and centre.
void BaseSlab::RotateSlab(const Vector& from, const Vector& to, const Vector& centre) {
    if (IsLocked()) return;
    const Vector a = Between(centre, from);
    const Vector b = Between(centre, to);
    const double lengths = a.Length() * b.Length();
    // Written as a negation so that NaN is refused along with a zero-length arm.
    if (!(lengths > 0.0) || !std::isfinite(lengths)) return;
    // Rounding can push the quotient slightly past 1, where acos would give NaN.
    const double cosine = std::clamp(a.Dot(b) / lengths, -1.0, 1.0);
    // The minus sign belongs with the order of the cross product below; changing one without the
    // other reverses the turn.
    double angle = -std::acos(cosine);
    if (std::isnan(angle)) angle = 0.0;
    if (angle == 0.0) return;
    Vector axis;
    axis.Cross(a, b);
    axis.Normalize();
    if (axis.Length() == 0.0) {
        // A half turn has no plane of its own: turn about the upright through the
        // centre, or across the slab's normal when the arm itself stands upright.
        Vector up(0.0, 1.0, 0.0);
        Vector arm = a;
        arm.Normalize();
        axis = up;
        const double along = up.Dot(arm);
        // Takes out the part of the upright that lies along the arm. For an arm of (0.6, 0.8, 0)
        // that part is 0.8, leaving (-0.48, 0.36, 0), which is square to the arm.
        axis.Offset(-arm.x * along, -arm.y * along, -arm.z * along);
        axis.Normalize();
        if (axis.Length() == 0.0) {
            axis.Cross(arm, outline.normal);
            axis.Normalize();
        }
        // Refused before a node has moved, so the slab is left as it was.
        if (axis.Length() == 0.0) {
            TraceWrite("Slab turn refused: no axis to turn about");
            return;
        }
    }
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < outline.GetPrimaryCount(); ++i) {
        Vector p = Between(centre, nodes[i].position);
        p.RotateAboutAxis(angle, axis);
        p.Add(centre);
        nodes[i].position.Set(p);
    }
    outline.Refresh();
    outline.ComputeNormal();
    // Comes before the loop, so linked children are dealt with before the rest are turned along
    // with the slab.
    DetachLinkedChildren(true);
    for (LinkedList* list : {&inSlabList, &onSlabList, &holeList})
        for (LinkedListObject* n = list->GetHead(); n; n = n->GetNext())
            if (auto* child = dynamic_cast<SlabChild*>(n))
                child->TurnWithParent(axis, angle, centre);
    RecomputeBounds();
}

// Looks through the walls for the accepted corner closest to the given point. The corner argument
// is written only when one is found, so it must not be read after a false result.
bool BaseSlab::NearestWallCorner(const Vector& from, double reach,
                                 const std::function<bool(const Vector&)>& accepts,
                                 Vector& corner) {
    BaseControl* control = theControl();
    if (!control) return false;
    // Starting from the reach makes it a strict limit: with a reach of 5, corners at 5 and 7 are
    // passed over and one at 3 is taken.
    double best = reach;
    LinkedListIterator it(control->scene);
    it.LockList();
    for (LinkedListObject* object = it.First(); !it.IsDone(); object = it.Next()) {
        auto* wall = dynamic_cast<Wall*>(object);
        if (!wall || !wall->HasWallShape()) continue;
        const Outline& wallOutline = wall->GetOutline();
        const OutlinePoint* corners = wallOutline.GetPrimaryPoints();
        // Corners before the wall's end index are not candidates.
        for (int i = wall->GetWallEndIndex(); i < wallOutline.GetPrimaryCount(); ++i) {
            const Vector& candidate = corners[i].position;
            if (!accepts(candidate)) continue;
            const double d = candidate.Distance(from);
            if (d < best) {
                best = d;
                corner = candidate;
            }
        }
    }
    // The loop has no early return, so the lock taken above is released on each path.
    it.UnlockList();
    return best < reach;
}
