/*
 * Places a model in a hole cut through a wall, roof or other slab, and keeps the model, the hole
 * and the neighbours in step. A change of start point, rotation, scale or facing is followed by
 * RefreshPlacement, which has BuildOpening lay the footprint on the parent's face and marks the
 * drawing for a rebuild. IsPositionValid tests the opening as it stands, so the opening must be
 * rebuilt or shifted before the test. Objects side by side hold each other in joined, and the
 * edges they share are excluded from their openings. Render repeats the same placement as GL
 * matrices, and the asymmetric kind adds a shift towards one face.
 */
#include "slabs/InSlabObject.h"

#include <GL/gl.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Transaction.h"
#include "foundation/ViewState.h"
#include "model/SceneView.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "building/Roof.h"
#include "building/Wall.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesToRadians = kPi / 180.0;
constexpr double kRadiansToDegrees = 57.29577951308;
constexpr double kMinPad = 2.0;
constexpr double kCloneGap = 3.0;
// Two outline nodes closer than this count as the same node when joined openings look for shared
// edges.
constexpr double kSharedNode = 0.001;
constexpr int kBlueprintMode = 1;
constexpr int kElevationMode = 2;

// Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN, and a
// NaN angle would spread to every corner of the opening.
double ClampedAcos(double c) {
    return std::acos(std::clamp(c, -1.0, 1.0));
}

bool IsFinite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Answers 0 when there is no control or current view, so callers that compare with the blueprint
// or elevation mode take neither branch.
int ViewMode() {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    return view ? view->GetRenderState().GetInteger(0) : 0;
}

}  // namespace

// The allocation does not throw: the caller gets null when memory runs out and has to test for it.
RenderableObject* MakeInSlabObject() {
    return new (std::nothrow) InSlabObject;
}

RenderableObject* MakeAsymmetricSlabObject() {
    return new (std::nothrow) AsymmetricSlabObject;
}

InSlabObject::InSlabObject() {
    dropComplete = 0;
}

InSlabObject::~InSlabObject() {
    // The neighbours forget this object; its own edges go with it.
    for (InSlabObject*& other : joined) {
        // The slot is emptied before the neighbour is told. Unjoin changes the neighbour's list
        // and edges and does not call back into this object.
        InSlabObject* neighbour = other;
        other = nullptr;
        if (neighbour) neighbour->Unjoin(this);
    }
}

bool InSlabObject::ParentIsWall() const {
    return parent && parent->HasType(TypeBit::kWall);
}

// Outline in the model's own coordinates, from the best source there is: the stored footprint,
// then the model's outline points, then the rectangle of its box at z 0. An empty result means
// there is no shape yet, and callers use it to put off placement and validity checks.
std::vector<Vector> InSlabObject::Footprint() const {
    if (!footprint.empty()) return footprint;
    if (!GetOutlinePoints().empty()) return GetOutlinePoints();
    if (box.max.x - box.min.x <= 0.0 || box.max.y - box.min.y <= 0.0) return {};
    return {Vector(box.min.x, box.min.y, 0.0), Vector(box.max.x, box.min.y, 0.0),
            Vector(box.max.x, box.max.y, 0.0), Vector(box.min.x, box.max.y, 0.0)};
}

void InSlabObject::SetFootprint(std::vector<Vector> points) {
    footprint = std::move(points);
    if (parent) RefreshPlacement();
}

void InSlabObject::SetInverted(bool flag) {
    invertDirection = flag ? 1 : 0;
    RefreshPlacement();
}

// ---- The opening ----------------------------------------------------------------------

void InSlabObject::BuildOpening() {
    // Without a parent or at least three points the previous opening stays as it is.
    if (!parent) return;
    const std::vector<Vector> points = Footprint();
    if (points.size() < 3) return;
    const Vector n = FaceNormal();
    const Vector u = parent->GetUVector();
    const Vector m = normal;
    // Axis and tilt describe the turn between the model's own normal and the face normal.
    // PlacedOnParent derives the same pair, and Render builds its glRotated axis from the face
    // normal with the signs the other way round, so a change to one needs the other two checked.
    Vector axis(n.y, -(n.x * m.z), 0.0);
    const double length = axis.Length();
    if (length > 0.0) axis.Normalize();
    double tilt = ClampedAcos(m.Dot(n));
    Vector v(1.0, 0.0, 0.0);
    // With the two normals parallel the axis has no length and gives no direction to turn about,
    // so the x direction is left unturned.
    if (length > 0.001) v.RotateAboutAxis(tilt, axis);
    // The angle that squares the model up with the parent's U vector. With normal (0,0,1), U
    // vector (0,1,0) and face normal (0,0,1), v stays (1,0,0), acos(0) less a quarter turn is 0,
    // and nothing is added. With face normal (0,0,-1) the last test yields 1, so the alignment
    // becomes pi.
    double s = ClampedAcos(v.Dot(u)) - kPi / 2.0;
    if (std::fabs(s) < 0.00001) s = 0.0;
    if (v.z * u.x - v.x * u.z < 0.0) s = -s;
    if (v.z * n.x - v.x * n.z > 0.0) s += kPi;
    alignment = s;
    // PlacedOnParent subtracts alignment from the rotation, so alignment has to be stored before
    // this call.
    const std::vector<Vector> corners = PlacedOnParent(points);
    if (!opening.Define(corners.data(), static_cast<int>(corners.size()), n,
                        ParentThickness() * 0.5, parent))
        return;
    // The sill edges are read from the outline that Define has just made. The call does nothing
    // for an object that is not a door near the wall's base, so the kept list is handed to the
    // opening here as well.
    MarkDoorSillEdges();
    opening.SetExcludedEdges(suppressedEdges);
}

// Takes points from model coordinates to the parent's face: scale, mirror and turn about
// centerPoint, tilt onto the face, then move to startPoint. The order matters, because the mirror
// and the turn are about the centre while the tilt is about the model's origin. With centre
// (20,40), scale 1 and rotation less alignment at 180 degrees, the point (0,0) becomes (-20,-40),
// then (20,40), and ends at (40,80) before the tilt.
std::vector<Vector> InSlabObject::PlacedOnParent(const std::vector<Vector>& points) const {
    std::vector<Vector> corners;
    if (!parent) return corners;
    const Vector n = FaceNormal();
    const Vector m = normal;
    Vector axis(n.y, -(n.x * m.z), 0.0);
    const double length = axis.Length();
    if (length > 0.0) axis.Normalize();
    double tilt = ClampedAcos(m.Dot(n));
    if (std::fabs(tilt - kPi) < 0.0001) tilt = 0.0;
    // The two flags cancel: with both set the outline is not mirrored.
    const bool flip = (invertDirection != 0) != (reverseDirection != 0);
    corners.reserve(points.size());
    for (Vector p : points) {
        p.ScaleComponents(scale.x, scale.y, scale.z);
        p = Minus(p, centerPoint);
        if (flip) p.x = -p.x;
        p.RotateAboutAxisIndex(rotation * kDegreesToRadians - alignment, 2);
        p.Add(centerPoint);
        if (length > 0.001) p.RotateAboutAxis(tilt, axis);
        p.Add(startPoint);
        p.w = 1.0;
        corners.push_back(p);
    }
    return corners;
}

// The whole box of the model rather than its footprint, placed by the same steps, since a frame
// can reach further than the hole. The negated comparisons also turn away a box with NaN sides.
std::vector<Vector> InSlabObject::FrameOnParent() const {
    if (!parent || !(box.max.x - box.min.x > 0.0) || !(box.max.y - box.min.y > 0.0)) return {};
    return PlacedOnParent({Vector(box.min.x, box.min.y, 0.0), Vector(box.max.x, box.min.y, 0.0),
                           Vector(box.max.x, box.max.y, 0.0), Vector(box.min.x, box.max.y, 0.0)});
}

namespace {

// `out` made of the corners, lying on a plane of the given normal; false for a corner that
// is not a number.
bool OutlineOf(const std::vector<Vector>& corners, const Vector& normal, Outline& out) {
    for (const Vector& corner : corners) {
        if (!IsFinite(corner)) return false;
        out.InsertPoint(corner, out.GetPrimaryCount(), false);
    }
    out.SetNormal(normal);
    return true;
}

}  // namespace

// Parents other than roofs pass, and so does a model without a frame. On a roof the outline must
// contain the frame, and a corner that is not finite fails the test.
bool InSlabObject::FrameLiesOnRoof() const {
    auto* roof = dynamic_cast<Roof*>(parent);
    if (!roof) return true;
    const std::vector<Vector> corners = FrameOnParent();
    if (corners.empty()) return true;
    Outline frame;
    if (!OutlineOf(corners, roof->GetOutline().normal, frame)) return false;
    return roof->GetOutline().Relate(frame, false) == Outline::kContains;
}

// Asks the opening first and then the wider frame, which can meet a wall or roof that the hole
// itself misses. On a roof, a frame with a corner that is not finite counts as crossing.
bool InSlabObject::CrossesMeeting() const {
    if (!parent) return false;
    if (opening.CrossesMeeting()) return true;
    const std::vector<Vector> corners = FrameOnParent();
    if (corners.size() < 3) return false;
    if (const auto* roof = dynamic_cast<const Roof*>(parent)) {
        Outline frame;
        return !OutlineOf(corners, roof->GetOutline().normal, frame) ||
               roof->WallStandsWithin(frame);
    }
    if (const auto* wall = dynamic_cast<const Wall*>(parent)) return wall->RoofRunsThrough(corners);
    return false;
}

// Excludes the bottom edge of a door that stands within 1.0 of the wall's base. Edge i runs from
// node i to the next one, the last wrapping to node 0, so a rectangle whose nodes 0 and 1 are
// lowest gives edge 0 alone. In the other cases the list is left untouched.
void InSlabObject::MarkDoorSillEdges() {
    if (!IsDoorInWall()) return;
    const double bottom = opening.GetBoundingBox().min.y;
    if (std::fabs(bottom - parent->GetBoundingBox().min.y) > 1.0) return;
    const Outline& outline = opening.GetOutline();
    const int count = outline.GetCount();
    const OutlinePoint* nodes = outline.GetPoints();
    suppressedEdges.clear();
    for (int i = 0; i < count; ++i) {
        // The opening's box is taken over both faces; the outline lies on the middle plane
        // of a vertical wall, so its lowest y is the box's.
        if (nodes[i].position.y == bottom && nodes[(i + 1) % count].position.y == bottom)
            suppressedEdges.push_back(i);
    }
    opening.SetExcludedEdges(suppressedEdges);
}

// To be called after any change to start point, rotation, scale or facing. It rebuilds the opening
// and the data derived from it but does not test the place, so callers that need placementValid
// run IsPositionValid themselves.
void InSlabObject::RefreshPlacement() {
    BuildOpening();
    MarkDirty();
    if (!parent) return;
    // Pads the selection box in depth so that it reaches through the parent. With a parent 6 thick
    // and a model 4 deep the pad is (6 - 4 + 4) / 2 = 3 on each side, 10 in all. A model 10 deep
    // in a parent 4 thick would give -1, so the minimum of 2 applies.
    const double pad =
        std::max(kMinPad, (ParentThickness() - (box.max.z - box.min.z) * scale.z + 4.0) * 0.5);
    selectionBox.min = Vector(box.min.x * scale.x, box.min.y * scale.y, box.min.z * scale.z - pad);
    selectionBox.max = Vector(box.max.x * scale.x, box.max.y * scale.y, box.max.z * scale.z + pad);
    worldCenter = ComputeCenterOnParent();
    // The parent's box reaches over its children's openings.
    if (parent->GetInSlabList().Contains(this)) parent->ComputeBounds();
}

// Makes the next drawing of the model recompile its placement list, and passes the mark on to the
// opening.
void InSlabObject::MarkDirty() {
    rebuild = 1;
    opening.MarkDirty();
}

// ---- Validity and moves ---------------------------------------------------------------

bool InSlabObject::IsOnParentSurface() {
    // Tests the opening and, on a roof, the frame, and records the answer in placementValid.
    // IsPositionValid overwrites that with its fuller verdict.
    const bool on = opening.IsOnParentSurface() && FrameLiesOnRoof();
    placementValid = on ? 1 : 0;
    return on;
}

bool InSlabObject::IsPositionValid() {
    bool valid = IsOnParentSurface();
    // An opening with no outline has nothing to compare with its siblings, so the overlap test is
    // skipped.
    if (valid && parent && opening.GetOutline().GetCount() > 0) valid = !opening.OverlapsSibling();
    // Still being dropped, it goes only where it keeps clear of another slab meeting its
    // parent (the editor asks the same of a move); once in, a change elsewhere does not
    // put it out of place.
    if (valid && !dropComplete) valid = !CrossesMeeting();
    placementValid = valid ? 1 : 0;
    return valid;
}

// The plain shift: unlike MoveBy it ignores the parent's lock, keeps the joins and lets a door
// change height, and it leaves placementValid as it was.
void InSlabObject::Translate(const Vector& delta) {
    if (!IsFinite(delta)) return;
    startPoint.Add(delta);
    startPoint.w = 1.0;
    RefreshPlacement();
}

void InSlabObject::MoveBy(const Vector& delta) {
    if (IsParentLocked() || !IsFinite(delta)) return;
    Vector d = delta;
    // A door in a wall keeps its height in a free move. DragToScreenPoint sets it through
    // FindDoorSillHeight instead.
    if (IsDoorInWall()) d.y = 0.0;
    startPoint.Add(d);
    startPoint.w = 1.0;
    // The joins go before the rebuild, so that the new opening does not exclude edges it shared at
    // the old place.
    RemoveAllJoins();
    RefreshPlacement();
    // An object whose shape is not known yet counts as valid, since there is nothing to test.
    placementValid = (Footprint().empty() || IsPositionValid()) ? 1 : 0;
    FlagOverlappingLights();
}

// Sets the link and rebuilds the placement when there is a shape. It does not enter the object in
// the parent's list.
void InSlabObject::SetParent(BaseSlab* slab) {
    parent = slab;
    if (!Footprint().empty()) RefreshPlacement();
}

void InSlabObject::SetRotation(double degrees) {
    if (IsParentLocked() || !std::isfinite(degrees)) return;
    RotatableSlabObject::SetRotation(degrees);
    RefreshPlacement();
}

void InSlabObject::AddRotation(double degrees) {
    if (IsParentLocked() || !std::isfinite(degrees)) return;
    RotatableSlabObject::AddRotation(degrees);
    RefreshPlacement();
    FlagOverlappingLights();
}

void InSlabObject::PlaceAtPoint(const Vector& point, bool snap) {
    if (!IsFinite(point)) return;
    if (Footprint().empty() || IsParentLocked()) {
        // Until the model has come the point is only kept.
        startPoint = point;
        startPoint.w = 1.0;
        return;
    }
    PlaceStartAt(point, snap);
}

// Picks the level nearest to y among the wall's base plus 1, the tops of the scene's floors and
// the current level value, then goes 0.1 below it. Say the wall runs from 0 to 100, the door is 80
// high, y is 25, the level value is 0 and floors end at 12 and 30. The 30 is nearest, but 110
// passes the wall's top, so 12 wins and the result is 11.9. Objects other than doors in walls get
// -1.
double InSlabObject::FindDoorSillHeight(double y) const {
    if (!IsDoorInWall()) return -1.0;
    const BoundingBox& wallBox = parent->GetBoundingBox();
    const BoundingBox& own = opening.GetBoundingBox();
    const double height = own.max.y - own.min.y;
    std::vector<double> candidates{wallBox.min.y + 1.0};
    BaseControl* control = theControl();
    if (control) {
        for (LinkedListObject* node = control->scene.GetHead(); node; node = node->GetNext()) {
            auto* object = dynamic_cast<RenderableObject*>(node);
            if (object && object->HasType(TypeBit::kFloor))
                candidates.push_back(object->GetBoundingBox().max.y);
        }
        candidates.push_back(control->floorState.GetDouble(4));
    }
    // The wall's base is the fallback and is not tested against the wall's top, so there is an
    // answer even for a door too tall for every level.
    double best = candidates[0];
    for (size_t i = 1; i < candidates.size(); ++i) {
        const double h = candidates[i];
        if (std::fabs(h - y) < std::fabs(best - y) && h + height < wallBox.max.y) best = h;
    }
    return best - 0.1;
}

void InSlabObject::DragToScreenPoint(int x, int y) {
    if (!parent || IsParentLocked()) return;
    const Outline& outline = parent->GetOutline();
    if (outline.GetCount() < 1) return;
    Vector p;
    if (!CursorOnPlaneOf(x, y, outline.GetPoints()[0].position, outline.normal, p)) return;
    if (IsDoorInWall()) p.y = FindDoorSillHeight(p.y);
    // The opening is shifted by the difference from the old start point, so this comes before
    // startPoint changes. The validity test below then sees both at the new place, and the full
    // rebuild follows it.
    opening.Translate(Minus(p, startPoint));
    startPoint = p;
    startPoint.w = 1.0;
    placementValid = (Footprint().empty() || IsPositionValid()) ? 1 : 0;
    RefreshPlacement();
}

double InSlabObject::GetHeightAboveFloor() const {
    return opening.GetHeightAboveFloor();
}

void InSlabObject::DragPoint(int x, int y, int, int, int, const Vector& grabOffset, bool constrain,
                             int axisMode) {
    if (IsParentLocked() || !parent) return;
    // The marker in all three components means that no point was grabbed, so there is no offset to
    // drag by.
    if (grabOffset.x == kNoGrab && grabOffset.y == kNoGrab && grabOffset.z == kNoGrab) return;
    Vector g;
    // Seen edge-on: the plane through the pivot facing the viewer.
    if (!CursorOnPlaneOf(x, y, worldCenter, FaceNormal(), g) && !CursorFacingViewer(x, y, g))
        return;
    // The move that puts the grabbed point under the cursor, measured from the current start
    // point.
    Vector d = Minus(Minus(g, grabOffset), startPoint);
    const bool wall = ParentIsWall();
    if (constrain && axisMode != 0) {
        d = AlongFaceAxis(d, axisMode);
        // Rounds the vertical move down so that the move plus the height of the wall's base is a
        // whole number. With the base at 0.5 and a move of 3.2, floor(3.7) - 0.5 gives 2.5.
        if (wall && d.y != 0.0) {
            const double b = parent->GetBoundingBox().min.y;
            d.y = std::floor(d.y + b) - b;
        }
    }
    // In blueprint mode a drag on a wall does not change the height.
    if (wall && ViewMode() == kBlueprintMode) d.y = 0.0;
    MoveBy(d);
    BaseControl* control = theControl();
    // Snapping comes after MoveBy, which drops all joins and would undo one made earlier. The
    // place is tested again below because the snap may have shifted the object.
    if (control && control->globalState.GetBoolean(3) && constrain) SnapToNeighbours(kNeighbourSnap);
    Window* window = control ? control->activeWindow : nullptr;
    if (!IsPositionValid()) {
        if (window) window->statusBar1.SetText("Invalid Position", false);
    } else if (wall && window) {
        const std::string text = FormatLength(GetHeightAboveFloor(), false, 6) + " (" +
                                 FormatLength(opening.GetBoundingBox().min.y, false, 6) +
                                 " above ground)";
        window->statusBar1.SetText(text.c_str(), false);
    }
}

// Moves along the wall by dx and up by dy, and keeps the result only where it is valid. A door
// refuses any drag with a vertical part, including its sideways share.
void InSlabObject::OnCtrlDrag(double dx, double dy) {
    if (!ParentIsWall() || IsParentLocked() || !std::isfinite(dx) || !std::isfinite(dy)) return;
    if (!platform::IsKeyDown(platform::VK_CONTROL)) return;
    if (dy != 0.0 && inslabType == kDoor) return;
    Vector v = WallDirection();
    v.Scale(dx);
    v.y = dy;
    startPoint.Add(v);
    // The opening is rebuilt before the test, which would otherwise judge the old place, and once
    // more at the end in case the move was taken back.
    RefreshPlacement();
    if (!IsPositionValid()) {
        v.Negate();
        startPoint.Add(v);
    }
    startPoint.w = 1.0;
    RefreshPlacement();
}

// ---- Joins ----------------------------------------------------------------------------

int InSlabObject::JoinCount() const {
    // Relies on the used slots standing first in the array, with the first null ending the list.
    // Unjoin closes gaps to keep it so.
    int count = 0;
    while (count < kMaxJoins && joined[count]) ++count;
    return count;
}

// Records one side of a join, so the caller must make the matching call on the other object. The
// destructor tells just the objects in its own list, and a join held on one side would leave a
// pointer to a deleted object. Joining twice is harmless and answers true; null, the object itself
// or a full list answers false.
bool InSlabObject::Join(InSlabObject* other) {
    if (!other || other == this) return false;
    for (int i = 0; i < kMaxJoins; ++i) {
        if (joined[i] == other) return true;
        if (!joined[i]) {
            joined[i] = other;
            UpdateSharedEdges();
            return true;
        }
    }
    return false;
}

void InSlabObject::Unjoin(InSlabObject* other) {
    for (int i = 0; i < kMaxJoins; ++i) {
        if (joined[i] != other) continue;
        // Moves the later entries down, so that A, B, C without A becomes B, C, null. A gap would
        // hide the entries behind it from the loops that stop at the first null.
        for (int j = i; j + 1 < kMaxJoins; ++j) joined[j] = joined[j + 1];
        joined[kMaxJoins - 1] = nullptr;
        break;
    }
    UpdateSharedEdges();
}

// Ends each join on both sides. Each slot is cleared before the other object is told, and the
// edges are worked out afresh at the end if there was a join or an excluded edge to drop.
void InSlabObject::RemoveAllJoins() {
    bool any = false;
    for (int i = 0; i < kMaxJoins; ++i) {
        if (!joined[i]) continue;
        any = true;
        InSlabObject* other = joined[i];
        joined[i] = nullptr;
        other->Unjoin(this);
    }
    if (any || !suppressedEdges.empty()) UpdateSharedEdges();
}

// Works out which edges of this opening coincide with an edge of a joined one, and excludes them.
// It compares the outlines as they stand, so both openings must be in their final place first.
// Without an outline nothing changes.
void InSlabObject::UpdateSharedEdges() {
    const Outline& own = opening.GetOutline();
    const int count = own.GetCount();
    if (count == 0) return;
    suppressedEdges.clear();
    const OutlinePoint* a = own.GetPoints();
    for (int k = 0; k < count; ++k) {
        const Vector& p = a[k].position;
        const Vector& q = a[(k + 1) % count].position;
        bool shared = false;
        for (int i = 0; i < kMaxJoins && joined[i] && !shared; ++i) {
            const Outline& theirs = joined[i]->opening.GetOutline();
            const int m = theirs.GetCount();
            const OutlinePoint* b = theirs.GetPoints();
            for (int j = 0; j < m && !shared; ++j) {
                // Once a neighbour's node lies on p, its next or its previous node may lie on q,
                // because the two outlines can run the same way round or opposite ways. Adding m
                // before taking 1 away keeps the index from going negative at node 0.
                if (p.Distance(b[j].position) >= kSharedNode) continue;
                shared = q.Distance(b[(j + 1) % m].position) < kSharedNode ||
                         q.Distance(b[(j + m - 1) % m].position) < kSharedNode;
            }
        }
        if (shared) suppressedEdges.push_back(k);
    }
    MarkDoorSillEdges();
    opening.SetExcludedEdges(suppressedEdges);
    MarkDirty();
}

// Finds the closest pair of nodes between this opening and the others in the parent, strictly
// nearer than the given distance, moves the object so that the two meet and joins both objects. A
// true answer means joined; with no node in range or a move that fails the answer is false.
bool InSlabObject::SnapToNeighbours(double distance) {
    if (!parent || !std::isfinite(distance)) return false;
    const Outline& own = opening.GetOutline();
    const int count = own.GetCount();
    double best = distance;
    InSlabObject* target = nullptr;
    Vector offset;
    for (LinkedListObject* node = parent->GetInSlabList().GetHead(); node; node = node->GetNext()) {
        auto* other = dynamic_cast<InSlabObject*>(node);
        if (!other || other == this) continue;
        bool already = false;
        for (int i = 0; i < kMaxJoins && joined[i]; ++i) already = already || joined[i] == other;
        // An object with a full list cannot take another join, so it is passed over unless the two
        // are joined already.
        if (!already && (JoinCount() == kMaxJoins || other->JoinCount() == kMaxJoins)) continue;
        const Outline& theirs = other->opening.GetOutline();
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < theirs.GetCount(); ++j) {
                const double d = own.GetPoints()[i].position.Distance(theirs.GetPoints()[j].position);
                if (d < best) {
                    best = d;
                    target = other;
                    offset = Minus(theirs.GetPoints()[j].position, own.GetPoints()[i].position);
                }
            }
        }
    }
    if (!target || !MoveOrTakeBack(offset)) return false;
    if (JoinCount() == kMaxJoins || target->JoinCount() == kMaxJoins) return false;
    // The join is recorded on both sides, after the move, because the shared edges are found by
    // comparing node positions.
    Join(target);
    target->Join(this);
    return true;
}

// ---- Sizes ----------------------------------------------------------------------------

int InSlabObject::SetDimensions(double x, double y, double z) {
    // The scale is kept so that a size that does not fit can be undone.
    const Vector keptScale = scale;
    const int result = BaseModel::SetDimensions(x, y, z);
    if (result != 0) return result;
    RefreshPlacement();
    int answer = result;
    if (!IsPositionValid()) {
        // Back to the old scale. The opening is rebuilt and tested again so that placementValid
        // describes the restored size and not the refused one. The caller sees -1.
        BaseModel::SetScaleVector(keptScale);
        RefreshPlacement();
        IsPositionValid();
        answer = -1;
    }
    FlagOverlappingLights();
    return answer;
}

int InSlabObject::OnDownloadComplete() {
    BaseModel::OnDownloadComplete();
    {
        RenderLockScope lock(theControl());
        footprint = GetOutlinePoints();
        // A centre still at the origin counts as not set and becomes the middle of the box: x from
        // 0 to 40 and y from 0 to 80 give (20,40,0). This comes before RefreshPlacement, which
        // turns the outline about that centre.
        if (centerPoint.x == 0.0 && centerPoint.y == 0.0 && centerPoint.z == 0.0)
            centerPoint = Vector((box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5, 0.0);
        if (parent) RefreshPlacement();
    }
    return 1;
}

// ---- Menu, copies ---------------------------------------------------------------------

void InSlabObject::BuildPropertyMenu(platform::Menu& menu) {
    menu.AppendItem(kFaceOtherSide, "Face Other Side");
    SlabChildModel::BuildPropertyMenu(menu);
}

bool InSlabObject::ProcessPropertyMenu(uint32_t id) {
    const bool handled = SlabChildModel::ProcessPropertyMenu(id);
    // After a delete the method returns without touching a member, as the object may be gone once
    // the base has handled the command.
    if (id == kDeleteCommand) return handled;
    if (id == kFaceOtherSide) {
        if (IsParentLocked()) return handled;
        invertDirection = invertDirection ? 0 : 1;
        RefreshPlacement();
        return true;
    }
    // The opening's outline is mirrored by the reverse flag as well, so it is rebuilt once the
    // base has dealt with the command.
    if (id == BaseModelMenuCommand::kReverseDirection) RefreshPlacement();
    return handled;
}

RenderableObject* InSlabObject::Clone() {
    return Clone(false, false);
}

// Without an offset the copy is returned as made. With one, a place aside is sought, and if there
// is none the copy is deleted and the parent is returned, so a caller must not take the result for
// a copy without checking.
RenderableObject* InSlabObject::Clone(bool offset, bool attach) {
    BaseControl* control = theControl();
    RenderLockScope lock(control);
    InSlabObject* copy = NewOfSameKind();
    // The shape and type go in before the copy is put on the parent, since placement needs an
    // outline and treats doors differently.
    copy->footprint = footprint;
    copy->inslabType = inslabType;
    TakeCopyOnParent(*copy, attach);
    if (!offset || !parent) return copy;

    Vector w = AcrossFace();
    // One scaled width plus the gap: a box 40 wide at scale 1.5 gives 63.
    w.Scale((box.max.x - box.min.x) * scale.x + kCloneGap);
    if (MoveAsideForCopy(w)) return copy;
    // An attached copy leaves the parent's list before it is deleted, so the list keeps no pointer
    // to it. The object is then tested again without that sibling.
    if (copy->GetOwner()) parent->RemoveChild(copy, true);
    delete copy;
    IsPositionValid();
    return parent;
}

// ---- Key data -------------------------------------------------------------------------

void InSlabObject::WriteKeyData() {
    // The base goes first, since the keys below are added to the children of element. An object of
    // unknown type gets no type key.
    SlabChildModel::WriteKeyData();
    KeyDataList& keys = *element->GetChildren();
    opening.GetSideSurface().SaveMaterial(keys, "sideSurface");
    keys.AddDouble("invertDirection", invertDirection ? 1 : 0);
    keys.AddString("inslab", "yes");
    if (inslabType == kDoor) keys.AddString("inslabtype", "door");
    if (inslabType == kWindow) keys.AddString("inslabtype", "window");
}

bool InSlabObject::ReadKeyData(KeyDataList& keys) {
    // Rotation and scale are kept for comparison because the opening depends on them and must be
    // rebuilt before the position test further down reads it.
    const double keptRotation = rotation;
    const Vector keptScale = scale;
    const bool result = SlabChildModel::ReadKeyData(keys);
    if (rotation != keptRotation || scale.x != keptScale.x || scale.y != keptScale.y ||
        scale.z != keptScale.z)
        BuildOpening();
    if (KeyDataList* side = keys.GetSublist("sideSurface"); side && !side->IsEmpty())
        opening.GetSideSurface().Load(*side);
    // A record without a type leaves the current one, while a type that is neither door nor window
    // sets it to unknown.
    if (const char* type = keys.GetString("inslabType")) {
        if (strcasecmp(type, "door") == 0)
            inslabType = kDoor;
        else if (strcasecmp(type, "window") == 0)
            inslabType = kWindow;
        else
            inslabType = kUnknown;
    }
    double value = 0.0;
    if (ReadFiniteDouble(keys, "invertDirection", value)) invertDirection = value != 0.0 ? 1 : 0;
    if (opening.GetOutline().GetCount() > 0) {
        placementValid = IsPositionValid() ? 1 : 0;
        RefreshPlacement();
    }
    MarkDirty();
    return result;
}

void InSlabObject::WriteObjectInformation(std::string& buffer) {
    const char* type = inslabType == kDoor ? "door" : inslabType == kWindow ? "window" : "unknown";
    char head[128];
    // snprintf cuts the text to fit head, so a very large area shortens the line instead of
    // running past the buffer.
    std::snprintf(head, sizeof head, "<inslab type=\"%s\" area=\"%f\">", type, opening.GetArea());
    buffer += head;
    WriteModelXml(buffer, startPoint.y);
    buffer += "</inslab>";
}

// ---- Drawing --------------------------------------------------------------------------

void InSlabObject::UpdateHighlight() {
    BaseControl* control = theControl();
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (selected && ViewMode() == kElevationMode && control && control->activeWindow) {
        // Each scheme takes eight entries and the last of them is used here: scheme 2 reads entry
        // 23. The clamp keeps the index between 7 and 47 whatever scheme is set.
        const int scheme = std::clamp(control->blueprintColorScheme, 0, 5);
        const float* chosen = control->blueprintColors[scheme * 8 + 7];
        std::copy(chosen, chosen + 4, colour);
    }
    SetPartsSpecular(colour);
}

void InSlabObject::RenderOpening() {
    if (opening.GetOutline().GetCount() == 0) return;
    // The pick name around the drawing makes a hit on the opening report this object and not the
    // slab. The push and the pop must stay paired.
    glPushName(GetPickName());
    opening.Render();
    glPopName();
}

void InSlabObject::AddOpeningContour(GLUtesselator* tess, bool outside) {
    if (opening.GetOutline().GetCount() == 0) return;
    glPushName(GetPickName());
    opening.AddContourToFace(outside, tess);
    glPopName();
}

// The argument is ignored: the opening's reveal is drawn with true in either case.
void InSlabObject::RenderReveal(bool) {
    if (opening.GetOutline().GetCount() == 0) return;
    glPushName(GetPickName());
    opening.RenderReveal(true);
    glPopName();
}

void InSlabObject::Render() {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    if (!parent || IsVisibleInCurrentWindow()) return;
    if (ViewMode() == kBlueprintMode && !IsInVisibleHeightRange()) return;
    if (Footprint().empty()) return;
    RenderState* state = view ? &view->GetRenderState() : nullptr;
    // The model is held back while the view's flag 3 is on and the drop is not complete, or while
    // the view's type mask names in-slab objects. Without a view it is drawn. The opening at the
    // end is drawn in both cases.
    const bool drawModel = (!state || !state->GetBoolean(3) || dropComplete) &&
                           !(state && (static_cast<uint64_t>(state->GetInt64(0)) & TypeBit::kInSlab));
    if (drawModel) {
        // The slab's light pass ends for the model, which takes the light on its own; it
        // begins again for the opening and the rest of the slab.
        PausedLightScope pausedLight;
        // Keeps the stencil settings, including whether the test is on, so that glPopAttrib gives
        // the slab's drawing back its own.
        glPushAttrib(GL_STENCIL_BUFFER_BIT);
        if (control && control->globalState.GetBoolean(8)) {
            // Draws where the lowest stencil bit is set and flips that bit with each fragment that
            // passes, so a pixel is taken once. The write mask of 1 leaves the other bits alone.
            glEnable(GL_STENCIL_TEST);
            glStencilMask(1);
            glStencilFunc(GL_NOTEQUAL, 0, 1);
            glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        } else {
            GLint reference = 0;
            glGetIntegerv(GL_STENCIL_REF, &reference);
            // Passes where the stored value differs from the reference, the bit worth 4 left out.
            // With reference 1, a stored 5 is masked to 1 and fails, while a stored 2 passes.
            glStencilFunc(GL_NOTEQUAL, reference, 0xFB);
        }
        glPushMatrix();
        // The list holds just the placement matrices, not the model, so it is compiled again only
        // after MarkDirty or on first use. A value of -1 means that no list has been asked for
        // yet.
        if (rebuild || displayList == -1) {
            if (displayList == -1) displayList = static_cast<GLint>(glGenLists(1));
            if (displayList > 0) {
                const Vector n = FaceNormal();
                glNewList(static_cast<GLuint>(displayList), GL_COMPILE);
                // GL applies the last matrix to a point first, so read upwards these calls are the
                // steps of PlacedOnParent: centre to the origin, facing, rotation, back, tilt,
                // start point.
                glTranslated(startPoint.x, startPoint.y, startPoint.z);
                const Vector a(-n.y, n.x, 0.0);
                // The axis is at right angles to both the z axis and the face normal. For normal
                // (1,0,0) it is (0,1,0) with a turn of 90 degrees, which carries z onto x.
                if (a.Length() > 0.001) {
                    glRotated(ClampedAcos(n.z) * kRadiansToDegrees, a.x, a.y, a.z);
                } else if (n.z < 0.0) {
                    // A face looking along negative z leaves no axis, so the model is turned half
                    // round about the middle of its width and stays in its place: in a box from 0
                    // to 40, x 10 lands on 30.
                    const double mid = (box.min.x + box.max.x) * 0.5;
                    glTranslated(mid, 0.0, 0.0);
                    glRotated(180.0, 0.0, 1.0, 0.0);
                    glTranslated(-mid, 0.0, 0.0);
                }
                glTranslated(centerPoint.x, centerPoint.y, 0.0);
                // rotation is in degrees and alignment in radians, so only alignment is converted.
                glRotated(rotation - alignment * kRadiansToDegrees, 0.0, 0.0, 1.0);
                if (invertDirection) glRotated(180.0, 0.0, 1.0, 0.0);
                glTranslated(-centerPoint.x, -centerPoint.y, 0.0);
                glEndList();
            }
            rebuild = 0;
        }
        if (displayList > 0) glCallList(static_cast<GLuint>(displayList));
        RenderOnParent(3.0);
        glPopMatrix();
        glPopAttrib();
    }
    RenderOpening();
}

// ---- Asymmetric -----------------------------------------------------------------------

double AsymmetricSlabObject::FaceOffset() const {
    // Half the parent's thickness, signed to choose a face. With a thickness of 6 and normal
    // (0,1,0) it is 3, with attachToBottom alone -3, and with both flags 3 again. Walls and faces
    // looking down start from -3.
    double d = ParentThickness() * 0.5;
    if (FaceNormal().y < 0.01) d = -d;
    // Render has already turned the local z axis round for an inverted object, so the change of
    // sign keeps it on the same side of the slab while it faces the other way.
    if ((invertDirection != 0) != (attachToBottom != 0)) d = -d;
    return d;
}

void AsymmetricSlabObject::RenderOnParent(double handleScale) {
    glPushMatrix();
    // Runs inside Render's placement matrix, so z is the depth through the slab here and not a
    // world axis.
    glTranslated(0.0, 0.0, FaceOffset());
    SlabChildModel::RenderOnParent(handleScale);
    glPopMatrix();
}

void AsymmetricSlabObject::WriteKeyData() {
    // Writes the model's keys directly and not through InSlabObject, so the side surface, inslab
    // and type keys are not part of this record.
    WriteModelKeys();
    KeyDataList& keys = *element->GetChildren();
    keys.AddString("asymmetric", "yes");
    keys.AddDouble("invertDirection", invertDirection ? 1 : 0);
    if (attachToBottom) keys.AddString("attachToBottom", "yes");
}

bool AsymmetricSlabObject::ReadKeyData(KeyDataList& keys) {
    // Written only when set: keys without it (an undo record of another edit) leave it.
    if (const char* bottom = keys.GetString("attachToBottom"))
        attachToBottom = strcasecmp(bottom, "yes") == 0 ? 1 : 0;
    else if (RecordRemovesKey(keys, "attachToBottom"))
        attachToBottom = 0;
    return InSlabObject::ReadKeyData(keys);
}

RenderableObject* AsymmetricSlabObject::Clone() {
    return InSlabObject::Clone(false, false);
}

// Chooses the facing from the parent. On a wall it depends on the side of the face normal that the
// active window's view centre gives, and without a window nothing changes. On other slabs a face
// looking down, such as normal (0,-1,0), is inverted.
void AsymmetricSlabObject::UpdatePlacement() {
    if (!parent) return;
    const Vector n = FaceNormal();
    if (ParentIsWall()) {
        BaseControl* control = theControl();
        Window* window = control ? control->activeWindow : nullptr;
        if (!window) return;
        invertDirection = n.Dot(window->UnprojectViewCenter()) < 0.0 ? 1 : 0;
    } else {
        invertDirection = n.y < 0.0 ? 1 : 0;
    }
    // The facing mirrors the outline, so the opening is rebuilt after the flag is set.
    RefreshPlacement();
}
