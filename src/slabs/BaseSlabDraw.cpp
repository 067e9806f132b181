// Drawing of a slab: its three surfaces compiled into display lists, the faces with the
// openings of its children tessellated in, the selection handles, and the culling of the
// slab and of other objects against the view.

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <vector>

#include "control/BaseControl.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "model/SceneView.h"
#include "render/LightSource.h"
#include "render/TessCallbacks.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/SlabChild.h"
#include "slabs/SlabHole.h"

namespace {

// The tessellator asks the polygon's owner, a slab or another drawn object, for its type
// and for texture coordinates.
uint64_t TessTypeMask(void* object) {
    // The cast back from void* holds because each gluTessBeginPolygon in this document passes
    // static_cast<PickableObject*>(this). With multiple bases a bare BaseSlab pointer can have
    // another address, so a new caller must make the same conversion. A null owner gives mask 0.
    auto* pickable = static_cast<PickableObject*>(object);
    return pickable ? pickable->GetTypeMask() : 0;
}

// An owner that is null or not a slab gets the zero coordinate. No edge is passed, so for edge
// quads GetTextureCoordinate falls back on currentEdge, which must be set while the tessellator
// runs.
Vector TessTextureCoordinate(void* object, const Vector& point) {
    auto* slab = dynamic_cast<BaseSlab*>(static_cast<PickableObject*>(object));
    return slab ? slab->GetTextureCoordinate(point, nullptr) : Vector(0, 0, 0);
}

// Installs the two callbacks on the first call and does nothing afterwards. The paths that
// tessellate call it before they open a polygon.
void UseSlabQueries() {
    static bool set = false;
    if (set) return;
    TessObjectQueries queries;
    queries.typeMask = TessTypeMask;
    queries.textureCoordinate = TessTextureCoordinate;
    SetTessObjectQueries(queries);
    set = true;
}

// A hull smaller than this on the screen (square pixels) culls nothing.
constexpr double kLeastHullArea = 4.0;

RenderableObject* AsRenderable(LinkedListObject* node) {
    return dynamic_cast<RenderableObject*>(node);
}

// Gives null when there is no control or the control has no current window, so callers test the
// result before reading from it.
Window* DrawnWindow() {
    BaseControl* control = theControl();
    return control ? control->currentWindow : nullptr;
}

Vector Difference(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Masking with 31 keeps the shift within 32 bits, so views whose ids differ by 32 share a bit: ids
// 1 and 33 both give 2.
uint32_t ViewBitOf(const SceneView& view) {
    return 1u << (static_cast<unsigned>(view.GetViewId()) & 31u);
}

// One contour of points into the tessellator; the records live until the polygon ends.
void AddContour(GLUtesselator* tess, std::vector<TessVertexRecord>& records, const Vector* points,
                int count, bool reversed, const Vector& normal) {
    // Remembers where this contour starts, so that a vector already holding an earlier contour can
    // be extended without feeding the old points again.
    const size_t first = records.size();
    for (int k = 0; k < count; ++k) {
        // Reversed, four points go in as 3, 2, 1, 0, which turns the winding over for a face seen
        // from the other side.
        const Vector& p = points[reversed ? count - 1 - k : k];
        records.push_back({p.x, p.y, p.z, normal});
    }
    gluTessBeginContour(tess);
    // The tessellator keeps these addresses until gluTessEndPolygon, so they are taken only after
    // the pushes above have finished. A second contour in the same vector needs enough capacity
    // reserved beforehand, or growth would leave the first one's addresses dangling. gluTessVertex
    // reads three doubles from &x, so x, y and z must stay adjacent.
    for (size_t k = first; k < records.size(); ++k) gluTessVertex(tess, &records[k].x, &records[k]);
    gluTessEndContour(tess);
}

}  // namespace

// ---- Texture coordinates -------------------------------------------------------------

Vector BaseSlab::GetTextureCoordinate(const Vector& point, const OutlineEdge* edge) {
    const int count = outline.GetPrimaryCount();
    if (count == 0) return Vector(0, 0, 0);
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector& n = outline.normal;
    // On the two faces coordinates are measured from the outline's first node, along uVector and
    // along the direction square to both uVector and the normal.
    if (currentSurface == &insideSurface || currentSurface == &outsideSurface) {
        Vector v;
        v.Cross(uVector, n);
        v.Normalize();
        // The outside face is seen from behind, so its first coordinate runs the other way: a
        // point that gives (3, 2) on the inside gives (-3, 2) here.
        if (currentSurface == &outsideSurface) v.Negate();
        const Vector p = Difference(point, nodes[0].position);
        return Vector(p.Dot(v), p.Dot(uVector), 0);
    }
    // An edge given by the caller wins; otherwise the one RenderEdgeSurface is working on is used.
    // With neither, the loop does not run and the result is zero.
    const OutlineEdge* wanted = edge ? edge : currentEdge;
    for (int i = 0; wanted && i < count; ++i) {
        if (nodes[i].edge != wanted) continue;
        const Vector& e = nodes[i].position;
        // The remainder closes the outline: with four nodes, edge 3 runs from node 3 back to node
        // 0.
        Vector d = Difference(nodes[(i + 1) % count].position, e);
        d.Normalize();
        const Vector p = Difference(point, e);
        // The first coordinate is the depth against the normal, the second the distance along the
        // edge from its start node. With a unit normal, a point 2 behind the outline plane and 5
        // along the edge gives (2, 5).
        return Vector(-p.Dot(n), p.Dot(d), 0);
    }
    return Vector(0, 0, 0);
}

// ---- Surfaces ---------------------------------------------------------------------------

void BaseSlab::RenderSurface() {
    // The part to draw comes from currentSurface, not from an argument, because the texture
    // callback reads the same field while the tessellator runs. It has to be set before this call.
    if (currentSurface == &edgeSurface) {
        RenderEdgeSurface();
        return;
    }
    Part* part = currentSurface;
    if (!part || !facePointsA || !facePointsB) return;
    const int count = facePointCount;
    // Lists are compiled only while a rebuild is pending; other passes go straight to the replay
    // at the end. The flag is not cleared here because the remaining surfaces still have to see
    // it; Render clears it after the third.
    if (rebuildPending) {
        BaseControl* control = theControl();
        GLUtesselator* tess = control ? control->GetTessellator() : nullptr;
        const bool inside = part == &insideSurface;
        Vector normal = outline.normal;
        if (!inside) normal.Negate();
        // A list name is generated once and then kept. glNewList on an existing name replaces the
        // contents, so rebuilds do not use up further names.
        if (part->faceList == Part::kNoList) part->faceList = glGenLists(1);
        if (part->edgeList == Part::kNoList) part->edgeList = glGenLists(1);
        const Vector* points = inside ? facePointsA.get() : facePointsB.get();
        glNewList(part->faceList, GL_COMPILE);
        glNormal3d(normal.x, normal.y, normal.z);
        // With no tessellator or fewer than three points the list is still compiled, holding only
        // the normal, so an outdated face does not remain in it.
        if (tess && count >= 3) {
            UseSlabQueries();
            std::vector<TessVertexRecord> records;
            records.reserve(static_cast<size_t>(count));
            gluTessNormal(tess, normal.x, normal.y, normal.z);
            gluTessBeginPolygon(tess, static_cast<PickableObject*>(this));
            // Point order and normal are turned over together for the outside face; changing only
            // one would make winding and lighting disagree.
            AddContour(tess, records, points, count, !inside, normal);
            // The tessellator delivers its triangles during this call, so it must come before
            // glEndList for them to land in the face list.
            gluTessEndPolygon(tess);
        }
        glEndList();
        glNewList(part->edgeList, GL_COMPILE);
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < count; ++k) {
            const Vector& p = points[inside ? k : count - 1 - k];
            glVertex3d(p.x, p.y, p.z);
        }
        glEnd();
        glEndList();
        theTrace().Write("Lists created");
    }
    part->Render(false);
}

// Builds one quad for each outline edge, joining the two faces. It is reached from RenderSurface
// and from RenderCutOut, and both must have currentSurface on edgeSurface so that texture
// coordinates are taken along the edge.
void BaseSlab::RenderEdgeSurface() {
    if (!facePointsA || !facePointsB) return;
    // The loops index the outline nodes and the face points together, and the two counts are held
    // separately, so the smaller one bounds them.
    const int count = std::min(facePointCount, outline.GetPrimaryCount());
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    if (rebuildPending) {
        BaseControl* control = theControl();
        GLUtesselator* tess = control ? control->GetTessellator() : nullptr;
        if (edgeSurface.faceList == Part::kNoList) edgeSurface.faceList = glGenLists(1);
        if (edgeSurface.edgeList == Part::kNoList) edgeSurface.edgeList = glGenLists(1);
        UseSlabQueries();
        glNewList(edgeSurface.faceList, GL_COMPILE);
        // The quads are named by their edge, between the slab and the surface part.
        glPopName();
        for (int i = 0; i < count; ++i) {
            const int next = (i + 1) % count;
            // Name stack calls are compiled into the list. The list pops one name at its start,
            // pushes and pops an edge name and a part name for each quad, and pushes the part's
            // name at its end. The stack leaves at the depth it came in with, provided one name
            // was there to pop.
            glPushName(nodes[i].edge->GetPickName());
            // Must be set before the quad's gluTessEndPolygon, since the texture callback looks
            // this edge up to find where the coordinate starts.
            currentEdge = nodes[i].edge;
            glPushName(edgeSurface.GetPickName());
            // Goes round the quad from one face to the other and back, so consecutive points are
            // neighbours. The normal is computed from this same order.
            const Vector quad[4] = {facePointsA[i], facePointsB[i], facePointsB[next],
                                    facePointsA[next]};
            Vector normal;
            normal.PlaneNormalFromPoints(quad);
            glNormal3d(normal.x, normal.y, normal.z);
            if (tess) {
                std::vector<TessVertexRecord> records;
                records.reserve(4);
                gluTessNormal(tess, normal.x, normal.y, normal.z);
                gluTessBeginPolygon(tess, static_cast<PickableObject*>(this));
                AddContour(tess, records, quad, 4, false, normal);
                gluTessEndPolygon(tess);
            }
            glPopName();
            glPopName();
        }
        glPushName(edgeSurface.GetPickName());
        glEndList();
        // Cleared so that a later texture query without an edge does not pick up the last quad's
        // edge.
        currentEdge = nullptr;
        glNewList(edgeSurface.edgeList, GL_COMPILE);
        glBegin(GL_LINES);
        // One line for each corner, across the thickness. The lines round the two faces are in the
        // edge lists of the face parts.
        for (int i = 0; i < count; ++i) {
            glVertex3d(facePointsA[i].x, facePointsA[i].y, facePointsA[i].z);
            glVertex3d(facePointsB[i].x, facePointsB[i].y, facePointsB[i].z);
        }
        glEnd();
        glEndList();
    }
    edgeSurface.Render(false);
}

// Stands in for the stencil path of Render: when that path is not taken, the holes and the objects
// set into the slab are not drawn before the faces, so their reveals are drawn here after them.
void BaseSlab::RenderHoleReveals() {
    for (LinkedListObject* node = inSlabList.GetHead(); node; node = node->GetNext())
        if (auto* child = dynamic_cast<SlabChild*>(node)) child->RenderReveal(true);
    for (LinkedListObject* node = holeList.GetHead(); node; node = node->GetNext())
        if (auto* child = dynamic_cast<SlabChild*>(node)) child->RenderReveal(false);
}

// ---- The slab ----------------------------------------------------------------------------

void BaseSlab::Render() {
    if (mirrorPass || !shownInView || !facePointsA || !facePointsB) return;
    BaseControl* control = theControl();
    Window* window = DrawnWindow();
    if (!control || !window) return;
    RenderState& s = window->viewFlags;

    // The first of three nested attribute pushes in this method. Each return below has to pop it,
    // or the attribute stack grows with every pass.
    glPushAttrib(GL_DEPTH_BUFFER_BIT);
    // A slab counts as see-through when its type is in the window's mask or when all three surface
    // alphas are exactly 0.5; 0.5, 0.5 and 0.6 do not qualify.
    const bool seeThrough = (GetTypeMask() & static_cast<uint64_t>(s.GetInt64(1))) != 0 ||
                            (surfaceMaterials[0].alpha == 0.5 && surfaceMaterials[1].alpha == 0.5 &&
                             surfaceMaterials[2].alpha == 0.5);
    if (seeThrough) {
        if (s.GetBoolean(3)) {
            glPopAttrib();
            return;
        }
        // A see-through slab does not write depth, so things behind it that are drawn later are
        // not rejected by it.
        glDepthMask(GL_FALSE);
    }
    // Replaces the top of the name stack without pushing, so a name must already be there when
    // picking, and children drawn from here on start with the slab's name in place.
    glLoadName(GetPickName());
    auto drawList = [](LinkedList& list, bool onlyShown) {
        for (LinkedListObject* node = list.GetHead(); node; node = node->GetNext()) {
            RenderableObject* child = AsRenderable(node);
            if (child && (!onlyShown || child->WasShownInView())) child->Render();
        }
    };
    if (s.GetBoolean(9)) {
        // Models only.
        drawList(onSlabList, false);
        drawList(inSlabList, true);
        glPopAttrib();
        return;
    }
    SetStencilForSelection();
    drawList(onSlabList, false);
    // A molding goes with the face it lies on: where the wall is cut away for the
    // frame, so are its moldings, in the picture and for a click.
    if (!(IsVisibleInCurrentWindow() && window->IsCutAwayWall(GetPickName())))
        drawList(moldingList, false);
    // A true answer here leaves the slab's own surfaces undrawn. The objects on the slab have
    // already been drawn above, so they still show when the slab is culled.
    if (IsVisibleInCurrentWindow()) {
        glPopAttrib();
        return;
    }
    ProjectedLightScope light;

    // Two ways to show openings: the cut-out path tessellates them into the faces as contours, the
    // other masks them with the stencil.
    if (s.GetBoolean(3) || s.GetBoolean(10)) {
        RenderCutOut();
        if (gridShown) grid.Draw();
        if (ShowsSelection()) RenderSelection();
        glPopAttrib();
    } else {
        if (seeThrough)
            for (Material& material : surfaceMaterials) material.transparent = 1;
        glPushAttrib(GL_CURRENT_BIT | GL_STENCIL_BUFFER_BIT);
        // In the pass the window draws at its own level the openings write themselves into
        // the stencil (drawing their reveals) and the faces are drawn round them; the
        // openings give their bits back afterwards.
        const bool openings = window->GetPassCount() == window->layerCounter &&
                              (holeList.GetHead() || inSlabList.GetHead());
        if (openings) {
            // Comes before the openings are drawn and the faces go round them. It has an effect
            // only for floors, in the passes ForEachOpeningOfFloor lets through.
            EmptyOpenings();
            drawList(inSlabList, false);
            drawList(holeList, false);
        }
        // Saves the enable flags, so that whatever UseFaceStencil switches on ends with the
        // matching pop, before the grid and the selection are drawn.
        glPushAttrib(GL_ENABLE_BIT);
        if (openings) SlabHole::UseFaceStencil(true);
        s.SetBoolean(8, false);
        drawList(coveringList, false);
        // currentSurface is set before each call because both RenderSurface and the texture
        // callback choose by it.
        for (Part* part : {&insideSurface, &outsideSurface, &edgeSurface}) {
            currentSurface = part;
            RenderSurface();
        }
        currentSurface = nullptr;
        // Cleared only after the loop: clearing it after the first surface would leave the other
        // two replaying old lists.
        rebuildPending = 0;
        if (openings)
            ClearOpeningBits();
        else
            RenderHoleReveals();
        glPopAttrib();
        glPopAttrib();
        // Drawn after both inner pops, so the stencil and enable states used for the faces no
        // longer apply to the grid or the selection.
        if (gridShown) grid.Draw();
        if (ShowsSelection() && !control->globalState.GetBoolean(15)) {
            RenderSelection();
            if (selected) ShowMeasurements();
        }
        glPopAttrib();
    }
    // A rebuild takes two passes. The pass that finds rebuild set still replays the old lists and
    // then moves the request to rebuildPending; the next one compiles. The early returns above
    // skip this step, so a request made while the slab is culled waits until a pass gets this far.
    // The cut-out lists have their own flag because they are rebuilt separately.
    if (rebuild) {
        rebuild = 0;
        rebuildPending = 1;
        cutOutRebuild = 1;
        // The lists are made again by the next pass, which must come.
        if (BaseControl* control = theControl()) control->NoteViewChange();
    }
}

// Gives back the stencil bits once the faces are drawn. It must follow them, since the bits are
// what keeps the faces out of the openings.
void BaseSlab::ClearOpeningBits() {
    for (LinkedListObject* node = holeList.GetHead(); node; node = node->GetNext()) {
        auto* hole = dynamic_cast<SlabHole*>(node);
        auto* drawn = dynamic_cast<RenderableObject*>(node);
        if (hole && drawn && !drawn->IsVisibleInCurrentWindow()) hole->ClearStencilBit();
    }
    for (LinkedListObject* node = inSlabList.GetHead(); node; node = node->GetNext()) {
        auto* child = dynamic_cast<SlabChild*>(node);
        // A child set into the slab may have no opening of its own, so the pointer is tested
        // before the outline is asked about.
        SlabHole* opening = child ? child->GetOpening() : nullptr;
        if (opening && child->HasOpeningOutline()) opening->ClearStencilBit();
    }
}

namespace {

// Each opening of a floor drawn in the view's own pass (not a light's, not while picking):
// the holes and the openings of the doors and windows set into it.
template <class Act>
void ForEachOpeningOfFloor(BaseSlab& slab, Act act) {
    BaseControl* control = theControl();
    Window* window = DrawnWindow();
    // Only floors get past this test, and only at layer 0 and outside picking; for other slabs
    // EmptyOpenings and MarkOpenings do nothing.
    if (!slab.HasType(TypeBit::kFloor) || !control || !window || window->layerCounter != 0 ||
        window->IsPicking())
        return;
    // A light's passes only add to the picture the view's own pass drew.
    const GlobalState& global = control->globalState;
    if (global.GetBoolean(8) || global.GetBoolean(15) || global.GetBoolean(17)) return;
    for (LinkedListObject* node = slab.GetHoleList().GetHead(); node; node = node->GetNext()) {
        auto* hole = dynamic_cast<SlabHole*>(node);
        if (hole && !hole->IsVisibleInCurrentWindow()) act(*hole);
    }
    for (LinkedListObject* node = slab.GetInSlabList().GetHead(); node; node = node->GetNext()) {
        auto* child = dynamic_cast<SlabChild*>(node);
        auto* drawn = dynamic_cast<RenderableObject*>(node);
        SlabHole* opening = child ? child->GetOpening() : nullptr;
        // The culling test is made on the child that owns the opening, not on the opening itself.
        if (opening && drawn && child->HasOpeningOutline() && !drawn->IsVisibleInCurrentWindow())
            act(*opening);
    }
}

}  // namespace

void BaseSlab::EmptyOpenings() {
    ForEachOpeningOfFloor(*this, [](SlabHole& opening) { opening.EmptyVolume(); });
}

// Uses the same filter as EmptyOpenings, so in an unchanged view both act on the same set of
// openings.
void BaseSlab::MarkOpenings(bool mark) {
    ForEachOpeningOfFloor(*this, [mark](SlabHole& opening) { opening.MarkVolume(mark); });
}

// Draws the slab with real gaps in its faces instead of stencil masks. The result goes into
// alternateList, so the plain face lists stay intact for the other path and each has its own
// rebuild flag.
void BaseSlab::RenderCutOut() {
    BaseControl* control = theControl();
    GLUtesselator* tess = control ? control->GetTessellator() : nullptr;
    if (!tess || !facePointsA || !facePointsB) return;
    UseSlabQueries();
    const int count = facePointCount;
    currentSurface = &edgeSurface;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    for (int face = 0; face < 2; ++face) {
        Part& part = face == 0 ? insideSurface : outsideSurface;
        Vector normal = outline.normal;
        if (face == 1) normal.Negate();
        // The inside face takes the objects set into the slab first, the outside face the
        // holes.
        LinkedList* first = face == 0 ? &inSlabList : &holeList;
        LinkedList* second = face == 0 ? &holeList : &inSlabList;
        // Runs in two modes: with null the children draw what they show, with a tessellator they
        // add their contours to the open polygon. The second argument tells them which face is
        // being made.
        auto eachOpening = [&](GLUtesselator* open) {
            for (LinkedList* list : {first, second})
                for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext())
                    if (auto* child = dynamic_cast<SlabChild*>(node))
                        child->AddOpeningContour(open, face == 1);
        };
        // What the openings show (reveals, doors, handles), before the polygon opens.
        eachOpening(nullptr);
        currentSurface = &part;
        if (cutOutRebuild || part.alternateList == Part::kNoList) {
            if (part.alternateList == Part::kNoList) part.alternateList = glGenLists(1);
            gluTessNormal(tess, normal.x, normal.y, normal.z);
            gluTessBeginPolygon(tess, static_cast<PickableObject*>(this));
            // The openings are contours of the face.
            eachOpening(tess);
            // The list is opened after the openings have added their contours, so nothing they
            // issue on the way is recorded. The triangles still are, since they come out in
            // gluTessEndPolygon below.
            glNewList(part.alternateList, GL_COMPILE);
            glNormal3d(normal.x, normal.y, normal.z);
            std::vector<TessVertexRecord> records;
            records.reserve(static_cast<size_t>(count));
            // Both faces feed their points in forward order here. The flipped normal given to
            // gluTessNormal, not the point order, tells the tessellator which way the outside face
            // looks.
            AddContour(tess, records, face == 0 ? facePointsA.get() : facePointsB.get(), count,
                       false, normal);
            gluTessEndPolygon(tess);
            glEndList();
        }
        part.Render(true);
    }
    // Put back because the loop leaves currentSurface on outsideSurface, and the edge quads would
    // then get face coordinates.
    currentSurface = &edgeSurface;
    RenderEdgeSurface();
    // Only these two lists are drawn here; Render has handled the objects on the slab and the
    // moldings before it chose this path.
    for (LinkedList* list : {&inSlabList, &coveringList})
        for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext())
            if (RenderableObject* child = AsRenderable(node)) child->Render();
    currentSurface = nullptr;
    glPopAttrib();
    // Only the cut-out flag is cleared. rebuildPending stays as it was, because the plain inside
    // and outside lists have not been compiled on this path.
    cutOutRebuild = 0;
    // A latch: the slab is marked dirty by the first cut-out drawing and not again by each later
    // pass.
    if (!cutOutDrawn) {
        cutOutDrawn = 1;
        MarkDirty();
    }
}

// ---- Texture placement ---------------------------------------------------------------------

void BaseSlab::TransformSurfaceTextures(const Matrix& matrix, const Vector* offset) {
    // Gathers the slab's three parts and the side surfaces of its openings, so that the texture
    // inside an opening moves together with the faces round it.
    std::vector<Part*> parts = {&insideSurface, &outsideSurface, &edgeSurface};
    for (LinkedListObject* node = holeList.GetHead(); node; node = node->GetNext())
        if (auto* hole = dynamic_cast<SlabHole*>(node)) parts.push_back(&hole->GetSideSurface());
    for (LinkedListObject* node = inSlabList.GetHead(); node; node = node->GetNext()) {
        auto* child = dynamic_cast<SlabChild*>(node);
        if (SlabHole* opening = child ? child->GetOpening() : nullptr)
            parts.push_back(&opening->GetSideSurface());
    }
    // Reads the turn in degrees from the matrix's first two elements: m[0] = 0 and m[1] = 1 give
    // 90.
    const double turn = std::atan2(matrix.m[1], matrix.m[0]) * 57.29577951308232;
    for (Part* part : parts) {
        Material* material = part->material;
        if (!material) continue;
        // A given offset replaces the old one and leaves the rotation alone. Without it the old
        // offset goes through the matrix and the turn is added to the rotation, so repeated calls
        // accumulate.
        if (offset) {
            material->textureOffset.Set(offset->x, offset->y, 0.0, 1.0);
            continue;
        }
        Vector moved;
        matrix.TransformVector4(moved, Vector(material->textureOffset.x,
                                               material->textureOffset.y, 0.0));
        material->textureOffset.Set(moved.x, moved.y, 0.0, 1.0);
        material->textureRotation += turn;
    }
}

// ---- Selection feedback -----------------------------------------------------------------

void BaseSlab::RenderMoveHandle() {
    BaseControl* control = theControl();
    Window* window = DrawnWindow();
    if (!control || !window || window->viewFlags.GetInteger(0) == 1) return;
    if (outline.GetPrimaryCount() == 0) return;
    const Vector& first = outline.GetPrimaryPoints()[0].position;
    Vector centre = box.min.Midpoint(box.max);
    if (HasType(TypeBit::kFloor)) centre.y = first.y;
    // Taken once, at the outline's first node, so both spheres get the same size.
    const double radius = window->GetMarkerScale(first);
    const Vector& n = outline.normal;
    const double half = thickness * 0.5;
    glColor4d(1.0, 0.0, 1.0, 0.5);
    // Both spheres share the lift handle's name, so a click on either one picks the same handle.
    glPushName(control->liftHandle.GetPickName());
    // One sphere on each side of the centre, so that a handle can be reached from either face: a
    // thickness of 20 puts them 10 along the normal and 10 against it.
    for (double side : {half, -half}) {
        glPushMatrix();
        glTranslated(centre.x + n.x * side, centre.y + n.y * side, centre.z + n.z * side);
        control->DrawSelectionSphere(radius);
        glPopMatrix();
    }
    glPopName();
}

// ---- Culling -------------------------------------------------------------------------------

bool BaseSlab::IsInWindowView(SceneView& view) {
    const std::vector<Vector> points = outline.GetPositions();
    const int count = std::min<int>(static_cast<int>(points.size()), kMaxCullPoints);
    // With no outline there is nothing to test, and the slab is kept instead of culled.
    if (count == 0) return true;
    if (!view.HitTestPolygon(points.data(), count, true)) return false;
    // Up to a thickness of 10 the outline alone decides. A thicker slab, with its face points
    // present, must pass for both faces as well: at 8 one test is enough, at 12 all three have to
    // succeed.
    if (thickness <= 10.0 || !facePointsA || !facePointsB) return true;
    const int faces = std::min(facePointCount, kMaxCullPoints);
    return view.HitTestPolygon(facePointsA.get(), faces, true) &&
           view.HitTestPolygon(facePointsB.get(), faces, true);
}

void BaseSlab::UpdateWindowVisibility() {
    // The base class goes first because the slab's own state, read on the next line, chooses which
    // children are updated.
    RenderableObject::UpdateWindowVisibility();
    if (IsVisibleInCurrentWindow()) {
        // For a culled slab only the objects standing on it matter, since Render draws them even
        // then.
        for (LinkedListObject* node = onSlabList.GetHead(); node; node = node->GetNext())
            if (RenderableObject* child = AsRenderable(node)) child->UpdateWindowVisibility();
    } else {
        for (ChildWalk walk(*this); RenderableObject* child = walk.Next();)
            child->UpdateWindowVisibility();
    }
}

void BaseSlab::UpdateChildrenVisibility() {
    for (ChildWalk walk(*this); RenderableObject* child = walk.Next();)
        child->UpdateWindowVisibility();
}

// Tests the scene's objects against this slab's hull on the screen, either slabs with their
// children or the objects that are not slabs. The window's pick polygon is borrowed for this and
// put back on each way out after it is set.
void BaseSlab::CullAgainstSlab(bool slabsOnly) {
    BaseControl* control = theControl();
    Window* window = DrawnWindow();
    if (!control || !window || cullHull.size() < 3) return;
    std::vector<Vector> hull;
    hull.reserve(cullHull.size());
    for (const CullPoint& point : cullHull) hull.push_back(point.middle);
    // Kept for the restore. The local hull must outlive its use as the pick polygon, so the
    // previous polygon goes back before the method ends.
    const Vector* previousSource = window->pickPolygonSource;
    const int previousCount = window->pickPolygonCount;
    window->SetPickPolygon(hull.data(), static_cast<int>(hull.size()));
    // A slab seen edge on hides nothing: its hull has no area on the screen to test
    // against.
    double area = 0.0;
    // Sums the cross products round the polygon, which is twice its signed area; the sign depends
    // only on direction and is dropped below. A square of side 2 sums to 8, area 4, which just
    // passes; a strip of 1 by 3 has area 3 and culls nothing.
    for (int i = 0, n = window->pickPolygonCount; i < n; ++i) {
        const Vector& a = window->pickPolygon[i];
        const Vector& b = window->pickPolygon[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    if (std::fabs(area) * 0.5 < kLeastHullArea) {
        window->SetPickPolygon(previousSource, previousCount);
        return;
    }
    // Candidates are collected first, so the scene list is unlocked again before the tests run.
    // Objects already culled are left out.
    std::vector<RenderableObject*> objects;
    LinkedListIterator it(control->scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); node; node = it.Next()) {
        RenderableObject* object = AsRenderable(node);
        if (object && object != this && !object->IsVisibleInCurrentWindow() &&
            object->WasShownInView())
            objects.push_back(object);
    }
    it.UnlockList();
    for (RenderableObject* object : objects) {
        auto* slab = dynamic_cast<BaseSlab*>(object);
        if (slabsOnly) {
            if (!slab) continue;
            CullObjectAgainstSlab(slab);
            // Asked after the slab's own test, which may just have culled it. Then only the
            // objects on it can still show; otherwise all its children are candidates.
            if (slab->IsVisibleInCurrentWindow()) {
                for (LinkedListObject* c = slab->onSlabList.GetHead(); c; c = c->GetNext())
                    if (RenderableObject* child = AsRenderable(c)) CullObjectAgainstSlab(child);
            } else {
                for (BaseSlab::ChildWalk walk(*slab); RenderableObject* child = walk.Next();)
                    CullObjectAgainstSlab(child);
            }
        } else if (!slab) {
            CullObjectAgainstSlab(object);
        }
    }
    window->SetPickPolygon(previousSource, previousCount);
}

void BaseSlab::CullObjectAgainstSlab(RenderableObject* object) {
    Window* window = DrawnWindow();
    if (!object || !window || window->pickPolygonCount < 3) return;
    theTrace().WriteStep("Start of cullObjAgainst slab");
    std::vector<Vector> points;
    if (auto* slab = dynamic_cast<BaseSlab*>(object)) {
        points = slab->outline.GetPositions();
        // Only the first kMaxCullPoints of a larger outline are judged.
        if (static_cast<int>(points.size()) > kMaxCullPoints) points.resize(kMaxCullPoints);
    } else {
        const Vector* corners = object->GetCorners();
        // A box is given by eight corners, so GetCorners must supply that many when it is not
        // null. An object with no corners leaves at the empty test below and keeps its state.
        if (corners) points.assign(corners, corners + 8);
    }
    if (points.empty()) return;
    // The object is hidden when every one of its points lies within the slab's hull on the
    // screen and beyond the slab (the window's polygon test answers false for such a
    // point); one point that shows keeps it.
    for (const Vector& point : points)
        if (window->HitTestPolygon(&point, 1, false)) return;
    const uint32_t bit = ViewBitOf(*window);
    object->SetFlags(object->GetFlags() | bit);
    // Seen through an opening of this slab, or past a reflex corner of it, the object
    // stays: the opening's test clears its bit.
    const Vector* hullSource = window->pickPolygonSource;
    const int hullCount = window->pickPolygonCount;
    bool seen = false;
    for (LinkedListObject* node = holeList.GetHead(); node && !seen; node = node->GetNext()) {
        auto* hole = dynamic_cast<SlabChild*>(node);
        RenderableObject* drawn = AsRenderable(node);
        // A hole that is itself culled in this view cannot save the object.
        if (hole && drawn && !drawn->IsVisibleInCurrentWindow() && hole->SeesThrough(object))
            seen = true;
    }
    for (LinkedListObject* node = inSlabList.GetHead(); node && !seen; node = node->GetNext())
        if (auto* child = dynamic_cast<SlabChild*>(node);
            child && child->HasOpeningOutline() && child->SeesThrough(object))
            seen = true;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    const int count = outline.GetPrimaryCount();
    for (size_t k = 0; k < reflexTriangles.size() && !seen; ++k) {
        const ReflexTriangle& t = reflexTriangles[k];
        // Triangles refer to nodes by index; one that reaches past the present outline is skipped
        // instead of read out of range.
        if (t.previous >= count || t.current >= count || t.next >= count) continue;
        const Vector triangle[3] = {nodes[t.previous].position, nodes[t.current].position,
                                    nodes[t.next].position};
        // The hull also covers the notch of an L-shaped slab, where there is no slab. The triangle
        // at the reflex corner spans part of that notch, so an object seen through it is kept.
        seen = window->HitTestWithPolygon(object, triangle, 3);
    }
    // The tests install polygons of their own; the hull is the one culling goes on with.
    if (window->pickPolygonSource != hullSource)
        window->SetPickPolygon(hullSource, hullCount);
    // The last write follows seen alone, whatever the tests above did to the bit on the way.
    object->SetFlags(seen ? object->GetFlags() & ~bit : object->GetFlags() | bit);
}

void BaseSlab::CullChildren(bool cut) {
    Window* window = DrawnWindow();
    if (!window) return;
    const uint32_t bit = ViewBitOf(*window);
    // The two modes are separate: with cut set only this slab's own state changes, otherwise only
    // the bits of the objects standing on it do.
    if (cut) {
        // Only a slab the line of sight really passes through stands in the way.
        if (outline.ContainsPoint(cutAwayPoint))
            SetFlags(GetFlags() | bit);
        else
            cutAway = 0;
        return;
    }
    // Objects standing on the cut wall stay in the frame.
    for (LinkedListObject* node = onSlabList.GetHead(); node; node = node->GetNext())
        if (RenderableObject* child = AsRenderable(node)) child->SetFlags(child->GetFlags() & ~bit);
}
