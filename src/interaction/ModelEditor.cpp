/*
 * Turns a press, moves and a release of the left button into a move, lift or resize of the edited
 * object, kept in one undo group. The press fixes what the drag reads later: the object, the grab
 * offset, the grip, a depth picture of the scene and the start of a size drag. Each move goes
 * through DragSelection, which lifts the object, places it by MoveTarget or passes on to
 * ResizeStep; the release restores a dimmed light and closes the undo steps. A non-null `dragged`
 * tells the later handlers that a drag runs. The left-button handlers take the render lock, and
 * the helpers rely on it being held.
 */
#include "interaction/ModelEditor.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "foundation/UndoableObject.h"
#include "interaction/PressHandOver.h"
#include "model/BaseModel.h"
#include "model/Group.h"
#include "model/Model.h"
#include "model/MoveableObject.h"
#include "model/Snapping.h"
#include "model/TopLevelObject.h"
#include "platform/GLContext.h"
#include "render/LightSource.h"
#include "render/OffScreenWindow.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/SlabChildModel.h"

namespace {

constexpr uint64_t kDraggedTypes = TypeBit::kCatalogueModel | TypeBit::kGroup | TypeBit::kCameraIcon;
constexpr double kLevelDamping = 0.0667;
constexpr double kMinFactor = 1e-6;
constexpr double kSlabSnapDistance = 8.0;
constexpr double kObjectSnapDistance = 6.0;

bool IsFinite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The window's name of pick entry i, 0 when the pick holds fewer names.
uint32_t PickedName(const Window& window, int i) {
    // An OpenGL selection record begins with its count of names and two depths, so the names start
    // at index 3: entry 1 is element 4, and it exists only when the count is at least 2.
    const int held = static_cast<int>(window.selectionBuffer[0]);
    if (i < 0 || i >= held || 3 + i >= Window::kSelectionBufferSize) return 0;
    return window.selectionBuffer[3 + i];
}

// The sizes a size drag changes.
constexpr int kWidthAxis = 1;
// The sizes are bits, so a corner can combine width and depth as 1 | 4 = 5; bit i stands for axis
// i in the order x, y, z.
constexpr int kHeightAxis = 2;
constexpr int kDepthAxis = 4;
// A size drag leaves at least this much of a side.
constexpr double kSmallestDragSize = 1.0;
// A view looking within some 10 degrees of level reads plan sizes on an upright plane.
constexpr double kEdgeOnSine = 0.17;
constexpr double kTinyLength = 1e-9;

// A scale factor from a drag: refused (false) when it is not a positive number.
bool UsableFactor(double factor) {
    // The finite test also refuses NaN. Zero would flatten the model for good, since later factors
    // multiply the scale, and a negative one would mirror it.
    return std::isfinite(factor) && factor > kMinFactor;
}

}  // namespace

ModelEditor::~ModelEditor() = default;

void ModelEditor::Activate() {
    dragged = nullptr;
    gripNumber = 0;
    MouseHandler::Activate();
}

// Ends a running drag but keeps what it has changed so far. With `dragged` null, further moves do
// nothing even while the left button stays down.
void ModelEditor::OnRButtonDown(intptr_t packedPoint) {
    MouseHandler::OnRButtonDown(packedPoint);
    CloseDragSteps(true);
    dragged = nullptr;
}

// Prepares the whole drag; nothing is moved yet. An early return leaves `dragged` null, so the
// moves and the release that follow find no drag to carry on.
void ModelEditor::OnLButtonDown(intptr_t packedPoint) {
    // A drag that never saw its release is closed before the next one opens.
    CloseDragSteps(true);
    dragged = nullptr;
    copied = false;
    BaseEditor::OnLButtonDown(packedPoint);
    gripAxis = 0;
    gripNumber = 0;
    MouseInput& in = Input();
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    if (!editedObject || !in.left || in.right || !control || !window) return;
    RenderLockScope lock(control);

    SelectableObject* object = editedObject;
    const uint64_t mask = object->GetTypeMask();
    if (!(mask & kDraggedTypes)) return;
    PickableObject* second = window->GetPickedObject(1);
    // A press on the rotation handle goes to the rotater before this editor opens a group, so
    // there is nothing to close here.
    if (second && second->GetTypeMask() == TypeMask::kRotationHandleObject) {
        HandPressToMode(*this, kRotaterMode, packedPoint);
        return;
    }

    // Opened before the light is dimmed or a copy is made. The copy ends its own step inside the
    // same group, so copy and move belong to one undo.
    if (auto* undoable = dynamic_cast<UndoableObject*>(object)) {
        OpenDragGroup(*control);
        JoinDragStep(*undoable, 0);
    }

    if (mask & TypeBit::kLight) {
        if (auto* light = dynamic_cast<LightSource*>(object)) DimLightForDrag(*light, *control);
    } else if (in.qKey && !(mask & TypeBit::kTraceImage)) {
        auto* renderable = dynamic_cast<RenderableObject*>(object);
        if (renderable) renderable->ApplyOffset();
        UndoableObject* copy = nullptr;
        if (auto* model = dynamic_cast<Model*>(object))
            copy = model->Clone(false, true);
        else if (auto* group = dynamic_cast<Group*>(object))
            copy = group->Clone(false, true);
        if (copy) {
            // The copy stays behind as the new object; the pressed one is dragged.
            copy->BeginTransaction(true);
            copy->EndUndoStep();
            copied = true;
        }
    }

    dragged = dynamic_cast<MoveableObject*>(object);
    // An object that cannot be moved gives no drag, so the step and group just opened are dropped,
    // not kept.
    if (!dragged) {
        CloseDragSteps(false);
        return;
    }
    const Vector position = dragged->GetPosition();
    Vector grab;
    bool grabbed = false;
    if (mask & TypeBit::kTraceImage) {
        grab = window->ScreenToHeightPlane(in.current.x, in.current.y, position.y);
        grabbed = !Window::IsNoIntersection(grab);
    } else {
        window->GetUnderCursor(in.current.x, in.current.y, grab);
        // Nothing drawn under the cursor (the background) gives no point.
        grabbed = grab.w < 1.0;
    }
    if (grabbed && IsFinite(grab)) {
        // The fields mix two meanings: x and z lead from the grabbed point to the object's
        // position, while y is the absolute height of the grabbed point. Position (100, 0, 50)
        // grabbed at (90, 30, 45) gives (10, 30, 5); MoveTarget reads the pointer at height 30 and
        // adds 10 and 5.
        grabOffset = Vector(position.x - grab.x, grab.y, position.z - grab.z);
    } else {
        // Without a grabbed point the pointer is read at the object's own height with no offset,
        // so the object comes to the pointer.
        grabOffset = Vector(0.0, position.y, 0.0);
    }

    // A width of 0 marks the picture as absent, which keeps an earlier drag's picture from being
    // used when none is taken now.
    snapshotWidth = snapshotHeight = 0;
    offScreen = nullptr;
    if (control->globalState.GetBoolean(11) && !(mask & (TypeBit::kLight | TypeBit::kTraceImage)))
        TakeDepthSnapshot(*object);

    // Grips are numbered from 1, so that 0 can mean that no grip was pressed and the drag moves
    // the object.
    for (int i = 0; i < 3; ++i)
        if (second && second == &Model::SizeGrip(i)) gripNumber = i + 1;
    // The corners of the box are drawn under a name of the model's own (the marker above
    // the box under another, which moves the model): a press on a corner resizes.
    cornerGrip = false;
    sizeDrag = SizeDrag();
    auto* model = dynamic_cast<Model*>(object);
    if (model && PickedName(*window, 1) == model->GetResizeHandleName()) {
        // A corner borrows number 1 just to count as a grip; cornerGrip tells it apart from the
        // width grip where the two differ.
        gripNumber = 1;
        cornerGrip = true;
    }
    // With Shift or Alt, for a light, or when BeginSizeDrag refuses, sizeDrag stays inactive and
    // ResizeStep scales by pointer movement instead.
    if (model && gripNumber != 0 && !in.shift && !in.alt && !(mask & TypeBit::kLight))
        BeginSizeDrag(*model, in.current.x, in.current.y, cornerGrip);
}

// Works out which sizes the grip changes, which point stays fixed and on which plane the pointer
// is read. The result is built in `d` and stored only once complete, so a false return leaves
// sizeDrag inactive.
bool ModelEditor::BeginSizeDrag(Model& model, int x, int y, bool corner) {
    Window* window = ActiveWindow();
    sizeDrag = SizeDrag();
    BoundingBox box = model.GetBoundingBox();
    if (!window || box.IsEmpty()) return false;
    const Vector m = box.min.Midpoint(box.max);
    SizeDrag d;
    if (corner) {
        // The corner nearest the pointer as the view shows it.
        const Vector* corners = box.ComputeCorners();
        // Negative means no corner found yet. Corners that cannot be projected are skipped, and if
        // none can be, the size drag is refused.
        double nearest = -1.0;
        for (int i = 0; i < 8; ++i) {
            const Vector at = model.PlaceInScene(corners[i]);
            double wx = 0.0, wy = 0.0, wz = 0.0;
            if (gluProject(at.x, at.y, at.z, window->modelViewCache.get(),
                           window->projectionCache.get(), window->viewportCache.get(), &wx, &wy,
                           &wz) != GL_TRUE)
                continue;
            const double dx = wx - x;
            // OpenGL counts y from the bottom and the mouse from the top: in a view 600 high, wy =
            // 599 is mouse row 0.
            const double dy = (window->viewportCache[3] - 1 - wy) - y;
            const double distance = dx * dx + dy * dy;
            if (nearest < 0.0 || distance < nearest) {
                nearest = distance;
                d.grabbed = corners[i];
            }
        }
        if (nearest < 0.0) return false;
        d.axes = kWidthAxis | kDepthAxis;
        // The fixed point is the opposite corner in plan at the same height: with x from 0 to 40
        // and z from 0 to 20, grabbing (40, y, 20) anchors (0, y, 0).
        d.anchor = Vector(d.grabbed.x == box.max.x ? box.min.x : box.max.x, d.grabbed.y,
                          d.grabbed.z == box.max.z ? box.min.z : box.max.z);
    } else if (gripNumber == 1) {
        d.axes = kWidthAxis;
        d.grabbed = Vector(box.max.x, m.y, m.z);
        d.anchor = Vector(box.min.x, m.y, m.z);
    } else if (gripNumber == 3) {
        d.axes = kDepthAxis;
        d.grabbed = Vector(m.x, m.y, box.max.z);
        d.anchor = Vector(m.x, m.y, box.min.z);
    } else {
        // Grip 2 ends up here: the middle of the top is grabbed and the middle of the bottom stays
        // fixed, so the model grows upwards.
        d.axes = kHeightAxis;
        d.grabbed = Vector(m.x, box.max.y, m.z);
        d.anchor = Vector(m.x, box.min.y, m.z);
    }
    // Makes an outward drag count as growth on either side. With x from 0 to 40, grabbing the side
    // at 0 gives -1, so a movement of -5 along the edge adds 5 to the width.
    d.signs[0] = d.grabbed.x >= m.x ? 1.0 : -1.0;
    d.signs[1] = d.grabbed.y >= m.y ? 1.0 : -1.0;
    d.signs[2] = d.grabbed.z >= m.z ? 1.0 : -1.0;
    const Vector units[3] = {Vector(1.0, 0.0, 0.0), Vector(0.0, 1.0, 0.0), Vector(0.0, 0.0, 1.0)};
    for (int i = 0; i < 3; ++i) {
        // The model's own axes turned into scene directions. At unit length, their dot product
        // with a movement is the distance along that edge, also for a rotated model.
        model.GetRotation().RotateVector(d.edges[i], units[i]);
        d.edges[i].Normalize();
    }

    // Sizes in plan are read on the level plane through the pressed point; heights, and
    // sizes in a view that looks along the ground, on the upright plane facing the view.
    const Vector view = window->UnprojectViewCenter();
    Vector facing(view.x, 0.0, view.z);
    const bool level = facing.Length() > kTinyLength;
    if (level) facing.Normalize();
    if (d.axes & kHeightAxis) {
        // Looking straight up or down, no upright plane faces the view and a height cannot be read
        // from the pointer.
        if (!level) return false;
        d.planeNormal = facing;
    } else if (std::fabs(view.y) > kEdgeOnSine || !level) {
        // A view.y of -0.5 takes the level plane and -0.1 the upright one; on a level plane seen
        // nearly edge-on, a single pixel would stand for a very long distance.
        d.planeNormal = Vector(0.0, 1.0, 0.0);
    } else {
        d.planeNormal = facing;
    }
    d.planePoint = model.PlaceInScene(d.grabbed);
    // The start is where the pointer meets the plane, not the grabbed point itself, so a press
    // slightly off the grip does not change the size at the first move.
    d.start = window->ScreenToPlane(x, y, d.planePoint, d.planeNormal);
    if (Window::IsNoIntersection(d.start) || !IsFinite(d.start)) return false;
    d.startSize = Vector(model.GetSizeX(), model.GetSizeY(), model.GetSizeZ());
    d.active = true;
    sizeDrag = d;
    return true;
}

// Measures from the press, not from the previous move, so errors do not add up and bringing the
// pointer back restores the starting size. A width of 40 dragged outward by 12 becomes 52; dragged
// inward by 60 it would be -20 and is held at 1.
void ModelEditor::SizeDragStep(Model& model, int x, int y) {
    Window* window = ActiveWindow();
    if (!window || !sizeDrag.active) return;
    const SizeDrag& d = sizeDrag;
    const Vector at = window->ScreenToPlane(x, y, d.planePoint, d.planeNormal);
    if (Window::IsNoIntersection(at) || !IsFinite(at)) return;
    const Vector moved(at.x - d.start.x, at.y - d.start.y, at.z - d.start.z);
    const double start[3] = {d.startSize.x, d.startSize.y, d.startSize.z};
    double size[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i)
        if (d.axes & (1 << i))
            size[i] = std::max(start[i] + d.signs[i] * moved.Dot(d.edges[i]), kSmallestDragSize);
    model.ResizeKeeping(d.anchor, Vector(size[0], size[1], size[2]));
}

// Draws the scene without the dragged object into the off-screen buffer and keeps its depths, from
// which MoveTarget finds the surface under the pointer. A failure leaves snapshotWidth at 0, and
// the drag then reads the pointer on a level plane.
bool ModelEditor::TakeDepthSnapshot(SelectableObject& object) {
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    offScreen = theOffScreenWindow();
    auto* top = dynamic_cast<TopLevelObject*>(&object);
    if (!control || !window || !offScreen || !offScreen->HasBuffer() || !top) {
        offScreen = nullptr;
        return false;
    }
    // Read within what both the window and the buffer hold.
    const int w = static_cast<int>(std::min<uint32_t>(window->width, offScreen->width));
    const int h = static_cast<int>(std::min<uint32_t>(window->height, offScreen->height));
    if (w <= 0 || h <= 0) return false;
    // Allocation failure gives null here, not an exception, so a drag without memory for the
    // picture still runs.
    snapshot.reset(new (std::nothrow) float[static_cast<size_t>(w) * static_cast<size_t>(h)]);
    if (!snapshot || !offScreen->MakeCurrent()) {
        snapshot.reset();
        return false;
    }
    // Left visible, the object would be found under the pointer and land on itself.
    top->SetVisible(false);
    control->globalState.SetBoolean(16, true);
    window->ApplyLayerMask();
    // A wall the view cut away is no surface to land on: the picture holds what shows.
    window->HideCutAwayWalls();
    window->SetupProjection(0, 0);
    window->InitGLState();
    window->SetupModelView();
    control->globalState.SetBoolean(27, true);
    window->RenderAllObjects();
    control->globalState.SetBoolean(27, false);
    // The object and both flags return to normal before the pixels are read, since the depths are
    // already in the buffer.
    top->SetVisible(true);
    control->globalState.SetBoolean(16, false);
    glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, snapshot.get());
    snapshotWidth = w;
    snapshotHeight = h;
    return true;
}

bool ModelEditor::SnapshotDepth(int x, int y, double& depth) const {
    Window* window = ActiveWindow();
    if (!snapshot || snapshotWidth <= 0 || !window) return false;
    // glReadPixels stores the bottom row first, so mouse row 0 in a view 600 high is row 599 of
    // the picture. The bounds test below also covers a picture smaller than the view.
    const int row = window->viewportCache[3] - y - 1;
    if (x < 0 || row < 0 || x >= snapshotWidth || row >= snapshotHeight) return false;
    const float d = snapshot[static_cast<size_t>(row) * snapshotWidth + x];
    // The background is no surface to land on.
    if (!(d < 1.0f)) return false;
    depth = d;
    return true;
}

void ModelEditor::OnMouseMove(intptr_t packedPoint) {
    BaseEditor::OnMouseMove(packedPoint);
    MouseInput& in = Input();
    BaseControl* control = theControl();
    if (!in.left || !dragged || moveCount <= 0 || !control) return;
    RenderLockScope lock(control);
    control->globalState.SetBoolean(18, true);
    auto* object = dynamic_cast<PickableObject*>(dragged);
    // Locked objects stay put however far the pointer goes; the release then decides what becomes
    // of the open steps.
    if (!object || IsLockedObject(object)) return;
    if (!dynamic_cast<TopLevelObject*>(object) && !dynamic_cast<SlabChildModel*>(object)) return;
    DragSelection();
}

// Finds where the object's position should go for a pointer position, without moving it; false
// means that this move is skipped. Steep views and trace images land on a surface or level plane,
// while nearly level views and Blueprint use a plane through the object that faces the view.
bool ModelEditor::MoveTarget(int x, int y, Vector& target) {
    Window* window = ActiveWindow();
    auto* object = dynamic_cast<PickableObject*>(dragged);
    if (!window || !object) return false;
    const Vector position = dragged->GetPosition();
    const bool traceImage = object->HasType(TypeBit::kTraceImage);
    const double pitch = window->camera.GetVector(1).x;
    const int mode = window->GetViewMode();
    if ((std::fabs(pitch) > kLevelPitch && mode != Window::kBlueprintView) || traceImage) {
        BaseControl* control = theControl();
        const bool useSnapshot = snapshotWidth > 0 && control &&
                                 control->globalState.GetBoolean(11) &&
                                 !object->HasType(TypeBit::kLight | TypeBit::kTraceImage);
        if (useSnapshot) {
            const int* viewport = window->viewportCache.get();
            // Outside the view there is no surface to read, so the object waits where it is until
            // the pointer returns.
            if (x < 0 || y < 0 || x >= viewport[2] || y >= viewport[3]) return false;
            double depth = 1.0;
            if (SnapshotDepth(x, y, depth)) {
                double wx = 0.0, wy = 0.0, wz = 0.0;
                if (gluUnProject(x, viewport[3] - y - 1, depth, window->modelViewCache.get(),
                                 window->projectionCache.get(), viewport, &wx, &wy, &wz) != GL_TRUE)
                    return false;
                // The surface point itself becomes the target, height included and without the
                // grab offset, so the object climbs onto what lies under the pointer.
                target = Vector(wx, wy, wz);
                return IsFinite(target);
            }
        }
        // Over the background or without a picture, the pointer is read at the grabbed height.
        // With the offset (10, 30, 5), a hit at (95, 30, 45) gives x = 105 and z = 50, and the
        // object's own height is kept.
        const Vector hit = window->ScreenToHeightPlane(x, y, grabOffset.y);
        if (Window::IsNoIntersection(hit)) return false;
        target = Vector(hit.x + grabOffset.x, position.y, hit.z + grabOffset.z);
        return IsFinite(target);
    }
    Vector d = window->UnprojectViewCenter();
    // Tilts the plane less the more level the view is: a pitch of 3 leaves about a fifth of the
    // vertical part, a pitch of 15 about all of it.
    d.y *= pitch * kLevelDamping;
    d.Normalize();
    if (d.Length() == 0.0) return false;
    const Vector hit = window->ScreenToPlane(x, y, position, d);
    if (Window::IsNoIntersection(hit)) return false;
    // The level direction across the view. Only the part of the grab offset along it is kept: for
    // d = (0, 0, -1), h is (-1, 0, 0) and the offset (10, 30, 5) becomes (10, 30, 0), so the
    // object does not shift in depth.
    Vector h(d.z, 0.0, -d.x);
    // Looking straight down (Blueprint) the plane is level and has no sideways direction:
    // the grab offset is kept whole, so that the object stays where it was taken.
    if (h.Length() > 1e-9) {
        h.Normalize();
        const double along = h.Dot(Vector(grabOffset.x, 0.0, grabOffset.z));
        grabOffset = Vector(h.x * along, grabOffset.y, h.z * along);
    }
    target = Vector(hit.x + grabOffset.x, position.y, hit.z + grabOffset.z);
    return IsFinite(target);
}

// Picks what one move does, in this order: lift, move, resize. Lifting wins over a grip unless Alt
// and Shift are both down; Alt or a grip otherwise leads to resizing.
void ModelEditor::DragSelection() {
    MouseInput& in = Input();
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    auto* object = dynamic_cast<PickableObject*>(dragged);
    if (!control || !window || !object) return;
    const int x = in.current.x, y = in.current.y;
    const int px = in.previous.x, py = in.previous.y;

    if (lift && !(in.alt && in.shift)) {
        const Vector position = dragged->GetPosition();
        const Vector view = window->UnprojectViewCenter();
        // Both pointer positions are read on the same plane through the object, so their height
        // difference is the distance to lift, whatever the zoom. Only y is changed.
        const Vector before = window->ScreenToPlane(px, py, position, view);
        const Vector after = window->ScreenToPlane(x, y, position, view);
        if (Window::IsNoIntersection(before) || Window::IsNoIntersection(after)) return;
        const double dy = after.y - before.y;
        if (dy != 0.0 && std::isfinite(dy)) {
            Vector raised = position;
            raised.y += dy;
            dragged->SetPosition(raised);
            const std::string text = FormatLength(raised.y, false, 6) + " above ground";
            window->statusBar1.SetShown(true);
            window->statusBar1.SetText(text.c_str(), false);
        }
        return;
    }

    if (!in.alt && gripNumber == 0) {
        Vector target;
        if (!MoveTarget(x, y, target)) return;
        if (!in.shift) {
            dragged->SetPosition(target);
            auto* snappable = dynamic_cast<SnappableObject*>(dragged);
            // Snapping follows the placing, because it corrects the position just set. The next
            // move works out x and z from the pointer again, so these corrections do not pile up.
            if (control->globalState.GetBoolean(3) && window->GetViewMode() != Window::kElevationView &&
                snappable) {
                snappable->SnapToSlabBelow(kSlabSnapDistance);
                snappable->SnapToObjects(kObjectSnapDistance);
            }
            return;
        }
        const Vector position = dragged->GetPosition();
        // One difference serves the whole selection, so the objects keep their distances from each
        // other. Locked ones are passed over and stay behind.
        const Vector delta(target.x - position.x, target.y - position.y, target.z - position.z);
        LinkedListIterator it(control->scene);
        it.LockList();
        for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next()) {
            auto* selected = dynamic_cast<RenderableObject*>(node);
            if (!selected || !selected->IsSelected()) continue;
            if (!selected->HasType(TypeBit::kCatalogueModel | TypeBit::kGroup)) continue;
            if (IsLockedObject(selected)) continue;
            selected->MoveBy(delta);
        }
        it.UnlockList();
        return;
    }
    ResizeStep(x, y, px, py);
}

// Applies one move to the size of a catalogue model; groups and lights are left alone. A running
// size drag comes first; otherwise the grip and Shift choose between height, overall scale and a
// single axis.
void ModelEditor::ResizeStep(int x, int y, int px, int py) {
    MouseInput& in = Input();
    BaseControl* control = theControl();
    Window* window = ActiveWindow();
    auto* model = dynamic_cast<BaseModel*>(dragged);
    if (!model || !model->HasType(TypeBit::kCatalogueModel) || model->HasType(TypeBit::kLight))
        return;
    const bool liftPick = window && window->GetPickedObject(1) == &control->liftHandle;
    auto* placed = dynamic_cast<Model*>(model);
    if (sizeDrag.active && placed && !in.shift && !in.alt) {
        SizeDragStep(*placed, x, y);
    } else if ((gripNumber == 2 && !in.shift) || (in.shift && liftPick)) {
        // Mouse y grows downwards, so moving up gives a factor above 1. The factor covers only the
        // way since the previous move and is multiplied onto the height scale already reached.
        const double factor = (py - y) * kScalePerPixel + 1.0;
        if (UsableFactor(factor)) {
            Vector s = model->scale;
            s.y *= factor;
            model->SetScaleVector(s);
        }
    } else if ((gripNumber == 0 && !in.shift) || (gripNumber != 0 && in.shift)) {
        const double factor = (x - px) * kScalePerPixel + 1.0;
        if (UsableFactor(factor)) model->SetScale(factor);
    } else {
        // The width and depth grips resize along their own axis; a corner, or a drag with
        // Shift and no grip, along the axis the drag chooses first.
        const Vector start(in.press.x, in.press.y, 0.0);
        Vector previous(px, py, 0.0);
        const Vector current(x, y, 0.0);
        if ((gripNumber == 1 || gripNumber == 3) && !cornerGrip && !in.shift) {
            // A copy is handed over, so the call cannot alter gripNumber, which later moves still
            // read.
            int axis = gripNumber;
            model->DragResize(start, previous, current, axis, false);
        } else {
            model->DragResize(start, previous, current, gripAxis, false);
        }
    }
    if (in.left && control && control->mainWindow) {
        const BoundingBox& box = model->GetBoundingBox();
        const Vector& s = model->scale;
        // The box is unscaled, so each side is multiplied by its scale: 40 wide at scale 1.5 shows
        // as 60.
        const std::string text = FormatLength((box.max.x - box.min.x) * s.x, false, 6) + "W x " +
                                 FormatLength((box.max.y - box.min.y) * s.y, false, 6) + "H x " +
                                 FormatLength((box.max.z - box.min.z) * s.z, false, 6) + "D";
        control->mainWindow->statusBar1.SetShown(true);
        control->mainWindow->statusBar1.SetText(text.c_str(), false);
    }
}

void ModelEditor::OnLButtonUp(intptr_t packedPoint) {
    MouseInput& in = Input();
    // Read before the base handler runs, so nothing it does to the count can hide that the object
    // was dragged.
    const bool dragging = moveCount > 0;
    BaseEditor::OnLButtonUp(packedPoint);
    if (!dragged) {
        CloseDragSteps(true);
        return;
    }
    BaseControl* control = theControl();
    RenderLockScope lock(control);
    auto* object = dynamic_cast<PickableObject*>(dragged);
    // Comes before the test for a locked object, so a locked light that the press dimmed also gets
    // its state back.
    if (auto* light = dynamic_cast<LightSource*>(dragged)) {
        RestoreLight(*light);
    } else if (in.qKey && object && object->HasType(TypeBit::kCatalogueModel | TypeBit::kGroup)) {
        if (auto* renderable = dynamic_cast<RenderableObject*>(dragged)) renderable->RemoveOffset();
    }
    // A locked object may still have been copied by the press. `copied` therefore decides whether
    // the group is kept for the copy's sake or dropped.
    if (IsLockedObject(object)) {
        // Nothing moved: the press's step and group close empty.
        CloseDragSteps(copied);
        dragged = nullptr;
        return;
    }
    if (dragging) {
        if (auto* renderable = dynamic_cast<RenderableObject*>(dragged))
            renderable->MoveBy(Vector(0.0, 0.0, 0.0));
    }
    CloseDragSteps(true);
    dragged = nullptr;
}
