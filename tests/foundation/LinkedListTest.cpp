/*
 * Exercises the intrusive LinkedList family: node ids, insertion and lookup, removal and
 * ownership, capacity trimming, iteration, and use from several threads. Two helpers carry much of
 * the checking: Walk reads the order through LinkedListIterator, while ExpectConsistent follows
 * the raw links and compares them with owner, tail and count. Nodes put in a list come from new,
 * because a list deletes what it still holds when it dies; stack nodes stay outside. The id
 * counter is shared by the whole process, so tests compare ids with each other instead of
 * expecting fixed values, except where a fresh process is started.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "foundation/LinkedList.h"

namespace {

// A node that counts its destructions.
struct CountedNode : LinkedListObject {
    explicit CountedNode(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~CountedNode() override {
        // The counter is written through a raw pointer, so it has to outlive the node. Tests that
        // count declare the int before the list, since the list's own destructor may still destroy
        // nodes.
        if (destroyed) ++*destroyed;
    }
    int* destroyed;
};

std::vector<LinkedListObject*> Walk(const LinkedList& list) {
    std::vector<LinkedListObject*> nodes;
    LinkedListIterator it(list);
    // First() rewinds to the head and returns null on an empty list, where IsDone() is already
    // true, so the result is then an empty vector.
    for (auto* node = it.First(); !it.IsDone(); node = it.Next()) nodes.push_back(node);
    return nodes;
}

// Links in both directions agree with the count.
void ExpectConsistent(const LinkedList& list) {
    uint32_t forward = 0;
    // Starting from null makes the first pass require that the head has no predecessor. On an
    // empty list it stays null, so the tail must be null as well.
    const LinkedListObject* last = nullptr;
    for (auto* node = list.GetHead(); node; node = node->GetNext()) {
        EXPECT_EQ(node->GetPrev(), last);
        EXPECT_EQ(node->GetOwner(), &list);
        last = node;
        ++forward;
    }
    EXPECT_EQ(list.GetTail(), last);
    EXPECT_EQ(forward, list.GetCount());
}

}  // namespace

TEST(LinkedListIds, NodesTakeConsecutiveIdsAndSetIdRaisesTheCounter) {
    CountedNode a;
    CountedNode b;
    EXPECT_EQ(b.GetID(), a.GetID() + 1);
    EXPECT_EQ(LinkedListObject::GetNextNodeId(), b.GetID());

    // With a and b at 1 and 2, read is 502. SetID(502) moves the counter to 503, and since a
    // constructor increments before it takes the value, c gets 504, which is read + 2.
    const uint32_t read = b.GetID() + 500;
    a.SetID(read);
    EXPECT_EQ(a.GetID(), read);
    CountedNode c;
    EXPECT_EQ(c.GetID(), read + 2) << "ids after one read back skip it";

    const uint32_t before = LinkedListObject::GetNextNodeId();
    b.SetID(5);
    EXPECT_EQ(b.GetID(), 5u);
    EXPECT_EQ(LinkedListObject::GetNextNodeId(), before) << "a lower id leaves the counter";
}

// At UINT32_MAX the counter stays put instead of wrapping to 0 and handing out low ids a second
// time. A node made after that gets id 0, which is why 0 can't serve as a unique id. Each exit
// code from 1 to 4 names the check that failed.
TEST(LinkedListIds, FirstNodeIsOneAndTheCounterNeverWraps) {
    // The threadsafe style runs the test binary again for the child instead of only forking, so
    // ids taken by earlier tests don't count there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: the counter starts at 0 there.
    EXPECT_EXIT(
        {
            CountedNode first;
            if (first.GetID() != 1) std::exit(1);
            first.SetID(UINT32_MAX);
            if (LinkedListObject::GetNextNodeId() != UINT32_MAX) std::exit(2);
            CountedNode after;
            if (after.GetID() != 0) std::exit(3);
            if (LinkedListObject::GetNextNodeId() != UINT32_MAX) std::exit(4);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LinkedListIds, ConcurrentNodesGetDistinctIds) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            // Each temporary node lives just long enough to take an id. The threads need no lock
            // for the results, as the outer vector is sized beforehand and each thread pushes only
            // into its own element.
            for (int i = 0; i < kPerThread; ++i) ids[t].push_back(CountedNode().GetID());
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<uint32_t> distinct;
    for (const auto& some : ids) distinct.insert(some.begin(), some.end());
    EXPECT_EQ(distinct.size(), size_t{kThreads * kPerThread});
}

TEST(LinkedList, PrependAndAppendBuildTheOrderAndFindById) {
    LinkedList list;
    EXPECT_EQ(list.FindByID(1), nullptr);
    auto* b = new CountedNode;
    auto* c = new CountedNode;
    auto* a = new CountedNode;
    list.Prepend(b);  // empty list: same as Append
    list.Append(c);
    list.Prepend(a);
    EXPECT_EQ(Walk(list), (std::vector<LinkedListObject*>{a, b, c}));
    ExpectConsistent(list);
    EXPECT_EQ(list.FindByID(c->GetID()), c);
    EXPECT_EQ(list.FindByID(0), nullptr);

    // The id changes while the node is a member, so the lookup has to follow it. Now a and c share
    // an id, and a stands nearer the head.
    a->SetID(c->GetID());
    EXPECT_EQ(list.FindByID(c->GetID()), a) << "the first from the head wins";

    // Insertion after a member: in the middle, at the tail, at the head for none.
    auto* ab = new CountedNode;
    auto* end = new CountedNode;
    auto* first = new CountedNode;
    list.InsertAfter(a, ab);
    list.InsertAfter(c, end);
    list.InsertAfter(nullptr, first);
    EXPECT_EQ(Walk(list), (std::vector<LinkedListObject*>{first, a, ab, b, c, end}));
    ExpectConsistent(list);
    LinkedList other;
    auto* stranger = new CountedNode;
    other.Append(stranger);
    auto* refused = new CountedNode;
    list.InsertAfter(stranger, refused);
    EXPECT_EQ(refused->GetOwner(), nullptr) << "an insertion point of another list";
    EXPECT_EQ(list.GetCount(), 6u);
    // The refused insertion left ownership with the caller, so no list will destroy this node.
    delete refused;
}

TEST(LinkedList, ALongListFindsByIdAsAWalkFromTheHeadWould) {
    // Long enough for the list to keep its ids in an index.
    LinkedList list;
    std::vector<CountedNode*> nodes;
    for (int i = 0; i < 100; ++i) {
        nodes.push_back(new CountedNode);
        list.Append(nodes.back());
    }
    // The reference answer: a plain scan that returns the first match from the head. Lookups
    // through the index have to give the same node even when ids are shared.
    const auto walk = [&](uint32_t id) -> LinkedListObject* {
        for (auto* node = list.GetHead(); node; node = node->GetNext())
            if (node->GetID() == id) return node;
        return nullptr;
    };
    const auto expectAsWalk = [&](const char* step) {
        SCOPED_TRACE(step);
        // Looks up by the ids of the nodes vector, so that vector must hold only live nodes. Its
        // order doesn't matter, because the expected node comes from the list itself.
        for (CountedNode* node : nodes) EXPECT_EQ(list.FindByID(node->GetID()), walk(node->GetID()));
        EXPECT_EQ(list.FindByID(0), nullptr);
    };
    expectAsWalk("appended");
    const uint32_t shared = nodes[10]->GetID();
    nodes[50]->SetID(shared);
    expectAsWalk("two nodes share an id");
    EXPECT_EQ(list.FindByID(shared), nodes[10]);
    ASSERT_TRUE(list.Remove(nodes[10]));
    EXPECT_EQ(list.FindByID(shared), nodes[50]) << "the one left holds the id alone";
    // Moving the node to the head puts it before nodes[50] again, so the shared id has to resolve
    // by position in the list, not by which node was there longer.
    list.Prepend(nodes[10]);
    expectAsWalk("back at the head");
    EXPECT_EQ(list.FindByID(shared), nodes[10]);
    // One above the counter, so no node made so far has this id. Giving it to nodes[10] must also
    // release the shared id to nodes[50].
    const uint32_t fresh = LinkedListObject::GetNextNodeId() + 1;
    nodes[10]->SetID(fresh);
    EXPECT_EQ(list.FindByID(fresh), nodes[10]);
    EXPECT_EQ(list.FindByID(shared), nodes[50]);
    // The id is read before DeleteNode destroys the node, and the pointer is then dropped from
    // nodes so that later checks don't touch it.
    const uint32_t gone = nodes.back()->GetID();
    ASSERT_TRUE(list.DeleteNode(nodes.back()));
    nodes.pop_back();
    EXPECT_EQ(list.FindByID(gone), nullptr);
    auto* stranger = new CountedNode;
    stranger->SetID(gone);
    EXPECT_EQ(list.FindByID(gone), nullptr) << "a node outside the list";
    list.InsertAfter(nodes[20], stranger);
    nodes.push_back(stranger);
    expectAsWalk("inserted in the middle");
    // The pointers in nodes dangle from here on; only the saved id value is used afterwards.
    list.DeleteAll();
    EXPECT_EQ(list.FindByID(shared), nullptr);
}

TEST(LinkedList, RemoveUnlinksOnlyMembers) {
    struct Case {
        const char* name;
        int removeIndex;  // index into the three nodes, or -1 for a stranger
        std::vector<int> left;
    };
    const Case cases[] = {
        {"head", 0, {1, 2}},
        {"middle", 1, {0, 2}},
        {"tail", 2, {0, 1}},
        {"stranger", -1, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int destroyed = 0;
        LinkedList list;
        CountedNode* nodes[3];
        // The loop variable is a reference to the array slot, so the assignment fills nodes while
        // the same expression appends the node.
        for (auto*& node : nodes) list.Append(node = new CountedNode(&destroyed));
        CountedNode stranger;
        LinkedListObject* target = c.removeIndex < 0 ? &stranger : nodes[c.removeIndex];

        EXPECT_EQ(list.Remove(target), c.removeIndex >= 0);
        std::vector<LinkedListObject*> expected;
        for (int i : c.left) expected.push_back(nodes[i]);
        EXPECT_EQ(Walk(list), expected);
        ExpectConsistent(list);
        EXPECT_EQ(target->GetPrev(), nullptr);
        EXPECT_EQ(target->GetNext(), nullptr);
        EXPECT_EQ(target->GetOwner(), nullptr);
        EXPECT_EQ(destroyed, 0) << "Remove hands the node back";
        // Only a node that was removed belongs to the test now. The stranger lives on the stack
        // and must not be deleted.
        if (c.removeIndex >= 0) delete target;
    }
}

TEST(LinkedList, RemoveEdgeCases) {
    LinkedList list;
    CountedNode loose;
    EXPECT_FALSE(list.Remove(&loose));
    EXPECT_FALSE(list.Remove(nullptr));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.PopHead(), nullptr);
    EXPECT_EQ(list.PopTail(), nullptr);

    auto* only = new CountedNode;
    list.Append(only);
    LinkedList other;
    EXPECT_FALSE(other.Remove(only)) << "a node of another list";
    EXPECT_EQ(other.GetCount(), 0u);
    EXPECT_TRUE(list.Remove(only));
    EXPECT_FALSE(list.Remove(only)) << "a second removal";
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.GetCount(), 0u);
    delete only;
}

// A node owned by one list is refused by another, and a second insertion into its own list doesn't
// count it twice. A null node is ignored.
TEST(LinkedList, ANodeIsInOneListAtATime) {
    LinkedList first;
    LinkedList second;
    auto* node = new CountedNode;
    first.Append(node);
    second.Append(node);
    first.Prepend(node);
    EXPECT_EQ(first.GetCount(), 1u);
    EXPECT_EQ(second.GetCount(), 0u);
    ExpectConsistent(first);
    first.Append(nullptr);
    EXPECT_EQ(first.GetCount(), 1u);
}

TEST(LinkedList, PopsDeletionsAndDestructionOfMembers) {
    int destroyed = 0;
    // Held by pointer so that the list can be destroyed in the middle of the test and the count
    // checked afterwards.
    auto list = std::make_unique<LinkedList>();
    CountedNode* nodes[5];
    for (auto*& node : nodes) list->Append(node = new CountedNode(&destroyed));

    LinkedListObject* head = list->PopHead();
    LinkedListObject* tail = list->PopTail();
    EXPECT_EQ(head, nodes[0]);
    EXPECT_EQ(tail, nodes[4]);
    EXPECT_EQ(head->GetNext(), nullptr);
    EXPECT_EQ(tail->GetPrev(), nullptr);
    delete head;
    delete tail;
    EXPECT_EQ(destroyed, 2);

    EXPECT_TRUE(list->DeleteNode(nodes[2]));
    EXPECT_EQ(destroyed, 3);
    delete nodes[1];  // a member destroyed directly takes itself out
    EXPECT_EQ(Walk(*list), (std::vector<LinkedListObject*>{nodes[3]}));
    ExpectConsistent(*list);

    // Four of the five original nodes are gone by now: two popped, one through DeleteNode, one
    // deleted directly. With nodes[3] and this new one, DeleteAll brings the count to 6.
    list->Append(new CountedNode(&destroyed));
    list->DeleteAll();
    EXPECT_EQ(destroyed, 6);
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_EQ(list->GetHead(), nullptr);

    list->Append(new CountedNode(&destroyed));
    list.reset();
    EXPECT_EQ(destroyed, 7) << "the list destroys what it still holds";
}

TEST(SizableLinkedList, TrimsTheOtherEndAndKeepsTheNewNode) {
    int destroyed = 0;
    SizableLinkedList list;
    list.SetCapacity(768);
    list.Prepend(new CountedNode(&destroyed));  // through the overriding Append
    // With a single node in the list, the tail is that node. Later prepends push in front of it,
    // so it is the first to be trimmed.
    LinkedListObject* oldest = list.GetTail();
    for (int i = 1; i < 768; ++i) list.Prepend(new CountedNode(&destroyed));
    EXPECT_EQ(list.GetCount(), 768u);
    EXPECT_EQ(destroyed, 0);

    const uint32_t oldestId = oldest->GetID();
    auto* newest = new CountedNode(&destroyed);
    list.Prepend(newest);
    EXPECT_EQ(list.GetCount(), 768u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(list.FindByID(oldestId), nullptr) << "the oldest (tail) went";
    EXPECT_EQ(list.GetHead(), newest);

    // Kept only to compare addresses, because the Append below destroys this node. The appended
    // node is allocated before that, so it can't reuse the address.
    LinkedListObject* head = list.GetHead();
    auto* appended = new CountedNode(&destroyed);
    list.Append(appended);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(list.GetTail(), appended) << "an Append to a full list keeps the appended node";
    EXPECT_NE(list.GetHead(), head);
    ExpectConsistent(list);

    // Lowering the capacity trims nothing by itself. The next accepted insertion goes from 768 to
    // 769 and drops one node, so the list stays at 768, one above its capacity.
    list.SetCapacity(767);
    list.Prepend(appended);  // refused: already a member, so nothing is trimmed either
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(list.GetCount(), 768u);
    list.Prepend(new CountedNode(&destroyed));
    EXPECT_EQ(destroyed, 3) << "one trim per insertion";
    EXPECT_EQ(list.GetCount(), 768u);

    SizableLinkedList one(0);  // a capacity below 1 holds one node
    one.Append(new CountedNode);
    auto* last = new CountedNode;
    one.Append(last);
    EXPECT_EQ(one.GetCount(), 1u);
    EXPECT_EQ(one.GetHead(), last);
}

TEST(LinkedListIterator, WalksAndStopsCleanly) {
    LinkedList list;
    LinkedListIterator empty(list);
    EXPECT_TRUE(empty.IsDone());
    EXPECT_EQ(empty.First(), nullptr);
    EXPECT_EQ(empty.Next(), nullptr);
    EXPECT_TRUE(empty.IsDone());

    auto* a = new CountedNode;
    auto* b = new CountedNode;
    list.Append(a);
    list.Append(b);
    LinkedListIterator it(&list);
    EXPECT_FALSE(it.IsDone());
    EXPECT_EQ(it.Next(), b) << "the constructor starts at the head";
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_TRUE(it.IsDone());
    // Going past the end is harmless and stays at the end; only First() makes the iterator usable
    // again.
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.First(), a);
    EXPECT_FALSE(it.IsDone());

    it.LockList();
    EXPECT_TRUE(list.GetLock().IsHeldByCurrentThread());
    list.Append(new CountedNode);  // the lock is re-entrant
    it.UnlockList();
    // The Append took the lock a second time inside LockList, so a free lock here shows that the
    // nested acquisitions were released in balance.
    EXPECT_FALSE(list.GetLock().IsHeld());
    EXPECT_EQ(Walk(list).size(), 3u);
}

TEST(LinkedList, ConcurrentAppendsAndRemovalsKeepTheListWhole) {
    LinkedList list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 500; ++i) {
                auto* node = new CountedNode;
                list.Append(node);
                // Each thread deletes only the node it has just appended, so no other thread can
                // have freed it. Odd values of i make 250 deletions out of 500, which leaves 4 *
                // 250 = 1000 nodes.
                if (i % 2) list.DeleteNode(node);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(list.GetCount(), 1000u);
    // Run after the joins, since the helper walks the links without taking the list's lock.
    ExpectConsistent(list);
}

TEST(HiddenQueueObject, HoldsAnObjectOrATypeMask) {
    LinkedList queue;
    queue.Prepend(new HiddenQueueObject(0x400000u, 0u));
    queue.Prepend(new HiddenQueueObject(nullptr));
    // Both objects were prepended, so the one made last, with the null object, is at the head and
    // the type mask follows it. The casts hold because only HiddenQueueObject nodes were put in
    // this queue.
    auto* newest = static_cast<HiddenQueueObject*>(queue.GetHead());
    EXPECT_TRUE(newest->Matches(0, 0));
    auto* types = static_cast<HiddenQueueObject*>(newest->GetNext());
    EXPECT_TRUE(types->Matches(0x400000u, 0u));
    EXPECT_EQ(types->object, nullptr);
}
