#include "building/Wall.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "building/WallLinkLedger.h"
#include "control/BaseControl.h"
#include "control/LengthFormat.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "foundation/ViewState.h"
#include "model/SceneView.h"
#include "slabs/SlabChildModel.h"

namespace {

// The number the next wall made from a point is named with.
std::atomic<int> nextWallNumber{1};

constexpr double kUnsetBevel = -1.0;

void Unset(Vector& bevel) {
    bevel = Vector(0.0, kUnsetBevel, 0.0);
}

void WriteFlag(KeyDataList& keys, const char* key, bool flag) {
    keys.AddDouble(key, flag ? 1.0 : 0.0);
}

}  // namespace

// ---- Construction -------------------------------------------------------------------

void Wall::InitialiseFields() {
    slabKind = 1500;
    linkedBegin = linkedEnd = nullptr;
    beginPoint = endPoint = nullptr;
    chainHead = this;
    drawingHeight = 0.0;
    Unset(insideBeginBevel);
    Unset(insideEndBevel);
    Unset(outsideBeginBevel);
    Unset(outsideEndBevel);
    state = &wallState;
    BaseControl* control = theControl();
    savedState = control ? &control->wallState : nullptr;
    dimensionsDirty = true;
    shortSideDimension = false;
    menuLabel = "Set Wall Dimensions...";
}

Wall::Wall() {
    InitialiseFields();
    wallEndIndex = 0;
    length = 0.0;
}

Wall::Wall(const Vector& base) {
    InitialiseFields();
    BaseControl* control = theControl();
    linkable = control ? control->wallState.GetBoolean(8) : true;
    thickness = 10.0;
    verticalPosition = 0.0;
    const double h = control ? control->wallState.GetDouble(5) : 108.0;
    Vector p = base;
    p.w = 1.0;
    outline.InsertPointOnNearestEdge(p, true);
    outline.InsertPointOnNearestEdge(p, false);
    p.y += h;
    outline.InsertPointOnNearestEdge(p, true);
    outline.InsertPointOnNearestEdge(p, false);
    ReallocatePointArrays();
    wallEndIndex = 1;
    RecomputeBounds();
    uVector = Vector(0.0, 1.0, 0.0);
    length = 0.0;
    for (Material& material : surfaceMaterials) {
        material.SetBumpMapURL(nullptr);
        material.SetColor(1.0, 1.0, 1.0, 1.0);
        material.SetSpecularColor(0.0f, 0.0f, 0.5f);
    }
    // Last: a catalogue material among the defaults starts its download here, and what
    // its description sets (its shine among it) arrives on the download's thread.
    if (control) CopyStateFrom(control->wallState);
    horizDimension.SetOffsetLength(kDimensionOffset);
    verticalDimension.SetOffsetLength(kDimensionOffset);
    childDim.SetOffsetLength(kChildDimensionOffset);
    for (Dimension* d : {&horizDimension, &verticalDimension, &childDim})
        d->SetLabelColor(0.3137, 0.3137, 0.5);
    placed = false;
    char name[32];
    std::snprintf(name, sizeof name, "Wall%i", nextWallNumber.fetch_add(1));
    SetInformationValue("name", name);
    SetInformationValue("category", "someCategory");
}

Wall::~Wall() {
    if (HasOpenStep()) CancelUndoStep();
    Unlink(linkedBegin, true);
    Unlink(linkedEnd, true);
}

// ---- Shape --------------------------------------------------------------------------

bool Wall::HasWallShape() const {
    const int count = outline.GetPrimaryCount();
    return count >= 4 && wallEndIndex >= 1 && wallEndIndex <= count - 3;
}

double Wall::BeginHeight() const {
    if (!HasWallShape()) return 0.0;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    return nodes[outline.GetPrimaryCount() - 1].position.y - nodes[0].position.y;
}

double Wall::EndHeight() const {
    if (!HasWallShape()) return 0.0;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    return nodes[wallEndIndex + 1].position.y - nodes[wallEndIndex].position.y;
}

bool Wall::IsOnNormalSide(const Vector& point) const {
    if (outline.GetPrimaryCount() == 0) return false;
    Vector d = point;
    d.Subtract(outline.GetPrimaryPoints()[0].position);
    return outline.normal.Dot(d) > 0.0;
}

bool Wall::IsPositionValid() {
    if (!HasWallShape()) return false;
    if (!BaseSlab::IsPositionValid()) return false;
    if (!HasType(TypeBit::kDormerWall) && BeginHeight() < kMinimumHeight) return false;
    if (EndHeight() < kMinimumHeight) return false;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    const Vector& p0 = nodes[0].position;
    const Vector& p1 = nodes[wallEndIndex].position;
    auto range = [](double a, double b, double& low, double& high) {
        if (std::fabs(a - b) < 0.01) {
            low = a - 1.0;
            high = a + 1.0;
        } else {
            low = std::fmin(a, b);
            high = std::fmax(a, b);
        }
    };
    double xLow, xHigh, zLow, zHigh;
    range(p0.x, p1.x, xLow, xHigh);
    range(p0.z, p1.z, zLow, zHigh);
    for (int i = 0; i < outline.GetPrimaryCount(); ++i) {
        const Vector& p = nodes[i].position;
        if (!(p.y >= 0.0) || p.x < xLow || p.x > xHigh || p.z < zLow || p.z > zHigh) return false;
    }
    return true;
}

// ---- Scene --------------------------------------------------------------------------

bool Wall::RemoveFromList(LinkedList& list) {
    if (!BaseSlab::RemoveFromList(list)) return false;
    Unlink(linkedBegin, true);
    Unlink(linkedEnd, true);
    return true;
}

bool Wall::SetSelected(bool flag) {
    BaseSlab::SetSelected(flag);
    if (!flag) placed = true;
    return flag;
}

void Wall::MarkDirty() {
    BaseSlab::MarkDirty();
    dimensionsDirty = true;
}

bool Wall::IsShownInCurrentView() {
    bool shown = false;
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    if (!facePointsA || !facePointsB || !IsVisible()) {
        shown = false;
    } else if (!placed && HasWallShape() &&
               outline.GetPrimaryPoints()[0].position.Distance(
                   outline.GetPrimaryPoints()[wallEndIndex].position) < kShortestDrawn) {
        // A wall just started is not drawn yet.
        shown = false;
    } else if (view && (view->GetRenderState().GetInt64(0) & GetTypeMask())) {
        shown = false;
    } else if ((view && view->GetRenderState().GetInteger(0) == 1) ||
               (control && control->globalState.GetBoolean(6))) {
        shown = true;
    } else {
        shown = IsInVisibleHeightRange();
    }
    drawn = shown ? 1 : 0;
    shownInView = drawn;
    return shown;
}

void Wall::BeginUndoStep() {
    UndoableObject::BeginUndoStep();
    Wall* neighbours[2] = {linkedBegin, linkedEnd};
    for (int i = 0; i < 2; ++i) {
        undoNeighbours[i] = kNoTransactionId;
        if (!neighbours[i]) continue;
        neighbours[i]->UndoableObject::BeginUndoStep();
        undoNeighbours[i] = neighbours[i]->GetObjectId();
    }
}

void Wall::EndUndoStep() {
    // The neighbours the step began with, also when a link broke meanwhile. Undo takes a
    // group's records back newest first: a wall that the step took out of the scene is
    // recorded after its neighbours, so that undo makes it again before the neighbours
    // link back to it.
    BaseControl* control = theControl();
    const bool inSceneBefore = pendingTransaction && pendingTransaction->placeNoted;
    if (control && inSceneBefore && GetOwner() != &control->scene) {
        EndNeighbourSteps();
        UndoableObject::EndUndoStep();
        return;
    }
    UndoableObject::EndUndoStep();
    EndNeighbourSteps();
}

void Wall::EndNeighbourSteps() {
    BaseControl* control = theControl();
    for (TransactionId& id : undoNeighbours) {
        if (id == kNoTransactionId) continue;
        UndoableObject* neighbour =
            control ? FindObjectByTransactionId(control->scene, id) : nullptr;
        if (neighbour && neighbour != this && neighbour->HasOpenStep())
            neighbour->UndoableObject::EndUndoStep();
        id = kNoTransactionId;
    }
}

void Wall::CancelUndoStep() {
    UndoableObject::CancelUndoStep();
    BaseControl* control = theControl();
    for (TransactionId& id : undoNeighbours) {
        if (id == kNoTransactionId) continue;
        UndoableObject* neighbour =
            control ? FindObjectByTransactionId(control->scene, id) : nullptr;
        if (neighbour && neighbour != this) neighbour->UndoableObject::CancelUndoStep();
        id = kNoTransactionId;
    }
}

// ---- Key data -----------------------------------------------------------------------

void Wall::WriteKeyData() {
    delete element;
    element = new KeyDataSublist("Wall");
    KeyDataList& keys = *element->GetChildren();
    WriteSlabKeys(keys);
    keys.AddDouble("wallEndIndex", wallEndIndex);
    keys.AddDouble("id", GetID());
    WriteFlag(keys, "linkable", linkable);
    WriteFlag(keys, "shortSideDimension", shortSideDimension);
    insideBeginBevel.WriteChild(keys, "insideBeginBevel");
    insideEndBevel.WriteChild(keys, "insideEndBevel");
    outsideBeginBevel.WriteChild(keys, "outsideBeginBevel");
    outsideEndBevel.WriteChild(keys, "outsideEndBevel");
    // A free end is written as linked to no wall (0), so that undoing a link frees it.
    auto writeLink = [&](const Wall* other, const char* idKey, const char* sideKey) {
        keys.AddDouble(idKey, other ? other->GetID() : 0.0);
        keys.AddDouble(sideKey, other ? (other->linkedBegin == this ? 1.0 : 2.0) : 0.0);
    };
    writeLink(linkedBegin, "linkedBeginId", "linkedBeginSide");
    writeLink(linkedEnd, "linkedEndId", "linkedEndSide");
    horizDimension.Write(*keys.AddSublist("horizDimension"));
    verticalDimension.Write(*keys.AddSublist("verticalDimension"));
    childDim.Write(*keys.AddSublist("childDim"));
}

void Wall::ReadLink(KeyDataList& keys, int end, const char* idKey, const char* sideKey) {
    double id = 0.0;
    if (!keys.GetDouble(idKey, id)) return;
    if (!std::isfinite(id) || id < 0.0 || id > static_cast<double>(UINT32_MAX)) {
        theTrace().WriteFormat("Wall: %s is not a wall id; end left as it was", idKey);
        return;
    }
    const uint32_t wanted = static_cast<uint32_t>(id);
    Wall*& current = end == 1 ? linkedBegin : linkedEnd;
    // The keys name the end's link as it should be: another link (or none) breaks this one.
    if (current && current->GetID() != wanted) Unlink(current, true);
    if (wanted == 0 || current || !linkable) return;
    BaseControl* control = theControl();
    LinkedListObject* found = control ? control->scene.FindByID(wanted) : nullptr;
    auto* other = dynamic_cast<Wall*>(found);
    if (!other || other == this) {
        // In a plan being read the neighbour may stand further on in the file: it links
        // back as it is read, and the end of the load reports an end still free.
        if (other == this || !wall_link_ledger::Wait(GetID(), end, wanted))
            theTrace().WriteFormat("Wall: linked wall %u not found; end left free", wanted);
        return;
    }
    int side = 0;
    const bool sideGiven = keys.GetInt(sideKey, side);
    if (!sideGiven && HasWallShape() && other->HasWallShape()) {
        // An undo record holds only what changed: a link back to the same side of
        // another wall comes without its side. The other wall's end nearest this end it
        // is.
        const OutlinePoint* mine = outline.GetPrimaryPoints();
        const Vector& at = mine[end == 1 ? 0 : wallEndIndex].position;
        const OutlinePoint* theirs = other->outline.GetPrimaryPoints();
        side = theirs[0].position.Distance(at) <= theirs[other->wallEndIndex].position.Distance(at)
                   ? 1
                   : 2;
    }
    // The link is put back as the keys name it, as the wall stood when they were written.
    if (!LinkWith(other, end, side, false))
        theTrace().WriteFormat("Wall: link with wall %u refused; end left free", wanted);
}

bool Wall::ReadKeyData(KeyDataList& keys) {
    BaseSlab::ReadKeyData(keys);
    // The children were placed on the faces as the wall stood when they were read.
    const Vector normalOfChildren = outline.normal;
    const int count = outline.GetPrimaryCount();
    double value = 0.0;
    if (keys.GetDouble("wallEndIndex", value)) {
        if (std::isfinite(value) && value >= 1.0 && value <= count - 3) {
            wallEndIndex = static_cast<int32_t>(value);
        } else {
            theTrace().WriteFormat("Wall: end index %g does not fit %d nodes", value, count);
            if (count >= 4 && (wallEndIndex < 1 || wallEndIndex > count - 3))
                wallEndIndex = count / 2 - 1;
        }
    }
    if (keys.GetDouble("id", value)) {
        BaseControl* control = theControl();
        LinkedListObject* holder =
            control && value >= 0.0 && value <= static_cast<double>(UINT32_MAX)
                ? control->scene.FindByID(static_cast<uint32_t>(value))
                : nullptr;
        if (!std::isfinite(value) || value < 1.0 || value > static_cast<double>(UINT32_MAX)) {
            theTrace().WriteFormat("Wall: id %g is not a list id", value);
        } else if (holder && holder != this && dynamic_cast<Wall*>(holder)) {
            theTrace().WriteFormat("Wall: id %u is taken; the wall keeps its own", holder->GetID());
        } else {
            // Links name walls by these ids. An object made earlier in this session may
            // hold the id by chance (a floor read before the walls): it takes a new one,
            // which nothing refers to yet.
            if (holder && holder != this) holder->SetID(LinkedListObject::GetNextNodeId() + 1);
            SetID(static_cast<uint32_t>(value));
        }
    }
    keys.GetBool("linkable", linkable);
    keys.GetBool("shortSideDimension", shortSideDimension);
    // The nodes as the keys give them. Breaking or making a link below runs the joints of
    // the chain, which hold where the ends stood before these keys were read, and would
    // move this wall's ends back there.
    std::vector<Vector> readNodes;
    for (int i = 0; i < outline.GetPrimaryCount(); ++i)
        readNodes.push_back(outline.GetPrimaryPoints()[i].position);
    ReadLink(keys, 1, "linkedBeginId", "linkedBeginSide");
    ReadLink(keys, 2, "linkedEndId", "linkedEndSide");
    if (static_cast<int>(readNodes.size()) == outline.GetPrimaryCount()) {
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        for (size_t i = 0; i < readNodes.size(); ++i) nodes[i].position = readNodes[i];
        // The normal follows the nodes: a neighbour read before may have turned this wall
        // through a joint, and the normal written with the keys keeps six decimals, which
        // would tilt the openings of the children placed against it.
        outline.Refresh();
        outline.ComputeNormal();
    }
    // A wall that turned since its children were read puts them on its faces again: their
    // openings, and the wall's box over them, follow the wall as it now stands.
    if (!outline.normal.Equals(normalOfChildren)) {
        std::vector<SlabChildModel*> models;
        for (ChildWalk walk(*this); RenderableObject* child = walk.Next();)
            if (auto* model = dynamic_cast<SlabChildModel*>(child)) models.push_back(model);
        for (SlabChildModel* model : models) model->PlaceOnParent();
    }
    if (linkedBegin && beginPoint && HasWallShape()) {
        beginPoint->position.Set(outline.GetPrimaryPoints()[0].position);
        beginPoint->height = BeginHeight();
    }
    if (linkedEnd && endPoint && HasWallShape()) {
        endPoint->position.Set(outline.GetPrimaryPoints()[wallEndIndex].position);
        endPoint->height = EndHeight();
    }
    insideBeginBevel.ReadChild(keys, "insideBeginBevel");
    insideEndBevel.ReadChild(keys, "insideEndBevel");
    outsideBeginBevel.ReadChild(keys, "outsideBeginBevel");
    outsideEndBevel.ReadChild(keys, "outsideEndBevel");
    horizDimension.ReadKeyData(*keys.GetSublist("horizDimension"));
    verticalDimension.ReadKeyData(*keys.GetSublist("verticalDimension"));
    childDim.ReadKeyData(*keys.GetSublist("childDim"));
    placed = true;
    RecomputeBounds();
    // The joints stand where this wall's ends now are, and the neighbours' ends follow
    // them, with their mitres. An undo or redo reads the walls of an edit one after
    // another: a neighbour read first may have linked back to this wall where the edit
    // had left it, and only this wall's own ends say where the joint belongs.
    for (Wall* neighbour : {linkedBegin, linkedEnd}) {
        if (!neighbour) continue;
        neighbour->ApplyJoints();
        neighbour->RecomputeBounds();
    }
    return true;
}

// ---- Sizes --------------------------------------------------------------------------

void Wall::Rebuild() {
    UpdateLinkedPoints();
}

int Wall::SetSizeZ(double value) {
    if (!std::isfinite(value) || std::fabs(value) < 0.01 || value < 0.0) return -1;
    if (linkedBegin && linkedEnd) return -2;
    if (!HasWallShape()) return -3;
    Vector d = GetDirection();
    d.Normalize();
    if (d.Length() == 0.0) return -3;
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const int last = outline.GetPrimaryCount() - 1;
    const bool moveEnd = !linkedEnd;
    const int bottom = moveEnd ? wallEndIndex : 0;
    const int top = moveEnd ? wallEndIndex + 1 : last;
    const Vector savedBottom = nodes[bottom].position;
    const Vector savedTop = nodes[top].position;
    auto shift = [&](const Vector& by) {
        nodes = outline.GetPrimaryPoints();
        nodes[bottom].position.Add(by);
        nodes[top].position.Add(by);
        outline.Refresh();
        Rebuild();
    };
    const double sign = moveEnd ? 1.0 : -1.0;
    const Vector& from = moveEnd ? nodes[0].position : nodes[wallEndIndex].position;
    Vector target(from.x + sign * d.x * value, nodes[bottom].position.y,
                  from.z + sign * d.z * value);
    shift(Vector(target.x - nodes[bottom].position.x, 0.0, target.z - nodes[bottom].position.z));
    // A joint at the other end can make the wall longer than asked.
    if ((moveEnd ? linkedBegin : linkedEnd) && value < GetSizeZ()) {
        const double extra = value - GetSizeZ();
        shift(Vector(sign * d.x * extra, 0.0, sign * d.z * extra));
    }
    if (ChainIsValid()) return 0;
    nodes = outline.GetPrimaryPoints();
    nodes[bottom].position = savedBottom;
    nodes[top].position = savedTop;
    outline.Refresh();
    Rebuild();
    ChainIsValid();
    return -3;
}

int Wall::SetSizeY(double value) {
    if (!std::isfinite(value) || value < 0.01) return -1;
    if (!HasWallShape()) return -3;
    const double change = value - GetSizeY();
    auto raise = [&](double by) {
        OutlinePoint* nodes = outline.GetPrimaryPoints();
        for (int i = wallEndIndex + 1; i < outline.GetPrimaryCount(); ++i)
            nodes[i].position.y += by;
        outline.Refresh();
        Rebuild();
    };
    raise(change);
    if (ChainIsValid()) return 0;
    raise(-change);
    ChainIsValid();
    return -3;
}

int Wall::SetSizeX(double value) {
    if (!std::isfinite(value) || value < 0.01) return -1;
    const double old = thickness;
    SetThickness(value);
    Rebuild();
    if (IsPositionValid()) return 0;
    SetThickness(old);
    Rebuild();
    ChainIsValid();
    return -3;
}

void Wall::SetThickness(double value) {
    if (!std::isfinite(value)) {
        TraceWrite("Wall thickness refused: not a number");
        return;
    }
    BaseSlab::SetThickness(value);
    // The whole chain takes it, wall by wall outwards from this one.
    std::vector<Wall*> pending = {linkedBegin, linkedEnd};
    std::unordered_set<const Wall*> seen = {this};
    while (!pending.empty()) {
        Wall* wall = pending.back();
        pending.pop_back();
        if (!wall || !seen.insert(wall).second || wall->thickness == value) continue;
        // Inside an undoable edit of this wall, every wall the chain changes is recorded.
        const bool record = HasOpenStep() && !wall->HasOpenStep();
        if (record) wall->UndoableObject::BeginUndoStep();
        wall->BaseSlab::SetThickness(value);
        wall->RecomputeBounds();
        if (record) wall->UndoableObject::EndUndoStep();
        pending.push_back(wall->linkedBegin);
        pending.push_back(wall->linkedEnd);
    }
}

void Wall::OnOutlineTranslated(const Vector& offset) {
    for (Vector* bevel : {&insideBeginBevel, &insideEndBevel, &outsideBeginBevel, &outsideEndBevel})
        if (bevel->y != kUnsetBevel) bevel->Add(offset);
    if (!HasWallShape()) return;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    if (linkedBegin && beginPoint) beginPoint->position.Set(nodes[0].position);
    if (linkedEnd && endPoint) endPoint->position.Set(nodes[wallEndIndex].position);
}

void Wall::Translate(const Vector& offset) {
    outline.Translate(offset.x, offset.y, offset.z);
    TranslateChildren(offset);
    OnOutlineTranslated(offset);
    RecomputeBounds();
}

// ---- Defaults -----------------------------------------------------------------------

void Wall::CopyStateFrom(const BaseParameterState& from) {
    wallState.CopyFrom(from);
    BaseControl* control = theControl();
    if (control && &from == &control->wallState) {
        // New walls take the exterior or the interior settings.
        const WallState& defaults = control->wallState;
        static const int kExterior[6] = {9, 10, 11, 15, 16, 17};
        static const int kInterior[6] = {6, 7, 8, 12, 13, 14};
        const bool interior = defaults.GetBoolean(9);
        wallState.SetDouble(0, defaults.GetDouble(interior ? 10 : 9));
        for (int i = 0; i < 6; ++i)
            wallState.SetString(i,
                                defaults.GetString(interior ? kInterior[i] : kExterior[i]).c_str());
        if (interior) {
            Part* surfaces[3] = {&insideSurface, &outsideSurface, &edgeSurface};
            for (int s = 0; s < 3; ++s)
                surfaces[s]->material->SetRGB(defaults.GetInteger(9 + 3 * s) / 255.0,
                                              defaults.GetInteger(10 + 3 * s) / 255.0,
                                              defaults.GetInteger(11 + 3 * s) / 255.0);
        }
    }
    ApplyState();
}

void Wall::ApplyState() {
    if (HasWallShape() && !box.IsEmpty()) {
        const double change = wallState.GetDouble(5) - GetSizeY();
        if (change != 0.0 && std::isfinite(change)) {
            OutlinePoint* nodes = outline.GetPrimaryPoints();
            for (int i = wallEndIndex + 1; i < outline.GetPrimaryCount(); ++i)
                nodes[i].position.y += change;
            outline.Refresh();
        }
    }
    BaseSlab::ApplyState();
    Rebuild();
    ComputeBevels();
    RecomputeBounds();
}

void Wall::StoreSurfacesToState() {
    BaseSlab::StoreSurfacesToState();
    BaseControl* control = theControl();
    const double interiorThickness = control ? control->wallState.GetDouble(10) : 4.0;
    const BaseParameterState* saved = savedState;
    static const int kExterior[6] = {9, 10, 11, 15, 16, 17};
    static const int kInterior[6] = {6, 7, 8, 12, 13, 14};
    if (interiorThickness < thickness) {
        wallState.SetDouble(9, thickness);
        for (int i = 0; i < 6; ++i)
            wallState.SetString(kExterior[i], wallState.GetString(i).c_str());
        if (saved) {
            wallState.SetDouble(10, saved->GetDouble(10));
            for (int i : kInterior) wallState.SetString(i, saved->GetString(i).c_str());
        }
    } else {
        wallState.SetDouble(10, thickness);
        for (int i = 0; i < 9; ++i) wallState.SetInteger(9 + i, wallState.GetInteger(i));
        for (int i = 0; i < 6; ++i)
            wallState.SetString(kInterior[i], wallState.GetString(i).c_str());
        if (saved) {
            wallState.SetDouble(9, saved->GetDouble(9));
            for (int i : kExterior) wallState.SetString(i, saved->GetString(i).c_str());
        }
    }
    wallState.SetDouble(4, box.min.y);
}

void Wall::CommitState() {
    StoreSurfacesToState();
    if (savedState) savedState->CopyFrom(wallState);
}

// ---- Readouts -----------------------------------------------------------------------

void Wall::ShowLength() const {
    BaseControl* control = theControl();
    if (!control || !control->activeWindow) return;
    ShowLengthInStatusBar("Length : ", length, kNoSecondLength);
}
