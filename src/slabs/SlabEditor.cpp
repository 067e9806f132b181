/*
 * Turns mouse input on a slab and its children into edits that can be undone as a group. A press
 * finds the slab and what was grabbed on it, then opens an undo group and a step on the slab;
 * moves go to the drag method for the grabbed type; the release selects, edits corners or asks
 * about an object left in an invalid place. CloseEdit ends whatever is still open and may be
 * called at any time. Between events the slab is reached through LiveSlab, which checks it by pick
 * name. While editLock is set, a drag draws a new slab instead.
 */
#include "slabs/SlabEditor.h"

#include <cmath>
#include <string>
#include <vector>

#include "building/DormerWall.h"
#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "control/dialogs/Dialog.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "interaction/Dimension.h"
#include "interaction/Grid.h"
#include "interaction/PressHandOver.h"
#include "interaction/RotationHandle.h"
#include "model/Part.h"
#include "platform/Input.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/Dormer.h"
#include "slabs/EditableSlabChild.h"
#include "slabs/InSlabObject.h"
#include "slabs/OnSlabObject.h"
#include "slabs/SlabChild.h"
#include "slabs/SlabChildModel.h"
#include "slabs/SlabHole.h"

namespace {

// The children that DragChild moves and that a click selects in place of their slab.
constexpr uint64_t kChildTypes = TypeBit::kSlabChildModel | TypeBit::kSlabChild | TypeBit::kMolding;
// cos 22.5 and cos 67.5 degrees.
constexpr double kAlongCosine = 0.923879;
constexpr double kAcrossCosine = 0.3826834;
// In radians, about 15 degrees. MoveSurface compares it with the angle between the view direction
// and the slab's normal.
constexpr double kSteepFace = 0.2618;
constexpr double kPi = 3.14159265358979323846;

uint64_t MaskOf(const PickableObject* object) {
    return object ? object->GetTypeMask() : 0;
}

bool IsFinite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The window point (y from the top) where a scene point is seen; false behind the eye.
bool ToWindow(const ViewProjection& view, const Matrix& combined, const Vector& point,
              Vector& out) {
    // In an 800 by 600 viewport at the origin, nx = 0 and ny = 0.5 give x = 400 and y = 600 - 450
    // = 150. OpenGL counts y from the bottom and the mouse from the top, hence the subtraction.
    Vector clip;
    Vector scene(point.x, point.y, point.z);
    scene.w = 1.0;
    combined.TransformVector4(clip, scene);
    // Written as a negated comparison so that a NaN is refused too, before the division by w.
    if (!(clip.w > 0.0)) return false;
    const double nx = clip.x / clip.w, ny = clip.y / clip.w;
    out = Vector(view.viewport[0] + (nx + 1.0) * 0.5 * view.viewport[2],
                 view.viewport[3] - (view.viewport[1] + (ny + 1.0) * 0.5 * view.viewport[3]),
                 0.0);
    return IsFinite(out);
}

// Whether window point (x, y) lies where the opening is seen: on its front or back
// polygon or on one of the faces between them (its reveal), which is how a hole in a
// wall seen from above shows.
bool SeenUnder(const SlabHole& hole, const ViewProjection& view, int x, int y) {
    const std::vector<Vector>& front = hole.GetFrontPolygon();
    const std::vector<Vector>& back = hole.GetBackPolygon();
    const size_t n = front.size();
    // Corner i of the front is paired with corner i of the back to form the reveal, so both
    // polygons need the same number of corners.
    if (n < 3 || back.size() != n) return false;
    Matrix combined;
    view.projection.Multiply(combined, view.modelView);
    std::vector<Vector> f(n), b(n);
    // One corner behind the eye is enough to give up, since the projected polygons would be
    // meaningless without it.
    for (size_t i = 0; i < n; ++i)
        if (!ToWindow(view, combined, front[i], f[i]) || !ToWindow(view, combined, back[i], b[i]))
            return false;
    const Vector p(x, y, 0.0);
    if (PointInPolygon(p, f.data(), static_cast<int>(n), true) ||
        PointInPolygon(p, b.data(), static_cast<int>(n), true))
        return true;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        // Goes round the reveal face in order, front to back and back again. Taking b[j] before
        // b[i] would make the four-sided shape cross itself.
        const Vector quad[4] = {f[i], b[i], b[j], f[j]};
        if (PointInPolygon(p, quad, 4, true)) return true;
    }
    return false;
}

// The hole, or the door or window set into the slab, seen under window point (x, y).
PickableObject* OpeningUnder(BaseSlab& slab, const ViewProjection& view, int x, int y) {
    // Doors and windows are searched before plain holes, and the object itself is returned instead
    // of its opening. The second loop can then skip embedded holes.
    for (LinkedListObject* node = slab.GetInSlabList().GetHead(); node; node = node->GetNext()) {
        auto* child = dynamic_cast<SlabChild*>(node);
        SlabHole* opening = child ? child->GetOpening() : nullptr;
        if (opening && SeenUnder(*opening, view, x, y)) return dynamic_cast<PickableObject*>(node);
    }
    for (LinkedListObject* node = slab.GetHoleList().GetHead(); node; node = node->GetNext()) {
        auto* hole = dynamic_cast<SlabHole*>(node);
        if (hole && !hole->IsEmbedded() && SeenUnder(*hole, view, x, y)) return hole;
    }
    return nullptr;
}

}  // namespace

SlabEditor::SlabEditor() = default;

SlabEditor::~SlabEditor() = default;

BaseSlab* SlabEditor::LiveSlab() const {
    // With a step open, the slab must still be what its pick name leads to; a slab that went away
    // in the meantime gives null instead of a stale pointer. Without an open step the pointer is
    // returned unchecked.
    if (!editedSlab || !stepSlab) return editedSlab;
    return PickableObject::FromPickName(stepSlab) == editedSlab ? editedSlab : nullptr;
}

// Turns a vertical pointer move in pixels into a lift. A move of 5 gives 2, 3 gives 1 and -3 gives
// -2, so moves of one to three pixels still lift by a whole unit or more. With shift it is an
// eighth per pixel: 8 gives 1.
double SlabEditor::LiftStep(int d, bool shift) {
    if (shift) return d * 0.125;
    if (d > 0) return d >= 4 ? d / 2 : 1;
    return d <= -3 ? std::floor(d / 2.0) : -1;
}

// Both vectors must have length 1, as the dot product is read as a cosine. A move 10 degrees off u
// (0.985) gives 1, along it; 80 degrees (0.174) gives 2, across it; 45 degrees (0.707) gives 0, no
// fixed direction.
int SlabEditor::DirectionFromMove(const Vector& d, const Vector& u) {
    const double c = std::fabs(d.Dot(u));
    if (c > kAlongCosine) return 1;
    if (c < kAcrossCosine) return 2;
    return 0;
}

// With whole-pixel division, a quotient of 0 gives 2, mostly sideways; 1 or 2 gives 0; 3 or more,
// of either sign, gives 1, mostly up or down. For dx = 10, dy = 30 the angle is 71.6 degrees, past
// the limit of 67.5. The test for dx = 0 also keeps the division valid.
int SlabEditor::DormerDirection(int dx, int dy) {
    if (dx == 0) return 1;
    // The quotient of whole pixels, as the pointer reports them.
    const double a = std::fabs(std::atan(static_cast<double>(dy / dx)));
    if (a < kPi / 8.0) return 2;
    if (a > 3.0 * kPi / 8.0) return 1;
    return 0;
}

// Pick entry 1 is the child or part under the slab, and entry 2 whatever lies below that. The
// result may be null when nothing was picked there.
PickableObject* SlabEditor::GrabbedChildOf(BaseSlab& slab, const Window& window,
                                           int pickCount) {
    PickableObject* entry = window.GetPickedObject(1);
    // The opening of a door or window stands for the door or window.
    if (auto* opening = dynamic_cast<SlabHole*>(entry); opening && opening->IsEmbedded()) {
        for (LinkedListObject* n = slab.GetInSlabList().GetHead(); n; n = n->GetNext())
            if (auto* child = dynamic_cast<SlabChild*>(n); child && child->GetOpening() == opening)
                return dynamic_cast<PickableObject*>(n);
    }
    if (!entry || !entry->HasType(TypeBit::kOutlineEdge) || pickCount <= 2) return entry;
    // A reveal face is named by its hole's edge and the hole's side surface.
    auto* side = dynamic_cast<BasePart*>(window.GetPickedObject(2));
    RenderableObject* owner = side ? side->GetOwnerObject() : nullptr;
    auto* child = dynamic_cast<SlabChild*>(owner);
    if (child && child->GetParent() == &slab && owner->HasType(kChildTypes)) return owner;
    return entry;
}

// Starts with the edit lock set, so a drag draws a new slab until the lock is lifted.
void SlabEditor::Activate() {
    editedSlab = nullptr;
    grabbed = nullptr;
    lift = 0;
    MouseHandler::Activate();
    SetEditLock(true);
}

void SlabEditor::Deactivate() {
    // An edit still open when the tool changes is ended first, so that the undo group does not
    // stay open for the next tool.
    CloseEdit();
    editedSlab = nullptr;
    grabbed = nullptr;
    currentCursor = defaultCursor = savedCursor;
    ShowCursor();
    if (BaseControl* control = theControl()) control->drawingPreview = 0.0;
    BaseEditor::Deactivate();
}

void SlabEditor::OnMouseLeave(intptr_t packedPoint) {
    if (BaseControl* control = theControl()) control->drawingPreview = 0.0;
    MouseHandler::OnMouseLeave(packedPoint);
}

void SlabEditor::ReleaseTarget() {
    grabbed = nullptr;
    BaseEditor::ReleaseTarget();
}

// Ends an edit under way by closing its steps, not cancelling them: what was dragged so far stays
// and can be undone.
void SlabEditor::OnRButtonDown(intptr_t packedPoint) {
    MouseHandler::OnRButtonDown(packedPoint);
    CloseEdit();
    editedSlab = nullptr;
    grabbed = nullptr;
}

// A skylight or shaft hole may be linked to a child in another slab, and dragging it changes that
// slab as well. Null means there is no link, or that it leads back to editedSlab, which must
// therefore be set before the call.
BaseSlab* SlabEditor::SecondSlabOf(PickableObject* child) const {
    if (!child || !child->HasType(TypeBit::kSkylight | TypeBit::kShaftHole)) return nullptr;
    auto* slabChild = dynamic_cast<SlabChild*>(child);
    auto* linked = slabChild ? dynamic_cast<SlabChild*>(slabChild->GetLinkedObject()) : nullptr;
    BaseSlab* other = linked ? linked->GetParent() : nullptr;
    return other != editedSlab ? other : nullptr;
}

// Ends the steps before the group that holds them. Names and flag are cleared on the way, so a
// second call does nothing, and the many exits of the mouse methods can call it without checking.
// A slab whose name no longer leads to an object is passed over.
void SlabEditor::CloseEdit() {
    if (!groupOpen && !stepSlab && !secondStepSlab) return;
    BaseControl* control = theControl();
    RenderLockScope lock(control);
    for (uint32_t* name : {&secondStepSlab, &stepSlab}) {
        if (auto* slab = dynamic_cast<UndoableObject*>(PickableObject::FromPickName(*name)))
            slab->EndUndoStep();
        *name = 0;
    }
    if (groupOpen && control) control->EndUndoGroup();
    groupOpen = false;
}

// Takes a slab back out of the scene. Its step is cancelled and stepSlab cleared before CloseEdit,
// which would otherwise end the cancelled step as a normal one. The slab joins deletedObjects only
// after it has left the scene's list.
void SlabEditor::DropNewSlab() {
    BaseControl* control = theControl();
    BaseSlab* slab = LiveSlab();
    if (!control || !slab) return;
    RenderLockScope lock(control);
    control->ReleaseHandles();
    if (slab->RemoveFromList(control->scene)) {
        slab->CancelUndoStep();
        if (stepSlab == slab->GetPickName()) stepSlab = 0;
        CloseEdit();
        if (control->globalState.GetBoolean(13)) control->RebuildDisplayData();
        control->deletedObjects.Append(slab);
    }
    editedSlab = nullptr;
    editedObject = nullptr;
    grabbed = nullptr;
}

// While drawing, a press only clears the selection; the new slab starts with the first move.
// Otherwise the press picks the target and opens the undo group and step that OnLButtonUp closes.
// A press with another button, space or the E key held leaves editedSlab null, so the moves after
// it drag nothing.
void SlabEditor::OnLButtonDown(intptr_t packedPoint) {
    gripAxis = 0;
    MouseInput& in = Input();
    BaseControl* control = theControl();
    if (editLock) {
        theTrace().Write("c");
        if (control) control->SelectAll(false);
        MouseHandler::OnLButtonDown(packedPoint);
        editedObject = nullptr;
        if (control) control->globalState.SetBoolean(18, in.left != 0);
        return;
    }
    CloseEdit();
    editedSlab = nullptr;
    grabbed = nullptr;
    BaseEditor::OnLButtonDown(packedPoint);
    theTrace().Write("+");
    Window* window = ActiveWindow();
    if (!in.left || in.right || in.space || in.eKey || !control || !window) return;
    auto* slab = dynamic_cast<BaseSlab*>(editedObject);
    if (!slab) return;

    RenderLockScope lock(control);
    control->globalState.SetBoolean(18, true);
    editedSlab = slab;
    // Counted before the press opens its own group. OnLButtonUp compares the count to learn
    // whether this press left anything to undo.
    closedGroupsAtPress = control->GetUndoList().ClosedGroups();
    control->BeginUndoGroup();
    groupOpen = true;
    // The step must be open before anything below changes the slab or its children.
    slab->BeginUndoStep();
    stepSlab = slab->GetPickName();

    grabbed = GrabbedChildOf(*slab, *window, in.pickCount);
    // A face of the slab picked where one of its openings is seen (an edge of the cut,
    // or a face list not yet rebuilt round a new opening): the opening is taken.
    PickableObject* face = grabbed;
    if (face && face->HasType(TypeBit::kOutlineEdge) && in.pickCount > 2)
        face = window->GetPickedObject(2);
    if (face && (face == slab->GetSurface(BaseSlab::kInsideSurface) ||
                 face == slab->GetSurface(BaseSlab::kOutsideSurface) ||
                 face == slab->GetSurface(BaseSlab::kEdgeSurface)))
        if (PickableObject* opening =
                OpeningUnder(*slab, ProjectionOf(*window), in.current.x, in.current.y))
            grabbed = opening;
    // -1 means not chosen yet. The first plain drag settles the direction, and it then holds until
    // the next press.
    directionLock = -1;
    if (!grabbed) return;
    // Read before ApplyOffset here and compared after RemoveOffset in OnLButtonUp, so the offset
    // does not pass for a move.
    placeAtPress = PlaceOf(grabbed);
    if (in.qKey)
        if (auto* renderable = dynamic_cast<RenderableObject*>(grabbed)) renderable->ApplyOffset();
    const uint64_t mask = MaskOf(grabbed);
    if (mask & TypeBit::kSlabChildModel) {
        PickableObject* third = in.pickCount > 2 ? window->GetPickedObject(2) : nullptr;
        if (third && third->GetTypeMask() == TypeMask::kRotationHandleObject) {
            // The rotater opens its own group: nothing of this press stays open.
            auto* model = dynamic_cast<SelectableObject*>(grabbed);
            slab->CancelUndoStep();
            stepSlab = 0;
            control->EndUndoGroup();
            groupOpen = false;
            editedSlab = nullptr;
            grabbed = nullptr;
            if (model) model->SetSelected(true);
            HandPressToMode(*this, kRotaterMode, packedPoint);
            return;
        }
    }
    if (mask & kChildTypes) {
        // The other slab's step opens first: a copy of a skylight cuts its shaft there.
        if (BaseSlab* second = SecondSlabOf(grabbed)) {
            second->BeginUndoStep();
            secondStepSlab = second->GetPickName();
        }
        // The copy stays where the child was; the child itself is dragged.
        if (in.qKey)
            if (auto* child = dynamic_cast<SlabChild*>(grabbed))
                BaseSlab::DiscardUnheldCopy(child->CloneChild(false, true));
        // Where on the child the pointer took hold; DragChild passes it on with each move.
        if (auto* child = dynamic_cast<SlabChild*>(grabbed))
            grabOffset = child->GetGrabPoint(in.current.x, in.current.y);
    } else if ((mask & TypeBit::kOutlineEdge) && in.pickCount > 2) {
        // An edge with a surface part below it in the pick stands for that part, so the drag moves
        // the slab's surface and not the edge.
        PickableObject* third = window->GetPickedObject(2);
        if (third && third->HasType(TypeBit::kModelPart)) grabbed = third;
    }
    if (in.qKey) slab->ApplyOffset();
    slab->BeginDragOf(grabbed);
}

// Only models have a place to record. For anything else, null included, the result is a default
// Place, so two readings show no difference.
SlabEditor::Place SlabEditor::PlaceOf(const PickableObject* grabbed) {
    Place place;
    if (const auto* model = dynamic_cast<const SlabChildModel*>(grabbed)) {
        place.start = model->GetStartPoint();
        place.scale = model->scale;
        place.rotation = model->GetRotation();
    }
    return place;
}

ViewProjection SlabEditor::ProjectionOf(const Window& window) {
    ViewProjection view;
    for (int i = 0; i < 4; ++i) view.viewport[i] = window.viewportCache[i];
    view.modelView = Matrix(window.modelViewCache.get());
    view.projection = Matrix(window.projectionCache.get());
    return view;
}

// The 64-bit mask lies in two signed 32-bit words, the low one first. Going through uint32_t stops
// sign extension: a low word of -1 would otherwise set all the upper bits too.
uint64_t SlabEditor::GetShowTypes() const {
    return static_cast<uint64_t>(static_cast<uint32_t>(editorWords[0])) |
           (static_cast<uint64_t>(static_cast<uint32_t>(editorWords[1])) << 32);
}

void SlabEditor::SetShowTypes(uint64_t mask) {
    editorWords[0] = static_cast<int32_t>(static_cast<uint32_t>(mask));
    editorWords[1] = static_cast<int32_t>(static_cast<uint32_t>(mask >> 32));
}

void SlabEditor::MoveSurface(const ViewProjection& view, int x, int y, int px, int py, bool shift) {
    Window* window = ActiveWindow();
    BaseSlab* slab = LiveSlab();
    if (!window || !slab) return;
    const Outline& outline = slab->GetOutline();
    Vector previous, current;
    // In an elevation the pointer moves in an upright plane, so the old point is taken on the slab
    // and the new one on a plane through it that faces the viewer.
    if (window->IsElevationView()) {
        previous = outline.ScreenToPlane(view, px, py);
        const Vector toward = window->UnprojectViewCenter();
        current = window->ScreenToPlane(x, y, previous, toward);
    } else {
        // Seen from elsewhere, both points are taken at one height, so their difference is purely
        // horizontal. The height is the slab's lowest point, or that of the face under the pointer
        // when the face is turned more than kSteepFace from the view.
        double h = slab->GetBoundingBox().min.y;
        const Vector toward = window->UnprojectViewCenter();
        // The clamp keeps rounding from pushing the cosine past 1, where acos gives NaN.
        const double angle = std::acos(std::fabs(std::clamp(outline.normal.Dot(toward), -1.0, 1.0)));
        if (angle > kSteepFace) {
            const Vector face = outline.ScreenToPlane(view, x, y);
            if (face.x != Outline::kNoIntersection && IsFinite(face)) h = face.y;
        }
        previous = window->ScreenToHeightPlane(px, py, h);
        current = window->ScreenToHeightPlane(x, y, h);
    }
    if (Window::IsNoIntersection(previous) || Window::IsNoIntersection(current) ||
        previous.x == Outline::kNoIntersection || !IsFinite(previous) || !IsFinite(current))
        return;
    if (window->GetViewMode() != Window::kBlueprintView) {
        const Vector origin;
        // Past the distance limit only a move towards the origin is let through, so a slab that
        // got too far out can still be dragged back.
        const double here = current.HorizontalDistance(origin);
        if (here >= kMaxSlabDistance && previous.HorizontalDistance(origin) <= here) return;
    }
    theTrace().Write("pMS");
    slab->MoveSlabBy(current.x - previous.x, 0.0, current.z - previous.z, shift);
}

// Handles one move of a grabbed child. Ctrl slides it along its wall, Alt resizes it, and a plain
// drag moves it. The child is first made the selected one in its slab.
void SlabEditor::DragChild(const ViewProjection& view, PickableObject* child) {
    MouseInput& in = Input();
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    BaseSlab* slab = LiveSlab();
    auto* selectable = dynamic_cast<SelectableObject*>(child);
    if (!control || !window || !slab || !selectable) return;
    if (!selectable->IsSelected()) {
        slab->SetChildrenSelected(false);
        slab->SetSelected(false);
        selectable->SetSelected(true);
    }
    auto* model = dynamic_cast<OnSlabObject*>(child);
    if (in.ctrl) {
        // Ctrl slides models and moldings along their wall; the outline of a hole or
        // covering waits for the release, which edits its corners.
        if (!child->HasType(TypeBit::kSlabChild)) CtrlDragChild(view, child);
    } else if (in.alt && child->HasType(TypeBit::kInSlab | TypeBit::kOnSlab)) {
        auto* base = dynamic_cast<SlabChildModel*>(child);
        if (!base) return;
        // The scale before this move, put back below if the new size does not fit.
        const Vector kept = base->scale;
        if (in.shift) {
            const Vector press(in.press.x, in.press.y, 0.0);
            Vector previous(in.previous.x, in.previous.y, 0.0);
            const Vector current(in.current.x, in.current.y, 0.0);
            base->DragSizeGrip(press, previous, current, gripAxis, true);
        } else {
            // One percent per pixel since the last move: 10 to the right gives 1.1. A jump of 100
            // or more to the left gives zero or less and is ignored.
            const double factor = 1.0 + (in.current.x - in.previous.x) * 0.01;
            if (std::isfinite(factor) && factor > 0.0) base->SetScale(factor);
        }
        if (!base->IsPositionValid()) {
            base->SetScaleVector(kept);
            if (model) model->UpdatePlacement();
            base->IsPositionValid();
        }
        const BoundingBox& box = base->GetBoundingBox();
        const std::string text = FormatLength((box.max.x - box.min.x) * kept.x, false, 6) + "W x " +
                                 FormatLength((box.max.y - box.min.y) * kept.y, false, 6) + "H x " +
                                 FormatLength((box.max.z - box.min.z) * kept.z, false, 6) + "D";
        window->statusBar1.SetText(text.c_str(), false);
    } else {
        // Chosen once for each press from the first movement, measured on the slab's plane against
        // its U vector. Seen from above, or when the movement has no length, no direction is
        // fixed.
        if (directionLock == -1) {
            if (window->GetViewMode() == Window::kBlueprintView) {
                directionLock = 0;
            } else {
                const Outline& outline = slab->GetOutline();
                const Vector a = outline.ScreenToPlane(view, in.current.x, in.current.y);
                const Vector b = outline.ScreenToPlane(view, in.previous.x, in.previous.y);
                Vector d(a.x - b.x, a.y - b.y, a.z - b.z);
                d.Normalize();
                Vector u = slab->GetUVector();
                u.Normalize();
                directionLock = (IsFinite(d) && d.Length() > 0.0) ? DirectionFromMove(d, u) : 0;
            }
        }
        if (auto* slabChild = dynamic_cast<SlabChild*>(child)) {
            // With shift the child moves freely: the direction is passed as 0, whatever was
            // locked.
            if (in.shift)
                slabChild->DragPoint(in.current.x, in.current.y, in.previous.x, in.previous.y,
                                     in.pickCount - 1, grabOffset, false, 0);
            else
                slabChild->DragPoint(in.current.x, in.current.y, in.previous.x, in.previous.y,
                                     in.pickCount - 1, grabOffset, true, directionLock);
        }
    }
    slab->MarkDirty();
}

// Splits the pointer's movement into a part along the wall and a part upward. With the wall
// running along (0.6, 0, 0.8), a movement of (3, 1, 4) gives 1.8 + 3.2 = 5 along and 1 up. Slabs
// that are not walls are left alone.
void SlabEditor::CtrlDragChild(const ViewProjection& view, PickableObject* child) {
    MouseInput& in = Input();
    Window* window = ActiveWindow();
    auto* wall = dynamic_cast<Wall*>(LiveSlab());
    auto* slabChild = dynamic_cast<SlabChild*>(child);
    if (!window || !wall || !slabChild) return;
    Vector along = wall->GetDirection();
    along.y = 0.0;
    along.w = 0.0;
    // A direction with no horizontal part leaves nothing to slide along, and a zero vector cannot
    // be normalized.
    if (along.Length() == 0.0) return;
    along.Normalize();
    Vector a, b;
    bool upward = true;
    if (window->GetViewMode() == Window::kBlueprintView) {
        // The wall is seen from above: only its run counts.
        const double h = wall->GetBoundingBox().max.y;
        a = window->ScreenToHeightPlane(in.current.x, in.current.y, h);
        b = window->ScreenToHeightPlane(in.previous.x, in.previous.y, h);
        upward = false;
        if (Window::IsNoIntersection(a) || Window::IsNoIntersection(b)) return;
    } else {
        const Outline& outline = wall->GetOutline();
        a = outline.ScreenToPlane(view, in.current.x, in.current.y);
        b = outline.ScreenToPlane(view, in.previous.x, in.previous.y);
        if (a.x == Outline::kNoIntersection || b.x == Outline::kNoIntersection) return;
    }
    if (!IsFinite(a) || !IsFinite(b)) return;
    const Vector d(a.x - b.x, a.y - b.y, a.z - b.z);
    double up = upward ? d.y : 0.0;
    // A door stays on its floor.
    if (auto* object = dynamic_cast<InSlabObject*>(child);
        object && object->GetInSlabType() == InSlabObject::kDoor)
        up = 0.0;
    slabChild->OnCtrlDrag(d.Dot(along), up);
}

void SlabEditor::DragDormer(const ViewProjection& view, int x, int y, int px, int py) {
    MouseInput& in = Input();
    auto* wall = dynamic_cast<DormerWall*>(LiveSlab());
    Dormer* dormer = wall ? wall->GetDormer() : nullptr;
    if (!dormer) return;
    // Measured from the press and not from the last move, so the direction does not hang on a
    // single step. While shift is held nothing is locked, and the choice is made at the first move
    // after it is let go.
    if (!in.shift && directionLock == -1)
        directionLock = DormerDirection(x - in.press.x, y - in.press.y);
    dormer->DragOnRoof(view, x, y, px, py, true, in.shift ? 0 : directionLock);
}

void SlabEditor::DragDimension(const ViewProjection& view, int x, int y) {
    auto* dimension = dynamic_cast<Dimension*>(grabbed);
    Vector point;
    // Unproject counts y from the bottom, so it is turned over. Depth 0.5 picks one point on the
    // line of sight, which is enough to tell which way the offset should turn.
    if (!dimension || !view.Unproject(x, view.viewport[3] - y, 0.5, point)) return;
    if (IsFinite(point)) dimension->RotateOffsetToView(point);
}

// Sends a drag to the method for what was grabbed. Until the pointer has really moved with the
// left button down, nothing is edited, so a click stays a click.
void SlabEditor::OnMouseMove(intptr_t packedPoint) {
    BaseEditor::OnMouseMove(packedPoint);
    MouseInput& in = Input();
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return;
    if (editLock && !in.left && control->IsRunning()) {
        RenderLockScope lock(control);
        TrackDrawingPoint(packedPoint);
    }
    if (!editLock && in.ctrl) currentCursor = platform::LoadCursor(kCtrlCursor);
    if (!in.left || moveCount <= 0 || in.right || in.space || in.eKey) return;

    RenderLockScope lock(control);
    if (editLock && !editedSlab) {
        // The slab is made only once the pointer moves, so a mere click while drawing leaves none
        // behind. Group and step are opened here because the press did not open them.
        StartNewSlab();
        if (BaseSlab* slab = editedSlab) {
            control->BeginUndoGroup();
            groupOpen = true;
            slab->BeginTransaction(true);
            stepSlab = slab->GetPickName();
        }
    }
    BaseSlab* slab = LiveSlab();
    if (slab && grabbed) {
        const ViewProjection view = ProjectionOf(*window);
        const int x = in.current.x, y = in.current.y, px = in.previous.x, py = in.previous.y;
        const uint64_t mask = MaskOf(grabbed);
        // The first test that fits takes the move, so the order counts: a lift overrides the
        // grabbed type, and a dormer's wall must be caught before the general surface case.
        if (lift) {
            theTrace().Write("Pms");
            slab->MoveSlabBy(0.0, LiftStep(py - y, in.shift != 0), 0.0, true);
        } else if ((mask & TypeBit::kModelPart) && slab->HasType(TypeBit::kDormerWall)) {
            DragDormer(view, x, y, px, py);
        } else if (mask & TypeBit::kModelPart) {
            MoveSurface(view, x, y, px, py, in.shift != 0);
        } else if (mask & TypeBit::kOutlineNode) {
            slab->DragOutlinePoint(view, x, y, grabbed, editLock != 0, !in.shift);
        } else if (editLock) {
            // Drawing drags nothing else.
        } else if (mask & TypeBit::kOutlineEdge) {
            auto* node = dynamic_cast<OutlinePoint*>(in.pickCount > 2 ? window->GetPickedObject(2) : nullptr);
            // The edge is given by the node at entry 2 of the pick; without one there is nothing
            // to drag.
            if (node) slab->DragEdge(view, x, y, px, py, node, in.shift != 0);
            grabbed = window->GetPickedObject(1);
        } else if (mask & TypeBit::kGrid) {
            if (auto* grid = dynamic_cast<Grid*>(grabbed)) grid->DragGridOrigin(x, y, px, py);
        } else if (mask & TypeBit::kDimension) {
            DragDimension(view, x, y);
        } else if (mask & kChildTypes) {
            DragChild(view, grabbed);
        }
    }
    // Types waiting to be shown are made visible when the window's flags contain one of them.
    // Clearing the mask makes this happen once and not on every move.
    const uint64_t show = GetShowTypes();
    if (show && (window->viewFlags.GetInt64(0) & show)) {
        control->SetVisibilityByTypeMask(show, true, false);
        SetShowTypes(0);
    }
}

// Adds or removes a corner when Ctrl is held at the release. What was grabbed decides the outline:
// a surface, a corner of the slab, or a hole or covering.
void SlabEditor::CtrlClick(const ViewProjection& view, BaseSlab& slab, Window& window) {
    MouseInput& in = Input();
    BaseControl* control = theControl();
    const uint64_t mask = MaskOf(grabbed);
    if (mask & TypeBit::kModelPart) {
        // On the surface: a corner of the child being edited (the selected hole,
        // covering or dormer), else of the slab itself.
        if (auto* child = dynamic_cast<EditableSlabChild*>(slab.FirstSelectedChild())) {
            grabbed = child;
            child->BeginEdit(view, in.current.x, in.current.y);
        } else {
            // The new corner becomes the grabbed object, and it may be null if none was inserted;
            // OnLButtonUp tests for that.
            grabbed = slab.InsertScreenPoint(view, in.current.x, in.current.y);
            slab.SetSelected(true);
        }
    } else if (mask & TypeBit::kOutlineNode) {
        control->SelectAll(false);
        slab.SetSelected(true);
        slab.DeleteOutlinePoint(dynamic_cast<OutlinePoint*>(grabbed));
        // The corner is gone, and OnLButtonUp goes on to read grabbed after this returns.
        grabbed = nullptr;
    } else if (mask & TypeBit::kSlabChild) {
        auto* child = dynamic_cast<EditableSlabChild*>(grabbed);
        control->SelectAll(false);
        if (!child) return;
        // A corner handle goes; anywhere else on the child a corner is added.
        PickableObject* third = in.pickCount > 2 ? window.GetPickedObject(2) : nullptr;
        if (third && third->HasType(TypeBit::kOutlineNode)) {
            child->EndEdit(dynamic_cast<OutlinePoint*>(third));
        } else {
            child->BeginEdit(view, in.current.x, in.current.y);
        }
        child->SetSelected(true);
    }
}

// Picks again at the pointer to see the named parts inside a door, window or model, and keeps the
// pick name of the deepest one with an animation. False lets the click change the selection
// instead. Entries 0 and 1 are left out, being the slab and the child.
bool SlabEditor::RememberAnimatedPart(Window& window) {
    MouseInput& in = Input();
    if (in.pickCount <= 2) return false;
    const int count = window.ProcessSelectionBuffer(in.current.x, in.current.y);
    in.pickCount = count;
    // The innermost named part that moves, below the door or window.
    for (int i = count - 1; i >= 2; --i) {
        auto* part = dynamic_cast<BasePart*>(window.GetPickedObject(i));
        if (part && part->GetAnimation()) {
            in.rememberedPart = part->GetPickName();
            return true;
        }
    }
    return false;
}

// Finishes the press: settles the selection or the corners, then checks whether an object that was
// moved fits where it is. The ways out all go through CloseEdit, so the undo group does not
// outlive the drag.
void SlabEditor::OnLButtonUp(intptr_t packedPoint) {
    MouseInput& in = Input();
    if (!in.left) {
        // A drag that the question to unlock a locked slab ended: what its press opened
        // (the undo group and the slab's step) closes all the same.
        CloseEdit();
        return;
    }
    MouseHandler::OnLButtonUp(packedPoint);
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (in.right) {
        CloseEdit();
        editedSlab = nullptr;
        grabbed = nullptr;
        return;
    }
    if (!control || !window) {
        CloseEdit();
        return;
    }
    RenderLockScope lock(control);
    theTrace().Write("=");
    in.rememberedPart = 0;
    BaseSlab* slab = LiveSlab();
    const ViewProjection view = ProjectionOf(*window);

    if (editLock || !slab || !grabbed) {
        control->SelectAll(false);
    } else {
        const uint64_t mask = MaskOf(grabbed);
        if (in.qKey) {
            auto* renderable = dynamic_cast<RenderableObject*>(grabbed);
            if (renderable && (mask & (TypeBit::kSlabChild | TypeBit::kInSlab | TypeBit::kOnSlab |
                                       TypeBit::kMolding)))
                renderable->RemoveOffset();
            else
                slab->RemoveOffset();
        }
        if (in.ctrl) {
            CtrlClick(view, *slab, *window);
        } else if (moveCount == 0) {
            if ((mask & (TypeBit::kHole | TypeBit::kModel)) && RememberAnimatedPart(*window)) {
                // The single click opens or closes the part; the selection stays.
            } else if (mask & kChildTypes) {
                auto* child = dynamic_cast<SelectableObject*>(grabbed);
                // Read before SelectAll clears it. Clicking an unselected child selects it alone;
                // clicking it again hands the selection to the slab.
                const bool s = child && child->IsSelected();
                control->SelectAll(false);
                slab->SetSelected(s);
                if (child) child->SetSelected(!s);
            } else {
                // A click on the slab itself switches its selection on or off, again from the
                // state before SelectAll.
                const bool s = slab->IsSelected();
                control->SelectAll(false);
                slab->SetSelected(!s);
            }
        }
    }

    theTrace().Write("n");
    if (slab && grabbed && grabbed->HasType(TypeBit::kInSlab) && !grabbed->HasType(TypeBit::kSkylight)) {
        theTrace().Write("is");
        auto* object = dynamic_cast<RenderableObject*>(grabbed);
        auto* inSlab = dynamic_cast<InSlabObject*>(grabbed);
        // A press that moved nothing (a click) is no move: an object that stands out of
        // place (another set over it in a plan) is left as it is, unasked. Where it was
        // moved to, it keeps clear of another slab meeting its parent, as a drop does.
        const bool moved = !PlaceOf(grabbed).Equals(placeAtPress);
        if (object && moved &&
            (!object->IsPositionValid() || (inSlab && inSlab->CrossesMeeting()))) {
            if (in.qKey) object->RemoveOffset();
            Dialog dialog(nullptr, kInvalidMoveDialog);
            const int answer = dialog.Show();
            ClearModifierFlags();
            // The child is removed while the slab's step is still open, so that the removal falls
            // into the drag's own group. The grabbed pointer is dropped before the object is
            // handed on for deletion, because the lines after this block still read it.
            if (answer == kDeleteAnswer) {
                BaseEditor::ReleaseTarget();
                grabbed = nullptr;
                if (slab->RemoveChild(object, false)) {
                    // Models are released when idle and other objects go to deletedObjects, so
                    // neither is destroyed in the middle of this event. If the slab does not give
                    // the child up, nothing is queued.
                    if (auto* model = dynamic_cast<BaseModel*>(object))
                        model->ReleaseModelWhenIdle();
                    else
                        control->deletedObjects.Append(object);
                }
                CloseEdit();
            } else if (answer == kUndoAnswer) {
                // The drag's group is closed first: the undo list undoes closed groups. A
                // press that changed nothing (a click on an object already out of place)
                // left no group, and an undo would take back the person's edit before it.
                CloseEdit();
                if (control->GetUndoList().ClosedGroups() != closedGroupsAtPress) {
                    control->Undo();
                    // The refused move is also taken off the redo list, or a redo would bring the
                    // invalid place back.
                    control->GetUndoList().ClearRedo();
                }
            }
        }
    }
    if (grabbed && grabbed->HasType(TypeBit::kSkylight)) theTrace().Write("sk");
    if (!grabbed && slab) theTrace().Write("nc");
    // Any other answer leaves the object where it was dropped, and the move is closed here as a
    // normal edit.
    CloseEdit();
    editedObject = nullptr;
    editedSlab = nullptr;
    grabbed = nullptr;
    theTrace().Write("elbu");
}
