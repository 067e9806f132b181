#include "slabs/EditableSlabChildCreator.h"

#include <algorithm>
#include <cmath>

#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "model/Part.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/EditableSlabChild.h"

namespace {

Vector Between(const Vector& from, const Vector& to) {
    return Vector(to.x - from.x, to.y - from.y, to.z - from.z);
}

Vector Along(const Vector& from, const Vector& direction, double amount) {
    return Vector(from.x + direction.x * amount, from.y + direction.y * amount,
                  from.z + direction.z * amount);
}

// A point that a screen position reached on a plane (not the miss sentinel).
bool IsOnPlane(const Vector& p) {
    return p.x != Outline::kNoIntersection && std::isfinite(p.x) && std::isfinite(p.y) &&
           std::isfinite(p.z);
}

// The slab's plane directions: u along the slab, v across it.
void PlaneAxes(const BaseSlab& slab, Vector& u, Vector& v) {
    u = slab.GetUVector();
    u.Normalize();
    v.Cross(u, slab.GetOutline().normal);
    v.Normalize();
}

}  // namespace

EditableSlabChildCreator::EditableSlabChildCreator() = default;

EditableSlabChildCreator::~EditableSlabChildCreator() = default;

void EditableSlabChildCreator::Activate() {
    MouseHandler::Activate();
    returnMode = -1;
}

void EditableSlabChildCreator::Deactivate() {
    MouseHandler::Deactivate();
    // A drawing cut short still closes what it opened.
    if (undoOpen) {
        if (parent) parent->EndUndoStep();
        if (BaseControl* control = theControl()) control->EndUndoGroup();
        undoOpen = false;
    }
    child = nullptr;
    parent = nullptr;
    surfacePart = nullptr;
    UseCursor(platform::kArrowCursor);
}

void EditableSlabChildCreator::ReleaseTarget() {
    MouseHandler::ReleaseTarget();
    if (undoOpen && parent) parent->EndUndoStep();
    if (undoOpen)
        if (BaseControl* control = theControl()) control->EndUndoGroup();
    undoOpen = false;
    child = nullptr;
    parent = nullptr;
    surfacePart = nullptr;
}

void EditableSlabChildCreator::OnLButtonDown(intptr_t packedPoint) {
    MouseHandler::OnLButtonDown(packedPoint);
    const MouseInput& in = Input();
    Window* window = ActiveWindow();
    if (!in.left || in.right || !window) return;
    RenderLockScope hold(theControl());
    child = nullptr;
    parent = nullptr;
    surfacePart = nullptr;
    if (in.pickCount <= 1) return;
    PickableObject* first = window->GetPickedObject(0);
    PickableObject* second = window->GetPickedObject(1);
    if (!first || !second || !first->HasType(TypeBit::kSlab) ||
        !second->HasType(TypeBit::kModelPart))
        return;
    parent = dynamic_cast<BaseSlab*>(first);
    surfacePart = dynamic_cast<Part*>(second);
    if (!parent) return;
    if (parent->HasType(TypeBit::kWall))
        returnMode = 3;
    else if (parent->HasType(TypeBit::kRoof | TypeBit::kShaftSide))
        returnMode = 2;
    else if (parent->HasType(TypeBit::kFloor))
        returnMode = 1;
    else if (parent->HasType(TypeBit::kCounter))
        returnMode = 10;
    parent->SetSelected(true);
}

void EditableSlabChildCreator::OnMouseMove(intptr_t packedPoint) {
    MouseHandler::OnMouseMove(packedPoint);
    const MouseInput& in = Input();
    Window* window = ActiveWindow();
    if (!in.left || in.right || !parent || !window || moveCount <= 0) return;
    BaseControl* control = theControl();
    RenderLockScope hold(control);
    const ViewProjection view = ViewOf(*window);
    Vector u, v;
    PlaneAxes(*parent, u, v);
    if (!child) {
        const Outline& plane = parent->GetOutline();
        const Vector c0 = plane.ScreenToPlane(view, in.press.x, in.press.y);
        Vector corners[4];
        if (!IsOnPlane(c0) || !DrawnRectangle(plane, view, c0, u, v, false, corners)) return;
        if (control) {
            control->globalState.SetBoolean(0, true);
            control->SelectAll(false);
        }
        if (!undoOpen) {
            if (control) control->BeginUndoGroup();
            parent->BeginUndoStep();
            undoOpen = true;
        }
        // A rectangle with no area yet is refused; the next move tries again.
        child = CreateChild(corners);
        pressCorner = c0;
        if (child) {
            NoteCornerOrder(corners, u, v);
            child->UpdateBounds();
        }
        return;
    }
    Outline& outline = child->GetOutline();
    if (outline.GetPrimaryCount() != 4) return;
    OutlinePoint* q = outline.GetPrimaryPoints();
    // The press stays where it was, on the child's plane (a covering lies off its slab's).
    const Vector& n = outline.normal;
    const Vector c0 = Along(pressCorner, n, -Between(q[0].position, pressCorner).Dot(n));
    Vector corners[4];
    if (!DrawnRectangle(outline, view, c0, u, v, !in.shift, corners)) return;
    const Vector kept[4] = {q[0].position, q[1].position, q[2].position, q[3].position};
    for (int i = 0; i < 4; ++i) {
        q[i].position.Set(corners[cornerOf[i]]);
        q[i].position.w = 1.0;
    }
    outline.Refresh();
    if (child->IsPositionValid()) {
        RefreshChild();
        child->UpdateBounds();
        if (control && control->globalState.GetBoolean(13)) child->FlagOverlappingLights();
    } else {
        for (int i = 0; i < 4; ++i) q[i].position.Set(kept[i]);
        outline.Refresh();
        RefreshChild();
    }
    q = outline.GetPrimaryPoints();
    const Vector& first = q[nodeOf[0]].position;
    ShowLengthInStatusBar("", first.Distance(q[nodeOf[1]].position),
                          first.Distance(q[nodeOf[3]].position));
}

bool EditableSlabChildCreator::DrawnRectangle(const Outline& plane, const ViewProjection& view,
                                              const Vector& c0, const Vector& u, const Vector& v,
                                              bool snap, Vector corners[4]) const {
    const MouseInput& in = Input();
    auto onPlane = [&](int x, int y, Vector& out) {
        out = plane.ScreenToPlane(view, x, y);
        return IsOnPlane(out);
    };
    Vector c2;
    if (!onPlane(in.current.x, in.current.y, c2)) return false;
    if (snap) parent->GetGrid().SnapToGrid(c2);
    const Vector d = Between(c0, c2);
    double along[2] = {d.Dot(u), d.Dot(v)};
    double from[2] = {0.0, 0.0};
    // The other two corners of the box the pointer swept on the screen. Where the slab's
    // axes run across the screen (a slope seen from its corner), a drag from one corner of
    // that box to the other runs along one axis of the slab, and the rectangle from the
    // press to the pointer is a sliver: an axis whose side covers less than half of what
    // the box reaches on it takes the box's whole reach there instead.
    Vector r, s;
    if (onPlane(in.current.x, in.press.y, r) && onPlane(in.press.x, in.current.y, s)) {
        const Vector axes[2] = {u, v};
        for (int k = 0; k < 2; ++k) {
            const double reach[2] = {Between(c0, r).Dot(axes[k]), Between(c0, s).Dot(axes[k])};
            const double low = std::min({0.0, along[k], reach[0], reach[1]});
            const double high = std::max({0.0, along[k], reach[0], reach[1]});
            if (std::fabs(along[k]) * 2.0 >= high - low) continue;
            from[k] = low;
            along[k] = high - low;
        }
    }
    corners[0] = Along(Along(c0, u, from[0]), v, from[1]);
    corners[1] = Along(corners[0], u, along[0]);
    corners[2] = Along(corners[1], v, along[1]);
    corners[3] = Along(corners[0], v, along[1]);
    for (int i = 0; i < 4; ++i) corners[i].w = 1.0;
    return true;
}

void EditableSlabChildCreator::NoteCornerOrder(const Vector* corners, const Vector& u,
                                               const Vector& v) {
    // The child may keep its corners in another order than given (a hole winds against
    // its slab) and a little off the slab's plane (a covering lies on the face): each node
    // answers to the given corner nearest to it in the plane.
    for (int i = 0; i < 4; ++i) {
        cornerOf[i] = i;
        nodeOf[i] = i;
    }
    const Outline& outline = child->GetOutline();
    if (outline.GetPrimaryCount() != 4) return;
    const OutlinePoint* q = outline.GetPrimaryPoints();
    int order[4];
    bool used[4] = {};
    for (int i = 0; i < 4; ++i) {
        int best = -1;
        double bestDistance = 0.0;
        for (int k = 0; k < 4; ++k) {
            const Vector d = Between(corners[k], q[i].position);
            const double distance = std::hypot(d.Dot(u), d.Dot(v));
            if (best < 0 || distance < bestDistance) {
                best = k;
                bestDistance = distance;
            }
        }
        if (used[best]) return;
        used[best] = true;
        order[i] = best;
    }
    for (int i = 0; i < 4; ++i) {
        cornerOf[i] = order[i];
        nodeOf[order[i]] = i;
    }
}

void EditableSlabChildCreator::OnLButtonUp(intptr_t packedPoint) {
    MouseHandler::OnLButtonUp(packedPoint);
    BaseControl* control = theControl();
    // Only a drawn child hands the mode over to the slab's editor. A press that drew
    // nothing (a click, or a press whose release a box took) leaves the tool as it was,
    // and the slab as it was before the press: in the slab's editor the person's next
    // drag, made to draw the child, would take hold of the slab and move it.
    if (returnMode >= 0 && child) {
        BaseSlab* slab = parent;
        if (slab) {
            slab->SetSelected(false);
            if (undoOpen) {
                {
                    // The step's record writes the slab with its children, whose materials
                    // their download threads fill in under the render lock (the new
                    // child's, as it was drawn).
                    RenderLockScope hold(control);
                    slab->EndUndoStep();
                }
                if (control) control->EndUndoGroup();
                undoOpen = false;
            }
            slab->FlagOverlappingLights();
        }
        const int mode = returnMode;
        child = nullptr;
        parent = nullptr;
        SwitchMouseMode(mode);
        if (slab) slab->SetSelected(true);
    } else {
        if (undoOpen) {
            if (parent) {
                RenderLockScope hold(control);
                parent->EndUndoStep();
            }
            if (control) control->EndUndoGroup();
            undoOpen = false;
        }
        if (parent && !child) parent->SetSelected(false);
        returnMode = -1;
    }
    child = nullptr;
    parent = nullptr;
    surfacePart = nullptr;
}
