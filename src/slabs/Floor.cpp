/*
 * Keeps a horizontal slab consistent while it is made, dragged, moved, copied and saved. Edits
 * change the mid-plane corners held in the outline; RecomputeBounds then derives the two faces,
 * the bounds, the area and the cull polygons, so code that sets corner positions directly must
 * refresh the outline and call it afterwards. Dragged corners pass through SnapPoint. Edge drags,
 * level moves and the drawing of the rubber band are taken back when OverlapsFloor finds another
 * floor in the way. Heights are set as a difference from GetTop, which MoveSlabBy then applies to
 * the whole slab.
 */
#include "slabs/Floor.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <cstdio>
#include <string>
#include <vector>

#include "building/Terrain.h"
#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/SceneIndex.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "control/dialogs/LengthDialog.h"
#include "control/dialogs/SlabCoveringPropertyDialog.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "model/SceneView.h"
#include "platform/Menu.h"
#include "render/Window.h"

namespace {

// The number the next floor made from a point is named with.
std::atomic<int> nextFloorNumber{1};

// Floors smaller than this in plan (four corners only) are not drawn.
constexpr double kSmallestDrawnArea = 4.0;
// The see-through lilac of a floor's rubber band.
constexpr double kDrawingColour[4] = {0.96, 0.94, 1.0, 0.39};
// Places of the floor colours in a blueprint colour scheme's block.
constexpr int kFloorColor = 4;
constexpr int kSelectedFloorColor = 5;

}  // namespace

// ---- Construction -------------------------------------------------------------------

void Floor::InitialiseFields() {
    slabKind = 1501;
    state = &floorState;
    // Without a control there are no shared defaults to point at, and savedState stays null.
    BaseControl* control = theControl();
    savedState = control ? &control->floorState : nullptr;
    menuLabel = "Set Floor Dimensions...";
}

Floor::Floor() {
    InitialiseFields();
}

Floor::Floor(const Vector& point, bool takeDefaults) {
    InitialiseFields();
    thickness = 10.0;
    verticalPosition = 0.0;
    uVector = Vector(1.0, 0.0, 0.0);
    Vector p = point;
    p.w = 1.0;
    OutlinePoint* first = outline.InsertPointOnNearestEdge(p, false);
    // With a single corner there is nothing of its own to align to, so the point goes to a wall
    // corner in reach or else to whole units. RecomputeBounds returns early here, since it needs
    // three corners.
    UpdateFromPoints(first);
    // A copy, not a reference into the node array, which the insertions below change. All four
    // corners end up on this one point, so the floor starts without any area.
    const Vector snapped = outline.GetPrimaryPoints()[0].position;
    for (int i = 0; i < 3; ++i) outline.InsertPointOnNearestEdge(snapped, false);
    ReallocatePointArrays();
    RecomputeBounds();
    for (Material& material : surfaceMaterials) {
        material.SetBumpMapURL(nullptr);
        material.SetColor(1.0, 1.0, 1.0, 1.0);
    }
    BaseControl* control = theControl();
    if (takeDefaults && control) CopyStateFrom(control->floorState);
    swapFlag = 0;
    char name[32];
    // The atomic increment gives each floor made here its own number, beginning with Floor1. The
    // constructor without arguments does not use the counter.
    std::snprintf(name, sizeof name, "Floor%i", nextFloorNumber.fetch_add(1));
    SetInformationValue("name", name);
    SetInformationValue("category", "someCategory");
}

Floor::~Floor() {
    BaseControl* control = theControl();
    if (control && control->terrain) control->terrain->StoreNodePositions();
}

// With the first corner at 95 and a thickness of 10 the top is 100. The first corner can stand for
// all because the outline is level.
double Floor::GetTop() const {
    if (outline.GetPrimaryCount() == 0) return 0.0;
    return outline.GetPrimaryPoints()[0].position.y + thickness * 0.5;
}

// ---- Geometry -----------------------------------------------------------------------

void Floor::RecomputeBounds() {
    const int count = outline.GetPrimaryCount();
    // Fewer than three corners make no face, so the earlier arrays and bounds stay as they are.
    if (count < 3) return;
    if (!facePointsA || !facePointsB || facePointCount != count) ReallocatePointArrays();
    if (!facePointsA || !facePointsB) return;
    double h = thickness * 0.5;
    // Side A is the upper face while the normal points up. Otherwise, also when the normal has no
    // height, h changes sign and A becomes the lower face; code that needs the upper one must
    // compare the two.
    if (outline.normal.y <= 0.0) h = -h;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < count; ++i) {
        facePointsA[i] = nodes[i].position;
        facePointsA[i].Offset(0.0, h, 0.0);
        facePointsB[i] = nodes[i].position;
        facePointsB[i].Offset(0.0, -h, 0.0);
    }
    ComputeBounds();
    area = GetArea();
    BuildCullPolygons();
    FlagOverlappingLights();
    MarkDirty();
    BaseControl* control = theControl();
    // The terrain stores its nodes again only when the floor's top, less one unit, lies below the
    // terrain's highest point: a top of 100 does so under a peak of 99.5, but not under one of 98.
    if (control && control->terrain &&
        GetTop() - 1.0 < control->terrain->GetBoundingBox().max.y)
        control->terrain->StoreNodePositions();
}

void Floor::BuildCullPolygons() {
    BaseSlab::BuildCullPolygons();
    const double h = thickness * 0.5;
    // The outline lies in the mid-plane, so half the thickness is the distance from it to the
    // upper face.
    for (CullPoint& point : cullHull) point.middle.y += h;
}

void Floor::SetThickness(double value) {
    // Taken first, because the base call replaces the thickness. Going from 10 to 16 with the
    // mid-plane at 95, the move by -3 puts it at 92, and the top is 92 + 8 = 100 as before.
    const double change = value - thickness;
    BaseSlab::SetThickness(value);
    if (change != 0.0 && outline.GetPrimaryCount() > 0) MoveSlabBy(0.0, -change / 2.0, 0.0, true);
}

int Floor::SetSizeX(double value) {
    // Infinite, undefined and too small values answer -1 and change nothing; 0 means the size was
    // taken.
    if (!std::isfinite(value) || value < 0.01) return -1;
    SetThickness(value);
    RecomputeBounds();
    return 0;
}

void Floor::UpdateFromPoints(OutlinePoint* grabbed) {
    SnapPoint(grabbed, false);
}

// A wall corner in reach wins and sets x and z together. Failing that, x and z are aligned
// independently, perhaps to different corners. The height of the point is kept, and a null point
// or one that is not in this outline is ignored.
void Floor::SnapPoint(OutlinePoint* point, bool keepOwnAxes) {
    if (!point) return;
    const int count = outline.GetPrimaryCount();
    const int self = outline.IndexOfPrimary(point);
    if (self < 0) return;
    Vector candidate = point->position;
    const Vector probe(point->position.x, point->position.y + thickness - 1.0,
                       point->position.z);
    // Only the corners of walls at the height of the probe.
    auto level = [&](const Vector& corner) { return !(std::fabs(corner.y - probe.y) > 0.01); };
    const bool onWall = NearestWallCorner(probe, kSnapReach, level, candidate);
    // Both distances start at the reach and shrink with each nearer match, so a value still equal
    // to kSnapReach after the loops means that nothing was found on that axis.
    double dx = kSnapReach;
    double dz = kSnapReach;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    // While a rectangle is drawn, corners 1 and 3 still stand at corner 2's last x and z; aligning
    // to them would hold small drags in place.
    if (!onWall && !keepOwnAxes) {
        const Vector p = point->position;
        for (int i = 0; i < count; ++i) {
            if (i == self) continue;
            const Vector& c = nodes[i].position;
            if (std::fabs(c.x - p.x) < dx) {
                dx = std::fabs(c.x - p.x);
                candidate.x = c.x;
            }
            if (std::fabs(c.z - p.z) < dz) {
                dz = std::fabs(c.z - p.z);
                candidate.z = c.z;
            }
        }
        // A corner alignment beats every edge midpoint.
        if (dx < kSnapReach) dx = 0.0;
        if (dz < kSnapReach) dz = 0.0;
        // The two edges that meet at the point are skipped, because their midpoints move with it.
        // For node 0 of four these begin at nodes 0 and 3; adding count keeps the index from going
        // negative.
        const int before = (self + count - 1) % count;
        for (int i = 0; i < count; ++i) {
            if (i == self || i == before) continue;
            Vector m = nodes[i].position;
            m.Add(nodes[(i + 1) % count].position);
            m.Scale(0.5);
            if (std::fabs(m.x - p.x) < dx) {
                dx = std::fabs(m.x - p.x);
                candidate.x = m.x;
            }
            if (std::fabs(m.z - p.z) < dz) {
                dz = std::fabs(m.z - p.z);
                candidate.z = m.z;
            }
        }
    }
    // One aligned axis is enough to leave the other unrounded: (103.4, 57.8) near a corner with x
    // = 100 becomes (100, 57.8). Without any match it becomes (103, 57). Rounding goes downward,
    // so -3.2 becomes -4.
    if (onWall || dx < kSnapReach || dz < kSnapReach)
        point->position.Set(candidate.x, point->position.y, candidate.z, 1.0);
    else
        point->position.Set(std::floor(point->position.x), point->position.y,
                            std::floor(point->position.z), 1.0);
    outline.Refresh();
    RecomputeBounds();
}

// Sends a ray from each corner of A toward positive x and flips `inside` at each edge of B it
// crosses. Heights play no part, so callers compare levels themselves. An outline without corners
// gives false.
bool Floor::CornerInside(const Outline& a, const Outline& b) {
    const int na = a.GetPrimaryCount();
    const int nb = b.GetPrimaryCount();
    const OutlinePoint* pa = a.GetPrimaryPoints();
    const OutlinePoint* pb = b.GetPrimaryPoints();
    for (int i = 0; i < na; ++i) {
        const Vector& p = pa[i].position;
        bool inside = false;
        for (int j = 0; j < nb; ++j) {
            const Vector& b0 = pb[j].position;
            const Vector& b1 = pb[(j + 1) % nb].position;
            const double ux = b0.x - p.x, uz = b0.z - p.z;
            const double vx = b1.x - p.x, vz = b1.z - p.z;
            // An edge counts when its ends lie on either side of the ray, an end on the
            // ray counting as below it: a ray through a corner, or along an edge, then
            // counts the corner once (or not at all), never once for a point outside.
            if ((uz > 0.0) == (vz > 0.0)) continue;
            // The ray's height is 0 in these relative coordinates. An edge from (4, 2) to (8, -2)
            // crosses at 4 + 2 / 4 * 4 = 6, which is ahead of the point and counts. The divisor
            // cannot be zero, since the ends lie on different sides.
            const double crossing = ux + uz / (uz - vz) * (vx - ux);
            if (crossing > 0.0) inside = !inside;
        }
        if (inside) return true;
    }
    return false;
}

bool Floor::OverlapsFloor() const {
    BaseControl* control = theControl();
    if (!control || outline.GetPrimaryCount() == 0) return false;
    auto overlaps = [&](const Floor& other) {
        // The type bit matters besides the cast: a class derived from Floor that reports another
        // type mask is not treated as a floor here.
        if (&other == this || !(other.GetTypeMask() & TypeBit::kFloor)) return false;
        if (other.outline.GetPrimaryCount() == 0) return false;
        const double gap = std::fabs(other.outline.GetPrimaryPoints()[0].position.y -
                                     outline.GetPrimaryPoints()[0].position.y);
        // Thicknesses of 10 and 20 reach each other up to a gap of 15 between the mid-planes.
        // Faces that just touch still count, because only a larger gap is let through.
        if (gap > (other.thickness + thickness) / 2.0) return false;
        // Asked both ways, because a small floor lying wholly within a large one has its corners
        // inside, while the large one has none inside the small.
        return CornerInside(outline, other.outline) || CornerInside(other.outline, outline);
    };
    auto walk = [&] {
        bool found = false;
        LinkedListIterator it(control->scene);
        it.LockList();
        for (LinkedListObject* node = it.First(); !it.IsDone() && !found; node = it.Next()) {
            auto* other = dynamic_cast<Floor*>(node);
            found = other && overlaps(*other);
        }
        it.UnlockList();
        return found;
    };
    if (!SceneIndex::Enabled()) return walk();
    // A corner inside the other outline lies within the other's corners' rectangle, so
    // only floors whose rectangle meets this one's can overlap it. Without a rectangle of
    // its own (a corner that is not finite) every floor is asked.
    PlanBox box;
    if (!SceneIndex::FloorBox(*this, box)) {
        const double far = std::numeric_limits<double>::infinity();
        box = PlanBox{-far, -far, far, far};
    }
    std::vector<Floor*> near;
    // One lock spans the query and the tests, so the pointers collected in `near` are used under
    // the same hold on the scene in which they were found.
    control->scene.Lock();
    control->sceneIndex.FloorsNear(box, this, near);
    bool found = false;
    for (const Floor* other : near)
        if ((found = overlaps(*other))) break;
    control->scene.Unlock();
    if (SceneIndex::Checking() && walk() != found) {
        SceneIndex::CountMismatch();
        theTrace().WriteFormat("Scene index: the overlap of floor %u differs from a walk of the scene",
                               GetID());
        // The two answers differ, so the opposite of `found` is what the walk gave; in checking
        // mode the walk decides.
        return !found;
    }
    return found;
}

bool Floor::IsPositionValid() {
    // The search for overlaps runs only once the base class has accepted the position.
    return BaseSlab::IsPositionValid() && !OverlapsFloor();
}

// Corner 0 stays fixed. With it at (0, 0) and corner 2 at (30, 20) in x and z, corner 1 becomes
// (30, 0) and corner 3 (0, 20); with swapFlag set these two trade places. Only one coordinate of
// each is written, as the other still comes from corner 0.
void Floor::FollowCornerTwo() {
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector& c2 = nodes[2].position;
    OutlinePoint& sameX = nodes[swapFlag ? 3 : 1];
    OutlinePoint& sameZ = nodes[swapFlag ? 1 : 3];
    sameX.position.x = c2.x;
    sameZ.position.z = c2.z;
}

void Floor::ShowRectangleSizes() const {
    if (outline.GetPrimaryCount() < 3) return;
    BaseControl* control = theControl();
    if (!control || !control->activeWindow) return;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    ShowLengthInStatusBar(nullptr, nodes[0].position.x - nodes[2].position.x,
                          nodes[0].position.z - nodes[2].position.z);
}

void Floor::DragOutlinePoint(const ViewProjection& view, int x, int y, PickableObject* grabbed,
                             bool drawing, bool snap) {
    if (!drawing) {
        BaseSlab::DragOutlinePoint(view, x, y, grabbed, drawing, snap);
        // Anything grabbed that is not a node casts to null, which SnapPoint ignores.
        if (snap) UpdateFromPoints(dynamic_cast<OutlinePoint*>(grabbed));
        return;
    }
    if (IsLocked() || outline.GetPrimaryCount() != 4) return;
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    Vector hit;
    // The pointer is projected onto the level plane through corner 0. If its ray misses that
    // plane, the rectangle stays as it was.
    if (!outline.ScreenToPlaneThrough(view, x, y, nodes[0].position, Vector(0.0, 1.0, 0.0), hit))
        return;
    const Vector old = nodes[2].position;
    nodes[2].position.Set(hit.x, nodes[0].position.y, hit.z, 1.0);
    SnapPoint(&nodes[2], true);
    nodes = outline.GetPrimaryPoints();
    FollowCornerTwo();
    if (OverlapsFloor()) {
        // Putting corner 2 back is enough, since the other two moving corners are derived from it
        // again.
        nodes[2].position = old;
        FollowCornerTwo();
    } else {
        outline.ComputeNormal();
        // Pulling corner 2 past corner 0 on one axis, say from (30, 20) to (30, -20), reverses the
        // winding. Exchanging corners 1 and 3 turns the normal up again, and swapFlag records it
        // so that FollowCornerTwo goes on writing the right coordinate to each.
        if (outline.normal.y < 0.0) {
            swapFlag = swapFlag ? 0 : 1;
            const Vector one = nodes[1].position;
            nodes[1].position = nodes[3].position;
            nodes[3].position = one;
            outline.ComputeNormal();
        }
    }
    outline.Refresh();
    RecomputeBounds();
    ShowRectangleSizes();
}

OutlinePoint* Floor::DragEdge(const ViewProjection& view, int x, int y, int previousX,
                              int previousY, OutlinePoint* node, bool free) {
    const int index = outline.IndexOfPrimary(node);
    const int count = outline.GetPrimaryCount();
    if (index < 0 || count == 0) return node;
    const int nextIndex = (index + 1) % count;
    const Vector kept = node->position;
    const Vector keptNext = outline.GetPrimaryPoints()[nextIndex].position;
    OutlinePoint* answered = BaseSlab::DragEdge(view, x, y, previousX, previousY, node, free);
    // The saved ends are restored only if the base drag kept the same node and the same number of
    // corners; otherwise the two indices might name other corners.
    if (answered == node && outline.GetPrimaryCount() == count && OverlapsFloor()) {
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        nodes[index].position = kept;
        nodes[nextIndex].position = keptNext;
        outline.Refresh();
        RecomputeBounds();
    }
    BeginDragOf(answered ? answered->edge : nullptr);
    return answered;
}

void Floor::MoveSlabBy(double dx, double dy, double dz, bool constrained) {
    // The move is made first and judged afterwards, because both checks read the new position.
    BaseSlab::MoveSlabBy(dx, dy, dz, constrained);
    if (dy != 0.0) {
        const double top = GetTop();
        if (top <= kLowestTop) {
            // Calls the base version so that the correction does not pass through these checks
            // again. A top that landed at 0.4 is raised by 0.6.
            BaseSlab::MoveSlabBy(0.0, kLowestTop - top, 0.0, constrained);
        } else {
            BaseControl* control = theControl();
            if (control && control->activeWindow)
                ShowLengthInStatusBar("Altitude : ", box.max.y, kNoSecondLength);
        }
    } else if (OverlapsFloor()) {
        BaseSlab::MoveSlabBy(-dx, -dy, -dz, constrained);
    }
}

// ---- Drawing ------------------------------------------------------------------------

bool Floor::IsInVisibleHeightRange() const {
    const BaseControl* control = theControl();
    if (!control || !facePointsA || !facePointsB || facePointCount == 0)
        return RenderableObject::IsInVisibleHeightRange();
    const double level = control->floorState.GetDouble(4);
    const double storey = control->wallState.GetDouble(5);
    // Either array may hold the upper face, depending on the outline's normal, so the higher one
    // is taken.
    const double upper = std::fmax(facePointsA[0].y, facePointsB[0].y);
    // The band includes its lower end but not its upper one: with a level of 1 and a storey of 96,
    // a top at 97 belongs to the next band and not to both.
    return level <= upper && upper < level + storey;
}

bool Floor::IsShownInCurrentView() {
    // A newly made floor has all corners on one point and stays hidden until the drag gives it
    // some size; 2 by 1.9 is still too small.
    if (outline.GetPrimaryCount() == 4 &&
        std::fabs((box.max.x - box.min.x) * (box.max.z - box.min.z)) < kSmallestDrawnArea) {
        shownInView = 0;
        drawn = 0;
        return false;
    }
    return BaseSlab::IsShownInCurrentView();
}

void Floor::UseViewColour(std::optional<ViewColour>& colour) {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    const int mode = view ? view->GetRenderState().GetInteger(0) : 0;
    // The view modes come before the rubber band, so a floor being drawn shows its see-through
    // colour only outside modes 1 and 2.
    if (mode == 1 && control) {
        const int scheme = control->blueprintColorScheme;
        // Each scheme takes eight places: a selected floor in scheme 2 uses 2 * 8 + 5 = 21. The
        // remainder below brings an index past the table's end back into it.
        const int index = scheme * 8 + (IsSelected() ? kSelectedFloorColor : kFloorColor);
        const float* c = control->blueprintColors[index % BaseControl::kBlueprintColors];
        colour.emplace(*this, c[0], c[1], c[2], c[3]);
    } else if (mode == 2) {
        colour.emplace(*this, 1.0, 1.0, 1.0, 1.0);
    } else if (beingDrawn) {
        colour.emplace(*this, kDrawingColour[0], kDrawingColour[1], kDrawingColour[2],
                       kDrawingColour[3]);
    }
}

void Floor::Render() {
    if (!IsVisible()) return;
    // Must outlive the base drawing: the colour applies for as long as this object exists and ends
    // when the method returns.
    std::optional<ViewColour> colour;
    UseViewColour(colour);
    BaseSlab::Render();
}

void Floor::RenderMirror() {
    if (!IsVisible()) return;
    std::optional<ViewColour> colour;
    UseViewColour(colour);
    BaseSlab::RenderMirror();
}

// ---- Status and dragging ------------------------------------------------------------

void Floor::ShowMeasurements() {
    ShowSlabMeasurements(true);
}

void Floor::BeginDragOf(PickableObject* grabbed) {
    if (!grabbed || !(grabbed->GetTypeMask() & (TypeBit::kOutlineNode | TypeBit::kOutlineEdge)))
        return;
    if ((grabbed->GetTypeMask() & TypeBit::kOutlineEdge) && outline.IsRectangle())
        ShowRectangleSizes();
}

// ---- Defaults -----------------------------------------------------------------------

void Floor::StoreSurfacesToState() {
    BaseSlab::StoreSurfacesToState();
    floorState.SetDouble(4, GetTop());
}

void Floor::ApplyState() {
    // Place 4 holds a top, as StoreSurfacesToState wrote it, so the move is the difference: a
    // stored 120 with the top at 100 raises the floor by 20. A floor without corners has nothing
    // to move.
    if (outline.GetPrimaryCount() > 0) MoveSlabBy(0.0, floorState.GetDouble(4) - GetTop(), 0.0, true);
    BaseSlab::ApplyState();
    RecomputeBounds();
}

// ---- Menu ---------------------------------------------------------------------------

void Floor::BuildPropertyMenu(platform::Menu& menu) {
    BaseSlab::BuildPropertyMenu(menu);
    AppendMenuItems(menu);
    menu.AppendItem(kSetAsGroundFloor, "Set As Ground Floor");
    menu.AppendItem(kEditOnThisLevel, "Edit On This Floor Level");
    menu.AppendSeparator();
    BaseControl* control = theControl();
    // The size items and the vertical move are offered only while this floor is the control's
    // current state object.
    if (control && control->currentStateObject == static_cast<StateObject*>(this)) {
        SizeableObject::BuildPropertyMenu(menu);
        menu.AppendItem(kMoveVertically, "Move Floor Vertically To...");
        menu.AppendSeparator();
    }
}

bool Floor::ProcessPropertyMenu(uint32_t id) {
    BaseControl* control = theControl();
    switch (id) {
        case kSetAsGroundFloor:
            if (control) {
                // One step with the change of the current level below.
                const double ground = control->floorState.GetDouble(9);
                if (control->floorState.SetDouble(9, GetTop() - 1.0)) {
                    // Measured from the value read back, not from the one requested, so the undo
                    // record matches what the state really holds. If nothing changed, no undo
                    // group is opened.
                    const double delta = control->floorState.GetDouble(9) - ground;
                    if (delta != 0.0) {
                        control->BeginUndoGroup();
                        (new SpecialTransaction(SpecialTransaction::kChangeGroundFloorDelta))->Record(delta);
                        control->EndUndoGroup();
                    }
                }
            }
            [[fallthrough]];
        case kEditOnThisLevel:
            if (control) control->SetCurrentFloor(GetTop());
            return false;
        case kMoveVertically: {
            LengthDialog dialog(nullptr);
            dialog.SetCaption("Move Floor Vertically To...");
            dialog.SetLength(box.max.y);
            // Cancel leaves the floor where it is.
            if (dialog.Show() != Dialog::kOk) return false;
            const double entered = dialog.GetLength();
            if (!std::isfinite(entered)) return false;
            // Taken only after the dialog has closed, so the lock is not held while the user
            // types.
            RenderLockScope hold;
            BeginUndoStep();
            // MoveSlabBy still enforces the lowest top, so an entry of 0 ends at 1.
            MoveSlabBy(0.0, entered - GetTop(), 0.0, true);
            RecomputeBounds();
            if (control) control->BeginUndoGroup();
            EndUndoStep();
            if (control) control->EndUndoGroup();
            return false;
        }
        default:
            return BaseSlab::ProcessPropertyMenu(id);
    }
}

// ---- Copies -------------------------------------------------------------------------

RenderableObject* Floor::Clone() {
    return Clone(false, false);
}

RenderableObject* Floor::Clone(bool raise, bool addToScene) {
    // A selected child takes precedence: when one is copied, the floor itself is not.
    if (RenderableObject* answer = nullptr; CloneSelectedChild(answer)) return answer;
    // At a thickness of 10 a raised copy goes up by 20, which leaves a gap of 10 between the two
    // and keeps them from overlapping. NewOfSameKind is virtual, so a derived kind copies itself
    // as its own class.
    return CopyWholeSlab([this] { return NewOfSameKind(); }, addToScene, raise,
                         Vector(0.0, 2.0 * thickness, 0.0));
}

Floor* Floor::NewOfSameKind() const {
    return new Floor;
}

// ---- Key data -----------------------------------------------------------------------

void Floor::WriteKeyData() {
    // The element is built anew on each call, so keys from an earlier save do not pile up.
    delete element;
    element = new KeyDataSublist(ElementName());
    WriteSlabKeys(*element->GetChildren());
}

const char* Floor::ElementName() const {
    return "Floor";
}

bool Floor::ReadKeyData(KeyDataList& keys) {
    BaseSlab::ReadKeyData(keys);
    // The faces and bounds follow from the corners just read, so they are derived here.
    RecomputeBounds();
    return true;
}

// ---- Bill of materials and the property dialog ----------------------------------------

void Floor::WriteObjectInformation(std::string& buffer) {
    buffer += "<floor ";
    WriteSlabXml(buffer, box.min.y);
    buffer += "</floor>";
}

void Floor::InitDialog(Dialog* dialog) {
    BaseSlab::InitDialog(dialog);
    auto* slabDialog = dynamic_cast<BaseSlabPropertyDialog*>(dialog);
    if (!slabDialog) return;
    // The upper face is the floor, the lower face the ceiling of the storey below.
    const int surface = PickedSurface();
    slabDialog->SetTitle(surface == kOutsideSurface ? "Kivora Ceiling Properties"
                                                    : "Kivora Floor Properties");
    const char* group = nullptr;
    const char* material = nullptr;
    const char* label = nullptr;
    switch (surface) {
        case kInsideSurface:
            group = "Floor Properties", material = "Floor Material", label = "Floor Label";
            break;
        case kOutsideSurface:
            group = "Ceiling Properties", material = "Ceiling Material", label = "Ceiling Label";
            break;
        case kEdgeSurface:
            group = "Floor Properties - Edge", material = "Floor Material - Edge",
            label = "Floor Label - Edge";
            break;
        default:
            break;
    }
    // For any other surface the group stays null and the dialog keeps the texts it already has.
    if (group) {
        slabDialog->SetItemText(299, group);
        slabDialog->SetItemText(333, material);
        slabDialog->SetItemText(334, label);
    }
    slabDialog->SetHeight(GetTop());
    slabDialog->SetHeightLabel("Height Above Ground");
}

int Floor::OnDialogNotify(Dialog* dialog, int code) {
    auto* slabDialog = dynamic_cast<BaseSlabPropertyDialog*>(dialog);
    if (!slabDialog || code != 1) return BaseSlab::OnDialogNotify(dialog, code);
    // The base takes its entries first, since a new thickness or shape can change the top from
    // which the move below is measured.
    BaseSlab::OnDialogNotify(dialog, 1);
    // The entered height is where the top goes.
    if (std::isfinite(slabDialog->height)) MoveSlabBy(0.0, slabDialog->height - GetTop(), 0.0, true);
    RecomputeBounds();
    return 0;
}

// ---- Walls that close a loop --------------------------------------------------------

bool Floor::RebuildFromOutline(Wall* wall) {
    if (!wall || !wall->HasWallShape()) return false;
    // Links that never come back to the wall end the walk at the most nodes an outline
    // holds.
    const size_t limit = Outline::kMaxStoredNodes;
    std::vector<Vector> corners;
    // The mid-plane is set so that the top comes out one unit above the wall's first node: for a
    // node at 100 and a thickness of 10 it lies at 96, and the top at 101.
    const double height = wall->GetOutline().GetPrimaryPoints()[0].position.y + 1.0 - thickness / 2.0;
    Wall* previous = wall->GetLinkedEnd();
    Wall* current = wall;
    do {
        if (!current || !current->HasWallShape() || corners.size() > limit) {
            TraceWrite("Floor: the walls do not close a loop");
            return false;
        }
        const OutlinePoint* nodes = current->GetOutline().GetPrimaryPoints();
        Wall* next = nullptr;
        Vector taken;
        // Linked walls need not run the same way round. A wall entered through its begin link
        // gives its first node and is left by its end; any other gives its end node and is left by
        // its begin. Each wall thus adds the one corner it shares with the wall before it.
        if (previous && previous == current->GetLinkedBegin()) {
            taken = nodes[0].position;
            next = current->GetLinkedEnd();
        } else {
            taken = nodes[current->GetWallEndIndex()].position;
            next = current->GetLinkedBegin();
        }
        taken.y = height;
        corners.push_back(taken);
        previous = current;
        current = next;
    } while (current != wall);
    // Two walls linked to each other come back to the start but enclose nothing. Up to this point
    // only the local list was filled, so a refusal leaves the outline untouched.
    if (corners.size() < 3) return false;
    while (outline.GetPrimaryCount() > 0)
        outline.DeletePoint(&outline.GetPrimaryPoints()[outline.GetPrimaryCount() - 1]);
    for (size_t i = 0; i < corners.size(); ++i)
        outline.InsertPoint(corners[i], static_cast<int>(i), false);
    outline.ComputeNormal();
    // The walk may have gone round either way. Reversing the corners turns the normal up; of five,
    // 0 and 4 trade places, then 1 and 3, and 2 stays.
    if (outline.normal.y < 0.0) {
        const int n = outline.GetPrimaryCount();
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        for (int i = 0; i < n / 2; ++i) {
            const Vector a = nodes[i].position;
            nodes[i].position = nodes[n - 1 - i].position;
            nodes[n - 1 - i].position = a;
        }
        outline.ComputeNormal();
    }
    outline.Refresh();
    // The number of corners may have changed, so the face arrays are sized again before they are
    // filled.
    ReallocatePointArrays();
    RecomputeBounds();
    return true;
}
