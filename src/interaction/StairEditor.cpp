/*
 * Draws, reshapes, turns and nudges stairs. A left press finds the stair and stores the grabbed
 * part by its pick name, then opens an undo group and a step; each drag move looks the part up and
 * picks the matching edit; the release closes step and group. With the edit lock set, the first
 * drag move creates the stair instead, and the release ends drawing mode. Ctrl with an arrow key
 * moves the selected stairs along a separate path, whose steps stay open until the last arrow key
 * is up. Edits of the scene run under the render lock.
 */
#include "interaction/StairEditor.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "building/Stairs.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "platform/Input.h"
#include "render/Window.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Holds only while the four arrow codes form one unbroken run from VK_LEFT to VK_DOWN, as they do
// in Win32 (0x25 to 0x28).
bool IsArrowKey(unsigned key) {
    return key >= static_cast<unsigned>(platform::VK_LEFT) &&
           key <= static_cast<unsigned>(platform::VK_DOWN);
}

// Asks for the present key state, so that releasing one arrow while another is held can be told
// from releasing the last one.
bool AnyArrowDown() {
    for (int key : {platform::VK_LEFT, platform::VK_UP, platform::VK_RIGHT, platform::VK_DOWN})
        if (platform::IsKeyDown(key)) return true;
    return false;
}

// True when the pointer's ray gave no usable point on the level plane. Callers must drop the move
// then, as the coordinates would throw the stair far away.
bool Missed(const Vector& p) {
    return Window::IsNoIntersection(p) || !std::isfinite(p.x) || !std::isfinite(p.z);
}

// The move of a stair for an arrow key, from the view direction's x and z.
Vector NudgeMove(unsigned key, double s, double cx, double cz) {
    // The move runs along one world axis, chosen by the larger component of the view, so arrows
    // follow the screen roughly and the stair is not moved diagonally. With s = 2, cx = 0.8 and cz
    // = 0.1, left gives (0, 0, 2), right (0, 0, -2), up (-2, 0, 0) and down (2, 0, 0).
    const bool left = key == static_cast<unsigned>(platform::VK_LEFT);
    const bool right = key == static_cast<unsigned>(platform::VK_RIGHT);
    const bool up = key == static_cast<unsigned>(platform::VK_UP);
    if (std::fabs(cz) < std::fabs(cx)) {
        if (left) return Vector(0, 0, cx > 0 ? s : -s);
        if (right) return Vector(0, 0, cx < 0 ? s : -s);
        if (up) return Vector(cx > 0 ? -s : s, 0, 0);
        return Vector(cx < 0 ? -s : s, 0, 0);
    }
    if (left) return Vector(cz > 0 ? -s : s, 0, 0);
    if (right) return Vector(cz < 0 ? -s : s, 0, 0);
    if (up) return Vector(0, 0, cz > 0 ? -s : s);
    return Vector(0, 0, cz < 0 ? -s : s);
}

}  // namespace

StairEditor::~StairEditor() = default;

// Enters drawing mode. The null stair is what makes the first drag move create one.
void StairEditor::Activate() {
    stairs = nullptr;
    grabbedName = 0;
    lift = 0;
    SetEditLock(true);
}

// A nudge still in progress is closed first, so that its undo steps do not stay open after the
// editor is left.
void StairEditor::Deactivate() {
    CloseStairNudge();
    BaseEditor::Deactivate();
}

void StairEditor::ReleaseTarget() {
    stairs = nullptr;
    GrabHandleEditor::ReleaseTarget();
}

// The pointer's direction from `turnCentre`, measured on the level plane through that centre, in
// radians from -pi to pi. A pointer straight towards +z from the centre gives pi/2. False means
// the angle must not be used. The press sets `turnCentre` before the first call.
bool StairEditor::PointerAngle(int x, int y, double& angle) const {
    Window* window = ActiveWindow();
    if (!window) return false;
    const Vector p = window->ScreenToHeightPlane(x, y, turnCentre.y);
    if (Missed(p)) return false;
    angle = std::atan2(p.z - turnCentre.z, p.x - turnCentre.x);
    return std::isfinite(angle);
}

// The caller holds the render lock. When the press point misses the floor plane, nothing is made
// and `stairs` stays null, so the next move tries again.
void StairEditor::StartNewStair() {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return;
    const MouseInput& in = Input();
    // The place of the press is used, not the present pointer, so the stair starts where the
    // button went down however far the pointer has moved since.
    const Vector p = window->ScreenToHeightPlane(in.press.x, in.press.y,
                                                 control->GetCurrentFloorElevation());
    if (Missed(p)) return;
    // Applied and cleared at the end of the same OnMouseMove.
    pendingTypeMask = TypeMask::kStairs;
    stairs = new Stairs(p);
    editedObject = stairs;
    control->scene.Append(stairs);
    // The rest of the drag shapes the stair through its third primary point, as if that point had
    // been pressed.
    grabbedName = stairs->GetOutline().GetPrimaryPoints()[2].GetPickName();
    control->BeginUndoGroup();
    // OnLButtonUp closes this with the same EndUndoStep and EndUndoGroup that end an ordinary
    // edit.
    stairs->BeginTransaction(true);
}

void StairEditor::OnLButtonDown(intptr_t packedPoint) {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return;
    control->globalState.SetBoolean(18, false);
    MouseInput& in = Input();
    // In drawing mode the press opens no undo step and picks no stair; clearing `stairs` lets the
    // drag that follows begin a new one.
    if (editLock) {
        PressWhileDrawing(*control, packedPoint);
        stairs = nullptr;
        control->globalState.SetBoolean(18, true);
        return;
    }
    BaseEditor::OnLButtonDown(packedPoint);
    // The press went on to another editor.
    if (control->activeWindow && control->activeWindow->GetCurrentMode() != this) return;
    RenderLockScope lock(control);
    stairs = nullptr;
    grabbedName = 0;
    if (in.left) {
        stairs = dynamic_cast<Stairs*>(editedObject);
        if (stairs) {
            control->BeginUndoGroup();
            stairs->BeginUndoStep();
            // With Q held a copy is added to the scene. Its own step is opened and ended at once,
            // but within the group opened above, so it belongs to the same undo as the drag.
            if (in.qKey) {
                stairs->ApplyOffset();
                if (auto* copy = dynamic_cast<Stairs*>(stairs->Clone())) {
                    control->scene.Append(copy);
                    copy->BeginTransaction(true);
                    copy->EndUndoStep();
                }
            }
            // Fixed for the whole drag: a surface drag projects the pointer onto this plane at
            // each move, and a changing height would make the stair jump.
            grabHeight = stairs->GetBoundingBox().min.y;
        }
    }
    // A press on nothing but the ground grabs nothing (and edits no stair: the base
    // editor takes an object only from a deeper pick).
    if (!PRECONDITION(in.pickCount > 1, "pick stack not deep enough")) {
        control->globalState.SetBoolean(18, true);
        return;
    }
    PickableObject* grabbed = window->GetPickedObject(1);
    grabbedName = grabbed ? grabbed->GetPickName() : 0;
    if (stairs && grabbed) {
        const bool arrow = control->arrowModels[0] &&
                           grabbed == static_cast<PickableObject*>(control->arrowModels[0]);
        const bool startHandle = grabbed == &stairs->GetStartHandle();
        if (arrow || startHandle) {
            // The arrow turns about the middle of its own box, at the box's bottom: x from 10 to
            // 30 gives 20. The start handle turns the stair about its end, on a plane at the
            // height of the handle so that the pointer's angle is measured where the handle lies.
            if (arrow) {
                const BoundingBox& b = control->arrowModels[0]->GetBoundingBox();
                turnCentre = Vector((b.min.x + b.max.x) / 2, b.min.y, (b.min.z + b.max.z) / 2);
            } else {
                turnCentre = stairs->GetEnd();
                turnCentre.y = stairs->GetStartHandle().position.y;
            }
            // The arrow works in steps of 45 degrees, the start handle in steps of 22.5. The
            // starting angle is brought down to a whole step: for the arrow, 1.0 becomes 0.785.
            // OnMouseMove uses the same two steps and must stay in line with this.
            const double step = arrow ? kPi / 4.0 : kPi / 8.0;
            double a = 0.0;
            if (PointerAngle(in.current.x, in.current.y, a)) turnAngle = std::floor(a / step) * step;
        }
        stairs->ShowMeasurements(grabbed);
    }
    control->globalState.SetBoolean(18, true);
}

void StairEditor::OnMouseMove(intptr_t packedPoint) {
    MouseInput& in = Input();
    if (!editLock && in.ctrl) currentCursor = platform::LoadCursor(kCtrlCursor);
    BaseEditor::OnMouseMove(packedPoint);
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    // Ctrl suppresses dragging because a Ctrl release inserts or deletes a corner.
    if (!control || !window || !in.left || in.right || in.ctrl || moveCount <= 0) return;
    {
        RenderLockScope lock(control);
        // This move only creates the stair; shaping starts with the next one, or with the release
        // when no other move comes.
        if (editLock && !stairs) {
            StartNewStair();
        } else if (stairs) {
            PickableObject* grabbed = Grabbed();
            const ViewProjection view = ProjectionOf(*window);
            const int x = in.current.x, y = in.current.y;
            const int px = in.previous.x, py = in.previous.y;
            const bool isArrow = control->arrowModels[0] && grabbed &&
                                 grabbed == static_cast<PickableObject*>(control->arrowModels[0]);
            if (lift) {
                // Screen y grows downwards, so the difference is taken as previous minus current:
                // three pixels up raise the stair by three units.
                stairs->Offset(0.0, py - y, 0.0);
                stairs->ShowMeasurements(&control->liftHandle);
            } else if (!grabbed) {
                // Nothing grabbed: nothing to edit.
            } else if (grabbed == &stairs->GetHeightHandle()) {
                // Positive means lower, like the pointer's y on the screen. This plain pixel
                // difference stands when Shift is held, when the projection fails, or when the top
                // is not near a floor level.
                double d = y - py;
                if (!in.shift) {
                    const double top = stairs->GetBoundingBox().max.y;
                    const Vector& e = stairs->GetEnd();
                    double wx = 0, wy = 0, wz = 0;
                    Vector pointer;
                    // Projecting the stair's end at its top height gives a depth, and unprojecting
                    // the pointer at that depth gives the height it points to. The y is flipped
                    // because OpenGL counts window rows from the bottom.
                    if (gluProject(e.x, top, e.z, window->modelViewCache.get(),
                                   window->projectionCache.get(), window->viewportCache.get(), &wx,
                                   &wy, &wz) == GL_TRUE &&
                        view.Unproject(x, view.viewport[3] - y - 1, wz, pointer)) {
                        const double below = control->ElevationToFloor(top, false);
                        const double above = control->ElevationToFloor(top, true);
                        // The nearer of the floor levels below and above the top; on a tie, the
                        // one above.
                        const double c =
                            std::fabs(top - below) < std::fabs(top - above) ? below : above;
                        // Near a level, the top lands exactly on it while the pointer is near it
                        // too, and otherwise follows the pointer, which lets it leave the level
                        // again. With the top at 98 and the level at 100, d is -2 and the top
                        // rises to 100.
                        if (std::isfinite(c) && std::fabs(top - c) < kLevelReach)
                            d = std::fabs(pointer.y - c) < kLevelReach ? top - c : top - pointer.y;
                    }
                }
                stairs->ChangeHeightBy(d);
            } else if (grabbed == &stairs->GetStartHandle() || isArrow) {
                double a = 0.0;
                if (PointerAngle(x, y, a)) {
                    // The rotation counts the opposite way from PointerAngle, so the angle is
                    // negated here and the stored `turnAngle` is added to get the difference.
                    a = -a;
                    const double step = isArrow ? kPi / 4.0 : kPi / 8.0;
                    // Rounds to the nearest step, while Shift turns freely. For the arrow, -0.8
                    // becomes -0.785.
                    if (!in.shift) a = std::floor((a + step / 2.0) / step) * step;
                    const double da = a + turnAngle;
                    if (isArrow)
                        stairs->RotateDirection(da);
                    else
                        stairs->RotateAbout(da, turnCentre);
                    // Leaves the pointer angle now reached in `turnAngle`. From 0, a pointer at
                    // 0.785 gives da = -0.785 and stores 0.785, so a further move at that angle
                    // turns the stair by nothing.
                    turnAngle -= da;
                }
            } else if (grabbed->HasType(TypeBit::kOutlineNode)) {
                stairs->DragCorner(view, x, y, static_cast<OutlinePoint*>(grabbed), editLock != 0,
                                   !in.shift);
            } else if (grabbed->HasType(TypeBit::kOutlineEdge)) {
                // An edge is dragged together with the corner picked behind it; without one the
                // move does nothing.
                PickableObject* corner = window->GetPickedObject(2);
                if (corner && corner->HasType(TypeBit::kOutlineNode))
                    stairs->DragSide(view, x, y, px, py, static_cast<OutlinePoint*>(corner));
            } else if (grabbed->HasType(TypeBit::kModelPart)) {
                // Both pointer positions are projected onto the plane fixed at the press, and
                // their difference moves the stair level.
                const Vector p1 = window->ScreenToHeightPlane(x, y, grabHeight);
                const Vector p0 = window->ScreenToHeightPlane(px, py, grabHeight);
                const bool plan = window->viewFlags.GetInteger(0) == Window::kBlueprintView;
                const bool horizon = !plan && p1.Length() >= 2000.0 && p0.Length() > p1.Length();
                if (!Missed(p1) && !Missed(p0) && !horizon)
                    stairs->Offset(p1.x - p0.x, 0.0, p1.z - p0.z);
            }
        }
    }
    // Placed after the block so that the render lock taken above has been released.
    if (pendingTypeMask) {
        control->SetVisibilityByTypeMask(pendingTypeMask, true, false);
        pendingTypeMask = 0;
    }
}

void StairEditor::OnLButtonUp(intptr_t packedPoint) {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    MouseInput& in = Input();
    // Taken before the base handler runs, so that the decision below rests on the key as it was
    // when the release arrived.
    const bool qHeld = in.qKey != 0;
    RenderLockScope lock(control);
    BaseEditor::OnLButtonUp(packedPoint);
    if (editLock) {
        // A busy program gets a quick drag's motions merged, the last one perhaps only the
        // one that started the stair: the stair being drawn reaches where the button was
        // let go.
        if (stairs && window && !in.ctrl && !in.right) {
            const MousePoint at = MousePoint::Unpack(packedPoint);
            PickableObject* grabbed = Grabbed();
            if (grabbed && grabbed->HasType(TypeBit::kOutlineNode))
                stairs->DragCorner(ProjectionOf(*window), at.x, at.y,
                                   static_cast<OutlinePoint*>(grabbed), true, !in.shift);
        }
        // Drawing mode ends with one release, even when no stair was started.
        SetEditLock(false);
        // The stair just drawn is the one selected, also when the drag's moves came merged
        // into the one that started it.
        if (stairs && !stairs->IsSelected()) stairs->SetSelected(true);
    } else if (stairs && in.ctrl && window) {
        // A Ctrl release on one of the primary corners deletes it; on the surface it inserts a
        // corner at the pointer. The grabbed name is updated in both cases, to 0 when there is no
        // corner to hold.
        PickableObject* grabbed = Grabbed();
        if (grabbed && grabbed->HasType(TypeBit::kOutlineNode) &&
            stairs->GetOutline().IndexOfPrimary(static_cast<OutlinePoint*>(grabbed)) >= 0) {
            stairs->DeleteCorner(static_cast<OutlinePoint*>(grabbed));
            grabbedName = 0;
        } else if (grabbed && grabbed->HasType(TypeBit::kModelPart)) {
            const MousePoint at = MousePoint::Unpack(packedPoint);
            OutlinePoint* corner = stairs->InsertCorner(ProjectionOf(*window), at.x, at.y);
            grabbedName = corner ? corner->GetPickName() : 0;
        }
    }
    if (stairs && control) {
        // A stair drawn or reshaped shows its flat outline until a double click or its
        // deselection completes it; its steps are counted now, so that its box, its height
        // and its Properties already tell what it will be.
        if (!stairs->IsCreationDone()) stairs->UpdateSteps();
        // Corner edits and the step count above are made before this, so they fall inside the undo
        // step. `stairs` itself is kept, which lets a double click find the stair.
        stairs->EndUndoStep();
        control->EndUndoGroup();
        if (qHeld) stairs->RemoveOffset();
        if (!control->globalState.GetBoolean(13)) stairs->FlagOverlappingLights();
    }
}

void StairEditor::OnLButtonDblClk(intptr_t packedPoint) {
    BaseControl* control = theControl();
    if (!stairs || !control) {
        BaseEditor::OnLButtonDblClk(packedPoint);
        return;
    }
    RenderLockScope lock(control);
    // Completing the stair is a change of its own, which undo takes back and redo makes
    // again: the press of the second click has opened the stair's step; a double click
    // with no such press before it opens one of its own.
    const bool ownStep = !stairs->HasOpenStep();
    if (ownStep) {
        control->BeginUndoGroup();
        stairs->BeginUndoStep();
    }
    stairs->Rebuild();
    // A step that the press opened is left alone here; the release that follows closes it together
    // with its group.
    if (ownStep) {
        stairs->EndUndoStep();
        control->EndUndoGroup();
    }
}

void StairEditor::OnSingleClick(intptr_t packedPoint) {
    MouseHandler::OnSingleClick(packedPoint);
}

void StairEditor::OnKeyDown(unsigned virtualKey) {
    MouseInput& in = Input();
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!IsArrowKey(virtualKey) || !in.ctrl || !control || !window) {
        BaseEditor::OnKeyDown(virtualKey);
        return;
    }
    RenderLockScope lock(control);
    // CloseStairNudge clears this flag again when the nudge ends.
    if (!in.left && !in.right) window->viewFlags.SetBoolean(11, true);
    const double s = control->globalState.GetDouble(3);
    const Vector view = window->UnprojectViewCenter();
    bool moved = false;
    LinkedListIterator it(control->scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        auto* stair = dynamic_cast<Stairs*>(node);
        if (!stair || !stair->IsSelected() || stair->IsLocked()) continue;
        const uint32_t name = stair->GetPickName();
        // A stair's step is opened at its first nudge and its name noted, so key repeats add to
        // the same step. Names are kept instead of pointers because a stair may be gone before the
        // nudge ends.
        if (std::find(nudgedStairs.begin(), nudgedStairs.end(), name) == nudgedStairs.end()) {
            stair->BeginUndoStep();
            nudgedStairs.push_back(name);
        }
        const bool upDown = virtualKey == static_cast<unsigned>(platform::VK_UP) ||
                            virtualKey == static_cast<unsigned>(platform::VK_DOWN);
        Vector move;
        // In lift mode up and down move the stair vertically; left and right still move it level.
        if (lift && upDown)
            move = Vector(0.0, virtualKey == static_cast<unsigned>(platform::VK_UP) ? s : -s, 0.0);
        else
            move = NudgeMove(virtualKey, s, view.x, view.z);
        stair->Offset(move.x, move.y, move.z);
        moved = true;
    }
    it.UnlockList();
    // Set even when no stair moved, so that the key release still clears the view flag set above.
    nudging = true;
    if (!moved) MouseHandler::OnKeyDown(virtualKey);
}

// Does nothing unless a nudge is open, so both the key release and Deactivate may call it. The
// flag is cleared first, and the names are dropped on each path so that the next nudge opens fresh
// steps.
void StairEditor::CloseStairNudge() {
    if (!nudging) return;
    nudging = false;
    BaseControl* control = theControl();
    if (!control) {
        nudgedStairs.clear();
        return;
    }
    RenderLockScope lock(control);
    if (Window* window = ActiveWindow()) window->viewFlags.SetBoolean(11, false);
    // The group is opened only now, around the closing of the steps, so that all the stairs nudged
    // together fall into one undo.
    control->BeginUndoGroup();
    // The steps this nudge began; a stair that went meanwhile took its step with it.
    for (uint32_t name : nudgedStairs)
        if (auto* stair = dynamic_cast<Stairs*>(PickableObject::FromPickName(name)))
            stair->EndUndoStep();
    control->EndUndoGroup();
    nudgedStairs.clear();
}

// With two arrows held, releasing one leaves the nudge and its undo steps open.
void StairEditor::OnKeyUp(unsigned virtualKey) {
    // The last arrow key released ends the nudge, whether Ctrl is still held or not.
    if (nudging && !AnyArrowDown()) CloseStairNudge();
    BaseEditor::OnKeyUp(virtualKey);
}
