/*
 * Moves or scales the texture of one part while the left button is held. A press on the
 * handed-over part opens an undo group and a step on the picked object and records the starting
 * offset and point. Moves then change the material under the render lock, and releasing the button
 * or leaving the mode ends the step and closes the group. Slab surfaces recompute the offset from
 * the press, while other parts add up wrapped differences. The scaler shares press and release but
 * has its own move.
 */
#include "interaction/TextureCoordEditor.h"

#include <cmath>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "foundation/UndoableObject.h"
#include "geometry/Outline.h"
#include "interaction/PressHandOver.h"
#include "model/TopLevelObject.h"
#include "render/Material.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"

namespace {

// Global-state booleans.
constexpr int kPlanChanged = 0;
constexpr int kSurfaceTextureDrag = 18;
constexpr int kTerrainPart = 27;

// The fractional part of x, keeping its sign: the offset stays within (-1, 1).
double Wrap(double x) {
    // Both branches cut towards zero: 1.25 gives 0.25 and -1.25 gives -0.25.
    return x >= 0.0 ? x - std::floor(x) : x - std::ceil(x);
}

// Stored names are looked up again at each use. An object that is not a T gives null, which
// callers must test for.
template <class T>
T* ByName(uint32_t name) {
    return dynamic_cast<T*>(PickableObject::FromPickName(name));
}

}  // namespace

Part* TextureCoordEditor::GetEditedPart() const {
    return ByName<Part>(editedPart_);
}

bool TextureCoordEditor::IsSurfacePart(const Part& part) const {
    const RenderableObject* owner = part.GetOwnerObject();
    return owner && owner->HasType(SurfaceKinds());
}

void TextureCoordEditor::SetPart(Part* part) {
    editedPart_ = part ? part->GetPickName() : 0;
    const RenderableObject* owner = part ? part->GetOwnerObject() : nullptr;
    if (BaseControl* control = theControl())
        control->globalState.SetBoolean(kTerrainPart, owner && owner->HasType(TypeBit::kTerrain));
}

void TextureCoordEditor::Activate() {
    defaultCursor = platform::kSizeAllCursor;
    UseCursor(defaultCursor);
}

// The drag ends first, so that leaving the mode in mid-drag does not leave the undo group open.
void TextureCoordEditor::Deactivate() {
    EndDrag();
    if (BaseControl* control = theControl()) control->globalState.SetBoolean(kTerrainPart, false);
    defaultCursor = platform::kArrowCursor;
}

// groupOpen_ stays set, so a later EndDrag skips the step but still closes the group.
void TextureCoordEditor::ReleaseTarget() {
    editedPart_ = 0;
    pickedPart_ = 0;
    pickedEdge_ = 0;
    stepObject_ = 0;
}

bool TextureCoordEditor::SurfacePoint(Part& part, int x, int y, Vector& out) {
    Window* window = ActiveWindow();
    auto* slab = dynamic_cast<BaseSlab*>(part.GetOwnerObject());
    if (!window || !slab) return false;
    Vector scene;
    window->GetUnderCursor(x, y, scene);
    const Outline& outline = slab->GetOutline();
    const int count = outline.GetPrimaryCount();
    if (count == 0) return false;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector& n = outline.normal;
    // These two surfaces are measured from the first outline node: y runs along the slab's U
    // vector, x along the cross product of U and the normal, reversed for the outside surface.
    if (&part == slab->GetSurface(BaseSlab::kInsideSurface) ||
        &part == slab->GetSurface(BaseSlab::kOutsideSurface)) {
        Vector v;
        v.Cross(slab->GetUVector(), n);
        v.Normalize();
        if (&part == slab->GetSurface(BaseSlab::kOutsideSurface)) v.Negate();
        Vector p = scene;
        p.Subtract(nodes[0].position);
        out = Vector(p.Dot(v), p.Dot(slab->GetUVector()), 0);
        return true;
    }
    // Other surfaces are measured from the first node of the edge picked at the press: x against
    // the normal, y along the edge. With an edge from (0,0,0) to (10,0,0) and normal (0,1,0), the
    // point (3,-2,0) gives (2,3,0). An edge that left the outline gives no point.
    const auto* edge = ByName<OutlineEdge>(pickedEdge_);
    for (int i = 0; edge && i < count; ++i) {
        if (nodes[i].edge != edge) continue;
        Vector d = nodes[(i + 1) % count].position;
        d.Subtract(nodes[i].position);
        d.Normalize();
        Vector p = scene;
        p.Subtract(nodes[i].position);
        out = Vector(-p.Dot(n), p.Dot(d), 0);
        return true;
    }
    return false;
}

// In the pick list the first entry is the object, the last the part, and on surfaces the one
// before the part may be an edge. Every refusal returns before the undo group opens.
bool TextureCoordEditor::BeginDrag(intptr_t packedPoint) {
    const MouseInput& in = Input();
    if (!in.left || in.right || in.space || in.eKey) return false;
    Window* window = ActiveWindow();
    BaseControl* control = theControl();
    if (!window || !control) return false;
    RenderLockScope hold(control);
    const int count = in.pickCount;
    if (count < 2) return false;
    auto* picked = dynamic_cast<Part*>(window->GetPickedObject(count - 1));
    pickedPart_ = picked ? picked->GetPickName() : 0;
    if (!picked || picked != GetEditedPart()) {
        // Another object: its own mode takes the press.
        if (auto* object = dynamic_cast<TopLevelObject*>(window->GetPickedObject(0)))
            HandPressToMode(*this, object->GetKindCode(), packedPoint);
        return false;
    }
    PickableObject* first = window->GetPickedObject(0);
    auto* undoable = dynamic_cast<UndoableObject*>(first);
    if (!undoable) return false;
    const MousePoint point = MousePoint::Unpack(packedPoint);
    // The group encloses the step, and EndDrag closes them in reverse. They are tracked separately
    // because the object may go in mid-drag while the group must still be closed.
    control->BeginUndoGroup();
    groupOpen_ = true;
    undoable->BeginUndoStep();
    stepObject_ = first->GetPickName();
    startOffset_ = picked->material ? picked->material->textureOffset : Vector(0, 0, 0);
    if (!IsSurfacePart(*picked)) {
        startPoint_ = window->ProcessTextureClick(point.x, point.y, picked->GetOwnerObject());
    } else {
        auto* edge = count >= 3 ? dynamic_cast<OutlineEdge*>(window->GetPickedObject(count - 2))
                                : nullptr;
        pickedEdge_ = edge ? edge->GetPickName() : 0;
        if (!SurfacePoint(*picked, point.x, point.y, startPoint_)) startPoint_ = Vector(0, 0, 0);
        control->globalState.SetBoolean(kSurfaceTextureDrag, true);
    }
    previousPoint_ = currentPoint_ = startPoint_;
    return true;
}

void TextureCoordEditor::OnLButtonDown(intptr_t packedPoint) {
    MouseHandler::OnLButtonDown(packedPoint);
    BeginDrag(packedPoint);
}

bool TextureCoordEditor::IsDragMove() const {
    const MouseInput& in = Input();
    return in.left && !in.right && !in.space && !in.eKey && moveCount >= 1;
}

void TextureCoordEditor::OnMouseMove(intptr_t packedPoint) {
    MouseHandler::OnMouseMove(packedPoint);
    Part* part = GetEditedPart();
    if (!IsDragMove() || !part || !stepObject_ || !part->material) return;
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!control || !window) return;
    control->globalState.SetBoolean(kPlanChanged, true);
    const MousePoint point = MousePoint::Unpack(packedPoint);
    RenderLockScope hold(control);
    if (IsSurfacePart(*part)) {
        if (!SurfacePoint(*part, point.x, point.y, currentPoint_)) return;
        // Computed from the press each time, so rounding does not build up: start offset 1, press
        // at 5 and pointer at 7 give -1.
        Vector offset = startOffset_;
        offset.x += startPoint_.x - currentPoint_.x;
        offset.y += startPoint_.y - currentPoint_.y;
        part->SetMaterialVector(offset);
        return;
    }
    // Off the part previousPoint_ stays as well, so coming back applies the whole distance since
    // the last point read.
    const int count = window->ProcessSelectionBuffer(point.x, point.y);
    if (count < 2 || window->GetPickedObject(count - 1) != part) {
        // Off the part the texture stays where it was.
        return;
    }
    const Vector t = window->ProcessTextureClick(point.x, point.y, part->GetOwnerObject());
    if (t.w == 0.0) return;
    Vector offset = part->material->textureOffset;
    // Offset 0.9, previous point 0.5 and new point 0.2 give 1.2, wrapped to 0.2. previousPoint_
    // must then advance, or the same distance would count again.
    offset.x = Wrap(offset.x - (t.x - previousPoint_.x));
    offset.y = Wrap(offset.y - (t.y - previousPoint_.y));
    part->SetMaterialVector(offset);
    previousPoint_ = currentPoint_ = t;
}

void TextureCoordEditor::EndDrag() {
    // The step's end writes the object's keys, children and all, which the render thread
    // reads and changes as it draws.
    RenderLockScope hold(theControl());
    if (stepObject_)
        if (auto* undoable = ByName<UndoableObject>(stepObject_)) undoable->EndUndoStep();
    stepObject_ = 0;
    // A second call, such as Deactivate after a release, stops here instead of closing a group
    // twice.
    if (!groupOpen_) return;
    groupOpen_ = false;
    if (BaseControl* control = theControl()) {
        control->EndUndoGroup();
        control->globalState.SetBoolean(kSurfaceTextureDrag, false);
    }
}

void TextureCoordEditor::OnLButtonUp(intptr_t packedPoint) {
    MouseHandler::OnLButtonUp(packedPoint);
    EndDrag();
}

void TextureCoordScaler::Activate() {
    defaultCursor = platform::LoadCursor(kCursor);
    UseCursor(defaultCursor);
}

// Only the direction since the previous pointer position counts, not the distance: three moves to
// the right turn a factor of 1 into 1.030301, and one right and one left give 0.9999. Purely
// vertical moves change nothing.
void TextureCoordScaler::OnMouseMove(intptr_t packedPoint) {
    MouseHandler::OnMouseMove(packedPoint);
    Part* part = ByName<Part>(pickedPart_);
    if (!IsDragMove() || !part || !stepObject_ || !part->material) return;
    BaseControl* control = theControl();
    if (!control) return;
    control->globalState.SetBoolean(kPlanChanged, true);
    const MouseInput& in = Input();
    RenderLockScope hold(control);
    const double f = in.current.x > in.previous.x   ? kGrow
                     : in.current.x < in.previous.x ? kShrink
                                                    : 1.0;
    Vector& granularity = part->material->granularity;
    granularity.x *= in.alt ? 1.0 : f;
    granularity.y *= in.shift ? 1.0 : f;
}
