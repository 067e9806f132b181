// Stair geometry: the steps, the top riser, the stringers, the flat outline with its
// handles, texture coordinates and the support walls.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "building/Stairs.h"
#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "model/SceneView.h"
#include "render/LightSource.h"

namespace {

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector AddScaled(const Vector& a, const Vector& b, double s) {
    return Vector(a.x + b.x * s, a.y + b.y * s, a.z + b.z * s);
}

Vector Mid(const Vector& a, const Vector& b) {
    return Vector((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5);
}

// A vector of zero or non-finite length comes back unscaled instead of being divided by zero; w is
// set to 1 in either case.
Vector Unit(Vector v) {
    const double length = v.Length();
    if (length > 0.0 && std::isfinite(length)) v.Scale(1.0 / length);
    v.w = 1.0;
    return v;
}

// sqrt of a squared length less a square, never of a negative number.
double ClampedRoot(double squared, double less) {
    const double value = squared - less * less;
    return value > 0.0 ? std::sqrt(value) : 0.0;
}

// The texture coordinate goes first, because glVertex takes whatever coordinate is current when it
// is called.
void EmitVertex(const Vector& p, const Vector& uv) {
    glTexCoord2d(uv.x, uv.y);
    glVertex3d(p.x, p.y, p.z);
}

// Where the line through `through` along `perp` crosses the side a-b; false when it runs
// parallel or meets the side's line outside the side.
bool CrossSide(const Vector& a, const Vector& b, const Vector& through, const Vector& perp,
               bool limited, Vector& out) {
    const Vector e = Sub(b, a);
    // Solves a + t*e = through + s*perp in plan, x and z alone. With perp (0,0,1), a side from x 0
    // to x 10 and through at x 4, denom is -10 and t is -4 / -10 = 0.4. The parallel test scales
    // with the side's length, since e is not normalised.
    const double denom = e.z * perp.x - e.x * perp.z;
    if (std::fabs(denom) < 0.0001) return false;
    const double t = ((a.x - through.x) * perp.z - (a.z - through.z) * perp.x) / denom;
    // With limited false the side counts as an endless line, so t below 0 or above 1 is accepted
    // and the point lies on its extension.
    if (limited && (t < 0.0 || t > 1.0)) return false;
    out = AddScaled(a, e, t);
    // The height comes from the caller's point, not from the side, so an outline at floor level
    // still gives points at tread level.
    out.y = through.y;
    return true;
}

// Rebuilds the part's faces (and, when given, its lines, which the plan views draw in
// black around the faces) while dirty, then draws the part.
void CompileOrCall(Part& part, bool dirty, const std::function<void()>& faces,
                   const std::function<void()>& lines = nullptr) {
    // The list numbers are made once per part and then refilled. The caller owns the dirty flag
    // and must clear it itself, after the last part that depends on it.
    if (dirty || part.faceList == Part::kNoList) {
        if (part.faceList == Part::kNoList) part.faceList = glGenLists(1);
        // GL_COMPILE records without drawing, so the part appears through the Render call below,
        // on a rebuild as well. The callbacks run before this function returns, which lets them
        // capture the caller's locals by reference.
        glNewList(part.faceList, GL_COMPILE);
        faces();
        glEndList();
        if (lines) {
            if (part.edgeList == Part::kNoList) part.edgeList = glGenLists(1);
            glNewList(part.edgeList, GL_COMPILE);
            lines();
            glEndList();
        }
    }
    part.Render(false);
}

// A closed outline as separate lines, each side from point i to point i+1. (Not a line
// loop: a loop whose side the view sees end on, as the Blueprint sees a riser's vertical
// sides, brings the software renderer's picking down.)
void LoopLines(const Vector* points, int count) {
    glBegin(GL_LINES);
    for (int i = 0; i < count; ++i) {
        const Vector& a = points[i];
        // The modulo joins the last point back to the first.
        const Vector& b = points[(i + 1) % count];
        glVertex3d(a.x, a.y, a.z);
        glVertex3d(b.x, b.y, b.z);
    }
    glEnd();
}

void QuadLines(const Vector (&quad)[4]) {
    LoopLines(quad, 4);
}

}  // namespace

// ---- StairPart ------------------------------------------------------------------------

StairPart::StairPart(Stairs* owner, int index) : Part(owner), stairs(owner), index(index) {}

// Copies this part's material values to the part with the same index in the stair's steps. An
// index that Step::PartAt does not know yields null and is passed over.
void StairPart::PassMaterialToSteps() {
    if (!stairs || !material) return;
    for (LinkedListObject* node = stairs->GetSteps().GetHead(); node; node = node->GetNext()) {
        Part* part = static_cast<Step*>(node)->PartAt(index);
        // Steps made over the stair's materials share them already.
        if (!part || !part->material || part->material == material) continue;
        // Writing to key data and reading it back copies the values, so a step's part that has its
        // own material object keeps that object.
        KeyDataList copy;
        material->WriteKeyData(copy);
        part->material->ReadKeyData(*copy.GetSublist("Material"), false);
    }
}

// The base class runs first here and in the setters below, so that the steps receive the new
// material and not the one before the change.
void StairPart::Load(KeyDataList& keys) {
    Part::Load(keys);
    PassMaterialToSteps();
}

void StairPart::SetColor(double r, double g, double b, double a) {
    Part::SetColor(r, g, b, a);
    PassMaterialToSteps();
}

void StairPart::SetMaterialVector(const Vector& v) {
    Part::SetMaterialVector(v);
    PassMaterialToSteps();
}

bool StairPart::ProcessPropertyMenu(uint32_t id) {
    const bool handled = Part::ProcessPropertyMenu(id);
    // Relies on the rotate commands having ids that run without strangers between these two. The
    // steps are updated whatever the base class returned.
    if (id >= PartCommand::kRotateMaterial45Clockwise && id <= PartCommand::kRotateMaterial180)
        PassMaterialToSteps();
    return handled;
}

// ---- Step -----------------------------------------------------------------------------

Step::Step(const StepParameters* parameters) : params(parameters) {
    // Both arrays run in the order surface, edge, riser, which PartAt numbers 1 to 3. The step
    // takes over the stair parts' material pointers, or null where there are no parameters or no
    // such part.
    Part* parts[3] = {&surface, &edge, &riser};
    StairPart* shared[3] = {params ? params->surface : nullptr, params ? params->edge : nullptr,
                            params ? params->riser : nullptr};
    for (int i = 0; i < 3; ++i) {
        parts[i]->SetOwner(this);
        parts[i]->material = shared[i] ? shared[i]->material : nullptr;
    }
}

Step::~Step() = default;

// The numbers start at 1 and must match the index given to the stair's own parts, because
// PassMaterialToSteps looks its target up here.
Part* Step::PartAt(int i) {
    switch (i) {
        case 1: return &surface;
        case 2: return &edge;
        case 3: return &riser;
        default: return nullptr;
    }
}

// The outlines hold the coordinates that go into the display lists, so moving them makes the lists
// stale.
void Step::Translate(const Vector& offset) {
    treadOutline.Translate(offset.x, offset.y, offset.z);
    riserOutline.Translate(offset.x, offset.y, offset.z);
    dirty = true;
}

// Works out tread i from where its front and back lines cut the stair's outline, then fits the
// profile into that space. Steps count from 1; a bad index or a missing profile leaves the earlier
// outlines as they were.
void Step::Build(const Outline& stairOutline, const Vector& start, int i) {
    if (!params || !params->profile || i < 1) return;
    const Vector& d = params->direction;
    const Vector perp(-d.z, 0.0, d.x);
    const double depth = params->stepDepth;
    // Tread i lies i depths along the run and i heights up. With depth 10, height 7, direction
    // (1,0,0) and start at the origin, tread 2 has its front at (20,14,0) and its back at
    // (30,14,0).
    const Vector front(start.x + i * depth * d.x, start.y + i * params->stepHeight,
                       start.z + i * depth * d.z);
    const Vector back(front.x + depth * d.x, front.y, front.z + depth * d.z);

    const int count = stairOutline.GetPrimaryCount();
    const OutlinePoint* corners = stairOutline.GetPrimaryPoints();
    Vector hits[2][2];
    int found = 0;
    for (int k = 0; k < count && found < 2; ++k) {
        const Vector& a = corners[(k + count - 1) % count].position;
        const Vector& b = corners[k].position;
        Vector nearPoint, farPoint;
        // The front line has to cut the side itself, while the back line may meet its extension. A
        // tread whose back reaches past the end of a side therefore still gets a far point.
        if (!CrossSide(a, b, front, perp, true, nearPoint)) continue;
        if (!CrossSide(a, b, back, perp, false, farPoint)) continue;
        hits[found][0] = nearPoint;
        hits[found][1] = farPoint;
        ++found;
    }
    // Cleared before the count is tested, so a step that no longer fits the outline does not keep
    // its old tread.
    treadOutline.Clear();
    riserOutline.Clear();
    dirty = true;
    // A tread line that does not cross the outline twice makes no tread.
    if (found < 2) return;
    const Vector& B = hits[0][0];
    const Vector& C = hits[0][1];
    const Vector& E = hits[1][0];
    const Vector& F = hits[1][1];
    // C and E are opposite corners, as are F and B, so the diagonal squared less the depth squared
    // gives the width squared. For a diagonal squared of 1396 and depth 10 that is the root of
    // 1296, 36. On slanting sides the two diagonals differ and the larger width is used.
    const double w = std::max(ClampedRoot(Sub(C, E).Dot(Sub(C, E)), depth),
                              ClampedRoot(Sub(F, B).Dot(Sub(F, B)), depth));
    const Vector frontMid = Mid(B, E);
    // Half the sideways drift between the middle of the front line and that of the back line.
    // Where the back lies 4 further along perp, the tread is centred 2 along; with straight sides
    // k is 0.
    const double k = Sub(Mid(C, F), frontMid).Dot(perp) * 0.5;
    const Vector M = AddScaled(frontMid, perp, k);

    const Outline& profile = *params->profile;
    // Profile points past kMaxProfileNodes are ignored.
    const int nodes = std::min(profile.GetPrimaryCount(), kMaxProfileNodes);
    const double overhang = params->stepOverhang;
    for (int n = 0; n < nodes; ++n) {
        const Vector& p = profile.GetPrimaryPoints()[n].position;
        // Profile x counts in half widths and with its sign turned: for w 36, x = 1 lands 18
        // against perp and x = -1 lands 18 along it.
        const double across = -p.x * w / 2.0;
        // Profile z runs from the nosing at 0 to the back line at 1. With depth 10 and overhang 1
        // that is from -1 to 10, so the overhang lengthens the tread at the front and leaves the
        // back in place.
        Vector tread(M.x - overhang * d.x + across * perp.x + p.z * (depth + overhang) * d.x,
                     front.y,
                     M.z - overhang * d.z + across * perp.z + p.z * (depth + overhang) * d.z);
        // The riser outline leaves the overhang out, so the risers stand back under the nosing.
        Vector block(M.x + across * perp.x + p.z * depth * d.x, front.y,
                     M.z + across * perp.z + p.z * depth * d.z);
        // Node order follows the profile. The top riser, the stringers and the support walls take
        // node 0, and the first two also the last node, as the tread's corners, so a change of
        // profile order moves them too.
        treadOutline.InsertPoint(tread, n, false);
        riserOutline.InsertPoint(block, n, false);
    }
    treadOutline.SetNormal(Vector(0.0, 1.0, 0.0));
    riserOutline.SetNormal(treadOutline.normal);
    MarkDirty();
}

// The mapping depends on the mode in drawing, which the draw methods set first: 2 for the edge
// band, 3 for risers, otherwise the flat tread faces.
Vector Step::TextureCoordinate(const Vector& p, const OutlineEdge* side) const {
    const int count = treadOutline.GetPrimaryCount();
    if (!params || count == 0) return Vector(0, 0, 0);
    const OutlinePoint* nodes = treadOutline.GetPrimaryPoints();
    const Vector& d = params->direction;
    const Vector perp(-d.z, 0.0, d.x);
    if (drawing == 2) {
        const OutlineEdge* edgeObject = side ? side : currentEdge;
        for (int k = 0; edgeObject && k < count; ++k) {
            if (nodes[k].edge != edgeObject) continue;
            // On the edge band u is the height above the tread's middle plane and v the distance
            // from node k back towards the node before it. A point half a unit above node k gets
            // (0.5, 0).
            const Vector e = Unit(Sub(nodes[(k + count - 1) % count].position, nodes[k].position));
            const Vector q = Sub(p, nodes[k].position);
            return Vector(q.y, q.Dot(e), 0.0);
        }
        return Vector(0, 0, 0);
    }
    // Measured in plan from node 0, across the run for u and along it for v, so the texture
    // travels and turns with the tread.
    const Vector q(p.x - nodes[0].position.x, 0.0, p.z - nodes[0].position.z);
    Vector uv(q.Dot(perp), q.Dot(d), 0.0);
    // Adding the two plan distances gives u a change both on a front riser, where the distance
    // along is constant, and on a side one, where the distance across is. v is the plain height,
    // so the pattern carries on from step to step.
    if (drawing == 3) uv = Vector(uv.x + uv.y, p.y, 0.0);
    return uv;
}

// Render has already checked params, which the draw methods use without a test of their own.
void Step::DrawSurface() {
    const int count = treadOutline.GetPrimaryCount();
    const OutlinePoint* n = treadOutline.GetPrimaryPoints();
    const double half = params->stepThickness * 0.5;
    drawing = 1;
    // The name pushed is that of the stair's shared part, not of this step's. It is recorded in
    // the list, and the pop below must keep the same condition or the name stack goes out of
    // balance.
    if (params->surface) glPushName(params->surface->GetPickName());
    glNormal3d(0.0, 1.0, 0.0);
    glBegin(GL_POLYGON);
    for (int i = 0; i < count; ++i) {
        Vector p = n[i].position;
        p.y += half;
        EmitVertex(p, TextureCoordinate(p, nullptr));
    }
    glEnd();
    glNormal3d(0.0, -1.0, 0.0);
    glBegin(GL_POLYGON);
    // The underside is walked backwards so that its winding is opposite to the top's and its front
    // face looks down.
    for (int i = count - 1; i >= 0; --i) {
        Vector p = n[i].position;
        p.y -= half;
        EmitVertex(p, TextureCoordinate(p, nullptr));
    }
    glEnd();
    if (params->surface) glPopName();
}

void Step::DrawSurfaceLines() {
    const int count = treadOutline.GetPrimaryCount();
    const OutlinePoint* n = treadOutline.GetPrimaryPoints();
    const double half = params->stepThickness * 0.5;
    std::vector<Vector> loop(static_cast<size_t>(count));
    // One loop at the top face and one at the underside, half a thickness to either side of the
    // outline's height.
    for (double lift : {half, -half}) {
        for (int i = 0; i < count; ++i)
            loop[i] = Vector(n[i].position.x, n[i].position.y + lift, n[i].position.z);
        LoopLines(loop.data(), count);
    }
}

void Step::DrawEdgeLines() {
    const int count = treadOutline.GetPrimaryCount();
    const OutlinePoint* n = treadOutline.GetPrimaryPoints();
    const double half = params->stepThickness * 0.5;
    for (int k = 0; k < count; ++k) {
        const Vector& a = n[(k + count - 1) % count].position;
        const Vector& b = n[k].position;
        // The same four corners as in DrawEdges, so the lines lie on the borders of the drawn
        // faces.
        QuadLines({Vector(a.x, a.y - half, a.z), Vector(b.x, b.y - half, b.z),
                   Vector(b.x, b.y + half, b.z), Vector(a.x, a.y + half, a.z)});
    }
}

void Step::DrawRiserLines() {
    const int count = riserOutline.GetPrimaryCount();
    const OutlinePoint* n = riserOutline.GetPrimaryPoints();
    // Heights count from this step's own tread. With height 7 and thickness 1 a riser reaches from
    // -0.5, the tread's underside, down to -7, the middle plane of the tread below, which hides
    // its lower edge.
    const double top = -params->stepThickness * 0.5;
    const double bottom = -params->stepHeight;
    for (int k = 0; k < count; ++k) {
        const Vector& a = n[(k + count - 1) % count].position;
        const Vector& b = n[k].position;
        QuadLines({Vector(a.x, a.y + bottom, a.z), Vector(b.x, b.y + bottom, b.z),
                   Vector(b.x, b.y + top, b.z), Vector(a.x, a.y + top, a.z)});
    }
}

void Step::DrawEdges() {
    const int count = treadOutline.GetPrimaryCount();
    const OutlinePoint* n = treadOutline.GetPrimaryPoints();
    const double half = params->stepThickness * 0.5;
    drawing = 2;
    // The tread's edge band is black over its material: in 3D every nosing shows as a
    // dark line, however alike the light makes the treads and the risers.
    glColor3d(0.0, 0.0, 0.0);
    for (int k = 0; k < count; ++k) {
        const Vector& a = n[(k + count - 1) % count].position;
        const Vector& b = n[k].position;
        const Vector e = Sub(b, a);
        const Vector normal = Unit(Vector(-e.z, 0.0, e.x));
        currentEdge = n[k].edge;
        // Two names go on the stack, the side's and then the edge part's. A side without an edge
        // object pushes 0, so the depth stays the same and the pop below fits.
        glPushName(n[k].edge ? const_cast<OutlineEdge*>(n[k].edge)->GetPickName() : 0);
        if (params->edge) glPushName(params->edge->GetPickName());
        glNormal3d(normal.x, normal.y, normal.z);
        glBegin(GL_QUADS);
        const Vector quad[4] = {Vector(a.x, a.y - half, a.z), Vector(b.x, b.y - half, b.z),
                                Vector(b.x, b.y + half, b.z), Vector(a.x, a.y + half, a.z)};
        for (const Vector& p : quad) EmitVertex(p, TextureCoordinate(p, currentEdge));
        glEnd();
        if (params->edge) glPopName();
        glPopName();
    }
    currentEdge = nullptr;
}

void Step::DrawRisers() {
    const int count = riserOutline.GetPrimaryCount();
    const OutlinePoint* n = riserOutline.GetPrimaryPoints();
    const double top = -params->stepThickness * 0.5;
    const double bottom = -params->stepHeight;
    // Selects the riser mapping in TextureCoordinate; it has to be set before the first vertex.
    drawing = 3;
    if (params->riser) glPushName(params->riser->GetPickName());
    for (int k = 0; k < count; ++k) {
        const Vector& a = n[(k + count - 1) % count].position;
        const Vector& b = n[k].position;
        const Vector e = Sub(b, a);
        const Vector normal = Unit(Vector(-e.z, 0.0, e.x));
        glNormal3d(normal.x, normal.y, normal.z);
        glBegin(GL_QUADS);
        const Vector quad[4] = {Vector(a.x, a.y + bottom, a.z), Vector(b.x, b.y + bottom, b.z),
                                Vector(b.x, b.y + top, b.z), Vector(a.x, a.y + top, a.z)};
        for (const Vector& p : quad) EmitVertex(p, TextureCoordinate(p, nullptr));
        glEnd();
    }
    if (params->riser) glPopName();
}

// Draws the three parts, refilling their lists first if the step is dirty. A step without a tread
// returns early and stays dirty.
void Step::Render() {
    if (!params || !HasTread()) return;
    glPushMatrix();
    glTranslated(position.x, position.y, position.z);
    glColor4d(1.0, 1.0, 1.0, 1.0);
    CompileOrCall(surface, dirty, [this] { DrawSurface(); }, [this] { DrawSurfaceLines(); });
    CompileOrCall(edge, dirty, [this] { DrawEdges(); }, [this] { DrawEdgeLines(); });
    // DrawEdges records black into its list, so white is set again before the risers.
    glColor4d(1.0, 1.0, 1.0, 1.0);
    if (params->showRiser) {
        glPushAttrib(GL_ENABLE_BIT);
        // The risers are single sheets, so culling is switched off to show them from behind too;
        // the attribute pop brings the old setting back.
        glDisable(GL_CULL_FACE);
        CompileOrCall(riser, dirty, [this] { DrawRisers(); }, [this] { DrawRiserLines(); });
        glPopAttrib();
    }
    drawing = 0;
    // The three parts share this one flag, so it may be cleared only after the last of them has
    // been compiled.
    dirty = false;
    rebuild = 0;
    glPopMatrix();
}

// ---- Stairs: drawing ----------------------------------------------------------------

Vector Stairs::TextureCoordinates(const Vector& point) const {
    // Measured from the stair's start, so the pattern moves with the stair. textureU must have
    // been set by DrawStringerBeam for the beam in hand.
    const Vector q = Sub(point, start);
    const Vector& d = params.direction;
    Vector axis(-d.z, 0.0, d.x);
    // t is textureU turned a quarter about the horizontal axis across the run, so the two span the
    // upright plane of the beam's large faces.
    Vector t = textureU;
    t.RotateAboutAxis(M_PI / 2.0, axis);
    if (!stringerFaces) return Vector(q.Dot(t), q.Dot(textureU), 0.0);
    Vector n;
    n.Cross(textureU, t);
    n = Unit(n);
    // For the narrow faces u is the distance across the beam. v is the length of what remains of q
    // once that part is taken off, the distance from the start within the beam's plane.
    const double s = q.Dot(n);
    return Vector(s, Sub(q, Vector(n.x * s, n.y * s, n.z * s)).Length(), 0.0);
}

// Closes the stair above the last tread, which has no following step to bring a riser. It borrows
// that step's outline and texture mapping.
void Stairs::DrawTopRiser() {
    Step* last = static_cast<Step*>(steps.GetTail());
    if (!last || !last->HasTread()) return;
    const Outline& tread = last->GetTreadOutline();
    const Vector a = tread.GetPrimaryPoints()[0].position;
    const Vector b = tread.GetPrimaryPoints()[tread.GetPrimaryCount() - 1].position;
    const double h = params.stepHeight;
    const double lift = -params.stepThickness * 0.5;
    // One full step height from the last tread's underside: with height 7 and thickness 1, from
    // -0.5 to 6.5 about the tread's height.
    const Vector quad[4] = {Vector(a.x, a.y + lift, a.z), Vector(b.x, b.y + lift, b.z),
                            Vector(b.x, b.y + lift + h, b.z), Vector(a.x, a.y + lift + h, a.z)};
    CompileOrCall(
        riserPart, rebuild != 0 || topRiserList == Part::kNoList,
        [&] {
            // Named by the riser part, which names itself when it draws its list.
            last->drawing = 3;
            glNormal3d(-params.direction.x, 0.0, -params.direction.z);
            glBegin(GL_QUADS);
            for (const Vector& p : quad) EmitVertex(p, last->TextureCoordinate(p, nullptr));
            glEnd();
            last->drawing = 0;
        },
        [&] { QuadLines(quad); });
    // Remembered so that later calls without a rebuild do not fill the list again.
    topRiserList = riserPart.faceList;
}

// Draws the narrow faces that join the beam's two large ones, a quad for each side of the section,
// stretched half a thickness to either side of it.
void Stairs::DrawStringerSides(const Vector section[4], const Vector& perp) {
    const double half = stringerThickness * 0.5;
    stringerFaces = true;
    for (int i = 0; i < 4; ++i) {
        const Vector& a = section[i];
        const Vector& b = section[(i + 1) % 4];
        const Vector quad[4] = {AddScaled(a, perp, -half), AddScaled(b, perp, -half),
                                AddScaled(b, perp, half), AddScaled(a, perp, half)};
        Vector normal;
        // Taken from the quad itself, because the sides of the section may be level, upright or
        // sloping.
        normal.Cross(Sub(quad[1], quad[0]), Sub(quad[3], quad[0]));
        normal = Unit(normal);
        glNormal3d(normal.x, normal.y, normal.z);
        glBegin(GL_QUADS);
        for (const Vector& p : quad) EmitVertex(p, TextureCoordinates(p));
        glEnd();
    }
    stringerFaces = false;
}

void Stairs::DrawStringerBeam(const Vector section[4]) {
    const Vector& d = params.direction;
    const Vector perp(-d.z, 0.0, d.x);
    const double half = stringerThickness * 0.5;
    // Corners 1 and 2 bound the lower side, which in an ordinary segment slopes with the stair, so
    // the texture runs along the slope. It must be set before the first TextureCoordinates call.
    textureU = Unit(Sub(section[2], section[1]));
    glNormal3d(-perp.x, 0.0, -perp.z);
    glBegin(GL_POLYGON);
    // Walked backwards so that the two large faces wind opposite ways and both face outward.
    for (int i = 3; i >= 0; --i) {
        const Vector p = AddScaled(section[i], perp, -half);
        EmitVertex(p, TextureCoordinates(p));
    }
    glEnd();
    glNormal3d(perp.x, 0.0, perp.z);
    glBegin(GL_POLYGON);
    for (int i = 0; i < 4; ++i) {
        const Vector p = AddScaled(section[i], perp, half);
        EmitVertex(p, TextureCoordinates(p));
    }
    glEnd();
    DrawStringerSides(section, perp);
}

void Stairs::DrawStringerSegment(const Vector left[4], const Vector right[4]) {
    Vector middle[4], quarter[4], threeQuarter[4];
    // Halving twice gives the places between: with the left corner at 0 across and the right at
    // 36, the beams stand at 9, 18 and 27.
    for (int i = 0; i < 4; ++i) {
        middle[i] = Mid(left[i], right[i]);
        quarter[i] = Mid(left[i], middle[i]);
        threeQuarter[i] = Mid(middle[i], right[i]);
    }
    if (showLeftStringer) DrawStringerBeam(left);
    if (showRightStringer) DrawStringerBeam(right);
    if (showMiddleStringer) DrawStringerBeam(middle);
    if (showQuarterStringer) DrawStringerBeam(quarter);
    if (show3QuarterStringer) DrawStringerBeam(threeQuarter);
}

// Puts the whole set of stringers into one list, one segment for each pair of neighbouring steps
// that both have treads. Hidden stringers return before anything is compiled.
void Stairs::BuildStringers() {
    if (!showStringers) return;
    CompileOrCall(stringerPart, rebuild != 0, [this] {
        const Vector& d = params.direction;
        const Vector perp(-d.z, 0.0, d.x);
        const double h = params.stepHeight, t = params.stepThickness, st = stringerThickness;
        bool first = true;
        glPushName(stringerPart.GetPickName());
        for (LinkedListObject* node = steps.GetHead(); node && node->GetNext();
             node = node->GetNext()) {
            auto* current = static_cast<Step*>(node);
            auto* next = static_cast<Step*>(node->GetNext());
            if (!current->HasTread() || !next->HasTread()) continue;
            auto section = [&](const Vector& here, const Vector& there, double side, Vector out[4]) {
                // The beam reaches half its thickness to either side of its section, so the
                // section moves by that half and one face comes flush with the tread's corner.
                // side turns the shift round for the right stringer.
                const Vector o(0.25 * d.x + side * (st / 2.0) * perp.x, 0.0,
                               0.25 * d.z + side * (st / 2.0) * perp.z);
                // The top lies at the underside of the next tread. With height 7, thickness 1 and
                // this tread at 14, the top is at 20.5 and the lower corners are at 6.5 and 13.5.
                // The next segment starts its lower side at 13.5 as well, so the undersides join.
                out[0] = Vector(here.x + o.x, here.y + h - t / 2.0, here.z + o.z);
                out[1] = Vector(out[0].x, out[0].y - 2.0 * h, out[0].z);
                out[3] = Vector(there.x + o.x, out[0].y, there.z + o.z);
                out[2] = Vector(out[3].x, out[3].y - h, out[3].z);
            };
            const Outline& a = current->GetTreadOutline();
            const Outline& b = next->GetTreadOutline();
            Vector left[4], right[4];
            section(a.GetPrimaryPoints()[0].position, b.GetPrimaryPoints()[0].position, 1.0, left);
            section(a.GetPrimaryPoints()[a.GetPrimaryCount() - 1].position,
                    b.GetPrimaryPoints()[b.GetPrimaryCount() - 1].position, -1.0, right);
            DrawStringerSegment(left, right);
            if (first) {
                first = false;
                // Makes one more section, a level block one step deep below the first tread. For a
                // first tread at 7, height 7 and thickness 1 it reaches from -0.5 to 6.5, that
                // tread's underside.
                auto bottom = [&](Vector s[4]) {
                    // The old corner and height are copied out first, because the assignments
                    // below overwrite the array they come from.
                    const Vector oldB = s[1];
                    const double top = s[2].y;
                    const Vector ahead = AddScaled(oldB, d, -params.stepDepth);
                    s[0] = Vector(ahead.x, top, ahead.z);
                    s[1] = ahead;
                    s[2] = oldB;
                    s[3] = Vector(oldB.x, top, oldB.z);
                };
                bottom(left);
                bottom(right);
                DrawStringerSegment(left, right);
            }
        }
        glPopName();
    });
}

void Stairs::DrawOutline() {
    BaseControl* control = theControl();
    if (control && (control->globalState.GetBoolean(15) || control->globalState.GetBoolean(17)))
        return;
    const int count = outline.GetPrimaryCount();
    // The returns come before glPushAttrib, so they leave no unmatched push behind.
    if (count < 3) return;
    const OutlinePoint* n = outline.GetPrimaryPoints();
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glColor3d(0.7, 0.7, 0.7);
    // The list holds the bare polygon and its name. Colour and lift are applied at the call, so
    // they can change without a rebuild.
    if (rebuild || outlineList == Part::kNoList) {
        if (outlineList == Part::kNoList) outlineList = glGenLists(1);
        glNewList(outlineList, GL_COMPILE);
        glPushName(outlinePart.GetPickName());
        glNormal3d(0.0, 1.0, 0.0);
        glBegin(GL_POLYGON);
        for (int i = 0; i < count; ++i) glVertex3d(n[i].position.x, n[i].position.y, n[i].position.z);
        glEnd();
        glPopName();
        glEndList();
    }
    glPushMatrix();
    // The shift raises the drawn face alone; the outline's points, from which steps and walls are
    // computed, stay where they are.
    glTranslated(0.0, kOutlineLift, 0.0);
    glCallList(outlineList);
    glPopMatrix();

    if (selected && control) {
        glDisable(GL_LIGHTING);
        const double h = box.max.y - box.min.y;
        glColor3d(0.0, 0.0, 0.0);
        glBegin(GL_LINES);
        // Draws the uprights and the upper rim of a box as high as the stair's bounds, standing on
        // the outline.
        for (int i = 0; i < count; ++i) {
            const Vector& a = n[i].position;
            const Vector& b = n[(i + 1) % count].position;
            glVertex3d(a.x, a.y, a.z);
            glVertex3d(a.x, a.y + h, a.z);
            glVertex3d(a.x, a.y + h, a.z);
            glVertex3d(b.x, b.y + h, b.z);
        }
        glEnd();
        // Draws a half transparent handle under one or two pick names; 0 as the second means there
        // is none, and the pops follow the same test.
        auto sphere = [&](const Vector& at, double r, double g, double b, uint32_t name1,
                          uint32_t name2) {
            glColor4d(r, g, b, 0.5);
            glPushName(name1);
            if (name2) glPushName(name2);
            glPushMatrix();
            glTranslated(at.x, at.y, at.z);
            control->DrawSelectionSphere(kHandleRadius);
            glPopMatrix();
            if (name2) glPopName();
            glPopName();
        };
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        for (int i = 0; i < count; ++i) {
            sphere(nodes[i].position, 1.0, 0.0, 0.0, nodes[i].GetPickName(), 0);
            // The green handle in the middle of a side carries the edge's name and below it the
            // node's, so a pick can tell it from the red corner handle, which has the node's name
            // alone.
            sphere(Mid(nodes[i].position, nodes[(i + 1) % count].position), 0.0, 1.0, 0.0,
                   nodes[i].edge->GetPickName(), nodes[i].GetPickName());
        }
        SceneView* view = control->GetCurrentView();
        if (!view || view->GetRenderState().GetInteger(0) != 1) {
            const Vector bottom((box.min.x + box.max.x) / 2.0, box.min.y,
                                (box.min.z + box.max.z) / 2.0);
            // The lower and the upper handle share one pick name, so a pick does not tell them
            // apart.
            const uint32_t lift = control->liftHandle.GetPickName();
            sphere(bottom, 1.0, 1.0, 0.0, lift, 0);
            sphere(Vector(bottom.x, box.max.y, bottom.z), 1.0, 1.0, 0.0, lift, 0);
        }
        if (creationDone)
            sphere(Vector(end.x, n[0].position.y + stepCount * params.stepHeight, end.z), 1.0,
                   1.0, 0.0, heightHandle.GetPickName(), 0);
    }
    glPopAttrib();
}

void Stairs::DrawStartHandle() {
    BaseControl* control = theControl();
    if (!control || !selected || IsLocked()) return;
    // The handle sits above the start at half the height of the bounds, and its place is refreshed
    // at each draw, so it follows changes of the stair.
    startHandle.position = Vector(start.x, (box.min.y + box.max.y) / 2.0, start.z);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glColor4d(1.0, 0.0, 0.0, 0.5);
    glPushName(startHandle.GetPickName());
    glPushMatrix();
    glTranslated(startHandle.position.x, startHandle.position.y, startHandle.position.z);
    control->DrawSelectionSphere(kHandleRadius);
    glPopMatrix();
    glPopName();
    glPopAttrib();
}

void Stairs::Render() {
    if (!IsShownInCurrentView()) return;
    if (creationDone && IsVisibleInCurrentWindow()) return;
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    SetStencilForSelection();
    if (view) view->GetRenderState().SetBoolean(8, false);
    ProjectedLightScope light;
    // Replaces the top name with the stair's own; the parts push theirs beneath it.
    glLoadName(GetPickName());
    if (creationDone) {
        for (LinkedListObject* node = steps.GetHead(); node; node = node->GetNext())
            static_cast<Step*>(node)->Render();
        if (params.showRiser) DrawTopRiser();
    }
    if (creationDone) BuildStringers();
    if (selected) DrawStartHandle();
    if (selected || !creationDone) DrawOutline();
    // The top riser, the stringers and the outline all test this count, so it is reset after the
    // last of them.
    rebuild = 0;
}

// ---- Support walls --------------------------------------------------------------------

void Stairs::BuildSupportWalls() {
    BaseControl* control = theControl();
    if (!control) return;
    // The walls take the place of risers and stringers, so both are switched off before the walls
    // are made.
    params.showRiser = false;
    showStringers = false;
    RenderLockScope lock(control);
    const int count = outline.GetPrimaryCount();
    const Vector& d = params.direction;
    const Vector perp(-d.z, 0.0, d.x);
    const double wallHeight = control->wallState.GetDouble(5) > 0.0 ? control->wallState.GetDouble(5)
                                                                     : 108.0;
    const double h = params.stepHeight;
    const double t = params.stepThickness;
    Wall* previous = nullptr;
    // Makes a wall for each side of the outline, cut to fit below the steps. Sides across the run
    // get a level top, the others a stepped one.
    for (int i = 0; i < count; ++i) {
        const Vector ci = outline.GetPrimaryPoints()[i].position;
        const Vector cj = outline.GetPrimaryPoints()[(i + 1) % count].position;
        auto* wall = new Wall(ci);
        control->scene.Append(wall);
        Outline& wallOutline = wall->GetOutline();
        // Nodes 0 and 1 form the base and nodes 2 and 3 the top, running back from cj to ci. The
        // code below depends on this order.
        wallOutline.GetPrimaryPoints()[1].position = cj;
        wallOutline.GetPrimaryPoints()[2].position = Vector(cj.x, cj.y + wallHeight, cj.z);
        wallOutline.Refresh();
        wallOutline.normalFixed = false;
        wallOutline.ComputeNormal();
        auto drop = [&] {
            // The wall leaves the scene but is kept in the deleted objects instead of being freed.
            // Clearing previous stops the next wall from being linked across the gap.
            wall->RemoveFromList(control->scene);
            control->deletedObjects.Append(wall);
            wall = nullptr;
            previous = nullptr;
        };
        if (wall->FindCrossingWall(true) != 0) {
            drop();
            continue;
        }
        const Vector e = Sub(cj, ci);
        OutlinePoint* w = wallOutline.GetPrimaryPoints();
        const double base = w[0].position.y;
        // The side runs across the run, so its whole length lies at one distance k from the start.
        // At k near 0 the stair has no height to support and the wall is dropped.
        if (std::fabs(e.Dot(d)) < 0.0001) {
            const double k = Sub(w[0].position, start).Dot(d);
            if (std::fabs(k) < 0.0001) {
                drop();
                continue;
            }
            // Rounds down to whole steps, one step below the slope. With k 95, slope 0.7 and
            // height 7: 66.5 - 7 = 59.5, which is 8.5 steps, so the top is 8 * 7 = 56 above the
            // base. A zero height gives 0, and the next line keeps the wall at least 1 high.
            const double top = h > 0.0 ? std::floor((k * slope - h) / h) * h : 0.0;
            w[2].position.y = w[3].position.y = std::max(base + top, base + 1.0);
        } else {
            // The top follows the steps along the run.
            const double along0 = w[0].position.Dot(d);
            const double along1 = w[1].position.Dot(d);
            // True when the base runs up the stair from node 0 to node 1. It decides which end of
            // the wall is the low one.
            const bool forward = along0 < along1;
            bool firstStep = true;
            auto crossing = [&](const Vector& corner, double y) {
                Vector p;
                // Carries a tread corner straight across the run onto the wall's line, on its
                // extension if need be. If the lines are parallel the corner itself is used. The
                // height is held at least 1 above the base.
                if (!CrossSide(ci, cj, corner, perp, false, p)) p = corner;
                p.y = std::max(y, base + 1.0);
                return p;
            };
            // The top runs from node 2 back to the last node. Going forward, each point
            // goes in at index 3, before those of lower steps: a pair goes in nearer first,
            // so that it ends farther first. Going back, each goes in before the last node,
            // after those of lower steps: nearer first too. (A pair the other way round
            // makes a top that crosses itself, whose normal turns.)
            auto insert = [&](const Vector& p) {
                const int at = forward ? 3 : wallOutline.GetPrimaryCount() - 1;
                wallOutline.InsertPoint(p, at, false);
            };
            for (LinkedListObject* node = steps.GetHead(); node && node->GetNext();
                 node = node->GetNext()) {
                auto* current = static_cast<Step*>(node);
                auto* next = static_cast<Step*>(node->GetNext());
                if (!current->HasTread() || !next->HasTread()) continue;
                const Vector corner = current->GetTreadOutline().GetPrimaryPoints()[0].position;
                const Vector nextCorner = next->GetTreadOutline().GetPrimaryPoints()[0].position;
                const double along = corner.Dot(d);
                // Skips a step whose corner lies before or beyond both ends of the wall. For a
                // wall from 0 to 100 a corner at 30 compares differently with the two ends and is
                // kept; one at 120 compares alike and is skipped.
                if ((along0 < along) == (along1 < along)) continue;
                const double top = corner.y + h - t / 2.0;
                const Vector x1 = crossing(corner, top);
                // x1 and x2 have the same height and bound the level stretch under the next tread;
                // the jump to the following pair makes the step in the top.
                const Vector x2 = crossing(nextCorner, top);
                if (firstStep) {
                    firstStep = false;
                    // The first step within the wall also needs the stretch under its own tread,
                    // one depth back and lower. With the corner at 7, height 7 and thickness 1,
                    // top is 13.5 and lower is 13.5 - 7.5 = 6.
                    const double lower = top - (h + t / 2.0);
                    const Vector l1 = crossing(AddScaled(corner, d, -params.stepDepth), lower);
                    const Vector l2 = crossing(AddScaled(nextCorner, d, -params.stepDepth), lower);
                    Vector endPoint = AddScaled(l2, d, -params.stepDepth);
                    endPoint.y = std::max(lower - (h + t / 2.0), base + 1.0);
                    OutlinePoint* nodes = wallOutline.GetPrimaryPoints();
                    const int last = wallOutline.GetPrimaryCount() - 1;
                    // The wall's low end moves to where the lowest tread begins. Going forward
                    // that end is node 0 with the last node, going back it is nodes 1 and 2. This
                    // happens before the inserts, which shift the indices.
                    const int baseIndex = forward ? 0 : 1;
                    const int topIndex = forward ? last : 2;
                    // x and z alone are set, so the base keeps its height.
                    nodes[baseIndex].position.x = endPoint.x;
                    nodes[baseIndex].position.z = endPoint.z;
                    nodes[topIndex].position = endPoint;
                    insert(l1);
                    insert(l2);
                }
                insert(x1);
                insert(x2);
            }
            // Fetched anew, because the inserts above may have moved the points.
            OutlinePoint* nodes = wallOutline.GetPrimaryPoints();
            const int n = wallOutline.GetPrimaryCount();
            // More than four points means steps were added. The two end points of the top take
            // their neighbours' height, which leaves those neighbours without use on a level
            // stretch, and they are deleted. Three steps give 4 + 2 + 6 = 12 points, of which 10
            // remain.
            if (n > 4) {
                nodes[2].position.y = nodes[3].position.y;
                nodes[n - 1].position.y = nodes[n - 2].position.y;
                wallOutline.DeletePoint(&wallOutline.GetPrimaryPoints()[3]);
                // The count is read again after the first deletion, and the wall keeps at least
                // its four points.
                if (wallOutline.GetPrimaryCount() > 4)
                    wallOutline.DeletePoint(
                        &wallOutline.GetPrimaryPoints()[wallOutline.GetPrimaryCount() - 2]);
            }
        }
        wallOutline.Refresh();
        wall->AllocateOutlineArrays();
        // Links with the wall of the side before, if that one was kept. The first wall has none
        // before it, and the last is not linked back to it here.
        if (previous) wall->LinkWith(previous, 1, 2);
        wall->RecomputeBounds();
        wall->BeginTransaction(true);
        wall->EndUndoStep();
        previous = wall;
    }
    // Risers and stringers were switched off above, so the stair itself has to be rebuilt too.
    MarkDirty();
}
