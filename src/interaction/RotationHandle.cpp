/*
 * Puts a rotation handle on its owner's bounding box and turns cursor positions into offsets in
 * the plane it turns in. PlaceOnOwner sets the local centre and axis, UpdateWorldFrame carries
 * them into the scene, and ProjectCursor refreshes that world frame before each projection, so it
 * follows the owner's current placement.
 */
#include "interaction/RotationHandle.h"

#include "control/BaseControl.h"
#include "model/RenderableObject.h"
#include "model/RotatableObject.h"
#include "render/Window.h"

void RotationHandle::SetAngle(double degrees) {
    if (owner) owner->RotateAboutAxis(axis, degrees);
}

void RotationHandle::PlaceOnOwner() {
    // A null owner, or one that is not a RenderableObject, leaves the local centre and axis as
    // they were.
    auto* renderable = dynamic_cast<RenderableObject*>(owner);
    if (!renderable) return;
    // On the box's sides, each on its axis through the owner's turning centre.
    const BoundingBox& box = renderable->GetBoundingBox();
    const Vector m = owner->TurnCentre();
    switch (axis) {
        case 0:
            // With box.max.x at 50 and a turning centre of (10, 20, 30), the handle sits at (50,
            // 20, 30).
            localCentre = Vector(box.max.x, m.y, m.z);
            localAxis = Vector(1.0, 0.0, 0.0);
            break;
        case 1:
            localCentre = Vector(m.x, box.max.y, m.z);
            localAxis = Vector(0.0, 1.0, 0.0);
            break;
        default:
            localCentre = Vector(m.x, m.y, box.max.z);
            localAxis = Vector(0.0, 0.0, 1.0);
            break;
    }
}

void RotationHandle::UpdateWorldFrame() {
    if (!owner) {
        worldCentre = localCentre;
        worldAxis = localAxis;
        return;
    }
    worldCentre = owner->PlaceInScene(localCentre);
    // The axis is a direction: turned, not moved, and used as a unit vector.
    owner->GetRotation().RotateVector(worldAxis, localAxis);
    worldAxis.Normalize();
}

bool RotationHandle::ProjectCursor(Vector& out, int x, int y) {
    UpdateWorldFrame();
    BaseControl* control = theControl();
    Window* window = control ? control->mainWindow : nullptr;
    if (!window) return false;
    const Vector hit = window->ScreenToPlane(x, y, worldCentre, worldAxis);
    if (Window::IsNoIntersection(hit)) return false;
    out = Vector(hit.x - worldCentre.x, hit.y - worldCentre.y, hit.z - worldCentre.z);
    return true;
}
