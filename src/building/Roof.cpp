#include "building/Roof.h"

#include <GL/gl.h>
#include <strings.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "building/DormerWall.h"
#include "building/RoofGroup.h"
#include "building/RoofGroupEditor.h"
#include "building/Wall.h"
#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "control/dialogs/SlabCoveringPropertyDialog.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "interaction/BaseEditor.h"
#include "interaction/MouseHandler.h"
#include "slabs/Dormer.h"
#include "slabs/InSlabObject.h"
#include "slabs/SlabChildModel.h"
#include "slabs/SlabCovering.h"
#include "model/SceneView.h"
#include "platform/Menu.h"
#include "render/Window.h"

namespace {

// The number the next roof plane made with defaults is named with.
std::atomic<int> nextRoofNumber{1};

// Reach of the snapping of a dragged node to wall corners in the plane.
constexpr double kWallNodeReach = 25.0;

}  // namespace

void ReleaseEditorsOf(const SelectableObject* object) {
    BaseControl* control = theControl();
    if (!control || !object) return;
    for (SceneView* view : {control->GetMainView(), control->GetActiveView()}) {
        auto* editor = view ? dynamic_cast<BaseEditor*>(view->GetCurrentMode()) : nullptr;
        if (editor && editor->GetEditedObject() == object) editor->ReleaseTarget();
    }
}

// ---- Construction -------------------------------------------------------------------

Roof::Roof(bool loading) {
    slabKind = 1502;
    thickness = 6.0;
    projectedThickness = 6.0;
    verticalPosition = 0.0;
    state = &roofState;
    BaseControl* control = theControl();
    menuLabel = "Set Roof Dimensions...";
    if (loading) return;
    for (Material& material : surfaceMaterials) {
        material.SetBumpMapURL(nullptr);
        material.SetColor(1.0, 1.0, 1.0, 1.0);
    }
    if (control) {
        CopyStateFrom(control->roofState);
        savedState = &control->roofState;
    }
    char name[32];
    std::snprintf(name, sizeof name, "Roof%i", nextRoofNumber.fetch_add(1));
    SetInformationValue("name", name);
    SetInformationValue("category", "someCategory");
}

Roof::~Roof() {
    ReleaseEditorsOf(this);
    if (group) group->DetachRoof(this);
    group = nullptr;
}

// ---- Menu and scene -----------------------------------------------------------------

void Roof::BuildPropertyMenu(platform::Menu& menu) {
    BaseSlab::BuildPropertyMenu(menu);
    AppendMenuItems(menu);
    if (group) menu.AppendItem(kResetRoofEdges, "Reset Roof Edges");
    menu.AppendSeparator();
    BaseControl* control = theControl();
    if (control && control->currentStateObject == static_cast<StateObject*>(this)) {
        SizeableObject::BuildPropertyMenu(menu);
        menu.AppendSeparator();
    }
}

bool Roof::ProcessPropertyMenu(uint32_t id) {
    if (group && (id == MenuCommand::kLock || id == static_cast<uint32_t>(kResetRoofEdges)))
        return group->ProcessPropertyMenu(id);
    return BaseSlab::ProcessPropertyMenu(id);
}

bool Roof::RemoveFromList(LinkedList& list) {
    removed = 1;
    if (group && group->IsSelected() && group->IsWireframe() && !group->IsLocked()) {
        RoofGroup* owner = group;
        owner->DetachRoof(this);
        owner->SetSelected(true);
        // The group leaves with its last drawn plane; it goes to the deleted list.
        BaseControl* control = theControl();
        if (control && owner->RemoveFromList(control->scene)) {
            // The step begun on the group for this deletion ends with the group gone, so
            // that undoing it brings back the whole roof.
            if (owner->HasOpenStep()) owner->EndUndoStep();
            control->deletedObjects.Append(owner);
        }
    }
    const bool gone = BaseSlab::RemoveFromList(list);
    removed = gone ? 1 : 0;
    if (gone) DropDormerWalls();
    if (gone && group) {
        // The plane leaves its group now, not when the render thread destroys it: the
        // group's step (a grouped plane's steps are its group's) records the slot that the
        // user's deletion closes, and ends with it.
        RoofGroup* owner = group;
        owner->DetachRoof(this);
        if (owner->HasOpenStep()) owner->EndUndoStep();
    }
    return gone;
}

void Roof::DropDormerWalls() {
    for (LinkedListObject* node = holeList.GetHead(); node; node = node->GetNext())
        if (auto* dormer = dynamic_cast<Dormer*>(node)) dormer->DropWalls();
}

bool Roof::SetSelected(bool flag) {
    if (group) group->SetSelected(flag);
    return BaseSlab::SetSelected(flag);
}

bool Roof::IsLocked() const {
    return group ? group->IsLocked() : BaseSlab::IsLocked();
}

RenderableObject* Roof::Clone() {
    return Clone(false, false);
}

RenderableObject* Roof::Clone(bool offset, bool addToScene) {
    if (RenderableObject* answer = nullptr; CloneSelectedChild(answer)) return answer;
    if (group) return nullptr;
    return CopyWholeSlab([] { return new Roof(false); }, addToScene, offset,
                         Vector(2.0 * thickness, 0.0, 2.0 * thickness));
}

bool Roof::IsShownInCurrentView() {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    if ((view && view->GetRenderState().GetInteger(0) == 1) ||
        (group && group->IsSelected() && group->IsWireframe())) {
        shownInView = 0;
        return false;
    }
    return BaseSlab::IsShownInCurrentView();
}

bool Roof::IsDraggedItself() const {
    const BaseControl* control = theControl();
    return selected && control && control->globalState.GetBoolean(18);
}

bool Roof::ShowsDragOutline() const {
    if (!IsDraggedItself() || MouseHandler::Input().right) return false;
    const BaseControl* control = theControl();
    // Not in a shadow's depth pass; and the editors of its texture and of its group show
    // the plane whole while they drag.
    if (control->globalState.GetBoolean(15)) return false;
    const Window* main = control->mainWindow;
    const int mode = main ? main->GetCurrentModeNumber() : -1;
    return mode != kTextureCoordEditorMode && mode != kTextureCoordScalerMode &&
           mode != RoofGroupEditor::kMode;
}

void Roof::RenderMirror() {
    // A plane on the move does not mirror the scene.
    if (IsDraggedItself()) return;
    BaseSlab::RenderMirror();
}

void Roof::CullAgainstSlab(bool slabsOnly) {
    // Nor does it hide what lies behind it.
    if (IsDraggedItself()) return;
    BaseSlab::CullAgainstSlab(slabsOnly);
}

void Roof::Render() {
    if (!shownInView) return;
    if (ShowsDragOutline() && facePointsA && facePointsB) {
        // While dragged, the solid is shown as its outline only.
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor4d(0.0, 0.0, 0.0, 1.0);
        for (const Vector* face : {facePointsA.get(), facePointsB.get()}) {
            glBegin(GL_LINE_LOOP);
            for (int i = 0; i < facePointCount; ++i) glVertex3d(face[i].x, face[i].y, face[i].z);
            glEnd();
        }
        glBegin(GL_LINES);
        for (int i = 0; i < facePointCount; ++i) {
            glVertex3d(facePointsA[i].x, facePointsA[i].y, facePointsA[i].z);
            glVertex3d(facePointsB[i].x, facePointsB[i].y, facePointsB[i].z);
        }
        glEnd();
        glPopAttrib();
        return;
    }
    BaseSlab::Render();
}

// ---- Handles ------------------------------------------------------------------------

namespace {

// While roof planes are drawn by their corners, the view being drawn shows every node of
// every plane as a handle to click.
bool EveryNodeShown() {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    return view && view->GetRenderState().GetBoolean(4);
}

void SphereAt(BaseControl& control, const Vector& at) {
    const double radius =
        control.currentWindow ? control.currentWindow->GetMarkerScale(at) : 1.0;
    glPushMatrix();
    glTranslated(at.x, at.y, at.z);
    control.DrawSelectionSphere(radius);
    glPopMatrix();
}

}  // namespace

bool Roof::ShowsSelection() const {
    return IsSelected() || EveryNodeShown();
}

void Roof::RenderSelection() {
    BaseControl* control = theControl();
    if (!control) return;
    if (!EveryNodeShown()) {
        BaseSlab::RenderSelection();
        return;
    }
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_FOG);
    glColor4d(1.0, 0.0, 0.0, 0.5);
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < outline.GetPrimaryCount(); ++i) {
        glPushName(nodes[i].GetPickName());
        SphereAt(*control, nodes[i].position);
        glPopName();
    }
    glPopAttrib();
}

void Roof::RenderHandles(int i) {
    BaseControl* control = theControl();
    if (!group || !control) {
        BaseSlab::RenderHandles(i);
        return;
    }
    // The ridge and peak corners belong to the group, which has handles of its own; the
    // eave corner at node 0 is one handle drawn on both faces.
    if (i == 1 || (i == 2 && planeIndex <= 1)) return;
    if (i != 0) {
        BaseSlab::RenderHandles(i);
        return;
    }
    if (!facePointsA || !facePointsB || facePointCount < 1) return;
    OutlinePoint& node = outline.GetPrimaryPoints()[0];
    glColor4d(1.0, 0.0, 0.0, 0.5);
    glPushName(node.GetPickName());
    SphereAt(*control, facePointsA[0]);
    SphereAt(*control, facePointsB[0]);
    glPopName();
}

// ---- Undo ---------------------------------------------------------------------------

void Roof::BeginUndoStep() {
    if (group)
        group->BeginUndoStep();
    else
        BaseSlab::BeginUndoStep();
}

void Roof::EndUndoStep() {
    if (group)
        group->EndUndoStep();
    else
        BaseSlab::EndUndoStep();
}

void Roof::CancelUndoStep() {
    if (group)
        group->CancelUndoStep();
    else
        BaseSlab::CancelUndoStep();
}

// ---- Key data -----------------------------------------------------------------------

void Roof::WriteRoofElement() {
    delete element;
    element = new KeyDataSublist("Roof");
    KeyDataList& keys = *element->GetChildren();
    if (group) keys.AddString("subroof", "yes");
    WriteSlabKeys(keys);
}

void Roof::WriteKeyData() {
    delete element;
    element = nullptr;
    if (group) return;
    WriteRoofElement();
}

bool Roof::AttachObjectInformation(FILE* stream) {
    if (group) {
        delete element;
        element = nullptr;
        return false;
    }
    return BaseSlab::AttachObjectInformation(stream);
}

void Roof::HandOverDormerWallRemovals(KeyDataList& keys) {
    KeyDataList* children = keys.GetSublist("childList");
    for (BaseKeyDataElement* m = children->GetFirstMember(); m; m = m->GetNextMember()) {
        if (m->IsElement()) continue;
        KeyDataList& entry = *static_cast<KeyDataSublist*>(m)->GetChildren();
        const char* marker = entry.GetString("dormer");
        double id = 0.0;
        if (!marker || strcasecmp(marker, "yes") != 0 ||
            !entry.GetDouble("transactionObjectId", id) || !std::isfinite(id) || id < 0.0 ||
            id >= static_cast<double>(kNoTransactionId))
            continue;
        Dormer* dormer = nullptr;
        for (LinkedListObject* node = holeList.GetHead(); node && !dormer; node = node->GetNext()) {
            auto* candidate = dynamic_cast<Dormer*>(node);
            if (candidate && candidate->GetObjectId() == static_cast<TransactionId>(id))
                dormer = candidate;
        }
        if (!dormer) continue;
        for (BaseKeyDataElement* r = entry.GetFirstMember(); r;) {
            BaseKeyDataElement* next = r->GetNextMember();
            if (r->IsElement() && strcasecmp(r->GetName(), "removedTransactionId") == 0) {
                const double gone =
                    ParseKeyDataNumber(static_cast<const KeyDataElement*>(r)->Value());
                if (std::isfinite(gone) && gone >= 0.0 &&
                    gone < static_cast<double>(kNoTransactionId) &&
                    dormer->RemoveWallById(static_cast<TransactionId>(gone)))
                    entry.DeleteNode(r);
            }
            r = next;
        }
    }
}

bool Roof::ReadKeyData(KeyDataList& keys) {
    // A record that takes a dormer's walls away is the dormer's, not a removal of the
    // dormer itself: the dormer drops those walls and then reads the rest of its entry.
    HandOverDormerWallRemovals(keys);
    BaseSlab::ReadKeyData(keys);
    LabelEdges();
    RecomputeBounds();
    return true;
}

// ---- Sizes --------------------------------------------------------------------------

int Roof::SetSizeZ(double value) {
    return group ? group->SetLength(value) : 0;
}

int Roof::SetSizeX(double value) {
    return group ? group->SetWidth(value) : 0;
}

int Roof::SetSizeY(double value) {
    return group ? group->SetThickness(value) : 0;
}

double Roof::GetSizeZ() const {
    return group ? group->GetLength() : 0.0;
}

double Roof::GetSizeX() const {
    return group ? group->GetWidth() : 0.0;
}

// ---- Geometry -----------------------------------------------------------------------

void Roof::LabelEdges() {
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < outline.GetPrimaryCount(); ++i) nodes[i].edge->labels[0] = kEdgeCaption;
}

bool Roof::CutPerpendicular(int i) const {
    const int count = outline.GetPrimaryCount();
    if (i < 0 || i >= count) return false;
    return outline.GetPrimaryPoints()[i].edge->booleanParameter[0];
}

void Roof::RotateNodes(bool left) {
    const int count = outline.GetPrimaryCount();
    if (count < 2) return;
    std::vector<OutlinePoint> nodes(outline.GetPrimaryPoints(), outline.GetPrimaryPoints() + count);
    OutlinePoint* target = outline.GetPrimaryPoints();
    for (int i = 0; i < count; ++i) {
        const int from = left ? (i + 1) % count : (i + count - 1) % count;
        target[i].position = nodes[from].position;
        target[i].constrainFollowing = nodes[from].constrainFollowing;
        for (int k = 0; k < OutlineEdge::kFlagCount; ++k)
            target[i].edge->booleanParameter[k] = nodes[from].edge->booleanParameter[k];
        target[i].edge->edgeR = nodes[from].edge->edgeR;
    }
    outline.Refresh();
}

void Roof::UpdateProjectedThickness() {
    bool anyCut = false;
    for (int i = 0; i < outline.GetPrimaryCount(); ++i) anyCut = anyCut || CutPerpendicular(i);
    projectedThickness = anyCut ? thickness : thickness * std::fabs(outline.normal.y);
}

void Roof::ComputeUVector() {
    const Vector& n = outline.normal;
    if (!PRECONDITION(n.y != 0.0 && outline.GetPrimaryCount() > 2,
                      "Invalid Roof shape for UVector calculation"))
        return;
    if (group) {
        const int index = planeIndex;
        const int from[4] = {0, 2, 0, 1};
        const int to[4] = {1, 3, 3, 2};
        if (index < 0 || index >= RoofGroup::kPlanes) return;
        Vector u = group->Corner(to[index]);
        u.Subtract(group->Corner(from[index]));
        Vector across;
        across.Cross(u, n);
        across.Normalize();
        if (across.Length() > 0.0) uVector = across;
        return;
    }
    if (std::fabs(std::fabs(n.y) - 1.0) < 0.001) {
        uVector = Vector(1.0, 0.0, 0.0);
        return;
    }
    const Vector h(-n.z, 0.0, n.x);
    Vector u;
    u.Cross(h, n);
    u.Normalize();
    if (u.Length() > 0.0) uVector = u;
}

void Roof::AllocateRoofArrays() {
    AllocateOutlineArrays();
    ComputeUVector();
}

void Roof::RecomputeBounds() {
    const int count = outline.GetPrimaryCount();
    if (!facePointsA || !facePointsB || count < 3) return;
    if (facePointCount != count) ReallocatePointArrays();
    if (!facePointsA || !facePointsB) return;
    LabelEdges();
    const double h = thickness * 0.5;
    const double s = outline.normal.y > 0.0 ? 1.0 : -1.0;
    const Vector& n = outline.normal;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    for (int i = 0; i < count; ++i) {
        const int before = (i + count - 1) % count;
        facePointsA[i] = nodes[i].position;
        facePointsB[i] = nodes[i].position;
        if (!CutPerpendicular(i) && !CutPerpendicular(before)) {
            facePointsA[i].Offset(0.0, s * h, 0.0);
            facePointsB[i].Offset(0.0, -s * h, 0.0);
        } else {
            facePointsA[i].Offset(n.x * h, n.y * h, n.z * h);
            facePointsB[i].Offset(-n.x * h, -n.y * h, -n.z * h);
        }
    }
    const double thicknessBefore = projectedThickness;
    UpdateProjectedThickness();
    // Openings of skylights and other in-slab children go through the plane's thickness
    // as it stands now (a plane read from a plan learns it only here).
    if (projectedThickness != thicknessBefore)
        for (LinkedListObject* node = inSlabList.GetHead(); node; node = node->GetNext())
            if (auto* child = dynamic_cast<InSlabObject*>(node)) child->RefreshPlacement();
    ComputeBounds();
    area = GetArea();
    BuildCullPolygons();
    FlagOverlappingLights();
    MarkDirty();
}

bool Roof::FitToPlane(double a, double b, double c, double d) {
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) ||
        std::fabs(b) < 1e-9) {
        TraceWrite("Roof: a plane that is vertical or not a number was not fitted");
        return false;
    }
    // The plane the nodes lay in before, to carry the children over: each point moves
    // vertically by how far the plane moved under it.
    const int count = outline.GetPrimaryCount();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector before = outline.normal;
    const bool hadPlane = count >= 3 && std::fabs(before.y) > 1e-9 &&
                         std::isfinite(before.x) && std::isfinite(before.z);
    const double beforeD = hadPlane ? -before.Dot(nodes[0].position) : 0.0;
    auto shiftAt = [&](const Vector& p) {
        const double now = -(a * p.x + c * p.z + d) / b;
        const double was = -(before.x * p.x + before.z * p.z + beforeD) / before.y;
        return now - was;
    };
    for (int i = 0; i < count; ++i) {
        Vector& p = nodes[i].position;
        p.y = -(a * p.x + c * p.z + d) / b;
    }
    outline.Refresh();
    outline.ComputeNormal();
    ComputeUVector();
    cutOutRebuild = 1;
    if (hadPlane) FollowPlane(shiftAt);
    RecomputeBounds();
    return true;
}

void Roof::FollowPlane(const std::function<double(const Vector&)>& shiftAt) {
    auto follow = [&](Vector p) {
        p.y += shiftAt(p);
        return p;
    };
    for (LinkedList* list : {&inSlabList, &onSlabList}) {
        for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext())
            if (auto* child = dynamic_cast<SlabChildModel*>(node))
                child->PlaceAtPoint(follow(child->GetStartPoint()), false);
    }
    const double depth = thickness * 0.5;
    for (LinkedListObject* node = holeList.GetHead(); node; node = node->GetNext()) {
        auto* hole = dynamic_cast<SlabHole*>(node);
        if (!hole) continue;
        const Outline& shape = hole->GetOutline();
        std::vector<Vector> points;
        for (int i = 0; i < shape.GetPrimaryCount(); ++i)
            points.push_back(follow(shape.GetPrimaryPoints()[i].position));
        if (!hole->Define(points.data(), static_cast<int>(points.size()), outline.normal, depth,
                          this))
            continue;
        // A dormer's walls stand on the plane: they move with it, and their joints too.
        auto* dormer = dynamic_cast<Dormer*>(hole);
        for (int w = 0; dormer && w < Dormer::kWalls; ++w) {
            DormerWall* wall = dormer->GetWall(w);
            if (!wall) continue;
            OutlinePoint* wallNodes = wall->GetOutline().GetPrimaryPoints();
            for (int i = 0; i < wall->GetOutline().GetPrimaryCount(); ++i)
                wallNodes[i].position = follow(wallNodes[i].position);
            wall->GetOutline().Refresh();
            wall->GetOutline().ComputeNormal();
        }
        // The joints the walls share moved with the nodes on them.
        for (int w = 0; dormer && w < Dormer::kWalls; ++w) {
            DormerWall* wall = dormer->GetWall(w);
            if (!wall || !wall->HasWallShape()) continue;
            const OutlinePoint* wallNodes = wall->GetOutline().GetPrimaryPoints();
            if (LinkedWallPoint* joint = wall->GetBeginPoint()) joint->position = wallNodes[0].position;
            if (LinkedWallPoint* joint = wall->GetEndPoint())
                joint->position = wallNodes[wall->GetWallEndIndex()].position;
        }
        for (int w = 0; dormer && w < Dormer::kWalls; ++w)
            if (DormerWall* wall = dormer->GetWall(w)) wall->UpdateLinkedPoints();
    }
    for (LinkedListObject* node = coveringList.GetHead(); node; node = node->GetNext()) {
        auto* covering = dynamic_cast<SlabCovering*>(node);
        if (!covering) continue;
        OutlinePoint* points = covering->GetOutline().GetPrimaryPoints();
        for (int i = 0; i < covering->GetOutline().GetPrimaryCount(); ++i)
            points[i].position = follow(points[i].position);
        covering->GetOutline().Refresh();
        covering->ComputeNormal();
        covering->MarkDirty();
    }
}

Dormer* Roof::AddDormer(const Vector points[4]) {
    if (IsLocked() || !points) return nullptr;
    auto* dormer = new Dormer;
    if (!dormer->Define(points, 4, outline.normal, thickness * 0.5, this)) {
        delete dormer;
        return nullptr;
    }
    holeList.Append(dormer);
    dormer->SetParent(this);
    SetChildrenSelected(false);
    SetSelected(false);
    dormer->SetSelected(true);
    MarkDirty();
    return dormer;
}

void Roof::MoveSlabBy(double dx, double dy, double dz, bool constrained) {
    BaseSlab::MoveSlabBy(dx, dy, dz, constrained);
    if (group) group->MoveWithPlane(dx, dy, dz, this);
    theTrace().Write("r::ms");
}

void Roof::ShowMeasurements() {
    ShowSlabMeasurements(false);
}

void Roof::BeginDragOf(PickableObject* grabbed) {
    if (!grabbed || !(grabbed->GetTypeMask() & TypeBit::kOutlineEdge) || !outline.IsRectangle())
        return;
    BaseControl* control = theControl();
    if (!control || !control->activeWindow) return;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    ShowLengthInStatusBar(nullptr, nodes[0].position.Distance(nodes[1].position),
                          nodes[0].position.Distance(nodes[3].position));
}

// ---- Node rules ---------------------------------------------------------------------

OutlinePoint* Roof::InsertOutlineScreenPoint(const ViewProjection& view, int x, int y) {
    const int before = outline.GetPrimaryCount();
    OutlinePoint* added = BaseSlab::InsertOutlineScreenPoint(view, x, y);
    if (!added) return nullptr;
    int index = outline.IndexOfPrimary(added);
    const int count = outline.GetPrimaryCount();
    if (index < 0) return added;
    {
        const int previous = (index + count - 1) % count;
        const int next = (index + 1) % count;
        const bool keep = count >= 3 && CutPerpendicular(previous) && CutPerpendicular(next);
        added->edge->booleanParameter[0] = keep;
    }
    if (!group || count == before) return added;
    if (!group->CanKeepInsertedNode(this, index)) {
        RemoveNodeAt(index);
        RecomputeBounds();
        return nullptr;
    }
    if (index == 1) {
        RotateNodes(true);
        ReallocatePointArrays();
        RecomputeBounds();
        return &outline.GetPrimaryPoints()[0];
    }
    return &outline.GetPrimaryPoints()[index];
}

OutlinePoint* Roof::InsertPointAt(const Vector& point) {
    const int count = outline.GetPrimaryCount();
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    if ((count == 1 || count == 2) &&
        (nodes[0].position.Equals(point) || (count == 2 && nodes[1].position.Equals(point))))
        return nullptr;
    return BaseSlab::InsertPointAt(point);
}

OutlinePoint* Roof::DragEdge(const ViewProjection& view, int x, int y, int previousX,
                             int previousY, OutlinePoint* node, bool free) {
    const int index = outline.IndexOfPrimary(node);
    const int count = outline.GetPrimaryCount();
    if (index < 0 || count == 0) return node;
    if (group && outline.GetPrimaryPoints()[(index + 1) % count].constrainFollowing) return node;
    OutlinePoint* answered = BaseSlab::DragEdge(view, x, y, previousX, previousY, node, free);
    BeginDragOf(answered ? answered->edge : nullptr);
    const int after = outline.GetPrimaryCount();
    if (group && answered && after > count &&
        outline.IndexOfPrimary(answered) == after - 1) {
        RotateNodes(true);
        ReallocatePointArrays();
        RecomputeBounds();
        return &outline.GetPrimaryPoints()[after - 2];
    }
    return answered;
}

bool Roof::DeleteOutlinePoint(OutlinePoint* node) {
    const int index = outline.IndexOfPrimary(node);
    if (index < 0) return false;
    if (group && !group->CanDeleteNode(this, index)) return false;
    if (!BaseSlab::DeleteOutlinePoint(node)) return false;
    if (group && index == 0) {
        RotateNodes(false);
        RecomputeBounds();
    }
    return true;
}

void Roof::DragOutlinePoint(const ViewProjection& view, int x, int y, PickableObject* grabbed,
                            bool drawing, bool snap) {
    BaseSlab::DragOutlinePoint(view, x, y, grabbed, drawing, snap);
    if (snap) SnapNodeToWalls(dynamic_cast<OutlinePoint*>(grabbed));
}

void Roof::SnapNodeToWalls(OutlinePoint* node) {
    BaseControl* control = theControl();
    if (!node || !control || outline.IndexOfPrimary(node) < 0) return;
    Vector candidate;
    const Vector& n = outline.normal;
    const double level = node->position.Dot(n);
    // Only the corners level with the node along the plane's normal.
    auto inPlane = [&](const Vector& corner) { return !(std::fabs(corner.Dot(n) - level) > 0.01); };
    if (NearestWallCorner(node->position, kWallNodeReach, inPlane, candidate)) {
        node->position.Set(candidate);
        outline.Refresh();
        RecomputeBounds();
    }
}

// ---- What goes into the plane ------------------------------------------------------------

namespace {

// A point of the ground plan.
struct PlanPoint {
    double x = 0.0;
    double z = 0.0;
};

bool InRing(const std::vector<PlanPoint>& ring, double x, double z) {
    bool inside = false;
    const size_t n = ring.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const PlanPoint& a = ring[i];
        const PlanPoint& b = ring[j];
        if ((a.z > z) != (b.z > z) && x < (b.x - a.x) * (z - a.z) / (b.z - a.z) + a.x)
            inside = !inside;
    }
    return inside;
}

// Where segments ab and cd cross, when they do.
bool Crossing(const PlanPoint& a, const PlanPoint& b, const PlanPoint& c, const PlanPoint& d,
              PlanPoint& at) {
    const double rx = b.x - a.x, rz = b.z - a.z, sx = d.x - c.x, sz = d.z - c.z;
    const double denominator = rx * sz - rz * sx;
    if (std::fabs(denominator) < 1e-12) return false;
    const double t = ((c.x - a.x) * sz - (c.z - a.z) * sx) / denominator;
    const double u = ((c.x - a.x) * rz - (c.z - a.z) * rx) / denominator;
    if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0) return false;
    at = {a.x + t * rx, a.z + t * rz};
    return true;
}

// The points where two rings of the plan overlap: the corners of each inside the other and
// where their edges cross, each moved a little toward their middle, so that a point on
// both edges tests inside. None when they do not overlap.
std::vector<PlanPoint> OverlapPoints(const std::vector<PlanPoint>& one,
                                     const std::vector<PlanPoint>& other) {
    std::vector<PlanPoint> points;
    for (const PlanPoint& p : one)
        if (InRing(other, p.x, p.z)) points.push_back(p);
    for (const PlanPoint& p : other)
        if (InRing(one, p.x, p.z)) points.push_back(p);
    for (size_t i = 0; i < one.size(); ++i)
        for (size_t j = 0; j < other.size(); ++j) {
            PlanPoint at;
            if (Crossing(one[i], one[(i + 1) % one.size()], other[j],
                         other[(j + 1) % other.size()], at))
                points.push_back(at);
        }
    if (points.empty()) return points;
    PlanPoint middle;
    for (const PlanPoint& p : points) {
        middle.x += p.x / static_cast<double>(points.size());
        middle.z += p.z / static_cast<double>(points.size());
    }
    for (PlanPoint& p : points) {
        p.x += (middle.x - p.x) * 0.01;
        p.z += (middle.z - p.z) * 0.01;
    }
    points.push_back(middle);
    return points;
}

// Nearer than this to a wall's face or end, an opening only touches the wall.
constexpr double kTouching = 0.01;

}  // namespace

bool Roof::WallStandsWithin(const Outline& cut) const {
    BaseControl* control = theControl();
    const Vector& n = outline.normal;
    if (!control || cut.GetCount() < 3 || outline.GetCount() < 3 || !(std::fabs(n.y) > 1e-6))
        return false;
    std::vector<PlanPoint> ring;
    double low = 0.0, high = 0.0, west = 0.0, east = 0.0, north = 0.0, south = 0.0;
    for (int i = 0; i < cut.GetCount(); ++i) {
        const Vector& p = cut.GetPoints()[i].position;
        ring.push_back({p.x, p.z});
        if (i == 0 || p.y < low) low = p.y;
        if (i == 0 || p.y > high) high = p.y;
        if (i == 0 || p.x < west) west = p.x;
        if (i == 0 || p.x > east) east = p.x;
        if (i == 0 || p.z < north) north = p.z;
        if (i == 0 || p.z > south) south = p.z;
    }
    // The plane's height over a point of the plan, and how far above it a wall must reach
    // to stand through it rather than carry it.
    const Vector& origin = outline.GetPoints()[0].position;
    auto heightAt = [&](double x, double z) {
        return origin.y - (n.x * (x - origin.x) + n.z * (z - origin.z)) / n.y;
    };
    const double above = std::fabs(GetThickness()) + 1.0;
    for (LinkedListObject* node = control->scene.GetHead(); node; node = node->GetNext()) {
        auto* wall = dynamic_cast<Wall*>(node);
        if (!wall || wall->HasType(TypeBit::kDormerWall) || wall->GetOutline().GetCount() < 3 ||
            wall->GetOutline().GetPrimaryCount() <= wall->GetWallEndIndex())
            continue;
        const BoundingBox& b = wall->GetBoundingBox();
        if (b.max.x < west || b.min.x > east || b.max.z < north || b.min.z > south ||
            b.max.y < low)
            continue;
        const Vector start = wall->GetOutline().GetPrimaryPoints()[0].position;
        Vector run = wall->GetDirection();
        run.y = 0.0;
        run.w = 0.0;
        const double length = run.Length();
        if (!(length > 2.0 * kTouching)) continue;
        run.Scale(1.0 / length);
        const double half = wall->GetThickness() * 0.5 - kTouching;
        if (!(half > 0.0)) continue;
        // The wall's foot on the plan, and its face as it rises along its run.
        const PlanPoint across{-run.z * half, run.x * half};
        const PlanPoint begin{start.x + run.x * kTouching, start.z + run.z * kTouching};
        const PlanPoint end{start.x + run.x * (length - kTouching),
                            start.z + run.z * (length - kTouching)};
        const std::vector<PlanPoint> foot{{begin.x + across.x, begin.z + across.z},
                                          {end.x + across.x, end.z + across.z},
                                          {end.x - across.x, end.z - across.z},
                                          {begin.x - across.x, begin.z - across.z}};
        std::vector<PlanPoint> face;
        const Outline& wallOutline = wall->GetOutline();
        for (int i = 0; i < wallOutline.GetCount(); ++i) {
            const Vector& p = wallOutline.GetPoints()[i].position;
            face.push_back({(p.x - start.x) * run.x + (p.z - start.z) * run.z, p.y});
        }
        for (const PlanPoint& p : OverlapPoints(ring, foot)) {
            const double along = (p.x - start.x) * run.x + (p.z - start.z) * run.z;
            if (InRing(face, along, heightAt(p.x, p.z) + above)) return true;
        }
    }
    return false;
}

// ---- Bill of materials and the property dialog ----------------------------------------

void Roof::WriteObjectInformation(std::string& buffer) {
    buffer += "<roof ";
    WriteSlabXml(buffer, box.min.y);
    buffer += "</roof>";
}

void Roof::InitDialog(Dialog* dialog) {
    BaseSlab::InitDialog(dialog);
    auto* slabDialog = dynamic_cast<BaseSlabPropertyDialog*>(dialog);
    if (!slabDialog) return;
    slabDialog->SetTitle("Kivora Roof Properties");
    LabelDialogBySurface(*slabDialog, "Roof");
    slabDialog->SetHeight(box.min.y);
    slabDialog->SetHeightLabel("Height Above Ground");
}

int Roof::OnDialogNotify(Dialog* dialog, int code) {
    auto* slabDialog = dynamic_cast<BaseSlabPropertyDialog*>(dialog);
    if (!slabDialog || code != 1) return BaseSlab::OnDialogNotify(dialog, code);
    BaseSlab::OnDialogNotify(dialog, 1);
    // The plane's lowest point goes to the entered height (a grouped plane takes its
    // group along).
    if (std::isfinite(slabDialog->height) && outline.GetPrimaryCount() >= 3)
        MoveSlabBy(0.0, slabDialog->height - box.min.y, 0.0, true);
    RecomputeBounds();
    return 0;
}

// ---- Defaults -----------------------------------------------------------------------

void Roof::ApplyState() {
    const double height = roofState.GetDouble(4);
    if (height > 0.0 && outline.GetPrimaryCount() >= 3)
        MoveSlabBy(0.0, height - box.min.y, 0.0, true);
    BaseSlab::ApplyState();
    RecomputeBounds();
}

void Roof::StoreSurfacesToState() {
    BaseSlab::StoreSurfacesToState();
    roofState.SetDouble(4, box.min.y);
}
