/*
 * Keeps a roof consistent: a footprint of four nodes, two peaks joined by a ridge, and up to four
 * planes between them. Footprint and peaks are the source. An edit changes them first, then
 * UpdateRoofs() copies the peaks into the planes, adds or drops hip planes and has FitPlane() tilt
 * each one. The group holds plain pointers to planes that live in the scene, so a plane that goes
 * must leave its slot. While the group moves planes itself, `moveGuard` stops MoveWithPlane() from
 * moving the group again.
 */
#include "building/RoofGroup.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "building/Roof.h"
#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "geometry/ViewProjection.h"
#include "model/SceneView.h"
#include "platform/Menu.h"
#include "render/Window.h"

namespace {

constexpr const char* kIdKey = "transactionObjectId";
constexpr const char* kRemovedIdKey = "removedTransactionId";
constexpr double kHandleRadius = 5.0;
// Footprints narrower than this make no planes.
constexpr double kSmallestSide = 0.01;

// The outline nodes of each plane: footprint nodes 0..3, 4 = L, 5 = R; the starred
// nodes are constrained.
struct PlaneNode {
    int source;
    bool constrained;
};
constexpr int kLeft = 4;
constexpr int kRight = 5;
// Rows 0 and 1 are the main planes on the edges 0-1 and 2-3, rows 2 and 3 the left and right hip
// triangles, ended by a source of -1. Row 1 starts at corner 2, so its node 1 is R and its node 2
// is L, the reverse of row 0. The node numbers written out in UpdateRoofs() and
// MovePlanesWithEdge() rely on this order.
constexpr PlaneNode kPlaneNodes[4][4] = {
    {{0, false}, {kLeft, false}, {kRight, true}, {1, false}},
    {{2, false}, {kRight, true}, {kLeft, false}, {3, false}},
    {{3, false}, {kLeft, true}, {0, true}, {-1, false}},
    {{1, false}, {kRight, true}, {2, true}, {-1, false}},
};

Vector Midpoint(const Vector& a, const Vector& b) {
    return Vector((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5);
}

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector Unit(Vector v) {
    v.Normalize();
    return v;
}

bool Finite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void DrawSphereAt(BaseControl& control, const Vector& at, double radius) {
    glPushMatrix();
    glTranslated(at.x, at.y, at.z);
    control.DrawSelectionSphere(radius);
    glPopMatrix();
}

}  // namespace

// ---- Construction -------------------------------------------------------------------

void RoofGroup::Init() {
    // The slots must be null before anything else runs: CreatePlane() skips a filled slot, and the
    // destructor follows each pointer that is not null.
    for (Roof*& plane : planes) plane = nullptr;
    for (uint8_t& allowed : allowRoof) allowed = 1;
    moveGuard = 0;
    windingFlag = 0;
    pitchRatio = kPitchRatio;
}

RoofGroup::RoofGroup() {
    Init();
    for (int i = 0; i < 4; ++i) initialOutline.InsertPoint(Vector(), i, false);
    // Counts as created, so UpdatePeakCenter() builds no planes here. ReadKeyData() can then fill
    // the slots from a record.
    roofsCreated = 1;
    wireframeMode = 0;
    BaseControl* control = theControl();
    // Half the default thickness, or half of 6.0 when there is no control. Render() lowers the
    // wireframe by this much.
    polygonYOffset = control ? control->roofState.GetDouble(0) * 0.5 : 3.0;
}

RoofGroup::RoofGroup(Vector& point) {
    // Snapping comes first so that the four corners and the three peaks all start on the same
    // snapped point.
    SnapToWallCorner(point);
    Init();
    for (int i = 0; i < 4; ++i) initialOutline.InsertPoint(point, i, false);
    roofPeakLeft.position = point;
    roofPeakRight.position = point;
    roofPeakCenter.position = point;
    // The footprint has no area yet: DragHandle() pulls corner 2 away from this point while
    // drawing. The planes wait for UpdatePeakCenter(), and until then the wireframe stands for the
    // roof.
    roofsCreated = 0;
    wireframeMode = 1;
    BaseControl* control = theControl();
    polygonYOffset = control ? control->roofState.GetDouble(0) * 0.5 : 3.0;
    RecomputeBounds();
}

RoofGroup::RoofGroup(const Vector corners[4], double rise, double eaveOverhang,
                     double leftOverhang, double rightOverhang, bool hipLeft, bool hipRight,
                     double hipInset) {
    Init();
    BaseControl* control = theControl();
    polygonYOffset = control ? control->roofState.GetDouble(0) * 0.5 : 3.0;
    for (int i = 0; i < 4; ++i) initialOutline.InsertPoint(corners[i], i, false);
    initialOutline.ComputeNormal();
    if (initialOutline.normal.y < 0.0) {
        // Counter-clockwise from above, the ridge still along P0-P1: the order reverses
        // and P3 becomes P0.
        for (int i = 0; i < 4; ++i) SetCorner(i, corners[3 - i]);
        initialOutline.ComputeNormal();
    }
    // The rise is reached at half the span: a span of 200 and a rise of 50 give a slope of 0.5. A
    // span of zero gives a level slope instead of a division by zero.
    const double span = Corner(0).Distance(Corner(3));
    const double slope = span > 0.0 ? rise / (span * 0.5) : 0.0;
    // The ridge over the end edges' midpoints, raised by the rise.
    Vector left = LeftEndMiddle();
    Vector right = RightEndMiddle();
    left.y += rise;
    right.y += rise;
    const Vector along = Unit(Minus(right, left));
    // A hip pulls its peak inward along the ridge by the inset. Without a hip the peak stays over
    // the middle of its end.
    if (hipLeft) left.Offset(along.x * hipInset, 0.0, along.z * hipInset);
    if (hipRight) right.Offset(-along.x * hipInset, 0.0, -along.z * hipInset);
    // The overhangs: the footprint reaches out and drops along the slope.
    const Vector across = Unit(Minus(Corner(3), Corner(0)));
    // With a slope of 0.5 an eave overhang of 12 lowers the corners by 6, which keeps the extended
    // eaves on the line of the slope. The peaks keep their height.
    const double drop = eaveOverhang * slope;
    // Both directions and the four corners are taken before the loop, so moving one corner does
    // not affect the next.
    const Vector p[4] = {Corner(0), Corner(1), Corner(2), Corner(3)};
    for (int i = 0; i < 4; ++i) {
        Vector moved = p[i];
        const double outward = i < 2 ? -eaveOverhang : eaveOverhang;
        moved.Offset(across.x * outward, -drop, across.z * outward);
        const double endward = (i == 0 || i == 3) ? -leftOverhang : rightOverhang;
        moved.Offset(along.x * endward, 0.0, along.z * endward);
        SetCorner(i, moved);
    }
    // A hip's peak moves out with its end, so the inset still counts from the extended end. A peak
    // without a hip is instead put over the new middle of its end, in x and z alone.
    if (hipLeft) left.Offset(-along.x * leftOverhang, 0.0, -along.z * leftOverhang);
    if (hipRight) right.Offset(along.x * rightOverhang, 0.0, along.z * rightOverhang);
    if (!hipLeft) {
        const Vector m = LeftEndMiddle();
        left.x = m.x, left.z = m.z;
    }
    if (!hipRight) {
        const Vector m = RightEndMiddle();
        right.x = m.x, right.z = m.z;
    }
    roofPeakLeft.position = left;
    roofPeakRight.position = right;
    roofsCreated = 0;
    wireframeMode = 0;
    // With `roofsCreated` still 0 this call makes the planes, so the footprint and both peaks must
    // be final by now. The fits that follow tilt the planes and lay out their arrays.
    UpdatePeakCenter();
    for (int i = 0; i < kPlanes; ++i) FitPlane(i);
}

RoofGroup::~RoofGroup() {
    for (Roof*& plane : planes) {
        // The planes are released, not deleted. Clearing their group keeps them from pointing at
        // an object that is gone.
        if (plane) plane->SetGroup(nullptr, 0);
        plane = nullptr;
    }
}

// ---- Footprint helpers --------------------------------------------------------------

Vector RoofGroup::Corner(int i) const {
    // An index outside the footprint gives the zero vector, so a caller that must tell the
    // difference has to check the index itself.
    if (i < 0 || i >= initialOutline.GetPrimaryCount()) return Vector();
    return initialOutline.GetPrimaryPoints()[i].position;
}

void RoofGroup::SetCorner(int i, const Vector& position) {
    if (i < 0 || i >= initialOutline.GetPrimaryCount()) return;
    // The refresh follows each write so that what the outline derives from its nodes matches them.
    // The normal is not part of this: callers that change the shape call ComputeNormal() after
    // their last corner.
    initialOutline.GetPrimaryPoints()[i].position.Set(position);
    initialOutline.Refresh();
}

Vector RoofGroup::LeftEndMiddle() const {
    return Midpoint(Corner(0), Corner(3));
}

Vector RoofGroup::RightEndMiddle() const {
    return Midpoint(Corner(1), Corner(2));
}

int RoofGroup::CountPlanes() const {
    int count = 0;
    for (const Roof* plane : planes) count += plane ? 1 : 0;
    return count;
}

// Null for an empty slot or a node the plane does not have. SetPlaneNode() and OffsetPlaneNode()
// then do nothing, which lets their callers address hip planes without asking whether they exist.
Outline* RoofGroup::PlaneOutlineWith(int plane, int node) const {
    Roof* roof = GetPlane(plane);
    if (!roof) return nullptr;
    Outline& outline = roof->GetOutline();
    if (node < 0 || node >= outline.GetPrimaryCount()) return nullptr;
    return &outline;
}

void RoofGroup::SetPlaneNode(int plane, int node, const Vector& position) {
    Outline* outline = PlaneOutlineWith(plane, node);
    if (!outline) return;
    outline->GetPrimaryPoints()[node].position.Set(position);
    outline->Refresh();
}

void RoofGroup::OffsetPlaneNode(int plane, int node, const Vector& delta) {
    Outline* outline = PlaneOutlineWith(plane, node);
    if (!outline) return;
    outline->GetPrimaryPoints()[node].position.Add(delta);
    outline->Refresh();
}

void RoofGroup::MovePlaneWhole(int plane, const Vector& delta) {
    if (Roof* roof = GetPlane(plane)) roof->MoveSlabBy(delta.x, delta.y, delta.z, true);
}

// ---- Snapping -----------------------------------------------------------------------

bool RoofGroup::SnapToWallCorner(Vector& point) const {
    BaseControl* control = theControl();
    double best = kWallSnapReach;
    // Starts as the point itself, so with no wall corner in reach the point comes back unchanged
    // and the result is false.
    Vector candidate = point;
    if (control) {
        LinkedListIterator it(control->scene);
        it.LockList();
        for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
            auto* wall = dynamic_cast<Wall*>(node);
            if (!wall) continue;
            const BoundingBox& b = wall->GetBoundingBox();
            // Walls that have no part within 6.0 above or below the point are passed over.
            if (!(b.min.y < point.y + 6.0 && b.max.y > point.y - 6.0)) continue;
            const Outline& outline = wall->GetOutline();
            Vector half = outline.normal;
            // Half the thickness along the normal, added and subtracted, leads from the outline to
            // both faces of the wall. The qualified call asks for the slab's own thickness.
            half.Scale(wall->BaseSlab::GetThickness() * 0.5);
            for (int i = 0; i < outline.GetPrimaryCount(); ++i) {
                for (double sign : {1.0, -1.0}) {
                    Vector p = outline.GetPrimaryPoints()[i].position;
                    p.Offset(sign * half.x, sign * half.y, sign * half.z);
                    // The distance is measured in plan, since the height is not taken over from
                    // the wall: the point keeps its own y.
                    const double d = p.HorizontalDistance(point);
                    if (d < best) {
                        best = d;
                        candidate = p;
                    }
                }
            }
        }
        it.UnlockList();
    }
    candidate.y = point.y;
    point = candidate;
    return best < kWallSnapReach;
}

void RoofGroup::SnapEdgeToWall(OutlinePoint* node, const ViewProjection& view, int x, int y) {
    const int index = initialOutline.IndexOfPrimary(node);
    BaseControl* control = theControl();
    if (index < 0 || !control) return;
    const int nextIndex = (index + 1) % 4;
    const Vector e = Unit(Minus(Corner(nextIndex), Corner(index)));
    const Vector p = initialOutline.ScreenToPlane(view, x, y);
    // The pointer's ray can miss the footprint's plane, and then there is no place to snap to.
    if (p.x == Outline::kNoIntersection) return;
    double best = kWallSnapReach;
    Vector target;
    LinkedListIterator it(control->scene);
    it.LockList();
    for (LinkedListObject* object = it.First(); !it.IsDone(); object = it.Next()) {
        auto* wall = dynamic_cast<Wall*>(object);
        if (!wall || !wall->HasWallShape()) continue;
        const BoundingBox& b = wall->GetBoundingBox();
        if (!(b.min.y < p.y + 6.0 && b.max.y > p.y - 6.0)) continue;
        const Vector w = Unit(wall->GetDirection());
        // Both directions have unit length, so the test keeps walls whose cosine with the edge is
        // above 0.9 in size, about 26 degrees either way. The outer fabs accepts a wall that runs
        // the opposite way.
        if (std::fabs(std::fabs(e.Dot(w)) - 1.0) >= 0.1) continue;
        const Outline& outline = wall->GetOutline();
        Vector half = outline.normal;
        half.Scale(wall->BaseSlab::GetThickness() * 0.5);
        for (double sign : {1.0, -1.0}) {
            Vector face = outline.GetPrimaryPoints()[0].position;
            face.Offset(sign * half.x, sign * half.y, sign * half.z);
            Vector projected = face;
            // The foot of the perpendicular from the pointer to the line of the wall's face. The
            // wall counts as endless here, so an edge can also snap to its extension.
            const double t = Minus(p, face).Dot(w);
            projected.Offset(w.x * t, w.y * t, w.z * t);
            const double d = projected.HorizontalDistance(p);
            if (d < best) {
                best = d;
                target = projected;
            }
        }
    }
    it.UnlockList();
    if (best >= kWallSnapReach) return;
    // The level normal of the edge. The edge takes just the part of the offset that lies along it,
    // and both ends take the same shift, so its direction and length stay.
    const Vector n(-e.z, 0.0, e.x);
    const double along = Minus(target, Corner(index)).Dot(n);
    const Vector shift(n.x * along, 0.0, n.z * along);
    Vector a = Corner(index);
    a.Add(shift);
    Vector b = Corner(nextIndex);
    b.Add(shift);
    SetCorner(index, a);
    SetCorner(nextIndex, b);
}

// ---- Planes -------------------------------------------------------------------------

void RoofGroup::UpdatePeakCenter() {
    roofPeakCenter.position = Midpoint(roofPeakLeft.position, roofPeakRight.position);
    // The planes are made on the first call made with a usable footprint. If CreateRoofs() turns
    // the footprint down, the flag stays 0 and a later call tries again.
    if (!roofsCreated) CreateRoofs();
}

bool RoofGroup::CanHaveHipEnd(int end) const {
    if (end != 2 && end != 3) return false;
    if (!allowRoof[end]) return false;
    // An end is hipped when its peak lies inside the footprint's end. With the left end at x 0,
    // the left peak at 20 and the right at 100, `a` is -80 and `b` is 20 along x, so the product
    // is -1600 and the end has a hip. A peak straight above the end gives 0 on a level ridge,
    // which makes a gable.
    const Vector& peak = end == 2 ? roofPeakLeft.position : roofPeakRight.position;
    const Vector& other = end == 2 ? roofPeakRight.position : roofPeakLeft.position;
    const Vector a = Minus(peak, other);
    const Vector b = Minus(peak, end == 2 ? LeftEndMiddle() : RightEndMiddle());
    return b.Dot(a) < -0.001;
}

void RoofGroup::CreatePlane(int i) {
    // A filled slot is left alone, and so is one whose plane was taken out of the group, which
    // DetachRoof() marks in `allowRoof`.
    if (i < 0 || i >= kPlanes || planes[i] || !allowRoof[i]) return;
    // A hip joins the main planes at their original nodes, so none is made once an existing main
    // plane has gained or lost a node.
    if (i >= 2 && ((planes[0] && planes[0]->GetOutline().GetPrimaryCount() != 4) ||
                   (planes[1] && planes[1]->GetOutline().GetPrimaryCount() != 4)))
        return;
    auto* plane = new Roof(false);
    plane->SetGroup(this, i);
    Outline& outline = plane->GetOutline();
    int index = 0;
    for (const PlaneNode& node : kPlaneNodes[i]) {
        if (node.source < 0) break;
        const Vector position = node.source == kLeft    ? roofPeakLeft.position
                                : node.source == kRight ? roofPeakRight.position
                                                        : Corner(node.source);
        outline.InsertPoint(position, index++, node.constrained);
    }
    // The outline needs its normal before the arrays are laid out, and the plane is in its slot
    // before the scene receives it.
    outline.ComputeNormal();
    planes[i] = plane;
    if (BaseControl* control = theControl()) control->scene.Append(plane);
    plane->AllocateRoofArrays();
}

void RoofGroup::CreateRoofs() {
    // Written as a negated comparison so that a length or width that is not a number is turned
    // down too.
    if (!(GetLength() >= kSmallestSide) || !(GetWidth() >= kSmallestSide)) {
        TraceWrite("Roof group: a footprint without area makes no planes");
        return;
    }
    const bool hipLeft = CanHaveHipEnd(2);
    const bool hipRight = CanHaveHipEnd(3);
    // The flags differ between hip and gable ends, so they are set once the ends are known. A slot
    // left empty, or a node that is missing, is skipped.
    auto constrain = [&](int plane, int node, bool flag) {
        Roof* roof = planes[plane];
        if (!roof || node >= roof->GetOutline().GetPrimaryCount()) return;
        roof->GetOutline().GetPrimaryPoints()[node].constrainFollowing = flag;
    };
    CreatePlane(0);
    constrain(0, 1, hipLeft);
    constrain(0, 3, hipRight);
    CreatePlane(1);
    constrain(1, 3, hipLeft);
    constrain(1, 1, hipRight);
    if (hipLeft) CreatePlane(2);
    if (hipRight) CreatePlane(3);
    // Set after the planes exist. From here on UpdateRoofs() does the work and UpdatePeakCenter()
    // makes nothing more.
    roofsCreated = 1;
    RecomputeBounds();
}

void RoofGroup::UpdateRoofs() {
    if (!roofsCreated || IsLocked()) return;
    // The ridge is stored in both main planes, in opposite order, so each peak is written twice.
    // This must come before the fits, which project the nodes as they stand.
    SetPlaneNode(0, 1, roofPeakLeft.position);
    SetPlaneNode(0, 2, roofPeakRight.position);
    SetPlaneNode(1, 2, roofPeakLeft.position);
    SetPlaneNode(1, 1, roofPeakRight.position);
    bool planeWent = false;
    for (int end = 2; end <= 3; ++end) {
        const bool hip = CanHaveHipEnd(end);
        if (!planes[end]) {
            // A peak dragged inward from a gable end brings its hip plane into being here.
            if (hip) CreatePlane(end);
        } else if (!hip) {
            Roof* plane = planes[end];
            // The group is cleared first, so the plane's destructor has no group to leave and
            // cannot mark the slot as not allowed.
            plane->SetGroup(nullptr, 0);
            planes[end] = nullptr;
            if (BaseControl* control = theControl()) control->scene.Remove(plane);
            delete plane;
            // The end stays open to a hip, so dragging the peak inward again makes a new plane.
            allowRoof[end] = 1;
            planeWent = true;
        } else {
            SetPlaneNode(end, 1, end == 2 ? roofPeakLeft.position : roofPeakRight.position);
        }
    }
    for (int i = 0; i < kPlanes; ++i) FitPlane(i);
    if (planeWent) {
        if (BaseControl* control = theControl()) {
            // Boolean 18 is set while an editor drags. It is lowered for the rebuild and then put
            // back, so the drag goes on.
            const bool dragging = control->globalState.GetBoolean(18);
            control->globalState.SetBoolean(18, false);
            control->RebuildDisplayData();
            control->globalState.SetBoolean(18, dragging);
        }
    }
}

void RoofGroup::FitPlane(int i) {
    Roof* plane = GetPlane(i);
    if (!plane || IsLocked()) return;
    const Vector& L = roofPeakLeft.position;
    const Vector& R = roofPeakRight.position;
    Vector points[3];
    switch (i) {
        case 0:
            // Three points fix the plane. The main planes use the ridge and one eave corner, and
            // the fit then brings their remaining corner onto the same plane by changing its
            // height. A hip uses its own triangle.
            points[0] = Corner(0), points[1] = L, points[2] = R;
            break;
        case 1:
            points[0] = R, points[1] = L, points[2] = Corner(3);
            break;
        case 2:
            points[0] = Corner(0), points[1] = L, points[2] = Corner(3);
            break;
        default:
            points[0] = Corner(1), points[1] = R, points[2] = Corner(2);
            break;
    }
    Vector normal;
    normal.PlaneNormalFromPoints(points);
    // A flat footprint with the peaks on it, or three points on a line, make no plane.
    if (normal.Length() == 0.0 || std::fabs(normal.y) < 1e-6 || !Finite(normal)) return;
    // Puts the plane in the form n·p + d = 0: a level plane at height 10 has the normal (0, 1, 0)
    // and d = -10.
    const double offset = -normal.Dot(points[0]);
    plane->FitToPlane(normal.x, normal.y, normal.z, offset);
    plane->AllocateRoofArrays();
    RecomputeBounds();
}

// ---- Drags --------------------------------------------------------------------------

void RoofGroup::ShowSizes() const {
    BaseControl* control = theControl();
    if (control && control->activeWindow) ShowLengthInStatusBar(nullptr, GetLength(), GetWidth());
}

void RoofGroup::DragHandle(const ViewProjection& view, int x, int y, OutlinePoint* handle,
                           bool drawing, bool shift, int viewMode) {
    if (!handle || IsLocked()) return;
    BaseControl* control = theControl();
    const bool hasWindow = control && control->activeWindow;
    if (drawing) {
        const int index = initialOutline.IndexOfPrimary(handle);
        // Drawing moves corner 2 against the fixed corner 0. Corners 1 and 3 follow from those
        // two.
        if (index != 2) return;
        Vector p;
        if (!initialOutline.ScreenToPlaneThrough(view, x, y, handle->position,
                                                 Vector(0.0, 1.0, 0.0), p))
            return;
        // The height stays that of the handle, so the footprint remains level while it is drawn.
        p.y = handle->position.y;
        SnapToWallCorner(p);
        SetCorner(2, p);
        Vector p1 = Corner(1), p3 = Corner(3);
        // With corner 0 at x 0, z 0 and the pointer at x 100, z 60, a clear flag puts corner 1 at
        // (100, 0) and corner 3 at (0, 60). A set flag exchanges the two.
        if (!windingFlag)
            p1.x = p.x, p3.z = p.z;
        else
            p3.x = p.x, p1.z = p.z;
        SetCorner(1, p1);
        SetCorner(3, p3);
        initialOutline.ComputeNormal();
        // Dragging past corner 0 along one axis turns the outline over. Exchanging corners 1 and 3
        // turns the normal up again, and the flag remembers the exchange, so the next mouse move
        // updates the right coordinates.
        if (initialOutline.normal.y < 0.0) {
            windingFlag = windingFlag ? 0 : 1;
            const Vector one = Corner(1);
            SetCorner(1, Corner(3));
            SetCorner(3, one);
            initialOutline.ComputeNormal();
        }
        // The pitch applies to half the width: a ratio of 0.5 over a width of 60 raises the peaks
        // by 15.
        const double raise = Corner(0).Distance(Corner(3)) * pitchRatio * 0.5;
        roofPeakLeft.position = LeftEndMiddle();
        roofPeakRight.position = RightEndMiddle();
        roofPeakLeft.position.y += raise;
        roofPeakRight.position.y += raise;
        roofPeakCenter.position = Midpoint(roofPeakLeft.position, roofPeakRight.position);
        if (hasWindow)
            ShowLengthInStatusBar(nullptr, Corner(0).x - Corner(2).x, Corner(0).z - Corner(2).z);
        RecomputeBounds();
        return;
    }
    if (handle == &roofPeakLeft || handle == &roofPeakRight) {
        const Vector e = Unit(Minus(Corner(0), Corner(1)));
        if (e.Length() == 0.0) return;
        Vector& peak = handle->position;
        Vector q;
        bool found = false;
        // In view mode 2 the pointer is taken on the upright plane along the ridge, through the
        // left peak, otherwise on the level plane through the dragged peak. Either way just the
        // part along the ridge counts.
        if (viewMode == 2) {
            found = initialOutline.ScreenToPlaneThrough(view, x, y, roofPeakLeft.position,
                                                        Vector(-e.z, 0.0, e.x), q);
        } else {
            found = initialOutline.ScreenToPlaneThrough(view, x, y, peak, Vector(0.0, 1.0, 0.0), q);
        }
        if (!found || !Finite(q)) return;
        const double t = Minus(q, peak).Dot(e);
        const Vector step(e.x * t, e.y * t, e.z * t);
        // The offset from the centre is taken before and after the step. With peaks at 20 and 100
        // the left one starts at -40; moved by 90 it stands at 110, the centre at 105 and the
        // offset at +5. The product is negative, so the step is taken back.
        const Vector old = Minus(peak, roofPeakCenter.position);
        peak.Add(step);
        roofPeakCenter.position = Midpoint(roofPeakLeft.position, roofPeakRight.position);
        const Vector now = Minus(peak, roofPeakCenter.position);
        if (hasWindow) {
            const Vector& edge = handle == &roofPeakLeft ? Corner(0) : Corner(2);
            ShowLengthInStatusBar("Distance from edge : ", Minus(peak, edge).Dot(e),
                                  kNoSecondLength);
        }
        if (old.Dot(now) > 0.0) {
            // The planes follow after the step is accepted, so a refused one leaves them
            // untouched.
            UpdateRoofs();
        } else {
            // A peak never passes the centre.
            peak.Subtract(step);
            roofPeakCenter.position = Midpoint(roofPeakLeft.position, roofPeakRight.position);
        }
        RecomputeBounds();
        return;
    }
    if (handle == &roofPeakCenter && shift) {
        const Vector e = Unit(Minus(Corner(1), Corner(0)));
        const Vector d = Unit(Minus(Corner(3), Corner(0)));
        Vector hit;
        if (!initialOutline.ScreenToPlaneThrough(view, x, y, roofPeakCenter.position, e, hit))
            return;
        // With shift held the ridge slides across the roof: the hit is reduced to its part along
        // the width, and both peaks move by it at an unchanged height.
        const double s = Minus(hit, roofPeakCenter.position).Dot(d);
        const Vector move(d.x * s, 0.0, d.z * s);
        TranslatePeaks(move.x, 0.0, move.z, true);
        const Vector c1 = Minus(roofPeakCenter.position, Midpoint(Corner(0), Corner(1)));
        const Vector c2 = Minus(roofPeakCenter.position, Midpoint(Corner(2), Corner(3)));
        // The vectors from the two eave middles to the centre must point against each other,
        // height included. On a width of 200 with the ridge 30 up, a centre 50 from an eave gives
        // 900 - 7500 and stays. At 4 from the eave it gives 900 - 784, and the move is undone.
        if (c1.Dot(c2) > -0.001) TranslatePeaks(-move.x, 0.0, -move.z, true);
        RecomputeBounds();
    }
}

void RoofGroup::DragEdge(const ViewProjection& view, int x, int y, int previousX, int previousY,
                         OutlinePoint* node) {
    const int index = initialOutline.IndexOfPrimary(node);
    if (index < 0 || IsLocked()) return;
    // The offsets of the peaks from their end middles must be read before the edge moves.
    // PeaksFollowEnds() adds them to the new middles, so insets and rise survive the drag.
    const Vector offLeft = Minus(roofPeakLeft.position, LeftEndMiddle());
    const Vector offRight = Minus(roofPeakRight.position, RightEndMiddle());
    const Vector old = Corner(index);
    OutlinePoint* next = &initialOutline.GetPrimaryPoints()[(index + 1) % 4];
    initialOutline.DragEdge(view, x, y, previousX, previousY, node, next, false);
    if (initialOutline.GetPrimaryCount() != 4) return;
    // The node is looked up by index again after the outline's own drag. The delta is read after
    // the snap, so it includes the shift onto the wall.
    SnapEdgeToWall(&initialOutline.GetPrimaryPoints()[index], view, x, y);
    const Vector delta = Minus(Corner(index), old);
    initialOutline.ComputeNormal();
    PeaksFollowEnds(&offLeft, offRight);
    // The planes receive the level part of the move alone. Heights come from the fits at the end
    // of MovePlanesWithEdge().
    MovePlanesWithEdge(index, Vector(delta.x, 0.0, delta.z));
    ShowSizes();
    RecomputeBounds();
}

void RoofGroup::PeaksFollowEnds(const Vector* offLeft, const Vector& offRight) {
    // A null left offset leaves the left peak where it is, as MoveSideTo() needs when it moves
    // just the right end.
    if (offLeft) {
        roofPeakLeft.position = LeftEndMiddle();
        roofPeakLeft.position.Add(*offLeft);
    }
    roofPeakRight.position = RightEndMiddle();
    roofPeakRight.position.Add(offRight);
    roofPeakCenter.position = Midpoint(roofPeakLeft.position, roofPeakRight.position);
}

void RoofGroup::MovePlanesWithEdge(int index, const Vector& flat) {
    // Edge i runs from corner i to the next. The plane standing on it moves as a whole, and its
    // neighbours move the single node they share with it. For edge 0 these are plane 0, node 2 of
    // plane 2 (corner 0) and node 0 of plane 3 (corner 1). The guard makes a MoveWithPlane() call
    // that arrives meanwhile return at once.
    moveGuard = 1;
    switch (index) {
        case 0:
            MovePlaneWhole(0, flat), OffsetPlaneNode(2, 2, flat), OffsetPlaneNode(3, 0, flat);
            break;
        case 1:
            MovePlaneWhole(3, flat), OffsetPlaneNode(0, 3, flat), OffsetPlaneNode(1, 0, flat);
            break;
        case 2:
            MovePlaneWhole(1, flat), OffsetPlaneNode(2, 0, flat), OffsetPlaneNode(3, 2, flat);
            break;
        default:
            MovePlaneWhole(2, flat), OffsetPlaneNode(0, 0, flat), OffsetPlaneNode(1, 3, flat);
            break;
    }
    moveGuard = 0;
    // A plane moved whole has taken its ridge nodes along. This sets them back on the peaks and
    // fits the planes, after the guard is down.
    UpdateRoofs();
}

void RoofGroup::TranslatePeaks(double dx, double dy, double dz, bool update) {
    if (IsLocked()) return;
    roofPeakLeft.position.Offset(dx, dy, dz);
    roofPeakRight.position.Offset(dx, dy, dz);
    roofPeakCenter.position = Midpoint(roofPeakLeft.position, roofPeakRight.position);
    // Callers that move the planes themselves pass false, so that the planes are not refitted
    // halfway through.
    if (update) UpdateRoofs();
    RecomputeBounds();
}

void RoofGroup::MoveWithPlane(double dx, double dy, double dz, Roof* moved) {
    // The guard ends the circle of a plane moving its group and the group moving its planes.
    if (IsLocked() || moveGuard) return;
    moveGuard = 1;
    initialOutline.Translate(dx, dy, dz);
    TranslatePeaks(dx, dy, dz, false);
    for (Roof* plane : planes) {
        if (!plane) continue;
        plane->BaseSlab::SetSelected(false);
        // The plane that started the move is already in place, so it is left out. With `moved`
        // null each plane is moved.
        if (plane != moved) plane->MoveSlabBy(dx, dy, dz, true);
    }
    // The selection passes from the planes to the group. The qualified call above deselects the
    // slab alone, without Roof's own handling.
    selected = 1;
    moveGuard = 0;
    RecomputeBounds();
}

void RoofGroup::Rotate(double angle) {
    if (IsLocked() || !std::isfinite(angle)) return;
    // Corners 0 and 2 are diagonal, so this is the footprint's centre. It is taken once, because
    // corners turned inside the loop would shift it.
    const Vector centre = Midpoint(Corner(0), Corner(2));
    // The planes take their turn from where corner 0 was and where it is now, so the old place
    // must be kept before the corners change.
    const Vector oldP0 = Corner(0);
    auto turn = [&](Vector p) {
        p.Subtract(centre);
        p.RotateAboutAxisIndex(angle, 1);
        p.Add(centre);
        return p;
    };
    // The footprint turns before the planes, which read the new corner 0, and the peaks turn about
    // the same centre.
    for (int i = 0; i < 4; ++i) SetCorner(i, turn(Corner(i)));
    for (Roof* plane : planes) {
        if (!plane) continue;
        plane->RotateSlab(oldP0, Corner(0), centre);
        plane->AllocateRoofArrays();
    }
    roofPeakLeft.position = turn(roofPeakLeft.position);
    roofPeakRight.position = turn(roofPeakRight.position);
    roofPeakCenter.position = Midpoint(roofPeakLeft.position, roofPeakRight.position);
    RecomputeBounds();
}

void RoofGroup::Translate(const Vector& offset) {
    // Moves the footprint and the peaks alone. The planes are left to the caller.
    initialOutline.Translate(offset.x, offset.y, offset.z);
    roofPeakLeft.position.Add(offset);
    roofPeakRight.position.Add(offset);
    roofPeakCenter.position = Midpoint(roofPeakLeft.position, roofPeakRight.position);
    RecomputeBounds();
}

// ---- Sizes --------------------------------------------------------------------------

double RoofGroup::GetLength() const {
    return Corner(0).Distance(Corner(1));
}

double RoofGroup::GetWidth() const {
    return Corner(0).Distance(Corner(3));
}

double RoofGroup::GetThickness() const {
    for (const Roof* plane : planes)
        if (plane) return plane->BaseSlab::GetThickness();
    BaseControl* control = theControl();
    return control ? control->roofState.GetDouble(0) : 6.0;
}

int RoofGroup::SetLength(double value) {
    return MoveSideTo(1, value);
}

int RoofGroup::SetWidth(double value) {
    return MoveSideTo(3, value);
}

int RoofGroup::MoveSideTo(int corner, double value) {
    if (!std::isfinite(value) || value <= 0.0) return -1;
    // The direction runs from the moved corner to corner 0, which stays. Going from a length of
    // 100 to 120 gives `by` = -20, so the side moves 20 away from corner 0.
    const Vector e = Unit(Minus(Corner(0), Corner(corner)));
    const double by = (corner == 1 ? GetLength() : GetWidth()) - value;
    const Vector shift(e.x * by, 0.0, e.z * by);
    // The length moves the right end (corners 1 and 2) alone; the width moves a corner of
    // each end.
    const bool bothEnds = corner == 3;
    const Vector offLeft = Minus(roofPeakLeft.position, LeftEndMiddle());
    const Vector offRight = Minus(roofPeakRight.position, RightEndMiddle());
    Vector moved = Corner(corner), p2 = Corner(2);
    moved.Add(shift);
    p2.Add(shift);
    // Corner 2 belongs to both movable sides, so it moves with corner 1 as well as with corner 3.
    SetCorner(corner, moved);
    SetCorner(2, p2);
    initialOutline.ComputeNormal();
    PeaksFollowEnds(bothEnds ? &offLeft : nullptr, offRight);
    // The side moved is the edge from corner 1 to 2 (the length) or from 2 to 3 (the
    // width), as the group's edge drag moves it.
    MovePlanesWithEdge(corner == 1 ? 1 : 2, shift);
    RecomputeBounds();
    return 0;
}

int RoofGroup::SetThickness(double value) {
    if (!std::isfinite(value) || value <= 0.0) return -1;
    for (Roof* plane : planes) {
        if (!plane) continue;
        // Qualified to set the slab's own value on each plane. The bounds follow, since they
        // depend on the thickness.
        plane->BaseSlab::SetThickness(value);
        plane->RecomputeBounds();
    }
    return 0;
}

// ---- Edits of the planes ------------------------------------------------------------

bool RoofGroup::CanKeepInsertedNode(const Roof* plane, int index) const {
    if (!plane) return true;
    const int i = plane->GetPlaneIndex();
    if (i == 0 || i == 1) {
        if (index == 1) return !planes[2];
        // A node inserted at index 2 of a main plane would fall between the two peaks, on the
        // ridge both main planes share, so it is refused.
        if (index == 2) return false;
        if (index == 3) return !planes[3];
        return true;
    }
    // The first two insertion places of a hip lie on its sloping sides, which it shares with the
    // main planes. Later ones lie on its eave.
    return index != 1 && index != 2;
}

bool RoofGroup::CanDeleteNode(const Roof* plane, int index) const {
    if (!plane) return true;
    const int i = plane->GetPlaneIndex();
    if (i == 0 || i == 1) {
        if (index == 0) return !planes[2];
        // Nodes 1 and 2 of a main plane are the peaks, which UpdateRoofs() writes by number.
        if (index == 1 || index == 2) return false;
        if (index == 3) return !planes[3];
        return true;
    }
    // A hip keeps its first three nodes, the triangle that FitPlane() is based on.
    return index > 2;
}

void RoofGroup::ResetRoofEdges() {
    for (int i = 0; i < kPlanes; ++i) {
        Roof* plane = planes[i];
        if (!plane) continue;
        Outline& outline = plane->GetOutline();
        // Brings each plane back to its table row: four nodes for a main plane, three for a hip.
        // Surplus nodes go from the end, so the low indices stay valid, and added ones sit at the
        // origin until the loop below places them.
        const int keep = i < 2 ? 4 : 3;
        while (outline.GetPrimaryCount() > keep)
            outline.DeletePoint(&outline.GetPrimaryPoints()[outline.GetPrimaryCount() - 1]);
        while (outline.GetPrimaryCount() < keep)
            outline.InsertPoint(Vector(), outline.GetPrimaryCount(), false);
        for (int k = 0; k < keep; ++k) {
            const PlaneNode& node = kPlaneNodes[i][k];
            const Vector position = node.source == kLeft    ? roofPeakLeft.position
                                    : node.source == kRight ? roofPeakRight.position
                                                            : Corner(node.source);
            outline.GetPrimaryPoints()[k].position.Set(position);
        }
        outline.Refresh();
        outline.ComputeNormal();
        plane->AllocateRoofArrays();
    }
    // A move by zero with no plane left out: each plane runs through its own move and the
    // selection passes to the group. The fits come after it.
    MoveWithPlane(0.0, 0.0, 0.0, nullptr);
    for (int i = 0; i < kPlanes; ++i) FitPlane(i);
    RecomputeBounds();
}

// ---- Scene --------------------------------------------------------------------------

void RoofGroup::RecomputeBounds() {
    // Starts from a point of the roof instead of zero, so the box does not stretch to the origin.
    // The planes are added because their thickness and extra nodes can reach past the footprint.
    box.min = roofPeakCenter.position;
    box.max = roofPeakCenter.position;
    for (int i = 0; i < initialOutline.GetPrimaryCount(); ++i) {
        const Vector& p = initialOutline.GetPrimaryPoints()[i].position;
        box.min.Set(std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z),
                    1.0);
        box.max.Set(std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z),
                    1.0);
    }
    for (const Roof* plane : planes) {
        if (!plane) continue;
        const BoundingBox& b = plane->GetBoundingBox();
        box.min.Set(std::fmin(box.min.x, b.min.x), std::fmin(box.min.y, b.min.y),
                    std::fmin(box.min.z, b.min.z), 1.0);
        box.max.Set(std::fmax(box.max.x, b.max.x), std::fmax(box.max.y, b.max.y),
                    std::fmax(box.max.z, b.max.z), 1.0);
    }
}

void RoofGroup::DetachRoof(Roof* plane) {
    if (!plane) return;
    for (int i = 0; i < kPlanes; ++i) {
        if (planes[i] != plane) continue;
        planes[i] = nullptr;
        // Marks the slot as closed, so UpdateRoofs() does not make a new plane where one was taken
        // out.
        allowRoof[i] = 0;
    }
    plane->SetGroup(nullptr, 0);
    // With its last plane gone the group selects itself, and Render() still draws it.
    selected = CountPlanes() == 0 ? 1 : 0;
    RecomputeBounds();
}

void RoofGroup::RemovePlane(int i) {
    Roof* plane = GetPlane(i);
    if (!plane) return;
    // DetachRoof() closes the slot, which is right for a plane that leaves but not for one being
    // replaced or taken back, so the earlier value is put back.
    const uint8_t allowed = allowRoof[i];
    DetachRoof(plane);
    allowRoof[i] = allowed;
    if (BaseControl* control = theControl()) {
        // The plane leaves the scene and the editors release their handles before it is destroyed.
        control->scene.Remove(plane);
        // An editor that edits it lets go first.
        control->ReleaseHandles();
    }
    delete plane;
    planes[i] = nullptr;
}

bool RoofGroup::RemoveFromList(LinkedList& list) {
    if (IsLocked()) return false;
    // A group selected in wireframe mode goes as a whole, whatever the selection of its planes.
    if (!(selected && wireframeMode)) {
        // A selection of some planes deletes those planes alone. With no plane selected
        // (undo taking a drawn roof back selects the group only) the whole roof goes.
        bool anySelected = false, allSelected = true;
        for (const Roof* plane : planes) {
            if (!plane) continue;
            anySelected = anySelected || plane->IsSelected();
            allSelected = allSelected && plane->IsSelected();
        }
        if (anySelected && !allSelected) return false;
    }
    BaseControl* control = theControl();
    for (Roof*& plane : planes) {
        if (!plane) continue;
        Roof* gone = plane;
        // The slot is cleared and the link cut before the plane goes, so its destructor finds no
        // group to report to.
        plane = nullptr;
        gone->SetGroup(nullptr, 0);
        gone->DropDormerWalls();
        if (control) {
            control->scene.Remove(gone);
            // With a control the plane is handed to the list of deleted objects instead of being
            // destroyed here. Without one it is deleted at once.
            control->deletedObjects.Append(gone);
        } else {
            list.Remove(gone);
            delete gone;
        }
    }
    return list.Remove(this);
}

bool RoofGroup::SetSelected(bool flag) {
    // Deselecting ends the wireframe, except during a move by the group itself, when the guard is
    // up and the deselection is a passing one.
    if (!flag && wireframeMode && !moveGuard) {
        wireframeMode = 0;
        FlagOverlappingLights();
    }
    selected = flag ? 1 : 0;
    return flag;
}

void RoofGroup::ToggleWireframe() {
    wireframeMode = wireframeMode ? 0 : 1;
    FlagOverlappingLights();
    MarkDirty();
}

// The planes draw the roof's surface, so marking the group alone would leave them unchanged.
void RoofGroup::MarkDirty() {
    RenderableObject::MarkDirty();
    for (Roof* plane : planes)
        if (plane) plane->MarkDirty();
}

bool RoofGroup::IsShownInCurrentView() {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    bool shown = true;
    if ((control && (control->globalState.GetBoolean(15) || control->globalState.GetBoolean(17))) ||
        (view && (view->GetRenderState().GetInteger(0) == 1 ||
                  (view->GetRenderState().GetInt64(0) & TypeBit::kRoof)))) {
        shown = false;
    } else if (wireframeMode) {
        shown = true;
    } else {
        shown = RenderableObject::IsShownInCurrentView();
    }
    // Render() reads this stored answer and does not ask again, so this method has to run before
    // it in each view.
    shownInView = shown ? 1 : 0;
    return shown;
}

void RoofGroup::Render() {
    BaseControl* control = theControl();
    if (!shownInView || !control) return;
    // The name is loaded before the early returns. Handles push their own names on top of it, so a
    // pick lists the group first.
    glLoadName(GetPickName());
    if (control->globalState.GetBoolean(15) || control->globalState.GetBoolean(17)) return;
    // An unselected roof with planes has nothing to draw here unless it is in wireframe mode,
    // because the planes draw themselves.
    if (!selected && CountPlanes() > 0 && !wireframeMode) return;
    const bool handles = selected && !IsLocked();
    // Saves the enable flags and the colour. The texture, lighting, blending and colour changes
    // below are undone by the single pop at the end.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    const Vector& L = roofPeakLeft.position;
    const Vector& R = roofPeakRight.position;
    if (wireframeMode) {
        glPushMatrix();
        glTranslated(0.0, -polygonYOffset, 0.0);
        glColor4d(0.0, 0.0, 0.0, 1.0);
        const Vector m03 = LeftEndMiddle(), m12 = RightEndMiddle();
        // Pairs of line ends: the ridge, its projection between the end middles, then each corner
        // to its own peak, 0 and 3 to the left and 1 and 2 to the right.
        const Vector lines[12] = {L, R, m03, m12, Corner(0), L, Corner(1), R, Corner(2), R, Corner(3), L};
        glBegin(GL_LINES);
        for (const Vector& p : lines) glVertex3d(p.x, p.y, p.z);
        glEnd();
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < 4; ++i) glVertex3d(Corner(i).x, Corner(i).y, Corner(i).z);
        glEnd();
        if (handles) {
            glColor4d(1.0, 0.0, 0.0, 0.5);
            const Vector at = Midpoint(Corner(0), L);
            glPushName(rotationHandle.GetPickName());
            glPushMatrix();
            glTranslated(at.x, at.y, at.z);
            control->DrawMarker(5.0);
            glPopMatrix();
            glPopName();
            glColor4d(0.0, 0.0, 1.0, 0.5);
            for (int i = 0; i < 4; ++i) {
                OutlinePoint& node = initialOutline.GetPrimaryPoints()[i];
                // Two names are pushed, the edge and then its node, so a pick on the sphere yields
                // both. The sphere sits in the middle of the edge that starts at the node.
                glPushName(node.edge->GetPickName());
                glPushName(node.GetPickName());
                DrawSphereAt(*control, Midpoint(Corner(i), Corner((i + 1) % 4)), kHandleRadius);
                glPopName();
                glPopName();
            }
        }
        glEnable(GL_BLEND);
        glColor4d(0.3, 0.3, 0.3, 0.5);
        glPushName(footprintTarget.GetPickName());
        glBegin(GL_POLYGON);
        // The corners are listed in the order that makes the polygon face the same way whichever
        // way the footprint winds.
        const bool up = initialOutline.normal.y > 0.0;
        for (int k = 0; k < 4; ++k) {
            const Vector p = Corner(up ? k : 3 - k);
            glVertex3d(p.x, p.y, p.z);
        }
        glEnd();
        glPopName();
        glPopMatrix();
    }
    if (handles) {
        // Without the wireframe the peak handles are raised by 10 to stand clear of the planes.
        // They are drawn after the wireframe's matrix is popped, so its lowering does not apply to
        // them.
        const double lift = wireframeMode ? 0.0 : 10.0;
        auto peak = [&](OutlinePoint& point, double r, double g, double b) {
            glColor4d(r, g, b, 0.5);
            glPushName(point.GetPickName());
            Vector at = point.position;
            at.y += lift;
            DrawSphereAt(*control, at, kHandleRadius);
            glPopName();
        };
        peak(roofPeakCenter, 1.0, 0.0, 1.0);
        peak(roofPeakLeft, 1.0, 0.0, 0.0);
        peak(roofPeakRight, 1.0, 0.0, 0.0);
    }
    glPopAttrib();
}

// ---- Menu ---------------------------------------------------------------------------

void RoofGroup::BuildPropertyMenu(platform::Menu& menu) {
    AppendMenuItems(menu);
    menu.AppendItem(kResetRoofEdges, "Reset Roof Edges");
}

bool RoofGroup::ProcessPropertyMenu(uint32_t id) {
    // The undoable object gets the first chance at the command, the group's own item comes next,
    // and OnCommand() takes what is left.
    if (UndoableObject::ProcessPropertyMenu(id)) return true;
    if (id == kResetRoofEdges) {
        ResetRoofEdges();
        return true;
    }
    return OnCommand(id);
}

// ---- Key data -----------------------------------------------------------------------

void RoofGroup::WriteKeyData() {
    // The element of the previous write is dropped before a new one is built.
    delete element;
    element = new KeyDataSublist("RoofGroup");
    KeyDataList& keys = *element->GetChildren();
    keys.AddDouble("wireframeMode", wireframeMode ? 1.0 : 0.0);
    keys.AddDouble("roofsCreated", roofsCreated ? 1.0 : 0.0);
    initialOutline.Save(keys, "initialOutline");
    roofPeakCenter.position.WriteChild(keys, "roofPeakCenter");
    roofPeakLeft.position.WriteChild(keys, "roofPeakLeft");
    roofPeakRight.position.WriteChild(keys, "roofPeakRight");
    keys.AddDouble("polygonYOffset", polygonYOffset);
    keys.AddDouble(kIdKey, GetObjectId());
    char name[32];
    for (int i = 0; i < kPlanes; ++i) {
        std::snprintf(name, sizeof name, "allowRoof%i", i);
        // Written for empty slots too, so a closed slot stays closed after reading.
        keys.AddDouble(name, allowRoof[i] ? 1.0 : 0.0);
        Roof* plane = planes[i];
        if (!plane || plane->IsRemoved()) continue;
        std::snprintf(name, sizeof name, "subroof%i", i);
        KeyDataList* slot = keys.AddSublist(name);
        plane->WriteRoofElement();
        // The plane's element changes hands: it is taken from the plane and added to the slot,
        // giving the nesting subroof, then Roof, that ReadKeyData() looks up.
        if (KeyDataSublist* written = plane->TakeWrittenElement()) slot->Add(written);
    }
}

namespace {

// The number as an object id; false when it is none.
bool IdFromNumber(double value, TransactionId& id) {
    // Keys hold numbers as doubles, so the range is checked before the cast, where a value out of
    // range would be undefined. A fraction is cut off: 7.9 becomes 7.
    if (!std::isfinite(value) || value < 0.0 || value >= static_cast<double>(kNoTransactionId))
        return false;
    id = static_cast<TransactionId>(value);
    return true;
}

// The id of a "removedTransactionId" element; false when it is not an object id.
bool RemovedId(const BaseKeyDataElement& record, TransactionId& id) {
    // The element test comes first because the cast below relies on it.
    if (!record.IsElement() || std::strcmp(record.GetName(), kRemovedIdKey) != 0) return false;
    return IdFromNumber(ParseKeyDataNumber(static_cast<const KeyDataElement&>(record).Value()), id);
}

bool ReadId(const KeyDataList& keys, TransactionId& id) {
    double value = 0.0;
    if (!keys.GetDouble(kIdKey, value)) return false;
    return IdFromNumber(value, id);
}

}  // namespace

bool RoofGroup::ReadKeyData(KeyDataList& keys) {
    if (keys.IsEmpty()) return false;
    // Works in a fixed order: footprint and peaks, planes already gone, removal records, then the
    // planes' own keys. Removals come before the planes are read, so a slot emptied by a record
    // can be filled again by the same keys.
    roofPeakCenter.position.ReadChild(keys, "roofPeakCenter");
    roofPeakLeft.position.ReadChild(keys, "roofPeakLeft");
    roofPeakRight.position.ReadChild(keys, "roofPeakRight");
    initialOutline.Load(keys, "initialOutline");
    if (initialOutline.GetPrimaryCount() != 4) {
        // The footprint is always four nodes; anything else read is not used.
        TraceWrite("Roof group: the footprint read does not have four nodes");
        while (initialOutline.GetPrimaryCount() > 4)
            initialOutline.DeletePoint(&initialOutline.GetPrimaryPoints()[initialOutline.GetPrimaryCount() - 1]);
        while (initialOutline.GetPrimaryCount() < 4)
            initialOutline.InsertPoint(Vector(), initialOutline.GetPrimaryCount(), false);
    }
    double offset = 0.0;
    // A missing or non-finite offset leaves the current one in place.
    if (keys.GetDouble("polygonYOffset", offset) && std::isfinite(offset)) polygonYOffset = offset;
    TransactionId id = kNoTransactionId;
    if (ReadId(keys, id)) SetObjectId(id);
    // A plane the user deleted keeps its slot until the render thread destroys it: it is
    // gone already, and a record that brings it back makes it anew.
    for (int i = 0; i < kPlanes; ++i) {
        if (!planes[i] || !planes[i]->IsRemoved()) continue;
        // The link is cut as well as the slot, so the waiting plane does not reach back into this
        // group when it is destroyed.
        planes[i]->SetGroup(nullptr, 0);
        planes[i] = nullptr;
        allowRoof[i] = 0;
    }
    // The planes' lock is the group's: the planes read their keys unlocked, and the lock
    // the keys name (else the one the group had) is taken back after.
    const bool wasLocked = IsLocked();
    std::optional<bool> lockRead;
    // The lock has to be off while planes are read, because the group's edits return early when it
    // is locked. The setting is put back at the end.
    SetLocked(false);

    bool removedAny = false;
    for (BaseKeyDataElement* m = keys.GetFirstMember(); m; m = m->GetNextMember()) {
        TransactionId gone = kNoTransactionId;
        // Removal records can stand directly in the group's keys or inside a plane's slot. This
        // pass handles the first kind, the next loop the second.
        if (!RemovedId(*m, gone)) continue;
        for (int i = 0; i < kPlanes; ++i)
            if (planes[i] && planes[i]->GetObjectId() == gone) {
                RemovePlane(i);
                removedAny = true;
            }
    }
    char name[32];
    for (int i = 0; i < kPlanes; ++i) {
        if (!planes[i]) continue;
        std::snprintf(name, sizeof name, "subroof%i", i);
        KeyDataList* slot = keys.GetSublist(name);
        if (slot->IsEmpty()) continue;
        for (BaseKeyDataElement* m = slot->GetFirstMember(); m; m = m->GetNextMember()) {
            TransactionId gone = kNoTransactionId;
            // The id must match the plane now in the slot, so a record about an earlier plane
            // leaves its successor alone. The loop stops after a removal because the slot is then
            // null.
            if (RemovedId(*m, gone) && gone == planes[i]->GetObjectId()) {
                RemovePlane(i);
                removedAny = true;
                break;
            }
        }
    }
    BaseControl* control = theControl();
    // One rebuild serves the removals of both passes.
    if (removedAny && control) control->RebuildDisplayData();

    for (int i = 0; i < kPlanes; ++i) {
        std::snprintf(name, sizeof name, "allowRoof%i", i);
        bool allowed = true;
        // A key that is absent leaves the slot's setting as it was. This is read even when the
        // slot holds no plane.
        if (keys.GetBool(name, allowed)) allowRoof[i] = allowed ? 1 : 0;
        std::snprintf(name, sizeof name, "subroof%i", i);
        KeyDataList* slot = keys.GetSublist(name);
        if (slot->IsEmpty()) continue;
        KeyDataList* roofKeys = slot->GetSublist("Roof");
        if (roofKeys->IsEmpty()) continue;
        // Each plane's keys can name the lock, and the last one read decides for the group.
        if (bool lockedFlag = false; roofKeys->GetBool("Locked", lockedFlag)) lockRead = lockedFlag;
        TransactionId planeId = kNoTransactionId;
        const bool hasId = ReadId(*roofKeys, planeId);
        // A plane with the same id is updated in place, so pointers to it stay valid. Keys without
        // a usable id count as a different plane.
        if (planes[i] && hasId && planes[i]->GetObjectId() == planeId) {
            planes[i]->ReadKeyData(*roofKeys);
            continue;
        }
        // A different plane takes the slot: the one there goes, so none is left
        // pointing at this group.
        if (planes[i]) RemovePlane(i);
        auto* plane = new Roof(true);
        // The plane knows its group and slot before it reads its keys, and enters the scene after
        // reading them.
        plane->SetGroup(this, i);
        plane->ReadKeyData(*roofKeys);
        planes[i] = plane;
        if (control) control->scene.Append(plane);
        // A plane in the slot overrides a closed setting read just above.
        allowRoof[i] = 1;
    }
    bool flag = false;
    if (keys.GetBool("wireframeMode", flag)) wireframeMode = flag ? 1 : 0;
    if (keys.GetBool("roofsCreated", flag)) roofsCreated = flag ? 1 : 0;
    // Comes after the last plane is read. Keys that name no lock restore the one held on entry.
    SetLocked(lockRead.value_or(wasLocked));
    RecomputeBounds();
    return true;
}
