/*
 * Keeps a molding on a slab: on one of its two faces or along one outline edge. AttachToSlab
 * records the surface and the edge index, and RebuildPlane derives from them the parent plane in
 * which the ends are dragged. Handle drags change the ends or the profile, then bring linked
 * neighbours along and may look for new ones nearby. The plane depends on the start point, so code
 * that moves the molding as a whole has to rebuild it afterwards. Undo steps belong to the slab,
 * which also lists the molding.
 */
#include "slabs/SlabMolding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "geometry/Matrix.h"
#include "geometry/ViewProjection.h"
#include "interaction/MouseHandler.h"
#include "model/Part.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/ParametricShape.h"

namespace {

constexpr double kRadiansToDegrees = 57.29577951308;

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}
Vector AddScaled(const Vector& a, const Vector& b, double s) {
    return Vector(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}
double Dot3(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector Cross3(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
Vector Unit(const Vector& v) {
    const double l = std::sqrt(Dot3(v, v));
    // The negated test also catches NaN. Callers get a zero vector for a direction that does not
    // exist, and SnapAngle and ClampToSlabEdges style checks rely on plain numbers instead of a
    // division by zero.
    if (!(l > 0.0)) return Vector(0.0, 0.0, 0.0);
    return Vector(v.x / l, v.y / l, v.z / l);
}
bool IsZero(const Vector& v) {
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}
}  // namespace

SlabMolding::SlabMolding(bool skipDefaultTexture) : BaseMolding(skipDefaultTexture) {}

SlabMolding::~SlabMolding() {
    // The profile's loader may call back into this molding: it goes first.
    DropShape();
}

void SlabMolding::SetParent(BaseSlab* slab) {
    SlabChild::SetParent(slab);
}

// ---- undo goes to the parent --------------------------------------------------------

void SlabMolding::BeginUndoStep() {
    if (parent) parent->BeginUndoStep();
}

void SlabMolding::EndUndoStep() {
    if (parent) parent->EndUndoStep();
}

void SlabMolding::CancelUndoStep() {
    if (parent) parent->CancelUndoStep();
}

// ---- keys ---------------------------------------------------------------------------

void SlabMolding::WriteKeyData() {
    delete element;
    // The sublist is built anew on each call, so the one from the last call is freed first. The
    // surface number goes out as decimal text, 1001 as "1001.000000".
    element = new KeyDataSublist("SlabMolding");
    KeyDataList& keys = *element->GetChildren();
    keys.AddString("SlabMolding", "yes");
    char text[32];
    std::snprintf(text, sizeof text, "%3.6f", static_cast<double>(parentSurface));
    keys.AddString("parentSurface", text);
    WriteMoldingKeys(keys);
}

bool SlabMolding::ReadKeyData(KeyDataList& keys) {
    BaseMolding::ReadKeyData(keys);
    double value = 0.0;
    if (ReadFiniteDouble(keys, "parentSurface", value)) {
        // Compared as a double before the cast: 1000.5 would otherwise be cut to 1000 and pass.
        // Any other value leaves the surface as it was, and reading still succeeds.
        if (value == 1000.0 || value == 1001.0 || value == 1002.0)
            parentSurface = static_cast<int32_t>(value);
        else
            theTrace().WriteFormat("Slab molding: surface %g is not one of the slab's", value);
    }
    return true;
}

void SlabMolding::RelinkAll(LinkedList& list) {
    (void)list;
    // The list passed in is ignored; partners are looked up among the moldings of the parent slab.
    if (!parent) return;
    BaseMolding::RelinkAll(parent->GetMoldingList());
}

// ---- attachment and plane -----------------------------------------------------------

void SlabMolding::AttachToSlab(BaseSlab* slab, Part* face, OutlineEdge* edge) {
    // The parent, the surface and the edge index must be set before RebuildPlane, which reads all
    // three. A face that is neither the inside nor the outside surface, or no face at all, counts
    // as the edge surface.
    if (!PRECONDITION(slab != nullptr, "No slab to attach to")) return;
    SlabChild::SetParent(slab);
    if (face && face == slab->GetSurface(BaseSlab::kInsideSurface))
        parentSurface = BaseSlab::kInsideSurface;
    else if (face && face == slab->GetSurface(BaseSlab::kOutsideSurface))
        parentSurface = BaseSlab::kOutsideSurface;
    else
        parentSurface = BaseSlab::kEdgeSurface;
    // Stays -1 when no edge is given or the slab's outline does not have it; RebuildPlane then
    // works from the face instead.
    edgeIndex = -1;
    if (edge) {
        Outline& outline = slab->GetOutline();
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        for (int i = 0; i < outline.GetPrimaryCount(); ++i)
            if (nodes[i].edge == edge) {
                edgeIndex = i;
                break;
            }
    }
    RebuildPlane();
    // Attaching again to the same slab must not list the molding twice.
    if (!slab->GetMoldingList().Contains(this)) slab->AddMolding(this);
}

void SlabMolding::RebuildPlane() {
    if (!parent) return;
    Outline& outline = parent->GetOutline();
    const int count = outline.GetPrimaryCount();
    if (count <= 0) return;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    Vector normal = Unit(outline.normal);
    Vector point;
    // On a face, the plane lies half the thickness along the normal from the start point, or from
    // the first corner while the start is still all zeros. With thickness 10, the first corner at
    // z = 0 and slab normal (0, 0, 1), the outside surface flips the normal to (0, 0, -1) and puts
    // the plane at z = -5.
    if (edgeIndex < 0 || edgeIndex >= count) {
        if (parentSurface == BaseSlab::kOutsideSurface) normal = Vector(-normal.x, -normal.y, -normal.z);
        const double distance = parent->GetThickness() * 0.5;
        point = IsZero(GetBegin()) ? nodes[0].position : GetBegin();
        point = AddScaled(point, normal, distance);
    } else {
        const Vector a = nodes[edgeIndex].position;
        // The last edge runs back to the first corner: index 3 of 4 ends at corner 0.
        const Vector b = nodes[(edgeIndex + 1) % count].position;
        const Vector along = Unit(Sub(b, a));
        // The normal lies in the slab's own plane, across the edge: an edge along (1, 0, 0) on a
        // slab with normal (0, 0, 1) gives (0, -1, 0). On a roof its vertical part is dropped, so
        // the plane stands upright however steep the roof is.
        normal = Unit(Cross3(along, normal));
        if (parent->HasType(TypeBit::kRoof)) {
            normal.y = 0.0;
            normal = Unit(normal);
        }
        point = IsZero(GetBegin()) ? a : GetBegin();
    }
    Vector plane = normal;
    // Makes n.p + w zero for points on the plane; Reattach reads w as that offset.
    plane.w = -Dot3(normal, point);
    SetParentPlane(plane, point);
}

// ---- path points --------------------------------------------------------------------

void SlabMolding::MovePathPoint(int which, int x, int y, bool snap) {
    if (!parent) return;
    MovePathPointTo(which, ScreenToParentPlane(x, y), snap);
}

// Moves one end while the other stays. Snapping turns the run to a stepped angle first and then
// rounds its length, with the direction read again in between. A length of 12.4 becomes 12 and
// 12.5 becomes 13. Ends that coincide have no direction, so they are not snapped.
void SlabMolding::MovePathPointTo(int which, const Vector& point, bool snap) {
    if (!parent) return;
    SetEndPoint(which, point);
    if (snap && GetBegin().Distance(GetEnd()) > 0.0) {
        SnapAngle(which);
        const int fixed = which == kBegin ? kEnd : kBegin;
        const Vector from = GetEndPoint(fixed);
        Vector d = Unit(Sub(GetEndPoint(which), from));
        const double length = std::floor(GetBegin().Distance(GetEnd()) + 0.5);
        SetEndPoint(which, AddScaled(from, d, length));
    }
    LinkNeighbours();
    MarkDirty();
    GetSizeText(which == kBegin ? static_cast<PickableObject*>(&begin) : &end);
}

void SlabMolding::SnapAngle(int which) {
    if (!parent) return;
    const Vector parentNormal = Unit(parent->GetOutline().normal);
    const Vector planeNormal(parentPlane.x, parentPlane.y, parentPlane.z);
    Vector reference;
    // The angle is measured from a direction that suits the surface. When the two normals are
    // within about 11 degrees of each other, the molding is on a face and the slab's U direction
    // serves. On a roof's edge it is the line in which the two planes meet, and on other edges the
    // slab's normal.
    if (std::fabs(Dot3(parentNormal, planeNormal)) > 0.98)
        reference = Unit(parent->GetUVector());
    else if (parent->HasType(TypeBit::kRoof))
        reference = Unit(Cross3(planeNormal, parentNormal));
    else
        reference = parentNormal;
    // Without a direction to measure from there is nothing to snap to.
    if (Dot3(reference, reference) == 0.0) return;
    const int fixed = which == kBegin ? kEnd : kBegin;
    const Vector from = GetEndPoint(fixed);
    const Vector moving = GetEndPoint(which);
    const double length = from.Distance(moving);
    const Vector d = Unit(Sub(moving, from));
    double cosine = Dot3(d, reference);
    // Rounding can push the product of two unit vectors slightly past 1, where acos gives NaN.
    if (cosine > 1.0) cosine = 1.0;
    if (cosine < -1.0) cosine = -1.0;
    // A whole angle computed a hair below itself still counts as whole.
    const double degrees = std::acos(cosine) * kRadiansToDegrees + 7.0 + 1e-9;
    if (!std::isfinite(degrees)) return;
    // The 7 degrees added above make the cut to a multiple of 15 act as rounding: 23 degrees
    // becomes 30 and snaps to 30, while 22 becomes 29 and snaps to 15.
    int snapped = (static_cast<int>(degrees) / 15) * 15;
    // acos only yields 0 to 180 degrees, so the side on which the end lies comes from the cross
    // product against the plane's normal.
    if (Dot3(Cross3(d, reference), planeNormal) < 0.0) snapped = -snapped;
    // The program's turn about an axis (the sign above is taken for it): the end stays
    // on the side it was dragged to.
    Vector turned = reference;
    turned.RotateAboutAxis(snapped / kRadiansToDegrees, Unit(planeNormal));
    // The length from before the turn is used, so snapping the angle does not change it.
    SetEndPoint(which, AddScaled(from, turned, length));
    LinkNeighbours();
    MarkDirty();
}

void SlabMolding::ClampToSlabEdges(bool) {
    // Applies only to a molding on an edge. Each free end is dropped onto the edge's line and held
    // between its corners: on an edge from 0 to 100, an end at 130 has t = 1.3, is cut to 1 and
    // lands at 100.
    if (!parent || edgeIndex < 0) return;
    Outline& outline = parent->GetOutline();
    const int count = outline.GetPrimaryCount();
    if (edgeIndex >= count) return;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector a = nodes[edgeIndex].position;
    const Vector b = nodes[(edgeIndex + 1) % count].position;
    const Vector ab = Sub(b, a);
    const double length2 = Dot3(ab, ab);
    if (!(length2 > 0.0)) return;
    for (int which : {kBegin, kEnd}) {
        // A linked end stays where it is, since moving it would pull the joint apart.
        if (GetLinked(which)) continue;
        const Vector p = GetEndPoint(which);
        double t = Dot3(Sub(p, a), ab) / length2;
        if (t < 0.0) t = 0.0;
        if (t > 1.0) t = 1.0;
        SetEndPoint(which, AddScaled(a, ab, t));
    }
    LinkNeighbours();
}

// ---- moves --------------------------------------------------------------------------

void SlabMolding::MoveBy(const Vector& offset) {
    Translate(offset);
    // The plane is built from the start point, which has just moved.
    RebuildPlane();
}

void SlabMolding::MoveWithLinks(const Vector& offset) {
    MoveBy(offset);
    LinkNeighbours();
}

void SlabMolding::MoveChain(const Vector& offset) {
    // Each molding of the chain once: walk both ways until the chain ends or comes back.
    std::vector<BaseMolding*> seen{this};
    auto visited = [&](BaseMolding* m) {
        for (BaseMolding* s : seen)
            if (s == m) return true;
        return false;
    };
    for (int direction : {kBegin, kEnd}) {
        BaseMolding* previous = this;
        BaseMolding* next = GetLinked(direction);
        while (next && !visited(next)) {
            seen.push_back(next);
            // Moldings may be joined begin to begin or end to end, so the way onward is whichever
            // end does not lead back to the molding just left.
            BaseMolding* after =
                next->GetLinked(kBegin) == previous ? next->GetLinked(kEnd) : next->GetLinked(kBegin);
            previous = next;
            next = after;
        }
    }
    // Moving starts only after the walk is complete, so each molding shifts exactly once, even in
    // a closed ring. Those that are slab moldings also need their plane rebuilt.
    for (BaseMolding* m : seen) {
        m->Translate(offset);
        if (auto* slabMolding = dynamic_cast<SlabMolding*>(m)) slabMolding->RebuildPlane();
    }
}

void SlabMolding::OnCtrlDrag(double distance, double height) {
    auto* wall = dynamic_cast<Wall*>(parent);
    // Works only for a molding on an unlocked wall, with Ctrl held.
    if (!wall || wall->IsLocked()) return;
    if (!MouseHandler::Input().ctrl && !platform::IsKeyDown(platform::VK_CONTROL)) return;
    if (!std::isfinite(distance) || !std::isfinite(height)) return;
    Vector d = Unit(wall->GetDirection());
    // The distance runs along the wall in the ground plane and the height straight up; any
    // vertical part of the wall's direction is left out.
    Vector move(d.x * distance, height, d.z * distance);
    MoveWithLinks(move);
    MarkDirty();
}

void SlabMolding::Reattach() {
    if (!PRECONDITION(parent != nullptr, "No parent exists")) return;
    RebuildPlane();
    const Vector n(parentPlane.x, parentPlane.y, parentPlane.z);
    const Outline& outline = parent->GetOutline();
    if (outline.GetPrimaryCount() <= 0) return;
    const Vector first = outline.GetPrimaryPoints()[0].position;
    // The bracket adds the thickness to the first corner's signed distance from the plane, and the
    // two minus signs cancel in the move. On a face with thickness 10 and a start 2 from the
    // middle plane, RebuildPlane puts the plane at 7, the corner's distance is -7 and s is -3. The
    // molding moves 3 along the normal, and its start ends at 5, half the thickness.
    const double s = -(parent->GetThickness() + Dot3(n, first) + parentPlane.w);
    const Vector move(-n.x * s, -n.y * s, -n.z * s);
    Translate(move);
    RebuildPlane();
    MarkDirty();
}

// ---- links --------------------------------------------------------------------------

void SlabMolding::LinkToNeighbours(LinkedList& list, bool startOnly) {
    // Finds the nearest free end of another molding for each free end of this one. Links are made
    // only after the whole list is scanned, so both searches see the same state.
    BaseMolding* bestStart = nullptr;
    int bestStartEnd = 0;
    double startDistance = kLinkReach;
    BaseMolding* bestEnd = nullptr;
    int bestEndEnd = 0;
    double endDistance = kLinkReach;
    for (LinkedListObject* node = list.GetHead(); node; node = node->GetNext()) {
        auto* other = dynamic_cast<BaseMolding*>(node);
        if (!other || other == this || !CanLinkTo(*other)) continue;
        for (int theirs : {kBegin, kEnd}) {
            if (other->GetLinked(theirs)) continue;
            const Vector& p = other->GetEndPoint(theirs);
            if (!GetLinked(kBegin)) {
                const double d = GetBegin().Distance(p);
                // The comparison is strict: an end exactly kLinkReach away is not taken, and of
                // two equally near ends the first in the list wins.
                if (d < startDistance) {
                    startDistance = d;
                    bestStart = other;
                    bestStartEnd = theirs;
                }
            }
            if (!startOnly && !GetLinked(kEnd)) {
                const double d = GetEnd().Distance(p);
                if (d < endDistance) {
                    endDistance = d;
                    bestEnd = other;
                    bestEndEnd = theirs;
                }
            }
        }
    }
    if (bestStart) LinkTo(bestStart, kBegin, bestStartEnd);
    // Both ends may have chosen the same foreign end, which can hold just one link; the start then
    // keeps it. Two different ends of one molding are allowed.
    if (bestEnd && !(bestEnd == bestStart && bestEndEnd == bestStartEnd)) LinkTo(bestEnd, kEnd, bestEndEnd);
}

void SlabMolding::SnapToNeighbours(bool startOnly) {
    BaseControl* control = theControl();
    if (!control || !control->baseMoldingState.GetBoolean(0) || !parent) return;
    // The own slab goes first, and ends linked there are passed over in the next lists. On a wall
    // the moldings of the joined walls follow, so that a run can continue around the corner.
    LinkToNeighbours(parent->GetMoldingList(), startOnly);
    if (auto* wall = dynamic_cast<Wall*>(parent)) {
        for (Wall* joined : {wall->GetLinkedBegin(), wall->GetLinkedEnd()}) {
            if (joined && joined != wall) LinkToNeighbours(joined->GetMoldingList(), startOnly);
        }
    }
}

// ---- handle drags -------------------------------------------------------------------

bool SlabMolding::ScreenToPlane(int x, int y, const Vector& normal, const Vector& point,
                                Vector& out) const {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    if (!window) return false;
    ViewProjection view;
    for (int i = 0; i < 4; ++i) view.viewport[i] = window->viewportCache[i];
    view.modelView = Matrix(window->modelViewCache.get());
    view.projection = Matrix(window->projectionCache.get());
    // Mouse y counts from the top and the projection's from the bottom: in a view 600 high, y =
    // 100 becomes 500.
    const double wy = view.viewport[3] - y;
    Vector nearPoint, farPoint;
    if (!view.Unproject(x, wy, 0.0, nearPoint) || !view.Unproject(x, wy, 1.0, farPoint))
        return false;
    const Vector ray = Unit(Sub(farPoint, nearPoint));
    const Vector n = Unit(normal);
    // Within 15 degrees of edge-on the mapping runs away.
    const double c = std::fabs(Dot3(ray, n));
    if (std::asin(std::min(1.0, c)) < 0.2617993877991494) return false;
    // The ray has unit length, so t is the distance from the near point to the plane. The angle
    // test above keeps the divisor well away from zero; a zero normal fails that test too.
    const double t = Dot3(n, Sub(point, nearPoint)) / Dot3(n, ray);
    if (!std::isfinite(t)) return false;
    out = AddScaled(nearPoint, ray, t);
    return true;
}

void SlabMolding::DragPoint(int x, int y, int previousX, int previousY, int hits,
                            const Vector&, bool constrain, int axisMode) {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    if (!window) return;
    PickableObject* picked = window->GetPickedObject(hits);
    // The molding's own surface is the molding: the body was pressed.
    if (auto* part = dynamic_cast<BasePart*>(picked); part && part->GetOwnerObject() == this)
        picked = this;
    DragPicked(x, y, previousX, previousY, picked, constrain, axisMode);
}

// Sorts the drag by what was picked: an end, a width handle, a height or lift handle, or the body.
// An end goes to the pointer's position; the other cases work from the step between the old and
// the new position, so they add up from call to call.
void SlabMolding::DragPicked(int x, int y, int oldX, int oldY, PickableObject* picked, bool snap,
                             int selector) {
    if (!parent || !picked) return;
    BaseControl* control = theControl();
    const Vector planeNormal(parentPlane.x, parentPlane.y, parentPlane.z);
    const Vector middle = GetBegin().Midpoint(GetEnd());
    if (picked == &begin || picked == &end) {
        MovePathPoint(picked == &begin ? kBegin : kEnd, x, y, snap);
        if (snap) SnapToNeighbours(false);
    } else if (picked == &widthHandles[0] || picked == &widthHandles[1]) {
        const Vector side = Unit(Cross3(Direction(), planeNormal));
        Vector a, b;
        double d = 0.0;
        if (ScreenToPlane(x, y, side, middle, a) && ScreenToPlane(oldX, oldY, side, middle, b))
            d = Dot3(Sub(a, b), side);
        else
            d = (y - oldY) * 0.3333333333333333;
        if (picked == &widthHandles[1]) d = -d;
        if (shape) {
            const double width = shape->GetRadius1();
            // An irregular profile has no width to set, so it is scaled in both directions: a
            // width of 10 with d = 2 gives a factor of 1.2. Other profiles get the new width as
            // parameter 1.
            if (shape->GetType() == ParametricShape::kIrregular) {
                if (width > 0.0) ScaleProfile(d / width + 1.0, d / width + 1.0);
            } else {
                SetProfileParameter(width + d, 1);
            }
        }
        MoveWithLinks(Vector(side.x * d, side.y * d, side.z * d));
        if (snap) {
            SnapToNeighbours(false);
        } else {
            Unlink(kBegin);
            Unlink(kEnd);
        }
        MarkDirty();
    } else if (picked == &heightHandles[0] || picked == &heightHandles[1] ||
               (control && picked == &control->liftHandle)) {
        const bool distance = control && picked == &control->liftHandle;
        Vector a, b;
        double d = 0.0;
        const bool mapped = ScreenToPlane(x, y, planeNormal, middle, a) &&
                            ScreenToPlane(oldX, oldY, planeNormal, middle, b);
        if (mapped)
            d = Dot3(Sub(a, b), planeNormal);
        else
            d = (x - oldX) * 0.3333333333333333;
        if (!distance && shape) {
            const double depth = shape->GetRadius0();
            const bool second = mapped && picked == &heightHandles[1];
            SetProfileParameter(second ? depth - d : depth + d, 0);
        }
        // The lift handle shifts the whole linked chain along the plane's normal and leaves the
        // profile's depth alone; the height handles change only the depth.
        if (distance) MoveChain(Vector(planeNormal.x * d, planeNormal.y * d, planeNormal.z * d));
        MarkDirty();
    } else if (picked == this && MouseHandler::Input().alt && shape) {
        // Each call scales by a fixed 2 percent, whatever the length of the step: down the screen
        // grows the profile, up or level shrinks it.
        const double f = (y - oldY) <= 0 ? 0.98 : 1.02;
        ScaleProfile(f, f);
    } else if (picked == this) {
        Vector move = Sub(ScreenToParentPlane(x, y), ScreenToParentPlane(oldX, oldY));
        // An axis choice counts only while snapping on a face: selector 1 keeps the part of the
        // move along the slab's U direction, other nonzero values the part across it.
        if (snap && selector != 0 && parentSurface != BaseSlab::kEdgeSurface) {
            Vector axis = Unit(parent->GetUVector());
            if (selector != 1) axis = Unit(Cross3(axis, planeNormal));
            const double along = Dot3(move, axis);
            move = Vector(axis.x * along, axis.y * along, axis.z * along);
        }
        bool linked = false;
        for (int which : {kBegin, kEnd}) {
            BaseMolding* other = GetLinked(which);
            if (!other) continue;
            linked = true;
            const Vector dir = other->Direction();
            const double across = Dot3(move, dir);
            if (std::fabs(across) < 0.01) continue;
            // The end slides along its neighbour's line just far enough to cover the whole move in
            // the move's direction. For a move of (3, 0, 0) and a direction of (0.6, 0.8, 0),
            // across is 1.8 and scale is 9 / 1.8 = 5, so the end shifts by (3, 4, 0). A neighbour
            // nearly square to the move is skipped above, as the slide would grow without limit.
            const double scale = Dot3(move, move) / across;
            SetEndPoint(which, AddScaled(GetEndPoint(which), dir, scale));
        }
        // The linked ends are already placed, so moving the whole molding too would count the step
        // twice. MoveWithLinks is still called with zero, to rebuild the plane and update the
        // neighbours.
        if (linked) move = Vector(0, 0, 0);
        MoveWithLinks(move);
        if (snap) {
            SnapToNeighbours(false);
        } else {
            Unlink(kBegin);
            Unlink(kEnd);
        }
    }
    GetSizeText(picked);
}

// ---- copies, drawing, texts ---------------------------------------------------------

RenderableObject* SlabMolding::Clone() {
    RenderLockScope hold;
    auto* copy = new SlabMolding(false);
    RestoreInto(*copy, false, false);
    copy->parentSurface = parentSurface;
    copy->edgeIndex = edgeIndex;
    // Sets the parent without entering the copy in the slab's list; CloneChild does that when
    // asked to attach.
    copy->SlabChild::SetParent(parent);
    // The copy starts unlinked.
    copy->linkedBeginId = copy->linkedEndId = -1;
    copy->Unlink(kBegin);
    copy->Unlink(kEnd);
    return copy;
}

RenderableObject* SlabMolding::CloneChild(bool offset, bool attach) {
    RenderLockScope hold;
    RenderableObject* copy = Clone();
    if (attach && parent) parent->AddMolding(copy);
    // The copy keeps the old place and this molding steps aside, across its run in the slab's
    // plane. The step is twice the width plus 3: a width of 4 gives 11.
    if (offset && parent) {
        Vector aside = Unit(Cross3(Direction(), parent->GetOutline().normal));
        const double width = shape ? shape->GetRadius1() : 0.0;
        const double step = 2.0 * width + 3.0;
        MoveWithLinks(Vector(aside.x * step, aside.y * step, aside.z * step));
        MarkDirty();
    }
    return copy;
}

void SlabMolding::Render() {
    // Without a profile there is nothing to draw.
    if (!shape) return;
    BaseMolding::Render();
}

bool SlabMolding::GetSizeText(PickableObject* handle) {
    BaseControl* control = theControl();
    if (control && handle == &control->liftHandle && parent) {
        const Outline& outline = parent->GetOutline();
        if (outline.GetPrimaryCount() <= 0) return false;
        const Vector n(parentPlane.x, parentPlane.y, parentPlane.z);
        // Takes the start point's distance from the first corner along the plane's normal, less
        // half of GetSizeX: 8 away with a size of 10 shows 3. The outer fabs keeps the figure
        // positive when the start lies less than that half away.
        const double distance =
            std::fabs(std::fabs(Dot3(n, GetBegin()) - Dot3(n, outline.GetPrimaryPoints()[0].position)) -
                      parent->GetSizeX() * 0.5);
        ShowLengthInStatusBar("Distance : ", distance, kNoSecondLength);
        return true;
    }
    return BaseMolding::GetSizeText(handle);
}

// ---- menu ---------------------------------------------------------------------------

void SlabMolding::BuildPropertyMenu(platform::Menu& menu) {
    BaseMolding::BuildPropertyMenu(menu);
    menu.AppendItem(kReattach, "Reattach To Parent Slab");
    menu.AppendSeparator();
}

bool SlabMolding::ProcessPropertyMenu(uint32_t id) {
    if (!PRECONDITION(parent != nullptr, "SlabMolding :: ProcessPropertyMenu"))
        return BaseMolding::ProcessPropertyMenu(id);
    // Held in a local, so the step is closed on the slab it was opened on, even after the molding
    // has been removed from it.
    BaseSlab* slab = parent;
    // The slab's step of a menu command is open already (other objects picked with the
    // molding act on the same command): it stays open for them, and its opener ends it.
    const bool ownStep = !slab->HasOpenStep();
    if (ownStep) slab->BeginUndoStep();
    if (id == 104) {
        BaseControl* control = theControl();
        if (control) control->ReleaseHandles();
        // A locked parent keeps its molding: nothing is freed that the slab still lists.
        if (!slab->RemoveChild(this, false)) {
            slab->CancelUndoStep();
            return true;
        }
        // Links are cut only after the slab has let the molding go, so a refused removal leaves
        // the chain intact.
        Unlink(kBegin);
        Unlink(kEnd);
        slab->EndUndoStep();
        // Freed by the render thread, never inside its own handler.
        if (control) {
            RenderLockScope hold(*control);
            // From here on the render thread may free the molding, so no member is touched after
            // the lock is released.
            control->deletedObjects.Append(this);
        }
        return true;
    }
    bool handled = true;
    if (id == kReattach)
        Reattach();
    else
        handled = BaseMolding::ProcessPropertyMenu(id);
    slab->MarkDirty();
    if (ownStep) slab->EndUndoStep();
    return handled;
}
