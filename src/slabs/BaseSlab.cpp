/*
 * Holds a slab's outline, its two faces, three surface materials and five child lists, and carries
 * edits, selection, drawing handles and key data across them. Most work starts at the outline: its
 * corner count sizes the face point arrays, the bounds are worked out from those points, and the
 * children are then moved or checked to match. Loading takes that path in ReadKeyData, which hands
 * each child entry to ReadChildEntry and ends by working out the bounds again. Surface settings
 * travel between the materials and the parameter state by fixed indices, so ApplyState and
 * StoreSurfacesToState must agree on them.
 */
#include "slabs/BaseSlab.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/BaseParameterState.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "foundation/Transaction.h"
#include "interaction/MouseHandler.h"
#include "model/SceneView.h"
#include "platform/GLContext.h"
#include "render/Bitmap.h"
#include "render/Window.h"
#include "slabs/Dormer.h"
#include "model/BaseModel.h"
#include "slabs/InSlabObject.h"
#include "slabs/OnSlabObject.h"
#include "slabs/SlabChild.h"
#include "slabs/SlabCovering.h"
#include "slabs/SlabHole.h"
#include "slabs/ShaftHole.h"
#include "slabs/Skylight.h"
#include "slabs/SlabMolding.h"

namespace {

// Matched without regard to case, both as an element directly in "childList" and as an element
// inside one of its entries.
constexpr const char* kRemovedIdKey = "removedTransactionId";
constexpr const char* kIdKey = "transactionObjectId";
constexpr const char* kInformationKey = "ObjectInformation";
// Added to half the thickness to place a covering clear of the face: a slab 6 thick puts its
// coverings at 3 + 0.25 = 3.25.
constexpr double kCoveringGap = 0.25;

// The kinds of child a "childList" entry may hold, in the order they are tested.
enum class ChildKind {
    kOnSlab,
    kInSlab,
    kAsymmetric,
    kSkylight,
    kCovering,
    kDormer,
    kShaftHole,
    kHole,
    kMolding,
    kNone
};

// Ties a kind to the keyword that marks it in an entry; the keyword also names the kind in the
// trace when no child can be made.
struct ChildKindName {
    ChildKind kind;
    const char* keyword;
};

// Order decides when an entry says "yes" to more than one keyword: one with both "inslab" and
// "skylight" is read as an in-slab object, because that row comes first.
constexpr ChildKindName kChildKinds[] = {
    {ChildKind::kOnSlab, "onslab"},         {ChildKind::kInSlab, "inslab"},
    {ChildKind::kAsymmetric, "asymmetric"}, {ChildKind::kSkylight, "skylight"},
    {ChildKind::kCovering, "covering"},     {ChildKind::kDormer, "dormer"},
    {ChildKind::kShaftHole, "ShaftHole"},   {ChildKind::kHole, "hole"},
    {ChildKind::kMolding, "slabMolding"},
};

// The kind named by the first keyword of the table whose value is "yes" in any case.
ChildKindName FindChildKind(const KeyDataList& entry) {
    for (const ChildKindName& k : kChildKinds) {
        const char* value = entry.GetString(k.keyword);
        // A keyword that is absent, or present with another value such as "no", leaves the search
        // going.
        if (value && strcasecmp(value, "yes") == 0) return k;
    }
    // The keyword is an empty string rather than null, so it can be used as text without a test.
    return {ChildKind::kNone, ""};
}

// A new, empty child of the kind. Each kind of child is made here once its class is part
// of the editor; until then an entry of that kind cannot be read back.
RenderableObject* MakeChild(ChildKind kind) {
    // The caller owns the child until a list takes it, and must test for null: the nothrow kinds
    // give null when memory runs out.
    switch (kind) {
        case ChildKind::kHole:
            return new (std::nothrow) SlabHole(false);
        case ChildKind::kCovering:
            return new (std::nothrow) SlabCovering(true);
        case ChildKind::kMolding:
            // The plan's "paramSurface" brings the material.
            return new SlabMolding(true);
        case ChildKind::kOnSlab:
            return MakeOnSlabObject();
        case ChildKind::kInSlab:
            return MakeInSlabObject();
        case ChildKind::kAsymmetric:
            return MakeAsymmetricSlabObject();
        case ChildKind::kSkylight:
            return MakeSkylight();
        case ChildKind::kShaftHole:
            return new (std::nothrow) ShaftHole;
        case ChildKind::kDormer:
            return MakeDormer();
        default:
            return nullptr;
    }
}

// A transaction id read from key data: a whole number in the id range.
bool ReadTransactionId(const KeyDataList& keys, const char* key, TransactionId& id) {
    double value = 0.0;
    if (!keys.GetDouble(key, value)) return false;
    // Tested before the cast, since converting a NaN or an out-of-range double to an integer is
    // undefined. The upper bound also shuts out kNoTransactionId itself, so a successful read
    // can't yield the "no id" value. On failure the caller's id keeps what it held.
    if (!std::isfinite(value) || value < 0.0 || value >= static_cast<double>(kNoTransactionId)) {
        theTrace().WriteFormat("Slab: %s %g is not an object id", key, value);
        return false;
    }
    id = static_cast<TransactionId>(value);
    return true;
}

// Null for a null node and for a list member that is no SlabChild, so walks can pass over such
// members with one test.
SlabChild* AsChild(LinkedListObject* node) {
    return dynamic_cast<SlabChild*>(node);
}

RenderableObject* AsRenderable(LinkedListObject* node) {
    return dynamic_cast<RenderableObject*>(node);
}

// The first object of the list with that transaction id.
RenderableObject* FindInList(const LinkedList& list, TransactionId id) {
    RenderableObject* found = nullptr;
    // The lock covers the search alone. The object found stays in the list; the caller borrows the
    // pointer and must take it out of the list before deleting it.
    list.Lock();
    for (LinkedListObject* node = list.GetHead(); node && !found; node = node->GetNext()) {
        auto* object = dynamic_cast<UndoableObject*>(node);
        if (object && object->GetObjectId() == id) found = object;
    }
    list.Unlock();
    return found;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// The three parts point into the slab's own material array, in the order inside, outside, edge.
// Code that goes through a part and code that indexes the array therefore change the same
// material.
BaseSlab::BaseSlab() {
    insideSurface.material = &surfaceMaterials[0];
    outsideSurface.material = &surfaceMaterials[1];
    edgeSurface.material = &surfaceMaterials[2];
}

// The child lists delete their members here, so a child that is to outlive the slab must be taken
// out of its list first.
BaseSlab::~BaseSlab() {
    facePointsA.reset();
    facePointsB.reset();
    facePointCount = 0;
    holeList.DeleteAll();
    coveringList.DeleteAll();
    onSlabList.DeleteAll();
    inSlabList.DeleteAll();
    moldingList.DeleteAll();
    // Display lists can be deleted only with a GL context current on this thread; without one the
    // calls are skipped.
    if (platform::GLContext::IsAnyCurrent()) {
        for (GLuint list : mirrorLists)
            if (list != Part::kNoList) glDeleteLists(list, 1);
    }
}

// ---- Children ---------------------------------------------------------------------

LinkedList* BaseSlab::ChildList(int index) {
    // The indices must run from 0 without a gap, because the walks count upward and stop at the
    // first null. Their order is also the order in which children are visited, searched for a
    // selection and written out.
    switch (index) {
        case 0:
            return &holeList;
        case 1:
            return &coveringList;
        case 2:
            return &moldingList;
        case 3:
            return &inSlabList;
        case 4:
            return &onSlabList;
        default:
            return nullptr;
    }
}

// The tests run in order, so a mask with several of these bits goes by the first that matches.
// Null means the type has no list here, and callers must allow for it.
LinkedList* BaseSlab::ListForChild(uint64_t mask) {
    if (mask & TypeBit::kInSlab) return &inSlabList;
    if (mask & TypeBit::kOnSlab) return &onSlabList;
    if (mask & TypeBit::kCovering) return &coveringList;
    if (mask & TypeBit::kHole) return &holeList;
    if (mask & TypeBit::kMolding) return &moldingList;
    return nullptr;
}

RenderableObject* BaseSlab::FirstChild() {
    // A fresh walk stops at its first child, so empty lists in front are passed over; null means
    // the slab has no renderable child.
    return ChildWalk(*this).Next();
}

// Resumes from the child it gave last. A null node_ means "start at the head of list list_"; when
// a list runs out, node_ is null again and the next list begins. With no holes and two coverings,
// the first call moves from list 0 to list 1 and returns the first covering. The child last
// returned must stay in its list until the next call, which reads its successor.
RenderableObject* BaseSlab::ChildWalk::Next() {
    while (LinkedList* list = slab_.ChildList(list_)) {
        node_ = node_ ? node_->GetNext() : list->GetHead();
        if (node_) {
            if (RenderableObject* child = AsRenderable(node_)) return child;
            // node_ still holds the member that was no RenderableObject, so the next pass steps on
            // from it.
            continue;
        }
        ++list_;
    }
    // list_ stays past the last list, so further calls give null again instead of starting over.
    node_ = nullptr;
    return nullptr;
}

// With children selected in several lists, the walk order decides: a selected hole comes before a
// selected covering, and so on. The const_cast is there only because ChildList hands out non-const
// lists.
RenderableObject* BaseSlab::FirstSelectedChild() const {
    auto* self = const_cast<BaseSlab*>(this);
    for (int i = 0; LinkedList* list = self->ChildList(i); ++i) {
        for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext()) {
            RenderableObject* child = AsRenderable(node);
            if (child && child->IsSelected()) return child;
        }
    }
    return nullptr;
}

// Counts list members as they are, including any that the walks would skip for not being a
// RenderableObject.
int BaseSlab::CountChildren() const {
    int count = 0;
    for (const LinkedList* list :
         {&holeList, &coveringList, &moldingList, &inSlabList, &onSlabList})
        count += static_cast<int>(list->GetCount());
    return count;
}

void BaseSlab::SetChildrenSelected(bool flag) {
    for (int i = 0; LinkedList* list = ChildList(i); ++i)
        for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext())
            if (RenderableObject* child = AsRenderable(node)) child->SetSelected(flag);
}

// Refusal on a locked slab is silent, so a caller that must know whether the child was taken looks
// at the child's owner afterwards. With force the lock is ignored.
void BaseSlab::AttachChild(RenderableObject* child, bool force) {
    if (!PRECONDITION(child != nullptr, "No child to attach")) return;
    if (IsLocked() && !force) return;
    // Only these two lists are served: a child without the in-slab bit goes to onSlabList,
    // whatever else it is. Holes, coverings and moldings have to be appended to their own lists
    // elsewhere.
    LinkedList& list = child->HasType(TypeBit::kInSlab) ? inSlabList : onSlabList;
    list.Append(child);
    // Must follow the append, because ComputeBounds reads the heights of the members of these two
    // lists.
    ComputeBounds();
    MarkDirty();
    if (child->IsGeometryLoaded()) geometryLoaded = 1;
}

// Neither tests the lock nor renews the bounds; ComputeBounds takes no account of moldings.
void BaseSlab::AddMolding(RenderableObject* molding) {
    if (!PRECONDITION(molding != nullptr, "No molding to add")) return;
    moldingList.Append(molding);
}

// Takes the child out of its list without deleting it: after true the caller owns it, after false
// nothing was removed. A locked slab refuses unless force is set.
bool BaseSlab::RemoveChild(RenderableObject* child, bool force) {
    if (!force && IsLocked()) return false;
    if (!child) return false;
    if (BaseControl* control = theControl()) {
        SceneView* view = control->GetActiveView();
        // The mouse mode lets go of its target before the child leaves, so it doesn't keep working
        // on an object the caller may delete next.
        if (MouseHandler* mode = view ? view->GetCurrentMode() : nullptr) mode->ReleaseTarget();
    }
    LinkedList* list = ListForChild(child->GetTypeMask());
    bool removed = list && list->Remove(child);
    // A child filed in another list than its kind's still leaves.
    for (int i = 0; !removed && ChildList(i); ++i) removed = ChildList(i)->Remove(child);
    if (!removed) return false;
    ComputeBounds();
    MarkDirty();
    return true;
}

// Unlike RemoveChild this also deletes the child, so pointers to it are dead after true. False
// means that no child has the id or that the removal was refused, and then nothing is deleted.
bool BaseSlab::RemoveChildById(TransactionId id, bool force) {
    RenderableObject* child = nullptr;
    LinkedList* owner = nullptr;
    for (LinkedList* list : {&coveringList, &holeList, &moldingList, &inSlabList, &onSlabList}) {
        child = FindInList(*list, id);
        if (child) {
            owner = list;
            break;
        }
    }
    if (!child) return false;
    if (child->HasType(TypeBit::kDormer)) {
        // A dormer takes itself out, with what it owns.
        if (!force && IsLocked()) return false;
        // The dormer is told which list it was found in. Since this path bypasses RemoveChild, the
        // bounds and the dirty mark are renewed here.
        if (!child->RemoveFromList(*owner)) return false;
        ComputeBounds();
        MarkDirty();
    } else if (!RemoveChild(child, force)) {
        return false;
    }
    delete child;
    return true;
}

// Moves the children and the grid only; MoveSlabBy has already moved the outline. Each child moves
// through TranslateWithAttached, where Translate below uses the plain call.
void BaseSlab::TranslateChildren(const Vector& offset) {
    for (ChildWalk walk(*this); RenderableObject* child = walk.Next();)
        child->TranslateWithAttached(offset);
    grid.position.Add(offset);
    grid.rebuild = 1;
}

// Cuts skylights and shaft holes loose from their partners in other slabs and deletes those
// partners. The objects in this slab stay.
void BaseSlab::DetachLinkedChildren(bool undoable) {
    for (LinkedList* list : {&inSlabList, &holeList}) {
        // Each list is searched for one kind: skylights lie in inSlabList, shaft holes in
        // holeList.
        const uint64_t kind = list == &inSlabList ? TypeBit::kSkylight : TypeBit::kShaftHole;
        for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext()) {
            SlabChild* child = AsChild(node);
            RenderableObject* object = AsRenderable(node);
            if (!child || !object || !object->HasType(kind)) continue;
            UndoableObject* linked = child->GetLinkedObject();
            auto* linkedChild = dynamic_cast<SlabChild*>(linked);
            BaseSlab* other = linkedChild ? linkedChild->GetParent() : nullptr;
            // A partner in this same slab is left alone. The removal below thus works on another
            // slab's lists, not on the one being walked.
            if (!other || other == this) continue;
            // The loss belongs to the other slab, so the undo step is opened there, before its
            // child is touched.
            if (undoable) other->BeginUndoStep();
            // Both sides forget the tie before the other object goes.
            child->SetLinkedObject(nullptr);
            linkedChild->SetLinkedObject(nullptr);
            // Forced, so a lock on the other slab doesn't keep a partner whose tie has already
            // been cut. Only a partner that did leave its list is deleted.
            if (other->RemoveChild(linked, true)) delete linked;
            if (undoable) other->EndUndoStep();
        }
    }
}

// ---- Selection and lists ------------------------------------------------------------

bool BaseSlab::RemoveFromList(LinkedList& list) {
    // True means that the slab itself left the list and now belongs to the caller. While a child
    // is selected, the request is taken to mean that child: it is removed and deleted, and the
    // answer is false so that the caller keeps the slab.
    if (IsLocked()) return false;
    if (RenderableObject* child = FirstSelectedChild()) {
        // A dormer goes through its own removal, as in RemoveChildById, and is deleted only if
        // that succeeds.
        if (child->HasType(TypeBit::kDormer)) {
            if (child->RemoveFromList(holeList)) delete child;
            return false;
        }
        auto* slabChild = dynamic_cast<SlabChild*>(child);
        UndoableObject* linked = slabChild ? slabChild->GetLinkedObject() : nullptr;
        auto* linkedChild = dynamic_cast<SlabChild*>(linked);
        BaseSlab* other = linkedChild ? linkedChild->GetParent() : nullptr;
        if (other && other != this) {
            // The object it belongs with in the other slab goes with it.
            other->BeginUndoStep();
            slabChild->SetLinkedObject(nullptr);
            linkedChild->SetLinkedObject(nullptr);
            if (other->RemoveChild(linked, true)) delete linked;
            other->EndUndoStep();
        }
        if (RemoveChild(child, false)) delete child;
        return false;
    }
    // Dormers leave before the slab, taken out of the list while it is not walked.
    for (LinkedListObject* node = holeList.GetHead(); node;) {
        // Read before the dormer is deleted, since its link to the next node goes with it.
        LinkedListObject* next = node->GetNext();
        RenderableObject* child = AsRenderable(node);
        if (child && child->HasType(TypeBit::kDormer) && child->RemoveFromList(holeList))
            delete child;
        node = next;
    }
    return list.Remove(this);
}

// True for a slab with a selected child as well. The field selected speaks for the slab alone, so
// code that means only the slab has to read the field.
bool BaseSlab::IsSelected() const {
    if (selected) return true;
    auto* self = const_cast<BaseSlab*>(this);
    for (int i = 0; LinkedList* list = self->ChildList(i); ++i)
        for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext())
            if (RenderableObject* child = AsRenderable(node); child && child->IsSelected())
                return true;
    return false;
}

// Clears the children's selection whichever way the slab's own flag goes, so selecting the slab
// takes the selection away from a child. Deselecting also hides the grid.
bool BaseSlab::SetSelected(bool flag) {
    selected = flag ? 1 : 0;
    if (!flag) gridShown = 0;
    SetChildrenSelected(false);
    return flag;
}

// Copies the selected child, not the slab, and gives null when no child is selected. CopyWholeSlab
// copies the slab.
RenderableObject* BaseSlab::Clone() {
    return CloneFirstSelectedChild(false, false);
}

// Gets rid of a copy that no list took. One that has an owner is left to it, and without a control
// nothing is done.
void BaseSlab::DiscardUnheldCopy(RenderableObject* copy) {
    BaseControl* control = theControl();
    if (!copy || copy->GetOwner() || !control) return;
    // Held while the copy is handed over, so that it can't change hands in the middle of drawing.
    RenderLockScope hold(control);
    // A copy whose geometry is still being fetched goes once the fetch has ended.
    if (auto* model = dynamic_cast<BaseModel*>(copy); model && model->GetURL()[0] && !model->IsLoaded())
        model->ReleaseModelWhenIdle();
    else
        control->deletedObjects.Append(copy);
}

// offset and attach matter only for a SlabChild, and only if one of them is set; otherwise the
// child's plain Clone makes the copy. Null means that no child is selected, that its type is
// refused, or that the cloning gave nothing.
RenderableObject* BaseSlab::CloneFirstSelectedChild(bool offset, bool attach) {
    RenderableObject* child = FirstSelectedChild();
    if (!child) return nullptr;
    if (!POSTCONDITION(child->HasType(TypeBit::kSlabChild | TypeBit::kModel | TypeBit::kMolding),
                       "Invalid child returned"))
        return nullptr;
    // A step the slab has open already (an editor's press) takes the copy in: a step of
    // its own would end that one, and what the press goes on to do would not be undone.
    const bool ownStep = !HasOpenStep();
    // Opened before the copy is made, so that what the cloning changes in the slab falls inside
    // the step. The matching end depends on the same flag, so a step opened by someone else stays
    // open.
    if (ownStep) BeginUndoStep();
    auto* slabChild = dynamic_cast<SlabChild*>(child);
    RenderableObject* copy =
        (offset || attach) && slabChild ? slabChild->CloneChild(offset, attach) : child->Clone();
    if (ownStep) EndUndoStep();
    return copy;
}

// False means there was nothing to copy or the copy failed, and answer is then untouched. On true,
// answer is this slab rather than the new child, or null if the cloning returned the slab itself.
bool BaseSlab::CloneSelectedChild(RenderableObject*& answer) {
    if (!FirstSelectedChild()) return false;
    // The qualified name calls this class's Clone even where a derived slab overrides it.
    RenderableObject* copy = BaseSlab::Clone();
    if (copy == this) {
        answer = nullptr;
        return true;
    }
    if (!copy) return false;
    answer = this;
    return true;
}

RenderableObject* BaseSlab::CopyWholeSlab(const std::function<BaseSlab*()>& make, bool addToScene,
                                          bool move, const Vector& by) {
    // Held from the making of the copy until it has been moved, so the scene isn't drawn with a
    // half-filled slab or with one still lying on the original.
    RenderLockScope hold;
    BaseSlab* copy = make();
    RestoreInto(*copy, true, true);
    BaseControl* control = theControl();
    // Once appended, the copy is held by the scene. If it isn't added, the caller has the only
    // pointer to it and must keep or delete it.
    if (addToScene && control) control->scene.Append(copy);
    if (move) copy->MoveSlabBy(by.x, by.y, by.z, true);
    return copy;
}

// With a child selected, the copy takes the child's old place and the child itself moves on by its
// offset. The copy is returned; null means that nothing was duplicated. Without a selected child
// the base class duplicates the slab.
UndoableObject* BaseSlab::DuplicateAndOffset() {
    RenderableObject* selectedChild = FirstSelectedChild();
    if (!selectedChild) return UndoableObject::DuplicateAndOffset();
    auto* child = dynamic_cast<UndoableObject*>(selectedChild);
    if (!child) return nullptr;
    const Vector offset = child->GetOffset();
    // A zero offset would leave child and copy in the same place, so nothing is made. The test
    // comes before the undo step, which therefore doesn't need closing here.
    if (offset.x == 0.0 && offset.y == 0.0 && offset.z == 0.0) return nullptr;
    BeginUndoStep();
    RenderableObject* copy = child->Clone();
    if (!copy) {
        EndUndoStep();
        return nullptr;
    }
    // Only a copy that cloning left unowned is filed here; appending one that already has an owner
    // would put it in two places.
    if (!copy->GetOwner()) {
        // The copy stays where the child was, in the child's list.
        if (LinkedList* list = ListForChild(copy->GetTypeMask())) list->Append(copy);
        if (auto* slabChild = dynamic_cast<SlabChild*>(copy)) slabChild->SetParent(this);
    }
    child->MoveBy(offset);
    // Judged after the move, because the child's new place decides whether the duplicate is kept.
    if (child->IsPositionValid()) {
        child->SetSelected(true);
        EndUndoStep();
        return dynamic_cast<UndoableObject*>(copy);
    }
    // The move is taken back by its negative: an offset of (12, 0, 0) is undone by (-12, 0, 0).
    Vector back = offset;
    back.Negate();
    child->MoveBy(back);
    BaseControl* control = theControl();
    // The copy is discarded if it leaves its list now or never got into one. With a control it is
    // queued in deletedObjects instead of being deleted on the spot.
    if (RemoveChild(copy, false) || !copy->GetOwner()) {
        if (control)
            control->deletedObjects.Append(copy);
        else
            delete copy;
    }
    // The original ends up selected whether the duplicate was kept or dropped.
    child->SetSelected(true);
    EndUndoStep();
    return nullptr;
}

// ---- Drawing state ------------------------------------------------------------------

void BaseSlab::MarkDirty() {
    RenderableObject::MarkDirty();
}

// The mask goes to every renderable child too, so a flag cleared on the slab is cleared throughout
// it.
void BaseSlab::AndFlags(uint32_t mask) {
    RenderableObject::AndFlags(mask);
    for (ChildWalk walk(*this); RenderableObject* child = walk.Next();) child->AndFlags(mask);
}

bool BaseSlab::IsShownInCurrentView() {
    // Without both face arrays there is no face to draw, so the slab counts as not shown and the
    // view test is skipped.
    if (facePointsA && facePointsB && IsVisible()) return RenderableObject::IsShownInCurrentView();
    shownInView = 0;
    return false;
}

bool BaseSlab::ShowsSelection() const {
    return IsSelected();
}

void BaseSlab::RenderSelection() {
    // Asks for the slab's own flag, not IsSelected: a slab that only has a selected child shows no
    // handles of its own. A locked slab shows none either.
    if (!selected || IsLocked()) return;
    // The handles change the colour, and fog is turned off for them; the pop at the end gives
    // later drawing its earlier state back.
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_FOG);
    RenderMoveHandle();
    for (int i = 0; i < outline.GetPrimaryCount(); ++i) RenderHandles(i);
    glPopAttrib();
}

// Draws the handles of corner i and of the edge that starts there, one of each on either face.
// Pick names tell them apart: a corner sphere carries one name, an edge sphere two, the edge's and
// then the corner's.
void BaseSlab::RenderHandles(int i) {
    BaseControl* control = theControl();
    const int count = outline.GetPrimaryCount();
    // The outline may have more corners than the face arrays were made for, so i is held against
    // both counts.
    if (!control || !facePointsA || !facePointsB || i < 0 || i >= count || i >= facePointCount)
        return;
    OutlinePoint& node = outline.GetPrimaryPoints()[i];
    // Asked for at the corner's own position, so each corner gets its own marker size; without a
    // window the radius is 1.
    const double radius =
        control->currentWindow ? control->currentWindow->GetMarkerScale(node.position) : 1.0;
    auto sphere = [&](const Vector& at) {
        glPushMatrix();
        glTranslated(at.x, at.y, at.z);
        control->DrawSelectionSphere(radius);
        glPopMatrix();
    };
    // The last edge closes the outline: with four corners, corner 3 is joined to corner 0.
    const int next = (i + 1) % count;
    glColor4d(1.0, 0.0, 0.0, 0.5);
    glPushName(node.GetPickName());
    sphere(facePointsA[i]);
    sphere(facePointsB[i]);
    glPopName();
    glColor4d(0.0, 0.0, 1.0, 0.5);
    glPushName(node.edge->GetPickName());
    glPushName(node.GetPickName());
    sphere(facePointsA[i].Midpoint(facePointsA[next]));
    sphere(facePointsB[i].Midpoint(facePointsB[next]));
    glPopName();
    glPopName();
}

// ---- Geometry -----------------------------------------------------------------------

void BaseSlab::ReallocatePointArrays() {
    // Both arrays exist with facePointCount corners each, or neither exists and the count is 0.
    // The old points are dropped, not copied, so the caller must have the points worked out
    // afresh.
    facePointsA.reset();
    facePointsB.reset();
    facePointCount = 0;
    const int count = outline.GetPrimaryCount();
    if (count <= 0) return;
    facePointsA.reset(new (std::nothrow) Vector[count]);
    facePointsB.reset(new (std::nothrow) Vector[count]);
    // If only one allocation succeeded it is given up too, which keeps the faces a pair.
    if (!facePointsA || !facePointsB) {
        TraceWrite("Slab: no memory for the face points");
        facePointsA.reset();
        facePointsB.reset();
        return;
    }
    facePointCount = count;
}

void BaseSlab::AllocateOutlineArrays() {
    // The order matters: the outline is refreshed before its corners are counted for the arrays,
    // and the bounds are worked out when the new arrays are in place.
    outline.Refresh();
    ReallocatePointArrays();
    RecomputeBounds();
}

void BaseSlab::ComputeBounds() {
    // The face points include the slab's thickness; the outline serves only until they exist.
    if (facePointsA && facePointsB && facePointCount > 0) {
        box.SetFromPoints(facePointsA.get(), facePointCount);
        box.ExtendByPoints(facePointsB.get(), facePointCount);
    } else {
        box.SetFromOutline(outline);
    }
    if (box.IsEmpty()) return;
    // How far children reach out along the normal and against it, measured from the slab's own
    // box.
    double above = 0.0;
    double below = 0.0;
    for (LinkedListObject* node = inSlabList.GetHead(); node; node = node->GetNext()) {
        RenderableObject* child = AsRenderable(node);
        if (!child) continue;
        const BoundingBox& b = child->GetBoundingBox();
        double height = b.max.z - b.min.z;
        // An in-slab object sits across the slab, so half its height counts on each side: 10 high
        // gives 5 above and 5 below. An asymmetric one may lie mostly to one side, so its full
        // height is allowed both ways.
        if (!child->HasType(TypeBit::kAsymmetric)) height *= 0.5;
        if (height > above) above = below = height;
    }
    for (LinkedListObject* node = onSlabList.GetHead(); node; node = node->GetNext()) {
        RenderableObject* child = AsRenderable(node);
        SlabChild* slabChild = AsChild(node);
        if (!child) continue;
        const BoundingBox& b = child->GetBoundingBox();
        const double height = b.max.z - b.min.z;
        // An object on the inside face raises the side along the normal, one on another face the
        // opposite side. A member that is no SlabChild counts as inside.
        const bool inside = !slabChild || slabChild->GetSide() == kInsideSurface;
        double& side = inside ? above : below;
        if (height > side) side = height;
    }
    if (above == 0.0 && below == 0.0) return;
    const Vector n = outline.normal;
    const Vector low = box.min;
    const Vector high = box.max;
    // The box's two extreme corners are pushed out along the normal and against it, and the box
    // grows to hold all four points. A flat box at z = 0 with normal (0, 0, 1), above 5 and below
    // 2 ends up reaching from z = -2 to z = 5.
    Vector grown[4];
    for (int k = 0; k < 2; ++k) {
        const double along = k == 0 ? above : -below;
        grown[2 * k] = low;
        grown[2 * k].Offset(n.x * along, n.y * along, n.z * along);
        grown[2 * k + 1] = high;
        grown[2 * k + 1].Offset(n.x * along, n.y * along, n.z * along);
    }
    box.ExtendByPoints(grown, 4);
}

// The bare move: unlike MoveSlabBy it tests neither the lock nor the numbers, takes no render
// lock, and leaves ties to other slabs as they are.
void BaseSlab::Translate(const Vector& offset) {
    outline.Translate(offset.x, offset.y, offset.z);
    OnOutlineTranslated(offset);
    RecomputeBounds();
    for (ChildWalk walk(*this); RenderableObject* child = walk.Next();) child->Translate(offset);
    RecomputeBounds();
    grid.position.Add(offset);
    grid.rebuild = 1;
}

// Valid means that the outline doesn't cross itself and that each SlabChild still lies on the
// slab's surface. Members of other types have no say.
bool BaseSlab::IsPositionValid() {
    if (!outline.IsSimple()) return false;
    for (int i = 0; LinkedList* list = ChildList(i); ++i)
        for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext())
            if (SlabChild* child = AsChild(node); child && !child->IsOnParentSurface())
                return false;
    return true;
}

double BaseSlab::GetArea() const {
    return outline.GetArea();
}

// Holes and in-slab objects measure their depth from the middle of the slab and get half the
// thickness: 6 gives them 3. Moldings are left as they are.
void BaseSlab::SetThickness(double value) {
    // Stored before the children are adjusted, so a child that asks its parent while being placed
    // gets the new value.
    thickness = value;
    for (LinkedListObject* node = holeList.GetHead(); node; node = node->GetNext())
        if (SlabChild* child = AsChild(node)) child->SetDepth(value * 0.5);
    for (LinkedListObject* node = inSlabList.GetHead(); node; node = node->GetNext())
        if (SlabChild* child = AsChild(node)) child->SetDepth(value * 0.5);
    for (LinkedListObject* node = coveringList.GetHead(); node; node = node->GetNext())
        if (SlabChild* child = AsChild(node)) child->SetOffset(value * 0.5 + kCoveringGap);
    // What stands on a face stands where the face now is.
    for (LinkedListObject* node = onSlabList.GetHead(); node; node = node->GetNext())
        if (auto* model = dynamic_cast<SlabChildModel*>(node)) model->PlaceOnParent();
}

bool BaseSlab::ContainsPoint(const Vector& point, int) {
    return outline.ContainsPoint(point);
}

bool BaseSlab::AcceptsChild(RenderableObject*) {
    return true;
}

// A locked slab and an offset that isn't finite are both refused before anything has changed. The
// last parameter isn't used here.
void BaseSlab::MoveSlabBy(double dx, double dy, double dz, bool) {
    if (IsLocked()) return;
    // One NaN or infinity added to a point can't be taken back by moving the other way, and it
    // would spread to all corners and children.
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) {
        TraceWrite("Slab move refused: the offset is not a number");
        return;
    }
    const Vector offset(dx, dy, dz);
    {
        BaseControl* control = theControl();
        // Outline, bounds and children move under one render lock, so a frame can't show the slab
        // without its children. The control is fetched once, so the unlock goes to the same object
        // as the lock.
        if (control) control->LockRender();
        outline.Translate(dx, dy, dz);
        OnOutlineTranslated(offset);
        RecomputeBounds();
        // A real move separates this slab from the ones its skylights and shaft holes were tied
        // to, so their partners go. A move by zero keeps the ties.
        if (dx != 0.0 || dy != 0.0 || dz != 0.0) DetachLinkedChildren(true);
        TranslateChildren(offset);
        if (control) control->UnlockRender();
    }
    theTrace().Write("eMS");
}

void BaseSlab::UpdateFromPoints(OutlinePoint*) {}

void BaseSlab::ShowMeasurements() {}

void BaseSlab::BeginDragOf(PickableObject*) {}

// Splits the outline into a hull of its outward corners and a triangle for each corner that turns
// inward. Both lists are emptied first, so an outline without a usable normal or with fewer than
// three corners leaves them empty.
void BaseSlab::BuildCullPolygons() {
    reflexTriangles.clear();
    cullHull.clear();
    const Vector n = outline.normal;
    const int count = outline.GetPrimaryCount();
    if (n.Length() < 0.01 || count < 3) return;
    const OutlinePoint* nodes = outline.GetPrimaryPoints();
    // Half the thickness plus a margin of 0.1, so the cull points lie just outside the faces: a
    // slab 6 thick gets 3.1 each way.
    const double d = thickness * 0.5 + 0.1;
    // Moves on only when a corner is kept, so each turn is measured from the last corner of the
    // hull. In an L-shaped outline of six corners with the inward one at 3, the triangle is {2, 3,
    // 4}, and corner 4 is then judged from corner 2. The hull becomes 0, 1, 2, 4, 5.
    int previous = count - 1;
    for (int current = 0; current < count; ++current) {
        const int next = (current + 1) % count;
        const Vector corner[3] = {nodes[previous].position, nodes[current].position,
                                  nodes[next].position};
        Vector turn;
        turn.PlaneNormalFromPoints(corner);
        // A corner's normal that points against the slab's means an inward turn. A dot product of
        // zero, as on a straight line, keeps the corner in the hull.
        if (turn.Dot(n) < 0.0) {
            if (static_cast<int>(reflexTriangles.size()) < kMaxReflexTriangles)
                reflexTriangles.push_back({previous, current, next});
            else
                TraceWrite("Slab: too many reflex corners to cull against");
            // The corner stays out of the hull even when its triangle found no room.
            continue;
        }
        if (static_cast<int>(cullHull.size()) >= kMaxCullPoints) {
            TraceWrite("Slab: cull polygon is full");
            // The remaining corners are not looked at, so inward turns among them add no triangles
            // either.
            break;
        }
        CullPoint point;
        point.middle = nodes[current].position;
        point.above = point.middle;
        point.above.Offset(n.x * d, n.y * d, n.z * d);
        point.below = point.middle;
        point.below.Offset(-n.x * d, -n.y * d, -n.z * d);
        cullHull.push_back(point);
        previous = current;
    }
}

// ---- Surfaces -----------------------------------------------------------------------

Part* BaseSlab::GetSurface(int id) {
    // The part still belongs to the slab; an id that names none of the three surfaces gives null.
    switch (id) {
        case kInsideSurface:
            return &insideSurface;
        case kOutsideSurface:
            return &outsideSurface;
        case kEdgeSurface:
            return &edgeSurface;
        default:
            return nullptr;
    }
}

// Overwrites each material's alpha instead of scaling it: turning translucency off sets 1.0, not
// the value from before.
void BaseSlab::SetSurfacesTranslucent(bool flag) {
    for (Material& material : surfaceMaterials) material.alpha = flag ? 0.5 : 1.0;
}

void BaseSlab::SetSurfaceColor(double r, double g, double b, double a) {
    for (Material& material : surfaceMaterials) material.SetColor(r, g, b, a);
}

// Gives the slab one colour for as long as this object lives. It holds a reference, so the slab
// must outlive it.
BaseSlab::ViewColour::ViewColour(BaseSlab& slab, double r, double g, double b, double a)
    : slab_(slab) {
    for (int i = 0; i < 3; ++i) {
        const Material& m = slab.surfaceMaterials[i];
        saved_[i][0] = m.red;
        saved_[i][1] = m.green;
        saved_[i][2] = m.blue;
        saved_[i][3] = m.alpha;
    }
    // Comes after the saving loop, since it overwrites the very values that were saved.
    slab.SetSurfaceColor(r, g, b, a);
}

// Restores each material's own four values, which may have differed from one surface to the next.
// A colour set during the object's life is lost here.
BaseSlab::ViewColour::~ViewColour() {
    for (int i = 0; i < 3; ++i)
        slab_.surfaceMaterials[i].SetColor(saved_[i][0], saved_[i][1], saved_[i][2], saved_[i][3]);
}

// Goes through the parts and hands the colour on to holes and in-slab objects as their reveal
// colour, which SetSurfaceColor doesn't do.
void BaseSlab::SetColor(double r, double g, double b, double a) {
    insideSurface.SetColor(r, g, b, a);
    outsideSurface.SetColor(r, g, b, a);
    edgeSurface.SetColor(r, g, b, a);
    for (LinkedList* list : {&holeList, &inSlabList})
        for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext())
            if (SlabChild* child = AsChild(node)) child->SetRevealColor(r, g, b, a);
}

// ---- Defaults -----------------------------------------------------------------------

void BaseSlab::ApplyState() {
    if (!state) return;
    BaseControl* control = theControl();
    // With s as 0 inside, 1 outside and 2 edge, the state is laid out by type. Strings hold the
    // texture at s and the bump map at 3 + s, vectors the scale and offset likewise, integers the
    // colour from 3 * s. Outside thus has strings 1 and 4, vectors 1 and 4, integers 3 to 5,
    // doubles 2 and 7, and booleans 1, 3 and 6.
    Part* surfaces[3] = {&insideSurface, &outsideSurface, &edgeSurface};
    // A catalogue material's description is read on its download thread under the render
    // lock, while the flags below are set: they are set under it too.
    RenderLockScope hold;
    for (int s = 0; s < 3; ++s) {
        Material* material = surfaces[s]->material;
        const std::string texture = state->GetString(s);
        if (Contains(texture, ".3c_")) {
            // A catalogue material: its description sets everything else.
            char address[BaseControl::kPathSize] = {};
            // A full address is used as it stands; a path is joined to the content domain. With no
            // domain the address stays empty and the material isn't loaded.
            if (texture.rfind("http", 0) == 0) {
                std::snprintf(address, sizeof address, "%s", texture.c_str());
            } else if (control && control->GetContentDomain()[0]) {
                control->AttachPathToDomain(texture.c_str(), address, sizeof address);
            }
            if (address[0])
                material->LoadFromURL(address);
            else
                theTrace().WriteFormat("Slab material %s not fetched: no content domain",
                                       texture.c_str());
            // Skips the colour, scale and bump settings below, which would otherwise overwrite
            // what the description brings.
            continue;
        }
        if (!texture.empty()) material->SetTextureURL(texture.c_str(), true);
        // The edge has no transparency of its own in the state: indices 1 + s and s would run into
        // other settings for s = 2.
        if (s < 2) {
            // The state keeps transparency, the material opacity: 0.3 in the state becomes an
            // opacity of 0.7.
            material->opacity = 1.0 - state->GetDouble(1 + s);
            material->transparent = state->GetBoolean(s) ? 1 : 0;
        }
        // The state holds colours as 0 to 255, the material as 0 to 1: 51 becomes 0.2.
        material->SetRGB(state->GetInteger(3 * s) / 255.0, state->GetInteger(3 * s + 1) / 255.0,
                         state->GetInteger(3 * s + 2) / 255.0);
        // A scale of zero is none set: the material keeps its own, as a plan's reader does.
        const Vector scale = state->GetVector(s);
        // Both parts must be set; a scale with a single zero is ignored as a whole.
        if (scale.x != 0.0 && scale.y != 0.0) {
            material->granularity.x = scale.x;
            material->granularity.y = scale.y;
        }
        const Vector offset = state->GetVector(3 + s);
        material->textureOffset.x = offset.x;
        material->textureOffset.y = offset.y;
        material->textureRotation = state->GetDouble(6 + s);
        const std::string bump = state->GetString(3 + s);
        material->SetBumpMapURL(bump.empty() ? nullptr : bump.c_str());
    }
    // A second loop, because these flags also apply to catalogue materials, which left the first
    // one early.
    for (int s = 0; s < 3; ++s) {
        Material* material = surfaces[s]->material;
        material->modulateTexture = 1;
        material->showColor = state->GetBoolean(2 + s) ? 1 : 0;
        material->showTexture = state->GetBoolean(5 + s) ? 1 : 0;
    }
    // Goes through the setter so that holes, coverings and standing objects follow the new
    // thickness.
    SetThickness(state->GetDouble(0));
}

void BaseSlab::CopyStateFrom(const BaseParameterState& from) {
    if (!state) return;
    state->CopyFrom(from);
    ApplyState();
}

// The reverse of ApplyState, with the same indices; a change to the layout must be made in both.
void BaseSlab::StoreSurfacesToState() {
    if (!state) return;
    const Part* surfaces[3] = {&insideSurface, &outsideSurface, &edgeSurface};
    for (int s = 0; s < 3; ++s) {
        const Material* material = surfaces[s]->material;
        if (s < 2) {
            state->SetBoolean(s, material->transparent != 0);
            state->SetDouble(1 + s, 1.0 - material->opacity);
        }
        state->SetBoolean(2 + s, material->showColor != 0);
        state->SetBoolean(5 + s, material->showTexture != 0);
        state->SetDouble(6 + s, material->textureRotation);
        // A catalogue address takes the place of the texture's, so that ApplyState loads the whole
        // material again and not just its picture.
        const char* catalogue = material->GetMaterialURL();
        const char* texture =
            catalogue && catalogue[0]
                ? catalogue
                : (material->GetTexture() ? material->GetTexture()->GetURL() : "");
        state->SetString(s, texture ? texture : "");
        const Bitmap* bumpMap = material->GetBumpMap();
        // The default normal map is stored as no bump map, so the state names only one that was
        // chosen.
        const char* bump = bumpMap && bumpMap != DefaultNormalMap() ? bumpMap->GetURL() : "";
        state->SetString(3 + s, bump ? bump : "");
        state->SetVector(s, Vector(material->granularity.x, material->granularity.y, 0.0));
        state->SetVector(3 + s, Vector(material->textureOffset.x, material->textureOffset.y, 0.0));
        // The cast drops the fraction: 0.5 * 255 = 127.5 is stored as 127.
        state->SetInteger(3 * s, static_cast<int32_t>(material->red * 255.0));
        state->SetInteger(3 * s + 1, static_cast<int32_t>(material->green * 255.0));
        state->SetInteger(3 * s + 2, static_cast<int32_t>(material->blue * 255.0));
    }
    state->SetDouble(0, thickness);
    // Written for those who read the state; ApplyState doesn't take the slab's extent along y back
    // from it.
    state->SetDouble(5, box.max.y - box.min.y);
}

// The surfaces are stored first, so the saved state receives what the slab shows now and not what
// the state held earlier.
void BaseSlab::CommitState() {
    StoreSurfacesToState();
    if (state && savedState) savedState->CopyFrom(*state);
}

// ---- Key data -----------------------------------------------------------------------

void BaseSlab::WriteSlabKeys(KeyDataList& keys) {
    // The key names are the ones ReadKeyData looks for, so a name must be changed in both or the
    // value is lost on reading.
    keys.AddDouble("Locked", IsLocked() ? 1.0 : 0.0);
    box.min.WriteChild(keys, "BoundingBoxMin");
    box.max.WriteChild(keys, "BoundingBoxMax");
    uVector.WriteChild(keys, "uVector");
    grid.Write(keys, "grid");
    keys.AddDouble("thickness", thickness);
    keys.AddDouble("verticalPosition", verticalPosition);
    outline.Save(keys, "outline");
    edgeSurface.SaveMaterial(keys, "edgeSurface");
    insideSurface.SaveMaterial(keys, "insideSurface");
    outsideSurface.SaveMaterial(keys, "outsideSurface");
    keys.AddDouble(kIdKey, GetObjectId());
    KeyDataList* children = keys.AddSublist("childList");
    for (ChildWalk walk(*this); RenderableObject* child = walk.Next();) {
        const BoundingBox& b = child->GetBoundingBox();
        // A child whose box has shrunk to a single point has no extent yet and is left out of the
        // list.
        if (b.min.Distance(b.max) == 0.0) continue;
        auto* writer = dynamic_cast<UndoableObject*>(child);
        if (!writer) continue;
        writer->WriteKeyData();
        // The child builds its element in WriteKeyData and gives it up here, so the order of the
        // two calls is fixed. The element then passes to the child list.
        KeyDataSublist* element = writer->TakeWrittenElement();
        if (!element) continue;
        // Copies go into the element, so the child keeps its own information. Empty information
        // adds no sublist.
        if (const KeyDataList* information = writer->GetInformation();
            information && !information->IsEmpty())
            element->GetChildren()->AddSublist(kInformationKey)->AppendCopiesOf(*information);
        children->Add(element);
    }
}

// Updates the child with the entry's id if its list has one, and otherwise makes a new one. An
// entry that names no kind is passed over without a trace.
void BaseSlab::ReadChildEntry(KeyDataList& entry) {
    const ChildKindName kind = FindChildKind(entry);
    if (kind.kind == ChildKind::kNone) return;
    TransactionId id = kNoTransactionId;
    const bool hasId = ReadTransactionId(entry, kIdKey, id);
    LinkedList* list = nullptr;
    // Skylights and asymmetric objects share the in-slab list, dormers and shaft holes the hole
    // list. The search for a known child and the placing of a new one both use this choice.
    switch (kind.kind) {
        case ChildKind::kOnSlab:
            list = &onSlabList;
            break;
        case ChildKind::kInSlab:
        case ChildKind::kAsymmetric:
        case ChildKind::kSkylight:
            list = &inSlabList;
            break;
        case ChildKind::kCovering:
            list = &coveringList;
            break;
        case ChildKind::kDormer:
        case ChildKind::kShaftHole:
        case ChildKind::kHole:
            list = &holeList;
            break;
        case ChildKind::kMolding:
            list = &moldingList;
            break;
        case ChildKind::kNone:
            return;
    }
    if (hasId) {
        // A child already present is changed in place, so reading the same data again, as an undo
        // does, makes no second one and keeps pointers to it good. Only the list of the entry's
        // kind is searched.
        if (auto* known = dynamic_cast<UndoableObject*>(FindInList(*list, id))) {
            known->ReadKeyData(entry);
            return;
        }
    }
    RenderableObject* child = MakeChild(kind.kind);
    if (!child) {
        theTrace().WriteFormat("No slab child of kind %s can be made", kind.keyword);
        return;
    }
    auto* reader = dynamic_cast<UndoableObject*>(child);
    auto* slabChild = dynamic_cast<SlabChild*>(child);
    // A hole reads its keys knowing its slab: corners that give no normal of their own
    // take the slab's, as they did where the hole was drawn.
    if (slabChild && (kind.kind == ChildKind::kSkylight || kind.kind == ChildKind::kDormer ||
                      kind.kind == ChildKind::kShaftHole || kind.kind == ChildKind::kMolding ||
                      kind.kind == ChildKind::kHole))
        slabChild->SetParent(this);
    // A catalogue model gets its geometry from its address as it reads the entry (at
    // once: the file is this run's when it was unpacked before, else it is fetched).
    auto* model = dynamic_cast<BaseModel*>(child);
    const char* address = entry.GetString("URL");
    // One path or the other reads the entry: a model with an address gets it through the loader,
    // anything else straight from the keys.
    if (model && address && *address)
        model->LoadDecompressedFile(entry, true);
    else if (reader)
        reader->ReadKeyData(entry);
    // AttachChild picks the list itself from the child's type and renews the bounds. The other
    // kinds are appended directly, and their bounds wait for the end of ReadKeyData.
    switch (kind.kind) {
        case ChildKind::kOnSlab:
        case ChildKind::kInSlab:
        case ChildKind::kAsymmetric:
        case ChildKind::kSkylight:
            // The lock keeps the user from adding children, not the loader.
            AttachChild(child, true);
            break;
        default:
            list->Append(child);
            break;
    }
    // Having no owner means that no list took the child, so nobody else would free it.
    if (!child->GetOwner()) {
        TraceWrite("Slab child not attached: freed");
        delete child;
        return;
    }
    // A child that an undo brings back goes before the sibling it stood before, in
    // whichever list it joined.
    TransactionId next = kNoTransactionId;
    RenderableObject* sibling =
        ReadTransactionId(entry, kPlacedBeforeKey, next) ? FindInList(*list, next) : nullptr;
    // Skipped when the child stands in another list than expected or is already in its place.
    if (sibling && sibling != child && child->GetOwner() == list && child->GetNext() != sibling) {
        // The child was appended last, so it is taken out and put behind the sibling's
        // predecessor. With A and C in the list, B joins as A, C, B; placed before C it ends as A,
        // B, C.
        list->Remove(child);
        list->InsertAfter(sibling->GetPrev(), child);
    }
    // Set for all kinds once the child has its place, including those that read their keys without
    // a parent.
    if (slabChild) slabChild->SetParent(this);
}

// Applies the keys on top of the slab as it is, for loading and undo alike: a missing thickness,
// vertical position, grid, id or lock keeps its current value. Children are read after the
// outline, which they have to fit.
bool BaseSlab::ReadKeyData(KeyDataList& keys) {
    LoadInformation(keys);
    double value = 0.0;
    if (ReadFiniteDouble(keys, "thickness", value)) SetThickness(value);
    ReadFiniteDouble(keys, "verticalPosition", verticalPosition);
    const KeyDataList* gridKeys = keys.GetSublist("grid");
    if (!gridKeys->IsEmpty()) grid.Read(*gridKeys);
    uVector.ReadChild(keys, "uVector");
    const int countBefore = outline.GetPrimaryCount();
    outline.Load(keys, "outline");
    TransactionId id = kNoTransactionId;
    if (ReadTransactionId(keys, kIdKey, id)) SetObjectId(id);
    const int count = outline.GetPrimaryCount();
    // The count was taken before loading, so the arrays are renewed only if the number of corners
    // changed or there were none. Corners that merely moved reuse them, and RecomputeBounds below
    // works from the loaded outline.
    if (count > 0 && (count != countBefore || !facePointsA)) ReallocatePointArrays();
    box.max.ReadChild(keys, "BoundingBoxMax");
    box.min.ReadChild(keys, "BoundingBoxMin");
    edgeSurface.Load(*keys.GetSublist("edgeSurface"));
    insideSurface.Load(*keys.GetSublist("insideSurface"));
    outsideSurface.Load(*keys.GetSublist("outsideSurface"));

    KeyDataList* children = keys.GetSublist("childList");
    // Removal records and child entries are handled in the order they stand. Removing a child
    // changes the slab's lists, not the key data being walked.
    for (BaseKeyDataElement* m = children->GetFirstMember(); m; m = m->GetNextMember()) {
        if (m->IsElement()) {
            if (strcasecmp(m->GetName(), kRemovedIdKey) == 0) RemoveRecordedChild(*m);
            continue;
        }
        // What isn't an element is a sublist, which makes the cast valid after the test above.
        KeyDataList& entry = *static_cast<KeyDataSublist*>(m)->GetChildren();
        // An entry with a removal record is only that: all the ids in it are removed, and no child
        // is read from it.
        if (entry.FindElement(kRemovedIdKey)) {
            for (BaseKeyDataElement* r = entry.GetFirstMember(); r; r = r->GetNextMember())
                if (r->IsElement() && strcasecmp(r->GetName(), kRemovedIdKey) == 0)
                    RemoveRecordedChild(*r);
            continue;
        }
        ReadChildEntry(entry);
    }
    // Moldings link by id to moldings that may come later in the list.
    for (LinkedListObject* node = moldingList.GetHead(); node; node = node->GetNext())
        if (auto* molding = dynamic_cast<BaseMolding*>(node)) molding->RelinkAll(moldingList);

    // The edge belonged to the outline as it was before loading, so the slab doesn't hold on to
    // it.
    currentEdge = nullptr;
    bool flag = false;
    if (keys.GetBool("Locked", flag)) SetLocked(flag);
    RecomputeBounds();
    IsPositionValid();
    // Returns all three materials to an alpha of 1.0, whatever was loaded or shown before.
    SetSurfacesTranslucent(false);
    return true;
}

// The record must be an element, as both callers check before the cast. An id that no child has
// changes nothing.
void BaseSlab::RemoveRecordedChild(const BaseKeyDataElement& record) {
    const double number = ParseKeyDataNumber(static_cast<const KeyDataElement&>(record).Value());
    // The same range as in ReadTransactionId, tested before the cast for the same reason; here the
    // number comes from the element's text.
    if (!std::isfinite(number) || number < 0.0 || number >= static_cast<double>(kNoTransactionId)) {
        TraceWrite("Slab: a removed child's id is not an object id");
        return;
    }
    // Undo and redo take children out of a locked slab too.
    RemoveChildById(static_cast<TransactionId>(number), true);
}

// The grid changes its argument, so it is given a copy and the caller's point stays as it was.
Vector BaseSlab::SnapToGrid(const Vector& point) {
    Vector snapped = point;
    grid.SnapToGrid(snapped);
    return snapped;
}
