/*
 * Sets a model on one face of a slab, keeps it within that face, and drags, snaps, copies, stores
 * and draws it there. The start point, turn, side and upright mode are the inputs; UpdatePlacement
 * derives from them the selection box, the world centre, the support prism and, through Refresh,
 * the eight world corners. Validity tests and snapping read those corners, so a changed input
 * needs UpdatePlacement before the position is tested. OnCtrlDrag, DragPoint and the resizing
 * methods take back a change that tests invalid. Render repeats the placement as GL transforms
 * and, for upright objects, masks the prism's pixels in the stencil buffer while the model is
 * drawn.
 */
#include "slabs/OnSlabObject.h"

#include <GL/gl.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "model/Part.h"
#include "model/SceneView.h"
#include "platform/Input.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"

namespace {

// Below this length a cross product of two unit vectors gives no usable axis: they are parallel or
// opposite to within about 0.06 degrees.
constexpr double kMinAxisLength = 0.001;
constexpr double kMinPad = 2.0;
constexpr double kCloneGap = 3.0;
constexpr double kFootprintSpacing = 0.5;
constexpr double kRadiansToDegrees = 57.29577951308;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kQuarterTurn = 1.5707963267948966;
constexpr int kBlueprintMode = 1;
constexpr int kElevationMode = 2;
// Must stay inside the 0x1F mask that BeginPrismMask compares, or the mask would have no effect on
// the model.
constexpr GLuint kPrismStencilBit = 0x10;

// Rounding can bring the dot product of two unit vectors to something like 1.0000000002, for which
// acos gives NaN; the clamp turns that into an angle of 0.
double ClampedAcos(double c) {
    return std::acos(std::clamp(c, -1.0, 1.0));
}

Vector Minus(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

bool IsFinite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Gives 0 without a control or a current view, which matches neither the blueprint nor the
// elevation mode.
int ViewMode() {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    return view ? view->GetRenderState().GetInteger(0) : 0;
}

}  // namespace

// Gives null when memory runs out instead of throwing, so the caller has to check.
RenderableObject* MakeOnSlabObject() {
    return new (std::nothrow) OnSlabObject;
}

OnSlabObject::~OnSlabObject() = default;

// Any surface other than the parent's outside one counts as the inside, and so does every surface
// while there is no parent. The normal is in the model's own frame; Refresh and Render turn it
// onto the face normal.
void OnSlabObject::SetSurface(const Part* surface) {
    if (parent && surface == parent->GetSurface(BaseSlab::kOutsideSurface)) {
        normal = Vector(0.0, 0.0, -1.0);
        side = BaseSlab::kOutsideSurface;
    } else {
        normal = Vector(0.0, 0.0, 1.0);
        side = BaseSlab::kInsideSurface;
    }
    UpdatePlacement();
}

void OnSlabObject::SetPerpToGround(int mode) {
    // An unknown mode falls back to none, so the rest of the code has only three cases to handle.
    perpToGround = (mode == kPerpDown || mode == kPerpUp) ? mode : kPerpNone;
    UpdatePlacement();
}

void OnSlabObject::SetParent(BaseSlab* slab) {
    parent = slab;
    UpdatePlacement();
}

void OnSlabObject::SetRotation(double degrees) {
    // A NaN or infinite angle would spread into all the world corners of an object lying on its
    // face, so it is dropped before it is stored.
    if (!std::isfinite(degrees)) return;
    RotatableSlabObject::SetRotation(degrees);
    UpdatePlacement();
}

void OnSlabObject::AddRotation(double degrees) {
    if (!std::isfinite(degrees)) return;
    RotatableSlabObject::AddRotation(degrees);
    UpdatePlacement();
}

// ---- Placement ------------------------------------------------------------------------

void OnSlabObject::UpdatePlacement() {
    if (parent) {
        const double t = ParentThickness();
        // Pads the box on both sides in z until it is 4 deeper than the slab, so that it reaches
        // out of both faces. With a slab 10 thick and a model 4 deep the pad is (10 - 4 + 4) / 2 =
        // 5 and the box is 14 deep. For a model deeper than the slab the formula drops below 2,
        // and kMinPad takes over.
        const double pad =
            std::max(kMinPad, (t - (box.max.z - box.min.z) * scale.z + 4.0) / 2.0);
        selectionBox.min = Vector(box.min.x * scale.x, box.min.y * scale.y, box.min.z * scale.z - pad);
        selectionBox.max = Vector(box.max.x * scale.x, box.max.y * scale.y, box.max.z * scale.z + pad);
        worldCenter = ComputeCenterOnParent();
        BuildSupportPrism();
    }
    Refresh();
    MarkDirty();
}

// Computes the eight corners in the scene from the box, scale, turn and start point. The base
// offsets and quarter turns are the same as in Render's display list; a change to one needs the
// same change in the other, or the object is tested somewhere other than where it is drawn.
void OnSlabObject::Refresh() {
    if (!parent) return;
    const Vector p = FaceNormal();
    const double t = ParentThickness();
    BoundingBox own = box;
    const Vector* corners = own.ComputeCorners();
    Vector a;
    a.Cross(normal, p);
    // With the normals parallel or opposite, any axis across them will do. For opposite ones,
    // (0,0,1) and (0,0,-1), the angle is pi and the model makes a half turn about y.
    if (a.Length() < kMinAxisLength)
        a = Vector(0.0, 1.0, 0.0);
    else
        a.Normalize();
    const double g = -ClampedAcos(normal.Dot(p));
    Vector o;
    if (perpToGround == kPerpNone) {
        // Brings the back of the box to half the slab's thickness from its middle. At scale 1,
        // with a slab 10 thick and box.min.z = -3, the offset is 5 + 3 = 8 and the back lands at z
        // = 5.
        o = Vector(-box.min.x, -box.min.y, t / 2.0 - box.min.z);
    } else {
        // The outside normal is (0,0,-1) and the inside one (0,0,1), so this factor makes the z
        // offset -t / 2 on both sides.
        const double k = side == BaseSlab::kOutsideSurface ? 1.0 : -1.0;
        o = Vector(normal.x * t / 2.0 * k, normal.y * t / 2.0 * k, normal.z * t / 2.0 * k);
        o.y += (box.min.y + box.max.y) / 2.0;
    }
    const Vector middle((box.min.x + box.max.x) / 2.0 * scale.x, (box.min.y + box.max.y) / 2.0 * scale.y,
                        (box.min.z + box.max.z) / 2.0 * scale.z);
    for (int i = 0; i < 8; ++i) {
        Vector c = corners[i];
        c.ScaleComponents(scale.x, scale.y, scale.z);
        if (perpToGround == kPerpNone) {
            // The turn is about the middle of the scaled box, so the corners are moved to the
            // origin for it and back again before they are placed on the face.
            c.Subtract(middle);
            c.RotateAboutAxisIndex(rotation * kDegreesToRadians, 2);
            c.Add(middle);
            c.Add(o);
            c.RotateAboutAxis(g, a);
        } else {
            c.Subtract(o);
            c.RotateAboutAxisIndex(perpToGround == kPerpDown ? kQuarterTurn : -kQuarterTurn, 0);
        }
        c.Add(startPoint);
        c.w = 1.0;
        worldCorners[i] = c;
    }
}

// Builds a four-sided prism between an upright object and the sloping face under it. Even entries
// hold the ends at the start point's height, odd ones the ends on the face. Objects lying on the
// face have none, and their old entries stay as they were.
void OnSlabObject::BuildSupportPrism() {
    if (perpToGround == kPerpNone || !parent) return;
    double e = std::trunc(scale.z);
    if (perpToGround == kPerpDown) e = -e;
    // Half the diagonal of the scaled footprint, so that the square around the start point holds
    // the model at any turn about its middle. A footprint of 30 by 40 gives 25, a square with
    // sides of 50.
    const double h = std::sqrt(std::pow((box.max.x - box.min.x) * scale.x, 2.0) +
                               std::pow((box.max.y - box.min.y) * scale.y, 2.0)) /
                     2.0;
    const double offsets[4][2] = {{-h, -h}, {-h, h}, {h, -h}, {h, h}};
    for (int i = 0; i < 4; ++i) {
        Vector& first = supportPrism[2 * i];
        Vector& second = supportPrism[2 * i + 1];
        first = Vector(startPoint.x + offsets[i][0], startPoint.y, startPoint.z + offsets[i][1]);
        second = Vector(first.x, startPoint.y + e * box.min.z, first.z);
    }
    Vector n = FaceNormal();
    // The face's plane through the start point, as n.v + k = 0. For the outside both n and k
    // change sign, which leaves the plane itself the same.
    double k = -n.Dot(startPoint);
    if (side == BaseSlab::kOutsideSurface) {
        n.Negate();
        n.w = 1.0;
        k = -k;
    }
    // A vertical face (n.y = 0) has no height over a ground point: the prism keeps its
    // straight sides.
    if (n.y == 1.0 || std::fabs(n.y) < 1e-9) return;
    // The height of the plane over a ground point. With n = (0.7071, 0.7071, 0) and the start
    // point at the origin, x = -25 gives y = 25 and x = 25 gives y = -25.
    auto planeY = [&](const Vector& v) { return -(n.x * v.x + n.z * v.z + k) / n.y; };
    for (int i = 0; i < 4; ++i) {
        Vector& first = supportPrism[2 * i];
        Vector& second = supportPrism[2 * i + 1];
        second.y = planeY(second);
        const double y = planeY(first);
        // Keeps the first end from crossing the face: not below it for kPerpDown, not above it for
        // kPerpUp. Where it would cross, both ends meet and that edge of the prism has no length.
        if (perpToGround == kPerpDown ? first.y < y : first.y > y) first.y = y;
    }
}

// Tests all eight corners against the object's side of the parent and stops at the first one
// outside. A corner that is not finite counts as outside; without a parent any position is valid.
// The result is also kept in placementValid.
bool OnSlabObject::IsOnParentSurface() {
    if (!parent) {
        placementValid = 1;
        return true;
    }
    // The pivot for Render's turn is taken from the box once, at the first test made with a
    // parent; later calls keep it.
    if (!outlineTaken) {
        outlineTaken = true;
        centerPoint = box.min.Midpoint(box.max);
    }
    bool inside = true;
    for (int i = 0; i < 8 && inside; ++i)
        inside = IsFinite(worldCorners[i]) && parent->ContainsPoint(worldCorners[i], side);
    placementValid = inside ? 1 : 0;
    return inside;
}

bool OnSlabObject::IsPositionValid() {
    placementValid = IsOnParentSurface() ? 1 : 0;
    return placementValid != 0;
}

// Moves without asking whether the parent is locked and without testing the new position; MoveBy
// does both.
void OnSlabObject::Translate(const Vector& delta) {
    startPoint.Add(delta);
    startPoint.w = 1.0;
    UpdatePlacement();
}

void OnSlabObject::MoveBy(const Vector& delta) {
    if (IsParentLocked() || !IsFinite(delta)) return;
    startPoint.Add(delta);
    startPoint.w = 1.0;
    UpdatePlacement();
    // An invalid position is only recorded here, not undone. The caller decides, as DragPoint does
    // by moving back.
    placementValid = IsPositionValid() ? 1 : 0;
    FlagOverlappingLights();
}

void OnSlabObject::PlaceAtPoint(const Vector& point, bool snap) {
    if (IsParentLocked() || !IsFinite(point)) return;
    PlaceStartAt(point, snap);
}

// The plane is that of the parent's outline, through its first point, so a parent with no outline
// points gives no hit.
bool OnSlabObject::FacePointUnder(int x, int y, Vector& out) const {
    if (!parent) return false;
    const Outline& outline = parent->GetOutline();
    if (outline.GetCount() < 1) return false;
    return CursorOnPlaneOf(x, y, outline.GetPoints()[0].position, outline.normal, out);
}

void OnSlabObject::DragToScreenPoint(int x, int y) {
    if (IsParentLocked()) return;
    Vector p;
    if (!FacePointUnder(x, y, p)) return;
    PlaceAtPoint(p, false);
}

void OnSlabObject::OnCtrlDrag(double dx, double dy) {
    if (!platform::IsKeyDown(platform::VK_CONTROL)) return;
    if (!parent || !parent->HasType(TypeBit::kWall) || IsParentLocked()) return;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    Vector s = WallDirection();
    s.Scale(dx);
    // Overwrites the height instead of adding to it: dx runs along the wall and dy is purely
    // vertical.
    s.y = dy;
    // The corners that the validity test reads follow the start point first.
    startPoint.Add(s);
    UpdatePlacement();
    if (!IsPositionValid()) {
        startPoint.Subtract(s);
        UpdatePlacement();
        // Tested again after the move back, so that placementValid describes the restored position
        // and not the refused one.
        IsPositionValid();
    }
}

void OnSlabObject::DragPoint(int x, int y, int, int, int, const Vector& grabOffset, bool constrain,
                             int axisMode) {
    if (IsParentLocked() || !parent) return;
    Vector p;
    // Seen edge-on: the plane through the pivot facing the viewer.
    if (!FacePointUnder(x, y, p) && !CursorFacingViewer(x, y, p)) return;
    // A grab offset with kNoGrab in all three components means that nothing was grabbed, so there
    // is no offset to drag by.
    if (grabOffset.x == kNoGrab && grabOffset.y == kNoGrab && grabOffset.z == kNoGrab) return;
    // Subtracting the grab offset keeps the point that was grabbed under the cursor. With the
    // cursor at x = 120, a grab offset of 5 and the start point at 100, the object moves by 15.
    Vector delta = Minus(Minus(p, grabOffset), startPoint);
    if (constrain && axisMode != 0) delta = AlongFaceAxis(delta, axisMode);
    const bool wall = parent->HasType(TypeBit::kWall);
    // In the blueprint view a drag must not change the object's height on the wall.
    if (wall && ViewMode() == kBlueprintMode) delta.y = 0.0;
    MoveBy(delta);
    BaseControl* control = theControl();
    // Snapping comes before the validity test, so the position judged below is the one after any
    // snap.
    if (constrain && control && control->globalState.GetBoolean(3)) SnapToNeighbours(kNeighbourSnap);
    if (IsPositionValid()) {
        if (wall && control && control->activeWindow) {
            // Shows the height over the wall's bottom, then the absolute one. With the wall's
            // bottom at 100 and the corner at 136 the two figures are 36 and 136.
            const double bottom = parent->GetBoundingBox().min.y;
            const double height = worldCorners[0].y;
            const std::string text = FormatLength(height - bottom, false, 6) + " (" +
                                     FormatLength(height, false, 6) + " above ground)";
            control->activeWindow->statusBar1.SetText(text.c_str(), false);
        }
    } else {
        Vector back = delta;
        back.Negate();
        MoveBy(back);
    }
    UpdatePlacement();
}

// ---- Snapping -------------------------------------------------------------------------

int OnSlabObject::ComputeFootprint(Vector out[4]) const {
    if (!parent) return 0;
    const Outline& outline = parent->GetOutline();
    if (outline.GetCount() < 1) return 0;
    const Vector& onPlane = outline.GetPoints()[0].position;
    const Vector n = FaceNormal();
    int taken = 0;
    for (int i = 0; i < 8 && taken < 4; ++i) {
        Vector through = worldCorners[i];
        through.Add(n);
        Vector projected;
        if (!projected.IntersectLinePlane(worldCorners[i], through, onPlane, n)) continue;
        bool apart = true;
        for (int j = 0; j < taken && apart; ++j)
            apart = projected.Distance(out[j]) >= kFootprintSpacing;
        if (apart) out[taken++] = projected;
    }
    return taken;
}

// Finds the smallest move that brings a footprint corner of this object onto one of a neighbour on
// the same side. Both corners are projected onto the face's plane first, so the move stays within
// the face. When nothing is near enough, the offset is left untouched.
bool OnSlabObject::FindSnapOffset(double distance, Vector& offset) {
    if (!parent) return false;
    const Outline& outline = parent->GetOutline();
    if (outline.GetCount() < 1) return false;
    const Vector& onPlane = outline.GetPoints()[0].position;
    const Vector n = FaceNormal();
    auto project = [&](const Vector& v, Vector& out) {
        Vector through = v;
        through.Add(n);
        return out.IntersectLinePlane(v, through, onPlane, n);
    };
    const double r = box.min.Distance(box.max);
    Vector mine[4];
    const int myCount = ComputeFootprint(mine);
    Vector myCentre;
    if (!myCount || !project(worldCenter, myCentre)) return false;
    double best = distance;
    bool found = false;
    LinkedList& list = parent->GetOnSlabList();
    for (LinkedListObject* node = list.GetHead(); node; node = node->GetNext()) {
        auto* other = dynamic_cast<OnSlabObject*>(node);
        if (!other || other == this || other->side != side) continue;
        Vector theirCentre;
        if (!project(other->worldCenter, theirCentre)) continue;
        const BoundingBox& theirBox = other->GetBoundingBox();
        // A cheap test before the corner pairs are compared. With centres 100 apart and diagonals
        // of 30 and 40, the 30 left over is more than a snap distance of 6, so the neighbour is
        // skipped.
        if (myCentre.Distance(theirCentre) - r - theirBox.min.Distance(theirBox.max) > distance)
            continue;
        Vector theirs[4];
        const int theirCount = other->ComputeFootprint(theirs);
        for (int i = 0; i < myCount; ++i) {
            for (int j = 0; j < theirCount; ++j) {
                const double d = mine[i].Distance(theirs[j]);
                // Strictly nearer: a corner exactly at the snap distance does not count, and of
                // two equally near pairs the first one found wins.
                if (d < best) {
                    best = d;
                    offset = Minus(theirs[j], mine[i]);
                    found = true;
                }
            }
        }
    }
    return found;
}

bool OnSlabObject::SnapToNeighbours(double distance) {
    Vector offset;
    if (!FindSnapOffset(distance, offset)) return false;
    return MoveOrTakeBack(offset);
}

// ---- Sizes ----------------------------------------------------------------------------

int OnSlabObject::SetDimensions(double x, double y, double z) {
    const double kept[3] = {GetSizeX(), GetSizeY(), GetSizeZ()};
    const Vector keptScale = scale;
    const int result = BaseModel::SetDimensions(x, y, z);
    // The base class refused the sizes, so its code is passed on and the placement is not derived
    // again.
    if (result != 0) return result;
    UpdatePlacement();
    if (!IsPositionValid()) {
        // Should the old sizes be refused as well, the saved scale is put back directly, so the
        // object does not keep the size that failed.
        if (BaseModel::SetDimensions(kept[0], kept[1], kept[2]) != 0) scale = keptScale;
        UpdatePlacement();
        IsPositionValid();
        return -1;
    }
    return result;
}

void OnSlabObject::DragSizeGrip(const Vector& start, Vector& previous, const Vector& current,
                                int& axisChoice, bool vertical) {
    // DragResize changes the scale at once, so the old one is saved here for the case that the new
    // size does not fit on the face.
    const Vector kept = scale;
    DragResize(start, previous, current, axisChoice, vertical);
    UpdatePlacement();
    if (!IsPositionValid()) {
        BaseModel::SetScaleVector(kept);
        UpdatePlacement();
        IsPositionValid();
    }
}

// ---- Menu, copies ---------------------------------------------------------------------

bool OnSlabObject::ProcessPropertyMenu(uint32_t id) {
    const bool handled = SlabChildModel::ProcessPropertyMenu(id);
    // After Delete the object is on its way to the render thread.
    if (id != kDeleteCommand) UpdatePlacement();
    return handled;
}

RenderableObject* OnSlabObject::Clone() {
    return Clone(false, false);
}

// Holds the render lock throughout. An answer equal to the parent means that no copy was kept, so
// a caller must check for it before treating the result as an on-slab object.
RenderableObject* OnSlabObject::Clone(bool offset, bool attach) {
    BaseControl* control = theControl();
    RenderLockScope lock(control);
    auto* copy = new OnSlabObject;
    copy->side = side;
    copy->perpToGround = perpToGround;
    // The copy reads this object's keys, and its own parts from the same geometry file.
    TakeCopyOnParent(*copy, attach);
    if (!offset || !parent) return copy;

    Vector w = AcrossFace();
    w.RotateAboutAxis(-copy->rotation * kDegreesToRadians, FaceNormal());
    // One width of the copy plus the gap: a model 60 wide gives a step of 63. The width is read
    // from the copy's box, so this has to follow TakeCopyOnParent.
    w.Scale(copy->box.max.x - copy->box.min.x + kCloneGap);
    if (MoveAsideForCopy(w)) return copy;
    IsPositionValid();
    // Only a copy that was attached has an owner. It must leave the parent's list before it is
    // freed, or the list would point to freed memory.
    if (copy->GetOwner()) parent->RemoveChild(copy, true);
    // Only a copy that has finished loading, or has no URL to load from, is deleted here; any
    // other is handed to ReleaseModel.
    if (copy->IsLoaded() || !copy->GetURL()[0])
        delete copy;
    else
        copy->ReleaseModel();
    return parent;
}

// ---- Key data -------------------------------------------------------------------------

void OnSlabObject::WriteKeyData() {
    // The base class goes first: the keys below are added to the children of the element, which
    // must exist by then.
    SlabChildModel::WriteKeyData();
    KeyDataList& keys = *element->GetChildren();
    char text[64];
    // Stored as a decimal number, so a side of 1 is written as 1.000000; ReadKeyData reads it as a
    // double to match.
    std::snprintf(text, sizeof text, "%3.6f", static_cast<double>(side));
    keys.AddString("side", text);
    keys.AddString("onslab", "yes");
    keys.AddString("perpToGround",
                   perpToGround == kPerpUp ? "up" : perpToGround == kPerpDown ? "down" : "none");
}

bool OnSlabObject::ReadKeyData(KeyDataList& keys) {
    const bool result = SlabChildModel::ReadKeyData(keys);
    double value = 0.0;
    if (ReadFiniteDouble(keys, "side", value)) {
        // Converting a double outside the range of int is undefined behaviour, so the range is
        // checked first. A value outside it is traced and the current side kept.
        if (value >= INT_MIN && value <= INT_MAX)
            side = static_cast<int>(value);
        else
            TraceWrite("On-slab object: side out of range");
    }
    // A missing key keeps the current mode, while an unknown word sets it to none. Case does not
    // matter.
    if (const char* mode = keys.GetString("perpToGround")) {
        if (strcasecmp(mode, "up") == 0)
            perpToGround = kPerpUp;
        else if (strcasecmp(mode, "down") == 0)
            perpToGround = kPerpDown;
        else
            perpToGround = kPerpNone;
    }
    UpdatePlacement();
    return result;
}

void OnSlabObject::WriteObjectInformation(std::string& buffer) {
    buffer += "<onslab>";
    WriteModelXml(buffer, startPoint.y);
    buffer += "</onslab>";
}

// ---- Drawing --------------------------------------------------------------------------

void OnSlabObject::UpdateHighlight() {
    BaseControl* control = theControl();
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (ViewMode() != kElevationMode && control) {
        const int scheme = std::clamp(control->blueprintColorScheme, 0, 5);
        // Each scheme has eight colours, the seventh for a normal object and the eighth for a
        // selected one. Scheme 2 with the object selected reads entry 2 * 8 + 7 = 23.
        const float* chosen = control->blueprintColors[scheme * 8 + (selected ? 7 : 6)];
        std::copy(chosen, chosen + 4, colour);
    }
    SetPartsSpecular(colour);
}

// Draws the prism's sides and the end on the face, shifted by half the slab's thickness, and then
// undoes the shift. It sets no stencil or depth state of its own; BeginPrismMask and EndPrismMask
// do that around it.
void OnSlabObject::DrawSupportPrism() {
    Vector n = FaceNormal();
    if (side == BaseSlab::kOutsideSurface) n.Negate();
    const double half = ParentThickness() / 2.0;
    glTranslated(-n.x * half, -n.y * half, -n.z * half);
    GLint winding = GL_CCW;
    if (perpToGround == kPerpDown) {
        glGetIntegerv(GL_FRONT_FACE, &winding);
        // For kPerpDown the first ends lie above the second ones, a mirror image of kPerpUp that
        // reverses the winding of the faces. The previous setting is put back at the end.
        glFrontFace(winding == GL_CCW ? GL_CW : GL_CCW);
    }
    glColor3ub(255, 255, 255);
    // Entries 0, 1, 2 and 3 are not in order around the square; 0, 1, 3, 2 walks its edge, and the
    // repeated 0 closes the strip.
    const int order[5] = {0, 1, 3, 2, 0};
    glBegin(GL_QUAD_STRIP);
    for (int i : order) {
        const Vector& second = supportPrism[2 * i + 1];
        const Vector& first = supportPrism[2 * i];
        glVertex3d(second.x, second.y, second.z);
        glVertex3d(first.x, first.y, first.z);
    }
    glEnd();
    glBegin(GL_QUADS);
    for (int i : {2, 3, 1, 0}) {
        const Vector& second = supportPrism[2 * i + 1];
        glVertex3d(second.x, second.y, second.z);
    }
    glEnd();
    glTranslated(n.x * half, n.y * half, n.z * half);
    if (perpToGround == kPerpDown) glFrontFace(winding);
}

// Marks the prism's pixels in the stencil buffer, then limits the drawing that follows by them. It
// leaves one attribute push open, which EndPrismMask pops, so the two must be called as a pair.
void OnSlabObject::BeginPrismMask() {
    glPushAttrib(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(kPrismStencilBit);
    glStencilFunc(GL_ALWAYS, kPrismStencilBit, kPrismStencilBit);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    glEnable(GL_DEPTH_TEST);
    // No fragment passes the depth test, so neither colour nor depth is written, but the
    // depth-fail operation still sets the stencil bit.
    glDepthFunc(GL_NEVER);
    glDepthMask(GL_FALSE);
    DrawSupportPrism();
    glPopAttrib();
    glPushAttrib(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    GLint reference = 0;
    glGetIntegerv(GL_STENCIL_REF, &reference);
    // Compares the caller's own reference with the prism's bit included. With a reference of 3, a
    // pixel holding 0x03 is drawn and one the prism marked, 0x13, is not.
    glStencilFunc(GL_EQUAL, reference & 0x1F, 0x1F);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

// Closes the push left by BeginPrismMask and draws the same prism again with a reference of 0,
// which clears its bit. The prism and the matrix must be the same as before, or marked pixels
// would stay behind; the write mask keeps the other stencil bits.
void OnSlabObject::EndPrismMask() {
    glPopAttrib();
    glPushAttrib(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(kPrismStencilBit);
    glStencilFunc(GL_ALWAYS, 0, kPrismStencilBit);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_NEVER);
    glDepthMask(GL_FALSE);
    DrawSupportPrism();
    glPopAttrib();
}

void OnSlabObject::Render() {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    if (!parent) return;
    // One bit for each view hides the object there. Masking with 31 keeps the shift within 32
    // bits, so view 33 shares the bit of view 1.
    if (view && (viewFlags & (1u << (static_cast<unsigned>(view->GetViewId()) & 31u)))) return;
    RenderState* state = view ? &view->GetRenderState() : nullptr;
    if (!dropComplete && state && state->GetBoolean(3)) return;
    const int mode = ViewMode();
    const bool allStoreys = control && control->globalState.GetBoolean(6);
    if ((mode == kBlueprintMode || !allStoreys) && !IsInVisibleHeightRange()) return;
    if (state && (static_cast<uint64_t>(state->GetInt64(0)) & TypeBit::kOnSlab)) return;

    glPushMatrix();
    glPushAttrib(GL_TRANSFORM_BIT);
    const bool upright = perpToGround != kPerpNone;
    // Runs before the object's transforms because the prism is already in the parent's
    // coordinates. EndPrismMask likewise follows glPopMatrix.
    if (upright) BeginPrismMask();
    // The list holds only the transforms and the normal; the model itself is drawn by
    // RenderOnParent. It is compiled again when rebuild is set, with the thickness, start point
    // and turn of that moment.
    if (rebuild || displayList == -1) {
        if (displayList == -1) displayList = static_cast<GLint>(glGenLists(1));
        if (displayList > 0) {
            const double t = ParentThickness();
            glNewList(static_cast<GLuint>(displayList), GL_COMPILE);
            // GL applies these calls to the model in reverse: first the turn about the centre,
            // then the offset from the face, then the tilt, and the start point last.
            glTranslated(startPoint.x, startPoint.y, startPoint.z);
            if (upright) {
                glRotated(perpToGround == kPerpDown ? 90.0 : -90.0, 1.0, 0.0, 0.0);
                const double k = side == BaseSlab::kOutsideSurface ? 1.0 : -1.0;
                glTranslated(-normal.x * t / 2.0 * k,
                             -normal.y * t / 2.0 * k - (box.min.y + box.max.y) / 2.0,
                             -normal.z * t / 2.0 * k);
            } else {
                const Vector p = FaceNormal();
                Vector a;
                a.Cross(normal, p);
                if (a.Length() < kMinAxisLength)
                    a = Vector(0.0, 1.0, 0.0);
                else
                    a.Normalize();
                glRotated(ClampedAcos(normal.Dot(p)) * kRadiansToDegrees, a.x, a.y, a.z);
                glTranslated(-box.min.x, -box.min.y, t / 2.0 - box.min.z);
            }
            glTranslated(centerPoint.x, centerPoint.y, centerPoint.z);
            glRotated(rotation, 0.0, 0.0, 1.0);
            glTranslated(-centerPoint.x, -centerPoint.y, -centerPoint.z);
            glNormal3d(normal.x, normal.y, normal.z);
            glEndList();
        }
        rebuild = 0;
    }
    if (displayList > 0) glCallList(static_cast<GLuint>(displayList));
    const double handleScale =
        control && control->currentWindow ? control->currentWindow->GetMarkerScale(startPoint) : 1.0;
    RenderOnParent(handleScale);
    glPopMatrix();
    if (upright) EndPrismMask();
    glPopAttrib();
}
