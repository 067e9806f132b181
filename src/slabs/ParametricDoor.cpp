/*
 * Builds, draws, moves and stores the leaf of a door that fills a slab's hole, together with its
 * knob. The leaf has no outline of its own: its faces and rim are the hole's outline shifted half
 * the thickness either way along the normal. Edits change that outline or knobOffset and end in
 * MarkDirty; Render compiles the display lists again when rebuild is set, then draws them under
 * the swing animation. The hinge is not stored but worked out from the knob's place, so moving the
 * knob can move the hinge. The knob model is loaded on a separate thread, which must be joined
 * before the door goes.
 */
#include "slabs/ParametricDoor.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <thread>
#include <new>
#include <vector>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "model/Model.h"
#include "model/SceneView.h"
#include "platform/GLContext.h"
#include "platform/Menu.h"
#include "render/TessCallbacks.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/SlabHole.h"

namespace {

constexpr double kDegrees = 57.29577951308;
constexpr double kSwingDegrees = 90.0;
constexpr int kOvalNodes = 32;

// Set while one thread makes the control's shared knob model.
std::atomic<bool> makingKnob{false};

// Points from the first argument to the second (to minus from); swapping them flips the sign of
// what is built on the result.
Vector Between(const Vector& from, const Vector& to) {
    return Vector(to.x - from.x, to.y - from.y, to.z - from.z);
}

Vector Plus(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector Scaled(const Vector& v, double s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

Vector Unit(Vector v) {
    v.Normalize();
    return v;
}

Vector Centre(const BoundingBox& box) {
    return box.min.Midpoint(box.max);
}

// Draws a planar polygon through the control's tessellator.
void TessellatePolygon(const std::vector<Vector>& points, const Vector& n, void* owner) {
    BaseControl* control = theControl();
    GLUtesselator* tess = control ? control->GetTessellator() : nullptr;
    if (!tess || points.size() < 3) return;
    // The tessellator holds the pointers given to gluTessVertex until gluTessEndPolygon, so the
    // records are sized once and must not move or go before then. x, y and z lead each record,
    // which lets &r.x serve as GLU's array of three doubles.
    std::vector<TessVertexRecord> records(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        records[i] = {points[i].x, points[i].y, points[i].z, n};
    glNormal3d(n.x, n.y, n.z);
    gluTessNormal(tess, n.x, n.y, n.z);
    gluTessBeginPolygon(tess, owner);
    gluTessBeginContour(tess);
    for (TessVertexRecord& r : records) gluTessVertex(tess, &r.x, &r);
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
}

}  // namespace

// All three materials start with the same colour and catalogue file, and the door starts shut.
// RefreshFromHole runs before the thread starts, so the first knobOffset is in place before
// LoadKnob can touch the door.
ParametricDoor::ParametricDoor(SlabHole* hole) : ParametricInSlabObject(hole, kDoorLeaf) {
    frontPart.material = &frontMaterial;
    backPart.material = &backMaterial;
    edgePart.material = &edgeMaterial;
    for (Material* m : {&frontMaterial, &backMaterial, &edgeMaterial}) {
        m->SetColor(0.8, 0.6, 0.4, 1.0);
        LoadCatalogueMaterial(*m, kMaterialPath);
    }
    animation.kind = PartAnimation::kTurn;
    animation.angle = kSwingDegrees;
    animation.state = PartAnimation::kClosed;
    knobModel = new (std::nothrow) Model;
    RefreshFromHole();
    // Last: the thread may use the door at once.
    BaseControl* control = theControl();
    // A door that gets no thread is still complete: nothing fills knobModel here, and the leaf
    // draws as usual.
    if (knobModel && control && control->GetContentDomain()[0]) {
        try {
            knobThread = std::thread([this] { LoadKnob(); });
        } catch (const std::system_error&) {
            TraceWrite("Door knob not loaded: no thread");
        }
    }
}

ParametricDoor::~ParametricDoor() {
    // Its wood still on its way is let go all at once: each material's end then waits only
    // for its fetch to notice.
    for (Material* m : {&frontMaterial, &backMaterial, &edgeMaterial}) m->LetDescriptionGo();
    // Set before the join, so that LoadKnob leaves at its next test. knobModel is deleted only
    // after the join, because the thread writes into it.
    cancelKnob = true;
    if (knobThread.joinable()) {
        // The thread may wait for the render lock: give it up while waiting.
        BaseControl* control = theControl();
        const int holds = control ? control->ReleaseRenderLockFully() : 0;
        knobThread.join();
        // Takes back as many holds as were given up, so a caller that came in holding the lock
        // twice still holds it twice.
        if (control) control->ReacquireRenderLock(holds);
    }
    delete knobModel;
    knobModel = nullptr;
    FreeLists();
}

void ParametricDoor::FreeLists() {
    // Display lists belong to a GL context, so without a current one nothing is deleted and the
    // names stay as they are. After a deletion, kNoList in the front face makes Render build the
    // lists again.
    if (!platform::GLContext::IsAnyCurrent()) return;
    for (GLuint* list : {&frontPart.faceList, &frontPart.edgeList, &backPart.faceList,
                         &backPart.edgeList, &edgePart.faceList, &edgePart.edgeList, &knobList}) {
        if (*list != Part::kNoList) glDeleteLists(*list, 1);
        *list = Part::kNoList;
    }
}

// Runs on knobThread. Fills knobModel either straight from the knob's description or from the
// control's shared model, whose key data is written out and read into this door's own copy.
// cancelKnob is tested between the steps, since a load already running is not broken off here.
void ParametricDoor::LoadKnob() {
    BaseControl* control = theControl();
    if (!control || !knobModel) return;
    char address[BaseControl::kPathSize] = {};
    control->AttachPathToDomain(kKnobPath, address, sizeof address);
    if (!address[0]) return;
    if (control->globalState.GetBoolean(19)) {
        if (!cancelKnob) knobModel->LoadDescription(address);
        return;
    }
    // One thread makes the shared model; the others wait for it. No lock is held while
    // it downloads, and the render lock is taken alone (it is the outermost lock).
    Model* shared = nullptr;
    while (!shared) {
        if (cancelKnob) return;
        {
            RenderLockScope hold(control);
            shared = control->doorKnobModel;
        }
        if (shared) break;
        bool idle = false;
        // The exchange tests and sets in one step, so two threads cannot both find the flag clear.
        // idle is declared anew in each round because a failed exchange writes true into it.
        if (makingKnob.compare_exchange_strong(idle, true)) {
            auto* made = new (std::nothrow) Model;
            if (made) made->LoadDescription(address);
            {
                RenderLockScope hold(control);
                // Tested again because another thread may have stored its model and cleared the
                // flag after this one looked at doorKnobModel but before it won the flag. The
                // later model is then dropped, and the next round picks up the stored one.
                if (!control->doorKnobModel)
                    control->doorKnobModel = made;
                else
                    delete made;
            }
            // Cleared even when the allocation failed; otherwise the waiting threads would loop
            // until their doors were cancelled.
            makingKnob = false;
            if (!made) return;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    RenderLockScope hold(control);
    // Read again under the lock: the control may have freed it meanwhile.
    shared = control->doorKnobModel;
    if (cancelKnob || !shared) return;
    // Writing and taking the element changes the shared model, and the copy goes into a model that
    // Render may draw, so both happen under the lock. The taken element belongs to this function
    // and is deleted once read.
    shared->WriteKeyData();
    KeyDataSublist* element = shared->TakeWrittenElement();
    if (!element) return;
    knobModel->LoadDecompressedFile(*element->GetChildren(), true);
    delete element;
    // The knob's display list is centred on the knob's box, which is known only now, so it has to
    // be compiled again.
    MarkDirty();
}

// ---- Placement ----------------------------------------------------------------------

void ParametricDoor::RefreshFromHole() {
    // Gives the knob its default place, as an offset from the centre of the hole's box; a place
    // chosen through MoveKnob is overwritten. With fewer than two nodes the old offset stays.
    if (!PRECONDITION(parentHole != nullptr, "parentHole is null")) return;
    const Outline& outline = parentHole->GetOutline();
    if (outline.GetPrimaryCount() >= 2) {
        const BoundingBox& box = parentHole->GetBoundingBox();
        const Vector c = Centre(box);
        const OutlinePoint* nodes = outline.GetPrimaryPoints();
        const Vector m = nodes[0].position.Midpoint(nodes[1].position);
        const Vector toEdge = Between(c, m);
        const double l = toEdge.Length();
        // The factor is negative when l exceeds the inset, so the knob lands on the far side of
        // the centre from the first edge. With l = 18 and an inset of 3, say, it is -15/18 and the
        // knob lies 15 beyond the centre. A zero or non-finite l keeps the old offset.
        if (l > 0.0 && std::isfinite(l)) knobOffset = Scaled(toEdge, (kKnobInset - l) / l);
        BaseSlab* slab = parentHole->GetParent();
        const double height = box.max.y - box.min.y;
        // The centre lies height / 2 above the bottom of the box, so this puts the knob
        // kKnobHeight above that bottom. For a box 80 high and a knob height of 36, say, the
        // offset is 36 - 40 = -4. A lower opening keeps the offset found above.
        if (slab && slab->HasType(TypeBit::kWall) && height > kKnobHeight)
            knobOffset.y = kKnobHeight - height / 2.0;
    }
    MarkDirty();
}

// Takes the direction from the outline edge nearest the knob and the pivot from a node found by
// measuring across the leaf from there. With fewer than three nodes the answer is the x axis
// through the origin.
void ParametricDoor::ComputeHinge(Vector& direction, Vector& pivot) const {
    direction = Vector(1.0, 0.0, 0.0);
    pivot = Vector(0.0, 0.0, 0.0);
    if (!parentHole) return;
    const Outline& outline = parentHole->GetOutline();
    const int count = outline.GetPrimaryCount();
    if (count < 3) return;
    std::vector<Vector> ring;
    if (outline.IsRectangle()) {
        ring = outline.GetPositions();
    } else {
        // The ellipse is set on a copy, as the hole must keep its own nodes. Its short edges give
        // a direction that follows the curve near the knob.
        Outline oval;
        oval.CopyFrom(outline);
        Vector u = parentHole->GetParent() ? parentHole->GetParent()->GetUVector()
                                           : Vector(1.0, 0.0, 0.0);
        oval.SetToEllipse(u, kOvalNodes, false);
        ring = oval.GetPositions();
    }
    if (ring.size() < 2) return;
    const Vector k = Plus(Centre(parentHole->GetBoundingBox()), knobOffset);
    double best = -1.0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Vector& a = ring[i];
        const Vector& b = ring[(i + 1) % ring.size()];
        Vector foot;
        k.ProjectOntoLine(a, b, foot);
        const double distance = k.Distance(foot);
        if (best < 0.0 || distance < best) {
            best = distance;
            direction = Unit(Between(a, b));
        }
    }
    const Vector n = parentHole->GetWorkingNormal();
    Vector across;
    // across lies in the leaf's plane at right angles to the nearest edge. With n = (0, 0, 1) and
    // a right-hand edge running down, direction (0, -1, 0), the cross product is (1, 0, 0) and
    // across is (-1, 0, 0), towards the left side.
    across.Cross(n, direction);
    across = Scaled(Unit(across), -1.0);
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    // Picks the node farthest along across, measured from node 0, which itself counts as 0. On a
    // leaf 36 wide with node 0 on the right and across pointing left, a left node scores 36 and
    // wins; of equal nodes the first is kept.
    double largest = 0.0;
    pivot = nodes[0].position;
    for (int j = 1; j < count; ++j) {
        const double along = Between(nodes[0].position, nodes[j].position).Dot(across);
        if (along > largest) {
            largest = along;
            pivot = nodes[j].position;
        }
    }
}

bool ParametricDoor::MoveKnob(const ViewProjection& view, int x, int y, int px, int py) {
    BaseControl* control = theControl();
    Window* window = control ? control->activeWindow : nullptr;
    BaseSlab* slab = parentHole ? parentHole->GetParent() : nullptr;
    if (!PRECONDITION(parentHole && slab, "Invalid parent or grandparent during knob move"))
        return false;
    const bool orthographic = window && window->IsOrthographicView();
    // The cursor is projected onto the slab's plane, which a swung leaf has left, so the knob
    // moves only while the door is fully shut. Each of the two refusals shows its own text in the
    // status bar.
    if (orthographic || animation.t * animation.angle != 0.0) {
        if (window && control)
            window->statusBar1.SetText(control->LoadResourceString(orthographic ? 292 : 291).c_str(),
                                       false);
        return false;
    }
    parentHole->MarkDirty();
    const Vector now = slab->GetOutline().ScreenToPlane(view, x, y);
    const Vector before = slab->GetOutline().ScreenToPlane(view, px, py);
    if (now.x == Outline::kNoIntersection || before.x == Outline::kNoIntersection) return false;
    const Vector kept = knobOffset;
    // Adds the difference of two plane points rather than the new point, so the knob keeps its
    // distance from the cursor. Dragging from (10, 40, 0) to (12, 41, 0) moves it by (2, 1, 0); if
    // its centre would then leave the outline, the old offset comes back.
    knobOffset.Add(Between(before, now));
    const Vector knob = Plus(Centre(parentHole->GetBoundingBox()), knobOffset);
    const bool inside = parentHole->GetOutline().ContainsPoint(knob);
    if (!inside) knobOffset = kept;
    MarkDirty();
    return inside;
}

// Applies to knobOffset the rotation that takes the old normal to the new one. From (0, 0, 1) to
// (1, 0, 0) the axis is (0, 1, 0) and the angle 90 degrees, so an offset (15, -4, 0) becomes (0,
// -4, -15). Parallel or opposite normals give no axis and leave the offset alone.
void ParametricDoor::TurnWithNormal(const Vector& before, const Vector& after) {
    Vector axis;
    axis.Cross(before, after);
    if (axis.Length() == 0.0 || before.Length() == 0.0 || after.Length() == 0.0) return;
    axis.Normalize();
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN;
    // hence the clamp.
    const double angle =
        std::acos(std::clamp(Unit(before).Dot(Unit(after)), -1.0, 1.0));
    // RotateAboutAxis turns by minus its angle: this turns the knob as the normal turned.
    knobOffset.RotateAboutAxis(-angle, axis);
    MarkDirty();
}

// Mirrors nodes and knob about the box centre along q, the in-plane direction at right angles to
// the axis a. For points in the leaf's plane this equals half a turn about a; on a wall a is
// vertical, so heights stay. The mirror also reverses the winding of the nodes.
void ParametricDoor::FaceOtherSide() {
    if (!parentHole) return;
    BaseSlab* slab = parentHole->GetParent();
    Vector hinge, pivot;
    ComputeHinge(hinge, pivot);
    const Vector n = parentHole->GetWorkingNormal();
    Vector a = slab && slab->HasType(TypeBit::kWall) ? Vector(0.0, 1.0, 0.0)
                                                      : Vector(hinge.x, -hinge.y, -hinge.z);
    Vector q;
    q.Cross(a, n);
    q.Normalize();
    if (q.Length() == 0.0) return;
    // Computes v - 2(q.v)q. With a = (0, 1, 0) and n = (0, 0, 1), q is (1, 0, 0), and (18, 40, 0)
    // goes to (-18, 40, 0).
    auto reflect = [&](const Vector& v) { return Between(Scaled(q, 2.0 * q.Dot(v)), v); };
    const Vector c = Centre(parentHole->GetBoundingBox());
    Outline& outline = parentHole->GetOutline();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < outline.GetPrimaryCount(); ++i)
        nodes[i].position.Set(Plus(c, reflect(Between(c, nodes[i].position))));
    knobOffset = reflect(knobOffset);
    outline.Refresh();
    parentHole->ComputeNormal();
    parentHole->RebuildGeometry();
    MarkDirty();
}

// The mirror in FaceOtherSide turns the winding round and reversing the node order turns it back,
// so the leaf ends up mirrored but wound as before.
void ParametricDoor::ReverseDirection() {
    if (!parentHole) return;
    FaceOtherSide();
    Outline& outline = parentHole->GetOutline();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const int m = outline.GetPrimaryCount();
    // Only the positions trade places; the rest of each OutlinePoint stays. Of four nodes, 0 swaps
    // with 3 and 1 with 2; with an odd count the middle one stays.
    for (int i = 0; i < m / 2; ++i) {
        const Vector swap = nodes[i].position;
        nodes[i].position.Set(nodes[m - 1 - i].position);
        nodes[m - 1 - i].position.Set(swap);
    }
    outline.Refresh();
    parentHole->ComputeNormal();
    parentHole->RebuildGeometry();
    MarkDirty();
}

// ---- Menu -----------------------------------------------------------------------

void ParametricDoor::AppendMenuEntries(platform::Menu& menu) {
    menu.AppendItem(kReverseCommand, "Reverse Object Direction");
    menu.AppendItem(kFaceOtherSideCommand, "Face Other Side");
}

bool ParametricDoor::ProcessPropertyMenu(uint32_t id) {
    if (SelectableObject::ProcessPropertyMenu(id)) return true;
    if (id != kReverseCommand && id != kFaceOtherSideCommand) return false;
    BaseSlab* slab = parentHole ? parentHole->GetParent() : nullptr;
    // A locked slab swallows the command: true means handled, though nothing has changed.
    if (slab && slab->IsLocked()) return true;
    BaseControl* control = theControl();
    // Has to be opened before the outline changes and closed after it, so that the step spans the
    // whole edit.
    if (slab) slab->BeginUndoStep();
    if (id == kReverseCommand)
        ReverseDirection();
    else
        FaceOtherSide();
    if (control) control->BeginUndoGroup();
    if (slab) slab->EndUndoStep();
    if (control) control->EndUndoGroup();
    return true;
}

// ---- Geometry ---------------------------------------------------------------------

Vector ParametricDoor::GetSurfaceCoordinate(const Vector& p) const {
    // Gives the texture coordinate of p on the part named by buildPart: 0 front, 1 back, 2 rim. It
    // depends on DrawLeafPart having set buildPart, and buildEdge for the rim, beforehand.
    if (!parentHole) return Vector(0.0, 0.0, 0.0);
    const Outline& outline = parentHole->GetOutline();
    const int m = outline.GetCount();
    if (m == 0) return Vector(0.0, 0.0, 0.0);
    const OutlinePoint* nodes = outline.GetPoints();
    const Vector n = parentHole->GetWorkingNormal();
    const Vector rel = Between(nodes[0].position, p);
    if (buildPart == 2) {
        if (!PRECONDITION(buildEdge >= 0 && buildEdge < m, "Invalid edge rendering attempt"))
            return Vector(0.0, 0.0, 0.0);
        // On the rim the second coordinate is the way round the outline. For a 36 by 80 leaf whose
        // first edge is 36 long, a point 10 along edge 1 gets 46, and the end of edge 3 gets 232
        // rather than 0, so the texture does not run backwards over the last edge.
        double along = 0.0;
        for (int i = 0; i < buildEdge; ++i)
            along += nodes[i].position.Distance(nodes[i + 1].position);
        Vector inPlane = Between(nodes[buildEdge].position, p);
        // Takes out the part along n; otherwise the half thickness by which the corner is shifted
        // would add to the length.
        inPlane.Subtract(Scaled(n, inPlane.Dot(n)));
        return Vector(rel.Dot(n), along + inPlane.Length(), 0.0);
    }
    Vector u = parentHole->GetParent() ? parentHole->GetParent()->GetUVector() : Vector(1, 0, 0);
    u.Normalize();
    Vector v;
    v.Cross(u, n);
    v.Normalize();
    const double first = v.Dot(rel);
    // Seen from behind, the first axis runs the other way; the sign change keeps the texture from
    // looking mirrored on the back.
    return Vector(buildPart == 1 ? -first : first, u.Dot(rel), 0.0);
}

void ParametricDoor::DrawLeafPart(int part) {
    const Outline& outline = parentHole->GetOutline();
    const int m = outline.GetCount();
    const OutlinePoint* nodes = outline.GetPoints();
    const Vector n = parentHole->GetWorkingNormal();
    // Half the thickness goes to each side: a thickness of 2 puts the faces 1 in front of and 1
    // behind the outline's plane.
    const Vector d = Scaled(n, doorThickness / 2.0);
    const Vector minusD = Scaled(d, -1.0);
    std::vector<Vector> ring(m);
    Part& target = part == 0 ? frontPart : part == 1 ? backPart : edgePart;
    buildPart = part;
    glNewList(target.faceList, GL_COMPILE);
    if (part < 2) {
        const Vector shift = part == 0 ? d : minusD;
        for (int i = 0; i < m; ++i) ring[i] = Plus(nodes[i].position, shift);
        // The cast fixes which base's address goes into the void pointer; code that takes it back
        // must cast to that same base.
        TessellatePolygon(ring, part == 0 ? n : Scaled(n, -1.0), static_cast<PickableObject*>(this));
    } else {
        glBegin(GL_QUADS);
        for (int k = 0; k < m; ++k) {
            buildEdge = k;
            const Vector& a = nodes[k].position;
            const Vector& b = nodes[(k + 1) % m].position;
            Vector side;
            side.Cross(n, Between(a, b));
            side.Normalize();
            glNormal3d(side.x, side.y, side.z);
            for (const Vector& corner : {Plus(a, d), Plus(b, d), Plus(b, minusD), Plus(a, minusD)}) {
                const Vector t = GetSurfaceCoordinate(corner);
                glTexCoord2d(t.x, t.y);
                glVertex3d(corner.x, corner.y, corner.z);
            }
        }
        glEnd();
    }
    glEndList();
    glNewList(target.edgeList, GL_COMPILE);
    if (part < 2) {
        const Vector shift = part == 0 ? d : minusD;
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < m; ++i) {
            const Vector p = Plus(nodes[i].position, shift);
            glVertex3d(p.x, p.y, p.z);
        }
        glEnd();
    } else {
        glBegin(GL_LINES);
        for (int i = 0; i < m; ++i) {
            const Vector a = Plus(nodes[i].position, d), b = Plus(nodes[i].position, minusD);
            glVertex3d(a.x, a.y, a.z);
            glVertex3d(b.x, b.y, b.z);
        }
        glEnd();
    }
    glEndList();
}

void ParametricDoor::BuildDisplayLists() {
    // An early return leaves rebuild as it was and so lets a later Render try again. A failed
    // glGenLists answers 0, which is turned back into kNoList so that it is not taken for a list.
    if (!PRECONDITION(parentHole != nullptr, "Parent hole is null")) return;
    if (!PRECONDITION(parentHole->GetParent() != nullptr, "Grandparent slab unavailable")) return;
    if (parentHole->GetOutline().GetCount() < 3) return;
    for (Part* part : {&frontPart, &backPart, &edgePart}) {
        for (GLuint* list : {&part->faceList, &part->edgeList}) {
            if (*list == Part::kNoList) *list = glGenLists(1);
            if (*list == 0) {
                *list = Part::kNoList;
                return;
            }
        }
    }
    for (int part = 0; part < 3; ++part) DrawLeafPart(part);
    Vector hinge, pivot;
    ComputeHinge(hinge, pivot);
    // Pivot and hinge go through the same change of axes, (x, y, z) to (x, -z, y), and the hinge
    // is negated as well. A pivot (2, 5, 3) is stored as (2, -3, 5), and an upright hinge (0, 1,
    // 0) gives the axis (0, 0, -1).
    animation.transform[12] = pivot.x;
    animation.transform[13] = -pivot.z;
    animation.transform[14] = pivot.y;
    animation.axis = Vector(-hinge.x, hinge.z, -hinge.y);
    buildEdge = buildPart = -1;
    if (knobModel) {
        if (knobList == Part::kNoList) knobList = glGenLists(1);
        if (knobList != 0 && knobList != Part::kNoList) {
            const Vector n = parentHole->GetWorkingNormal();
            const Vector at = Plus(Centre(parentHole->GetBoundingBox()), knobOffset);
            const BoundingBox& knobBox = knobModel->GetBoundingBox();
            glNewList(knobList, GL_COMPILE);
            // The list holds transforms only; Render draws the knob after calling it. They act on
            // the knob from last to first: centre its box, turn it, move it to its place.
            glTranslated(at.x, at.y, at.z);
            // For n = (0, 0, 1) this is 90 degrees about (-1, 0, 0), which lays the model's y axis
            // along the leaf's normal. When n is nearly vertical the axis would have almost no
            // length, and no turn is needed.
            if (std::fabs(n.y) < 0.999) {
                Vector axis(-n.z, 0.0, n.x);
                axis.Normalize();
                glRotated(std::acos(std::clamp(n.y, -1.0, 1.0)) * kDegrees, axis.x, axis.y,
                          axis.z);
            }
            // Centres the knob in the leaf's thickness: a box from y = 0 to 6 is moved by -3. The
            // box is empty until the knob has loaded.
            if (!knobBox.IsEmpty()) glTranslated(0.0, -(knobBox.min.y + knobBox.max.y) / 2.0, 0.0);
            glEndList();
        } else {
            knobList = Part::kNoList;
        }
    }
    rebuild = 0;
}

void ParametricDoor::Render() {
    if (hidden || !parentHole) return;
    if (rebuild || frontPart.faceList == Part::kNoList) BuildDisplayLists();
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    glPushAttrib(GL_STENCIL_BUFFER_BIT | GL_ENABLE_BIT);
    if (control && control->globalState.GetBoolean(8)) {
        // A pixel passes only while its lowest stencil bit is 0, and passing inverts that bit, so
        // overlapping parts of the door do not draw the same pixel twice.
        glEnable(GL_STENCIL_TEST);
        glStencilMask(1);
        glStencilFunc(GL_EQUAL, 0, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    } else {
        // The mask 0xFB leaves the bit of value 4 out of the comparison: in pass 1, stencil values
        // 1 and 5 both match.
        glStencilFunc(GL_EQUAL, view ? view->GetPassCount() : 0, 0xFB);
    }
    // Apply has to leave one matrix pushed: the glPopMatrix after the knob has no other partner,
    // as the knob pushes and pops its own.
    const bool moved = animation.Apply();
    frontPart.Render(false);
    backPart.Render(false);
    edgePart.Render(false);
    if (knobModel && knobList != Part::kNoList) {
        glPushName(knobPart.GetPickName());
        glPushName(parentHole->GetPickName());
        glPushMatrix();
        glCallList(knobList);
        knobModel->Render();
        glPopMatrix();
        glPopName();
        glPopName();
    }
    glPopMatrix();
    glPopAttrib();
    if (moved && control && !control->globalState.GetBoolean(15) &&
        !control->globalState.GetBoolean(16) && !control->globalState.GetBoolean(17) &&
        control->globalState.GetBoolean(13))
        parentHole->FlagOverlappingLights();
}

// ---- Key data -----------------------------------------------------------------------

void ParametricDoor::WriteKeysInto(KeyDataList& keys) {
    // The names written here must match those in ReadKeyData. Of the knob only its offset is
    // stored.
    KeyDataList& own = *keys.AddSublist("ParametricDoor");
    knobOffset.WriteChild(own, "knobOffset");
    own.AddDouble("doorThickness", doorThickness);
    frontPart.SaveMaterial(own, "frontPart");
    backPart.SaveMaterial(own, "backPart");
    edgePart.SaveMaterial(own, "edgePart");
    WriteHidden(own);
}

bool ParametricDoor::ReadKeyData(KeyDataList& keys) {
    KeyDataList* own = keys.GetSublist("ParametricDoor");
    // A missing or empty sublist answers false and leaves the door unchanged.
    if (!own || own->IsEmpty()) return false;
    double thickness = 0.0;
    // A thickness that is not finite or not above zero is ignored and the present one kept, so the
    // two faces cannot coincide or change sides.
    if (ReadFiniteDouble(*own, "doorThickness", thickness) && thickness > 0.0)
        doorThickness = thickness;
    knobOffset.ReadChild(*own, "knobOffset");
    frontPart.Load(*own->GetSublist("frontPart"));
    backPart.Load(*own->GetSublist("backPart"));
    edgePart.Load(*own->GetSublist("edgePart"));
    ReadHidden(*own);
    MarkDirty();
    return true;
}

void ParametricDoor::WriteXml(std::string& buffer, Material& reveal, double revealArea) {
    if (!parentHole) return;
    const Outline& outline = parentHole->GetOutline();
    const double area = outline.GetArea();
    char text[64];
    std::snprintf(text, sizeof text, "<customdoor area=\"%3.4f\">", area);
    buffer += text;
    // The rim's area is the outline's length times the thickness: a 36 by 80 leaf 2 thick gives
    // 232 * 2 = 464, while each face counts 2880. The reveal's material and area come from the
    // caller.
    WriteMaterialXml(buffer, edgeMaterial, "dooredgesurface",
                     outline.GetEdgeLengthSum() * doorThickness);
    WriteMaterialXml(buffer, reveal, "edgeMaterial", revealArea);
    WriteMaterialXml(buffer, frontMaterial, "frontsurface", area);
    WriteMaterialXml(buffer, backMaterial, "backsurface", area);
    buffer += "</customdoor>";
}
