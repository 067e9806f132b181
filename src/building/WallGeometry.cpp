// A wall's faces, the mitres at its linked ends, the bevels where a free end runs into
// another wall, the crossing tests they rest on, and the wall's own outline edits.
#include <GL/gl.h>

#include <algorithm>
#include <utility>
#include <cmath>
#include <vector>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/SceneIndex.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "model/SceneView.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Mitres and bevels of walls meeting at a very small angle reach at most this many
// thicknesses from the joint.
constexpr double kLongestJoint = 50.0;
// A dragged outline node that comes nearer than this to the middle of the base line jumps onto it
// (DragOutlinePoint).
constexpr double kSnapReach = 25.0;

double Level(const Vector& a, const Vector& b) {
    return a.HorizontalDistance(b);
}

// JoinLinkedEnd tests the result with IsZero, because a base line without horizontal extent has no
// direction to give.
Vector LevelUnit(Vector v) {
    v.y = 0.0;
    v.Normalize();
    return v;
}

bool IsZero(const Vector& v) {
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

// Rounding can put the dot product of two unit vectors just past 1, say 1.0000000000000002, where
// acos answers NaN; the clamp turns that into an angle of 0.
double SafeAcos(double cosine) {
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

// Runs `f` on every wall of the scene but `self`, under the render lock and the list's
// lock; `f` answers false to stop.
template <typename F>
void ForEachOtherWall(const Wall* self, F&& f) {
    // The render lock is taken before the list's lock and given back after it, the same order as
    // in ForEachWallNear. A stop leaves the loop by break, so both locks are still released.
    // Without a control no wall is visited, which the callers see as no crossing.
    BaseControl* control = theControl();
    if (!control) return;
    control->LockRender();
    LinkedListIterator it(control->scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        auto* wall = dynamic_cast<Wall*>(node);
        if (!wall || wall == self || !wall->HasType(TypeBit::kWall)) continue;
        if (!f(*wall)) break;
    }
    it.UnlockList();
    control->UnlockRender();
}

// The plan rectangle that every wall whose base segment crosses `wall`'s base line within
// the crossing tests' reach (the line widened by 1% at both ends) must meet, with room for
// rounding. False when the wall has no base line of finite points: nothing crosses it.
bool CrossingRegion(const Wall& wall, PlanBox& box) {
    if (!wall.HasWallShape()) return false;
    const OutlinePoint* nodes = wall.GetOutline().GetPrimaryPoints();
    const Vector& p0 = nodes[0].position;
    const Vector& p1 = nodes[wall.GetWallEndIndex()].position;
    if (!std::isfinite(p0.x) || !std::isfinite(p0.z) || !std::isfinite(p1.x) ||
        !std::isfinite(p1.z))
        return false;
    // The factor 0.011 is a little more than the 1% overshoot that CrossesWithin accepts, so the
    // box covers what that test can accept. Subtracting at p0 and adding at p1 stretches outwards
    // whichever way the wall runs: from x = 100 to x = 0, dx is -1.1 and the box spans -1.1 to
    // 101.1 before the margin.
    const double dx = (p1.x - p0.x) * 0.011, dz = (p1.z - p0.z) * 0.011;
    box.minX = std::min(p0.x - dx, p1.x + dx);
    box.maxX = std::max(p0.x - dx, p1.x + dx);
    box.minZ = std::min(p0.z - dz, p1.z + dz);
    box.maxZ = std::max(p0.z - dz, p1.z + dz);
    const double magnitude = std::max({std::fabs(box.minX), std::fabs(box.maxX),
                                       std::fabs(box.minZ), std::fabs(box.maxZ)});
    // Rounding errors grow with the coordinates, so the margin does too: about 1.0 near the
    // origin, 2.0 at a coordinate of 1,000,000. It also gives a wall parallel to an axis a box of
    // some width.
    const double margin = 1.0 + 1e-6 * magnitude;
    box.minX -= margin;
    box.minZ -= margin;
    box.maxX += margin;
    box.maxZ += margin;
    return true;
}

// As ForEachOtherWall, over the walls that may cross `self`'s base line only (in scene
// order), found through the scene's index.
template <typename F>
void ForEachWallNear(const Wall* self, F&& f) {
    BaseControl* control = theControl();
    if (!control) return;
    PlanBox box;
    if (!CrossingRegion(*self, box)) return;
    control->LockRender();
    control->scene.Lock();
    // These are bare pointers to walls of the scene, so the scene stays locked until the last call
    // of `f` has returned.
    std::vector<Wall*> near;
    control->sceneIndex.WallsNear(box, self, near);
    for (Wall* wall : near)
        if (!f(*wall)) break;
    control->scene.Unlock();
    control->UnlockRender();
}

// Answers a question about the walls that cross `self` through the index, or by a walk of
// the whole scene when the index is off; while checking, both ways, keeping the walk's
// answer and tracing a difference.
template <typename Ask>
auto AskAboutCrossingWalls(const Wall* self, const char* what, Ask&& ask) {
    // `ask` can run twice, once for each kind of walk, so it has to build its answer from fresh
    // locals on each call. The answer's type needs a != for the comparison below.
    auto linear = [&](auto&& f) { ForEachOtherWall(self, f); };
    if (!SceneIndex::Enabled()) return ask(linear);
    auto indexed = [&](auto&& f) { ForEachWallNear(self, f); };
    const auto answer = ask(indexed);
    if (SceneIndex::Checking()) {
        const auto walked = ask(linear);
        if (walked != answer) {
            SceneIndex::CountMismatch();
            theTrace().WriteFormat("Scene index: %s of wall %u differs from a walk of the scene",
                                   what, self->GetID());
            return walked;
        }
    }
    return answer;
}

}  // namespace

// The vector from the base's begin to its end, not normalised: ComputeEndBevel multiplies it by a
// fraction of the base. Nodes 0 to wallEndIndex run along the base and the nodes after them come
// back along the top, so in a plain wall of four nodes 0 and 3 stand at the begin, 1 and 2 at the
// end.
Vector Wall::GetDirection() const {
    if (!HasWallShape()) return Vector(0.0, 0.0, 0.0);
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    Vector d = nodes[wallEndIndex].position;
    d.Subtract(nodes[0].position);
    d.y = 0.0;
    d.w = 1.0;
    return d;
}

// ---- Faces --------------------------------------------------------------------------

void Wall::RecomputeBounds() {
    // Both faces are built afresh, half the thickness to either side of the outline along its
    // normal, and then their end corners are moved by mitres and bevels. The stored normal and
    // bevels are taken as they are, so after an outline change ComputeNormal and ComputeBevels
    // have to run first.
    const int count = outline.GetPrimaryCount();
    if (count < 3) return;
    if (facePointCount != count || !facePointsA || !facePointsB) ReallocatePointArrays();
    if (!facePointsA || !facePointsB) return;
    const double h = thickness * 0.5;
    const Vector n = outline.normal;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < count; ++i) {
        const Vector& p = nodes[i].position;
        facePointsA[i] = Vector(p.x + h * n.x, p.y, p.z + h * n.z);
        facePointsB[i] = Vector(p.x - h * n.x, p.y, p.z - h * n.z);
    }
    if (HasWallShape()) {
        JoinLinkedEnds();
        auto applyBevels = [&](const Vector& inside, const Vector& outside, int bottom, int top) {
            // A y of -1.0 is the mark for no bevel that ComputeBevels and ComputeEndBevel set; the
            // corners then stay as the steps before left them.
            if (inside.y == -1.0 || outside.y == -1.0) return;
            for (int i : {bottom, top}) {
                facePointsA[i].x = inside.x;
                facePointsA[i].z = inside.z;
                facePointsB[i].x = outside.x;
                facePointsB[i].z = outside.z;
            }
        };
        // The bevel names run against the node order: the Begin pair shapes the nodes at the
        // base's end, the End pair those at node 0. ComputeBevels fills them in the same crossed
        // way, so the two places have to change together.
        applyBevels(insideBeginBevel, outsideBeginBevel, wallEndIndex, wallEndIndex + 1);
        applyBevels(insideEndBevel, outsideEndBevel, 0, count - 1);
    }
    // What follows is derived from the wall's shape and waits until mitres and bevels have stopped
    // moving the corners.
    ComputeBounds();
    area = GetArea();
    BuildCullPolygons();
    FlagOverlappingLights();
    MarkDirty();
    if (!HasWallShape()) {
        length = 0.0;
    } else if (linkedBegin || linkedEnd) {
        // A mitre leaves one face longer than the other, and the longer one counts. A base of 100
        // with thickness 6 and one right-angled joint has faces of 103 and 97, so the length is
        // 103.
        length = std::max(Level(facePointsA[0], facePointsA[wallEndIndex]),
                          Level(facePointsB[0], facePointsB[wallEndIndex]));
    } else {
        length = Level(facePointsA[0], facePointsA[wallEndIndex]);
    }
}

void Wall::JoinLinkedEnds() {
    JoinLinkedEnd(linkedBegin);
    JoinLinkedEnd(linkedEnd);
}

// Cuts the corners at one joint to a mitre: p and q lie on the bisector of the two walls, on
// opposite sides of the joint, and become the ends of the two faces. The neighbour's faces are not
// touched here, so it has to recompute its own to match.
void Wall::JoinLinkedEnd(Wall* neighbour) {
    if (!neighbour || !HasWallShape() || !neighbour->HasWallShape()) return;
    const bool atBegin = neighbour == linkedBegin;
    const int count = outline.GetPrimaryCount();
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector& j = nodes[atBegin ? 0 : wallEndIndex].position;
    // Both directions are made to lead away from the joint: u is negated at this wall's end, v
    // when the joint is at the neighbour's end. theta is then the angle enclosed by the walls, 180
    // degrees for a straight run.
    Vector u = LevelUnit(GetDirection());
    if (!atBegin) u.Negate();
    Vector v = LevelUnit(neighbour->GetDirection());
    if (neighbour->linkedBegin != this) v.Negate();
    if (IsZero(u) || IsZero(v)) return;
    const double theta = SafeAcos(u.Dot(v));
    const double h = theta / 2.0;
    Vector b(u.x + v.x, 0.0, u.z + v.z);
    if (b.Length() >= 0.001)
        b.Normalize();
    else
        b = Vector(u.z, 0.0, -u.x);
    // Walls folded onto each other (h = 0) have no usable mitre and walls in a straight run (h
    // near 90 degrees) need none, so the square corners stay. This also keeps sin(h) below from
    // being 0.
    if (h == 0.0 || std::fabs(std::fabs(h) - kPi / 2.0) < 0.001) return;
    // Dividing by sin(h) puts p and q on the lines of the faces. With thickness 6 and a right
    // angle, h is 45 degrees and d is 4.243, which is 3 along and 3 across the wall. Sharp angles
    // make d grow: at h = 0.005 radians it would be about 600, and the clamp holds it at 300.
    double d = std::fabs(h) >= kPi / 2.0 ? thickness / 2.0 : thickness / (2.0 * std::sin(h));
    const double longest = kLongestJoint * std::fabs(thickness);
    d = std::clamp(d, -longest, longest);
    const Vector p(j.x + d * b.x, 0.0, j.z + d * b.z);
    const Vector q(j.x - d * b.x, 0.0, j.z - d * b.z);
    const Vector n = outline.normal;
    // p goes to the face that lies equally far along the normal. When the end is joined, the
    // begin's mitre may already have moved facePointsA[0], but a move along the face leaves that
    // distance unchanged.
    const bool pOnA = std::fabs(p.Dot(n) - facePointsA[0].Dot(n)) <= 0.01;
    Vector* faceP = pOnA ? facePointsA.get() : facePointsB.get();
    Vector* faceQ = pOnA ? facePointsB.get() : facePointsA.get();
    const int i0 = atBegin ? 0 : wallEndIndex;
    const int i1 = atBegin ? count - 1 : wallEndIndex + 1;
    const int bottomNeighbour = atBegin ? 1 : wallEndIndex - 1;
    const int topNeighbour = atBegin ? count - 2 : wallEndIndex + 2;
    // The face that takes p keeps the slope of its bottom and top edges.
    auto slopedY = [&](int adjacent, int corner) {
        const double ya = nodes[adjacent].position.y;
        const double yc = nodes[corner].position.y;
        const double dp = Level(faceP[adjacent], p);
        const double dq = Level(faceQ[adjacent], q);
        if (dq == 0.0) return yc;
        // With the adjacent node at height 0, the corner at 10, p 105 away and q 100 away, p's
        // corner lands at 10.5, further along the same slope. Without a usable run the corner
        // keeps its node's height.
        const double y = ya - (ya - yc) * dp / dq;
        return std::isfinite(y) ? y : yc;
    };
    const double bottomY = slopedY(bottomNeighbour, i0);
    const double topY = slopedY(topNeighbour % count, i1);
    for (int i : {i0, i1}) {
        faceP[i].x = p.x;
        faceP[i].z = p.z;
        faceQ[i].x = q.x;
        faceQ[i].z = q.z;
    }
    faceP[i0].y = bottomY;
    faceP[i1].y = topY;
}

// ---- Crossings ----------------------------------------------------------------------

double Wall::CrossingParameter(const Wall& other) const {
    // The answer is the place along the other wall's base line, not along this one: 0 at its
    // begin, 1 at its end. For this wall from (0, 0) to (100, 0) and the other from (30, -50) to
    // (30, 150) in x and z, c is 20000 and t is 5000 / 20000 = 0.25, a quarter of the way along
    // the other.
    if (!HasWallShape() || !other.HasWallShape()) return kNoCrossing;
    const OutlinePoint* a = outline.GetPrimaryPoints();
    const OutlinePoint* b = other.outline.GetPrimaryPoints();
    const Vector p0(a[0].position.x, 0.0, a[0].position.z);
    const Vector p1(a[wallEndIndex].position.x, 0.0, a[wallEndIndex].position.z);
    const Vector q0(b[0].position.x, 0.0, b[0].position.z);
    const Vector q1(b[other.wallEndIndex].position.x, 0.0, b[other.wallEndIndex].position.z);
    if (p0.Distance(p1) == 0.0 || q0.Distance(q1) == 0.0) return kNoCrossing;
    const BoundingBox& mine = box;
    const BoundingBox& theirs = other.box;
    // Boxes that merely touch in height, as with a wall standing on top of another, do not count
    // as crossing.
    if (!(theirs.min.y < mine.max.y && mine.min.y < theirs.max.y)) return kNoCrossing;
    const double dPx = p1.x - p0.x, dPz = p1.z - p0.z;
    const double dQx = q1.x - q0.x, dQz = q1.z - q0.z;
    const double wx = q0.x - p0.x, wz = q0.z - p0.z;
    const double c = dPx * dQz - dPz * dQx;
    // Parallel base lines have no single crossing point, even where they overlap.
    if (c == 0.0) return kNoCrossing;
    const double t = (wx * dPz - wz * dPx) / c;
    return std::isfinite(t) ? t : kNoCrossing;
}

// `t` is the place along `other`, s the place along this wall. This wall has to be met within its
// own length, while the other may miss by 1%, so an end already placed on a centre line is still
// found after rounding. kNoCrossing gets no test of its own, so its value has to lie outside these
// ranges.
bool Wall::CrossesWithin(const Wall& other, double& t) const {
    t = CrossingParameter(other);
    const double s = other.CrossingParameter(*this);
    return s >= 0.0 && s <= 1.0 && t > -0.01 && t < 1.01;
}

// The walls are asked about this one, so t runs along this wall. Without `interior` the first
// crossing wall in scene order decides: 1 up to 0.99, 2 beyond that, at the end. With `interior` a
// crossing counts strictly between 0.01 and 0.99. A lone crossing at 99.5 of a wall 100 long thus
// gives 2 and 0. Linked neighbours are passed over because they meet this wall at the joint
// anyway.
int Wall::FindCrossingWall(bool interior) const {
    return AskAboutCrossingWalls(this, "the crossing wall", [&](auto&& walk) {
        int answer = 0;
        walk([&](const Wall& wall) {
            if (&wall == linkedBegin || &wall == linkedEnd) return true;
            double t = 0.0;
            if (!wall.CrossesWithin(*this, t)) return true;
            if (!interior) {
                answer = t <= 0.99 ? 1 : 2;
                return false;
            }
            if (t > 0.01 && t < 0.99) {
                answer = 1;
                return false;
            }
            return true;
        });
        return answer;
    });
}

// `value` is a fraction of the base measured from the opposite end: t for the end, 1 - t for the
// begin, so a crossing at t = 0.1 gives 0.9 there. The halves overlap from 0.49 to 0.51, where one
// wall can serve both ends. On equal places the first wall in scene order is kept.
bool Wall::FindAbuttingWall(Wall*& found, double& value, bool end) const {
    const auto answer = AskAboutCrossingWalls(this, "the abutting wall", [&](auto&& walk) {
        Wall* wallFound = nullptr;
        double best = end ? 1.01 : -0.01;
        walk([&](Wall& wall) {
            double t = 0.0;
            if (!wall.CrossesWithin(*this, t)) return true;
            if (end && t < best && t > 0.49) {
                wallFound = &wall;
                best = t;
            } else if (!end && 1.0 - t > best && t < 0.51) {
                wallFound = &wall;
                best = 1.0 - t;
            }
            return true;
        });
        // Wall and place travel as one pair so that a checking run compares both.
        return std::make_pair(wallFound, best);
    });
    found = answer.first;
    value = answer.second;
    return found != nullptr;
}

// ---- Bevels -------------------------------------------------------------------------

void Wall::ComputeBevels() {
    // A linked end is shaped by its mitre, so its bevel is switched off. For the begin, the
    // outside bevel is passed first: ComputeEndBevel looks outwards along the wall, which swaps
    // its two sides between the ends, and the swapped arguments keep the inside bevels on face A
    // at both.
    if (linkedBegin) {
        insideEndBevel = outsideEndBevel = Vector(0.0, -1.0, 0.0);
    } else {
        ComputeEndBevel(false, outsideEndBevel, insideEndBevel);
    }
    if (linkedEnd) {
        insideBeginBevel = outsideBeginBevel = Vector(0.0, -1.0, 0.0);
    } else {
        ComputeEndBevel(true, insideBeginBevel, outsideBeginBevel);
    }
}

// Moves a free end's two nodes onto the centre line of the wall it runs into, then answers the
// corners where this wall's faces meet the near face of that wall. The outline changes even when
// the angle is too small for a bevel, so the faces have to be rebuilt afterwards.
void Wall::ComputeEndBevel(bool end, Vector& first, Vector& second) {
    first = second = Vector(0.0, -1.0, 0.0);
    if (!HasWallShape()) return;
    Wall* other = nullptr;
    double value = 0.0;
    if (!FindAbuttingWall(other, value, end)) return;
    const double s = CrossingParameter(*other);
    // `s` is the place along the other wall. Close to its ends the two walls meet at a corner
    // instead of running into a face, so the nodes stay where they are.
    if (s == kNoCrossing || std::fabs(s) < 0.001 || std::fabs(std::fabs(s) - 1.0) < 0.001) return;
    Vector dW = GetDirection();
    Vector dX = other->GetDirection();
    if (IsZero(dW) || IsZero(dX)) return;
    const double k = dX.x * dW.z - dX.z * dW.x;
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    Vector c;
    if (end) {
        // dX is turned to the same hand of the outward direction at both ends, which the argument
        // order in ComputeBevels counts on. The begin tests for the opposite sign because dW is
        // reversed only after the test.
        if (k > 0.0) dX.Negate();
        c = nodes[0].position;
    } else {
        if (k < 0.0) dX.Negate();
        dW.Negate();
        c = nodes[wallEndIndex].position;
    }
    // The walk starts at the opposite end and covers a fraction of the base, so dW must not be
    // normalised before this: a base of 100 and a value of 0.9 put c 90 away from that end.
    c.Offset(dW.x * value, 0.0, dW.z * value);
    // The free end goes onto the other wall's centre line.
    const int bottom = end ? wallEndIndex : 0;
    const int top = end ? wallEndIndex + 1 : outline.GetPrimaryCount() - 1;
    for (int i : {bottom, top}) {
        nodes[i].position.x = c.x;
        nodes[i].position.z = c.z;
    }
    outline.Refresh();
    (end ? endCrossing : beginCrossing) = c;
    dW = LevelUnit(dW);
    dX = LevelUnit(dX);
    const double sine = std::sin(SafeAcos(dW.Dot(dX)));
    if (std::fabs(sine) < 1.0 / kLongestJoint) return;
    // For a wall of thickness 6 meeting one of thickness 8 at a right angle, reach is 0.5, a is 3
    // long and b is 4: the corners stop 4 short of the centre line, 3 to either side.
    const double reach = 1.0 / (2.0 * sine);
    const Vector a(dX.x * thickness * reach, 0.0, dX.z * thickness * reach);
    const Vector b(dW.x * other->thickness * reach, 0.0, dW.z * other->thickness * reach);
    first = Vector(c.x - b.x + a.x, c.y, c.z - b.z + a.z);
    second = Vector(c.x - b.x - a.x, c.y, c.z - b.z - a.z);
}

// ---- Selection ----------------------------------------------------------------------

namespace {

constexpr double kHandleSize = 5.0;
// Above the base, where the end handles stand in the blueprint view.
constexpr double kEndHandleLift = 108.0;

bool EveryNodeShown() {
    BaseControl* control = theControl();
    SceneView* active = control ? control->GetActiveView() : nullptr;
    return active && active->GetRenderState().GetBoolean(4);
}

void HandleAt(BaseControl& control, const Vector& at) {
    glPushMatrix();
    glTranslated(at.x, at.y, at.z);
    control.DrawSelectionSphere(kHandleSize);
    glPopMatrix();
}

}  // namespace

bool Wall::ShowsSelection() const {
    return selected != 0 || EveryNodeShown();
}

void Wall::RenderSelection() {
    BaseControl* control = theControl();
    if (!control || !HasWallShape() || !facePointsA || !facePointsB) return;
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    if (EveryNodeShown()) {
        glPushAttrib(GL_CURRENT_BIT);
        glColor4d(1.0, 0.0, 0.0, 0.5);
        for (int i = wallEndIndex + 1; i < outline.GetPrimaryCount(); ++i) {
            glPushName(nodes[i].GetPickName());
            HandleAt(*control, nodes[i].position);
            glPopName();
        }
        glPopAttrib();
        return;
    }
    SceneView* view = control->GetCurrentView();
    if (!IsLocked() && view && view->GetRenderState().GetInteger(0) == 1) {
        glPushAttrib(GL_CURRENT_BIT);
        glColor4d(0.0, 0.0, 1.0, 0.5);
        for (int end : {0, wallEndIndex}) {
            if ((end == 0 && linkedBegin) || (end != 0 && linkedEnd)) continue;
            // The handles on both faces carry the pick name of the same base node, so picking
            // either one names that end.
            glPushName(nodes[end].GetPickName());
            for (const Vector* face : {facePointsA.get(), facePointsB.get()})
                HandleAt(*control, Vector(face[end].x, face[end].y + kEndHandleLift, face[end].z));
            glPopName();
        }
        glPopAttrib();
        return;
    }
    BaseSlab::RenderSelection();
}

void Wall::RenderHandles(int i) {
    BaseControl* control = theControl();
    if (!control || !HasWallShape() || i < 0 || i >= outline.GetPrimaryCount()) return;
    OutlinePoint& node = outline.GetPrimaryPoints()[i];
    if (EveryNodeShown()) {
        glColor4d(1.0, 0.0, 0.0, 0.5);
        glPushName(node.GetPickName());
        HandleAt(*control, node.position);
        glPopName();
        return;
    }
    // At a linked begin the top node gets no handle here, at a linked end the base node gets none;
    // the other node of each pair still goes to the base class.
    if ((i == outline.GetPrimaryCount() - 1 && linkedBegin) || (i == wallEndIndex && linkedEnd))
        return;
    BaseSlab::RenderHandles(i);
}

// ---- Outline edits ------------------------------------------------------------------

void Wall::OnNodeInserted(int index) {
    // In a plain wall the end is node 1: a node inserted at 1 joins the base and pushes the end to
    // 2, while one inserted at 2 belongs to the top and leaves the end alone.
    if (index > 0 && index <= wallEndIndex) ++wallEndIndex;
}

void Wall::OnNodeRemoved(int index) {
    if (index < wallEndIndex) --wallEndIndex;
}

// The base's two ends cannot be deleted, since the direction, the crossing tests and the joints
// read them as the wall's base line.
bool Wall::DeleteOutlinePoint(OutlinePoint* node) {
    const int index = outline.IndexOfPrimary(node);
    if (index == 0 || index == wallEndIndex) return false;
    return BaseSlab::DeleteOutlinePoint(node);
}

// Saves the node positions, makes the move, updates the linked points and puts the positions back
// if the chain is no longer valid. Drawing moves the base's end and the node above it, whatever
// was grabbed; editing leaves the move to BaseSlab. An end joined to a locked neighbour refuses
// the drag before anything moves.
void Wall::DragOutlinePoint(const ViewProjection& view, int x, int y, PickableObject* grabbed,
                            bool drawing, bool snap) {
    if (!HasWallShape() || IsLocked()) return;
    const int count = outline.GetPrimaryCount();
    auto* node = dynamic_cast<OutlinePoint*>(grabbed);
    const int index = outline.IndexOfPrimary(node);
    if ((index == 0 || index == count - 1) && linkedBegin && linkedBegin->IsLocked()) return;
    if ((index == wallEndIndex || index == wallEndIndex + 1) && linkedEnd && linkedEnd->IsLocked())
        return;
    std::vector<Vector> saved;
    for (int i = 0; i < count; ++i) saved.push_back(outline.GetPrimaryPoints()[i].position);
    if (!drawing) {
        BaseSlab::DragOutlinePoint(view, x, y, grabbed, drawing, snap);
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        const bool endNode =
            index == 0 || index == count - 1 || index == wallEndIndex || index == wallEndIndex + 1;
        // A plain wall of four nodes has nothing but end nodes to offer, hence the count above 4.
        // The middle first takes the node's height, so the distance compared is horizontal.
        if (snap && count > 4 && index >= 0 && !endNode) {
            // Onto the middle of the wall, at the node's height.
            Vector middle = nodes[0].position.Midpoint(nodes[wallEndIndex].position);
            middle.y = nodes[index].position.y;
            if (nodes[index].position.Distance(middle) < kSnapReach) {
                nodes[index].position.Set(middle);
                outline.Refresh();
            }
        }
        if (grabbed && grabbed->HasType(TypeBit::kOutlineNode) && index >= 0)
            UpdateFromPoints(&outline.GetPrimaryPoints()[index]);
        BeginDragOf(grabbed);
    } else {
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        const Vector& start = nodes[0].position;
        Vector point;
        if (!outline.ScreenToPlaneThrough(view, x, y, Vector(0.0, drawingHeight, 0.0),
                                          Vector(0.0, 1.0, 0.0), point))
            return;
        point.y = start.y;
        if (snap) {
            const double dx = point.x - start.x, dz = point.z - start.z;
            const double step = kPi / 12.0;
            // The angle is rounded to the nearest 15 degrees and the length cut to a whole number.
            // A pointer 100 in x and 30 in z from the start stands at 16.7 degrees and 104.4 away,
            // which becomes 15 degrees and 104: about 100.46 and 26.92.
            const double angle = std::floor(std::atan2(dz, dx) / step + 0.5) * step;
            const double distance = std::floor(std::hypot(dx, dz));
            point.x = start.x + std::cos(angle) * distance;
            point.z = start.z + std::sin(angle) * distance;
        }
        nodes[wallEndIndex].position = Vector(point.x, start.y, point.z);
        nodes[wallEndIndex + 1].position.x = point.x;
        nodes[wallEndIndex + 1].position.z = point.z;
        outline.Refresh();
        outline.ComputeNormal();
        // The bevels may still shift the end along the wall's own line, which leaves the normal
        // valid. The faces come last because they read the nodes, the normal and the bevels.
        ComputeBevels();
        RecomputeBounds();
        ShowLength();
    }
    UpdateLinkedPoints();
    // Just the positions were saved, so a restore has to derive the normal again and run
    // UpdateLinkedPoints a second time for the old positions.
    if (!ChainIsValid()) {
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        for (int i = 0; i < count && i < outline.GetPrimaryCount(); ++i)
            nodes[i].position = saved[i];
        outline.Refresh();
        outline.ComputeNormal();
        UpdateLinkedPoints();
    }
}

OutlinePoint* Wall::DragEdge(const ViewProjection& view, int x, int y, int previousX, int previousY,
                             OutlinePoint* node, bool free) {
    if (!HasWallShape()) return node;
    const int index = outline.IndexOfPrimary(node);
    if (index == 0 && linkedBegin && linkedBegin->IsLocked()) return node;
    if (index == wallEndIndex + 1 && linkedEnd && linkedEnd->IsLocked()) return node;
    OutlinePoint* result = BaseSlab::DragEdge(view, x, y, previousX, previousY, node, free);
    const int resultIndex = outline.IndexOfPrimary(result);
    UpdateLinkedPoints();
    if (outline.GetPrimaryCount() == 4 && HasWallShape() &&
        (BeginHeight() < kMinimumHeight || EndHeight() < kMinimumHeight)) {
        // The wall is held an inch high at both ends.
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        // Nodes 0 and 3 stand over each other, as do 1 and 2. An edge picked by node 0 or 1 is the
        // one that gives way, so the base is set below the top; otherwise the top is set above the
        // base.
        if (index == 0 || index == 1) {
            nodes[0].position.y = nodes[3].position.y - kMinimumHeight;
            nodes[1].position.y = nodes[2].position.y - kMinimumHeight;
        } else {
            nodes[3].position.y = nodes[0].position.y + kMinimumHeight;
            nodes[2].position.y = nodes[1].position.y + kMinimumHeight;
        }
        outline.Refresh();
        UpdateLinkedPoints();
    } else if (!ChainIsValid()) {
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        if (index >= 0 && index < outline.GetPrimaryCount()) {
            // The move is taken back by the same drag with its two pointer positions swapped.
            BaseSlab::DragEdge(view, previousX, previousY, x, y, &nodes[index], free);
            UpdateLinkedPoints();
        }
    }
    // The resulting node was kept as an index, so it is looked up afresh in the outline after the
    // corrections above.
    return resultIndex >= 0 ? &outline.GetPrimaryPoints()[resultIndex] : node;
}
