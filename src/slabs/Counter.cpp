/*
 * Gives a floor slab the shape and behaviour of a counter top, whose outline edges can each carry
 * a raised backsplash or a rounded bullnose. Two flags on each outline edge choose the shape,
 * while the heights live in the counter's state: slot 4 holds the lower face, slot 9 the
 * backsplash height. When a rebuild is pending, RenderEdgeSurface compiles one display list of
 * faces through BuildEdge and one of lines through BacksplashBox; otherwise the existing lists are
 * kept. During that build currentSurface and roundedBuild steer the texture mapping, so they must
 * be set before vertices are emitted and put back afterwards.
 */
#include "slabs/Counter.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "control/BaseControl.h"
#include "control/dialogs/SlabCoveringPropertyDialog.h"
#include "foundation/Trace.h"
#include "geometry/Matrix.h"
#include "geometry/ViewProjection.h"
#include "interaction/BaseEditor.h"
#include "interaction/MouseHandler.h"
#include "platform/Menu.h"
#include "render/Window.h"

namespace {

constexpr int kCounterMode = 10;
constexpr double kHalfSqrtTwo = 0.7071;
constexpr double kPi = 3.14159265358979323846;

Vector Offset(const Vector& p, const Vector& e, double k) {
    return Vector(p.x + e.x * k, p.y + e.y * k, p.z + e.z * k);
}

Vector Raised(const Vector& p, double h) {
    return Vector(p.x, p.y + h, p.z);
}

// Rotates a plan direction about the vertical axis.
Vector TurnAboutY(const Vector& v, double angle) {
    // The height component is dropped. A quarter turn takes (1, 0, 0) to (0, 0, -1), which fixes
    // the sense of a positive angle for the corner sweep in BuildEdge.
    const double c = std::cos(angle), s = std::sin(angle);
    return Vector(v.x * c + v.z * s, 0.0, -v.x * s + v.z * c);
}

void SetCaption(char (&field)[64], const char* text) {
    // Captions longer than 63 characters are cut to fit the field, and null gives an empty
    // caption.
    std::snprintf(field, sizeof field, "%s", text ? text : "");
}

}  // namespace

// ---- Construction -------------------------------------------------------------------

void Counter::InitialiseCounter(const char* rounded, const char* backsplash) {
    // Both constructors call this after the Floor part exists, so these assignments win over
    // anything the base constructors stored in the same members. Without a control, savedState
    // stays null.
    slabKind = kSlabKind;
    state = &counterState;
    BaseControl* control = theControl();
    savedState = control ? &control->counterState : nullptr;
    spare = -1;
    SetCaption(roundedCaption, rounded);
    SetCaption(backsplashCaption, backsplash);
    roundedBuild = false;
}

Counter::Counter() {
    InitialiseCounter("Rounded Edge", "Show Backsplash");
}

Counter::Counter(const Vector& point) : Floor(point, false) {
    InitialiseCounter("Round Edge", "Backsplash");
    thickness = kDrawnThickness;
    RecomputeBounds();
    for (Material& material : surfaceMaterials) {
        material.SetBumpMapURL(nullptr);
        material.SetColor(1.0, 1.0, 1.0, 1.0);
    }
    if (BaseControl* control = theControl()) CopyStateFrom(control->counterState);
    // Puts the upper face at the clicked height. The outline runs at half thickness, so with
    // point.y 36 and thickness 1.5 the corners go to 35.25 and the faces lie at 34.5 and 36. The
    // thickness is read after the state has been copied.
    if (outline.GetPrimaryCount() > 0)
        Floor::MoveSlabBy(0.0, point.y - outline.GetPrimaryPoints()[0].position.y - thickness / 2.0,
                          0.0, true);
    roundedBuild = false;
    menuLabel = "Set Counter Dimensions...";
}

Counter::~Counter() = default;

Floor* Counter::NewOfSameKind() const {
    // A copy is a counter with this one's backsplash height and defaults.
    auto* copy = new Counter;
    // Only the state is carried over; the outline of the copy is not set here. The caller receives
    // the new object as a plain pointer.
    copy->counterState.CopyFrom(counterState);
    return copy;
}

// Number of steps in the bullnose profile, growing with the thickness: 1.5 gives floor(4.5) = 4.
// The upper limit is applied before the cast, so a huge thickness cannot overflow int, and
// negative or non-finite values still yield one step, which keeps the divisions by m in BuildEdge
// valid.
int Counter::ProfileSegments(double t) {
    if (!std::isfinite(t)) return 1;
    return std::max(1,
                    static_cast<int>(std::floor(std::min(t + 3.0, double(kMaxProfileSegments)))));
}

double Counter::GetLowerFace() const {
    if (outline.GetPrimaryCount() == 0) return 0.0;
    return outline.GetPrimaryPoints()[0].position.y - thickness / 2.0;
}

// ---- State --------------------------------------------------------------------------

void Counter::StoreSurfacesToState() {
    BaseSlab::StoreSurfacesToState();
    // Slot 4 takes the absolute height of the lower face, which ApplyState later turns back into a
    // move.
    counterState.SetDouble(4, GetLowerFace());
}

void Counter::ApplyState() {
    const double lower = counterState.GetDouble(4);
    // MoveSlabBy takes a distance, so the present lower face is subtracted: a stored 30 with the
    // face now at 28.5 lifts the slab by 1.5. A non-finite stored height leaves the slab where it
    // is.
    if (outline.GetPrimaryCount() > 0 && std::isfinite(lower))
        MoveSlabBy(0.0, lower - GetLowerFace(), 0.0, true);
    BaseSlab::ApplyState();
    RecomputeBounds();
}

// ---- Menu and dialog ----------------------------------------------------------------

int Counter::NearestEdge(const Vector& p) const {
    // Measures in plan only, against the unbounded line through each pair of corners. Edge i runs
    // from corner i to corner i + 1, and edge n - 1 closes the outline. The closing edge is the
    // first candidate and the comparison is strict, so it wins ties. Returns -1 for fewer than two
    // corners or when no finite distance is found.
    const int n = outline.GetPrimaryCount();
    if (n < 2) return -1;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    auto distance = [&](int a, int b) {
        const Vector& s = nodes[a].position;
        const Vector& e = nodes[b].position;
        const double dx = e.x - s.x, dz = e.z - s.z;
        const double length2 = dx * dx + dz * dz;
        const double px = p.x - s.x, pz = p.z - s.z;
        // Coincident corners: the distance to the corner itself.
        if (length2 <= 0.0) return std::sqrt(px * px + pz * pz);
        const double k = (px * dx + pz * dz) / length2;
        const double fx = px - k * dx, fz = pz - k * dz;
        return std::sqrt(fx * fx + fz * fz);
    };
    int best = n - 1;
    double bestDistance = distance(n - 1, 0);
    for (int i = 0; i + 1 < n; ++i) {
        const double d = distance(i, i + 1);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return std::isfinite(bestDistance) ? best : -1;
}

void Counter::BuildPropertyMenu(platform::Menu& menu) {
    BaseSlab::BuildPropertyMenu(menu);
    AppendMenuItems(menu);
    // Cleared on every menu build, because ProcessPropertyMenu uses this index later and must not
    // act on the edge of an earlier menu.
    menuEdge = -1;
    BaseControl* control = theControl();
    Window* window = control ? control->mainWindow : nullptr;
    PickableObject* second = window ? window->GetPickedObject(1) : nullptr;
    // When the second picked object is already an outline edge, no edge is searched for here.
    // Otherwise the mouse position is projected onto the outline's plane with the window's cached
    // matrices, and the nearest edge adds its items.
    if (window && !(second && second->HasType(TypeBit::kOutlineEdge))) {
        const MouseInput& in = MouseHandler::Input();
        ViewProjection view;
        for (int i = 0; i < 4; ++i) view.viewport[i] = window->viewportCache[i];
        view.modelView = Matrix(window->modelViewCache.get());
        view.projection = Matrix(window->projectionCache.get());
        const Vector p = outline.ScreenToPlane(view, in.current.x, in.current.y);
        if (p.x != Outline::kNoIntersection && std::isfinite(p.x) && std::isfinite(p.z))
            menuEdge = NearestEdge(p);
        if (menuEdge >= 0) {
            OutlineEdge* edge = outline.GetPrimaryPoints()[menuEdge].edge;
            // The captions have to be in place before the edge builds its menu items from them.
            edge->labels[kBacksplashFlag] = backsplashCaption;
            edge->labels[kRoundedFlag] = roundedCaption;
            edge->BuildPropertyMenu(menu);
        }
    }
    menu.AppendSeparator();
    if (control && control->currentStateObject == static_cast<StateObject*>(this)) {
        SizeableObject::BuildPropertyMenu(menu);
        menu.AppendSeparator();
    }
}

bool Counter::ProcessPropertyMenu(uint32_t id) {
    // The edge sees the command before the filter below, so it is offered even the ids that
    // counters refuse. The index is checked again because the outline may have changed since the
    // menu was built.
    if (menuEdge >= 0 && menuEdge < outline.GetPrimaryCount())
        outline.GetPrimaryPoints()[menuEdge].edge->ProcessPropertyMenu(id);
    // The floor's level commands do not apply to counters.
    if (id == kSetAsGroundFloor || id == kEditOnThisLevel || id == kMoveVertically) return false;
    const bool handled = BaseSlab::ProcessPropertyMenu(id);
    // Edge flags decide the geometry compiled in RenderEdgeSurface, so a command in the edge range
    // marks the counter dirty whether or not the base class handled it.
    if (id >= OutlineEdge::kFirstCommand &&
        id < OutlineEdge::kFirstCommand + OutlineEdge::kFlagCount)
        MarkDirty();
    return handled;
}

void Counter::ShowPropertyDialog() {
    CounterPropertyDialog dialog(this);
    dialog.Show();
}

void Counter::InitDialog(Dialog* dialog) {
    BaseSlab::InitDialog(dialog);
    auto* counterDialog = dynamic_cast<CounterPropertyDialog*>(dialog);
    if (!counterDialog) return;
    counterDialog->SetTitle("Kivora Counter Properties");
    LabelDialogBySurface(*counterDialog, "Counter");
    counterDialog->SetHeight(GetTop());
    counterDialog->SetHeightLabel("Height Above Ground");
    counterDialog->SetBacksplashHeight(counterState.GetDouble(9));
    counterDialog->SetBacksplashLabel("Backsplash Height");
}

int Counter::OnDialogNotify(Dialog* dialog, int code) {
    auto* counterDialog = dynamic_cast<CounterPropertyDialog*>(dialog);
    if (!counterDialog || code != 1) return BaseSlab::OnDialogNotify(dialog, code);
    BaseSlab::OnDialogNotify(dialog, 1);
    // The base class deals with the notification first, so GetTop reflects what it changed and the
    // move ends at the height typed in.
    if (std::isfinite(counterDialog->height))
        MoveSlabBy(0.0, counterDialog->height - GetTop(), 0.0, true);
    // The state refuses heights of zero or less.
    counterState.SetDouble(9, counterDialog->backsplashHeight);
    RecomputeBounds();
    return 0;
}

void Counter::WriteObjectInformation(std::string& buffer) {
    buffer += "<counter ";
    WriteSlabXml(buffer, box.min.y);
    buffer += "</counter>";
}

// ---- Drawing ------------------------------------------------------------------------

bool Counter::IsShownInCurrentView() {
    // A selected counter stays shown while the main window is in counter mode with its editor
    // locked, without asking Floor. shownInView is set as well, since the mirror pass reads that
    // member directly.
    BaseControl* control = theControl();
    Window* main = control ? control->mainWindow : nullptr;
    if (IsSelected() && main && main->GetCurrentModeNumber() == kCounterMode) {
        auto* editor = dynamic_cast<BaseEditor*>(main->GetCurrentMode());
        if (editor && editor->IsEditLocked()) {
            shownInView = 1;
            return true;
        }
    }
    return Floor::IsShownInCurrentView();
}

void Counter::CullAgainstSlab(bool) {}

Vector Counter::GetTextureCoordinate(const Vector& point, const OutlineEdge* edge) {
    // The special mapping applies to the end caps of a bullnose, the only faces drawn with
    // edgeSurface while roundedBuild is set. Everything else uses the base mapping.
    if (!roundedBuild || currentSurface != &edgeSurface || outline.GetPrimaryCount() == 0)
        return BaseSlab::GetTextureCoordinate(point, edge);
    const Vector& first = outline.GetPrimaryPoints()[0].position;
    Vector v(point.x - first.x, 0.0, point.z - first.z);
    const double length = v.Length();
    // Depth below the upper face is turned into extra plan distance from the first corner, so cap
    // points straight above one another get different positions. At distance 10 and depth 2 the
    // point moves out to 10 + 2 * 0.7071 = 11.4142. A point directly over or under the first
    // corner has no direction to move in and stays unchanged.
    const double depth = (first.y + thickness / 2.0) - point.y;
    Vector moved = point;
    if (length > 0.0 && std::isfinite(depth)) {
        v.Scale((depth * kHalfSqrtTwo + length) / length);
        moved.Set(first.x + v.x, first.y, first.z + v.z, 1.0);
    }
    return BaseSlab::GetTextureCoordinate(moved, edge);
}

const Vector& Counter::Lower(int i) const {
    // Which face array is the lower one depends on the outline's winding, so shape code goes
    // through Lower and Upper instead of indexing facePointsA or facePointsB itself.
    return outline.normal.y > 0.0 ? facePointsB[i] : facePointsA[i];
}

const Vector& Counter::Upper(int i) const {
    return outline.normal.y > 0.0 ? facePointsA[i] : facePointsB[i];
}

bool Counter::EdgeDirection(int i, Vector& d) const {
    const int n = outline.GetPrimaryCount();
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector& a = nodes[i].position;
    const Vector& b = nodes[(i + 1) % n].position;
    d = Vector(b.x - a.x, 0.0, b.z - a.z);
    const double length = d.Length();
    // Written as a negated comparison so that a NaN length fails too. On false, d is not a unit
    // vector and must not be used.
    if (!(length > 1e-9) || !std::isfinite(length)) return false;
    d.Scale(1.0 / length);
    // Reversing the winding flips both the corner order and the normal. This negation cancels the
    // two, so the sideways vector e = (d.z, 0, -d.x) built by the callers points out of the slab
    // either way.
    if (outline.normal.y > 0.0) d.Negate();
    return true;
}

bool Counter::EdgeFlag(int i, int flag) const {
    return outline.GetPrimaryPoints()[i].edge->booleanParameter[flag];
}

bool Counter::BacksplashBox(int i, Vector (&c)[8]) const {
    // Face points and outline corners are separate arrays, so the smaller count bounds the index.
    const int n = std::min(facePointCount, outline.GetPrimaryCount());
    if (i < 0 || i >= n || !facePointsA || !facePointsB) return false;
    // Rounding takes precedence: an edge with both flags set has no backsplash box.
    if (!EdgeFlag(i, kBacksplashFlag) || EdgeFlag(i, kRoundedFlag)) return false;
    Vector d;
    if (!EdgeDirection(i, d)) return false;
    const int j = (i + 1) % n;
    const double t = thickness;
    // The box starts at the lower face, so the thickness is added to make it rise by the full
    // backsplash height above the top. Height 4 on thickness 1.5 gives a box 5.5 tall.
    const double h = counterState.GetDouble(9) + t;
    const Vector e(d.z, 0.0, -d.x);
    Vector atI = Lower(i);
    Vector atJ = Lower(j);
    // The next backsplash covers the corner: this box reaches into it.
    if (EdgeFlag(j, kBacksplashFlag) && !EdgeFlag(j, kRoundedFlag)) atJ = Offset(atJ, d, -t / 2.0);
    // Corners 0 to 3 form the bottom, with 0 and 1 on the edge line and 2 and 3 half a thickness
    // outside it; corner k + 4 lies above corner k. BuildEdge and the line table in
    // RenderEdgeSurface rely on this numbering.
    c[0] = atI;
    c[1] = atJ;
    c[2] = Offset(atJ, e, t / 2.0);
    c[3] = Offset(atI, e, t / 2.0);
    for (int k = 0; k < 4; ++k) c[4 + k] = Raised(c[k], h);
    return true;
}

void Counter::DrawFace(const Vector* points, int count, const Vector& normal, Part* surface) {
    // GetTextureCoordinate reads currentSurface, so it is switched for this face and then
    // restored. The points must form a convex polygon, as GL_POLYGON requires.
    Part* kept = currentSurface;
    currentSurface = surface;
    glNormal3d(normal.x, normal.y, normal.z);
    glBegin(GL_POLYGON);
    for (int k = 0; k < count; ++k) {
        const Vector st = GetTextureCoordinate(points[k], currentEdge);
        glTexCoord2d(st.x, st.y);
        glVertex3d(points[k].x, points[k].y, points[k].z);
    }
    glEnd();
    currentSurface = kept;
}

void Counter::BuildEdge(int i, int m) {
    const int n = std::min(facePointCount, outline.GetPrimaryCount());
    const int j = (i + 1) % n;
    const double t = thickness;
    Vector d;
    const bool hasDirection = EdgeDirection(i, d);
    // Without a thickness there is no bullnose to draw: the edge stays flat.
    const bool rounded = EdgeFlag(i, kRoundedFlag) && t > 0.0;
    Vector box[8];
    if (!hasDirection || (!rounded && !BacksplashBox(i, box))) {
        // A plain edge, or one whose corners coincide in plan: the flat quad.
        const Vector quad[4] = {facePointsA[i], facePointsB[i], facePointsB[j], facePointsA[j]};
        Vector normal;
        normal.PlaneNormalFromPoints(quad);
        // Coincident points give no usable normal; a zero vector is sent to OpenGL instead of NaN.
        if (!std::isfinite(normal.x)) normal = Vector(0, 0, 0);
        DrawFace(quad, 4, normal, &edgeSurface);
        return;
    }
    const Vector e(d.z, 0.0, -d.x);
    if (!rounded) {
        const Vector bottom[4] = {box[0], box[1], box[2], box[3]};
        const Vector top[4] = {box[7], box[6], box[5], box[4]};
        DrawFace(bottom, 4, Vector(0, -1, 0), &outsideSurface);
        DrawFace(top, 4, Vector(0, 1, 0), &insideSurface);
        const Vector outer[4] = {box[3], box[2], box[6], box[7]};
        const Vector inner[4] = {box[1], box[0], box[4], box[5]};
        const Vector endJ[4] = {box[2], box[1], box[5], box[6]};
        const Vector endI[4] = {box[0], box[3], box[7], box[4]};
        DrawFace(outer, 4, e, &edgeSurface);
        DrawFace(inner, 4, Vector(-e.x, 0, -e.z), &edgeSurface);
        DrawFace(endJ, 4, Vector(-d.x, 0, -d.z), &edgeSurface);
        DrawFace(endI, 4, d, &edgeSurface);
        return;
    }
    // A bullnose: a parabola from the top's edge line out by t/2 and down by t.
    roundedBuild = true;
    // Profile offsets: px runs outward from 0 to t/2 and py down from 0 to -t. With t = 2 and m =
    // 4, step 2 is at (0.5, -0.5) and step 4 at (1, -2), exactly level with the lower face.
    std::vector<double> px(static_cast<size_t>(m) + 1), py(static_cast<size_t>(m) + 1);
    for (int k = 0; k <= m; ++k) {
        px[k] = k * (t / 2.0) / m;
        py[k] = -4.0 * px[k] * px[k] / t;
    }
    // The parabola falls by 8x/t per unit outward, which at step k is 4k/m whatever the thickness.
    // The normal is therefore straight up at k = 0, matching the flat top, and leans outward from
    // there.
    const double slope = 4.0 / m;
    auto profileNormal = [&](int k, const Vector& across) {
        Vector normal(k * slope * across.x, 1.0, k * slope * across.z);
        normal.Normalize();
        return normal;
    };
    auto place = [&](const Vector& corner, const Vector& across, int k) {
        return Raised(Offset(corner, across, px[k]), py[k]);
    };
    const Vector under[4] = {Lower(i), Offset(Lower(i), e, t / 2.0), Offset(Lower(j), e, t / 2.0),
                             Lower(j)};
    DrawFace(under, 4, Vector(0, -1, 0), &outsideSurface);
    Part* kept = currentSurface;
    // The curved strip is mapped as part of the inside surface, so the end-cap mapping in
    // GetTextureCoordinate does not apply to it.
    currentSurface = &insideSurface;
    for (int k = 1; k <= m; ++k) {
        glBegin(GL_QUADS);
        for (const auto& [corner, step] : {std::pair{Upper(i), k - 1}, std::pair{Upper(j), k - 1},
                                           std::pair{Upper(j), k}, std::pair{Upper(i), k}}) {
            const Vector normal = profileNormal(step, e);
            const Vector p = place(corner, e, step);
            const Vector st = GetTextureCoordinate(p, currentEdge);
            glNormal3d(normal.x, normal.y, normal.z);
            glTexCoord2d(st.x, st.y);
            glVertex3d(p.x, p.y, p.z);
        }
        glEnd();
    }
    currentSurface = kept;
    // End caps: the profile closed through the lower corner.
    const double flip = outline.normal.y < 0.0 ? -1.0 : 1.0;
    for (int end = 0; end < 2; ++end) {
        const Vector& upper = end == 0 ? Upper(i) : Upper(j);
        const Vector& lower = end == 0 ? Lower(i) : Lower(j);
        std::vector<Vector> cap;
        cap.reserve(static_cast<size_t>(m) + 2);
        for (int k = 0; k <= m; ++k) cap.push_back(place(upper, e, k));
        cap.push_back(lower);
        // EdgeDirection reverses d with the winding, so flip undoes that and each cap's normal
        // points away from the edge at its own end.
        const double sign = (end == 0 ? 1.0 : -1.0) * flip;
        DrawFace(cap.data(), static_cast<int>(cap.size()), Vector(d.x * sign, 0, d.z * sign),
                 &edgeSurface);
    }
    // A rounded next edge: the profile swept around corner j.
    Vector next;
    if (EdgeFlag(j, kRoundedFlag) && EdgeDirection(j, next)) {
        const Vector e2(next.z, 0.0, -next.x);
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
        // return NaN; hence the clamp.
        const double turn = std::acos(std::clamp(e.Dot(e2), -1.0, 1.0));
        // The sweep turns from e toward e2.
        const double sign =
            TurnAboutY(e, turn).Dot(e2) >= TurnAboutY(e, -turn).Dot(e2) ? 1.0 : -1.0;
        const double step = sign * turn / m;
        // Parallel edges leave no gap to fill. At a half turn both senses reach e2, so the sweep
        // direction is undecided and nothing is drawn. A right-angled corner with m = 4 is swept
        // in steps of 22.5 degrees.
        if (turn > 1e-9 && std::fabs(turn - kPi) > 1e-9) {
            Part* keptSurface = currentSurface;
            currentSurface = &insideSurface;
            for (int s = 0; s < m; ++s) {
                const Vector a = TurnAboutY(e, step * s);
                const Vector b = TurnAboutY(e, step * (s + 1));
                for (int k = 1; k <= m; ++k) {
                    glBegin(GL_QUADS);
                    for (const auto& [across, at] : {std::pair{a, k - 1}, std::pair{b, k - 1},
                                                     std::pair{b, k}, std::pair{a, k}}) {
                        const Vector normal = profileNormal(at, across);
                        const Vector p = place(Upper(j), across, at);
                        const Vector st = GetTextureCoordinate(p, currentEdge);
                        glNormal3d(normal.x, normal.y, normal.z);
                        glTexCoord2d(st.x, st.y);
                        glVertex3d(p.x, p.y, p.z);
                    }
                    glEnd();
                }
                // The underside of the swept piece.
                const Vector floor[3] = {Lower(j), Offset(Lower(j), b, t / 2.0),
                                         Offset(Lower(j), a, t / 2.0)};
                DrawFace(floor, 3, Vector(0, -1, 0), &outsideSurface);
            }
            currentSurface = keptSurface;
        }
    }
    roundedBuild = false;
}

void Counter::RenderEdgeSurface() {
    if (!facePointsA || !facePointsB) return;
    const int n = std::min(facePointCount, outline.GetPrimaryCount());
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < n; ++i) {
        nodes[i].edge->labels[kBacksplashFlag] = backsplashCaption;
        nodes[i].edge->labels[kRoundedFlag] = roundedCaption;
    }
    // The lists are compiled again only after a change, and fewer than three corners enclose no
    // area. List names are generated once and then reused.
    if (rebuildPending && n >= 3) {
        const int m = ProfileSegments(thickness);
        if (edgeSurface.faceList == Part::kNoList) edgeSurface.faceList = glGenLists(1);
        if (edgeSurface.edgeList == Part::kNoList) edgeSurface.edgeList = glGenLists(1);
        Part* kept = currentSurface;
        currentSurface = &edgeSurface;
        glNewList(edgeSurface.faceList, GL_COMPILE);
        // These name calls are compiled into the list and run when it is called, which needs one
        // name on the selection stack. That name is removed so each edge can push its own name
        // with the surface's on top, making single edges pickable.
        glPopName();
        for (int i = 0; i < n; ++i) {
            currentEdge = nodes[i].edge;
            glPushName(nodes[i].edge->GetPickName());
            glPushName(edgeSurface.GetPickName());
            BuildEdge(i, m);
            glPopName();
            glPopName();
        }
        // Restores the stack to the depth it had when the list was called.
        glPushName(edgeSurface.GetPickName());
        glEndList();
        glNewList(edgeSurface.edgeList, GL_COMPILE);
        glBegin(GL_LINES);
        for (int i = 0; i < n; ++i) {
            Vector box[8];
            // Uses the same box as BuildEdge, so the lines follow the drawn faces. The table lists
            // the bottom ring, the top ring and the four uprights; each corner also gets a line
            // between the two slab faces.
            if (BacksplashBox(i, box)) {
                static constexpr int kBoxLines[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0},
                                                         {4, 5}, {5, 6}, {6, 7}, {7, 4},
                                                         {0, 4}, {1, 5}, {2, 6}, {3, 7}};
                for (const auto& line : kBoxLines)
                    for (int end : line) glVertex3d(box[end].x, box[end].y, box[end].z);
            }
            glVertex3d(facePointsA[i].x, facePointsA[i].y, facePointsA[i].z);
            glVertex3d(facePointsB[i].x, facePointsB[i].y, facePointsB[i].z);
        }
        glEnd();
        glEndList();
        currentEdge = nullptr;
        currentSurface = kept;
    }
    roundedBuild = false;
    edgeSurface.Render(false);
}
