#include "foundation/LinkedList.h"

#include <atomic>
#include <unordered_map>

#include "foundation/Trace.h"

// What a list keeps beyond its links once it is watched or searched by id often.
struct LinkedList::Extras {
    ListObserver* observer = nullptr;

    // The nodes by id, made on the first FindByID of a long list and kept up to date from
    // then on. An id that more than one node holds is answered by a walk from the head.
    struct Slot {
        LinkedListObject* node = nullptr;  // the holder when count is 1 (null: look it up)
        uint32_t count = 0;
    };
    bool indexed = false;
    std::unordered_map<uint32_t, Slot> ids;

    void Add(LinkedListObject* node, uint32_t id) {
        Slot& slot = ids[id];
        slot.node = slot.count++ == 0 ? node : nullptr;
    }
    void Remove(LinkedListObject* node, uint32_t id) {
        auto it = ids.find(id);
        if (it == ids.end()) return;
        if (--it->second.count == 0)
            ids.erase(it);
        else if (it->second.node == node || it->second.count > 1)
            it->second.node = nullptr;
    }
};

namespace {
// Lists shorter than this are searched by a walk; longer ones keep an index of ids.
constexpr uint32_t kIndexedLength = 32;
}  // namespace

namespace {

// The last id handed out or raised to. It never wraps: at the top of the range it stays
// there and further nodes get id 0, which no counted node ever has.
std::atomic<uint32_t> g_nextNodeId{0};
std::atomic<bool> g_exhaustionTraced{false};

uint32_t TakeNextNodeId() {
    uint32_t current = g_nextNodeId.load(std::memory_order_relaxed);
    do {
        if (current == UINT32_MAX) {
            if (!g_exhaustionTraced.exchange(true)) TraceWrite("Node id counter exhausted");
            return 0;
        }
    } while (!g_nextNodeId.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return current + 1;
}

}  // namespace

LinkedListObject::LinkedListObject() : id(TakeNextNodeId()) {}

LinkedListObject::~LinkedListObject() {
    if (owner) owner->Remove(this);
}

void LinkedListObject::SetID(uint32_t newId) {
    if (owner && owner->extras_ && newId != id) {
        platform::LockHolder hold(owner->lock);
        const uint32_t oldId = id;
        id = newId;
        if (owner) owner->IdChanged(this, oldId);
    } else {
        id = newId;
    }
    uint32_t current = g_nextNodeId.load(std::memory_order_relaxed);
    while (newId >= current) {
        const uint32_t raised = newId == UINT32_MAX ? UINT32_MAX : newId + 1;
        if (g_nextNodeId.compare_exchange_weak(current, raised, std::memory_order_relaxed)) break;
    }
}

uint32_t LinkedListObject::GetNextNodeId() {
    return g_nextNodeId.load(std::memory_order_relaxed);
}

bool NodeIdRun::Refill() {
    constexpr uint32_t kRunLength = 64;
    uint32_t current = g_nextNodeId.load(std::memory_order_relaxed);
    uint32_t last;
    do {
        if (current == UINT32_MAX) {
            if (!g_exhaustionTraced.exchange(true)) TraceWrite("Node id counter exhausted");
            return false;
        }
        last = current > UINT32_MAX - kRunLength ? UINT32_MAX : current + kRunLength;
    } while (!g_nextNodeId.compare_exchange_weak(current, last, std::memory_order_relaxed));
    next_ = current + 1;
    end_ = last == UINT32_MAX ? UINT32_MAX : last + 1;
    return true;
}

LinkedList::~LinkedList() {
    // No other thread may use a list that is being destroyed: no lock is taken.
    DeleteMembers();
    delete extras_;
}

void LinkedList::SetObserver(ListObserver* observer) {
    platform::LockHolder hold(lock);
    if (!extras_) extras_ = new Extras;
    extras_->observer = observer;
}

void LinkedList::Linked(LinkedListObject* node) {
    if (extras_->indexed) extras_->Add(node, node->id);
    if (extras_->observer) extras_->observer->OnLinked(node);
}

void LinkedList::Unlinked(LinkedListObject* node) {
    if (extras_->indexed) extras_->Remove(node, node->id);
    if (extras_->observer) extras_->observer->OnUnlinked(node);
}

void LinkedList::IdChanged(LinkedListObject* node, uint32_t oldId) {
    if (!extras_->indexed) return;
    extras_->Remove(node, oldId);
    extras_->Add(node, node->id);
}

void LinkedList::Prepend(LinkedListObject* node) {
    platform::LockHolder hold(lock);
    if (!head) {
        Append(node);
        return;
    }
    if (!PRECONDITION(node && !node->owner, "node is null or already in a list")) return;
    node->owner = this;
    node->prev = nullptr;
    node->next = head;
    head->prev = node;
    head = node;
    ++count;
    if (extras_) Linked(node);
}

void LinkedList::InsertAfter(LinkedListObject* after, LinkedListObject* node) {
    platform::LockHolder hold(lock);
    if (!after) {
        Prepend(node);
        return;
    }
    if (!PRECONDITION(after->owner == this, "insertion point is not in this list")) return;
    if (after == tail) {
        Append(node);
        return;
    }
    if (!PRECONDITION(node && !node->owner, "node is null or already in a list")) return;
    node->owner = this;
    node->prev = after;
    node->next = after->next;
    after->next->prev = node;
    after->next = node;
    ++count;
    if (extras_) Linked(node);
}

void LinkedList::Append(LinkedListObject* node) {
    platform::LockHolder hold(lock);
    if (!PRECONDITION(node && !node->owner, "node is null or already in a list")) return;
    node->owner = this;
    node->next = nullptr;
    node->prev = tail;
    if (tail) {
        tail->next = node;
    } else {
        head = node;
    }
    tail = node;
    ++count;
    if (extras_) Linked(node);
}

void LinkedList::Unlink(LinkedListObject* node) {
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        head = node->next;
    }
    if (node->next) {
        node->next->prev = node->prev;
    } else {
        tail = node->prev;
    }
    node->prev = nullptr;
    node->next = nullptr;
    node->owner = nullptr;
    --count;
    if (extras_) Unlinked(node);
}

bool LinkedList::RemoveNode(LinkedListObject* node, bool destroy) {
    {
        platform::LockHolder hold(lock);
        if (!node || node->owner != this) return false;
        Unlink(node);
    }
    if (destroy) delete node;
    return true;
}

void LinkedList::DestroyMembersInOnePass() {
    if (extras_) {
        // A watched or indexed list goes node by node, each one reported.
        DeleteMembers();
        return;
    }
    LinkedListObject* node = head;
    head = tail = nullptr;
    count = 0;
    while (node) {
        LinkedListObject* next = node->next;
        if (next) {
            __builtin_prefetch(next, 1);
            // Nodes made one after another tend to lie at even steps: the one after next
            // is fetched on that guess.
            const char* guess = reinterpret_cast<const char*>(next) +
                                (reinterpret_cast<const char*>(next) - reinterpret_cast<const char*>(node));
            __builtin_prefetch(guess, 1);
        }
        node->owner = nullptr;
        delete node;
        node = next;
    }
}

LinkedListObject* LinkedList::PopHead() {
    platform::LockHolder hold(lock);
    LinkedListObject* node = head;
    RemoveNode(node, false);
    return node;
}

LinkedListObject* LinkedList::PopTail() {
    platform::LockHolder hold(lock);
    LinkedListObject* node = tail;
    RemoveNode(node, false);
    return node;
}

LinkedListObject* LinkedList::FindByID(uint32_t wanted) const {
    platform::LockHolder hold(lock);
    auto walk = [&]() -> LinkedListObject* {
        for (LinkedListObject* node = head; node; node = node->next)
            if (node->id == wanted) return node;
        return nullptr;
    };
    if (count < kIndexedLength && !(extras_ && extras_->indexed)) return walk();
    if (!extras_) extras_ = new Extras;
    if (!extras_->indexed) {
        extras_->indexed = true;
        extras_->ids.reserve(count);
        for (LinkedListObject* node = head; node; node = node->next) extras_->Add(node, node->id);
    }
    auto it = extras_->ids.find(wanted);
    if (it == extras_->ids.end()) return nullptr;
    if (it->second.count == 1 && it->second.node) return it->second.node;
    LinkedListObject* found = walk();
    if (it->second.count == 1) it->second.node = found;
    return found;
}

void LinkedList::DeleteAll() {
    // Each node is taken out under the lock and destroyed with the lock free: a node's
    // destructor may wait for a download of its own, whose end wants the render lock,
    // which the render thread may hold while it waits for this list. The head is read
    // again after each one: a destructor may take other nodes out.
    for (;;) {
        LinkedListObject* node = nullptr;
        {
            platform::LockHolder hold(lock);
            node = head;
            if (!node) return;
            if (node->next) __builtin_prefetch(node->next, 1);
            Unlink(node);
        }
        delete node;
    }
}

void LinkedList::DeleteMembers() {
    // The head is read again after each deletion: a destructor may take other nodes out.
    while (LinkedListObject* node = head) {
        if (node->next) __builtin_prefetch(node->next, 1);
        Unlink(node);
        delete node;
    }
}

bool LinkedList::Contains(const LinkedListObject* node) const {
    return node && node->owner == this;
}

SizableLinkedList::SizableLinkedList(uint32_t capacity) : capacity(capacity ? capacity : 1) {}

void SizableLinkedList::SetCapacity(uint32_t newCapacity) {
    PRECONDITION(newCapacity > 0, "list capacity must be at least 1");
    capacity = newCapacity ? newCapacity : 1;
}

// The node pushed out at the other end is destroyed with the list's lock free (see
// DeleteAll).
void SizableLinkedList::Prepend(LinkedListObject* node) {
    LinkedListObject* out = nullptr;
    {
        platform::LockHolder hold(GetLock());
        const uint32_t before = GetCount();
        LinkedList::Prepend(node);
        if (GetCount() > before && GetCount() > capacity) out = PopTail();
    }
    delete out;
}

void SizableLinkedList::Append(LinkedListObject* node) {
    LinkedListObject* out = nullptr;
    {
        platform::LockHolder hold(GetLock());
        const uint32_t before = GetCount();
        LinkedList::Append(node);
        if (GetCount() > before && GetCount() > capacity) out = PopHead();
    }
    delete out;
}

// The head is read under the list's lock: another thread may be adding to the list (a
// model's parts come in from its download) while this one starts a walk, locking the
// list for the walk only after the iterator was made.
LinkedListIterator::LinkedListIterator(const LinkedList* iterated) : list(iterated) {
    First();
}

LinkedListObject* LinkedListIterator::First() {
    if (list) {
        platform::LockHolder hold(list->GetLock());
        current = list->GetHead();
    } else {
        current = nullptr;
    }
    done = current == nullptr;
    return current;
}

LinkedListObject* LinkedListIterator::Next() {
    if (!current || !current->GetNext()) {
        done = true;
        return nullptr;
    }
    current = current->GetNext();
    done = false;
    return current;
}

void LinkedListIterator::LockList() const {
    if (list) list->Lock();
}

void LinkedListIterator::UnlockList() const {
    if (list) list->Unlock();
}
