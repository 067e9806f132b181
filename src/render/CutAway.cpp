// The cut-away of walls that stand between the eye and the scene in perspective views.

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "control/BaseControl.h"
#include "foundation/ViewState.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"

namespace {

// Things of the plan that a cut-away wall may stand in front of: slabs (walls, floors,
// roofs, counters) and the objects that stand in rooms. The ground, the sky, lights and
// trace images are no reason to cut a wall.
constexpr uint64_t kBehindTypes = TypeBit::kSlab | TypeBit::kCatalogueModel | TypeBit::kGroup |
                                  TypeBit::kStairs | TypeBit::kFence | TypeBit::kColumn;
constexpr uint64_t kNeverBehindTypes = TypeBit::kLight | TypeBit::kTraceImage;

// The distance along the unit ray (eye, line) at which it meets the slab's own surface
// (its plane, inside its outline); false when it does not.
bool RayMeetsSlab(const BaseSlab& slab, const Vector& eye, const Vector& line, double& t) {
    const Outline& outline = slab.GetOutline();
    if (outline.GetPrimaryCount() == 0) return false;
    const Vector& n = outline.normal;
    const Vector& q = outline.GetPrimaryPoints()[0].position;
    const double along = n.Dot(line);
    if (std::fabs(along) < 1e-9) return false;
    t = (n.Dot(q) - n.Dot(eye)) / along;
    const Vector p(eye.x + line.x * t, eye.y + line.y * t, eye.z + line.z * t);
    return std::isfinite(t) && outline.ContainsPoint(p);
}

// Whether the unit ray (eye, line) passes through the box of the eight corners farther
// than `beyond`.
bool RayMeetsBoxBeyond(const Vector* corners, const Vector& eye, const Vector& line,
                       double beyond) {
    double lo[3] = {corners[0].x, corners[0].y, corners[0].z};
    double hi[3] = {lo[0], lo[1], lo[2]};
    for (int i = 1; i < 8; ++i) {
        const double c[3] = {corners[i].x, corners[i].y, corners[i].z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    const double from[3] = {eye.x, eye.y, eye.z};
    const double d[3] = {line.x, line.y, line.z};
    double enter = -1e300, leave = 1e300;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(d[k]) < 1e-12) {
            if (from[k] < lo[k] || from[k] > hi[k]) return false;
            continue;
        }
        double t0 = (lo[k] - from[k]) / d[k], t1 = (hi[k] - from[k]) / d[k];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    return enter <= leave && leave > beyond;
}

// Whether anything of the plan but `wall` meets the unit ray (eye, line) farther than
// `distance`.
bool PlanBehind(const std::vector<RenderableObject*>& objects, const BaseSlab& wall,
                const Vector& eye, const Vector& line, double distance) {
    for (RenderableObject* object : objects) {
        if (object == &wall || !object->HasType(kBehindTypes) ||
            object->HasType(kNeverBehindTypes) || !object->WasShownInView())
            continue;
        if (auto* slab = dynamic_cast<BaseSlab*>(object)) {
            double t = 0.0;
            if (slab->IsVisible() && RayMeetsSlab(*slab, eye, line, t) && t > distance) return true;
            continue;
        }
        if (const Vector* corners = object->GetCorners();
            corners && RayMeetsBoxBeyond(corners, eye, line, distance))
            return true;
    }
    return false;
}

}  // namespace

void Window::HideCutAwayWalls() {
    const uint32_t bit = 1u << (static_cast<unsigned>(GetViewId()) & 31u);
    for (uint32_t name : cutAwayWalls)
        if (auto* wall = dynamic_cast<BaseSlab*>(PickableObject::FromPickName(name)))
            wall->SetFlags(wall->GetFlags() | bit);
}

bool Window::IsCutAwayWall(uint32_t pickName) const {
    return std::find(cutAwayWalls.begin(), cutAwayWalls.end(), pickName) != cutAwayWalls.end();
}

void Window::CutAwayBlockingWalls() {
    BaseControl* control = theControl();
    if (!control) return;
    if (IsPicking()) {
        HideCutAwayWalls();
        return;
    }
    if (GetViewMode() == kBlueprintView) {
        cutAwayWalls.clear();
        return;
    }
    const Vector offset = camera.GetVector(0);
    const Vector eye(-offset.x, -offset.y, -offset.z);
    const Vector axis = UnprojectViewCenter();
    const Vector a(axis.x + eye.x, axis.y + eye.y, axis.z + eye.z);
    const uint64_t seeThrough = static_cast<uint64_t>(viewFlags.GetInt64(1));
    std::vector<BaseSlab*> flagged;
    std::vector<RenderableObject*> objects;
    LinkedListIterator it(control->scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); node; node = it.Next())
        if (auto* object = dynamic_cast<RenderableObject*>(node)) objects.push_back(object);
    for (RenderableObject* object : objects) {
        auto* slab = dynamic_cast<BaseSlab*>(object);
        if (!slab) continue;
        slab->SetCutAway(false);
        // Only walls stand across the line of sight; a floor, a roof or a counter under
        // the view's centre stays.
        if (!slab->HasType(TypeBit::kWall)) continue;
        if (slab->IsVisibleInCurrentWindow() || !slab->WasShownInView() || !slab->IsVisible() ||
            (slab->GetTypeMask() & seeThrough))
            continue;
        bool opaque = true;
        for (int id : {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface}) {
            const Part* part = slab->GetSurface(id);
            const Material* m = part ? part->material : nullptr;
            if (m && m->alpha < 1.0 && !m->transparent) opaque = false;
        }
        if (!opaque) continue;
        const Vector* corners = slab->GetCorners();
        bool inFront = corners != nullptr;
        for (int i = 0; inFront && i < 8; ++i) {
            double x = 0, y = 0, z = 0;
            if (!gluProject(corners[i].x, corners[i].y, corners[i].z, modelViewCache.get(),
                            projectionCache.get(), viewportCache.get(), &x, &y, &z) ||
                !(z > 0.0 && z < 1.0))
                inFront = false;
        }
        if (!inFront) continue;
        const Outline& outline = slab->GetOutline();
        if (outline.GetPrimaryCount() == 0) continue;
        const Vector& n = outline.normal;
        const Vector& q = outline.GetPrimaryPoints()[0].position;
        const Vector line(a.x - eye.x, a.y - eye.y, a.z - eye.z);
        const double along = n.Dot(line);
        if (along == 0.0) continue;
        const double t = (n.Dot(q) - n.Dot(eye)) / along;
        const Vector p(eye.x + line.x * t, eye.y + line.y * t, eye.z + line.z * t);
        // A wall with nothing of the plan behind it hides nothing: it stays (a lone wall
        // just drawn, say). The view's axis points back at the eye.
        const Vector ahead(-line.x, -line.y, -line.z);
        if (slab->GetThickness() <= p.Distance(eye) && PlanBehind(objects, *slab, eye, ahead, -t)) {
            slab->SetCutAway(true);
            slab->SetCutAwayPoint(p);
            slab->CullChildren(true);
            flagged.push_back(slab);
        }
    }
    cutAwayWalls.clear();
    for (BaseSlab* slab : flagged) {
        if (!slab->IsCutAway()) continue;
        slab->CullChildren(false);
        cutAwayWalls.push_back(slab->GetPickName());
    }
    it.UnlockList();
}

void Window::CullBehindSlabs() {
    BaseControl* control = theControl();
    if (!control) return;
    const uint64_t seeThrough = static_cast<uint64_t>(viewFlags.GetInt64(1));
    std::vector<BaseSlab*> slabs;
    LinkedListIterator it(control->scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); node; node = it.Next()) {
        auto* slab = dynamic_cast<BaseSlab*>(node);
        if (slab && slab->WasShownInView() && slab->IsVisible() && !slab->IsCutAway() &&
            !(slab->GetTypeMask() & seeThrough))
            slabs.push_back(slab);
    }
    it.UnlockList();
    // Slabs hide other slabs first; what still shows hides the other objects.
    for (bool slabsOnly : {true, false})
        for (BaseSlab* slab : slabs)
            if (!slab->IsVisibleInCurrentWindow()) slab->CullAgainstSlab(slabsOnly);
}
