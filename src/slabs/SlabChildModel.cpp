/*
 * Places a catalogue model on a face of its parent slab and handles its selection, menu, saved
 * keys and drawing. Most edits follow one path: the start point or the size changes, PlaceOnParent
 * derives the placement from it, and IsPositionValid then judges the result, so that a move or
 * scale that does not fit can be taken back. The concrete kinds supply the placement, while the
 * cursor-to-plane and face-direction helpers here feed their drags and copies. The parent may be
 * null in many of these methods, which then fall back to neutral answers.
 */
#include "slabs/SlabChildModel.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "model/SceneView.h"
#include "platform/GLContext.h"
#include "platform/Menu.h"
#include "platform/Input.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"

namespace {

// Below this length a vector counts as having no direction, because normalising it would only
// magnify rounding noise.
constexpr double kMinAxisLength = 0.001;
constexpr int kBlueprintMode = 1;

// Rounding can leave a unit vector's component a little above 1, such as 1.0000001; acos would
// then give NaN and spoil every coordinate turned by it.
double ClampedAcos(double c) {
    return std::acos(std::clamp(c, -1.0, 1.0));
}

bool IsFinite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

RotatableSlabObject::~RotatableSlabObject() = default;

// ---- Rotation handle ----------------------------------------------------------------

void SlabChildRotationHandle::SetAngle(double degrees) {
    // The rotation is a running sum, so a single NaN or infinity let in here would remain in it
    // through all later turns.
    if (!owner || !std::isfinite(degrees)) return;
    owner->AddRotation(degrees);
    owner->FlagOverlappingLights();
}

void SlabChildRotationHandle::GetAxisVector(Vector& out) const {
    // The vertical axis is set first, so that each early return below still leaves the caller a
    // usable unit axis.
    out = Vector(0.0, 1.0, 0.0);
    if (!owner) return;
    if (owner->HasType(TypeBit::kOnSlab) && owner->StandsUpright()) return;
    BaseSlab* parent = owner->GetParent();
    if (!parent) return;
    out = parent->GetOutline().normal;
    out.w = 1.0;
    if (owner->GetNormal().z < 0.0) {
        out.Negate();
        out.w = 1.0;
    }
}

// Gives an arm from the model's centre to the cursor, not a scene point. On a miss `out` keeps its
// old value, so the result has to be tested before it is used.
bool SlabChildRotationHandle::ProjectCursor(Vector& out, int x, int y) {
    if (!owner) return false;
    Vector axis;
    GetAxisVector(axis);
    const Vector centre = owner->GetWorldCenter();
    Vector hit;
    if (!SlabChildModel::CursorOnPlaneOf(x, y, centre, axis, hit)) return false;
    out = Vector(hit.x - centre.x, hit.y - centre.y, hit.z - centre.z);
    return true;
}

// ---- Model ----------------------------------------------------------------------------

SlabChildModel::SlabChildModel() = default;

SlabChildModel::~SlabChildModel() {
    // -1 means no list was compiled. Deleting a list is a GL call and needs a current context, so
    // without one it is skipped.
    if (displayList != -1 && platform::GLContext::IsAnyCurrent())
        glDeleteLists(static_cast<GLuint>(displayList), 1);
    displayList = -1;
}

bool SlabChildModel::CursorOnPlane(int x, int y, const Vector& point, const Vector& normalVector,
                                   Vector& out) {
    return CursorOnPlaneOf(x, y, point, normalVector, out);
}

bool SlabChildModel::CursorOnPlaneOf(int x, int y, const Vector& point, const Vector& normalVector,
                                     Vector& out) {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    if (!window) return false;
    const Vector hit = window->ScreenToPlane(x, y, point, normalVector);
    // A ray almost parallel to the plane can give huge or non-finite coordinates, so these count
    // as a miss too. `out` is written only on success.
    if (Window::IsNoIntersection(hit) || !IsFinite(hit)) return false;
    out = hit;
    return true;
}

bool SlabChildModel::InBlueprintView() {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    return view && view->GetRenderState().GetInteger(0) == kBlueprintMode;
}

bool SlabChildModel::IsParentLocked() const {
    return parent && parent->IsLocked();
}

Vector SlabChildModel::FaceNormal() const {
    if (!parent) return Vector(0.0, 0.0, 1.0);
    Vector n = parent->GetOutline().normal;
    n.w = 1.0;
    return n;
}

double SlabChildModel::ParentThickness() const {
    return parent ? parent->GetThickness() : 0.0;
}

Vector SlabChildModel::AcrossFace() const {
    Vector w = parent->GetUVector();
    w.Cross(w, FaceNormal());
    w.Normalize();
    return w;
}

// Projects the move onto a unit direction. With u = (1, 0, 0), face normal (0, 0, 1) and delta (3,
// 2, 0), mode 1 keeps (3, 0, 0) and mode 2 keeps (0, 2, 0). The sign of the cross product does not
// matter, as it enters twice. Any mode other than 2 runs along u.
Vector SlabChildModel::AlongFaceAxis(const Vector& delta, int axisMode) const {
    Vector w = parent->GetUVector();
    if (axisMode == 2) w.Cross(w, FaceNormal());
    w.Normalize();
    const double along = w.Dot(delta);
    return Vector(w.x * along, w.y * along, w.z * along);
}

bool SlabChildModel::CursorFacingViewer(int x, int y, Vector& out) const {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    if (!window) return false;
    return CursorOnPlaneOf(x, y, worldCenter, window->UnprojectViewCenter(), out);
}

// The point is stored even when the model does not fit there; only placementValid records that,
// and RenderOnParent then draws just the box. The placement has to be made before it is tested.
void SlabChildModel::PlaceStartAt(const Vector& point, bool snap) {
    Vector p = point;
    if (snap && parent && !parent->HasType(TypeBit::kCounter)) parent->GetGrid().SnapToGrid(p);
    startPoint = p;
    startPoint.w = 1.0;
    PlaceOnParent();
    placementValid = IsPositionValid() ? 1 : 0;
}

void SlabChildModel::TurnWithParent(const Vector& axis, double angle, const Vector& centre) {
    Vector p(startPoint.x - centre.x, startPoint.y - centre.y, startPoint.z - centre.z);
    p.RotateAboutAxis(angle, axis);
    p.Add(centre);
    p.w = 1.0;
    // No snapping here: the grid could pull the point away from its exact turned place.
    PlaceAtPoint(p, false);
}

// The offset is taken by value because it is negated for the way back.
bool SlabChildModel::MoveOrTakeBack(Vector offset) {
    MoveBy(offset);
    if (IsPositionValid()) return true;
    offset.Negate();
    MoveBy(offset);
    return false;
}

void SlabChildModel::TakeCopyOnParent(SlabChildModel& copy, bool attach) {
    RestoreInto(copy, true, true);
    // The copy's parts come from the file this model read; a model still without one
    // hands its address on, so that the copy fetches it (and is saved with it).
    const std::string file = DecompressedFileNow();
    if (GetURL()[0] && !file.empty() && access(file.c_str(), R_OK) == 0) {
        copy.StartDownload(GetURL(), file.c_str(), true);
    } else if (GetURL()[0]) {
        copy.SetCompressed(true);
        copy.DownloadableObject::StartDownload(GetURL());
    }
    if (attach && parent) parent->AttachChild(&copy);
    // The parent is set with or without `attach`, so an unattached copy still knows the slab it
    // was made on.
    copy.SetParent(parent);
}

// Tries +step, then -step. For a step of 2 the displacement runs 2, then -2 (a move of -4), then 0
// after the last move, which restores the original place.
bool SlabChildModel::MoveAsideForCopy(const Vector& step) {
    MoveBy(step);
    if (IsPositionValid()) return true;
    Vector back = step;
    back.Scale(-2.0);
    MoveBy(back);
    if (IsPositionValid()) return true;
    MoveBy(step);
    return false;
}

void SlabChildModel::SetPartsSpecular(const float colour[4]) {
    // The list can hold objects other than parts, and parts without a material; both are passed
    // over. The fourth colour component is not used.
    for (LinkedListObject* node = children.GetHead(); node; node = node->GetNext())
        if (auto* part = dynamic_cast<Part*>(node); part && part->material)
            part->material->SetSpecularColor(colour[0], colour[1], colour[2]);
}

bool SlabChildModel::SetScale(double factor) {
    if (!std::isfinite(factor) || factor <= 0.0) {
        TraceWrite("Scale refused: the factor is not a positive number");
        return false;
    }
    // The whole scale vector is kept, since multiplying by 1 / factor could come back slightly
    // off.
    const Vector kept = scale;
    BaseModel::SetScale(factor);
    PlaceOnParent();
    if (!IsPositionValid()) {
        // Back to the scale it had (exactly, not through 1 / factor).
        BaseModel::SetScaleVector(kept);
        // The placement was already derived from the refused size, so it must be made again from
        // the restored one.
        PlaceOnParent();
        IsPositionValid();
        return false;
    }
    return true;
}

// The turn that takes the model's z axis onto the face normal n has the axis z × n = (-n.y, n.x,
// 0) and the angle acos(n.z). For n = (1, 0, 0) that is 90 degrees about (0, 1, 0). A normal along
// z, either way, leaves no axis, and the centre point is then only shifted by the start point.
Vector SlabChildModel::ComputeCenterOnParent() const {
    Vector c = centerPoint;
    if (parent) {
        const Vector n = parent->GetOutline().normal;
        Vector a(-n.y, n.x, 0.0);
        // Measured before normalising, as afterwards the length would no longer show how far the
        // normal leans from z.
        const double length = a.Length();
        a.Normalize();
        if (length >= kMinAxisLength) c.RotateAboutAxis(-ClampedAcos(n.z), a);
    }
    c.Add(startPoint);
    c.w = 1.0;
    return c;
}

Vector SlabChildModel::GetGrabPoint(int x, int y) {
    Vector result(kNoGrab, kNoGrab, kNoGrab);
    if (!parent) return result;
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    if (!window) return result;
    if (parent->HasType(TypeBit::kWall) && InBlueprintView()) {
        // In the blueprint a wall is seen from above, so the cursor is taken on the plane of
        // height 0 and only its part along the wall is kept. With a wall along x and a cursor
        // offset of (3, 0, 2), the answer is (3, 0, 0).
        const Vector hit = window->ScreenToHeightPlane(x, y, 0.0);
        if (Window::IsNoIntersection(hit)) return result;
        const Vector v(hit.x - startPoint.x, 0.0, hit.z - startPoint.z);
        Vector d = WallDirection();
        const double along = d.Dot(v);
        return Vector(d.x * along, 0.0, d.z * along);
    }
    const Outline& outline = parent->GetOutline();
    if (outline.GetCount() < 1) return result;
    Vector hit;
    // Any point of the outline would fix the face's plane; the first one is used, hence the count
    // check above.
    if (!CursorOnPlane(x, y, outline.GetPoints()[0].position, outline.normal, hit)) return result;
    return Vector(hit.x - startPoint.x, hit.y - startPoint.y, hit.z - startPoint.z);
}

// Tries three sources in turn: the wall's own direction, the horizontal part of the u vector, and
// the first edge of the outline. The later ones matter when the earlier is missing or has almost
// no horizontal length. Without a parent the result is a default vector, not a unit one.
Vector SlabChildModel::WallDirection() const {
    Vector d;
    if (!parent) return d;
    // A wall runs from its first base point to its last.
    if (auto* wall = dynamic_cast<const Wall*>(parent)) {
        d = wall->GetDirection();
        d.w = 0.0;
        if (d.Length() >= kMinAxisLength) {
            d.Normalize();
            return d;
        }
    }
    const Outline& outline = parent->GetOutline();
    const Vector& u = parent->GetUVector();
    d = Vector(u.x, 0.0, u.z);
    if (d.Length() < kMinAxisLength && outline.GetCount() >= 2) {
        const Vector& a = outline.GetPoints()[0].position;
        const Vector& b = outline.GetPoints()[1].position;
        d = Vector(b.x - a.x, 0.0, b.z - a.z);
    }
    d.Normalize();
    return d;
}

void SlabChildModel::OnCtrlDrag(double dx, double dy) {
    if (!parent || !parent->HasType(TypeBit::kWall) || parent->IsLocked()) return;
    if (!platform::IsKeyDown(platform::VK_CONTROL)) return;
    Vector s = WallDirection();
    s.Scale(dx);
    // Set after the scaling, so that dy is not multiplied by dx. With a wall along x, dx = 2 and
    // dy = 0.5 give a shift of (2, 0.5, 0).
    s.y = dy;
    startPoint.Add(s);
    if (!IsPositionValid()) startPoint.Subtract(s);
}

// Compares the model's height span about its centre with the storey's band. With stored values 0
// and 96 the band is -1 to 95, so a model 20 high centred at 100 spans 90 to 110 and is visible.
// Bands that merely touch do not count.
bool SlabChildModel::IsInVisibleHeightRange() const {
    if (!parent || !parent->HasType(TypeBit::kWall)) return true;
    BaseControl* control = theControl();
    if (!control) return true;
    const double low = control->floorState.GetDouble(4) - 1.0;
    const double high = low + control->wallState.GetDouble(5);
    const double half = (box.max.y - box.min.y) / 2.0;
    return high > worldCenter.y - half && worldCenter.y + half > low;
}

// Returns the flag passed in, not whether anything changed. Selecting an already selected model
// does not update the highlight.
bool SlabChildModel::SetSelected(bool flag) {
    const uint8_t before = selected;
    selected = flag ? 1 : 0;
    if (selected != before) UpdateHighlight();
    return flag;
}

// Without a parent no step is opened, and the matching end and cancel do nothing either.
void SlabChildModel::BeginUndoStep() {
    if (parent) parent->BeginUndoStep();
}

void SlabChildModel::EndUndoStep() {
    if (parent) parent->EndUndoStep();
}

void SlabChildModel::CancelUndoStep() {
    if (parent) parent->CancelUndoStep();
}

void SlabChildModel::BuildPropertyMenu(platform::Menu& menu) {
    BaseModel::BuildPropertyMenu(menu);
    // The degree sign, in UTF-8.
    const std::string degrees = "\xC2\xBA";
    platform::Menu& rotate = menu.AppendSubmenu("Rotate Object");
    rotate.AppendItem(kRotateClockwise, "Rotate Clockwise 45" + degrees);
    rotate.AppendItem(kRotateCounterClockwise, "Rotate Counter Clockwise 45" + degrees);
    rotate.AppendItem(kResetRotation, "Reset Rotation");
    menu.AppendSeparator();
    SizeableObject::BuildPropertyMenu(menu);
    menu.AppendSeparator();
}

bool SlabChildModel::ProcessPropertyMenu(uint32_t id) {
    // The base class gets the command first; anything it handles never reaches the cases below.
    if (BaseModel::ProcessPropertyMenu(id)) return true;
    switch (id) {
        case kDeleteCommand: {
            BaseControl* control = theControl();
            if (control) control->ReleaseHandles();
            // Held in a local because the undo step is ended on this slab after the child has been
            // taken out of it.
            BaseSlab* slab = parent;
            if (slab && slab->RemoveChild(this, false)) {
                slab->EndUndoStep();
                // Freed by the render thread: this handler still runs on the object.
                RenderLockScope lock(control);
                // A model without an address has no load to wait for.
                if (!IsLoaded() && !GetURL()[0] && control)
                    control->deletedObjects.Append(this);
                else
                    ReleaseModelWhenIdle();
            } else if (slab) {
                // A locked parent keeps its child; the step begun for the removal goes.
                slab->CancelUndoStep();
                TraceWrite("Delete refused: the parent slab is locked");
            }
            // The command counts as handled even when the delete was refused or there was no slab.
            return true;
        }
        case kRotateClockwise:
            AddRotation(-45.0);
            // The rotation commands answer false although they have been carried out, so a caller
            // cannot read false as "nothing happened".
            return false;
        case kRotateCounterClockwise:
            AddRotation(45.0);
            return false;
        case kResetRotation:
            SetRotation(0.0);
            return false;
        default:
            return false;
    }
}

void SlabChildModel::WriteKeyData() {
    BaseModel::WriteKeyData();
    // `element` must exist by now, so the base class's writing has to come first.
    KeyDataList& keys = *element->GetChildren();
    centerPoint.WriteChild(keys, "centerPoint");
    normal.WriteChild(keys, "normal");
    startPoint.WriteChild(keys, "startPoint");
    char text[64];
    std::snprintf(text, sizeof text, "%3.6f", rotation);
    keys.AddString("rotation", text);
    // Always 1, whatever the flag: a child that is written has landed.
    std::snprintf(text, sizeof text, "%3.6f", 1.0);
    keys.AddString("dropComplete", text);
}

bool SlabChildModel::ReadKeyData(KeyDataList& keys) {
    BaseModel::ReadKeyData(keys);
    centerPoint.ReadChild(keys, "centerPoint");
    normal.ReadChild(keys, "normal");
    // Read into a local so that the model is placed again only when the point really differs. The
    // centre point and normal are read beforehand, so they are already in force when PlaceAtPoint
    // runs.
    Vector start = startPoint;
    start.ReadChild(keys, "startPoint");
    if (start.x != startPoint.x || start.y != startPoint.y || start.z != startPoint.z)
        PlaceAtPoint(start, false);
    double value = 0.0;
    // A missing or non-finite value leaves the current rotation as it is.
    if (ReadFiniteDouble(keys, "rotation", value)) rotation = value;
    const bool hasDrop = ReadFiniteDouble(keys, "dropComplete", value);
    if (hasDrop) dropComplete = value != 0.0 ? 1 : 0;
    return hasDrop;
}

void SlabChildModel::RenderOnParent(double handleScale) {
    BaseControl* control = theControl();
    if (selected) UpdateTitle();
    // A model that does not fit shows only its box, and returns before any pick name is pushed.
    if (!placementValid) {
        selectionBox.Draw();
        return;
    }
    glPushName(GetPickName());
    BaseModel::Render();
    if (parent && parent->HasType(TypeBit::kWall) && InBlueprintView()) {
        // Each way out after the push must pop the name, or later objects would be picked under
        // this one. A wall's blueprint view ends here, without box or handles.
        glPopName();
        return;
    }
    if (selected && !(control && control->globalState.GetBoolean(15))) {
        // Saves the colour, the enable flags and the blend and alpha-test state, so that the
        // changes below do not leak into what is drawn next.
        glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_ALPHA_TEST);
        glColor4d(1.0, 0.0, 0.0, 0.5);
        selectionBox.Draw();
        // Pushed on top of the model's name after the box is drawn: a hit on a corner marker
        // reports both names, a hit on the box only the model's.
        glPushName(rotationHandle.GetPickName());
        const Vector* corners = selectionBox.ComputeCorners();
        for (int i = 0; i < 8; ++i) {
            glPushMatrix();
            glTranslated(corners[i].x, corners[i].y, corners[i].z);
            if (control) control->DrawMarker(handleScale);
            glPopMatrix();
        }
        glPopAttrib();
        glPopName();
    }
    glPopName();
}
