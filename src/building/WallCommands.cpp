// What a wall does for the user around it: its menu entries, its copy, the readouts of
// its sizes, which children fit on it, its dialog and its bill of materials.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "building/Roof.h"
#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/dialogs/SlabCoveringPropertyDialog.h"
#include "foundation/Trace.h"
#include "platform/Menu.h"
#include "render/Window.h"

namespace {

// These ids tie the entries appended in BuildPropertyMenu to the cases in ProcessPropertyMenu.
// kHideGrid has no case of its own there, so its command falls through to the slab.
constexpr uint32_t kDisableLinking = 603;
constexpr uint32_t kHideDimension = 1000;
constexpr uint32_t kMeasureOtherSide = 607;
constexpr uint32_t kHideGrid = 601;
// Ids of the label texts that ShowMeasurements loads as resource strings.
constexpr uint32_t kLockedText = 246;
constexpr uint32_t kAreaText = 247;
constexpr uint32_t kCornersText = 248;
constexpr uint32_t kThicknessText = 250;
constexpr uint32_t kLengthText = 251;
constexpr uint32_t kHeightText = 252;
// A polygon's edges are tested against a roof plane at points this far apart at most.
constexpr double kRoofTestStep = 1.0;
// Nearer than this to a roof's face, a window only touches the roof.
constexpr double kRoofTouching = 0.01;

}  // namespace

// The labels are worded as negatives ("Disable", "Hide"), so the flags passed with them are the
// inverses of linkable, the dimension's visibility and gridShown.
void Wall::BuildPropertyMenu(platform::Menu& menu) {
    BaseSlab::BuildPropertyMenu(menu);
    AppendMenuItems(menu);
    BaseControl* control = theControl();
    menu.AppendItem(kDisableLinking, "Disable Linking", !linkable);
    menu.AppendSeparator();
    menu.AppendItem(kHideDimension, "Hide Dimension (Blueprint Only)", !horizDimension.IsVisible());
    if (control && ShouldDrawDimensions(control->activeWindow) && horizDimension.IsVisible())
        menu.AppendItem(kMeasureOtherSide, "Measure Other Side");
    menu.AppendItem(kHideGrid, "Hide Wall Grid", !gridShown, !IsSelected());
    menu.AppendSeparator();
    // The cast picks the StateObject base of this wall, so that pointers to the same kind of base
    // are compared. When several selected walls fill one menu, the size entries come only from the
    // one that is the current state object.
    if (control && control->currentStateObject == static_cast<StateObject*>(this)) {
        SizeableObject::BuildPropertyMenu(menu);
        menu.AppendSeparator();
    }
}

bool Wall::ProcessPropertyMenu(uint32_t id) {
    switch (id) {
        // Switching linking off also breaks both links and deletes their joints. Switching it on
        // again only allows new links; the old ones do not come back.
        case kDisableLinking:
            linkable = !linkable;
            if (!linkable) {
                Unlink(linkedBegin, true);
                Unlink(linkedEnd, true);
            }
            return true;
        // The measured side belongs to this wall alone, so the undo step leaves the neighbours
        // out. The flag must change between begin and end to be part of the step, and the
        // dimensions are marked dirty because they were built for the other side.
        case kMeasureOtherSide:
            BeginUndoStepChain(false);
            shortSideDimension = !shortSideDimension;
            EndUndoStepChain(false);
            dimensionsDirty = true;
            BaseSlab::ProcessPropertyMenu(id);
            return true;
        // The length dimension decides for all three. If they ever differ, one command brings them
        // back to the same state.
        case kHideDimension: {
            const bool shown = !horizDimension.IsVisible();
            for (Dimension* d : {&horizDimension, &verticalDimension, &childDim})
                d->SetVisible(shown);
            return true;
        }
        default:
            return BaseSlab::ProcessPropertyMenu(id);
    }
}

// Calls the UndoableObject version directly, since Wall's own BeginUndoStep takes in the
// neighbours whatever the flag says. On the neighbours the direct call also keeps the step from
// spreading further along the chain.
void Wall::BeginUndoStepChain(bool includeNeighbours) {
    UndoableObject::BeginUndoStep();
    if (!includeNeighbours) return;
    for (Wall* neighbour : {linkedBegin, linkedEnd})
        if (neighbour) neighbour->UndoableObject::BeginUndoStep();
}

// The neighbours are read from the links as they are now, which may have changed since the step
// began. A wall linked in the meantime has no step to end, hence the HasOpenStep test.
void Wall::EndUndoStepChain(bool includeNeighbours) {
    UndoableObject::EndUndoStep();
    if (!includeNeighbours) return;
    for (Wall* neighbour : {linkedBegin, linkedEnd})
        if (neighbour && neighbour->HasOpenStep()) neighbour->UndoableObject::EndUndoStep();
}

RenderableObject* Wall::Clone() {
    return Clone(true, true);
}

// Answers null when a selected child was copied instead, so a caller must test the result before
// using it as a wall.
Wall* Wall::Clone(bool offset, bool addToScene) {
    if (FirstSelectedChild()) {
        // The selected child is copied, not the wall.
        DiscardUnheldCopy(CloneFirstSelectedChild(offset, addToScene));
        return nullptr;
    }
    BaseControl* control = theControl();
    // From here on there is a single way out, so this lock is always matched by the UnlockRender
    // at the end. The child case returns before the lock is taken.
    if (control) control->LockRender();
    // A copy in the scene takes over the wall's links: it takes the wall's place in the
    // chain, where the joints hold its ends, so it is not moved aside (its children would
    // move and its outline stay).
    const bool takesLinks = addToScene && control && (linkedBegin || linkedEnd);
    // The wall and its neighbours change with the links: unless a step of the caller's
    // holds them already (a Q drag), a step of their own records them, closed before the
    // copy's creation is recorded, so that undo takes the copy away before they link back.
    const bool record = takesLinks && !HasOpenStep();
    // This is Wall's override, which covers the linked neighbours too; their link fields are about
    // to be changed along with this wall's.
    if (record) BeginUndoStep();
    auto* copy = new Wall;
    RestoreInto(*copy, true, true);
    copy->placed = true;
    // A wall 6.0 thick puts its copy 18.0 along the normal. The move is made as constrained so
    // that the distance is not rounded to whole units.
    if (offset && !takesLinks) {
        const double d = thickness * 3.0;
        const Vector& n = outline.normal;
        copy->MoveSlabBy(n.x * d, n.y * d, n.z * d, true);
    }
    if (addToScene && control) {
        control->scene.Append(copy);
        // The copy is in the scene before the links move to it; a copy left outside the
        // scene keeps none, and the walls stay linked to the original.
        Wall* const neighbours[2] = {linkedBegin, linkedEnd};
        // Links and joints are noted down before anything is changed, because the loop and the
        // SetEndLink calls after it overwrite the fields they come from.
        LinkedWallPoint* const joints[2] = {beginPoint, endPoint};
        for (int k = 0; k < 2; ++k) {
            Wall* neighbour = neighbours[k];
            if (!neighbour) continue;
            // The neighbour may be joined by its begin or its end, so both fields are tested. If
            // one wall is linked at both ends, the first pass redirects both of its fields and the
            // second only fills the copy's other end.
            if (neighbour->linkedBegin == this) neighbour->linkedBegin = copy;
            if (neighbour->linkedEnd == this) neighbour->linkedEnd = copy;
            // k is 0 or 1 while ends are numbered 1 and 2. The copy takes over the existing joint
            // points instead of getting new ones, so the neighbours' ends stay where they are.
            copy->SetEndLink(k + 1, neighbour, joints[k]);
        }
        // The fields are only cleared here. Unlinking with the joints deleted would destroy the
        // points that the copy and its neighbours now share.
        SetEndLink(1, nullptr, nullptr);
        SetEndLink(2, nullptr, nullptr);
        // A null head means that this wall led the chain itself and a new head has to be found. In
        // either case this wall becomes the head of its own chain of one.
        Wall* head = chainHead == this ? nullptr : chainHead;
        chainHead = this;
        // The old head is still in the chain, so it is kept and passed on to the copy and the
        // walls beyond it. Propagation then starts from the head to bring all end nodes to their
        // joints.
        if (head) {
            copy->SetChainHead(head, copy->linkedBegin);
            copy->chainHead = head;
            if (copy->linkedEnd) copy->linkedEnd->SetChainHead(head, copy);
            head->PropagateChain(nullptr);
        } else if (copy->linkedBegin || copy->linkedEnd) {
            // The walk starts at the copy and goes away from its end link, that is, towards the
            // begin side; the same wall serves as the stop for a closed loop. If the links do not
            // hold together, the copy leads the chain itself.
            Wall* found = copy->FindChainHead(copy->linkedEnd, copy->linkedEnd);
            if (!found) found = copy;
            copy->chainHead = found;
            if (copy->linkedBegin) copy->linkedBegin->SetChainHead(found, copy);
            if (copy->linkedEnd) copy->linkedEnd->SetChainHead(found, copy);
            found->PropagateChain(nullptr);
        }
        // The original has free ends now, so its faces must lose the mitres they had at the
        // joints.
        RecomputeBounds();
    }
    if (record) EndUndoStep();
    if (control) control->UnlockRender();
    return copy;
}

// A free wall takes any child. A linked one tests only slabs, and only once its own faces have
// been built; anything else is accepted untested.
bool Wall::AcceptsChild(RenderableObject* child) {
    if (!linkedBegin && !linkedEnd) return true;
    auto* slabChild = dynamic_cast<BaseSlab*>(child);
    const Outline* childOutline = slabChild ? &slabChild->GetOutline() : nullptr;
    if (!childOutline || !HasWallShape() || !facePointsA || !facePointsB) return true;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector& p0 = nodes[0].position;
    const Vector& p1 = nodes[wallEndIndex].position;
    // Gives the range along one axis in which both faces exist, by taking the inner of the two
    // face corners at each end. With begin corners at x = -3 and 3 and end corners at 97 and 103,
    // a child must stay within 3 to 97.
    auto span = [&](double Vector::*axis, double& low, double& high) {
        const double a = p0.*axis;
        const double b = p1.*axis;
        // A wall that hardly extends along this axis has no useful range there, so a band of 1.0
        // on each side of its begin is allowed. A wall along x at z = 5 gives 4 to 6 for z.
        if (std::fabs(b - a) < 0.5) {
            low = a - 1.0;
            high = a + 1.0;
            return;
        }
        const bool rising = b > a;
        const double beginA = facePointsA[0].*axis, beginB = facePointsB[0].*axis;
        const double endA = facePointsA[wallEndIndex].*axis, endB = facePointsB[wallEndIndex].*axis;
        if (rising) {
            low = std::fmax(beginA, beginB);
            high = std::fmin(endA, endB);
        } else {
            low = std::fmax(endA, endB);
            high = std::fmin(beginA, beginB);
        }
    };
    double xLow, xHigh, zLow, zHigh;
    span(&Vector::x, xLow, xHigh);
    span(&Vector::z, zLow, zHigh);
    const OutlinePoint* points = childOutline->GetPrimaryPoints();
    // Every corner must lie within both ranges, and a corner exactly on a limit still fits. Height
    // is not tested here.
    for (int i = 0; i < childOutline->GetPrimaryCount(); ++i) {
        const Vector& p = points[i].position;
        if (p.x < xLow || p.x > xHigh || p.z < zLow || p.z > zHigh) return false;
    }
    return true;
}

// A roof runs through when a sampled edge point lies inside its thickness, or when some points lie
// above it and others below. Only the polygon's edges are sampled, not its interior.
bool Wall::RoofRunsThrough(const std::vector<Vector>& points) const {
    BaseControl* control = theControl();
    if (!control || points.size() < 3) return false;
    // The polygon's edges, walked in steps, and its box.
    std::vector<Vector> samples;
    BoundingBox reach;
    reach.min = reach.max = points[0];
    for (size_t i = 0; i < points.size(); ++i) {
        const Vector& a = points[i];
        const Vector& b = points[(i + 1) % points.size()];
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) return false;
        reach.min.Set(std::fmin(reach.min.x, a.x), std::fmin(reach.min.y, a.y),
                      std::fmin(reach.min.z, a.z), 1.0);
        reach.max.Set(std::fmax(reach.max.x, a.x), std::fmax(reach.max.y, a.y),
                      std::fmax(reach.max.z, a.z), 1.0);
        // An edge of length 2.5 gets 3 steps, at t = 0, 1/3 and 2/3; its far end is the first
        // sample of the next edge. At least one step keeps a zero-length edge from dividing by
        // zero, and the upper limit bounds the work on very long edges.
        const int steps = std::clamp(static_cast<int>(std::ceil(a.Distance(b) / kRoofTestStep)), 1,
                                     4096);
        for (int k = 0; k < steps; ++k) {
            const double t = static_cast<double>(k) / steps;
            samples.emplace_back(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                                 a.z + (b.z - a.z) * t);
        }
    }
    for (LinkedListObject* node = control->scene.GetHead(); node; node = node->GetNext()) {
        const auto* roof = dynamic_cast<const Roof*>(node);
        if (!roof) continue;
        const Outline& plane = roof->GetOutline();
        const int count = plane.GetPrimaryCount();
        const Vector& n = plane.normal;
        // A plumb plane has no single height over a ground point, and the height below divides by
        // n.y. Written as a negated comparison, the test also drops a normal that is not a number.
        if (count < 3 || !(std::fabs(n.y) > 1e-6)) continue;
        // Roofs whose box misses the polygon's box are passed over before the costlier test of
        // each sample.
        const BoundingBox& box = roof->GetBoundingBox();
        if (box.max.x < reach.min.x || box.min.x > reach.max.x || box.max.z < reach.min.z ||
            box.min.z > reach.max.z || box.max.y < reach.min.y || box.min.y > reach.max.y)
            continue;
        // The plane's outline on the ground plan (x, z), its height over a point, and
        // how far its faces stand above and below that (its edges are cut plumb).
        std::vector<Vector> ring;
        for (int i = 0; i < count; ++i) {
            const Vector& p = plane.GetPrimaryPoints()[i].position;
            ring.emplace_back(p.x, p.z, 0.0);
        }
        const Vector& origin = plane.GetPrimaryPoints()[0].position;
        const double half = roof->GetSizeY() * 0.5;
        // Kept for each roof separately: a polygon above one roof and below another is not cut by
        // either.
        bool above = false, below = false;
        for (const Vector& p : samples) {
            if (!BaseControl::PointInPolygon(p.x, p.z, ring.data(), count)) continue;
            // Solves the plane equation for y. With n = (0.6, 0.8, 0), the origin at height 100
            // and a point 8 further along x, the height is 100 - 4.8 / 0.8 = 94.
            const double height = origin.y - (n.x * (p.x - origin.x) + n.z * (p.z - origin.z)) / n.y;
            const double off = p.y - height;
            // With a half thickness of 6.0, a point 5.9 from the centre plane is inside the roof,
            // while one at 5.995 only touches it and counts as above or below.
            if (std::fabs(off) < half - kRoofTouching) return true;
            (off > 0.0 ? above : below) = true;
            if (above && below) return true;
        }
    }
    return false;
}

// Tests against an outline whose linked ends are shifted for the duration of the call and then put
// back. The outline is really changed meanwhile, so nothing else may read it during the test.
bool Wall::ContainsPoint(const Vector& point, int surface) {
    if (surface == -1 || (!linkedBegin && !linkedEnd) || !HasWallShape())
        return BaseSlab::ContainsPoint(point, surface);
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const int last = outline.GetPrimaryCount() - 1;
    // Bottom of the begin, bottom of the end, top of the end, top of the begin. The bottom and top
    // of an end are shifted together, which keeps its upright edge upright.
    const int corners[4] = {0, wallEndIndex, wallEndIndex + 1, last};
    Vector saved[4];
    for (int i = 0; i < 4; ++i) saved[i] = nodes[corners[i]].position;
    Vector w = GetDirection();
    w.Normalize();
    for (int end = 1; end <= 2; ++end) {
        Wall* neighbour = end == 1 ? linkedBegin : linkedEnd;
        if (!neighbour) continue;
        Vector d = w;
        d.Scale(JoinInset(neighbour));
        const Vector n = neighbour->GetDirection();
        double sign = surface == kOutsideSurface ? -1.0 : 1.0;
        if (n.x * w.z - n.z * w.x < 0.0) sign = -sign;
        if (neighbour->linkedEnd == this) sign = -sign;
        const int a = end == 1 ? 0 : 1;
        const int b = end == 1 ? 3 : 2;
        for (int k : {a, b})
            nodes[corners[k]].position.Offset(-d.x * sign, -d.y * sign, -d.z * sign);
    }
    // The outline must be refreshed after the corners move, or the slab's test would work on the
    // old shape; the second refresh below does the same for the restored corners. The saved
    // positions are written back exactly, so repeated tests cause no drift.
    outline.Refresh();
    const bool inside = BaseSlab::ContainsPoint(point, surface);
    nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < 4; ++i) nodes[corners[i]].position = saved[i];
    outline.Refresh();
    return inside;
}

// Only shows readouts for what was grabbed: the wall's length for an upright edge, a height for a
// level edge or a node. It moves nothing.
void Wall::BeginDragOf(PickableObject* grabbed) {
    BaseControl* control = theControl();
    if (!control || !grabbed || !HasWallShape()) return;
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const int count = outline.GetPrimaryCount();
    // Gives the height over the wall's lowest point first, then over the ground. A node at 106 in
    // a wall whose foot is at 10 reads as 96, with 106 above ground.
    auto heightText = [&](double h) {
        const std::string text = FormatLength(control->globalState, h - box.min.y, false, 6) +
                                 " (" + FormatLength(control->globalState, h, false, 6) +
                                 " above ground)";
        control->SetStatusText(text.c_str());
    };
    if (grabbed->HasType(TypeBit::kOutlineEdge)) {
        // Stays -1 when the edge belongs to another outline; none of the tests below then match
        // and no text is shown.
        int index = -1;
        for (int i = 0; i < count; ++i)
            if (nodes[i].edge == grabbed) index = i;
        // Edge i runs from node i to the next one. In a four-node wall, edge 1 is the upright at
        // the end and the last edge is the upright at the begin, and dragging either changes the
        // length.
        if (index == 1 || index == count - 1) {
            ShowLengthInStatusBar("Length : ", length, kNoSecondLength);
            return;
        }
        // The top is a single edge only when exactly two nodes follow wallEndIndex, and the bottom
        // only when wallEndIndex is 1. Outlines with more nodes there get no height text for those
        // edges.
        if ((count == wallEndIndex + 3 && index == wallEndIndex + 1) ||
            (wallEndIndex == 1 && index == 0)) {
            // The two ends may differ in height, so their mean is shown: a top running from 90 to
            // 110 reads as 100.
            const int next = (index + 1) % count;
            heightText((nodes[index].position.y + nodes[next].position.y) * 0.5);
        }
        return;
    }
    if (grabbed->HasType(TypeBit::kOutlineNode)) {
        if (control->activeWindow) control->activeWindow->helpWindow.SetShown(true);
        for (int i = 0; i < count; ++i)
            if (&nodes[i] == grabbed) heightText(nodes[i].position.y);
    }
}

void Wall::ShowMeasurements() {
    BaseControl* control = theControl();
    if (!control) return;
    // A locked wall shows the locked text in the help window in place of its sizes, and the status
    // bar is left as it was.
    if (IsLocked()) {
        if (Window* window = control->currentWindow) {
            window->helpWindow.SetText(
                control->LoadResourceString(kLockedText).substr(0, 127).c_str(), false);
            window->helpWindow.SetShown(true);
        }
        return;
    }
    auto part = [&](uint32_t label, const std::string& value) {
        return control->LoadResourceString(label) + value;
    };
    const GlobalState& g = control->globalState;
    char corners[16];
    std::snprintf(corners, sizeof corners, "%d", outline.GetPrimaryCount());
    const std::string text = part(kLengthText, FormatLength(g, length, false, 6)) + "   " +
                             part(kHeightText, FormatLength(g, GetSizeY(), false, 6)) + "   " +
                             part(kThicknessText, FormatLength(g, thickness, false, 6)) + "   " +
                             part(kAreaText, FormatLength(g, GetArea(), true, 6)) + "   " +
                             part(kCornersText, corners);
    control->statusBar.SetText(text.c_str(), false);
}

// Other dialogs and other codes go straight to the slab. For code 1 the height is applied here,
// since for a wall it means moving the top nodes.
int Wall::OnDialogNotify(Dialog* dialog, int code) {
    auto* slabDialog = dynamic_cast<BaseSlabPropertyDialog*>(dialog);
    if (!slabDialog || code != 1) return BaseSlab::OnDialogNotify(dialog, code);
    if (HasWallShape() && std::isfinite(slabDialog->height) && slabDialog->height != GetSizeY()) {
        // All nodes after wallEndIndex move by the same amount, so a sloping top keeps its slope.
        // Going from 96 to 108 adds 12: top corners at 90 and 96 become 102 and 108, while the
        // bottom edge stays.
        const double change = slabDialog->height - GetSizeY();
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        for (int i = wallEndIndex + 1; i < outline.GetPrimaryCount(); ++i)
            nodes[i].position.y += change;
        outline.Refresh();
    }
    // The slab takes the dialog's other values before the rebuild, so that the faces, bevels and
    // bounds are worked out from the final settings.
    BaseSlab::OnDialogNotify(dialog, 1);
    Rebuild();
    ComputeBevels();
    RecomputeBounds();
    return 0;
}

void Wall::WriteObjectInformation(std::string& buffer) {
    buffer += "<wall ";
    // A wall's height is how high it stands, not where its foot is.
    WriteSlabXml(buffer, GetSizeY());
    buffer += "</wall>";
}
