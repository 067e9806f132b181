/*
 * Keeps an opening in a slab as a flat outline and derives from it two parallel rings, front and
 * back, from which its sides, bounds, stencil shapes and face contours are made. An edit changes
 * the outline first and then calls RebuildGeometry, which remakes the rings and marks the hole,
 * its door or window and its slab dirty, so the display lists are compiled anew at the next
 * drawing. The slab cuts the opening out of its faces by taking the hole's contour into its own
 * tessellated polygon, while Render and WriteOpening mark the opening's pixels in the stencil
 * buffer. A door or window may fill the hole: two slots own the candidates and a plain pointer
 * names the one in use. Menu commands change the hole inside an undo step of the slab, and key
 * data carries the same state for plans, undo records and copies.
 */
#include "slabs/SlabHole.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "building/Roof.h"
#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "interaction/MouseHandler.h"
#include "model/SceneView.h"
#include "platform/GLContext.h"
#include "platform/Menu.h"
#include "render/TessCallbacks.h"
#include "render/Window.h"
#include "slabs/BaseSlab.h"
#include "slabs/EditableSlabChildSteps.h"
#include "slabs/ParametricDoor.h"
#include "slabs/ParametricWindowFrame.h"

namespace {

constexpr uint32_t kMakeOvalCommand = 2051;
constexpr uint32_t kHideCommand = 1955;
constexpr uint32_t kShowWindowCommand = 1956;
constexpr uint32_t kShowDoorCommand = 1957;
constexpr uint32_t kFirstEdgeCommand = 900;
constexpr uint32_t kLastEdgeCommand = 906;
// The two masks differ in bit 4 alone, the opening bit. With pass value 1 a pixel inside an
// opening holds 5: 5 & 0xCB is 1, so the reveal still draws there, while 5 & 0xCF is 5, so a slab
// face is kept out.
constexpr int kNormalStencilMask = 0xCB;
constexpr int kFaceStencilMask = 0xCF;
// The pass value is compared in the two lowest bits (mask 3), which leaves this bit free to be set
// and cleared without disturbing it. That holds for pass values 0 to 3; a larger one would reach
// into this bit.
constexpr int kOpeningBit = 4;
// Marks, while an opening is emptied, what lies within it.
constexpr int kWithinBit = SlabHole::kVolumeBit;
constexpr double kHandleSize = 5.0;
constexpr double kMarkerSize = 7.0;

// The result is to - from, so the order of the arguments matters. Several callers use it as a
// plain subtraction: Between(offset, p) gives p - offset.
Vector Between(const Vector& from, const Vector& to) {
    return Vector(to.x - from.x, to.y - from.y, to.z - from.z);
}

Vector Scaled(const Vector& v, double s) {
    return Vector(v.x * s, v.y * s, v.z * s);
}

Vector Plus(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}

SceneView* DrawnView() {
    BaseControl* control = theControl();
    return control ? control->GetCurrentView() : nullptr;
}

// Without a view the mode is 0, so the tests for the blueprint view (mode 1) fail and the hole is
// treated as in an ordinary view.
int ViewModeOf(SceneView* view) {
    return view ? view->GetRenderState().GetInteger(0) : 0;
}

bool GlobalFlag(int i) {
    BaseControl* control = theControl();
    return control && control->globalState.GetBoolean(i);
}

bool LightPass() {
    return GlobalFlag(8);
}

void DrawMarkerAt(const Vector& at, double size) {
    BaseControl* control = theControl();
    if (!control) return;
    glPushMatrix();
    glTranslated(at.x, at.y, at.z);
    control->DrawMarker(size);
    glPopMatrix();
}

}  // namespace

// The side surface points at the hole's own material member and does not own it, so the hole has
// to stay at the address where it was constructed.
SlabHole::SlabHole(bool embeddedHole) : embedded(embeddedHole) {
    sideSurface.material = &sideMaterial;
    sideMaterial.SetColor(0.6, 0.6, 0.6, 1.0);
    sideMaterial.SetSpecularColor(1.0f, 1.0f, 1.0f);
}

// The active pointer refers to an object owned by one of the two slots, so it is cleared before
// they are emptied and never dangles while the door or window is being destroyed.
SlabHole::~SlabHole() {
    active = nullptr;
    windowCandidate.reset();
    doorCandidate.reset();
    FreeLists();
}

// Display lists can be deleted only with a GL context current; without one the ids are left as
// they are. Resetting each id to kNoList keeps a second call from deleting the same list again and
// makes the drawing code generate a new one.
void SlabHole::FreeLists() {
    if (!platform::GLContext::IsAnyCurrent()) return;
    for (GLuint* list : {&frontList, &backList, &frontContourList, &backContourList,
                         &sideSurface.faceList, &sideSurface.edgeList}) {
        if (*list != Part::kNoList) glDeleteLists(*list, 1);
        *list = Part::kNoList;
    }
}

// ---- Geometry -----------------------------------------------------------------------

bool SlabHole::Define(const Vector* points, int count, const Vector& faceNormal,
                      double holeDepth, BaseSlab* slab) {
    // The input is checked before anything is assigned, so a refused outline leaves the hole with
    // its former slab, corners and depth.
    if (!points || count < kMinimumCorners || count > Outline::kMaxStoredNodes ||
        !HasArea(points, count)) {
        TraceWrite("Hole not defined: its outline has no area");
        return false;
    }
    parent = slab;
    // A hole that has neither a material nor a texture of its own takes over the look of the
    // slab's edge. The copy goes through key data, so the two materials stay separate objects and
    // a later change to one does not show on the other.
    if (slab && !sideMaterial.GetMaterialURL()[0] && !sideMaterial.GetTextureURL()[0]) {
        if (Part* edge = slab->GetSurface(BaseSlab::kEdgeSurface); edge && edge->material) {
            KeyDataList scratch;
            edge->material->WriteKeyData(scratch);
            sideMaterial.ReadKeyData(*scratch.GetSublist("Material"), false);
        }
    }
    normal = faceNormal;
    depth = holeDepth;
    // The old normal has to be saved here, since ComputeNormal below overwrites it and the door
    // needs both to turn from one direction to the other.
    const Vector oldNormal = workingNormal;
    Vector pointsNormal;
    pointsNormal.PolygonNormal(points, count);
    // The corners are stored in the winding whose polygon normal points against faceNormal,
    // because ComputeNormal negates the outline's normal afterwards. Corners that already run that
    // way keep their order; otherwise corner i comes from count - 1 - i, so four corners are
    // stored as 3, 2, 1, 0.
    const bool reversed = pointsNormal.Dot(faceNormal) > 0.0;
    outline.Clear();
    for (int i = 0; i < count; ++i)
        outline.InsertPoint(points[reversed ? count - 1 - i : i], i, false);
    ComputeNormal();
    outline.Refresh();
    if (auto* door = dynamic_cast<ParametricDoor*>(doorCandidate.get()))
        door->TurnWithNormal(oldNormal, workingNormal);
    // An edge list that no longer fits the outline is dropped.
    if (!excludedEdges.empty() && excludedEdges.back() >= count) excludedEdges.clear();
    RebuildGeometry();
    return true;
}

// The outline's own normal is negated so that it points to the side the caller of Define named as
// the face. Clearing normalFixed first lets the outline work the normal out afresh from its
// corners instead of keeping a fixed one.
void SlabHole::ComputeNormal() {
    outline.normalFixed = false;
    outline.ComputeNormal();
    outline.normal.Negate();
    outline.normal.w = 1.0;
    workingNormal = outline.normal;
}

// The base class turns the outline; the rings are derived data, so they are rebuilt from it and
// not turned themselves.
void SlabHole::TurnWithParent(const Vector& axis, double angle, const Vector& centre) {
    EditableSlabChild::TurnWithParent(axis, angle, centre);
    RebuildGeometry();
}

// Needed after any change to the corners, the normal or the depth, since drawing, bounds and
// contours read the rings and not the outline. Without corners it returns at once and leaves the
// former rings standing.
void SlabHole::RebuildGeometry() {
    const int count = outline.GetPrimaryCount();
    if (count == 0) return;
    // The normal is worked out again for outlines of fewer than five corners; larger ones keep the
    // normal they have.
    if (count < 5) ComputeNormal();
    outline.UseAlternatePoints();
    // A zero normal would make both rings coincide and leave the hole without depth, so the slab's
    // normal stands in, or the z axis when there is no slab.
    if (outline.normal.x == 0.0 && outline.normal.y == 0.0 && outline.normal.z == 0.0) {
        outline.normal = parent ? parent->GetOutline().normal : Vector(0.0, 0.0, 1.0);
    }
    workingNormal = outline.normal;
    const int n = outline.GetCount();
    const OutlinePoint* nodes = outline.GetPoints();
    // The rings lie one depth to either side of the outline, so the hole is twice as deep as the
    // field says. With normal (0, 0, 1), depth 5 and a corner at z = 0, the front point has z = 5
    // and the back point z = -5. Point i of one ring faces point i of the other, which the side
    // quads depend on.
    const Vector offset = Scaled(workingNormal, depth);
    std::vector<Vector> newFront, newBack;
    newFront.reserve(n);
    newBack.reserve(n);
    for (int i = 0; i < n; ++i) {
        newFront.push_back(Plus(nodes[i].position, offset));
        newBack.push_back(Between(offset, nodes[i].position));
    }
    front.swap(newFront);
    back.swap(newBack);
    UpdateBounds();
    area = outline.GetArea();
    if (active) active->MarkDirty();
    MarkDirty();
}

// Before the first rebuild, when there are no rings yet, the base class's bounds are used.
void SlabHole::UpdateBounds() {
    // Over both polygons: the hole is as deep as its slab, and a box flat in the slab's
    // middle plane would fall outside the storey a floor's hole is shown in.
    if (front.empty() || back.size() != front.size()) {
        EditableSlabChild::UpdateBounds();
        return;
    }
    box.min = box.max = front[0];
    for (const std::vector<Vector>* ring : {&front, &back})
        for (const Vector& p : *ring) {
            box.min.x = std::fmin(box.min.x, p.x);
            box.min.y = std::fmin(box.min.y, p.y);
            box.min.z = std::fmin(box.min.z, p.z);
            box.max.x = std::fmax(box.max.x, p.x);
            box.max.y = std::fmax(box.max.y, p.y);
            box.max.z = std::fmax(box.max.z, p.z);
        }
}

// A value that is not finite is dropped, since it would spread into each ring point and from there
// into the bounds. The depth counts from the outline to one ring, half of the hole's whole extent.
void SlabHole::SetDepth(double value) {
    if (!std::isfinite(value)) return;
    depth = value;
    RebuildGeometry();
}

// The slab is marked too, because its faces contain this hole's contour and would go on showing
// the old opening.
void SlabHole::MarkDirty() {
    EditableSlabChild::MarkDirty();
    geometryDirty = stencilDirty = frontContourDirty = backContourDirty = 1;
    if (parent) parent->MarkDirty();
}

// Moves the hole whether or not the slab is locked; MoveBy is the form that respects the lock.
void SlabHole::Translate(const Vector& offset) {
    EditableSlabChild::Translate(offset);
    RebuildGeometry();
}

void SlabHole::MoveBy(const Vector& offset) {
    if (ParentLocked()) return;
    EditableSlabChild::MoveBy(offset);
    RebuildGeometry();
}

void SlabHole::MovePoint(const ViewProjection& view, int x, int y, OutlinePoint* node,
                         bool snap) {
    if (ParentLocked()) return;
    EditableSlabChild::MovePoint(view, x, y, node, snap);
    RebuildGeometry();
}

// On a locked slab nothing is inserted and the result is null, so a caller must be ready for no
// node.
OutlinePoint* SlabHole::InsertPoint(const ViewProjection& view, int x, int y) {
    if (ParentLocked()) return nullptr;
    OutlinePoint* node = EditableSlabChild::InsertPoint(view, x, y);
    RebuildGeometry();
    return node;
}

// The rings are rebuilt even when the base class refuses to remove the node, which costs a rebuild
// but changes nothing in the shape.
bool SlabHole::RemovePoint(OutlinePoint* node) {
    if (ParentLocked()) return false;
    const bool removed = EditableSlabChild::RemovePoint(node);
    RebuildGeometry();
    return removed;
}

// Keeps the list strictly ascending and within the outline, which RenderReveal needs to walk it
// once beside the sides and Define needs to test the last entry alone. With four edges, {1, 1, 3,
// 7} becomes {1, 3}; an unsorted {3, 1} keeps just 3, so callers should pass the edges in
// ascending order.
void SlabHole::SetExcludedEdges(const std::vector<int>& edges) {
    const int count = outline.GetCount();
    excludedEdges.clear();
    for (int e : edges)
        if (e >= 0 && e < count && (excludedEdges.empty() || e > excludedEdges.back()))
            excludedEdges.push_back(e);
    geometryDirty = stencilDirty = 1;
}

void SlabHole::SetRevealColor(double r, double g, double b, double a) {
    sideSurface.SetColor(r, g, b, a);
}

// The area is the outline's length times the slab's thickness: a 90 by 200 opening in a slab 10
// thick gives 580 * 10 = 5800. Excluded edges are counted as well, and a hole without a slab has
// no reveal area.
double SlabHole::GetRevealArea() const {
    return outline.GetEdgeLengthSum() * (parent ? parent->GetThickness() : 0.0);
}

// Measures from the hole's lowest point down to the highest floor top below it. The search starts
// at the slab's own bottom, so with no fitting floor that is the level used. Slab bottom 0, floor
// top 10 and hole bottom 90 give 80.
double SlabHole::GetHeightAboveFloor() const {
    if (!parent) return 0.0;
    double base = parent->GetBoundingBox().min.y;
    const double bottom = box.min.y;
    const double cx = (box.min.x + box.max.x) * 0.5, cz = (box.min.z + box.max.z) * 0.5;
    BaseControl* control = theControl();
    if (!control) return bottom - base;
    for (LinkedListObject* node = control->scene.GetHead(); node; node = node->GetNext()) {
        auto* object = dynamic_cast<RenderableObject*>(node);
        if (!object || !object->HasType(TypeBit::kFloor)) continue;
        const BoundingBox& b = object->GetBoundingBox();
        // A floor counts when its top lies at or above the level found so far and below the hole,
        // and its box contains the hole's centre in plan. The level can only rise, so the order of
        // the objects in the scene does not change the result.
        if (b.max.y >= base && b.max.y < bottom && cx >= b.min.x && cx <= b.max.x &&
            cz >= b.min.z && cz <= b.max.z)
            base = b.max.y;
    }
    return bottom - base;
}

// ---- Validity ---------------------------------------------------------------------

bool SlabHole::IsOnParentSurface() {
    // A hole without a slab or without corners has nothing to violate and passes.
    if (!parent || outline.GetPrimaryCount() == 0) return true;
    if (parent->GetOutline().Relate(outline, false) != Outline::kContains) return false;
    if (!parent->AcceptsChild(this)) return false;
    if (auto* wall = dynamic_cast<Wall*>(parent)) return wall->TestAgainstBevels(this);
    return true;
}

bool SlabHole::OverlapsHole(SlabHole& other) {
    const BoundingBox& a = GetBoundingBox();
    const BoundingBox& b = other.GetBoundingBox();
    // A quick test by enclosing spheres spares the outline comparison for holes far apart. Boxes
    // with diagonals 100 and 60 give a reach of 80, so centres 90 apart cannot overlap.
    const double reach = (a.min.Distance(a.max) + b.min.Distance(b.max)) * 0.5;
    if (a.min.Midpoint(a.max).Distance(b.min.Midpoint(b.max)) > reach) return false;
    return outline.Relate(other.outline, false) != Outline::kDisjoint;
}

// Looks through the slab's plain holes and also through the openings of the objects set into it,
// since both cut the same faces. The hole itself is skipped in both lists; otherwise each hole
// would overlap itself.
bool SlabHole::OverlapsSibling() {
    if (!parent) return false;
    for (LinkedListObject* node = parent->GetHoleList().GetHead(); node; node = node->GetNext()) {
        auto* other = dynamic_cast<SlabHole*>(node);
        if (other && other != this && OverlapsHole(*other)) return true;
    }
    for (LinkedListObject* node = parent->GetInSlabList().GetHead(); node;
         node = node->GetNext()) {
        auto* child = dynamic_cast<SlabChild*>(node);
        SlabHole* opening = child ? child->GetOpening() : nullptr;
        if (opening && opening != this && OverlapsHole(*opening)) return true;
    }
    return false;
}

// The outline is refreshed first because the tests read its derived data, and a self-crossing
// outline is turned away before it is compared with others. An embedded hole, the opening of a
// door or window object, is not tested here against meeting roofs and walls.
bool SlabHole::IsPositionValid() {
    outline.Refresh();
    if (!outline.IsSimple()) return false;
    if (!IsOnParentSurface()) return false;
    if (!embedded && CrossesMeeting()) return false;
    return !OverlapsSibling();
}

// Asks the question that suits the kind of slab: for a roof whether a wall stands within the
// outline, for a wall whether a roof runs through it. Other slabs have no such meeting.
bool SlabHole::CrossesMeeting() const {
    if (outline.GetPrimaryCount() < 3) return false;
    if (const auto* roof = dynamic_cast<const Roof*>(parent)) return roof->WallStandsWithin(outline);
    if (const auto* wall = dynamic_cast<const Wall*>(parent))
        return wall->RoofRunsThrough(outline.GetPositions());
    return false;
}

// ---- Edits ------------------------------------------------------------------------

void SlabHole::DragPointIn(Window& window, int x, int y, int px, int py, int pickDepth,
                           const Vector& grabOffset, bool constrain, int axis) {
    if (ParentLocked()) return;
    PickableObject* picked = window.GetPickedObject(pickDepth);
    auto* door = dynamic_cast<ParametricDoor*>(active);
    // A pick on a catalogue model while a door is active moves the door's knob and not a corner of
    // the hole. The outline stays as it was, so this path returns without a rebuild.
    if (door && picked && picked->HasType(TypeBit::kCatalogueModel) &&
        !window.IsOrthographicView()) {
        door->MoveKnob(ViewOf(window), x, y, px, py);
        return;
    }
    EditableSlabChild::DragPointIn(window, x, y, px, py, pickDepth, grabOffset, constrain, axis);
    RebuildGeometry();
}

void SlabHole::MakeOval() {
    if (!parent) return;
    // The outline is saved first because the oval may leave the slab or touch a neighbour. If the
    // new shape fails IsPositionValid, the saved corners are loaded and the rings rebuilt, so the
    // hole ends as it began.
    KeyDataList scratch;
    outline.Save(scratch, "temp");
    outline.MakeOval(parent->GetUVector(), false);
    RebuildGeometry();
    if (!IsPositionValid()) {
        outline.Load(scratch, "temp");
        outline.Refresh();
        RebuildGeometry();
    }
}

// Each kind is made on first use and then kept in its slot, so swapping between door and window
// brings back the earlier object with its settings. If the allocation fails, the hole keeps what
// it showed before.
void SlabHole::ShowDoorOrWindow(bool window) {
    std::unique_ptr<ParametricInSlabObject>& slot = window ? windowCandidate : doorCandidate;
    if (!slot) {
        if (window)
            slot.reset(new (std::nothrow) ParametricWindowFrame(this));
        else
            slot.reset(new (std::nothrow) ParametricDoor(this));
    }
    if (!slot) return;
    active = slot.get();
    active->SetHidden(false);
    active->MarkDirty();
}

void SlabHole::RefreshDoorOrWindow() {
    if (active) active->RefreshFromHole();
}

// ---- Menu -------------------------------------------------------------------------

void SlabHole::BuildPropertyMenu(platform::Menu& menu) {
    EditableSlabChild::BuildPropertyMenu(menu);
    if (embedded) return;
    SceneView* view = DrawnView();
    BaseControl* control = theControl();
    // A menu can be built while no view is being drawn; the active view then tells whether this is
    // the blueprint view.
    if (control && !view) view = control->GetActiveView();
    const bool blueprintWall = parent && parent->HasType(TypeBit::kWall) && ViewModeOf(view) == 1;
    if (!blueprintWall) menu.AppendItem(kMakeOvalCommand, "Make Oval");
    if (active && !active->IsHidden()) {
        menu.AppendItem(kHideCommand,
                        active->GetKind() == kDoorLeaf ? "Hide Door" : "Hide Window");
        active->AppendMenuEntries(menu);
    } else {
        menu.AppendItem(kShowWindowCommand, "Show Window");
        menu.AppendItem(kShowDoorCommand, "Show Door");
    }
    menu.AppendSeparator();
}

// The slab's step opens before the change, so that it covers it, and ends inside an undo group, so
// that what closing the step records belongs to that group. The change itself runs before the
// group is opened.
template <typename Change>
void SlabHole::InSlabStep(Change change) {
    BaseControl* control = theControl();
    if (parent) parent->BeginUndoStep();
    change();
    if (control) control->BeginUndoGroup();
    if (parent) parent->EndUndoStep();
    if (control) control->EndUndoGroup();
}

bool SlabHole::ProcessPropertyMenu(uint32_t id) {
    // The visible door or window gets the command first; what it does not take falls through to
    // the hole. A hidden one is passed over.
    if (active && !active->IsHidden() && active->ProcessPropertyMenu(id)) return true;
    switch (id) {
        case MouseHandler::kDeleteCommand:
            // An embedded hole refuses to be deleted by itself, since it belongs to the door or
            // window object it opens the slab for.
            if (embedded) return false;
            return EditableSlabChild::ProcessPropertyMenu(id);
        case kHideCommand:
            if (!active) return false;
            InSlabStep([&] { active->SetHidden(true); });
            return true;
        case kShowWindowCommand:
        case kShowDoorCommand:
            // On a locked slab the command counts as handled though nothing changes, so it is not
            // passed on to another handler.
            if (ParentLocked()) return true;
            InSlabStep([&] { ShowDoorOrWindow(id == kShowWindowCommand); });
            return true;
        case kMakeOvalCommand:
            if (embedded) return false;
            if (ParentLocked()) return true;
            InSlabStep([&] {
                MakeOval();
                MarkDirty();
            });
            return true;
        default:
            break;
    }
    const bool handled = EditableSlabChild::ProcessPropertyMenu(id);
    // The base class carries out the edge commands on the outline; the rings know nothing of that
    // until they are rebuilt here.
    if (id >= kFirstEdgeCommand && id <= kLastEdgeCommand) {
        outline.Refresh();
        RebuildGeometry();
        MarkDirty();
    }
    return handled;
}

// ---- Copies -----------------------------------------------------------------------

RenderableObject* SlabHole::Clone() {
    return Clone(false);
}

RenderableObject* SlabHole::CloneChild(bool offset, bool) {
    // The opening of a door or window goes with its object.
    if (embedded) return nullptr;
    return Clone(offset);
}

// The copy is filled, tied to the slab and rebuilt before it enters the hole list, and the render
// lock is held throughout, so drawing does not meet a half-made hole. The slab's list holds the
// copy from then on. With offset set, PlaceCopyAside decides what is returned.
RenderableObject* SlabHole::Clone(bool offset) {
    if (!parent) return nullptr;
    RenderLockScope hold(theControl());
    BaseSlab* slab = parent;
    auto* copy = new (std::nothrow) SlabHole(embedded);
    if (!copy) return nullptr;
    std::vector<Vector> points = outline.GetPositions();
    (void)points;
    RestoreInto(*copy, true, false);
    copy->SetParent(slab);
    copy->RebuildGeometry();
    slab->GetHoleList().Append(copy);
    if (!offset) return copy;
    return PlaceCopyAside(*copy, *slab, slab->GetHoleList());
}

// ---- Key data ---------------------------------------------------------------------

void SlabHole::WriteKeyData() {
    // The hole keeps one element at a time: the former one is deleted before the new one is made,
    // so a pointer to it from an earlier call is no longer valid.
    delete element;
    element = new KeyDataSublist("SlabHole");
    KeyDataList& keys = *element->GetChildren();
    WriteChildKeys(keys);
    char text[64];
    std::snprintf(text, sizeof text, "%3.6f", depth);
    keys.AddString("depth", text);
    sideSurface.SaveMaterial(keys, "sideSurface");
    keys.AddString("hole", "yes");
    // The sublist is added even when nothing fills the hole. ReadKeyData takes an empty one as
    // absent and leaves the door or window alone.
    KeyDataList* param = keys.AddSublist("paramInSlab");
    if (active) active->WriteKeysInto(*param);
}

bool SlabHole::ReadKeyData(KeyDataList& keys) {
    EditableSlabChild::ReadKeyData(keys);
    ReadFiniteDouble(keys, "depth", depth);
    sideSurface.Load(*keys.GetSublist("sideSurface"));
    KeyDataList* param = keys.GetSublist("paramInSlab");
    if (param && !param->IsEmpty()) ReadDoorOrWindow(*param);
    // Without "paramInSlab" the door or window stays as it is: an undo record of the hole
    // holds only what changed (its corners after a move).
    if (outline.GetPrimaryCount() > 0) {
        outline.Refresh();
        RebuildGeometry();
    }
    return true;
}

void SlabHole::ReadDoorOrWindow(KeyDataList& param) {
    // The keys of a door leaf or a window frame name the kind that fills the hole: a plan,
    // or a record of a swap (Show Window over a door, hidden or not). The kind a swap
    // took away stands in its record with its removed ids only.
    auto names = [&param](const char* kind) {
        const KeyDataList* own = param.GetSublist(kind);
        return !own->IsEmpty() && !own->FindElement("removedTransactionId");
    };
    // Should both kinds carry whole keys, the window wins, since the choice below tests window
    // alone. In a record of a swap from door to window, the window's keys stand whole and the
    // door's hold a removed id, so window is true and door false.
    const bool window = names("ParametricWindow");
    const bool door = names("ParametricDoor");
    if (window || door) {
        // A swap's record holds the kind it brings whole.
        if (!active || active->GetKind() != (window ? kWindowFrame : kDoorLeaf))
            ShowDoorOrWindow(window);
        if (active) active->ReadKeyData(param);
        return;
    }
    const bool removes = param.FindElement("removedTransactionId") != nullptr;
    if (!active) {
        // Keys of neither kind make a door, as a plan's door without keys of its own.
        if (!removes) ShowDoorOrWindow(false);
        if (active) active->ReadKeyData(param);
        return;
    }
    if (removes) {
        // The hole lets go of its door or window before it goes: its end gives up the render
        // lock while it waits (its knob's thread, its materials' downloads), and the render
        // thread that takes it then draws the hole.
        std::unique_ptr<ParametricInSlabObject> gone;
        // Just the slot that holds the active object is emptied; a candidate of the other kind
        // stays in its own slot and can be shown again later.
        if (active == windowCandidate.get()) gone = std::move(windowCandidate);
        if (active == doorCandidate.get()) gone = std::move(doorCandidate);
        active = nullptr;
        return;
    }
    // Here the keys name neither kind and remove nothing, so they are a partial change to whatever
    // fills the hole now.
    active->ReadKeyData(param);
}

void SlabHole::WriteObjectInformation(std::string& buffer) {
    const double revealArea = GetRevealArea();
    // A door or window writes the entry for the hole as well, taking the side material and reveal
    // area along; the plain hole entry is for an empty opening.
    if (active) {
        active->WriteXml(buffer, sideMaterial, revealArea);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "<hole area=\"%3.4f\">", outline.GetArea());
    buffer += text;
    sideMaterial.WriteXML(buffer, "edgeMaterial", false, revealArea);
    buffer += "</hole>";
}

// ---- Drawing ----------------------------------------------------------------------

int SlabHole::StencilReference() {
    SceneView* view = DrawnView();
    return view ? view->GetPassCount() : 0;
}

bool SlabHole::SeeThrough() const {
    SceneView* view = DrawnView();
    if (!view) return false;
    const uint64_t seeThrough = static_cast<uint64_t>(view->GetRenderState().GetInt64(1));
    return (GetTypeMask() & seeThrough) || (parent && (parent->GetTypeMask() & seeThrough));
}

// The tessellator keeps pointers to the records until the polygon ends, so the vector gets its
// full size beforehand and outlives gluTessEndPolygon. Coordinates are passed as the address of x,
// which requires x, y and z to lie side by side as doubles. With reversed set the points run
// backwards, to match a normal turned round.
void SlabHole::DrawPolygon(const std::vector<Vector>& points, const Vector& n, bool reversed) {
    BaseControl* control = theControl();
    GLUtesselator* tess = control ? control->GetTessellator() : nullptr;
    if (!tess || points.size() < 3) return;
    std::vector<TessVertexRecord> records(points.size());
    const size_t count = points.size();
    for (size_t i = 0; i < count; ++i) {
        const Vector& p = points[reversed ? count - 1 - i : i];
        records[i] = {p.x, p.y, p.z, n};
    }
    glNormal3d(n.x, n.y, n.z);
    gluTessNormal(tess, n.x, n.y, n.z);
    // The polygon data travels as a void pointer, so it is cast to PickableObject first: a
    // callback has to cast back to exactly that type, and the address of the base may differ from
    // that of the hole.
    gluTessBeginPolygon(tess, static_cast<PickableObject*>(this));
    gluTessBeginContour(tess);
    for (TessVertexRecord& r : records) gluTessVertex(tess, &r.x, &r);
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
}

// The order matters: the door or window is drawn first, then the reveal, and last WriteOpening
// marks the opening, so that slab faces drawn afterwards stay out of it. The final UseFaceStencil
// stands outside the attribute push, so its stencil test remains in force for the caller.
void SlabHole::Render() {
    if (front.empty() || back.empty() || front.size() != back.size()) return;
    SceneView* view = DrawnView();
    if (ViewModeOf(view) == 1 && !IsInVisibleHeightRange()) return;
    if (IsVisibleInCurrentWindow()) return;
    if (view) view->GetRenderState().SetBoolean(8, false);
    if (active && !active->IsHidden()) active->Render();
    if (SeeThrough()) sideMaterial.halfAlphaOnce = 1;
    const int p = StencilReference();
    const bool lightPass = LightPass();
    const bool plan = CutsPlan();
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT |
                 GL_STENCIL_BUFFER_BIT | GL_ENABLE_BIT);
    if (plan) {
        // From above the reveal's faces would close the gap the opening cuts in the
        // wall's top: only their edges show, round the gap.
        RenderRevealEdges();
    } else if (!lightPass) {
        glStencilFunc(GL_EQUAL, p, kNormalStencilMask);
        RenderReveal(embedded);
    } else {
        // Each pixel is lit once: the test wants bit 1 clear, and the first fragment that passes
        // flips it, so later ones at that pixel fail. The alpha test comes before the stencil
        // test, so fragments it discards do not use up the pixel.
        glEnable(GL_ALPHA_TEST);
        glStencilMask(1);
        glStencilFunc(GL_EQUAL, 0, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        RenderReveal(embedded);
        glDisable(GL_ALPHA_TEST);
    }
    if (!embedded) {
        glPushName(GetPickName());
        if (IsSelected()) {
            DrawOutlineHandles();
            ShowMeasurements();
        }
        if (IsSelected() || (parent && parent->IsSelected())) RenderFaceMarkers();
        glPopName();
    }
    glPopAttrib();
    WriteOpening();
    UseFaceStencil(false);
}

// Sets the opening bit where the opening is seen. With pass value 1 the reference is 5; the test
// compares the low two bits, the write mask lets bit 4 alone through, and a pixel holding 1
// becomes 5. The depth test never passes, which is why the depth-fail operation does the writing.
void SlabHole::WriteOpening() {
    if (front.empty() || back.size() != front.size()) return;
    const int p = StencilReference();
    // Nothing reaches colour or depth.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                 GL_ENABLE_BIT);
    glEnable(GL_STENCIL_TEST);
    glDepthFunc(GL_NEVER);
    glStencilMask(kOpeningBit);
    glStencilFunc(GL_EQUAL, p + kOpeningBit, 3);
    glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    Vector backNormal = workingNormal;
    backNormal.Negate();
    auto drawList = [&](GLuint& list, const std::vector<Vector>& ring, const Vector& n,
                        bool reversed) {
        // The list is compiled and drawn in one go when the rings have changed, and just called
        // otherwise. If no list can be had, the polygon is drawn directly and the id reset, so the
        // next drawing tries again.
        if (stencilDirty || list == Part::kNoList) {
            if (list == Part::kNoList) list = glGenLists(1);
            if (list == 0) {
                list = Part::kNoList;
                DrawPolygon(ring, n, reversed);
                return;
            }
            glNewList(list, GL_COMPILE_AND_EXECUTE);
            DrawPolygon(ring, n, reversed);
            glEndList();
        } else {
            glCallList(list);
        }
    };
    // Not while picking: the opening is no surface to be picked, and would hide the door
    // or window in it.
    SceneView* view = DrawnView();
    if (!(view && view->GetRenderState().GetBoolean(3))) {
        drawList(frontList, front, workingNormal, false);
        drawList(backList, back, backNormal, true);
        // Cleared after both lists are compiled, since both read the same flag. While picking it
        // stays set, so a change made meanwhile reaches the lists at the next ordinary drawing.
        stencilDirty = 0;
        Vector plan[4];
        if (CutsPlan() && PlanFootprint(plan)) {
            glBegin(GL_QUADS);
            for (const Vector& corner : plan) glVertex3d(corner.x, corner.y, corner.z);
            glEnd();
        }
    }
    glPopAttrib();
}

// Draws a closed body: two caps and a quad for each side, with j wrapping to 0 to close the ring.
// It has to be closed because the marking step counts how many faces stand before a point.
void SlabHole::DrawSolid() {
    const size_t n = front.size();
    if (n < 3 || back.size() != n) return;
    Vector backNormal = workingNormal;
    backNormal.Negate();
    DrawPolygon(front, workingNormal, false);
    DrawPolygon(back, backNormal, true);
    glBegin(GL_QUADS);
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        for (const Vector* corner : {&front[i], &back[i], &back[j], &front[j]})
            glVertex3d(corner->x, corner->y, corner->z);
    }
    glEnd();
}

// One step of emptying the opening's volume, each drawing the same solid with different depth and
// stencil rules. The stencil write mask lets the within bit alone change, so pass value and
// opening bit survive.
void SlabHole::VolumeStep(VolumeStepKind step) {
    if (front.size() < 3 || back.size() != front.size()) return;
    const int p = StencilReference();
    // Nothing reaches colour; the solid is seen from inside as from outside.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                 GL_ENABLE_BIT | GL_POLYGON_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glStencilMask(kWithinBit);
    // The solid stands a little back from the eye: what lies on its far side (the
    // opening's own sides, and where an emptied opening took the depth) counts as within.
    glPolygonOffset(1.0f, 4.0f);
    switch (step) {
        case VolumeStepKind::kMark:
            // A point drawn before lies within the solid when an odd number of its faces
            // stand before it.
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_LESS);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glStencilFunc(GL_EQUAL, p, 3);
            // Each face in front of the drawn point flips the bit. A point between the near and
            // far face is passed by one and ends marked; a point behind both is flipped twice and
            // ends clear, as does one in front of both, which is never flipped.
            glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
            break;
        case VolumeStepKind::kSink:
            // There the depth becomes that of the farthest face behind it: what is drawn
            // on that face (the opening's sides) shows.
            glDepthMask(GL_TRUE);
            // GL_GREATER lets a face write only where it is farther than the depth already there,
            // so the farthest one remains whatever order the faces are drawn in.
            glDepthFunc(GL_GREATER);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glStencilFunc(GL_EQUAL, p | kWithinBit, 3 | kWithinBit);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            break;
        case VolumeStepKind::kUnmark:
            glDepthMask(GL_FALSE);
            // The depth is ignored here so that the bit is cleared wherever the solid covers the
            // screen, including pixels whose depth the sinking step has changed.
            glDepthFunc(GL_ALWAYS);
            glStencilFunc(GL_ALWAYS, 0, kWithinBit);
            glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
            break;
    }
    DrawSolid();
    glPopAttrib();
}

// The steps depend on this order: sinking works where marking has set the bit, and clearing comes
// last because marking inverts, so a bit left over would turn the next hole's result round.
void SlabHole::EmptyVolume() {
    VolumeStep(VolumeStepKind::kMark);
    VolumeStep(VolumeStepKind::kSink);
    VolumeStep(VolumeStepKind::kUnmark);
}

// Calls come in pairs, true and then false. Marking inverts the bit, so marking twice without
// clearing between them would cancel out.
void SlabHole::MarkVolume(bool mark) {
    VolumeStep(mark ? VolumeStepKind::kMark : VolumeStepKind::kUnmark);
}

// Each corner gives three segments, one on each ring and one joining them, so a rectangular
// opening takes twelve. The hole's pick name goes with them, which lets the opening be grabbed by
// these lines.
void SlabHole::RenderRevealEdges() {
    const size_t n = front.size();
    if (n < 2 || back.size() != n) return;
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glColor3d(0.0, 0.0, 0.0);
    glPushName(GetPickName());
    glBegin(GL_LINES);
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        for (const std::vector<Vector>* ring : {&front, &back}) {
            glVertex3d((*ring)[i].x, (*ring)[i].y, (*ring)[i].z);
            glVertex3d((*ring)[j].x, (*ring)[j].y, (*ring)[j].z);
        }
        glVertex3d(front[i].x, front[i].y, front[i].z);
        glVertex3d(back[i].x, back[i].y, back[i].z);
    }
    glEnd();
    glPopName();
    glPopAttrib();
}

// Sets the stencil test under which slab faces are drawn round the opening. In an ordinary pass
// the opening bit must be clear and nothing is written. In a light pass mask 5 wants bits 1 and 4
// both clear, so a pixel is neither lit twice nor lit inside an opening. With enable false the
// test is set up but not switched on.
void SlabHole::UseFaceStencil(bool enable) {
    if (enable) glEnable(GL_STENCIL_TEST);
    if (!LightPass()) {
        glStencilMask(15);
        glStencilFunc(GL_EQUAL, StencilReference(), kFaceStencilMask);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    } else {
        glStencilMask(1);
        glStencilFunc(GL_EQUAL, 0, 5);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    }
}

bool SlabHole::CutsPlan() const {
    return parent && parent->HasType(TypeBit::kWall) && ViewModeOf(DrawnView()) == 1;
}

// Works out the rectangle this opening cuts in the wall's top as seen from above. It fails for an
// opening that faces straight up or down, or one that has no width along the wall, since neither
// leaves a rectangle.
bool SlabHole::PlanFootprint(Vector corners[4]) const {
    if (!parent || front.empty()) return false;
    Vector across(workingNormal.x, 0.0, workingNormal.z);
    if (across.Length() < 1e-6) return false;
    across.Normalize();
    // The horizontal direction at right angles to the opening's normal. For normal (0, 0, 1) it is
    // (-1, 0, 0), so ring points from x = 20 to 60 give low = -60 and high = -20, and multiplying
    // by the direction below brings back x = 60 and 20.
    const Vector along(-across.z, 0.0, across.x);
    double low = along.Dot(front[0]);
    double high = low;
    for (const std::vector<Vector>* ring : {&front, &back})
        for (const Vector& p : *ring) {
            low = std::min(low, along.Dot(p));
            high = std::max(high, along.Dot(p));
        }
    if (high - low < 1e-6) return false;
    // The nodes lie on the wall's middle plane; the cut reaches a little past both faces.
    const double middle = across.Dot(outline.GetPrimaryCount() > 0
                                         ? outline.GetPrimaryPoints()[0].position
                                         : front[0]);
    // For a wall 10 thick this is 5.5, a cut 11 wide. The surplus keeps the quad's border from
    // falling exactly on the wall's faces.
    const double half = parent->GetThickness() * 0.5 + 0.5;
    const double top = parent->GetBoundingBox().max.y;
    // Taken pairwise, the two arrays run round the rectangle, which GL_QUADS needs; in another
    // order the quad would cross itself.
    const double s[4] = {low, high, high, low};
    const double t[4] = {middle - half, middle - half, middle + half, middle + half};
    for (int i = 0; i < 4; ++i)
        corners[i] = Vector(along.x * s[i] + across.x * t[i], top,
                            along.z * s[i] + across.z * t[i]);
    return true;
}

bool SlabHole::HitTestOnScreen(RenderableObject* object) {
    BaseControl* control = theControl();
    Window* window = control ? control->currentWindow : nullptr;
    if (!window || !object) return false;
    const std::vector<Vector> points = outline.GetPositions();
    if (points.size() < 3) return false;
    return window->HitTestWithPolygon(object, points.data(), static_cast<int>(points.size()));
}

// Undoes WriteOpening by drawing the same shapes, so a shape added there has to be added here too.
// The rings come from the lists compiled there; a list that does not exist yet is passed over.
void SlabHole::ClearStencilBit() {
    const int p = StencilReference();
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_ENABLE_BIT);
    glEnable(GL_STENCIL_TEST);
    glDepthFunc(GL_NEVER);
    glStencilMask(kOpeningBit);
    if (!LightPass()) {
        // With pass value 1 a pixel holding 5 passes the two-bit comparison, and replacing under
        // write mask 4 takes bit 4 from the reference, where it is 0, so the pixel returns to 1.
        glStencilFunc(GL_EQUAL, p, 3);
        glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    } else {
        // A light pass uses the lowest bit for its own count, so the pass value cannot be
        // compared; the opening bit itself is tested and set to zero. The alpha test is off
        // because a fragment it discards would not reach the stencil.
        glDisable(GL_ALPHA_TEST);
        glStencilFunc(GL_EQUAL, kOpeningBit, kOpeningBit);
        glStencilOp(GL_KEEP, GL_ZERO, GL_ZERO);
    }
    if (frontList != Part::kNoList) glCallList(frontList);
    if (backList != Part::kNoList) glCallList(backList);
    Vector plan[4];
    if (CutsPlan() && PlanFootprint(plan)) {
        glBegin(GL_QUADS);
        for (const Vector& corner : plan) glVertex3d(corner.x, corner.y, corner.z);
        glEnd();
    }
    glPopAttrib();
}

void SlabHole::RenderReveal(bool) {
    const size_t n = front.size();
    if (n < 2 || back.size() != n) return;
    // Set here as well as in Render because AddContourToFace calls this method directly.
    if (SeeThrough()) sideMaterial.halfAlphaOnce = 1;
    glPushName(GetPickName());
    glPushAttrib(GL_ENABLE_BIT);
    const OutlinePoint* nodes = outline.GetPoints();
    const int nodeCount = outline.GetCount();
    if (geometryDirty || sideSurface.faceList == Part::kNoList) {
        if (sideSurface.faceList == Part::kNoList) sideSurface.faceList = glGenLists(1);
        if (sideSurface.edgeList == Part::kNoList) sideSurface.edgeList = glGenLists(1);
        if (sideSurface.faceList != 0 && sideSurface.faceList != Part::kNoList) {
            glNewList(sideSurface.faceList, GL_COMPILE);
            size_t excluded = 0;
            for (size_t i = 0; i < n; ++i) {
                // Both the sides and the excluded list ascend, so one walk serves them together.
                // With four sides and {1, 3} excluded, sides 0 and 2 are drawn. The outline
                // segments compiled further down are not thinned out in this way.
                while (excluded < excludedEdges.size() &&
                       static_cast<size_t>(excludedEdges[excluded]) < i)
                    ++excluded;
                if (excluded < excludedEdges.size() &&
                    static_cast<size_t>(excludedEdges[excluded]) == i)
                    continue;
                const size_t j = (i + 1) % n;
                if (static_cast<int>(i) < nodeCount) {
                    currentRevealFace = nodes[i].edge;
                    // This replaces the hole's name pushed above by that of the edge, and the side
                    // surface's name goes on top, so a pick can tell which side of the opening was
                    // hit.
                    glLoadName(nodes[i].edge->GetPickName());
                }
                glPushName(sideSurface.GetPickName());
                Vector quadNormal;
                // The normal comes from the direction through the slab crossed with the direction
                // along the side. It holds for the whole quad, so each side is shaded flat.
                quadNormal.Cross(Between(front[i], back[i]), Between(front[i], front[j]));
                quadNormal.Normalize();
                glNormal3d(quadNormal.x, quadNormal.y, quadNormal.z);
                glBegin(GL_QUADS);
                glVertex3d(front[i].x, front[i].y, front[i].z);
                glVertex3d(back[i].x, back[i].y, back[i].z);
                glVertex3d(back[j].x, back[j].y, back[j].z);
                glVertex3d(front[j].x, front[j].y, front[j].z);
                glEnd();
                glPopName();
            }
            glEndList();
        }
        if (sideSurface.edgeList != 0 && sideSurface.edgeList != Part::kNoList) {
            glNewList(sideSurface.edgeList, GL_COMPILE);
            // Each quad's outline as four segments: a list of many line loops crashes
            // the software renderer when it is called while picking.
            glBegin(GL_LINES);
            for (size_t i = 0; i < n; ++i) {
                const size_t j = (i + 1) % n;
                const Vector* corners[4] = {&front[i], &back[i], &back[j], &front[j]};
                for (int k = 0; k < 4; ++k) {
                    const Vector& a = *corners[k];
                    const Vector& b = *corners[(k + 1) % 4];
                    glVertex3d(a.x, a.y, a.z);
                    glVertex3d(b.x, b.y, b.z);
                }
            }
            glEnd();
            glEndList();
        }
    }
    // Cleared before the lists are called, so from here on they are reused until an edit or a new
    // set of excluded edges marks them again.
    geometryDirty = 0;
    sideSurface.Render(false);
    currentRevealFace = nullptr;
    glPopAttrib();
    glPopName();
}

// Serves two calls for a slab face: with a tessellator it adds the opening's contour to the
// polygon the slab has open, without one it draws what belongs beside the face. A caller must not
// mix the two while its polygon is open.
void SlabHole::AddContourToFace(bool backSide, GLUtesselator* tess) {
    if (front.empty() || back.size() != front.size()) return;
    SceneView* view = DrawnView();
    const bool blueprint = ViewModeOf(view) == 1;
    if (blueprint && !IsInVisibleHeightRange()) return;
    // Front and back are meant from the slab's point of view; when the hole's normal points the
    // other way its rings are swapped, so the side is flipped before a ring is chosen.
    if (parent && parent->GetOutline().normal.Dot(workingNormal) < 0.0) backSide = !backSide;
    if (!tess) {
        // What the opening shows beside the face: nothing of it is drawn while the slab
        // has its polygon open, since the door's own lists use the same tessellator.
        glPushAttrib(GL_CURRENT_BIT);
        const bool blueprintWall = blueprint && parent && parent->HasType(TypeBit::kWall);
        if (!embedded && !blueprintWall) {
            glPushName(GetPickName());
            if (IsSelected()) DrawOutlineHandles();
            if (parent && parent->IsSelected()) RenderFaceMarkers();
            if (active && !active->IsHidden()) active->Render();
            glPopName();
        }
        // Of the two sides one alone draws the reveal, so a slab that asks for both gets it once.
        if (!backSide) {
            RenderReveal(embedded);
            // A wall's openings seen from above are taken by their cut in its top.
            if (view && view->GetRenderState().GetBoolean(3) && !blueprintWall) RenderPickFace();
        }
        glPopAttrib();
        return;
    }
    AddContour(*tess, backSide);
}

void SlabHole::RenderPickFace() {
    const size_t n = front.size();
    if (n < 3 || back.size() != n) return;
    // The ring farther from the eye: whatever stands in the opening (the door or window,
    // its moving parts) lies nearer and is taken first; of what lies behind the slab, the
    // pick takes objects seen through the opening, not surfaces.
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    auto eyeDepth = [&](const std::vector<Vector>& ring) {
        double z = 0.0;
        // The third row of the column-major modelview matrix gives the depth in eye space, which
        // is negative before the eye. An average of -300 for the back ring against -290 for the
        // front therefore means that the back is farther.
        for (const Vector& p : ring) z += m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        return z / static_cast<double>(ring.size());
    };
    const bool backFarther = eyeDepth(back) < eyeDepth(front);
    // Facing the eye, whichever way the faces are culled.
    Vector normal = workingNormal;
    if (!backFarther) normal.Negate();
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_CULL_FACE);
    glPushName(GetPickName());
    DrawPolygon(backFarther ? back : front, normal, backFarther);
    glPopName();
    glPopAttrib();
}

// The back contour runs in reverse order with a negated normal, to suit a face seen from the other
// side. The records are resized before their addresses are handed over, and adding this hole again
// before the polygon is closed would overwrite them.
void SlabHole::AddContour(GLUtesselator& tess, bool backSide) {
    // The records stay alive until the slab closes its polygon: each hole keeps its own,
    // since a face takes the contours of all its openings.
    const std::vector<Vector>& ring = backSide ? back : front;
    const size_t n = ring.size();
    contourRecords.resize(n);
    Vector nn = workingNormal;
    if (backSide) nn.Negate();
    gluTessBeginContour(&tess);
    for (size_t i = 0; i < n; ++i) {
        const Vector& p = ring[backSide ? n - 1 - i : i];
        contourRecords[i] = {p.x, p.y, p.z, nn};
        gluTessVertex(&tess, &contourRecords[i].x, &contourRecords[i]);
    }
    gluTessEndContour(&tess);
}

void SlabHole::RenderFaceMarkers() {
    if (front.empty() || back.empty() || GlobalFlag(15) || !parent) return;
    // The markers stand at the centre of the hole's box, half the slab's thickness out on either
    // side, so that one lies on each face. For a slab 10 thick they are 5 from the centre.
    const Vector offset = Scaled(parent->GetOutline().normal, parent->GetThickness() * 0.5);
    const Vector centre = box.min.Midpoint(box.max);
    glPushName(sideSurface.GetPickName());
    glPushAttrib(GL_CURRENT_BIT);
    glColor4d(1.0, 0.5, 0.0, 0.5);
    DrawMarkerAt(Plus(centre, offset), kMarkerSize);
    DrawMarkerAt(Between(offset, centre), kMarkerSize);
    glPopAttrib();
    glPopName();
}

void SlabHole::DrawOutlineHandles() {
    if (GlobalFlag(15)) return;
    // Handles belong to the corners that can be edited, so the primary points are used here, and
    // the alternate ones are put back at the end because the rings and the reveal are built from
    // those.
    outline.UsePrimaryPoints();
    const int n = outline.GetPrimaryCount();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    // The colour buffer group also holds the alpha test's switch, so the pop at the end restores
    // what the next statement turns off.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_ALPHA_TEST);
    SceneView* view = DrawnView();
    if (parent && parent->HasType(TypeBit::kWall) && ViewModeOf(view) == 1) {
        const double top = parent->GetBoundingBox().max.y + 10.0;
        for (int i = 0; i < n; ++i) {
            const Vector& a = nodes[i].position;
            const Vector& b = nodes[(i + 1) % n].position;
            // Seen from above, the two ends of an upright side fall on one spot, so such a side
            // gets a single marker just over the wall's top and the others get none. A rectangular
            // opening shows two. The edge's pick name lies under the point's, so a hit names both.
            if (std::fabs(a.x - b.x) >= 0.001 || std::fabs(a.z - b.z) >= 0.001) continue;
            glPushName(nodes[i].edge->GetPickName());
            glPushName(nodes[i].GetPickName());
            glColor4d(0.0, 0.0, 1.0, 0.5);
            DrawMarkerAt(Vector(a.x, top, a.z), kHandleSize);
            glPopName();
            glPopName();
        }
    } else if (parent) {
        const double half = parent->GetThickness() * 0.5;
        // In other views the handles are drawn on both faces of the slab, so the outline can be
        // grabbed from either side.
        for (double side : {half, -half}) {
            const Vector shift = Scaled(parent->GetOutline().normal, side);
            for (int i = 0; i < n; ++i) {
                glPushName(nodes[i].GetPickName());
                glColor4d(1.0, 1.0, 0.0, 0.5);
                DrawMarkerAt(Plus(nodes[i].position, shift), kHandleSize);
                glPopName();
                DrawEdgeHandle(nodes, i, n, shift, kHandleSize);
            }
        }
    }
    glPopAttrib();
    outline.UseAlternatePoints();
}

// Turns a point on a side of the opening into surface coordinates: x runs along the edge, y
// through the slab against the normal, so a point 3 out along the normal from the corner has y =
// -3. A z of 0 means the edge was found and -1 that it was not, so callers have to check z first.
Vector SlabHole::GetSurfaceCoordinate(const Vector& point, const OutlineEdge* face) const {
    // Without a given edge the one noted by RenderReveal is used; that method clears it when it
    // ends, so afterwards an edge must be passed.
    if (!face) face = currentRevealFace;
    if (!face) return Vector(0.0, 0.0, -1.0);
    const int n = outline.GetPrimaryCount();
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < n; ++i) {
        if (nodes[i].edge != face) continue;
        const double along = outline.GetDistanceAlong(point, face);
        const double through = -outline.normal.Dot(Between(nodes[i].position, point));
        return Vector(along, through, 0.0);
    }
    return Vector(0.0, 0.0, -1.0);
}
