/*
 * Moves an object so that its nearest corner meets another object's corner or a wall's face, or so
 * that its bottom rests on a slab. SnapToObjects and SnapToWall get their offset from const
 * finders, while SnapToSlabBelow searches by itself; each calls OffsetPosition only after its
 * scene walk has released the locks. The finders carry one shrinking best distance through the
 * walk, starting at the snap distance, so a later candidate must be strictly nearer.
 * AttachRenderable has to run first: without the renderable and box it stores, the searches find
 * nothing.
 */
#include "model/Snapping.h"

#include <cmath>
#include <cstring>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "foundation/KeyDataList.h"
#include "foundation/ViewState.h"
#include "model/RenderableObject.h"
#include "model/SceneView.h"
#include "model/TopLevelObject.h"

namespace {

// Walls hold objects this far above and below their box.
constexpr double kWallHeightMargin = 20.0;
constexpr double kShortestWall = 0.001;

// The centre, half height and diagonal of eight corners.
struct Extent {
    Vector centre;
    double halfHeight = 0.0;
    double diagonal = 0.0;
};

Extent ExtentOfCorners(const Vector* corners) {
    BoundingBox around;
    around.SetFromPoints(corners, 8);
    Extent e;
    e.centre = around.min.Midpoint(around.max);
    e.halfHeight = (around.max.y - around.min.y) * 0.5;
    e.diagonal = around.min.Distance(around.max);
    return e;
}

// Touching counts as overlap: extents from 0 to 2 and from 2 to 4 pass.
bool OverlapsVertically(const Extent& a, const Extent& b) {
    return b.centre.y - b.halfHeight <= a.halfHeight + a.centre.y &&
           a.centre.y - a.halfHeight <= b.halfHeight + b.centre.y;
}

// A cheap test before the 64 corner distances. It takes off whole diagonals where halves would
// reach the corners, so it errs towards keeping a candidate: centres 10 apart with diagonals 3 and
// 2 leave 5, which is dropped when best is 1.
bool IsNear(const Extent& a, const Extent& b, double best) {
    return a.centre.Distance(b.centre) - a.diagonal - b.diagonal <= best;
}

// The nearest pair of corners closer than `best`: lowers best and sets the offset from
// the own corner to the other one.
bool NearestCornerPair(const Vector* own, const Vector* other, double& best, Vector& offset) {
    bool found = false;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const double d = own[i].Distance(other[j]);
            if (d < best) {
                best = d;
                offset = other[j];
                offset.Subtract(own[i]);
                found = true;
            }
        }
    }
    return found;
}

// With no active view the mask is 0, so no type counts as hidden.
uint64_t ActiveHiddenTypes(BaseControl& control) {
    SceneView* view = control.GetActiveView();
    return view ? view->GetRenderState().GetInt64(0) : 0;
}

bool CentreLine(const Wall& wall, Vector& p0, Vector& p1) {
    if (!wall.HasWallShape()) return false;
    const OutlinePoint* nodes = wall.GetOutline().GetPrimaryPoints();
    p0 = nodes[0].position;
    p1 = nodes[wall.GetWallEndIndex()].position;
    return true;
}

// Runs `f` on every object of the scene under the render lock and the list's lock.
template <typename F>
void ForEachSceneObject(BaseControl& control, F&& f) {
    // WallBetween runs inside the walk of FindObjectSnap, so one thread takes both locks twice and
    // they must be re-entrant. A return inside `f` skips one object only; the walk itself goes on
    // to the end.
    control.LockRender();
    LinkedListIterator it(control.scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) f(node);
    it.UnlockList();
    control.UnlockRender();
}

}  // namespace

// The renderable part is a sibling base, reached by a cross cast. In this class's constructor the
// derived object does not exist yet and the cast would give null.
void SnappableObject::AttachRenderable() {
    snapRenderable = dynamic_cast<RenderableObject*>(this);
    snapBox = snapRenderable ? &snapRenderable->GetBoundingBox() : nullptr;
}

// "floorObjects", which WriteSnapMode can write, matches neither name and so leaves the mode as it
// is; that is the default of a new object.
void SnappableObject::ReadSnapMode(const KeyDataList& keys) {
    const char* value = keys.GetString("canBeSnappedTo");
    if (!value) return;
    if (std::strcmp(value, "none") == 0)
        snapMode = kSnapNone;
    else if (std::strcmp(value, "slabObjects") == 0)
        snapMode = kSnapSlabObjects;
}

void SnappableObject::WriteSnapMode(KeyDataList& keys) const {
    static const char* const names[] = {"none", "floorObjects", "slabObjects"};
    if (snapMode >= kSnapNone && snapMode <= kSnapSlabObjects)
        keys.AddString("canBeSnappedTo", names[snapMode]);
}

Vector SnappableObject::GetBoxCenterWorld() const {
    Vector centre = position;
    if (snapBox) centre.Add(snapBox->min.Midpoint(snapBox->max));
    centre.w = 1.0;
    return centre;
}

bool SnappableObject::SnapToObjects(double distance) {
    if (snapMode == kSnapNone) return false;
    Vector offset;
    if (FindObjectSnap(distance, offset)) OffsetPosition(offset);
    return true;
}

bool SnappableObject::SnapToSlabBelow(double distance) {
    BaseControl* control = theControl();
    if (snapMode == kSnapNone || !control || !snapRenderable || !snapBox) return false;
    if (!std::isfinite(distance) || distance < 0.0) return false;
    const Vector* corners = snapRenderable->GetCorners();
    double bottom = corners[0].y;
    for (int i = 1; i < 8; ++i) bottom = std::fmin(bottom, corners[i].y);
    const Vector centre = GetBoxCenterWorld();
    // A NaN compares false in the range and distance tests below, so a slab would be accepted and
    // the NaN passed on to the position.
    if (!std::isfinite(bottom) || !std::isfinite(centre.x) || !std::isfinite(centre.z)) return false;
    bool found = false;
    double best = 0.0;
    ForEachSceneObject(*control, [&](LinkedListObject* node) {
        auto* slab = dynamic_cast<RenderableObject*>(node);
        if (!slab || slab == snapRenderable) return;
        if (!slab->HasType(TypeBit::kFloor | TypeBit::kCounter)) return;
        if (auto* top = dynamic_cast<TopLevelObject*>(node); top && !top->IsVisible()) return;
        const BoundingBox& box = slab->GetBoundingBox();
        if (centre.x < box.min.x || centre.x > box.max.x || centre.z < box.min.z ||
            centre.z > box.max.z)
            return;
        const double level = box.max.y;
        if (std::fabs(level - bottom) > distance) return;
        // The highest top wins, not the nearest: with the bottom at 1.0 and a distance of 0.5,
        // tops at 0.8 and 1.3 both qualify, and the object rises by 0.3.
        if (!found || level > best) {
            best = level;
            found = true;
        }
    });
    if (!found) return false;
    if (best != bottom) OffsetPosition(Vector(0.0, best - bottom, 0.0));
    return true;
}

SnappableObject* SnappableObject::FindObjectSnap(double distance, Vector& offset) const {
    BaseControl* control = theControl();
    if (!control || !snapRenderable || !snapBox) return nullptr;
    Vector own[8];
    std::memcpy(static_cast<void*>(own), snapRenderable->GetCorners(), sizeof own);
    Extent self;
    self.centre = GetBoxCenterWorld();
    self.halfHeight = (snapBox->max.y - snapBox->min.y) * 0.5;
    self.diagonal = snapBox->max.Distance(snapBox->min);

    double best = distance;
    SnappableObject* target = nullptr;
    ForEachSceneObject(*control, [&](LinkedListObject* node) {
        auto* other = dynamic_cast<SnappableObject*>(node);
        if (!other || other == this || !other->snapRenderable || !other->snapBox) return;
        auto* top = dynamic_cast<TopLevelObject*>(node);
        if (!top || !top->IsVisible()) return;
        Extent theirs;
        theirs.centre = other->GetBoxCenterWorld();
        theirs.halfHeight = (other->snapBox->max.y - other->snapBox->min.y) * 0.5;
        theirs.diagonal = other->snapBox->max.Distance(other->snapBox->min);
        if (!OverlapsVertically(self, theirs) || !IsNear(self, theirs, best)) return;
        // This walks the whole scene again for each candidate, so the two cheap tests stand before
        // it.
        if (WallBetween(self.centre, theirs.centre)) return;
        if (NearestCornerPair(own, other->snapRenderable->GetCorners(), best, offset))
            target = other;
    });
    return target;
}

bool WallBetween(const Vector& a, const Vector& b) {
    BaseControl* control = theControl();
    if (!control) return false;
    bool between = false;
    ForEachSceneObject(*control, [&](LinkedListObject* node) {
        auto* wall = dynamic_cast<Wall*>(node);
        Vector p0, p1;
        // The walk cannot be stopped, so once a wall is found the remaining objects are passed
        // over here.
        if (between || !wall || !CentreLine(*wall, p0, p1)) return;
        const BoundingBox& box = wall->GetBoundingBox();
        const double low = box.min.y - kWallHeightMargin;
        const double high = box.max.y + kWallHeightMargin;
        if (a.y < low || a.y > high || b.y < low || b.y > high) return;
        Vector footA, footB;
        const double ta = a.ProjectOntoLine(p0, p1, footA);
        const double tb = b.ProjectOntoLine(p0, p1, footB);
        // Both points must project strictly between the wall's ends; a point past an end is not
        // held apart by this wall. The negated form also drops a NaN parameter.
        if (!(ta > 0.0 && ta < 1.0 && tb > 0.0 && tb < 1.0)) return;
        const Vector toA(a.x - footA.x, 0.0, a.z - footA.z);
        const Vector toB(b.x - footB.x, 0.0, b.z - footB.z);
        // The horizontal vectors from the line to the points face opposite ways when the wall is
        // between them: 2 in front and 3 behind give -6. A point on the line itself gives 0 and
        // does not count.
        between = toA.Dot(toB) < 0.0;
    });
    return between;
}

bool SnappableObject::SnapToWall(double distance) {
    if (snapMode == kSnapNone) return false;
    Vector offset(0.0, 0.0, 0.0);
    Wall* wall = FindWallSnap(distance, offset);
    if (!wall) return false;
    Vector n = wall->GetOutline().normal;
    // The offset leads to the centre line, so half the thickness is added back on the side the
    // object comes from. With a thickness of 0.5 and a corner 2.0 in front, the offset of -2.0
    // along the normal becomes -1.75 and the corner ends on the face.
    if (n.Dot(offset) > 0.0) n.Negate();
    n.Scale(wall->GetThickness() / 2.0);
    offset.Add(n);
    offset.y = 0.0;
    Vector objectOffset;
    // Replaces the wall offset and is not added to it, because both are measured from the unmoved
    // object. It keeps its y, so lining up with a mounted object can change the height.
    if (FindWallObjectSnap(distance, objectOffset)) offset = objectOffset;
    OffsetPosition(offset);
    return true;
}

Wall* SnappableObject::FindWallSnap(double distance, Vector& offset) const {
    BaseControl* control = theControl();
    if (!control || !snapRenderable || !snapBox) return nullptr;
    if (ActiveHiddenTypes(*control) & TypeBit::kWall) return nullptr;
    Vector own[8];
    std::memcpy(static_cast<void*>(own), snapRenderable->GetCorners(), sizeof own);
    const Vector centre = GetBoxCenterWorld();
    const double h = (snapBox->max.y - snapBox->min.y) * 0.5;

    double best = distance;
    Wall* found = nullptr;
    ForEachSceneObject(*control, [&](LinkedListObject* node) {
        auto* wall = dynamic_cast<Wall*>(node);
        Vector p0, p1;
        // Hidden walls take no objects.
        if (!wall || !wall->IsVisible() || !CentreLine(*wall, p0, p1)) return;
        const BoundingBox& wallBox = wall->GetBoundingBox();
        if (!(wallBox.min.y <= centre.y + h && centre.y - h <= wallBox.max.y)) return;
        // A line this short gives no usable direction to project onto.
        if (p0.Distance(p1) < kShortestWall) return;
        for (const Vector& corner : own) {
            Vector foot;
            Vector c = corner;
            const double t = c.ProjectOntoLine(p0, p1, foot);
            // Distances are horizontal.
            c.y = foot.y;
            double d;
            Vector target;
            // Beyond the wall's ends the nearer end point is the target, and no thickness is taken
            // off.
            if (t <= 0.0 || t >= 1.0) {
                const double d0 = c.Distance(p0);
                const double d1 = c.Distance(p1);
                d = d0 < d1 ? d0 : d1;
                target = d0 < d1 ? p0 : p1;
            } else {
                // Measured to the face, though the target stays on the centre line for SnapToWall
                // to correct. A corner 0.1 from the line of a wall 0.4 thick gives -0.1, which
                // beats a corner outside a wall.
                d = c.Distance(foot) - wall->GetThickness() / 2.0;
                target = foot;
            }
            if (d < best) {
                best = d;
                found = wall;
                offset = target;
                offset.Subtract(c);
            }
        }
    });
    return found;
}

RenderableObject* SnappableObject::FindWallObjectSnap(double distance, Vector& offset) const {
    BaseControl* control = theControl();
    // A hidden type of whatever kind turns this search off, not just hidden walls.
    if (!control || snapMode != kSnapSlabObjects || ActiveHiddenTypes(*control) != 0)
        return nullptr;
    Vector wallOffset;
    Wall* wall = FindWallSnap(distance, wallOffset);
    // A wall found also proves that snapRenderable and snapBox are set, which the code below
    // relies on.
    if (!wall) return nullptr;
    // An offset running against the normal means the object stands on the normal's side; the
    // mounted objects are compared with this below.
    const bool side = wall->GetOutline().normal.Dot(wallOffset) < 0.0;

    Vector own[8];
    std::memcpy(static_cast<void*>(own), snapRenderable->GetCorners(), sizeof own);
    Extent self;
    self.centre = GetBoxCenterWorld();
    self.halfHeight = (snapBox->max.y - snapBox->min.y) * 0.5;
    self.diagonal = snapBox->max.Distance(snapBox->min);

    // Shared by both lists, so an object standing on the wall must be nearer than the best one set
    // into it.
    double best = distance;
    RenderableObject* target = nullptr;
    control->LockRender();
    // The objects mounted on the wall: set into it or standing on it.
    for (LinkedList* list : {&wall->GetInSlabList(), &wall->GetOnSlabList()}) {
        LinkedListIterator it(*list);
        it.LockList();
        for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
            auto* child = dynamic_cast<RenderableObject*>(node);
            if (!child || child == snapRenderable) continue;
            Vector corners[8];
            std::memcpy(static_cast<void*>(corners), child->GetCorners(), sizeof corners);
            // A mounted object need not be snappable, so its extent comes from its corners and not
            // from GetBoxCenterWorld.
            const Extent theirs = ExtentOfCorners(corners);
            if (wall->IsOnNormalSide(theirs.centre) != side) continue;
            if (!OverlapsVertically(self, theirs) || !IsNear(self, theirs, best)) continue;
            if (NearestCornerPair(own, corners, best, offset)) target = child;
        }
        it.UnlockList();
    }
    control->UnlockRender();
    return target;
}
