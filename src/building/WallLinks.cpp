// Linking wall ends, keeping chains of linked walls together, and moving walls and their
// ends while linked.
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "geometry/ViewProjection.h"
#include "model/SceneView.h"

namespace {

// Ties two wall ends to one shared joint, which holds the corner's ground position and its height,
// and writes both walls' outlines from it. Linking and sliding set the joints first;
// PropagateChain then walks the chain, copies joints into outline nodes and rebuilds bevels and
// bounds. DragEnd goes the other way round: it changes the wall's own nodes, and
// UpdateLinkedPoints carries them into the joints before the chain is propagated. The walks find
// their way by linkedBegin, linkedEnd and chainHead, so these must be right before a chain is
// propagated. LinkWith, MoveSlabBy and DragEnd keep the old positions and put them back when the
// result is refused.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

// Drops the height before normalizing, so the result is a direction in plan and a sloping vector
// does not come out shorter than one along the ground.
Vector LevelUnit(Vector v) {
    v.y = 0.0;
    v.Normalize();
    return v;
}

Vector Raised(const Vector& p, double height) {
    return Vector(p.x, p.y + height, p.z);
}

// The walls a walk has visited; a walk that comes back to one ends there, with a trace.
class Walk {
public:
    explicit Walk(const char* what) : what(what) {}
    // insert reports false for a wall already in the set, so a ring of links ends the caller's
    // loop instead of keeping it running for ever.
    bool Enter(const Wall* wall) {
        if (visited.insert(wall).second) return true;
        theTrace().WriteFormat("Wall chain: %s ended at a wall seen before", what);
        return false;
    }

private:
    const char* what;
    std::unordered_set<const Wall*> visited;
};

}  // namespace

// ---- Links --------------------------------------------------------------------------

void Wall::SetEndLink(int end, Wall* other, LinkedWallPoint* joint) {
    // End 1 is the begin and any other value counts as the end, so the caller checks the number
    // first. Link and joint are set as a pair because MoveSlabBy takes a set joint to mean that a
    // neighbour is there. A joint held before is overwritten, not freed.
    if (end == 1) {
        linkedBegin = other;
        beginPoint = joint;
    } else {
        linkedEnd = other;
        endPoint = joint;
    }
}

// Joins end a of this wall to end b of the other, 1 being the begin and 2 the end. All tests that
// need no change come first; then the joint is made, the chain gets its head and the outlines
// follow. The placement of the result can be judged only after that, so a refusal at that point
// has to undo the work.
bool Wall::LinkWith(Wall* other, int a, int b, bool checkPlacement) {
    if (!other || other == this || (a != 1 && a != 2) || (b != 1 && b != 2)) return false;
    if (!HasWallShape() || !other->HasWallShape()) return false;
    Wall* const B = other;
    // Two walls may not be linked at both ends. The chain walks tell which way they are going by
    // comparing the previous wall with linkedBegin and linkedEnd, and that fails if both are the
    // same wall.
    if ((a == 1 && linkedEnd == B) || (a == 2 && linkedBegin == B)) return false;
    const int kA = FindCrossingWall(false);
    const int kB = B->FindCrossingWall(false);
    if (!linkable || !B->linkable) return false;
    if (thickness != B->thickness) return false;
    // Both ends must be free: an end holds one link, and overwriting it would leave the old
    // neighbour pointing here.
    if ((a == 1 ? linkedBegin : linkedEnd) || (b == 1 ? B->linkedBegin : B->linkedEnd))
        return false;
    double t = 0.0;
    if (checkPlacement) {
        // The crossing test applies only where the number found equals the end being linked: with
        // a = 1, a kA of 2 skips it.
        if (((a == 1 && kA == 1) || (a == 2 && kA == 2)) && !B->CrossesWithin(*this, t))
            return false;
        if (((b == 1 && kB == 1) || (b == 2 && kB == 2)) && !CrossesWithin(*B, t)) return false;
        // Parallel walls have no corner to meet in. Normals at right angles give a dot product of
        // 0 and pass, since |0 - 1| = 1; normals that are equal or opposite give 0 here and are
        // refused.
        if (std::fabs(std::fabs(outline.normal.Dot(B->outline.normal)) - 1.0) < 0.0001)
            return false;
    }

    // What a refused link puts back.
    struct Saved {
        Wall* wall;
        Vector nodes[4];
        Vector bevels[4];
    };
    auto save = [](Wall* w) {
        Saved s{w, {}, {}};
        const OutlinePoint* nodes = w->outline.GetPrimaryPoints();
        const int count = w->outline.GetPrimaryCount();
        // The four corners in outline order: begin at the bottom, end at the bottom, end at the
        // top, begin at the top. Nodes between the two top corners are not saved, as ApplyJoints
        // does not write them.
        const int index[4] = {0, w->wallEndIndex, w->wallEndIndex + 1, count - 1};
        for (int i = 0; i < 4; ++i) s.nodes[i] = nodes[index[i]].position;
        s.bevels[0] = w->insideBeginBevel;
        s.bevels[1] = w->insideEndBevel;
        s.bevels[2] = w->outsideBeginBevel;
        s.bevels[3] = w->outsideEndBevel;
        return s;
    };
    // Taken before the joint exists, because PropagateChain below overwrites both the corners and
    // the bevels.
    const Saved saved[2] = {save(this), save(B)};

    const double crossing = B->CrossingParameter(*this);
    const Vector d = GetDirection();
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    // One joint serves both walls, so moving it moves both ends. It must be deleted once, which is
    // why Unlink passes false for deleteJoint to the second wall.
    auto* joint = new LinkedWallPoint;
    if (a == 1) {
        joint->position = nodes[0].position;
        // crossing is a fraction of the wall's direction vector, counted from its begin. Without a
        // crossing the joint stays on the wall's present end.
        if (crossing != kNoCrossing) joint->position.Offset(crossing * d.x, 0.0, crossing * d.z);
        joint->height = BeginHeight();
    } else {
        joint->position = nodes[wallEndIndex].position;
        if (crossing != kNoCrossing)
            joint->position.Offset(-(1.0 - crossing) * d.x, 0.0, -(1.0 - crossing) * d.z);
        joint->height = EndHeight();
    }
    SetEndLink(a, B, joint);
    B->SetEndLink(b, this, joint);

    // Passing linkedEnd as the previous wall sends the search out through linkedBegin. Passing it
    // as the stop as well ends the search there when the new link has closed a ring.
    Wall* head = FindChainHead(linkedEnd, linkedEnd);
    if (!head) head = this;
    chainHead = head;
    // The two calls set out from the new joint in opposite directions, so that walls on both sides
    // of it get the same head.
    SetChainHead(head, B);
    B->SetChainHead(head, this);
    head->PropagateChain(this);

    // Only walls that are already placed are asked, and only when the caller wants the placement
    // checked.
    if (checkPlacement &&
        ((placed && !IsPositionValid()) || (B->placed && !B->IsPositionValid()))) {
        // The corners go back before Unlink, since it recomputes bounds and propagates what is
        // left of the chain from them.
        for (const Saved& s : saved) {
            OutlinePoint* n = s.wall->outline.GetPrimaryPoints();
            const int count = s.wall->outline.GetPrimaryCount();
            const int index[4] = {0, s.wall->wallEndIndex, s.wall->wallEndIndex + 1, count - 1};
            for (int i = 0; i < 4; ++i) n[index[i]].position = s.nodes[i];
            s.wall->outline.Refresh();
            s.wall->outline.ComputeNormal();
        }
        Unlink(B, true);
        // The bevels go back after Unlink, and the bounds are then computed again to match them.
        for (const Saved& s : saved) {
            s.wall->insideBeginBevel = s.bevels[0];
            s.wall->insideEndBevel = s.bevels[1];
            s.wall->outsideBeginBevel = s.bevels[2];
            s.wall->outsideEndBevel = s.bevels[3];
            s.wall->RecomputeBounds();
        }
        return false;
    }
    return true;
}

// Inside an open undo step the link becomes part of that step, and the caller ends or cancels it.
// Otherwise the link gets a step of its own, which is cancelled when the link is refused so that
// no empty step is left behind.
bool Wall::LinkWithUndo(Wall* other, int end, int otherEnd) {
    if (HasOpenStep()) return LinkWith(other, end, otherEnd);
    UndoableObject::BeginUndoStep();
    const bool linked = LinkWith(other, end, otherEnd);
    if (linked)
        UndoableObject::EndUndoStep();
    else
        UndoableObject::CancelUndoStep();
    return linked;
}

// Clears the link on both walls by calling itself on the other one. That call comes back here,
// finds the link already gone and returns, which ends the recursion. A wall that is not a
// neighbour changes nothing.
void Wall::Unlink(Wall* other, bool deleteJoint) {
    if (!other) return;
    if (other == linkedBegin) {
        linkedBegin = nullptr;
        // The other wall still holds this pointer for a moment; it clears it in its own Unlink
        // without deleting it again.
        if (deleteJoint) delete beginPoint;
        beginPoint = nullptr;
    } else if (other == linkedEnd) {
        linkedEnd = nullptr;
        if (deleteJoint) delete endPoint;
        endPoint = nullptr;
    } else {
        return;
    }
    chainHead = this;
    other->Unlink(this, false);
    RecomputeBounds();
    // The wall still linked at the other end gets this wall as its head and passes it on, away
    // from here.
    if (Wall* neighbour = linkedBegin ? linkedBegin : linkedEnd) {
        neighbour->SetChainHead(this, this);
        neighbour->PropagateChain(this);
    }
}

// ---- Chains -------------------------------------------------------------------------

Wall* Wall::FindChainHead(Wall* stop, Wall* previous) {
    Walk walk("finding the head");
    Wall* current = this;
    while (walk.Enter(current)) {
        if (!current->linkedBegin) return current;
        Wall* end = current->linkedEnd;
        if (!end || current == stop) return current;
        Wall* next;
        if (end == previous)
            next = current->linkedBegin;
        else if (current->linkedBegin == previous)
            next = end;
        else
            return nullptr;
        previous = current;
        current = next;
    }
    return nullptr;
}

// Sets the head here and on the walls that follow, going away from the neighbour given as from. If
// from is not a neighbour, only this wall is changed. The walk stops at the head, at a free end or
// at a wall seen before.
void Wall::SetChainHead(Wall* head, Wall* from) {
    chainHead = head;
    if (head == this) return;
    Walk walk("setting the head");
    walk.Enter(this);
    Wall* previous = from;
    Wall* current = this;
    while (true) {
        Wall* next = nullptr;
        if (previous == current->linkedBegin && current->linkedEnd)
            next = current->linkedEnd;
        else if (previous == current->linkedEnd && current->linkedBegin)
            next = current->linkedBegin;
        if (!next || !walk.Enter(next)) return;
        next->chainHead = head;
        if (next == head) return;
        previous = current;
        current = next;
    }
}

// Copies joints into outline nodes, the reverse of the first half of UpdateLinkedPoints. An end
// without a link keeps its nodes. The top corner is set straight above the bottom one, at the
// joint's height.
void Wall::ApplyJoints() {
    if (!HasWallShape()) return;
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const int last = outline.GetPrimaryCount() - 1;
    if (linkedBegin && beginPoint) {
        nodes[0].position.Set(beginPoint->position);
        nodes[last].position.Set(Raised(beginPoint->position, beginPoint->height));
    }
    if (linkedEnd && endPoint) {
        nodes[wallEndIndex].position.Set(endPoint->position);
        nodes[wallEndIndex + 1].position.Set(Raised(endPoint->position, endPoint->height));
    }
    outline.Refresh();
    outline.ComputeNormal();
}

// Starts from the wall it is called on and goes away from from. If that wall is its own head, from
// does not matter: the walk leaves through linkedEnd, or through linkedBegin if that fails. It
// does not step onto the head again, so a ring is gone round once.
void Wall::PropagateChain(Wall* from) {
    // Node positions go from this wall outwards; faces are rebuilt from the far end back.
    std::vector<Wall*> order;
    Walk walk("propagating");
    Wall* current = this;
    while (current && walk.Enter(current)) {
        order.push_back(current);
        current->ApplyJoints();
        Wall* head = current->chainHead;
        Wall* next = nullptr;
        if ((current == head || from == current->linkedBegin) && current->linkedEnd &&
            current->linkedEnd != head)
            next = current->linkedEnd;
        else if ((current == head || from == current->linkedEnd) && current->linkedBegin &&
                 current->linkedBegin != head)
            next = current->linkedBegin;
        from = current;
        current = next;
    }
    // Runs after the loop above has set the nodes of all walls reached, so bevels are computed
    // from corners that already agree.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        (*it)->ComputeBevels();
        (*it)->RecomputeBounds();
    }
}

// Makes this wall's own corners the truth: they go into the joints first, because PropagateChain
// would otherwise overwrite them with the old joint positions.
void Wall::UpdateLinkedPoints() {
    if (HasWallShape()) {
        const OutlinePoint* nodes = outline.GetPrimaryPoints();
        if (linkedBegin && beginPoint) {
            beginPoint->position.Set(nodes[0].position);
            beginPoint->height = BeginHeight();
        }
        if (linkedEnd && endPoint) {
            endPoint->position.Set(nodes[wallEndIndex].position);
            endPoint->height = EndHeight();
        }
    }
    Wall* head = chainHead ? chainHead : this;
    head->PropagateChain(this);
}

// Asks this wall and its direct neighbours, not the whole chain, since these are the walls that
// share the joints a move of this wall shifts.
bool Wall::ChainIsValid() {
    // Every wall is asked, also after one refused: each asks its children whether they
    // stand on it, and a door or window keeps the answer to draw by. A change that is
    // taken back asks again, so that none is left drawn as out of its wall.
    bool valid = IsPositionValid();
    for (Wall* neighbour : {linkedBegin, linkedEnd})
        if (neighbour && !neighbour->IsPositionValid()) valid = false;
    return valid;
}

// ---- Moves --------------------------------------------------------------------------

Vector Wall::FarEndOf(const Wall& other) const {
    const OutlinePoint* nodes = other.outline.GetPrimaryPoints();
    return other.linkedBegin == this ? nodes[other.wallEndIndex].position : nodes[0].position;
}

// A free wall goes where it is told and is moved back if it crosses another or its openings no
// longer fit. A linked or constrained wall slides only along its normal, with its joints following
// the neighbours' lines. Vertical moves, locked walls and locked neighbours are refused before
// anything changes.
void Wall::MoveSlabBy(double dx, double dy, double dz, bool constrained) {
    if (dy != 0.0 || IsLocked()) return;
    if (!std::isfinite(dx) || !std::isfinite(dz)) return;
    if ((linkedBegin && linkedBegin->IsLocked()) || (linkedEnd && linkedEnd->IsLocked())) return;
    if (!HasWallShape()) return;
    if (!constrained && !linkedBegin && !linkedEnd) {
        theTrace().Write("wms");
        BaseSlab::MoveSlabBy(dx, dy, dz, constrained);
        if (FindCrossingWall(true) != 0) {
            theTrace().Write("x");
            BaseSlab::MoveSlabBy(-dx, -dy, -dz, constrained);
            return;
        }
        ComputeBevels();
        // The bevels must be computed at the new place first, and again after moving back, or they
        // would describe the refused position.
        if (!ChildrenFitBevels()) {
            theTrace().Write("x2");
            BaseSlab::MoveSlabBy(-dx, -dy, -dz, constrained);
            ComputeBevels();
        }
        RecomputeBounds();
        return;
    }

    // Linked (or held): only across the wall.
    const Vector n = outline.normal;
    // The part of the move that lies across the wall: with n = (0, 0, 1), a move of dx = 3, dz = 4
    // gives m = 4, and the 3 along the wall is dropped.
    double m = dx * n.x + dz * n.z;
    if (!constrained) {
        // Snaps to whole units, with small moves still counting as one step: 2.6 becomes 3, 0.3
        // becomes 1, -0.3 becomes -1 and 0.05 becomes 0. A constrained move keeps its exact size.
        if (std::fabs(m) > 0.5)
            m = std::floor(m + 0.5);
        else if (std::fabs(m) > 0.1)
            m = m > 0.0 ? 1.0 : -1.0;
        else
            m = 0.0;
    }
    if (m == 0.0 || !std::isfinite(m)) return;
    const Vector v(m * n.x, 0.0, m * n.z);

    const Vector u = LevelUnit(GetDirection());
    Vector dB, dE;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector savedBegin = nodes[0].position;
    const Vector savedEnd = nodes[wallEndIndex].position;
    const Vector savedBeginJoint = beginPoint ? beginPoint->position : Vector();
    const Vector savedEndJoint = endPoint ? endPoint->position : Vector();
    if (std::fabs(u.y) > 0.01) return;
    // A neighbour the wall cannot slide along (parallel to the move) stops it.
    constexpr double kSmallestSlide = 1e-9;
    if (linkedBegin) {
        dB = FarEndOf(*linkedBegin);
        dB.Subtract(savedBegin);
        dB.Normalize();
        // n.Dot(dB) is a divisor below. When it is close to zero the neighbour runs parallel to
        // this wall, and the joint would have to travel without limit to follow.
        if (std::fabs(dB.y) > 0.01 || std::fabs(n.Dot(dB)) < kSmallestSlide) return;
    }
    if (linkedEnd) {
        dE = FarEndOf(*linkedEnd);
        dE.Subtract(savedEnd);
        dE.Normalize();
        if (std::fabs(dE.y) > 0.01 || std::fabs(n.Dot(dE)) < kSmallestSlide) return;
    }
    // Old directions of the wall and its neighbours, to see that none turns round.
    const Vector oldDirection = GetDirection();
    const Vector oldBegin = linkedBegin ? linkedBegin->GetDirection() : Vector();
    const Vector oldEnd = linkedEnd ? linkedEnd->GetDirection() : Vector();

    auto restoreJoints = [&] {
        if (beginPoint) beginPoint->position = savedBeginJoint;
        if (endPoint) endPoint->position = savedEndJoint;
    };
    auto moveBack = [&] {
        Vector back = v;
        back.Negate();
        BaseSlab::MoveSlabBy(back.x, 0.0, back.z, constrained);
        restoreJoints();
    };

    theTrace().Write("WMS");
    BaseSlab::MoveSlabBy(v.x, 0.0, v.z, constrained);
    if (beginPoint) {
        beginPoint->position = savedBegin;
        // Slides the joint along the neighbour's line until it has moved m across this wall. With
        // m = 2, n = (0, 0, 1) and dB = (0.6, 0, 0.8) the way is 2 / 0.8 = 2.5, so the joint moves
        // by (1.5, 0, 2). The neighbour changes length but does not turn.
        beginPoint->position.Offset(dB.x * (m / n.Dot(dB)), 0.0, dB.z * (m / n.Dot(dB)));
    }
    if (endPoint) {
        endPoint->position = savedEnd;
        endPoint->position.Offset(dE.x * (m / n.Dot(dE)), 0.0, dE.z * (m / n.Dot(dE)));
    }
    // The directions the joints give.
    auto turnsRound = [&]() {
        const Vector b = beginPoint ? beginPoint->position : outline.GetPrimaryPoints()[0].position;
        const Vector e =
            endPoint ? endPoint->position : outline.GetPrimaryPoints()[wallEndIndex].position;
        Vector now(e.x - b.x, 0.0, e.z - b.z);
        if (now.Dot(oldDirection) < 0.0) return true;
        for (Wall* neighbour : {linkedBegin, linkedEnd}) {
            if (!neighbour) continue;
            const LinkedWallPoint* joint = neighbour == linkedBegin ? beginPoint : endPoint;
            const Vector far = FarEndOf(*neighbour);
            Vector dir = neighbour->linkedBegin == this
                             ? Vector(far.x - joint->position.x, 0.0, far.z - joint->position.z)
                             : Vector(joint->position.x - far.x, 0.0, joint->position.z - far.z);
            if (dir.Dot(neighbour == linkedBegin ? oldBegin : oldEnd) < 0.0) return true;
        }
        return false;
    };
    // Tested before the chain is propagated, so a refused move has not yet reached the neighbours'
    // outlines.
    if (FindCrossingWall(true) != 0 || turnsRound()) {
        theTrace().Write("X");
        moveBack();
        chainHead->PropagateChain(this);
        return;
    }
    // The neighbours must take up the new joints before ChainIsValid can judge them.
    chainHead->PropagateChain(this);
    if (!ChainIsValid()) {
        theTrace().Write("X2");
        moveBack();
        chainHead->PropagateChain(this);
    }
    theTrace().Write("eWMS");
}

// Turns the wall about its opposite end towards the point, then shifts the end's two corners by
// what is still missing. For a wall from (0, 0) to (4, 0) in plan whose end goes to (0, 6), the
// turn gives (0, 4) and the shift adds 2. Nodes other than a bottom corner are refused.
void Wall::MoveEndTo(const Vector& point, int endNode) {
    if (!HasWallShape() || (endNode != 0 && endNode != wallEndIndex)) return;
    const bool begin = endNode == 0;
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const int top = begin ? outline.GetPrimaryCount() - 1 : wallEndIndex + 1;
    Vector centre = nodes[begin ? wallEndIndex : 0].position;
    // Puts the centre level with the node that moves, so the opposite end's height does not tilt
    // the turn.
    centre.y = nodes[endNode].position.y;
    const Vector from = nodes[endNode].position;
    RotateSlab(from, point, centre);
    nodes = outline.GetPrimaryPoints();
    const Vector shift(point.x - nodes[endNode].position.x, point.y - nodes[endNode].position.y,
                       point.z - nodes[endNode].position.z);
    nodes[endNode].position.Add(shift);
    nodes[top].position.Add(shift);
    outline.Refresh();
    outline.ComputeNormal();
}

Vector Wall::DirectionAwayFrom(const Wall* neighbour) const {
    Vector d = LevelUnit(GetDirection());
    if (neighbour == linkedEnd) d.Negate();
    return d;
}

// How far the thickness shifts the corner along this wall: half the thickness divided by the
// tangent of half the angle between the walls. With thickness 20 and a right angle that is 20 / (2
// * 1) = 10 at the begin and -10 at the end. Where the walls run straight on or fold back on each
// other, half the thickness is used. A wall that is not a neighbour gives 0.
double Wall::JoinInset(const Wall* neighbour) const {
    if (!neighbour || (neighbour != linkedBegin && neighbour != linkedEnd)) return 0.0;
    const Vector mine = DirectionAwayFrom(neighbour);
    Vector theirs = LevelUnit(neighbour->GetDirection());
    if (neighbour->linkedBegin != this) theirs.Negate();
    // Rounding can put the dot product of two unit vectors just past 1, where acos has no value;
    // the clamp prevents that.
    double h = std::acos(std::clamp(mine.Dot(theirs), -1.0, 1.0)) / 2.0;
    if (neighbour == linkedEnd) h = -h;
    if (std::fabs(h) < kPi / 2.0 && std::fabs(std::tan(h)) > 0.001)
        return thickness / (2.0 * std::tan(h));
    return thickness / 2.0;
}

void Wall::DragEnd(const ViewProjection& view, int x, int y, PickableObject* grabbed, bool notMoved,
                   bool wallDrag) {
    if (!HasWallShape() || IsLocked()) return;
    const int count = outline.GetPrimaryCount();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const bool begin =
        grabbed == nodes[count - 1].edge || grabbed == &nodes[count - 1] || grabbed == &nodes[0];
    // A wall drag does not pull at an end that is already linked.
    if (wallDrag && ((begin && linkedBegin) || (!begin && linkedEnd))) return;
    const int endNode = begin ? 0 : wallEndIndex;
    const int topNode = begin ? count - 1 : wallEndIndex + 1;
    const int oppositeNode = begin ? wallEndIndex : 0;
    const double middle = (nodes[endNode].position.y + nodes[topNode].position.y) / 2.0;

    // Where the cursor points: on the wall's own plane when the view looks along the
    // ground, else at the end's mid height.
    BaseControl* control = theControl();
    SceneView* active = control ? control->GetActiveView() : nullptr;
    const int mode = active ? active->GetRenderState().GetInteger(0) : 0;
    Vector nearPoint, farPoint;
    // Stands for a view from above, so if Unproject fails the cursor is taken on the level plane.
    double lookY = 1.0;
    // Unprojects the centre of the viewport at depths 0 and 1; the line between the two points is
    // the line of sight.
    if (view.Unproject(view.viewport[2] / 2.0, view.viewport[3] / 2.0, 0.0, nearPoint) &&
        view.Unproject(view.viewport[2] / 2.0, view.viewport[3] / 2.0, 1.0, farPoint)) {
        Vector sight(nearPoint.x - farPoint.x, nearPoint.y - farPoint.y, nearPoint.z - farPoint.z);
        sight.Normalize();
        lookY = sight.y;
    }
    Vector point;
    // Up to 0.1 for the vertical part of the unit sight vector means within about 6 degrees of
    // level, where a level plane would be hit far away or not at all.
    if (mode == 2 || std::fabs(lookY) <= 0.1) {
        if (!wallDrag || outline.normal.Length() == 0.0) return;
        if (!outline.ScreenToPlaneThrough(view, x, y, nodes[endNode].position, outline.normal,
                                          point))
            return;
    } else if (!outline.ScreenToPlaneThrough(view, x, y, Vector(0.0, middle, 0.0),
                                             Vector(0.0, 1.0, 0.0), point)) {
        return;
    }

    std::vector<Vector> saved;
    for (int i = 0; i < count; ++i) saved.push_back(nodes[i].position);
    const double lengthBefore = nodes[0].position.HorizontalDistance(nodes[wallEndIndex].position);
    if (!wallDrag) {
        point.y = nodes[endNode].position.y;
        MoveEndTo(point, endNode);
    } else {
        const Vector opposite = nodes[oppositeNode].position;
        Vector v(point.x - opposite.x, 0.0, point.z - opposite.z);
        const double a = std::atan2(-v.z, v.x);
        const double s = std::floor((a + 7.5 * kDegree) / (15.0 * kDegree)) * 15.0 * kDegree;
        if (std::fabs(a - s) > 7.0 * kDegree) {
            const double reach = v.Length();
            MoveEndTo(Vector(opposite.x + std::cos(s) * reach, nodes[endNode].position.y,
                             opposite.z - std::sin(s) * reach),
                      endNode);
        }
        nodes = outline.GetPrimaryPoints();
        const Vector n = outline.normal;
        Vector along(n.z, 0.0, -n.x);
        // Makes along point from begin to end, which the signs of w and c below depend on.
        if (along.Dot(GetDirection()) < 0.0) along.Negate();
        const double inset = JoinInset(begin ? linkedBegin : linkedEnd);
        const Vector from = nodes[oppositeNode].position;
        double w = along.x * (point.x - from.x) + along.z * (point.z - from.z);
        if (std::fabs(std::floor(w + inset)) >= 1.0) w = std::floor(w + 0.5 + inset) - inset;
        const double current = nodes[0].position.HorizontalDistance(nodes[wallEndIndex].position);
        // Turns the cursor's place along the wall into a shift of the dragged end. With a length
        // of 10 and the cursor 12 from the fixed end, w is 12 at the end and c = 2; at the begin w
        // is -12 and c = -2. Both make the wall 2 longer.
        double c = begin ? current + w : w - current;
        // Cuts the shift down to a single unit either way, or to none when it is 0.2 or less.
        if (notMoved) c = c > 0.2 ? 1.0 : (c < -0.2 ? -1.0 : 0.0);
        nodes[endNode].position.Offset(c * along.x, 0.0, c * along.z);
        nodes[topNode].position.Offset(c * along.x, 0.0, c * along.z);
        outline.Refresh();
    }
    nodes = outline.GetPrimaryPoints();
    const double lengthAfter = nodes[0].position.HorizontalDistance(nodes[wallEndIndex].position);
    // The joints and neighbours must have taken up the new corners before ChainIsValid is asked
    // below.
    ComputeBevels();
    UpdateLinkedPoints();
    // An end dragged onto the other end would leave no wall.
    if ((lengthAfter < kMinimumHeight && lengthAfter < lengthBefore) || !ChainIsValid()) {
        // The doors, windows and holes turned with the wall: they turn back with it.
        Vector centre = saved[oppositeNode];
        centre.y = nodes[endNode].position.y;
        RotateSlab(nodes[endNode].position, saved[endNode], centre);
        nodes = outline.GetPrimaryPoints();
        // Turning back undoes the angle but not a change of length, so the saved positions are
        // written over the nodes as well. UpdateLinkedPoints then brings joints, bevels and bounds
        // back in line.
        for (int i = 0; i < count && i < outline.GetPrimaryCount(); ++i)
            nodes[i].position = saved[i];
        outline.Refresh();
        outline.ComputeNormal();
        UpdateLinkedPoints();
    } else {
        RecomputeBounds();
    }
    ShowLength();
}

// Swings and stretches a wall about its linked begin. The angle to the neighbour goes to the
// nearest 15 degrees, and the length to a whole number once the corner's inset is counted in.
void Wall::DragFreeEnd(const ViewProjection& view, int x, int y) {
    if (!linkedBegin || !HasWallShape() || IsLocked()) return;
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector start = nodes[0].position;
    Vector point;
    if (!outline.ScreenToPlaneThrough(view, x, y, Vector(0.0, drawingHeight, 0.0),
                                      Vector(0.0, 1.0, 0.0), point))
        return;
    point.y = start.y;
    const Vector v(point.x - start.x, 0.0, point.z - start.z);
    Vector dN = FarEndOf(*linkedBegin);
    dN.Subtract(start);
    dN = LevelUnit(dN);
    const double reach = v.Length();
    // Both are needed as divisor or direction below; a cursor exactly on the begin leaves the wall
    // as it is.
    if (reach == 0.0 || dN.Length() == 0.0) return;
    const double inset = JoinInset(linkedBegin);
    double len = reach;
    // Rounds length plus inset, then takes the inset off again: a reach of 40.2 with an inset of
    // 2.5 gives floor(43.2) = 43, so len is 40.5.
    if (len + inset > 0.0) len = std::floor(len + 0.5 + inset) - inset;
    // A free end dragged onto its begin keeps the shortest whole length.
    if (len < 1.0) len = 1.0;
    const double alpha = std::acos(std::clamp(v.Dot(dN) / reach, -1.0, 1.0));
    // An alpha of 50 degrees gives floor(57.5 / 15) = 3 steps, so 45 degrees.
    double angle = std::floor((alpha / kDegree + 7.5) / 15.0) * 15.0 * kDegree;
    // acos gives no side, so the sign of the vertical part of the cross product dN x v tells on
    // which side of the neighbour the cursor lies.
    const double turn = dN.z * v.x - dN.x * v.z;
    if (turn < 0.0) angle = -angle;
    Vector d = dN;
    d.RotateAboutAxisIndex(angle, 1);
    const Vector end(start.x + d.x * len, start.y, start.z + d.z * len);
    nodes[wallEndIndex].position = end;
    // Only x and z are set, so the top corner keeps its own height.
    nodes[wallEndIndex + 1].position.x = end.x;
    nodes[wallEndIndex + 1].position.z = end.z;
    outline.Refresh();
    outline.ComputeNormal();
    ComputeBevels();
    RecomputeBounds();
    // The new angle changes the corner at the begin too, so the neighbours' bevels are rebuilt
    // along with this wall's.
    chainHead->PropagateChain(this);
    ShowLength();
}

// ---- Openings against bevels ---------------------------------------------------------

bool Wall::ChildrenFitBevels() {
    const bool unset = insideBeginBevel.y == -1.0 && insideEndBevel.y == -1.0 &&
                       outsideBeginBevel.y == -1.0 && outsideEndBevel.y == -1.0;
    if (unset) return true;
    for (LinkedList* list : {&inSlabList, &holeList})
        for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext())
            if (auto* child = dynamic_cast<RenderableObject*>(node);
                child && !TestAgainstBevels(child))
                return false;
    return true;
}

// Checks in plan that two opposite corners of the child's bounding box lie between the ends of
// both wall faces. Without bevels, child, face points or wall shape it answers true.
bool Wall::TestAgainstBevels(RenderableObject* child) const {
    const bool unset = insideBeginBevel.y == -1.0 && insideEndBevel.y == -1.0 &&
                       outsideBeginBevel.y == -1.0 && outsideEndBevel.y == -1.0;
    if (unset || !child || !facePointsA || !facePointsB || !HasWallShape()) return true;
    const BoundingBox& b = child->GetBoundingBox();
    for (const Vector& corner : {b.max, b.min}) {
        for (const Vector* face : {facePointsA.get(), facePointsB.get()}) {
            const Vector& f0 = face[0];
            const Vector& f1 = face[wallEndIndex];
            // Negative where the corner lies between the face's ends: on a face from x = 0 to 100,
            // a corner at x = 30 gives 30 * -70 = -2100 and fits, while x = -5 gives -5 * -105 =
            // 525 and does not. A distance from the face's line adds its square, so such a corner
            // needs more room at the ends.
            const double product =
                (corner.x - f0.x) * (corner.x - f1.x) + (corner.z - f0.z) * (corner.z - f1.z);
            if (product > 0.0) return false;
        }
    }
    return true;
}
