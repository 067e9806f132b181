/*
 * Draws and reshapes fences by dragging with the left button. With the edit lock on, a press only
 * clears the state and the first motion calls StartOrExtend; with it off, the press itself takes
 * the fence and the handle under the pointer. Later motions move the handle found through
 * grabbedName, and the release does the closing work: removing a too short fence, inserting or
 * deleting a post, or closing the circuit. An undo group and a step on the fence stay open from
 * the start of the edit to its end, and groupOpen records that the group still has to be closed.
 */
#include "interaction/FenceEditor.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "building/Fence.h"
#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "platform/Input.h"
#include "render/Window.h"

namespace {

// The tip shows at the first release with a fence in the process, and never again.
std::atomic<bool> tipShown{false};

// True for the window's no-intersection result and for any coordinate that is infinite or not a
// number, so that such a point does not get into an outline.
bool Missed(const Vector& p) {
    return Window::IsNoIntersection(p) || !std::isfinite(p.x) || !std::isfinite(p.y) ||
           !std::isfinite(p.z);
}

}  // namespace

FenceEditor::~FenceEditor() = default;

void FenceEditor::Activate() {
    fence = nullptr;
    grabbedName = 0;
    // The editor starts out drawing; the lock also sets the cursor and marks an operation in
    // progress.
    SetEditLock(true);
}

void FenceEditor::SetEditLock(bool locked) {
    GrabHandleEditor::SetEditLock(locked);
    SetOperationInProgress(locked);
}

void FenceEditor::ReleaseTarget() {
    fence = nullptr;
    GrabHandleEditor::ReleaseTarget();
}

bool FenceEditor::IsOwnKind(PickableObject* object) {
    // Columns can be cast to Fence, so the cast in StartOrExtend alone would let this editor
    // extend them.
    return object && !object->HasType(TypeBit::kColumn);
}

Fence* FenceEditor::CreateObject() {
    // StartOrExtend uses this mask once, to make the type visible after the new fence is in the
    // scene, and then clears it.
    showTypeMask = TypeMask::kFence;
    return new Fence;
}

void FenceEditor::OnLButtonDown(intptr_t packedPoint) {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    // Zero stands for no known height; DragCornerTo then works one out from the handle.
    pressHeight = 0.0;
    if (!control || !window) return;
    MouseInput& in = Input();
    if (editLock) {
        PressWhileDrawing(*control, packedPoint);
        // With no fence set, the first motion goes to StartOrExtend.
        fence = nullptr;
        return;
    }
    BaseEditor::OnLButtonDown(packedPoint);
    // The base handler may have switched the window to another mode; this editor must then not
    // open an undo group.
    if (control->activeWindow && control->activeWindow->GetCurrentMode() != this) return;
    if (!in.left || in.right || in.space) return;
    RenderLockScope lock(control);
    control->globalState.SetBoolean(18, true);
    fence = dynamic_cast<Fence*>(editedObject);
    grabbedName = 0;
    if (!fence) return;
    if (in.qKey) fence->BeginMoveRecord();
    // Entry 0 of the pick is the object itself and entry 1 the handle on it. Its name is kept, not
    // its pointer, because the outline can change during the drag.
    PickableObject* grabbed = window->GetPickedObject(1);
    grabbedName = grabbed ? grabbed->GetPickName() : 0;
    Vector under;
    if (Fence::GroundUnder(in.current.x, in.current.y, under)) pressHeight = under.y;
    // Opened after the last early return, so the group and step exist only with a fence to edit.
    // The release closes the step first and then the group.
    control->BeginUndoGroup();
    groupOpen = true;
    fence->BeginUndoStep();
}

// Works from the press position, not the current one, so a fence begins where the button went down
// even if the first motion was long. The caller holds the render lock.
void FenceEditor::StartOrExtend() {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return;
    MouseInput& in = Input();
    Vector p;
    if (!Fence::GroundUnder(in.press.x, in.press.y, p)) return;
    bool hasStart = false;
    double startHeight = 0.0;
    PickableObject* first = in.pickCount > 0 ? window->GetPickedObject(0) : nullptr;
    if (first && first->HasType(TypeBit::kFence)) {
        auto* picked = dynamic_cast<Fence*>(first);
        if (picked && picked->GetOutline().GetPrimaryCount() > 0) {
            // A new fence started on an existing one takes the height of that one's first post
            // instead of the current floor's.
            startHeight = picked->GetOutline().GetPrimaryPoints()[0].position.y;
            hasStart = true;
        }
    }
    // An end of a fence of this editor's kind near the press is extended.
    for (LinkedListObject* node = control->scene.GetHead(); node && !fence; node = node->GetNext()) {
        // The first match in scene order wins, even if a later fence has a nearer end. Locked
        // fences are passed over and so are empty outlines, which have no first or last point to
        // measure.
        auto* candidate = dynamic_cast<Fence*>(node);
        if (!candidate || !IsOwnKind(candidate) || candidate->IsLocked()) continue;
        const Outline& o = candidate->GetOutline();
        const int n = o.GetPrimaryCount();
        if (n == 0) continue;
        if (o.GetPrimaryPoints()[0].position.Distance(p) < kEndReach ||
            o.GetPrimaryPoints()[n - 1].position.Distance(p) < kEndReach)
            fence = candidate;
    }
    if (!fence) {
        fence = CreateObject();
        control->BeginUndoGroup();
        groupOpen = true;
        fence->BeginTransaction(true);
        fence->GetOutline().SetNormal(Vector(0, 1, 0));
        const double h = hasStart ? startHeight : control->GetCurrentFloorElevation();
        Vector q = window->ScreenToHeightPlane(in.press.x, in.press.y, h);
        // Without a usable point on the height plane, the ground point is taken and lifted or
        // lowered to that height.
        if (Missed(q)) q = Vector(p.x, h, p.z);
        fence->GetOutline().InsertPoint(q, 0, false);
        // Both posts begin at the same place and the second is grabbed, so the drag pulls it out.
        // If it ends less than kShortest away, DropDegenerate removes the fence.
        fence->GetOutline().InsertPoint(q, 1, false);
        grabbedName = fence->GetOutline().GetPrimaryPoints()[1].GetPickName();
        editedObject = fence;
        control->scene.Append(fence);
    } else {
        control->BeginUndoGroup();
        groupOpen = true;
        fence->BeginUndoStep();
        editedObject = fence;
        if (!grabbedName) {
            Outline& o = fence->GetOutline();
            const int n = o.GetPrimaryCount();
            // Levelled with the first post, so that the new post stands at its height.
            p.y = o.GetPrimaryPoints()[0].position.y;
            const double d0 = o.GetPrimaryPoints()[0].position.Distance(p);
            const double d1 = o.GetPrimaryPoints()[n - 1].position.Distance(p);
            OutlinePoint* added = nullptr;
            // The new post goes before the first or after the last, whichever end is nearer: with
            // distances 4 and 300 it is inserted at 0. Equal distances, as in an outline of one
            // point, add nothing, and with no handle grabbed the following motions move nothing.
            if (d0 < d1 && d0 < kExtendReach)
                added = o.InsertPoint(p, 0, false);
            else if (d1 < d0 && d1 < kExtendReach)
                added = o.InsertPoint(p, n, false);
            if (added) grabbedName = added->GetPickName();
        }
    }
    if (showTypeMask) {
        control->SetVisibilityByTypeMask(showTypeMask, true, false);
        showTypeMask = 0;
    }
    fence->Changed();
}

void FenceEditor::OnMouseMove(intptr_t packedPoint) {
    BaseEditor::OnMouseMove(packedPoint);
    MouseInput& in = Input();
    if (!editLock && in.ctrl) currentCursor = platform::LoadCursor(kCtrlCursor);
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    // Without motion since the press nothing is moved or created, so a plain click in drawing mode
    // makes no fence.
    if (!control || !window || !in.left || in.right || in.space || moveCount <= 0) return;
    RenderLockScope lock(control);
    if (editLock && !fence) {
        StartOrExtend();
        return;
    }
    PickableObject* grabbed = Grabbed();
    if (!fence || !grabbed) return;
    Outline& o = fence->GetOutline();
    const ViewProjection view = ProjectionOf(*window);
    // A handle with both the edge and the node bit is treated as a corner.
    if (grabbed->HasType(TypeBit::kOutlineEdge) && !grabbed->HasType(TypeBit::kOutlineNode)) {
        PickableObject* corner = window->GetPickedObject(2);
        if (!corner || !corner->HasType(TypeBit::kOutlineNode)) return;
        auto* node = static_cast<OutlinePoint*>(corner);
        // The corner comes from the window's pick, so it is checked to belong to this fence before
        // the edge is dragged.
        if (o.IndexOfPrimary(node) < 0) return;
        OutlinePoint* moved = fence->DragEdge(view, in.current.x, in.current.y, in.previous.x,
                                              in.previous.y, node);
        // The drag may give back another node than the one passed in; taking its edge's name keeps
        // the next motion on the right segment.
        if (moved) grabbedName = moved->edge->GetPickName();
        return;
    }
    if (!grabbed->HasType(TypeBit::kOutlineNode)) return;
    DragCornerTo(static_cast<OutlinePoint*>(grabbed), in.current.x, in.current.y, true);
}

void FenceEditor::DragCornerTo(OutlinePoint* node, int x, int y, bool showLengths) {
    const MouseInput& in = Input();
    Window* window = ActiveWindow();
    if (!fence || !node || !window) return;
    Outline& o = fence->GetOutline();
    const int index = o.IndexOfPrimary(node);
    if (index < 0) return;
    const double nodeHeight = node->position.y;
    // The pointer's ray is cut at the height where the handle was grabbed, not at the foot of the
    // post, so that the post does not jump when the view is slanted. The post's own height is put
    // back afterwards.
    const double h = pressHeight > 0.0 ? pressHeight : fence->GetHandleHeight() + nodeHeight;
    Vector p = window->ScreenToHeightPlane(x, y, h);
    if (Missed(p)) return;
    p.y = nodeHeight;
    OutlinePoint* prev = o.GetPreviousPoint(node, false);
    OutlinePoint* next = o.GetNextPoint(node, false);
    // Exactly one missing neighbour means an end post of an open fence; posts between two others
    // move freely.
    if (!fence->IsClosed() && !in.shift && ((prev == nullptr) != (next == nullptr))) {
        const Vector& n = (prev ? prev : next)->position;
        const double dx = p.x - n.x, dz = p.z - n.z;
        const double length = std::sqrt(dx * dx + dz * dz);
        double a = std::atan2(dz, dx) * 57.29577951308;
        // Rounds to the nearest multiple of 22.5 degrees; the factor is 1/22.5. For 30 degrees,
        // 41.25 times the factor is 1.83, the floor 1 and the result 22.5; for -30 it is -0.83,
        // then -1 and -22.5. The distance to the neighbour is kept.
        a = std::floor((a + 11.25) * 0.044444444444444446) * 22.5;
        const double r = a / 57.29577951308;
        p = Vector(n.x + length * std::cos(r), nodeHeight, n.z + length * std::sin(r));
    }
    node->position = p;
    // The outline is refreshed from the new position before the fence is told of the change.
    o.Refresh();
    fence->Changed();
    if (showLengths && (prev || next)) {
        // A missing neighbour shows as length 0.
        const double before = prev ? prev->position.Distance(p) : 0.0;
        const double after = next ? next->position.Distance(p) : 0.0;
        const std::string a = FormatLength(before, false, 6);
        const std::string b = FormatLength(after, false, 6);
        char text[128];
        std::snprintf(text, sizeof text, "Lengths : %s %s", a.c_str(), b.c_str());
        window->helpWindow.SetShown(true);
        window->helpWindow.SetText(text, false);
    }
}

void FenceEditor::DropDegenerate() {
    BaseControl* control = theControl();
    if (!fence || !control) return;
    const Outline& o = fence->GetOutline();
    // The test does not ask whether the fence is new: an existing one of two posts dragged to
    // under kShortest is taken out as well.
    if (o.GetPrimaryCount() != 2 ||
        o.GetPrimaryPoints()[0].position.Distance(o.GetPrimaryPoints()[1].position) >= kShortest)
        return;
    // Taken out before its step ends, so that the step records nothing to redo.
    if (fence->RemoveFromList(control->scene)) control->deletedObjects.Append(fence);
    fence->EndUndoStep();
    // Clearing groupOpen and fence here keeps OnLButtonUp from ending the step and the group a
    // second time.
    if (groupOpen) {
        control->EndUndoGroup();
        groupOpen = false;
    }
    if (editedObject == fence) editedObject = nullptr;
    fence = nullptr;
    grabbedName = 0;
}

void FenceEditor::OnLButtonUp(intptr_t packedPoint) {
    MouseInput& in = Input();
    // Both are read before the base handler, which processes the release and may reset them.
    const bool wasLeft = in.left != 0;
    const bool dragged = moveCount > 0;
    // A busy program gets a quick drag's motions merged, the last one perhaps only the
    // one that started the fence: the end being drawn reaches where the button was let go.
    if (editLock && fence && wasLeft && dragged && !in.right && !in.space) {
        PickableObject* grabbed = Grabbed();
        if (grabbed && grabbed->HasType(TypeBit::kOutlineNode)) {
            RenderLockScope lock;
            const MousePoint at = MousePoint::Unpack(packedPoint);
            DragCornerTo(static_cast<OutlinePoint*>(grabbed), at.x, at.y, false);
        }
    }
    // The last corner move above comes first, while the drag's state is still in place, and its
    // lock has been released by now.
    BaseEditor::OnLButtonUp(packedPoint);
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !wasLeft) return;
    RenderLockScope lock(control);
    if (in.right) {
        // The edit ends without its post work; its step and group still close.
        if (fence) fence->EndUndoStep();
        if (groupOpen) control->EndUndoGroup();
        groupOpen = false;
        fence = nullptr;
        grabbedName = 0;
        return;
    }
    DropDegenerate();
    if (fence) {
        if (in.qKey) fence->EndMoveRecord();
        if (!tipShown.exchange(true) && editLock) {
            const bool column = fence->HasType(TypeBit::kColumn);
            control->OfferResourceHelp(column ? 257 : 243, column ? "Column tips" : "Fence tips");
        }
        PickableObject* grabbed = Grabbed();
        Outline& o = fence->GetOutline();
        // Ctrl edits posts outside drawing mode only: on a segment it inserts one at the pointer,
        // on a corner it deletes that one. After a deletion the name is cleared, since its post is
        // gone.
        if (grabbed && !editLock && in.ctrl && window) {
            const MousePoint at = MousePoint::Unpack(packedPoint);
            if (grabbed->HasType(TypeBit::kOutlineEdge) && !grabbed->HasType(TypeBit::kOutlineNode)) {
                if (OutlinePoint* node = fence->InsertPost(ProjectionOf(*window), at.x, at.y))
                    grabbedName = node->GetPickName();
            } else if (grabbed->HasType(TypeBit::kOutlineNode) &&
                       o.IndexOfPrimary(static_cast<OutlinePoint*>(grabbed)) >= 0) {
                fence->DeletePost(static_cast<OutlinePoint*>(grabbed));
                grabbedName = 0;
            }
            fence->SetSelected(true);
        } else if (grabbed && !in.shift && !fence->IsClosed() && o.GetPrimaryCount() > 3 &&
                   dragged && grabbed->HasType(TypeBit::kOutlineNode)) {
            // Either end may be dropped on the other. Four posts with ends 20 apart close, as 20
            // is below kCloseReach; three posts do not, whatever the distance, and Shift holds it
            // back.
            const int n = o.GetPrimaryCount();
            const int index = o.IndexOfPrimary(static_cast<OutlinePoint*>(grabbed));
            if ((index == 0 || index == n - 1) &&
                o.GetPrimaryPoints()[n - 1].position.Distance(o.GetPrimaryPoints()[0].position) <
                    kCloseReach)
                fence->CloseCircuit();
        }
        fence->EndUndoStep();
        if (groupOpen) control->EndUndoGroup();
        // Reached without a fence when ReleaseTarget forgot it during the drag: that leaves
        // groupOpen set, so the group still has to be closed.
        groupOpen = false;
    } else if (groupOpen) {
        control->EndUndoGroup();
        groupOpen = false;
    }
    fence = nullptr;
    grabbedName = 0;
}

void FenceEditor::OnRButtonUp(intptr_t packedPoint) {
    // A right release during a drag ends the edit: its step and group close here.
    BaseControl* control = theControl();
    if (groupOpen && control) {
        RenderLockScope lock(control);
        if (fence) fence->EndUndoStep();
        control->EndUndoGroup();
        // The left release that follows finds no fence and no open group, so it closes nothing
        // twice.
        groupOpen = false;
        fence = nullptr;
        grabbedName = 0;
    }
    BaseEditor::OnRButtonUp(packedPoint);
}
