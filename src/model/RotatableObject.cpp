/*
 * Holds an object's rotation matrix and changes it from angles, from a single axis turn or from
 * the "Rotate" menu. The menu commands either turn the matrix at once or choose which of the three
 * handles is active. PlaceInScene combines the matrix with the virtual TurnCentre and the object's
 * position, which it finds by casting across to the object's other base classes.
 */
#include "model/RotatableObject.h"

#include <string>

#include "model/MoveableObject.h"
#include "model/RenderableObject.h"
#include "model/SelectableObject.h"
#include "platform/Menu.h"

// The handles point back to this object and activeHandle points into its own array, which a
// memberwise copy would leave aimed at the source object.
RotatableObject::RotatableObject() : activeHandle(&handles[1]) {
    for (RotationHandle& handle : handles) handle.owner = this;
}

RotatableObject::~RotatableObject() = default;

// The angle is negated: (0, 90, 30) turns by -90 about axis 1 and ignores z.
void RotatableObject::Rotate(const Vector& angles) {
    Matrix turn;
    if (angles.x != 0.0)
        turn.SetRotation(0, -angles.x);
    else if (angles.y != 0.0)
        turn.SetRotation(1, -angles.y);
    else if (angles.z != 0.0)
        turn.SetRotation(2, -angles.z);
    // The first argument receives the product, and rotation is operand and result at once, so
    // Multiply must cope with both being the same matrix.
    turn.Multiply(rotation, rotation);
}

const Matrix& RotatableObject::GetRotation() const {
    return rotation;
}

Vector RotatableObject::TurnCentre() const {
    auto* renderable = dynamic_cast<const RenderableObject*>(this);
    if (!renderable) return Vector();
    const BoundingBox& box = renderable->GetBoundingBox();
    // Zero x and z put the turning axis through the position. A box from y 0 to 8 gives (0, 4, 0).
    return Vector(0.0, (box.min.y + box.max.y) * 0.5, 0.0);
}

// With that centre at height 4, a point at y 8 lies 4 above it; a half turn about the x axis makes
// that -4, adding the centre gives 0, and a position at y 10 gives 10.
Vector RotatableObject::PlaceInScene(const Vector& local) const {
    auto* moveable = dynamic_cast<const MoveableObject*>(this);
    const Vector c = TurnCentre();
    Vector turned;
    rotation.TransformVector4(turned, Vector(local.x - c.x, local.y - c.y, local.z - c.z));
    const Vector at = moveable ? moveable->GetPosition() : Vector();
    return Vector(turned.x + c.x + at.x, turned.y + c.y + at.y, turned.z + c.z + at.z);
}

// Takes the angle unnegated, unlike Rotate. Only the matrix changes here; a class that caches
// corners has to recompute them, as PlacedObject does.
void RotatableObject::RotateAboutAxis(int axis, double degrees) {
    Matrix turn;
    turn.SetRotation(axis, degrees);
    rotation.Multiply(rotation, turn);
}

void RotatableObject::BuildRotateMenu(platform::Menu& menu) {
    using namespace MenuCommand;
    // The degree sign, in UTF-8.
    const std::string degrees = "\xC2\xB0";
    platform::Menu& rotate = menu.AppendSubmenu("Rotate");
    rotate.AppendItem(kRotateOnFloor, "Rotate On Floor", activeHandle == &handles[1]);
    rotate.AppendItem(kRotateFrontToBack, "Rotate Front To Back", activeHandle == &handles[0]);
    rotate.AppendItem(kRotateLeftToRight, "Rotate Left To Right", activeHandle == &handles[2]);
    rotate.AppendSeparator();
    rotate.AppendItem(kRotate90Clockwise, "Rotate 90" + degrees + " CW");
    rotate.AppendItem(kRotate90CounterClockwise, "Rotate 90" + degrees + " CCW");
    rotate.AppendSeparator();
    rotate.AppendItem(kResetRotation, "Reset Default Position");
}

// Must list the same commands that change the matrix in OnRotateCommand.
bool RotatableObject::TurnsObject(uint32_t id) {
    using namespace MenuCommand;
    return id == kRotate90Clockwise || id == kRotate90CounterClockwise || id == kResetRotation;
}

bool RotatableObject::OnRotateCommand(uint32_t id) {
    using namespace MenuCommand;
    switch (id) {
        case kRotate90Clockwise:
            Rotate(Vector(0.0, 90.0, 0.0));
            return true;
        case kRotate90CounterClockwise:
            Rotate(Vector(0.0, -90.0, 0.0));
            return true;
        case kResetRotation:
            // Clears the rotation alone; position and active handle stay.
            rotation.SetIdentity();
            return true;
        case kRotateFrontToBack:
            activeHandle = &handles[0];
            return true;
        case kRotateOnFloor:
            activeHandle = &handles[1];
            return true;
        case kRotateLeftToRight:
            activeHandle = &handles[2];
            return true;
        default:
            return false;
    }
}
