/*
 * Sweeps a profile along the straight path between two end points in a parent plane and draws it
 * from two display lists, one for faces and end caps and one for edges. Moldings join at corners
 * through linkedBegin and linkedEnd; changes of profile, side, colour or material are passed along
 * these links. LinkTo finds the corner where two paths meet, LinkAt moves both ends there, and
 * MiterPlane gives the slanted plane on which BuildLists cuts each body. Key data holds ids
 * instead of pointers, and RelinkAll turns them back into links after a read. Render rebuilds the
 * lists when the rebuild flag is set.
 */
#include "building/BaseMolding.h"

#include <GL/glu.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "control/dialogs/MoldingPropertyDialog.h"
#include "foundation/KeyDataList.h"
#include "geometry/Matrix.h"
#include "geometry/ViewProjection.h"
#include "foundation/Trace.h"
#include "model/SceneView.h"
#include "platform/Menu.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "slabs/ParametricShape.h"

namespace {

constexpr const char* kDefaultTexture = "Textures/finished_wood/white_oak_blonde_im.3c_";
// A cosine: two unit directions whose product exceeds it, about 11.5 degrees apart or less, count
// as parallel and give no usable corner.
constexpr double kParallel = 0.98;
constexpr double kHandleRadius = 2.0;
constexpr uint32_t kPropertiesCommand = 102;

// This helper and the next ones build their result from x, y and z alone. The w of the inputs is
// not carried over, so code that needs a point or a plane sets w itself afterwards.
Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}
Vector AddScaled(const Vector& a, const Vector& b, double s) {
    return Vector(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}
Vector Scaled(const Vector& a, double s) {
    return Vector(a.x * s, a.y * s, a.z * s);
}
double Dot3(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector Cross3(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// A vector without length gives the zero vector instead of a division by zero; the inverted test
// catches NaN as well. InPlaneIntersection tests for this zero result.
Vector Unit(const Vector& v) {
    const double l = std::sqrt(Dot3(v, v));
    if (!(l > 0.0)) return Vector(0.0, 0.0, 0.0);
    return Scaled(v, 1.0 / l);
}

// Null when there is no control, so callers must test it. The state belongs to the control and is
// shared by the moldings that read it.
BaseMoldingState* MoldingDefaults() {
    BaseControl* control = theControl();
    return control ? &control->baseMoldingState : nullptr;
}

// Where the line b0-b1 meets the line through a0 and a1, both in the plane of normal n;
// none for parallel lines. Collinear lines meet between their nearest ends.
std::optional<Vector> InPlaneIntersection(const Vector& a0, const Vector& a1, const Vector& b0,
                                          const Vector& b1, const Vector& n) {
    // u runs along the first line and v lies in the plane at right angles to it. Either is zero
    // when a0 and a1 coincide or when the line runs along n, and then there is no answer.
    const Vector u = Unit(Sub(a1, a0));
    const Vector v = Unit(Cross3(u, n));
    if (Dot3(u, u) == 0.0 || Dot3(v, v) == 0.0) return std::nullopt;
    // Signed distances of b0 and b1 from the first line. With c = 2 and e = -1 the lines cross at
    // c / (c - e) = 2/3 of the way from b0 to b1; with c = 2 and e = 1 the factor is 2, which is
    // beyond b1.
    const double c = Dot3(Sub(b0, a0), v);
    const double e = Dot3(Sub(b1, a0), v);
    const bool zeroC = std::fabs(c) < 1e-9;
    const bool zeroE = std::fabs(e) < 1e-9;
    // Both points lie on the first line, so the four pairs of ends are compared. With a from 0 to
    // 10 and b from 12 to 20, the nearest ends are 10 and 12 and the result is 11.
    if (zeroC && zeroE) {
        const Vector* as[2] = {&a0, &a1};
        const Vector* bs[2] = {&b0, &b1};
        double best = -1.0;
        Vector point;
        for (const Vector* a : as)
            for (const Vector* b : bs) {
                const double d = a->Distance(*b);
                if (best < 0.0 || d < best) {
                    best = d;
                    point = a->Midpoint(*b);
                }
            }
        return point;
    }
    // Equal distances mean parallel lines, and the division below would have nothing to divide by.
    if (std::fabs(c - e) < 1e-12) return std::nullopt;
    const Vector p = AddScaled(b0, Sub(b1, b0), c / (c - e));
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return std::nullopt;
    return p;
}

// The molding being tessellated and the points the tessellator made up.
struct CapTessellation {
    // Borrowed; CapVertex asks it for texture coordinates while the polygon is being drawn.
    const BaseMolding* molding = nullptr;
    // Owns the points made by CapCombine. They must outlive gluTessEndPolygon, because the
    // tessellator hands their addresses on to CapVertex.
    std::vector<std::unique_ptr<double[]>> extra;
};

// Registered without the _DATA suffix, so GLU passes no polygon data to this callback or to
// CapEnd; CapVertex and CapCombine do receive it.
void CapBegin(GLenum type) {
    glBegin(type);
}
void CapEnd() {
    glEnd();
}
// The vertex pointer is either a slot of the coords array in BuildLists or a point from
// CapCombine; both start with x, y and z. The texture coordinate comes out as a cap's because
// BuildLists holds capFlag at 1 meanwhile.
void CapVertex(void* vertex, void* data) {
    const double* v = static_cast<const double*>(vertex);
    const auto* tess = static_cast<CapTessellation*>(data);
    const Vector p(v[0], v[1], v[2]);
    const Vector t = tess->molding->GetTextureCoordinate(p);
    glTexCoord2d(t.x, t.y);
    glVertex3dv(v);
}
// GLU calls this where contour edges cross or points merge and a new vertex is needed. The address
// returned in out must stay valid until the polygon ends.
void CapCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
    auto* tess = static_cast<CapTessellation*>(data);
    auto point = std::make_unique<double[]>(6);
    for (int i = 0; i < 3; ++i) point[i] = coords[i];
    // Profile coordinates of a made-up point are not known; the texture falls back.
    point[3] = point[4] = point[5] = 0.0;
    *out = point.get();
    // Moving the owner does not move the array, so the address already given out holds even when
    // the vector grows.
    tess->extra.push_back(std::move(point));
}

}  // namespace

// ---- life ---------------------------------------------------------------------------

BaseMolding::BaseMolding(bool skipDefaultTexture) {
    parentPlane.w = 0.0;
    lengthLabel = "Length";
    widthLabel = "Depth";
    heightLabel = "Height";
    if (BaseMoldingState* defaults = MoldingDefaults()) state.CopyFrom(*defaults);
    // The surface borrows this molding's own material member, so a texture loaded into the
    // material shows on the surface.
    surface.material = &material;
    surface.SetOwner(this);
    if (!skipDefaultTexture) {
        if (BaseControl* control = theControl()) {
            char address[BaseControl::kPathSize];
            if (control->AttachPathToDomain(kDefaultTexture, address, sizeof address))
                material.LoadFromURL(address);
        }
    }
}

// Both neighbours are made to forget this molding, or they would keep pointers to a destroyed
// object. They are marked dirty because their joined ends become free ends, which have a cap and
// no mitre.
BaseMolding::~BaseMolding() {
    DropShape();
    for (int which : {kBegin, kEnd}) {
        BaseMolding* other = GetLinked(which);
        if (!other) continue;
        if (other->linkedBegin == this) other->linkedBegin = nullptr;
        if (other->linkedEnd == this) other->linkedEnd = nullptr;
        other->MarkDirty();
    }
    linkedBegin = linkedEnd = nullptr;
    if (geometryList != Part::kNoList) glDeleteLists(geometryList, 1);
    if (edgeLines != Part::kNoList) glDeleteLists(edgeLines, 1);
    // The surface was given the same list numbers in BuildLists, so it must not keep them once the
    // lists are deleted.
    surface.faceList = Part::kNoList;
    surface.edgeList = Part::kNoList;
}

void BaseMolding::DropShape() {
    shape.reset();
}

// ---- profile ------------------------------------------------------------------------

void BaseMolding::SetShape(std::unique_ptr<ParametricShape> newShape) {
    shape = std::move(newShape);
    MarkDirty();
}

// Gives this molding a new profile kind and passes it to the neighbours, which pass it on. The
// busy flag turns back a call that returns to a molding still at work. An unknown kind is traced
// and changes nothing.
void BaseMolding::SetShapeType(int type) {
    if (busy) return;
    // A profile's loading thread hands its outline over under the render lock.
    RenderLockScope hold;
    if (type < 1 || type > 8) {
        theTrace().WriteFormat("Molding: no profile of kind %d", type);
        return;
    }
    // A molding that already has this kind keeps its shape and measures, and the walk along the
    // links stops here.
    if (shape && shape->GetType() == type) return;
    // The old shape is handed to Make and stays alive until SetShape replaces it, so a failed Make
    // leaves the molding as it was.
    std::unique_ptr<ParametricShape> made = ParametricShape::Make(type, shape.get());
    if (!made) return;
    if (type == ParametricShape::kIrregular)
        static_cast<ParametricIrregularShape*>(made.get())->SetKeepRadii(true);
    SetShape(std::move(made));
    // Integer 0 of the state records the kind; ApplyState reads it back from there.
    state.SetInteger(0, type);
    // Set after this molding's own change and before the neighbours are called, as they call back
    // through their own links.
    busy = 1;
    if (linkedBegin) linkedBegin->SetShapeType(type);
    if (linkedEnd) linkedEnd->SetShapeType(type);
    busy = 0;
}

// SetShapeType first makes the linked moldings irregular too, but the address is loaded by this
// molding alone; RebuildLinked then copies the outline to the others. A null or empty address
// changes nothing.
void BaseMolding::SetProfileFromURL(const char* url) {
    if (busy || !url || !*url) return;
    RenderLockScope hold;
    SetShapeType(ParametricShape::kIrregular);
    auto* irregular = dynamic_cast<ParametricIrregularShape*>(shape.get());
    if (!irregular) return;
    irregular->SetOwner(this);
    irregular->LoadShapeAsync(url);
    state.SetString(0, url);
    RebuildLinked();
}

// Copies this outline to each neighbour that also has an irregular profile, then lets the
// neighbour do the same for its own. Moldings still at work are skipped, which ends the walk, and
// each one reached is marked dirty at the end.
void BaseMolding::RebuildLinked() {
    if (busy) return;
    RenderLockScope hold;
    busy = 1;
    auto* mine = dynamic_cast<ParametricIrregularShape*>(shape.get());
    for (BaseMolding* other : {linkedBegin, linkedEnd}) {
        if (!other || other->busy) continue;
        auto* theirs = dynamic_cast<ParametricIrregularShape*>(other->shape.get());
        if (mine && theirs) theirs->SetOutline(*mine);
        other->RebuildLinked();
    }
    busy = 0;
    MarkDirty();
}

// Brings the molding in line with its state: doubles 0 and 1 are the two profile radii, integer 0
// the kind and string 0 the address of an irregular profile. Without a shape nothing happens, so
// the state alone does not create a first profile.
void BaseMolding::ApplyState() {
    if (!shape) return;
    // A zero or negative measure in the state is ignored by SetProfileParameter and leaves the
    // profile's own value.
    SetProfileParameter(state.GetDouble(0), 0);
    SetProfileParameter(state.GetDouble(1), 1);
    const int type = state.GetInteger(0);
    if (type == ParametricShape::kIrregular) {
        SetProfileFromURL(ParametricIrregularShape::ProfileAddress(state.GetString(0)).c_str());
    } else {
        SetShapeType(type);
    }
    MarkDirty();
}

// ---- sizes --------------------------------------------------------------------------

double BaseMolding::GetSizeZ() const {
    return GetBegin().Distance(GetEnd());
}

// Radius 1 is half the width for a centred profile and the full width otherwise: a radius of 3
// gives 6 when centred and 3 when not. SetSizeX does the reverse.
double BaseMolding::GetSizeX() const {
    if (!shape) return 0.0;
    return shape->IsWidthCentered() ? 2.0 * shape->GetRadius1() : shape->GetRadius1();
}

double BaseMolding::GetSizeY() const {
    if (!shape) return 0.0;
    return shape->IsDepthCentered() ? 2.0 * shape->GetRadius0() : shape->GetRadius0();
}

// Returns -1 for a length under 0.01 or NaN, -2 when both ends are linked and neither is free to
// move, and 0 on success.
int BaseMolding::SetSizeZ(double length) {
    if (!(std::fabs(length) >= 0.01)) return -1;
    if (linkedBegin && linkedEnd) return -2;
    const Vector d = Direction();
    // With one link the joined corner stays put and the free end moves. With none, both ends move
    // about the middle: a path from 0 to 10 set to 20 then runs from -5 to 15.
    if (linkedBegin) {
        end.position = AddScaled(GetBegin(), d, length);
    } else if (linkedEnd) {
        begin.position = AddScaled(GetEnd(), d, -length);
    } else {
        const Vector middle = GetBegin().Midpoint(GetEnd());
        begin.position = AddScaled(middle, d, -length * 0.5);
        end.position = AddScaled(middle, d, length * 0.5);
    }
    LinkNeighbours();
    MarkDirty();
    return 0;
}

// Returns -1 for a width under 0.01 or NaN, -2 without a profile, and 0 on success.
// SetProfileParameter passes the new measure to linked moldings as well, so a run keeps one width.
int BaseMolding::SetSizeX(double width) {
    if (!(width >= 0.01)) return -1;
    if (!shape) return -2;
    // A centred profile stores half the width, so 6 becomes a radius of 3.
    if (shape->IsWidthCentered()) width *= 0.5;
    SetProfileParameter(width, 1);
    LinkNeighbours();
    MarkDirty();
    return 0;
}

// Works like SetSizeX, but on parameter 0, and halves when the depth is centred.
int BaseMolding::SetSizeY(double height) {
    if (!(height >= 0.01)) return -1;
    if (!shape) return -2;
    if (shape->IsDepthCentered()) height *= 0.5;
    SetProfileParameter(height, 0);
    LinkNeighbours();
    MarkDirty();
    return 0;
}

// Index 0 is the radius behind the depth and index 1 the one behind the width. The value goes to
// this profile and then through both links; zero, negative and non-finite values are not passed to
// the shape.
void BaseMolding::SetProfileParameter(double value, int index) {
    if (!busy && value > 0.0 && std::isfinite(value)) {
        RenderLockScope hold;
        busy = 1;
        if (shape && (index == 0 || index == 1)) shape->SetParameter(index, value);
        if (linkedBegin) linkedBegin->SetProfileParameter(value, index);
        if (linkedEnd) linkedEnd->SetProfileParameter(value, index);
        busy = 0;
    }
    // By now busy is 0 again for the molding that did the work, so each molding on the way is
    // marked dirty. A call that came back to a busy one leaves it alone.
    if (!busy) MarkDirty();
}

// A factor of zero or less leaves its radius unchanged. The results go through
// SetProfileParameter, so linked moldings end up with the same measures.
void BaseMolding::ScaleProfile(double f0, double f1) {
    if (!shape) return;
    if (f0 > 0.0) SetProfileParameter(shape->GetRadius0() * f0, 0);
    if (f1 > 0.0) SetProfileParameter(shape->GetRadius1() * f1, 1);
}

// The handle is recognised by its address. True means that a measure was put in the status bar;
// the length works even without a profile.
bool BaseMolding::GetSizeText(PickableObject* handle) {
    if (handle == &begin || handle == &end) {
        ShowLengthInStatusBar("Length : ", GetSizeZ(), kNoSecondLength);
        return true;
    }
    if (!shape) return false;
    if (handle == &widthHandles[0] || handle == &widthHandles[1]) {
        ShowLengthInStatusBar("Width : ", shape->GetRadius1(), kNoSecondLength);
        return true;
    }
    if (handle == &heightHandles[0] || handle == &heightHandles[1]) {
        const double depth =
            shape->IsDepthCentered() ? 2.0 * shape->GetRadius0() : shape->GetRadius0();
        ShowLengthInStatusBar("Depth : ", depth, kNoSecondLength);
        return true;
    }
    return false;
}

// ---- side, colour, material ---------------------------------------------------------

void BaseMolding::SetInvert(bool value) {
    // This test also ends the walk along the links: the flag is changed before the neighbours are
    // called, so a call coming back finds it already set.
    if ((invert != 0) == value) return;
    invert = value ? 1 : 0;
    if (linkedBegin) linkedBegin->SetInvert(value);
    if (linkedEnd) linkedEnd->SetInvert(value);
    MarkDirty();
}

// Colours this surface and then the neighbours. In a closed ring they are reached once from each
// side, which sets the same colour twice; the walk still ends because the starting molding stays
// busy until both sides are done.
void BaseMolding::SetColor(double r, double g, double b, double a) {
    if (busy) return;
    busy = 1;
    surface.SetColor(r, g, b, a);
    MarkDirty();
    if (linkedBegin) linkedBegin->SetColor(r, g, b, a);
    if (linkedEnd) linkedEnd->SetColor(r, g, b, a);
    busy = 0;
}

// Follows the same path as SetColor, so that linked moldings share one material.
void BaseMolding::ApplyMaterialLinked(KeyDataList& keys) {
    if (busy) return;
    busy = 1;
    surface.ApplyMaterialKeys(keys, false);
    MarkDirty();
    if (linkedBegin) linkedBegin->ApplyMaterialLinked(keys);
    if (linkedEnd) linkedEnd->ApplyMaterialLinked(keys);
    busy = 0;
}

// ---- geometry -----------------------------------------------------------------------

Vector BaseMolding::Direction() const {
    // Unit vector from begin to end. When the ends are less than 0.001 apart, or a coordinate is
    // NaN, it falls back to the x axis, so callers can rely on a usable direction.
    const Vector diff = Sub(GetEnd(), GetBegin());
    const double length = std::sqrt(Dot3(diff, diff));
    if (!(length >= 0.001)) return Vector(1.0, 0.0, 0.0);
    return Scaled(diff, 1.0 / length);
}

// Sets w to 1, as the ends are points. The neighbour's copy of a shared corner is not touched
// here; LinkNeighbours does that.
void BaseMolding::SetEndPoint(int which, const Vector& p) {
    Vector q = p;
    q.w = 1.0;
    (which == kBegin ? begin : end).position = q;
    MarkDirty();
}

// x, y and z are the plane's normal and w its offset, with n · p + w = 0 for points on it. The
// normal must have unit length, because the link tests compare products of normals with cosines,
// and the point should lie in the plane.
void BaseMolding::SetParentPlane(const Vector& plane, const Vector& point) {
    parentPlane = plane;
    pointInParentPlane = point;
    pointInParentPlane.w = 1.0;
    MarkDirty();
}

// Casts a ray through the pixel, using the active window's cached matrices, and meets it with the
// parent plane. Without a window, or when unprojecting fails, the begin point is returned.
Vector BaseMolding::ScreenToParentPlane(int x, int y) const {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    Vector result = GetBegin();
    if (!window) return result;
    ViewProjection view;
    for (int i = 0; i < 4; ++i) view.viewport[i] = window->viewportCache[i];
    view.modelView = Matrix(window->modelViewCache.get());
    view.projection = Matrix(window->projectionCache.get());
    // Turns the y of the window, counted from the top, into GL's, counted from the bottom: y = 100
    // in a viewport 600 high becomes 500.
    const double wy = view.viewport[3] - y;
    Vector nearPoint;
    Vector farPoint;
    if (!view.Unproject(x, wy, 0.0, nearPoint) || !view.Unproject(x, wy, 1.0, farPoint))
        return result;
    const Vector ray = Unit(Sub(farPoint, nearPoint));
    const Vector n(parentPlane.x, parentPlane.y, parentPlane.z);
    // Cosine between the ray and the normal. Under 0.05 the ray is within about 3 degrees of the
    // plane, and the true crossing could lie very far away.
    const double along = Dot3(n, ray);
    if (std::fabs(along) < 0.05) {
        // Seen almost edge-on: the point of the plane nearest the ray across the view.
        const Vector toPlane = Sub(nearPoint, pointInParentPlane);
        return AddScaled(nearPoint, n, -Dot3(toPlane, n));
    }
    // Solves n · (near + t * ray) + w = 0. For the plane z = 0, a near point at z = 10 and a ray
    // straight down, along is -1 and t is 10.
    const double t = -(Dot3(n, nearPoint) + parentPlane.w) / along;
    return AddScaled(nearPoint, ray, t);
}

void BaseMolding::Translate(const Vector& offset) {
    begin.position = AddScaled(begin.position, offset, 1.0);
    end.position = AddScaled(end.position, offset, 1.0);
    MarkDirty();
}

void BaseMolding::ApplyOffset() {
    offsetBase = GetBegin();
    offsetApplied = 1;
}

// Until now offsetBase held the begin point saved by ApplyOffset; here it becomes that point minus
// the present one. Saved at x = 5 and now at x = 8, it ends as -3. Without a preceding ApplyOffset
// nothing changes.
void BaseMolding::RemoveOffset() {
    if (!offsetApplied) return;
    offsetBase = Sub(offsetBase, GetBegin());
    offsetApplied = 0;
}

// ---- links --------------------------------------------------------------------------

bool BaseMolding::CanLinkTo(const BaseMolding& other) const {
    // Boolean 0 of the shared defaults switches linking on; without a control there is no linking.
    BaseMoldingState* defaults = MoldingDefaults();
    if (!defaults || !defaults->GetBoolean(0)) return false;
    if (&other == this) return false;
    // Joined moldings must have the same profile, or their cut faces would not match. Irregular
    // ones are compared by address, ignoring case, and the others by their exact radii. If either
    // has no profile yet, this check is passed over.
    if (shape && other.shape) {
        if (shape->GetType() != other.shape->GetType()) return false;
        if (shape->GetType() == ParametricShape::kIrregular) {
            auto* a = static_cast<const ParametricIrregularShape*>(shape.get());
            auto* b = static_cast<const ParametricIrregularShape*>(other.shape.get());
            if (strcasecmp(a->GetUrl(), b->GetUrl()) != 0) return false;
        } else if (shape->GetRadius0() != other.shape->GetRadius0() ||
                   shape->GetRadius1() != other.shape->GetRadius1()) {
            return false;
        }
    }
    if (std::fabs(Dot3(Direction(), other.Direction())) > kParallel) return false;
    const Vector n1(parentPlane.x, parentPlane.y, parentPlane.z);
    const Vector n2(other.parentPlane.x, other.parentPlane.y, other.parentPlane.z);
    if (std::fabs(Dot3(n1, n2)) > kParallel) {
        const double a = std::fabs(Dot3(pointInParentPlane, n1));
        const double b = std::fabs(Dot3(other.pointInParentPlane, n1));
        if (std::fabs(a - b) > 0.2) return false;
    }
    return true;
}

// Finds the corner of the two paths and joins the given ends there. The refusals all come before
// LinkAt, so a false return leaves both moldings as they were.
bool BaseMolding::LinkTo(BaseMolding* other, int own, int otherEnd) {
    if (!other || other == this) return false;
    if ((own != kBegin && own != kEnd) || (otherEnd != kBegin && otherEnd != kEnd)) return false;
    // An end holds one neighbour: a second link would leave the first one pointing here.
    if (GetLinked(own) || other->GetLinked(otherEnd)) return false;
    const Vector d1 = Direction();
    const Vector d2 = other->Direction();
    if (std::fabs(Dot3(d1, d2)) > kParallel) return false;
    const Vector n1(parentPlane.x, parentPlane.y, parentPlane.z);
    const Vector n2(other->parentPlane.x, other->parentPlane.y, other->parentPlane.z);
    const double d1Offset = parentPlane.w;
    const double d2Offset = other->parentPlane.w;
    // Parent planes fall into three cases: same normal, opposite normals, and tilted against each
    // other as on two walls that meet. The first two use a crossing within one plane further down.
    if (std::fabs(Dot3(n1, n2) - 1.0) >= 0.001) {
        const bool parallelPlanes = std::fabs(Dot3(n1, n2)) > 1.0 - 0.001;
        if (!parallelPlanes) {
            // Where this molding's line meets the other's plane.
            const Vector diff = Sub(GetEnd(), GetBegin());
            // Zero when this path runs parallel to the other's plane and so does not meet it.
            const double across = Dot3(n2, diff);
            if (std::fabs(across) < 1e-12) return false;
            // Position on this path where it pierces the other's plane, as a share of its length.
            // With begin at 0, end at 10 and the plane at 15, t is 1.5, so the path is extended
            // past its end.
            const double t = Dot3(n2, Sub(other->GetBegin(), GetBegin())) / across;
            const Vector p1 = AddScaled(GetBegin(), diff, t);
            // Runs across this path within its own plane. The corner is where this line through p1
            // meets the other's path.
            const Vector along = Cross3(d1, n1);
            const auto corner = InPlaneIntersection(p1, AddScaled(p1, along, 1.0),
                                                    other->GetBegin(), other->GetEnd(), n2);
            if (!corner) return false;
            LinkAt(other, own, otherEnd, *corner);
            return true;
        }
        // Opposite normals: the same plane when the offsets cancel.
        if (!(d2Offset + d1Offset < 0.001)) return false;
    } else if (!(d2Offset - d1Offset < 0.001)) {
        return false;
    }
    // Both paths are treated as endless lines, so the ends may be lengthened or shortened to reach
    // the corner.
    const auto corner =
        InPlaneIntersection(GetBegin(), GetEnd(), other->GetBegin(), other->GetEnd(), n1);
    if (!corner) return false;
    LinkAt(other, own, otherEnd, *corner);
    return true;
}

void BaseMolding::LinkAt(BaseMolding* other, int own, int otherEnd, const Vector& corner) {
    // Like ends joined, such as begin to begin, need different invert flags, and unlike ends need
    // equal ones. Two begins with both flags 0 therefore flip this molding. This comes before
    // SetLink, so the change does not cross the new join.
    if ((own == otherEnd) != ((invert != 0) != (other->invert != 0))) SetInvert(!invert);
    Vector p = corner;
    p.w = 1.0;
    (own == kBegin ? begin : end).position = p;
    LinkNeighbours();
    // Links are kept in pairs: each molding points at the other. Unlink, the destructor and
    // LinkNeighbours rely on the pointer back.
    SetLink(own, other);
    other->SetLink(otherEnd, this);
    (otherEnd == kBegin ? other->begin : other->end).position = p;
    other->LinkNeighbours();
    MarkDirty();
    other->MarkDirty();
}

// Gives both neighbours the present position of the corner shared with them and lets them do the
// same onward. The busy flag keeps a neighbour from writing back to this molding.
void BaseMolding::LinkNeighbours() {
    if (busy) return;
    busy = 1;
    if (linkedBegin) {
        // Which end of the neighbour takes the corner depends on which of its links points back
        // here.
        BaseMolding* n = linkedBegin;
        (n->linkedBegin == this ? n->begin : n->end).position = begin.position;
        n->LinkNeighbours();
        n->MarkDirty();
    }
    if (linkedEnd) {
        BaseMolding* n = linkedEnd;
        (n->linkedEnd == this ? n->end : n->begin).position = end.position;
        n->LinkNeighbours();
        n->MarkDirty();
    }
    busy = 0;
}

// Breaks the link on both sides. The positions stay, so the two ends still touch but are drawn as
// free ends with caps. With no neighbour nothing needs redrawing.
void BaseMolding::Unlink(int which) {
    BaseMolding* other = GetLinked(which);
    SetLink(which, nullptr);
    if (!other) return;
    if (other->linkedBegin == this) other->linkedBegin = nullptr;
    if (other->linkedEnd == this) other->linkedEnd = nullptr;
    other->MarkDirty();
    MarkDirty();
}

// Turns the stored neighbour ids into links. An id of -1 means a free end and removes a link,
// while 0 leaves the end alone. A neighbour not yet in the list is passed over; the link can still
// be made when that one is read and runs this itself.
void BaseMolding::RelinkAll(LinkedList& list) {
    for (int which : {kBegin, kEnd}) {
        const int32_t id = GetLinkedId(which);
        if (id == -1) {
            Unlink(which);
            continue;
        }
        if (id == 0) continue;
        BaseMolding* current = GetLinked(which);
        if (current && (current->savedObjectId == id || static_cast<int32_t>(current->GetID()) == id))
            continue;
        for (LinkedListObject* node = list.GetHead(); node; node = node->GetNext()) {
            auto* candidate = dynamic_cast<BaseMolding*>(node);
            if (!candidate || candidate == this) continue;
            // Ids from a plan name the saved ids; ids written in this run the list ids.
            if (candidate->savedObjectId != id && static_cast<int32_t>(candidate->GetID()) != id)
                continue;
            if (current) Unlink(which);
            // The candidate's stored ids tell which of its ends belongs here: its begin if that id
            // names this molding, otherwise its end.
            const bool backAtBegin = candidate->linkedBeginId == savedObjectId ||
                                     candidate->linkedBeginId == static_cast<int32_t>(GetID());
            const int theirs = backAtBegin ? kBegin : kEnd;
            // LinkTo refuses an end already in use, so the candidate's old link has to go first,
            // just as this molding's did above.
            if (candidate->GetLinked(theirs)) candidate->Unlink(theirs);
            LinkTo(candidate, which, theirs);
            break;
        }
    }
}

// The plane that halves the corner with the neighbour at this end, or none for a free end or
// near-parallel paths.
std::optional<Vector> BaseMolding::MiterPlane(int which) const {
    const BaseMolding* other = GetLinked(which);
    if (!other) return std::nullopt;
    // Both directions are turned to point away from the corner: a path that begins there keeps its
    // direction, one that ends there is reversed. Otherwise the halving line would fall on the
    // wrong side.
    Vector a = Direction();
    if (which == kEnd) a = Scaled(a, -1.0);
    Vector b = other->Direction();
    if (other->linkedEnd == this) b = Scaled(b, -1.0);
    if (std::fabs(Dot3(a, b)) > kParallel) return std::nullopt;
    // h halves the angle and m stands upright on both paths; the cut contains both. For a = (1, 0,
    // 0) and b = (0, 1, 0), h is (0.5, 0.5, 0), m is (0, 0, 1) and q becomes (-0.707, 0.707, 0),
    // the plane x = y.
    const Vector h = Scaled(AddScaled(a, b, 1.0), 0.5);
    const Vector m = Unit(Cross3(a, b));
    Vector q = Unit(Cross3(m, h));
    // Places the plane through the corner itself, so that q · p + w = 0 there.
    q.w = -Dot3(q, GetEndPoint(which));
    return q;
}

// ---- keys ---------------------------------------------------------------------------

void BaseMolding::WriteKeyData() {
    // The element from an earlier write is owned here and replaced, so pointers into the old one
    // must not be kept.
    delete element;
    element = new KeyDataSublist("BaseMolding");
    WriteMoldingKeys(*element->GetChildren());
}

void BaseMolding::WriteMoldingKeys(KeyDataList& keys) {
    begin.position.WriteChild(keys, "begin");
    end.position.WriteChild(keys, "end");
    surface.SaveMaterial(keys, "paramSurface");
    parentPlane.WriteChild(keys, "parentPlane");
    pointInParentPlane.WriteChild(keys, "pointInParentPlane");
    keys.AddDouble("invert", invert ? 1.0 : 0.0);
    keys.AddDouble("transactionObjectId", GetObjectId());
    if (shape) shape->Save(keys);
    // The links below are written with the same kind of id as this one, so after a read a
    // neighbour's link id can be matched with savedObjectId. A free end is written as -1, which
    // RelinkAll takes as a request to unlink.
    keys.AddDouble("objectId", GetID());
    keys.AddDouble("linkedBeginId", linkedBegin ? linkedBegin->GetID() : -1.0);
    keys.AddDouble("linkedEndId", linkedEnd ? linkedEnd->GetID() : -1.0);
}

namespace {

// A 32-bit id read from keys; false for a missing or unusable value.
bool ReadId(const KeyDataList& keys, const char* key, int32_t& out) {
    double value = 0.0;
    if (!ReadFiniteDouble(keys, key, value)) return false;
    // Checked before the cast, as converting a double outside the int32_t range is undefined.
    // 12.5, -2 and 3000000000 are refused, and out keeps its former value.
    if (value < -1.0 || value > 2147483647.0 || value != std::floor(value)) {
        theTrace().WriteFormat("Molding: %s %g is not an id", key, value);
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

bool IsFiniteVector(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

}  // namespace

// Keys that are missing leave the present values alone, so a record may hold just a part of the
// molding. Relinking comes last because LinkTo works from the ends, planes and profile read before
// it.
bool BaseMolding::ReadKeyData(KeyDataList& keys) {
    Vector v;
    // Reads into a copy and takes it over when all four components are finite, so a bad value
    // cannot reach the geometry.
    auto readPoint = [&](const char* key, Vector& into) {
        if (!keys.GetSublist(key) || keys.GetSublist(key)->IsEmpty()) return;
        v = into;
        v.ReadChild(keys, key);
        if (IsFiniteVector(v)) into = v;
    };
    readPoint("begin", begin.position);
    readPoint("end", end.position);
    if (KeyDataList* material = keys.GetSublist("paramSurface"); material && !material->IsEmpty())
        surface.Load(*material);
    readPoint("parentPlane", parentPlane);
    readPoint("pointInParentPlane", pointInParentPlane);
    double value = 0.0;
    // Set directly and not through SetInvert, so reading one molding does not flip its neighbours,
    // which carry their own flag.
    if (ReadFiniteDouble(keys, "invert", value)) invert = value != 0.0 ? 1 : 0;
    if (KeyDataList* list = keys.GetSublist("shapeList"); list && !list->IsEmpty()) {
        RenderLockScope hold;
        double type = 0.0;
        if (ReadFiniteDouble(*list, "shapeType", type) && type >= 1.0 && type <= 8.0) {
            // Makes the profile of this kind if it is not already present; the list then fills in
            // its measures.
            SetShapeType(static_cast<int>(type));
            if (shape) {
                shape->Load(*list);
                if (auto* irregular = dynamic_cast<ParametricIrregularShape*>(shape.get()))
                    irregular->SetOwner(this);
            }
        } else if (shape && !list->FindElement("shapeType")) {
            // An undo record of a resize holds only the measures that changed.
            shape->Load(*list);
        } else {
            theTrace().Write("Molding: unknown profile kind");
        }
    }
    ReadId(keys, "objectId", savedObjectId);
    ReadId(keys, "linkedBeginId", linkedBeginId);
    ReadId(keys, "linkedEndId", linkedEndId);
    double id = 0.0;
    // The range is checked before the cast, and kNoTransactionId itself is not accepted as an id.
    if (ReadFiniteDouble(keys, "transactionObjectId", id) && id >= 0.0 &&
        id < static_cast<double>(kNoTransactionId))
        SetObjectId(static_cast<TransactionId>(id));
    if (BaseControl* control = theControl()) RelinkAll(control->scene);
    MarkDirty();
    return true;
}

// Appends the molding as an XML element. An irregular profile is named by its address, which is
// escaped since it may hold characters with a meaning in XML; the others take their name from the
// table.
void BaseMolding::WriteObjectInformation(std::string& buffer) {
    char text[128];
    std::snprintf(text, sizeof text, "<molding length=\"%f\" shapeType=\"", GetSizeZ());
    buffer += text;
    // Indexed by the shape type, so the order must follow the type numbers.
    static const char* const kNames[] = {"",
                                         "rectangular",
                                         "round",
                                         "triangular",
                                         "tubular",
                                         "sqaureTube",
                                         "triangularTube",
                                         "",
                                         "roundedRectangular"};
    const int type = shape ? shape->GetType() : 0;
    if (type == ParametricShape::kIrregular)
        AppendXmlEscaped(buffer, static_cast<ParametricIrregularShape*>(shape.get())->GetUrl());
    else if (type >= 1 && type <= 8)
        buffer += kNames[type];
    buffer += "\">";
    const double area = shape ? shape->ComputeArea() * GetSizeZ() : 0.0;
    material.WriteXML(buffer, "surfaceMaterial", false, area);
    buffer += "</molding>";
}

// ---- menu ---------------------------------------------------------------------------

void BaseMolding::BuildPropertyMenu(platform::Menu& menu) {
    // The base class adds its items first. The ids used here are turned into profile kinds in
    // ProcessPropertyMenu, so a new item needs a case there.
    SizeableObject::BuildPropertyMenu(menu);
    menu.AppendItem(MoldingCommand::kInvert, "Invert Molding");
    platform::Menu& shapes = menu.AppendSubmenu("Change Shape");
    shapes.AppendItem(MoldingCommand::kRectangle, "Rectangle");
    shapes.AppendItem(MoldingCommand::kRoundedRectangle, "Rounded Rectangle");
    shapes.AppendItem(MoldingCommand::kOval, "Oval (log)");
    shapes.AppendItem(MoldingCommand::kHalfOval, "Half Oval");
    shapes.AppendItem(MoldingCommand::kTriangleFlatSide, "Triangle (flat side)");
    shapes.AppendItem(MoldingCommand::kTriangleFlatBottom, "Triangle (flat bottom)");
}

bool BaseMolding::ProcessPropertyMenu(uint32_t id) {
    int type = 0;
    switch (id) {
        case kPropertiesCommand:
            ShowPropertyDialog();
            return true;
        case MoldingCommand::kInvert:
            SetInvert(!invert);
            MarkDirty();
            return true;
        case MoldingCommand::kRectangle:
            type = ParametricShape::kRect;
            break;
        case MoldingCommand::kTriangleFlatSide:
            type = ParametricShape::kTriangle;
            break;
        // Command and kind do not share names here: the half oval is kOval, the full oval is
        // kTube, and the triangle with a flat bottom is kTriangularTube.
        case MoldingCommand::kHalfOval:
            type = ParametricShape::kOval;
            break;
        case MoldingCommand::kOval:
            type = ParametricShape::kTube;
            break;
        case MoldingCommand::kSquareTube:
            type = ParametricShape::kSquareTube;
            break;
        case MoldingCommand::kTriangleFlatBottom:
            type = ParametricShape::kTriangularTube;
            break;
        case MoldingCommand::kRoundedRectangle:
            type = ParametricShape::kRoundRect;
            break;
        default:
            // Ids not handled here belong to the base class's items.
            return SizeableObject::ProcessPropertyMenu(id);
    }
    SetShapeType(type);
    MarkDirty();
    return true;
}

// ---- dialog -------------------------------------------------------------------------

void BaseMolding::ShowPropertyDialog() {
    // The undo step stays open while the dialog runs, so the changes made through OnDialogNotify
    // fall into one step.
    BeginUndoStep();
    MoldingPropertyDialog dialog(this);
    InitDialog(&dialog);
    dialog.Show();
    EndUndoStep();
}

// Fills the fields with the present profile. Vertical is radius 0 and horizontal radius 1, the
// same pairing that OnDialogNotify uses on the way back.
void BaseMolding::InitDialog(Dialog* dialog) {
    auto* molding = dynamic_cast<MoldingPropertyDialog*>(dialog);
    if (!molding || !shape) return;
    molding->SetProfile(shape->GetType());
    molding->SetVerticalRadius(shape->GetRadius0());
    molding->SetHorizontalRadius(shape->GetRadius1());
}

int BaseMolding::OnDialogNotify(Dialog* dialog, int code) {
    auto* molding = dynamic_cast<MoldingPropertyDialog*>(dialog);
    if (!molding) return SizeableObject::OnDialogNotify(dialog, code);
    // The kind comes before the measures because SetShapeType replaces the shape, and the measures
    // must land in the new one. An irregular choice does not change the kind here.
    if (molding->profile != ParametricShape::kIrregular) SetShapeType(molding->profile);
    SetProfileParameter(molding->verticalRadius, 0);
    SetProfileParameter(molding->horizontalRadius, 1);
    return 0;
}

// ---- drawing ------------------------------------------------------------------------

Vector BaseMolding::GetTextureCoordinate(const Vector& point) const {
    // Besides the point, the result depends on capFlag and currentEdge, which BuildLists sets
    // before it asks. Without profile points the coordinate is zero.
    if (!shape || shape->GetCount() <= 0) return Vector(0.0, 0.0, 0.0);
    // The point in the molding's own frame: x along the path, y across, z out of the plane.
    const Vector d = Direction();
    const Vector n(parentPlane.x, parentPlane.y, parentPlane.z);
    const Vector w = Unit(Cross3(n, d));
    const Vector rel = Sub(point, GetBegin());
    // For a normal along z and a path along x, w runs along y. The sign of z undoes the mirroring
    // done in BuildLists, so an inverted molding is looked up in the profile's own coordinates.
    Vector local(Dot3(rel, d), Dot3(rel, w), Dot3(rel, n) * (invert ? -1.0 : 1.0));
    // Caps are mapped flat, measured from the first profile point in y and z.
    if (capFlag) {
        const Vector& first = shape->GetPoints()[0];
        return Vector(local.y - first.y, local.z - first.z, 0.0);
    }
    Vector t = shape->GetTextureCoord(local, currentEdge);
    return t;
}

// Compiles both display lists from the profile, so it needs a current GL context. Render calls it
// when the rebuild flag is set.
void BaseMolding::BuildLists() {
    // The list numbers are made once and then reused; glNewList replaces the old content.
    if (geometryList == Part::kNoList) geometryList = glGenLists(1);
    if (edgeLines == Part::kNoList) edgeLines = glGenLists(1);
    surface.faceList = geometryList;
    surface.edgeList = edgeLines;
    const double length = GetSizeZ();
    const int count = shape ? shape->GetCount() : 0;
    // Nothing can be swept, so both lists are compiled empty. Otherwise the former geometry would
    // go on being drawn.
    if (length == 0.0 || count < 2) {
        glNewList(geometryList, GL_COMPILE);
        glEndList();
        glNewList(edgeLines, GL_COMPILE);
        glEndList();
        return;
    }
    const Vector d = Direction();
    const Vector n(parentPlane.x, parentPlane.y, parentPlane.z);
    const Vector w = Unit(Cross3(n, d));
    const double side = invert ? -1.0 : 1.0;
    const Vector* profile = shape->GetPoints();
    const Vector* normals = shape->GetNormals();
    const auto beginPlane = MiterPlane(kBegin);
    const auto endPlane = MiterPlane(kEnd);
    // The profile point k at one end, slid along the path onto the end's mitre plane.
    auto at = [&](int k, bool atEnd) {
        const Vector off = AddScaled(Scaled(w, profile[k].y), n, profile[k].z * side);
        Vector p = AddScaled(atEnd ? GetEnd() : GetBegin(), off, 1.0);
        const auto& plane = atEnd ? endPlane : beginPlane;
        if (plane) {
            // Near zero the path runs within the plane, and no slide along it could reach the
            // plane; the point then stays square to the end.
            const double along = Dot3(*plane, d);
            if (std::fabs(along) > 1e-9) {
                // For the cut x = y through the origin and a path along x, a profile point at (0,
                // 2, 0) gives along = -0.707 and t = 2. It moves to (2, 2, 0), which lies on the
                // cut.
                const double t = -(Dot3(*plane, p) + plane->w) / along;
                p = AddScaled(p, d, t);
            }
        }
        return p;
    };
    // Computed once and shared by sides, caps and edge lines, so these meet in exactly the same
    // points without gaps.
    std::vector<Vector> beginRing(count), endRing(count);
    for (int k = 0; k < count; ++k) {
        beginRing[k] = at(k, false);
        endRing[k] = at(k, true);
    }
    glNewList(geometryList, GL_COMPILE);
    glBegin(GL_QUADS);
    for (int i = 0; i < count; ++i) {
        // The profile is closed: with 4 points the last side joins point 3 to point 0.
        const int j = (i + 1) % count;
        // Tells GetTextureCoordinate which side of the profile the next four points belong to.
        currentEdge = i;
        const Vector normal = AddScaled(Scaled(w, normals[i].y), n, normals[i].z * side);
        glNormal3d(normal.x, normal.y, normal.z);
        const Vector quad[4] = {beginRing[i], endRing[i], endRing[j], beginRing[j]};
        for (int c = 0; c < 4; ++c) {
            // Inverting mirrors the profile through the parent plane, which reverses the winding.
            // Taking the corners backwards keeps the front faces outward.
            const Vector& q = quad[invert ? 3 - c : c];
            const Vector t = GetTextureCoordinate(q);
            glTexCoord2d(t.x, t.y);
            glVertex3d(q.x, q.y, q.z);
        }
    }
    glEnd();
    // Caps at the free ends; the profile may be concave.
    GLUtesselator* tess = gluNewTess();
    if (tess) {
        CapTessellation data;
        data.molding = this;
        gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<_GLUfuncptr>(CapBegin));
        gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<_GLUfuncptr>(CapEnd));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA,
                        reinterpret_cast<_GLUfuncptr>(CapVertex));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA,
                        reinterpret_cast<_GLUfuncptr>(CapCombine));
        // From here on GetTextureCoordinate, called through CapVertex, gives the flat mapping for
        // caps.
        capFlag = 1;
        for (int which : {kBegin, kEnd}) {
            // A linked end is closed by the neighbour's body, which meets it on the mitre plane,
            // so it gets no cap.
            if (GetLinked(which)) continue;
            const bool atEnd = which == kEnd;
            const std::vector<Vector>& ring = atEnd ? endRing : beginRing;
            const Vector normal = Scaled(d, atEnd ? 1.0 : -1.0);
            // Sized in full beforehand: GLU keeps the vertex pointers until gluTessEndPolygon, so
            // the array must not move or go away sooner.
            std::vector<double> coords(static_cast<size_t>(count) * 3);
            glNormal3d(normal.x, normal.y, normal.z);
            gluTessNormal(tess, normal.x, normal.y, normal.z);
            gluTessBeginPolygon(tess, &data);
            gluTessBeginContour(tess);
            for (int c = 0; c < count; ++c) {
                // The two caps face opposite ways, so one ring is walked backwards to give both
                // the same winding as seen from outside.
                const int k = atEnd ? count - 1 - c : c;
                double* v = &coords[static_cast<size_t>(c) * 3];
                v[0] = ring[k].x;
                v[1] = ring[k].y;
                v[2] = ring[k].z;
                // The same pointer serves as the position and as the vertex data that CapVertex
                // receives.
                gluTessVertex(tess, v, v);
            }
            gluTessEndContour(tess);
            gluTessEndPolygon(tess);
        }
        // Must be cleared, or texture coordinates for the sides would be computed as for a cap in
        // the next build.
        capFlag = 0;
        gluDeleteTess(tess);
    }
    glEndList();
    glNewList(edgeLines, GL_COMPILE);
    glBegin(GL_LINES);
    // Three lines for each profile point: one along the path and one in each end ring, so a
    // profile of 4 points gives 12 lines.
    for (int k = 0; k < count; ++k) {
        const int j = (k + 1) % count;
        glVertex3d(beginRing[k].x, beginRing[k].y, beginRing[k].z);
        glVertex3d(endRing[k].x, endRing[k].y, endRing[k].z);
        glVertex3d(beginRing[k].x, beginRing[k].y, beginRing[k].z);
        glVertex3d(beginRing[j].x, beginRing[j].y, beginRing[j].z);
        glVertex3d(endRing[k].x, endRing[k].y, endRing[k].z);
        glVertex3d(endRing[j].x, endRing[j].y, endRing[j].z);
    }
    glEnd();
    glEndList();
}

void BaseMolding::Render() {
    if (!shape) return;
    BaseControl* control = theControl();
    if (control) {
        SceneView* view = control->GetCurrentView();
        // The view's state can hide moldings as a kind. This return comes before glPushName, so
        // the name stack stays balanced.
        if (view && (view->GetRenderState().GetInt64(0) & TypeBit::kMolding)) return;
    }
    SetStencilForSelection();
    // The name covers the body and the handles, so a pick on either one leads back to this
    // molding.
    glPushName(GetPickName());
    if (rebuild) {
        BuildLists();
        rebuild = 0;
    }
    {
        // In a light pass the surface takes the pass's light as every surface does: drawn
        // without it, it showed whatever the pass left set up (the light's vector as a
        // colour, a normal map) in place of its own material.
        ProjectedLightScope light;
        surface.Render(false);
    }
    if (IsSelected()) DrawHandles();
    glPopName();
}

void BaseMolding::DrawHandles() {
    BaseControl* control = theControl();
    // Boolean 15 of the global state switches the handles off.
    if (!control || control->globalState.GetBoolean(15)) return;
    auto sphere = [&](OutlinePoint& handle, const Vector& at, double r, double g, double b) {
        // Pushed on top of the molding's name, so a hit reports both the molding and the handle
        // that was struck.
        glPushName(handle.GetPickName());
        glColor4d(r, g, b, 0.5);
        glPushMatrix();
        glTranslated(at.x, at.y, at.z);
        control->DrawSelectionSphere(kHandleRadius);
        glPopMatrix();
        glPopName();
    };
    sphere(begin, GetBegin(), 1, 0, 0);
    sphere(end, GetEnd(), 1, 0, 0);
    if (!shape) return;
    const Vector d = Direction();
    const Vector n(parentPlane.x, parentPlane.y, parentPlane.z);
    const Vector across = Unit(Cross3(n, d));
    const Vector middle = GetBegin().Midpoint(GetEnd());
    const double r0 = shape->GetRadius0();
    const double r1 = shape->GetRadius1();
    // The blue handles sit radius 1 to either side of the path's middle.
    sphere(widthHandles[0], AddScaled(middle, across, r1), 0, 0, 1);
    sphere(widthHandles[1], AddScaled(middle, across, -r1), 0, 0, 1);
    const Vector top = AddScaled(middle, n, r0);
    if (shape->GetType() != ParametricShape::kIrregular) sphere(heightHandles[0], top, 0, 1, 0);
    const bool centred = shape->IsDepthCentered();
    // With a radius 0 of 2, the green handle is 2 above the middle and the lift handle 10 above
    // it. The line to the lift handle starts at the top, or 8 below the middle for a centred
    // profile.
    const Vector beyond = AddScaled(top, n, r0 + 6.0);
    const Vector lineStart = centred ? AddScaled(middle, n, -r0 - 6.0) : top;
    glColor4d(1, 0, 1, 0.5);
    glBegin(GL_LINES);
    glVertex3d(lineStart.x, lineStart.y, lineStart.z);
    glVertex3d(beyond.x, beyond.y, beyond.z);
    glEnd();
    // This handle belongs to the control and not to the molding, so its pick name is the same
    // whichever molding shows it.
    glPushName(control->liftHandle.GetPickName());
    glColor4d(1, 0, 1, 0.5);
    glPushMatrix();
    glTranslated(beyond.x, beyond.y, beyond.z);
    control->DrawSelectionSphere(kHandleRadius);
    glPopMatrix();
    glPopName();
    // Only a profile centred in depth reaches below the parent plane by radius 0, so only it gets
    // a second height handle.
    if (centred) sphere(heightHandles[1], AddScaled(middle, n, -r0), 0, 1, 0);
}
