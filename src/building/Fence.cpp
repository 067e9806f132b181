/*
 * Draws and edits a row of post models standing on an outline's nodes, with a second model
 * repeated as rails along the segments. The fence owns its two models; a shared style model is
 * copied, not taken over. Successful edits change the outline and end in Changed, which renews the
 * bounds through the virtual ComputeBounds. Keys carry outline, closed flag and models, and
 * reading leaves alone what the keys do not name. Drawing runs from the visibility tests to rails,
 * posts and handles, and the pick names pushed on the way tell which post or segment was hit.
 */
#include "building/Fence.h"

#include <GL/gl.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "geometry/ViewProjection.h"
#include "model/BaseModel.h"
#include "model/SceneView.h"
#include "platform/Menu.h"
#include "render/LightSource.h"
#include "render/Window.h"

namespace {

constexpr double kRadiansToDegrees = 57.29577951308;
// Pieces of one segment drawn at most; a longer segment shows its first ones.
constexpr int kMaxPiecesPerSegment = 10000;

bool IsFinite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Which of the control's two tables of shared style models holds `model`.
bool IsSharedModel(const BaseModel* model, int table) {
    BaseControl* control = theControl();
    if (!control || !model) return false;
    for (BaseModel* shared : control->fenceModels[table])
        if (shared == model) return true;
    return false;
}

void DropModel(BaseModel* model) {
    if (model) model->ReleaseModel();
}

}  // namespace

Fence::Fence() {
    // DuplicateInto crosses the fence's run with this upright normal to find the sideways
    // direction of a copy.
    outline.SetNormal(Vector(0, 1, 0));
    BaseControl* control = theControl();
    if (!control) return;
    const int style = control->fenceState.GetInteger(0);
    // A style outside the tables leaves the fence without models; the drawing code accepts null
    // for both.
    if (style < 0 || style >= BaseControl::kFenceStyles) return;
    if (control->fenceModels[0][style]) SetPostModel(control->fenceModels[0][style]);
    if (control->fenceModels[1][style]) SetBetweenPostModel(control->fenceModels[1][style]);
}

Fence::~Fence() {
    // A step still open is cancelled first, while the models are still there.
    if (HasOpenStep()) CancelUndoStep();
    DropModel(postModel);
    DropModel(betweenPostModel);
}

// ---- Models ---------------------------------------------------------------------------

void Fence::SetModel(BaseModel*& slot, BaseModel* model, int table) {
    RenderLockScope lock;
    // A shared model stays with the control's table. Its keys are written out and read into a
    // model of the fence's own, so later changes to this fence do not reach other fences of the
    // style.
    if (model && IsSharedModel(model, table)) {
        if (!slot) slot = new BaseModel;
        model->WriteKeyData();
        // The written element now belongs to this scope and is freed at its end.
        std::unique_ptr<KeyDataSublist> element(model->TakeWrittenElement());
        if (element) {
            KeyDataList& keys = *element->GetChildren();
            slot->ReadKeyData(keys);
            // The information block is taken out and freed here. SharedEmpty is the common answer
            // for a missing list and must not be deleted.
            KeyDataList* information = keys.TakeSublist("ObjectInformation");
            if (information != KeyDataList::SharedEmpty()) delete information;
        }
        if (model->GetURL()[0])
            slot->StartDownload(model->GetURL(), model->DecompressedFileNow().c_str(), false);
    } else if (model != slot) {
        // Any other model is taken over as it is and the old one released; null simply empties the
        // slot. Setting the model already in the slot skips this, since it would release the very
        // model being kept.
        DropModel(slot);
        slot = model;
    }
    Changed();
}

void Fence::SetPostModel(BaseModel* model) {
    SetModel(postModel, model, 0);
}

void Fence::SetBetweenPostModel(BaseModel* model) {
    SetModel(betweenPostModel, model, 1);
}

// To be called after any change to nodes or models, or the box goes stale. ComputeBounds is
// virtual, so a derived fence measures itself its own way.
void Fence::Changed() {
    ComputeBounds();
    FlagOverlappingLights();
}

void Fence::ComputeBounds() {
    const int count = outline.GetPrimaryCount();
    if (count < 1) return;
    const OutlinePoint* n = outline.GetPrimaryPoints();
    box.min = box.max = n[0].position;
    for (int i = 1; i < count; ++i) ExtendMinMax(box.min, box.max, n[i].position);
    const double base = n[0].position.y;
    for (BaseModel* model : {postModel, betweenPostModel}) {
        if (!model) continue;
        const BoundingBox& b = model->GetBoundingBox();
        if (b.IsEmpty()) continue;
        // Model boxes are relative to the node, so their top is lifted by the first node's height:
        // a foot at 20 and a model top at 90 take the box up to at least 110.
        ExtendMinMax(box.min, box.max, Vector(b.max.x, b.max.y + base, b.max.z));
    }
}

double Fence::GetHandleHeight() const {
    if (!postModel) return 0.0;
    const BoundingBox& b = postModel->GetBoundingBox();
    // Half the post's top, so a post reaching 90 gets its handles at 45. DrawHandles adds this to
    // the node heights.
    return b.IsEmpty() ? 0.0 : b.max.y * 0.5;
}

int Fence::SegmentCount() const {
    const int n = outline.GetPrimaryCount();
    if (n < 2) return 0;
    // Four nodes give three segments when open and four when closed. Two nodes give one either
    // way, as the way back would cover the same line.
    return closed && n > 2 ? n : n - 1;
}

// Splits a segment into full rail pieces and a remainder: length 250 with piece 80 gives whole = 3
// and cut = 10. Invalid or non-positive lengths give 0 for both.
void Fence::RailPieces(double length, double piece, int& whole, double& cut) {
    whole = 0;
    cut = 0.0;
    // A rail without length never reaches the end of a segment: it draws nothing.
    if (!(piece > 0.0) || !std::isfinite(piece) || !(length > 0.0) || !std::isfinite(length))
        return;
    const double pieces = std::floor(length / piece);
    // The quotient is compared as a double before the cast, so a huge one cannot overflow the int.
    // At the limit the cut is 0, because the rest of the segment may be far longer than one piece.
    whole = pieces > kMaxPiecesPerSegment ? kMaxPiecesPerSegment : static_cast<int>(pieces);
    cut = whole < kMaxPiecesPerSegment ? length - whole * piece : 0.0;
    // Clears the rounding residue of a segment that divides evenly, including a slightly negative
    // one.
    if (cut < 1e-9) cut = 0.0;
}

// ---- Editing ----------------------------------------------------------------------------

OutlinePoint* Fence::InsertPostAt(Vector p) {
    if (IsLocked() || !IsFinite(p)) return nullptr;
    // A new post takes the first post's height, which keeps the fence level whatever the point was
    // picked on.
    if (outline.GetPrimaryCount() > 0) p.y = outline.GetPrimaryPoints()[0].position.y;
    OutlinePoint* node = nullptr;
    const int before = outline.GetPrimaryCount();
    if (closed || before < 2) {
        node = outline.InsertPointOnNearestEdge(p, false);
    } else {
        // An open fence has no run from its last post back to its first: the post goes
        // on the segment it lengthens least, between that segment's two posts.
        const OutlinePoint* n = outline.GetPrimaryPoints();
        int index = 1;
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i + 1 < before; ++i) {
            // The detour is what the segment grows by if the post goes there. For posts at x = 0,
            // 100 and 200 and a point at x = 150, z = 10, the first segment grows by about 101 and
            // the second by about 2, so the post gets index 2.
            const double detour = n[i].position.Distance(p) + n[i + 1].position.Distance(p) -
                                  n[i].position.Distance(n[i + 1].position);
            if (detour < best) {
                best = detour;
                index = i + 1;
            }
        }
        node = outline.InsertPoint(p, index, false);
    }
    if (!node) return nullptr;
    const int index = outline.IndexOfPrimary(node);
    const int count = outline.GetPrimaryCount();
    // A post placed almost on the line between its neighbours is moved exactly onto it, so a
    // straight run stays straight. For neighbours at x = 0 and 200 and a post at x = 150, z = 1, t
    // is 0.75 and q is (150, 0, 0) at ground height 0; the post moves there if the distance of 1
    // is below kLineSnap. The indexes wrap, so the first node's predecessor is the last.
    if (count >= 3 && index >= 0) {
        const Vector a = outline.GetPrimaryPoints()[(index + count - 1) % count].position;
        const Vector b = outline.GetPrimaryPoints()[(index + 1) % count].position;
        Vector& n = outline.GetPrimaryPoints()[index].position;
        const double length2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                               (b.z - a.z) * (b.z - a.z);
        if (length2 > 0.0) {
            const double t = ((b.x - a.x) * (n.x - a.x) + (b.z - a.z) * (n.z - a.z)) / length2;
            const Vector q(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
            if (n.Distance(q) < kLineSnap) n = q;
        }
        // The position was written straight into the node, so the outline has to catch up.
        outline.Refresh();
    }
    Changed();
    return &outline.GetPrimaryPoints()[index];
}

// Finds the point under a pixel of the main view, first from what is drawn there and then from the
// current floor's plane. On false, out is left untouched.
bool Fence::GroundUnder(int x, int y, Vector& out) {
    BaseControl* control = theControl();
    auto* main = control ? dynamic_cast<Window*>(control->GetMainView()) : nullptr;
    if (!main) return false;
    Vector p;
    main->GetUnderCursor(x, y, p);
    if (p.w < 1.0 && IsFinite(p)) {
        out = Vector(p.x, p.y, p.z);
        return true;
    }
    // Nothing drawn under the pixel: the floor being worked on.
    p = main->ScreenToHeightPlane(x, y, control->GetCurrentFloorElevation());
    if (Window::IsNoIntersection(p) || !IsFinite(p)) return false;
    out = p;
    return true;
}

OutlinePoint* Fence::InsertPost(const ViewProjection& view, int x, int y) {
    if (IsLocked()) return nullptr;
    (void)view;
    // The point comes from the main view, whichever view is passed in.
    Vector p;
    if (!GroundUnder(x, y, p)) return nullptr;
    return InsertPostAt(p);
}

bool Fence::DeletePost(OutlinePoint* node) {
    if (IsLocked() || !outline.DeletePoint(node)) return false;
    Changed();
    return true;
}

void Fence::CloseCircuit() {
    // The last node is given up and the ring closes from the one before it: A, B, C, D becomes the
    // triangle A, B, C with three segments. With three nodes or fewer only two would be left, so
    // nothing happens.
    if (outline.GetPrimaryCount() <= 3) return;
    outline.DeletePoint(&outline.GetPrimaryPoints()[outline.GetPrimaryCount() - 1]);
    closed = 1;
    Changed();
}

void Fence::MoveWhole(const ViewProjection& view, int x1, int y1, int x2, int y2) {
    if (IsLocked()) return;
    const Vector a = outline.ScreenToPlane(view, x1, y1);
    const Vector b = outline.ScreenToPlane(view, x2, y2);
    if (!IsFinite(a) || !IsFinite(b) || a.x == Outline::kNoIntersection ||
        b.x == Outline::kNoIntersection)
        return;
    // The fence moves from the second pixel to the first, so x1, y1 is where the pointer is now.
    // The height stays, and a pixel that misses the outline's plane cancels the move.
    outline.Translate(a.x - b.x, 0.0, a.z - b.z);
    Changed();
}

OutlinePoint* Fence::DragEdge(const ViewProjection& view, int x1, int y1, int x2, int y2,
                              OutlinePoint* node) {
    if (IsLocked()) return node;
    const int count = outline.GetPrimaryCount();
    const int index = outline.IndexOfPrimary(node);
    if (index < 0 || count < 2) return node;
    // With two posts the only edge is the fence itself, so all of it moves.
    if (count == 2) {
        MoveWhole(view, x1, y1, x2, y2);
        return &outline.GetPrimaryPoints()[index];
    }
    OutlinePoint* n = outline.GetPrimaryPoints();
    const bool first = index == 0;
    // The edge starting at node count - 2 is the last one of an open fence, as the last node
    // starts no segment.
    const bool last = index == count - 2;
    if (closed || (!first && !last)) {
        OutlinePoint* moved = outline.DragEdge(view, x1, y1, x2, y2, node,
                                               outline.GetNextPoint(node, true), false);
        Changed();
        // The pointer is looked up again by index, so the caller does not go on with one from
        // before the edit.
        return moved ? moved : &outline.GetPrimaryPoints()[index];
    }
    // The first or last edge of an open fence slides along its neighbour.
    Vector u = first ? n[1].position : n[count - 2].position;
    // The direction runs along the neighbouring edge towards the dragged one. For nodes (0, 0),
    // (100, 0), (100, 50) in x and z, dragging the first edge gives u = (0, -1); a pointer move of
    // (30, -20) then has along = 20, and both nodes shift by (0, -20).
    u.Subtract(first ? n[2].position : n[count - 3].position);
    u.y = 0.0;
    u.Normalize();
    const Vector a = outline.ScreenToPlane(view, x1, y1);
    const Vector b = outline.ScreenToPlane(view, x2, y2);
    // Coinciding neighbour nodes can leave u without a finite direction; the test keeps that out
    // of the node positions.
    if (!IsFinite(a) || !IsFinite(b) || a.x == Outline::kNoIntersection ||
        b.x == Outline::kNoIntersection || !IsFinite(u))
        return node;
    const Vector m(a.x - b.x, 0.0, a.z - b.z);
    const double along = m.Dot(u);
    const Vector s(u.x * along, 0.0, u.z * along);
    n[index].position.Add(s);
    n[index + 1].position.Add(s);
    outline.Refresh();
    // A slide that makes the outline cross itself is taken back in full, and the bounds then need
    // no renewal.
    if (!outline.IsSimple()) {
        n = outline.GetPrimaryPoints();
        n[index].position.Subtract(s);
        n[index + 1].position.Subtract(s);
        outline.Refresh();
    } else {
        Changed();
    }
    return &outline.GetPrimaryPoints()[index];
}

void Fence::Translate(const Vector& offset) {
    // No lock test here, unlike in the mouse edits; callers that must respect the lock ask first.
    outline.Translate(offset.x, offset.y, offset.z);
    Changed();
}

void Fence::MoveBy(const Vector& offset) {
    Translate(offset);
}

void Fence::BeginMoveRecord() {
    if (outline.GetPrimaryCount() == 0) return;
    // Holds the first node's position while the move runs and its offset afterwards: a node going
    // from x = 10 to x = 25 leaves 15 in moveRecord and offsetBase. The first node must stay the
    // same one in between.
    moveRecord = outline.GetPrimaryPoints()[0].position;
    moveRecording = true;
}

void Fence::EndMoveRecord() {
    if (!moveRecording || outline.GetPrimaryCount() == 0) return;
    Vector now = outline.GetPrimaryPoints()[0].position;
    now.Subtract(moveRecord);
    moveRecord = now;
    offsetBase = now;
    moveRecording = false;
}

// ---- Menu, copies -------------------------------------------------------------------

void Fence::BuildPropertyMenu(platform::Menu& menu) {
    AppendMenuItems(menu);
}

bool Fence::ProcessPropertyMenu(uint32_t id) {
    if (UndoableObject::ProcessPropertyMenu(id)) return true;
    if (id == 104) {
        BaseControl* control = theControl();
        if (!control) return true;
        RenderLockScope lock(control);
        // Handles are released before the fence leaves the scene, and the render lock is held
        // throughout. Queuing the fence for deletion is the last thing done with it.
        control->ReleaseHandles();
        if (RemoveFromList(control->scene)) {
            EndUndoStep();
            control->RebuildDisplayData();
            // The render thread destroys it on its turn.
            control->deletedObjects.Append(this);
        }
        return true;
    }
    return TopLevelObject::OnCommand(id);
}

RenderableObject* Fence::Clone() {
    return Clone(false, false);
}

Fence* Fence::Clone(bool withOffset, bool addToScene) {
    RenderLockScope lock;
    // Beside the original: a post's width and a little more.
    double offset = 0.0;
    if (withOffset) {
        // A post 10 wide gives an offset of 13; without a post, or with a width that is not
        // finite, it stays 3.
        offset = 3.0;
        if (postModel) {
            const BoundingBox& box = postModel->GetBoundingBox();
            if (std::isfinite(box.max.x - box.min.x)) offset += box.max.x - box.min.x;
        }
    }
    return DuplicateInto(new Fence, offset, addToScene);
}

// Fills dup from this fence, moves it aside and hands it back. When it is not added to the scene,
// the caller has to take care of it. An offset of 0 leaves the copy on top of the original.
Fence* Fence::DuplicateInto(Fence* dup, double offset, bool addToScene) {
    if (!PRECONDITION(dup != nullptr, "Null duplicate ptr passed in")) return nullptr;
    RenderLockScope lock;
    RestoreInto(*dup, true, false);
    const int count = outline.GetPrimaryCount();
    if (offset != 0.0 && count == 1) {
        // A single post has no run to step aside from: the copy goes along x.
        dup->MoveBy(Vector(offset, 0.0, 0.0));
    } else if (offset != 0.0 && count >= 2) {
        const OutlinePoint* n = outline.GetPrimaryPoints();
        if (count > 2) {
            double low = n[0].position.x, high = low;
            for (int i = 1; i < count; ++i) {
                low = std::fmin(low, n[i].position.x);
                high = std::fmax(high, n[i].position.x);
            }
            // With more than two posts the copy also has to clear the fence's extent in x: posts
            // from x = 0 to 200 and an offset of 13 make a step of 213.
            offset += high - low;
        }
        Vector d = n[0].position;
        d.Subtract(n[count - 1].position);
        d.Normalize();
        Vector across;
        across.Cross(d, outline.normal);
        across.Scale(offset);
        // A ring whose first and last posts coincide may give no finite direction; the copy then
        // stays in place.
        if (IsFinite(across)) dup->MoveBy(across);
    }
    BaseControl* control = theControl();
    if (addToScene && control) control->scene.Append(dup);
    return dup;
}

// ---- Keys -----------------------------------------------------------------------------

void Fence::WriteKeyData() {
    delete element;
    // ElementName is virtual, so a derived fence is saved under its own element name.
    element = new KeyDataSublist(ElementName());
    KeyDataList& keys = *element->GetChildren();
    outline.Save(keys, "fenceOutline");
    keys.AddDouble("isClosedCircuit", closed ? 1.0 : 0.0);
    keys.AddDouble("transactionObjectId", GetObjectId());
    KeyDataList* parts = keys.AddSublist("fencePartsList");
    auto addModel = [parts](BaseModel* model, bool between) {
        if (!model) return;
        model->WriteKeyData();
        KeyDataSublist* written = model->TakeWrittenElement();
        if (!written) return;
        // LoadParts tells the two models apart by this mark alone; the post is written without
        // one.
        if (between) written->GetChildren()->AddString("betweenPost", "yes");
        parts->Add(written);
    };
    addModel(betweenPostModel, true);
    addModel(postModel, false);
    keys.AddDouble("Locked", IsLocked() ? 1.0 : 0.0);
}

void Fence::LoadParts(KeyDataList& list) {
    BaseControl* control = theControl();
    // With no running control the models are asked to load at once.
    const bool now = !control || !control->IsRunning();
    for (BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
        // Only sublists pass, which the cast on the next line relies on.
        if (m->IsElement()) continue;
        KeyDataList& keys = *static_cast<KeyDataSublist*>(m)->GetChildren();
        if (keys.IsEmpty()) continue;
        const char* between = keys.GetString("betweenPost");
        const bool rail = between && strcasecmp(between, "yes") == 0;
        // A URL means a whole model; without one the entry changes the model already in place, and
        // is skipped if there is none.
        if (!keys.GetString("URL")) {
            // Only what an edit of the model changed (its materials, from the undo list):
            // the model the fence has takes it.
            if (BaseModel* model = rail ? betweenPostModel : postModel) {
                model->ReadKeyData(keys);
                Changed();
            }
            continue;
        }
        auto* model = new BaseModel;
        model->LoadDecompressedFile(keys, now);
        // The setter takes the new model over, releases the one before and renews the bounds.
        if (rail)
            SetBetweenPostModel(model);
        else
            SetPostModel(model);
    }
}

bool Fence::ReadKeyData(KeyDataList& keys) {
    if (keys.GetSublist("fenceOutline") != KeyDataList::SharedEmpty())
        outline.Load(keys, "fenceOutline");
    bool flag = closed != 0;
    // flag starts from the present state, so a missing key changes nothing.
    if (keys.GetBool("isClosedCircuit", flag)) closed = flag ? 1 : 0;
    KeyDataList* parts = keys.GetSublist("fencePartsList");
    if (parts && !parts->IsEmpty()) LoadParts(*parts);
    bool lockedFlag = IsLocked();
    if (keys.GetBool("locked", lockedFlag)) SetLocked(lockedFlag);
    double id = 0.0;
    // A double outside the range of the unsigned id has no defined conversion, so such values, NaN
    // and negatives are ignored.
    if (keys.GetDouble("transactionObjectId", id) && std::isfinite(id) && id >= 0.0 &&
        id <= static_cast<double>(UINT32_MAX))
        SetObjectId(static_cast<TransactionId>(id));
    LoadInformation(keys);
    Changed();
    return true;
}

void Fence::WriteObjectInformation(std::string& buffer) {
    char head[128];
    std::snprintf(head, sizeof head, "<fence postCount=\"%i\" length=\"%f\">",
                  outline.GetPrimaryCount(), outline.GetPerimeter(false));
    buffer += head;
    // Both tags are written even without a model, which keeps the structure the same for every
    // fence.
    buffer += "<post>";
    if (postModel) postModel->WriteObjectInformation(buffer);
    buffer += "</post><betweenPost>";
    if (betweenPostModel) betweenPostModel->WriteObjectInformation(buffer);
    buffer += "</betweenPost></fence>";
}

// ---- Drawing ---------------------------------------------------------------------------

bool Fence::IsShownInCurrentView() {
    if (!IsVisible()) {
        // Both flags are cleared so that an invisible fence does not keep the values of an earlier
        // frame.
        drawn = 0;
        shownInView = 0;
        return false;
    }
    return RenderableObject::IsShownInCurrentView();
}

void Fence::RenderPost(int i) {
    // A style without a post model draws its rails alone; drawn every frame, this is no
    // failure to report.
    if (!postModel) return;
    if (i < 0 || i >= outline.GetPrimaryCount()) return;
    OutlinePoint& node = outline.GetPrimaryPoints()[i];
    // The node's pick name lets a hit on the model be traced to its post. Names and matrices must
    // be popped in balance, since Render goes straight on to the next post.
    glPushName(node.GetPickName());
    glPushMatrix();
    glTranslated(node.position.x, node.position.y, node.position.z);
    postModel->Render();
    glPopMatrix();
    glPopName();
}

// Draws a box over the first length units of the rail model, with the model's own height and
// depth. It needs a rail model, which RenderRails has checked, and both stencil passes have to use
// the same length so that every marked pixel is cleared again.
void Fence::DrawClipBox(double length) {
    const BoundingBox& b = betweenPostModel->GetBoundingBox();
    const double x0 = b.min.x, x1 = b.min.x + length;
    glBegin(GL_QUAD_STRIP);
    glVertex3d(x0, b.min.y, b.min.z);
    glVertex3d(x1, b.min.y, b.min.z);
    glVertex3d(x0, b.max.y, b.min.z);
    glVertex3d(x1, b.max.y, b.min.z);
    glVertex3d(x0, b.max.y, b.max.z);
    glVertex3d(x1, b.max.y, b.max.z);
    glVertex3d(x0, b.min.y, b.max.z);
    glVertex3d(x1, b.min.y, b.max.z);
    glVertex3d(x0, b.min.y, b.min.z);
    glVertex3d(x1, b.min.y, b.min.z);
    glEnd();
    glBegin(GL_QUADS);
    glVertex3d(x0, b.min.y, b.min.z);
    glVertex3d(x0, b.max.y, b.min.z);
    glVertex3d(x0, b.max.y, b.max.z);
    glVertex3d(x0, b.min.y, b.max.z);
    glEnd();
}

void Fence::RenderRails() {
    if (!betweenPostModel) return;
    const BoundingBox& b = betweenPostModel->GetBoundingBox();
    if (b.IsEmpty()) return;
    const double piece = b.max.x - b.min.x;
    BaseControl* control = theControl();
    auto* window = control ? dynamic_cast<Window*>(control->GetCurrentView()) : nullptr;
    const bool picking = window && window->viewFlags.GetBoolean(3);
    // The stencil test in force is read, or replaced by the window's layer test, so that a cut
    // rail shows only where a full one would.
    GLint function = GL_ALWAYS, reference = 0, valueMask = 0;
    glGetIntegerv(GL_STENCIL_FUNC, &function);
    glGetIntegerv(GL_STENCIL_REF, &reference);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &valueMask);
    if (window && (window->frameCounters[0] < 1 || window->frameCounters[0] != window->layerCounter)) {
        function = GL_EQUAL;
        reference = window->layerCounter;
        valueMask = 3;
    }
    // Bit 0x10 marks the clip area on top of the reference value; with a mask of 3 the comparison
    // does not see it.
    const GLint clipReference = reference | 0x10;
    const int count = outline.GetPrimaryCount();
    OutlinePoint* n = outline.GetPrimaryPoints();
    for (int s = 0; s < SegmentCount(); ++s) {
        const Vector& a = n[s].position;
        const Vector& e = n[(s + 1) % count].position;
        // The model runs along x and is turned into the segment. A segment towards +z has the
        // angle 90, and the negated rotation about y takes +x to +z.
        double angle = std::atan2(e.z - a.z, e.x - a.x) * kRadiansToDegrees;
        if (std::fabs(e.z - a.z) < 0.001) angle = e.x > a.x ? 0.0 : 180.0;
        glPushMatrix();
        glTranslated(a.x, a.y, a.z);
        glRotated(-angle, 0.0, 1.0, 0.0);
        // Edge name and then node name, the same pair that DrawHandles pushes for the midpoint
        // handle, so rail and handle report the same segment.
        glPushName(n[s].edge->GetPickName());
        glPushName(n[s].GetPickName());
        int whole = 0;
        double cut = 0.0;
        RailPieces(a.Distance(e), piece, whole, cut);
        for (int i = 0; i < whole; ++i) {
            betweenPostModel->Render();
            // Each step leaves the matrix at the end of the piece drawn, where the cut piece then
            // starts.
            glTranslated(piece, 0.0, 0.0);
        }
        if (cut > 0.0) {
            if (picking) {
                // Picking skips the stencil work and shifts a full piece back to end at the post:
                // with piece 80 and cut 10 it moves back by 70 and overlaps the piece before.
                glTranslated(-(piece - cut), 0.0, 0.0);
                betweenPostModel->Render();
            } else {
                glPushAttrib(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                             GL_ENABLE_BIT);
                glDisable(GL_ALPHA_TEST);
                // First pass: colour and depth writes are off, and the box only sets bit 0x10
                // where stencil and depth tests pass.
                glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
                glStencilMask(0x10);
                glEnable(GL_STENCIL_TEST);
                glDepthMask(GL_FALSE);
                glStencilFunc(function, clipReference, valueMask);
                glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
                DrawClipBox(cut);
                glPopAttrib();
                glPushAttrib(GL_STENCIL_BUFFER_BIT | GL_ENABLE_BIT);
                glEnable(GL_STENCIL_TEST);
                // Second pass: the full rail model is drawn, but only marked pixels take it, so it
                // ends at the cut.
                glStencilFunc(GL_EQUAL, clipReference, 0x10);
                betweenPostModel->Render();
                glPopAttrib();
                glPushAttrib(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                             GL_ENABLE_BIT);
                glEnable(GL_STENCIL_TEST);
                // Third pass: the bit is set back to 0 over the whole box whatever the depth, as
                // the rail just drawn may now lie in front. A leftover mark would let the next cut
                // rail show outside its own box.
                glStencilFunc(GL_ALWAYS, 0, 0x10);
                glStencilMask(0x10);
                glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
                glDisable(GL_ALPHA_TEST);
                glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
                glDepthFunc(GL_ALWAYS);
                glDepthMask(GL_FALSE);
                DrawClipBox(cut);
                glPopAttrib();
            }
        }
        glPopName();
        glPopName();
        glPopMatrix();
    }
}

void Fence::DrawHandles() {
    if (!selected) return;
    BaseControl* control = theControl();
    if (!control) return;
    if (IsLocked()) {
        if (control->activeWindow)
            control->activeWindow->statusBar1.SetText(control->LoadResourceString(246).c_str(),
                                                      false);
        return;
    }
    // Past this point the handles are drawn: red spheres on the nodes, blue ones on the segment
    // midpoints. An open fence of three posts gets three red and two blue, a closed one three of
    // each.
    if (control->globalState.GetBoolean(15)) return;
    const int count = outline.GetPrimaryCount();
    OutlinePoint* n = outline.GetPrimaryPoints();
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    // Lifts all the handles at once; a derived fence changes the height through GetHandleHeight.
    glTranslated(0.0, GetHandleHeight(), 0.0);
    for (int i = 0; i < count; ++i) {
        glColor4d(1.0, 0.0, 0.0, 0.5);
        glPushName(n[i].GetPickName());
        glPushMatrix();
        glTranslated(n[i].position.x, n[i].position.y, n[i].position.z);
        control->DrawSelectionSphere(kHandleRadius);
        glPopMatrix();
        glPopName();
        if (!closed && i == count - 1) continue;
        const Vector m = n[i].position.Midpoint(n[(i + 1) % count].position);
        glColor4d(0.0, 0.0, 1.0, 0.5);
        glPushName(n[i].edge->GetPickName());
        glPushName(n[i].GetPickName());
        glPushMatrix();
        glTranslated(m.x, m.y, m.z);
        control->DrawSelectionSphere(kHandleRadius);
        glPopMatrix();
        glPopName();
        glPopName();
    }
    glPopMatrix();
    glPopAttrib();
}

void Fence::Render() {
    BaseControl* control = theControl();
    SceneView* view = control ? control->GetCurrentView() : nullptr;
    // Runs before the other tests because it also renews the drawn flags.
    if (!IsShownInCurrentView()) return;
    if (IsVisibleInCurrentWindow()) return;
    if (view && view->GetRenderState().GetBoolean(9)) return;
    SetStencilForSelection();
    // Replaces the top of the name stack with the fence's own name; the names of posts and
    // segments are pushed above it.
    glLoadName(GetPickName());
    // Lives until the end of the method, so it covers rails, posts and handles alike.
    ProjectedLightScope light;
    RenderRails();
    // Every node's post: a column draws its own there.
    for (int i = 0; i < outline.GetPrimaryCount(); ++i) RenderPost(i);
    DrawHandles();
}
