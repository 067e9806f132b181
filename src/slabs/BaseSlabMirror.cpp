// The mirror pass of a slab: a reflective face (or a reflective covering on it) shows the
// rest of the scene mirrored through the face's plane, confined to the face by the
// stencil buffer.
//
// The stencil keeps the mirror level in its two low bits; the openings of a slab use the
// bit of value 4 (see SlabHole). A level's region is marked by incrementing the level
// below, the mirrored scene is drawn where the stencil holds the level, and the face
// then gives its region back.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "building/Terrain.h"
#include "control/BaseControl.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/SlabChild.h"
#include "slabs/SlabCovering.h"
#include "slabs/SlabHole.h"

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr GLuint kLevelMask = 7;
// The level below and the opening bit: a face's region is marked only outside openings.
constexpr GLuint kMarkMask = 199;
constexpr double kFarDepth = 0.999999;
// Faces that look at the view closer to edge-on than this show no reflection.
constexpr double kFacingLimit = 0.1;
constexpr double kFaceShift = 0.25;

std::vector<RenderableObject*> SceneObjects(BaseControl& control) {
    std::vector<RenderableObject*> objects;
    LinkedListIterator it(control.scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next())
        if (auto* object = dynamic_cast<RenderableObject*>(node)) objects.push_back(object);
    it.UnlockList();
    return objects;
}

bool IsMirrorMaterial(const Material& material) {
    return material.transparent != 0 && material.opacity < 1.0;
}

// Pushes the depth of the stencil region of `level` to the far plane, so that the
// mirrored scene draws there whatever was drawn before it.
void PushRegionToFarPlane(int level) {
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT |
                 GL_STENCIL_BUFFER_BIT | GL_TRANSFORM_BIT);
    glStencilFunc(GL_EQUAL, level, kLevelMask);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const double z = kFarDepth * 2.0 - 1.0;
    glBegin(GL_QUADS);
    glVertex3d(-1.0, -1.0, z);
    glVertex3d(1.0, -1.0, z);
    glVertex3d(1.0, 1.0, z);
    glVertex3d(-1.0, 1.0, z);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

}  // namespace

bool BaseSlab::IsMirrorSurface(int face) const {
    if (face < 0 || face > 1) return false;
    return IsMirrorMaterial(surfaceMaterials[face]);
}

void BaseSlab::DrawFace(int face, double shift) {
    glPushMatrix();
    const Vector& n = outline.normal;
    if (shift != 0.0) glTranslated(n.x * shift, n.y * shift, n.z * shift);
    currentSurface = face == 0 ? &insideSurface : &outsideSurface;
    RenderSurface();
    currentSurface = nullptr;
    glPopMatrix();
}

void BaseSlab::ApplyMirrorTransform(int face) {
    if (face < 0 || face > 1 || outline.GetPrimaryCount() == 0) return;
    GLuint& list = mirrorLists[face];
    if (list != Part::kNoList && !rebuildPending) {
        glCallList(list);
        return;
    }
    if (list == Part::kNoList) list = glGenLists(1);
    const Vector origin = outline.GetPrimaryPoints()[0].position;
    const Vector& n = outline.normal;
    // The face is turned level, mirrored through its plane and turned back. A face that
    // is level already (its normal straight up or down) turns about no axis: x serves,
    // with the angle of 0 or 180 degrees it has.
    const double angle =
        -std::acos(std::clamp(-n.y, -1.0, 1.0)) * kRadiansToDegrees;
    double ax = n.z, az = -n.x;
    if (std::hypot(ax, az) < 1e-9) ax = 1.0, az = 0.0;
    const double half = thickness * 0.5 * (face == 0 ? -1.0 : 1.0);
    glNewList(list, GL_COMPILE_AND_EXECUTE);
    glTranslated(origin.x, origin.y, origin.z);
    glRotated(angle, ax, 0.0, az);
    glTranslated(0.0, half, 0.0);
    glScaled(1.0, -1.0, 1.0);
    glTranslated(0.0, -half, 0.0);
    glRotated(-angle, ax, 0.0, az);
    glTranslated(-origin.x, -origin.y, -origin.z);
    glEndList();
}

std::vector<SlabCovering*> BaseSlab::MirrorCoverings(const Vector& faceNormal) {
    std::vector<SlabCovering*> coverings;
    for (LinkedListObject* node = coveringList.GetHead(); node; node = node->GetNext()) {
        auto* covering = dynamic_cast<SlabCovering*>(node);
        if (!covering || covering->IsVisibleInCurrentWindow() ||
            !IsMirrorMaterial(covering->GetMaterial()))
            continue;
        if (covering->GetNormal().Dot(faceNormal) < 0.0) coverings.push_back(covering);
    }
    return coverings;
}

bool BaseSlab::HasMirror() {
    if (IsMirrorSurface(0) || IsMirrorSurface(1)) return true;
    for (LinkedListObject* node = coveringList.GetHead(); node; node = node->GetNext())
        if (auto* covering = dynamic_cast<SlabCovering*>(node);
            covering && IsMirrorMaterial(covering->GetMaterial()))
            return true;
    return false;
}

void BaseSlab::WriteOpenings() {
    for (LinkedListObject* node = holeList.GetHead(); node; node = node->GetNext()) {
        auto* hole = dynamic_cast<SlabHole*>(node);
        auto* drawn = dynamic_cast<RenderableObject*>(node);
        if (hole && drawn && !drawn->IsVisibleInCurrentWindow()) hole->WriteOpening();
    }
    for (LinkedListObject* node = inSlabList.GetHead(); node; node = node->GetNext()) {
        auto* child = dynamic_cast<SlabChild*>(node);
        SlabHole* opening = child ? child->GetOpening() : nullptr;
        if (opening && child->HasOpeningOutline()) opening->WriteOpening();
    }
}

void BaseSlab::RenderMirror() {
    BaseControl* control = theControl();
    auto* window = control ? dynamic_cast<Window*>(control->GetCurrentView()) : nullptr;
    if (!window || mirrorPass || !facePointsA || !facePointsB || !shownInView) return;
    if (window->IsOrthographicView()) return;
    if (static_cast<uint64_t>(window->viewFlags.GetInt64(1)) & GetTypeMask()) return;
    // A slab culled in this window shows no reflection.
    if (IsVisibleInCurrentWindow()) return;
    if (!HasMirror()) return;

    glPushAttrib(GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT |
                 GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    // The openings stay open in the reflection: their bit keeps the faces' regions
    // unmarked there.
    WriteOpenings();
    mirrorPass = 1;
    const int pass = ++window->layerCounter;
    const Vector* savedPolygon = window->pickPolygonSource;
    const int savedCount = window->pickPolygonCount;
    const Vector view = window->UnprojectViewCenter();
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
    const Vector& n = outline.normal;
    std::vector<Vector> hull;
    for (int face = 0; face < 2; ++face) {
        const Vector faceNormal = face == 0 ? Vector(-n.x, -n.y, -n.z) : n;
        const Material& material = surfaceMaterials[face];
        if (faceNormal.Dot(view) >= kFacingLimit || material.alpha != 1.0) continue;
        const bool mirror = IsMirrorSurface(face);
        const std::vector<SlabCovering*> coverings =
            mirror ? std::vector<SlabCovering*>() : MirrorCoverings(faceNormal);
        if (!mirror && coverings.empty()) continue;

        // The face (or its mirror coverings) marks its region at this level.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        glStencilFunc(GL_EQUAL, pass - 1, kMarkMask);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        window->ApplyLayerMask();
        if (mirror) {
            DrawFace(face, 0.0);
        } else {
            for (SlabCovering* covering : coverings) covering->Render();
        }

        // The mirrored scene inside the region.
        PushRegionToFarPlane(pass);
        glStencilFunc(GL_EQUAL, pass, kLevelMask);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glPushMatrix();
        window->ToggleFrontFace();
        ApplyMirrorTransform(face);
        window->CacheMatrices();
        // What the mirror can show: the objects seen in the face's region, on the side the
        // face looks to.
        hull.clear();
        for (const CullPoint& point : cullHull) hull.push_back(face == 0 ? point.above : point.below);
        if (hull.size() >= 3) window->SetPickPolygon(hull.data(), static_cast<int>(hull.size()));
        const std::vector<RenderableObject*> objects = SceneObjects(*control);
        for (RenderableObject* object : objects)
            if (object != this && object->IsShownInCurrentView()) object->UpdateWindowVisibility();
        if (!mirror) {
            for (RenderableObject* object : objects) {
                if (object == this || object->IsVisibleInCurrentWindow()) continue;
                bool seen = false;
                for (SlabCovering* covering : coverings) {
                    const std::vector<Vector> outlinePoints = covering->GetOutline().GetPositions();
                    if (window->HitTestWithPolygon(object, outlinePoints.data(),
                                                   static_cast<int>(outlinePoints.size()))) {
                        seen = true;
                        break;
                    }
                }
                if (!seen)
                    object->SetFlags(object->GetFlags() | (1u << (pass & 31)));
            }
        }
        DrawMirroredScene(*window, pass);
        window->ToggleFrontFace();
        glPopMatrix();
        window->CacheMatrices();

        // The face goes into the depth buffer over its reflection, then gives its region
        // back.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
        glStencilFunc(GL_EQUAL, pass, kLevelMask);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        if (mirror)
            DrawFace(face, 0.0);
        else
            for (SlabCovering* covering : coverings) covering->Render();
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDepthFunc(GL_NEVER);
        glDepthMask(GL_FALSE);
        glStencilMask(3);
        glStencilFunc(GL_LESS, pass - 1, 3);
        glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
        const double shift = mirror ? 0.0 : (face == 0 ? kFaceShift : -kFaceShift);
        if (mirror)
            DrawFace(face, shift);
        else
            for (SlabCovering* covering : coverings) covering->Render();
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    --window->layerCounter;
    window->SetPickPolygon(savedPolygon, savedCount);
    mirrorPass = 0;
    ClearOpeningBits();
    glPopAttrib();
}

void BaseSlab::DrawMirroredScene(Window& window, int pass) {
    BaseControl* control = theControl();
    if (!control) return;
    const int drawn = window.frameCounters[0];
    window.frameCounters[0] = pass;
    window.RenderEnvironment(true);
    if (!window.IsOrthographicView()) {
        window.viewFlags.SetBoolean(9, true);
        window.RenderEnvironment(false);
    }
    window.viewFlags.SetBoolean(9, false);
    window.frameCounters[0] = drawn;
}
