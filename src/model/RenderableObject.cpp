/*
 * Supplies the default behaviour of drawn objects: per-view culling bits, storey and type
 * visibility, measuring a move, and tests against the section plane, the selection stencil and the
 * lights. Most of it asks the global control for the view being drawn and has a fixed answer when
 * there is none. UpdateWindowVisibility stores a bit per view that IsVisibleInCurrentWindow later
 * reads. The box tests go through the virtual GetCorners, so a class that keeps world corners is
 * tested where it stands.
 */
#include "model/RenderableObject.h"

#include <GL/gl.h>

#include "control/BaseControl.h"
#include "foundation/ViewState.h"
#include "model/SceneView.h"
#include "model/ShadowLight.h"

namespace {

// Masking keeps the shift below 32, where it is defined. Ids 32 apart share a bit: view 33 gives
// 33 & 31 = 1, the mask 2, as view 1 does.
uint32_t ViewBit(const SceneView& view) {
    return 1u << (static_cast<unsigned>(view.GetViewId()) & 31u);
}

SceneView* CurrentView() {
    BaseControl* control = theControl();
    return control ? control->GetCurrentView() : nullptr;
}

}  // namespace

RenderableObject::~RenderableObject() {
    children.DeleteAll();
    delete attached;
    attached = nullptr;
}

RenderableObject* RenderableObject::Clone() {
    return nullptr;
}

void RenderableObject::PrepareRender() {}

Vector RenderableObject::IntersectSegment(const Vector&, const Vector&) {
    return Vector();
}

bool RenderableObject::IsLocked() const {
    return false;
}

const BoundingBox& RenderableObject::GetBoundingBox() const {
    return box;
}

void RenderableObject::MarkDirty() {
    // Set before the views are told, so a redraw that follows the notice finds the flag.
    rebuild = 1;
    // The views draw the object again (a pass may mark it for the next one).
    if (BaseControl* control = theControl()) control->NoteViewChange();
}

void RenderableObject::AndFlags(uint32_t mask) {
    viewFlags &= mask;
}

uint32_t RenderableObject::GetFlags() const {
    return viewFlags;
}

bool RenderableObject::IsVisibleInCurrentWindow() const {
    const SceneView* view = CurrentView();
    return view && (viewFlags & ViewBit(*view)) != 0;
}

void RenderableObject::SetFlags(uint32_t word) {
    viewFlags = word;
}

// Changes one bit and leaves those of other views alone: for view 3, flags 1 become 9 when the
// test answers true. Without a current view the old answers stay.
void RenderableObject::UpdateWindowVisibility() {
    SceneView* view = CurrentView();
    if (!view) return;
    if (IsInWindowView(*view))
        viewFlags |= ViewBit(*view);
    else
        viewFlags &= ~ViewBit(*view);
}

bool RenderableObject::IsInWindowView(SceneView& view) {
    return view.HitTestPolygon(GetCorners(), 8, true);
}

Vector* RenderableObject::GetCorners() {
    return box.ComputeCorners();
}

bool RenderableObject::InCurrentStorey(double minY, double maxY) {
    BaseControl* control = theControl();
    if (!control) return true;
    // The band starts 1 below the floor level and both ends are exclusive. With level 0 and wall
    // height 250 it runs from -1 to 249, so a box from 240 to 300 is in and one from 249 to 300 is
    // out.
    const double low = control->floorState.GetDouble(4) - 1.0;
    const double high = low + control->wallState.GetDouble(5);
    return minY < high && maxY > low;
}

bool RenderableObject::IsInVisibleHeightRange() const {
    return InCurrentStorey(box.min.y, box.max.y);
}

bool RenderableObject::IsShownInCurrentView() {
    bool shown = true;
    if (BaseControl* control = theControl()) {
        SceneView* view = control->GetCurrentView();
        const uint64_t hidden = view ? view->GetRenderState().GetInt64(0) : 0;
        const int mode = view ? view->GetRenderState().GetInteger(0) : 0;
        if (hidden & GetTypeMask()) {
            shown = false;
        } else {
            // In mode 1 the height test decides even when the global switch is on; in other modes
            // the switch alone is enough to show the object.
            shown = (mode != 1 && control->globalState.GetBoolean(6)) || IsInVisibleHeightRange();
        }
    }
    shownInView = shown ? 1 : 0;
    return shown;
}

void RenderableObject::TranslateWithAttached(const Vector& offset) {
    Translate(offset);
}

// There is one saved word, so save and restore pairs cannot nest: a second save overwrites the
// first.
void RenderableObject::SaveFlags() {
    savedViewFlags = viewFlags;
}

void RenderableObject::RestoreFlags() {
    viewFlags = savedViewFlags;
}

// Turns offsetBase from a start point into a displacement: a start at x 10 and a reference now at
// 14 leave 4. The flag makes a second call do nothing; without it, 14 - 4 would replace the result
// with 10.
void RenderableObject::RemoveOffset() {
    if (!offsetApplied) return;
    const Vector now = OffsetReference();
    offsetBase.Set(now.x - offsetBase.x, now.y - offsetBase.y, now.z - offsetBase.z, 1.0);
    offsetApplied = 0;
}

void RenderableObject::ApplyOffset() {
    offsetBase.Set(OffsetReference());
    offsetApplied = 1;
}

void RenderableObject::MoveBy(const Vector&) {}

bool RenderableObject::IsPositionValid() {
    return true;
}

bool RenderableObject::HasTransparentPart() const {
    return false;
}

int RenderableObject::GetPolygonCount() const {
    return 0;
}

bool RenderableObject::StraddlesSectionPlane() {
    BaseControl* control = theControl();
    if (!control || control->excludedObject == this) return false;
    SceneView* view = control->GetCurrentView();
    if (!view || view->GetViewId() <= 0) return false;
    const Vector plane = view->GetSectionPlane();
    const Vector* corners = GetCorners();
    bool below = false;
    bool above = false;
    for (int i = 0; i < 8; ++i) {
        // Signed distance of the corner from the plane. Corners within 0.1 count for neither side,
        // so distances of -0.05 and 3 are no cut, while -0.2 and 3 are.
        const double d = plane.Dot(corners[i]) + plane.w;
        if (d < -0.1) below = true;
        if (d > 0.1) above = true;
        if (below && above) return true;
    }
    return false;
}

void RenderableObject::SetStencilForSelection() const {
    const SceneView* view = CurrentView();
    if (!view) return;
    const int pass = view->GetPassCount();
    // Outside the pass that belongs to this view the stencil function is left as the caller set
    // it.
    if (pass <= 0 || pass != view->GetViewId()) return;
    const bool selectedForPass = (passMask >> (static_cast<unsigned>(pass) & 31u)) & 1u;
    // Both masks compare the low four bits with the pass number. 207 is 128 + 64 + 15, so an
    // object selected for the pass also needs the top two stencil bits to match, which means zero
    // for passes below 64.
    glStencilFunc(GL_EQUAL, pass, selectedForPass ? 207u : 15u);
}

void RenderableObject::FlagOverlappingLights() {
    BaseControl* control = theControl();
    if (!control) return;
    // The render lock comes before any list's lock.
    control->LockRender();
    LinkedListIterator it(control->scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
        auto* pickable = dynamic_cast<PickableObject*>(node);
        // Ends the walk at the first node that is not a light, so a light placed further back
        // would not be reached. The loop must be left by break, not return, or both locks would
        // stay held.
        if (!pickable || !pickable->HasType(TypeBit::kLight)) break;
        auto* light = dynamic_cast<ShadowLight*>(node);
        if (light && light->GetShadowValue() == 1.0 && light->OverlapsObject(*this))
            light->FlagForRebuild();
    }
    it.UnlockList();
    control->UnlockRender();
}

// Copies the extent only. World corners that a derived class caches stay as they were until its
// Refresh runs.
void RenderableObject::SetBoundingBox(const BoundingBox& newBox) {
    box.min = newBox.min;
    box.max = newBox.max;
}
