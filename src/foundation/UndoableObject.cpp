/*
 * Hands out transaction ids from one process-wide atomic counter and uses them to tie scene
 * objects to their undo records. An edit runs as BeginUndoStep, the change, then EndUndoStep or
 * CancelUndoStep, and in between pendingTransaction holds the state before the edit. WriteKeyData
 * leaves its result in element and TakeWrittenElement passes it on, so snapshots and RestoreInto
 * share one serialized form. DuplicateAndOffset is built from these same steps, and
 * FindObjectByTransactionId leads from an id back to its object.
 */
#include "foundation/UndoableObject.h"

#include <atomic>

#include "building/Terrain.h"
#include "control/BaseControl.h"
#include "foundation/KeyDataList.h"
#include "foundation/Trace.h"
#include "model/SceneView.h"

namespace {

// The id the next object takes.
std::atomic<TransactionId> nextTransactionObjectId{0};

TransactionId TakeNextId() {
    TransactionId id = nextTransactionObjectId.load();
    while (true) {
        if (id >= kNoTransactionId) {
            // Every id is used: the last one is handed out again rather than "none".
            TraceWrite("Transaction ids exhausted");
            return kNoTransactionId - 1;
        }
        // A failed exchange reloads id with the counter's current value, so the range check above
        // runs again before the next try. Two threads can't both win the same value.
        if (nextTransactionObjectId.compare_exchange_weak(id, id + 1)) return id;
    }
}

void RaiseCounterAbove(TransactionId id) {
    TransactionId current = nextTransactionObjectId.load();
    // The counter only moves up: at 5, an id of 9 raises it to 10, while an id of 3 ends the loop
    // at once.
    while (id >= current && !nextTransactionObjectId.compare_exchange_weak(current, id + 1)) {
    }
}

}  // namespace

UndoableObject::UndoableObject() : transactionObjectId(TakeNextId()) {}

UndoableObject::~UndoableObject() {
    delete pendingTransaction;
    pendingTransaction = nullptr;
}

TransactionId UndoableObject::GetNextObjectId() {
    return nextTransactionObjectId.load();
}

void UndoableObject::SetObjectId(TransactionId id) {
    // Besides keeping the top range free, this bound means that id + 1 in RaiseCounterAbove can't
    // wrap round to 0.
    if (id >= kFirstReservedId) {
        theTrace().WriteFormat("Transaction id %u replaced", id);
        transactionObjectId = TakeNextId();
        return;
    }
    transactionObjectId = id;
    RaiseCounterAbove(id);
}

bool UndoableObject::TakeFreshIdIfTaken(const LinkedList& list) {
    bool taken = false;
    list.Lock();
    for (LinkedListObject* node = list.GetHead(); node; node = node->GetNext()) {
        auto* other = dynamic_cast<UndoableObject*>(node);
        // The object may already be in the list, so it must not count as its own duplicate.
        if (other && other != this && other->transactionObjectId == transactionObjectId) {
            taken = true;
            break;
        }
    }
    list.Unlock();
    if (taken) transactionObjectId = TakeNextId();
    return taken;
}

KeyDataSublist* UndoableObject::TakeWrittenElement() {
    KeyDataSublist* taken = element;
    element = nullptr;
    return taken;
}

void UndoableObject::BeginTransaction(bool created) {
    // A created object has no earlier state, so that path stores no key data.
    delete pendingTransaction;
    pendingTransaction = new ObjectTransaction;
    pendingTransaction->targetId = transactionObjectId;
    if (created) {
        pendingTransaction->created = 1;
        return;
    }
    pendingTransaction->NotePlace(*this);
    WriteKeyData();
    // Ownership of the snapshot moves from element to the step here.
    pendingTransaction->beforeElement = TakeWrittenElement();
    if (const KeyDataList* information = GetInformation(); information && !information->IsEmpty())
        pendingTransaction->beforeInformation.AppendCopiesOf(*information);
}

void UndoableObject::BeginUndoStep() {
    BeginTransaction(false);
}

void UndoableObject::EndUndoStep() {
    ObjectTransaction* step = pendingTransaction;
    // Cleared before Finish runs, so HasOpenStep is already false by then and neither the
    // destructor nor a new step deletes this one.
    pendingTransaction = nullptr;
    if (step) step->Finish();
}

void UndoableObject::CancelUndoStep() {
    delete pendingTransaction;
    pendingTransaction = nullptr;
}

void UndoableObject::RestoreInto(UndoableObject& target, bool handOverInformation,
                                 bool fullReload) {
    if (&target == this) return;
    WriteKeyData();
    KeyDataSublist* written = TakeWrittenElement();
    if (!POSTCONDITION(written != nullptr, "No key data to restore from")) return;
    // The key data carries the source's transaction id, so the target's own ids are noted before
    // it reads and put back afterwards.
    const TransactionId keptId = target.transactionObjectId;
    const uint32_t keptNodeId = target.GetID();
    // A full reload is the target class's own ReadKeyData business.
    (void)fullReload;
    target.ReadKeyData(*written->GetChildren());
    if (handOverInformation) target.CopyObjectInformation(*this);
    // Assigned directly, because SetObjectId would swap an id in the reserved range for a fresh
    // one.
    target.transactionObjectId = keptId;
    if (target.GetID() != keptNodeId) target.SetID(keptNodeId);
    target.SetSelected(false);
    delete written;
}

UndoableObject* UndoableObject::DuplicateAndOffset() {
    if (IsLocked() || offsetBase.Length() == 0.0) return nullptr;
    BaseControl* control = theControl();
    if (!control) return nullptr;
    // A local copy, so the way back uses exactly the vector of the way out.
    const Vector offset = offsetBase;
    control->LockRender();
    // Cloned before the move, so the copy marks the old place and this object is the one that
    // travels.
    RenderableObject* copy = Clone();
    UndoableObject* clone = nullptr;
    if (copy && copy != this) {
        if (!copy->GetOwner()) control->scene.Append(copy);
        BeginUndoStep();
        MoveBy(offset);
        if (!IsPositionValid()) {
            Vector back = offset;
            back.Negate();
            MoveBy(back);
            CancelUndoStep();
            // The owner has to unlink the copy when it has one; a plain delete is for a copy
            // without an owner or one the owner did not delete.
            if (!copy->GetOwner() || !copy->GetOwner()->DeleteNode(copy)) delete copy;
            control->UnlockRender();
            return nullptr;
        }
        // The copy's creation is recorded only now that the move stands.
        clone = dynamic_cast<UndoableObject*>(copy);
        if (clone) {
            clone->BeginTransaction(true);
            clone->EndUndoStep();
        }
        // Selected while the step is still open. The copy's creation step has already ended, so it
        // comes before the move.
        SetSelected(true);
        EndUndoStep();
    }
    control->UnlockRender();
    return clone;
}

UndoableObject* FindObjectByTransactionId(const LinkedList& list, TransactionId id) {
    // An empty scene may still have a trace image or terrain to find.
    UndoableObject* found = nullptr;
    list.Lock();
    for (LinkedListObject* node = list.GetHead(); node && !found; node = node->GetNext()) {
        auto* object = dynamic_cast<UndoableObject*>(node);
        if (object && object->GetObjectId() == id) found = object;
    }
    list.Unlock();
    // Objects of the list win over the trace image, and that wins over the terrain. Without a
    // control only the list is searched.
    if (found) return found;
    BaseControl* control = theControl();
    if (!control) return nullptr;
    if (SceneView* view = control->GetMainView()) {
        UndoableObject* image = view->GetTraceImage();
        if (image && image->GetObjectId() == id) return image;
    }
    UndoableObject* terrain = control->terrain;
    if (terrain && terrain->GetObjectId() == id) return terrain;
    return nullptr;
}
