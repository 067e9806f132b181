/*
 * Turns the picked object about the axis of the rotation handle that was pressed. A left press
 * finds the object and its handle in the pick, opens the undo group and stores the start vector.
 * Moves go on to RotateDrag, which adds the new sweep to a running total and gives the handle the
 * part not yet applied. The release checks the result and closes the undo steps. A press that
 * meets no handle is passed to the mode of the object hit, and one on the camera icon's handle
 * aims the view instead. A non-null rotated marks a turn in progress.
 */
#include "interaction/ModelRotater.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "foundation/UndoableObject.h"
#include "interaction/PressHandOver.h"
#include "interaction/RotationHandle.h"
#include "model/TopLevelObject.h"
#include "platform/Input.h"
#include "render/CameraIndicatorIcon.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/SlabChildModel.h"

namespace {

constexpr double kRadiansToDegrees = 57.29577951308;
constexpr uint64_t kTurnedTypes = TypeBit::kModel | TypeBit::kGroup | TypeBit::kText;
constexpr double kTinyVector = 1e-12;

}  // namespace

ModelRotater::~ModelRotater() = default;

BaseRotationHandle* ModelRotater::GetHandle() const {
    return dynamic_cast<BaseRotationHandle*>(PickableObject::FromPickName(handleName));
}

void ModelRotater::Activate() {
    rotated = nullptr;
    handleName = 0;
    MouseHandler::Activate();
}

void ModelRotater::ForgetDrag() {
    rotated = nullptr;
    handleName = 0;
}

void ModelRotater::OnRButtonDown(intptr_t packedPoint) {
    MouseHandler::OnRButtonDown(packedPoint);
    // With rotated cleared, later moves turn nothing even if the left button is still held, and
    // its release takes the short way out.
    CloseDragSteps(true);
    rotated = nullptr;
}

void ModelRotater::OnLButtonDown(intptr_t packedPoint) {
    CloseDragSteps(true);
    handleName = 0;
    rotated = nullptr;
    MouseHandler::OnLButtonDown(packedPoint);
    MouseInput& in = Input();
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (in.right || !control || !window) return;
    RenderLockScope lock(control);

    editedObject = nullptr;
    if (in.pickCount <= 1) return;
    PickableObject* hit = window->GetPickedObject(0);
    int handleEntry = 1;
    // With a slab as entry 0, entry 1 is its child and entry 2 the child's handle; for an object
    // standing on its own the handle is entry 1.
    if (hit && hit->HasType(TypeBit::kSlab)) {
        if (!PRECONDITION(in.pickCount > 1, "Not enough pick hits")) return;
        hit = window->GetPickedObject(1);
        handleEntry = 2;
    }
    if (!hit) return;
    editedObject = dynamic_cast<SelectableObject*>(hit);

    if (!hit->HasType(kTurnedTypes)) {
        PickableObject* second = window->GetPickedObject(1);
        if (hit->HasType(TypeBit::kCameraIcon) && second &&
            second->GetTypeMask() == TypeMask::kRotationHandleObject) {
            // startVector serves the camera aim here: it is set once from the press and passed to
            // LookAt as the pointer moves.
            Window* main = control->mainWindow ? control->mainWindow : window;
            const Vector ground = window->ScreenToHeightPlane(in.current.x, in.current.y, 0.0);
            const Vector eye = main->camera.GetVector(0);
            if (!Window::IsNoIntersection(ground))
                startVector = Vector(ground.x + eye.x, 0.0, ground.z + eye.z);
            return;
        }
        auto* top = dynamic_cast<TopLevelObject*>(hit);
        if (!POSTCONDITION(top != nullptr, "Failed to get TLO")) return;
        HandPressToMode(*this, top->GetKindCode(), packedPoint);
        return;
    }

    auto* renderable = dynamic_cast<RenderableObject*>(hit);
    if (!POSTCONDITION(renderable != nullptr, "Dynamic_cast failed")) return;
    auto* slabChild = dynamic_cast<SlabChildModel*>(hit);
    if (slabChild && handleEntry != 2) handleEntry = 2;
    if (slabChild) {
        if (!PRECONDITION(in.pickCount > 2, "Too few pick hits")) {
            editedObject = nullptr;
            return;
        }
        // OnLButtonUp goes back to this angle if the turned child ends in an invalid position.
        savedSlabAngle = slabChild->GetRotation();
    } else if (!PRECONDITION(in.pickCount > 1, "Low on pick hits")) {
        return;
    }
    PickableObject* entry = window->GetPickedObject(handleEntry);
    auto* handle = dynamic_cast<BaseRotationHandle*>(entry);
    // Without a handle at the expected depth this is a plain press on the object, and it goes to
    // the object's own mode with the same point.
    if (!entry || entry->GetTypeMask() != TypeMask::kRotationHandleObject || !handle) {
        auto* top = dynamic_cast<TopLevelObject*>(hit);
        if (!POSTCONDITION(top != nullptr, "Failed to get TLO")) return;
        HandPressToMode(*this, top->GetKindCode(), packedPoint);
        return;
    }

    rotated = renderable;
    // The group is opened first so that the object's step and that of a skylight's linked object
    // undo together.
    OpenDragGroup(*control);
    if (auto* undoable = dynamic_cast<UndoableObject*>(hit)) JoinDragStep(*undoable, 0);
    if (hit->HasType(TypeBit::kSkylight) && slabChild) {
        if (UndoableObject* hole = slabChild->GetLinkedObject()) JoinDragStep(*hole, 1);
    }
    if (auto* light = dynamic_cast<LightSource*>(hit)) DimLightForDrag(*light, *control);
    handleName = handle->GetPickName();
    handle->PlaceOnOwner();
    // Zeroed first, so that a projection that writes nothing leaves a vector without length, from
    // which the angle branch of RotateDrag refuses to turn.
    startVector = Vector();
    handle->ProjectCursor(startVector, in.current.x, in.current.y);
    currentVector = startVector;
    accumulated = 0.0;
    applied = 0.0;
    lastAngle = 0.0;
    defaultCursor = platform::LoadCursor(kRotateCursor);
    UseCursor(defaultCursor);
}

void ModelRotater::OnMouseMove(intptr_t packedPoint) {
    BaseEditor::OnMouseMove(packedPoint);
    MouseInput& in = Input();
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return;
    if (!rotated || !in.left) {
        if (editedObject && editedObject->HasType(TypeBit::kCameraIcon)) {
            RenderLockScope lock(control);
            const Vector ground = window->ScreenToHeightPlane(in.current.x, in.current.y, 0.0);
            if (!Window::IsNoIntersection(ground)) control->cameraIcon.LookAt(ground, startVector);
        }
        return;
    }
    if (IsLockedObject(rotated)) return;
    if (auto* child = dynamic_cast<SlabChildModel*>(rotated)) {
        RenderLockScope lock(control);
        if (BaseSlab* parent = child->GetParent()) parent->SetSelected(false);
        child->SetSelected(true);
    }
    RotateDrag();
}

void ModelRotater::RotateDrag() {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return;
    RenderLockScope lock(control);
    control->globalState.SetBoolean(18, true);
    BaseRotationHandle* handle = GetHandle();
    if (!handle) return;
    const MouseInput& in = Input();
    const int x = in.current.x, px = in.previous.x, sx = in.press.x;

    Vector axis;
    handle->GetAxisVector(axis);
    const Vector view = window->UnprojectViewCenter();
    double angle = lastAngle;
    // Edge-on, the pointer's place on the handle's plane is too unstable to measure, so the
    // horizontal distance from the press drives the turn. Press at x 100, previous 130, now 140: d
    // is 40 / 8 = 5, and the angle grows by 5 degrees.
    if (std::fabs(axis.Dot(view)) <= kEdgeOnLimit) {
        const int d = std::abs((x - sx) / 8);
        angle = x > px ? lastAngle + d : lastAngle - d;
    } else {
        Vector cursor;
        if (!handle->ProjectCursor(cursor, x, in.current.y)) return;
        currentVector = cursor;
        const double lengths = startVector.Length() * currentVector.Length();
        // A cursor on the handle's centre (or a press there) has no direction: no turn.
        if (!(lengths > kTinyVector)) return;
        Vector n;
        // acos gives 0 to 180 degrees without a direction; the cross product supplies it, positive
        // when it points along the handle's axis.
        n.Cross(startVector, currentVector);
        n.Normalize();
        const double sign = n.Dot(axis) > 0.01 ? 1.0 : -1.0;
        // Rounding can push the quotient just past 1, where acos gives NaN.
        const double c = std::clamp(startVector.Dot(currentVector) / lengths, -1.0, 1.0);
        angle = std::acos(c) * kRadiansToDegrees * sign;
    }
    if (!std::isfinite(angle)) return;
    // The sweep since the press, across the half turn where the angle from the start
    // vector changes sign.
    double step = angle - lastAngle;
    // From 170 to -170 degrees the raw step is -340; adding 360 makes it the real 20, and a total
    // of 170 becomes 190.
    if (step > 180.0) step -= 360.0;
    if (step < -180.0) step += 360.0;
    accumulated += step;
    const bool light = rotated && rotated->HasType(TypeBit::kLight);
    // Free, the object follows the sweep; else it stands at the whole steps of the sweep
    // (toward no turn), so that it never lags more than one step behind the pointer.
    const double wanted =
        in.shift || light ? accumulated : std::trunc(accumulated / kSnapStep) * kSnapStep;
    // The handle takes the difference, not the total. A snapped sweep of 50 degrees makes wanted
    // 45; if 22.5 was applied before, the handle turns by another 22.5.
    if (wanted != applied) {
        handle->SetAngle(wanted - applied);
        applied = wanted;
    }
    lastAngle = angle;
}

void ModelRotater::OnLButtonUp(intptr_t packedPoint) {
    // Set before the base handling, since MouseHandler::OnLButtonUp shows defaultCursor at its
    // end.
    defaultCursor = savedCursor;
    BaseEditor::OnLButtonUp(packedPoint);
    BaseControl* control = theControl();
    BaseRotationHandle* handle = GetHandle();
    if (!rotated || !handle) {
        CloseDragSteps(true);
        rotated = nullptr;
        return;
    }
    RenderLockScope lock(control);
    if (IsLockedObject(rotated)) {
        CloseDragSteps(false);
        rotated = nullptr;
        return;
    }
    if (auto* child = dynamic_cast<SlabChildModel*>(rotated); child && !child->IsPositionValid()) {
        // The correction comes before CloseDragSteps, so it belongs to the same undo group as the
        // turn.
        child->SetRotation(savedSlabAngle);
        child->IsPositionValid();
    }
    if (auto* light = dynamic_cast<LightSource*>(rotated))
        RestoreLight(*light);
    handle->SetAngle(0.0);
    CloseDragSteps(true);
    rotated = nullptr;
}
