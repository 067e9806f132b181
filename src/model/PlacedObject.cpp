/*
 * Keeps the eight world corners of a model's or group's box in step with its place in the scene,
 * and draws, saves, loads and deletes such an object. The moving, turning and loading methods
 * change the position or the matrix first and then call Refresh, which fills worldCorners; the
 * polygon and section plane tests of RenderableObject read that array through GetCorners. Models
 * and groups share each method, and if constexpr picks the branch at compile time, so scale and
 * loading state are touched for models alone.
 */
#include "model/PlacedObject.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "foundation/UndoableObject.h"
#include "foundation/ViewState.h"
#include "model/BaseModel.h"
#include "model/SceneView.h"

namespace {

constexpr int kBlueprintMode = 1;
// Added after the box top has been scaled, so the gap under the marker is the same at every scale.
constexpr double kMarkerLift = 5.0;

}  // namespace

// A virtual call made during construction stops at this class, so this Refresh runs even where a
// derived class has its own.
template <class Base>
PlacedObject<Base>::PlacedObject() {
    AttachRenderable();
    Refresh();
}

template <class Base>
bool PlacedObject<Base>::ViewBoolean(SceneView* view, int i) {
    return view && view->GetRenderState().GetBoolean(i);
}

template <class Base>
int PlacedObject<Base>::ViewMode(SceneView* view) {
    return view ? view->GetRenderState().GetInteger(0) : 0;
}

// (See the declaration: an override for models only.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsuggest-override"
template <class Base>
void PlacedObject<Base>::Refresh() {
    BoundingBox& box = this->box;
    // An empty box has no usable extent, so the corners collapse to one point and readers of
    // worldCorners still find eight valid entries.
    if (box.IsEmpty()) {
        std::fill(std::begin(worldCorners), std::end(worldCorners), this->position);
        return;
    }
    const Vector* corners = box.ComputeCorners();
    if constexpr (std::is_base_of_v<BaseModel, Base>) {
        for (int i = 0; i < 8; ++i) worldCorners[i] = PlaceInScene(corners[i]);
    } else {
        // A group turns about the height h. With a box from y 0 to 10, h is 5: a corner at y 0
        // goes to -5, a half turn about the x axis makes it 5, raising gives 10, and the position
        // is added last.
        const double h = (box.max.y - box.min.y) * 0.5;
        for (int i = 0; i < 8; ++i) {
            Vector c = corners[i];
            c.y -= h;
            c.w = 1.0;
            rotation.TransformVector4(c, c);
            c.y += h;
            c.Add(this->position);
            // Puts w back to 1 whatever the turn and the addition left in it, so the stored corner
            // is a point.
            c.w = 1.0;
            worldCorners[i] = c;
        }
    }
}
#pragma GCC diagnostic pop

// A model's centre is given in unscaled box coordinates; PlaceInScene multiplies it by the scale
// itself.
template <class Base>
Vector PlacedObject<Base>::TurnCentre() const {
    if constexpr (std::is_base_of_v<BaseModel, Base>) {
        if (this->box.IsEmpty()) return Vector();
        return this->box.min.Midpoint(this->box.max);
    } else {
        return RotatableObject::TurnCentre();
    }
}

// For a model the order is scale, turn about the scaled centre, move. With scale 2, a box from x 0
// to 4 and position x 10, the centre 2 becomes 4; a corner at x 4 becomes 8, lies 4 from the
// centre, and without rotation ends at 4 + 4 + 10 = 18.
template <class Base>
Vector PlacedObject<Base>::PlaceInScene(const Vector& local) const {
    if constexpr (std::is_base_of_v<BaseModel, Base>) {
        const Vector& s = this->scale;
        const Vector m = TurnCentre();
        const Vector c(m.x * s.x, m.y * s.y, m.z * s.z);
        Vector turned;
        rotation.TransformVector4(
            turned, Vector(local.x * s.x - c.x, local.y * s.y - c.y, local.z * s.z - c.z));
        const Vector& at = this->position;
        return Vector(turned.x + c.x + at.x, turned.y + c.y + at.y, turned.z + c.z + at.z);
    } else {
        return RotatableObject::PlaceInScene(local);
    }
}

template <class Base>
bool PlacedObject<Base>::IsInVisibleHeightRange() const {
    return group || this->InCurrentStorey(this->box.min.y + this->position.y,
                                          this->box.max.y + this->position.y);
}

namespace {

// Models re-test the lights that reach them only once their geometry is there.
template <class Base>
bool RetestsLights(const Base& object) {
    if constexpr (std::is_base_of_v<BaseModel, Base>)
        return object.IsLoaded();
    else
        return true;
}

}  // namespace

// The corners are refreshed before the lights are tested, so a light that asks for them gets the
// new place.
template <class Base>
void PlacedObject<Base>::SetPosition(const Vector& newPosition) {
    MoveableObject::SetPosition(newPosition);
    Refresh();
    if (RetestsLights<Base>(*this)) this->FlagOverlappingLights();
}

template <class Base>
void PlacedObject<Base>::OffsetPosition(const Vector& offset) {
    MoveableObject::OffsetPosition(offset);
    Refresh();
    if (RetestsLights<Base>(*this)) this->FlagOverlappingLights();
}

// Calls the MoveableObject version directly: going through this class's OffsetPosition would walk
// the scene's lights on every call.
template <class Base>
void PlacedObject<Base>::Translate(const Vector& offset) {
    MoveableObject::OffsetPosition(offset);
    Refresh();
}

template <class Base>
void PlacedObject<Base>::RotateAboutAxis(int axis, double degrees) {
    RotatableObject::RotateAboutAxis(axis, degrees);
    TraceWrite("sr");
    Refresh();
    TraceWrite("sr2");
    // Stays open until the method returns and so spans the light re-test, which calls LockRender
    // and UnlockRender itself.
    RenderLockScope lock;
    if (RetestsLights<Base>(*this)) this->FlagOverlappingLights();
}

// Works in the object's own frame: the position is not added and a model's scale is multiplied in
// by hand, so the current matrix must already hold the position but not the scale. With max.y 3
// and scale 2 the marker stands at 6 + 5 = 11.
template <class Base>
void PlacedObject<Base>::DrawSelectionMarker(double size) {
    BaseControl* control = theControl();
    if (!control) return;
    // The window being drawn decides, not the one taking the input (a map window in
    // Blueprint beside the 3D view).
    SceneView* drawn = control->GetCurrentView();
    // With neither a drawn nor an active view, ViewMode answers 0 and the marker is drawn.
    if (ViewMode(drawn ? drawn : control->GetActiveView()) == kBlueprintMode) return;
    // Over the middle of the box as it stands, a model's box scaled.
    Vector scale(1.0, 1.0, 1.0);
    if constexpr (std::is_base_of_v<BaseModel, Base>) scale = this->scale;
    const double top = this->box.max.y * scale.y;
    // Saves the alpha test switch and the colour changed below; the pops at the end must mirror
    // the pushes in reverse order.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_ALPHA_TEST);
    glPushMatrix();
    glTranslated((this->box.min.x + this->box.max.x) / 2.0 * scale.x, top + kMarkerLift,
                 (this->box.min.z + this->box.max.z) / 2.0 * scale.z);
    glPushName(control->liftHandle.GetPickName());
    glColor4d(1.0, 0.0, 1.0, 0.5);
    control->DrawSelectionSphere(std::trunc(size));
    glPopName();
    glPopMatrix();
    glPopAttrib();
}

template <class Base>
void PlacedObject<Base>::DrawCornerMarkers(double size, uint32_t pickName) {
    BaseControl* control = theControl();
    if (!control) return;
    // One name covers all eight cubes, so a hit on any corner reports the same name. The push
    // comes after the null check, which keeps the name stack balanced on the early return.
    glPushName(pickName);
    const Vector* corners = this->box.ComputeCorners();
    for (int i = 0; i < 8; ++i) {
        glPushMatrix();
        glTranslated(corners[i].x, corners[i].y, corners[i].z);
        control->DrawMarker(size);
        glPopMatrix();
    }
    glPopName();
}

template <class Base>
void PlacedObject<Base>::WritePlacement(KeyDataList& keys) const {
    this->position.WriteChild(keys, "Position");
    rotation.WriteKeyData(keys, "RotationMatrix");
    keys.AddDouble("Locked", locked ? 1 : 0);
}

// Keys that are absent or empty leave the present value as it is. Refresh has to come last,
// because the corners depend on both the position and the matrix.
template <class Base>
void PlacedObject<Base>::ReadPlacement(KeyDataList& keys) {
    ReadSnapMode(keys);
    static constexpr std::string_view kKeys[] = {"Locked", "Position", "RotationMatrix"};
    const KeyDataPicks picks(keys, kKeys);
    double number = 0.0;
    if (picks.GetDouble(PickIndex(kKeys, "Locked"), number)) locked = number != 0.0 ? 1 : 0;
    if (const KeyDataList* place = picks.GetSublist(PickIndex(kKeys, "Position")); !place->IsEmpty())
        this->position.Read(*place);
    this->position.w = 1.0;
    if (const KeyDataList* matrix = picks.GetSublist(PickIndex(kKeys, "RotationMatrix"));
        !matrix->IsEmpty())
        rotation.ReadKeyData(*matrix);
    Refresh();
}

template <class Base>
void PlacedObject<Base>::DeleteFromScene() {
    BaseControl* control = theControl();
    if (!control) return;
    control->ReleaseHandles();
    // An object that could not be taken out of the list goes no further, so it is not handed over
    // for freeing.
    if (!this->RemoveFromList(control->scene)) return;
    this->EndUndoStep();
    control->RebuildDisplayData();
    if constexpr (std::is_base_of_v<BaseModel, Base>) {
        this->ReleaseModelWhenIdle();
    } else {
        RenderLockScope hold(*control);
        control->deletedObjects.Append(this);
    }
}

// The template bodies live in this source file, so only the bases instantiated here can be linked;
// a further base needs its own line.
template class PlacedObject<BaseModel>;
template class PlacedObject<UndoableObject>;
