/*
 * Checks a lock that one thread may take several times, first on a single thread and then with
 * threads competing for it. The count of holds is followed through Lock, Unlock, ReleaseFully and
 * Reacquire, and a hook on the last release is observed. The later tests rely on not hanging: a
 * lost wake-up would show as a join that never returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/RecursiveLock.h"

using platform::RecursiveLock;

TEST(RecursiveLock, CountsHoldsOfTheOwningThread) {
    RecursiveLock lock;
    EXPECT_FALSE(lock.IsHeld());
    lock.Lock();
    lock.Lock();
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    EXPECT_EQ(lock.CountForCurrentThread(), 2);
    EXPECT_EQ(lock.Owner(), std::this_thread::get_id());
    // Unlock answers the holds still left, so 0 means the lock is now free, while -1 means the
    // caller held nothing.
    EXPECT_EQ(lock.Unlock(), 1);
    EXPECT_EQ(lock.Unlock(), 0);
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_EQ(lock.Unlock(), -1) << "a release with no hold changes nothing";
}

TEST(RecursiveLock, OtherThreadSeesOwnerButNoCount) {
    RecursiveLock lock;
    lock.Lock();
    std::thread other([&] {
        EXPECT_FALSE(lock.IsHeldByCurrentThread());
        EXPECT_EQ(lock.CountForCurrentThread(), 0);
        EXPECT_FALSE(lock.TryLock());
        EXPECT_EQ(lock.Unlock(), -1);
        // A thread that owns nothing gets 0 and must not disturb the owner, whose count is still 1
        // after the join.
        EXPECT_EQ(lock.ReleaseFully(), 0);
    });
    other.join();
    EXPECT_EQ(lock.CountForCurrentThread(), 1);
    lock.Unlock();
}

TEST(RecursiveLock, FullReleaseLetsAWaiterInAndReacquireRestoresTheCount) {
    RecursiveLock lock;
    std::atomic<bool> waiterRan{false};
    lock.Lock();
    lock.Lock();
    lock.Lock();
    std::thread waiter([&] {
        lock.Lock();
        waiterRan = true;
        lock.Unlock();
    });
    // The waiter cannot get in while we hold the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(waiterRan);
    const int held = lock.ReleaseFully();
    EXPECT_EQ(held, 3);
    // Joining here proves that all three holds went: had one stayed, the waiter would still be
    // blocked in Lock and this would never return.
    waiter.join();
    EXPECT_TRUE(waiterRan);
    // Takes the lock again with the count that ReleaseFully answered, so the two calls belong
    // together as a pair.
    lock.Reacquire(held);
    EXPECT_EQ(lock.CountForCurrentThread(), 3);
    EXPECT_EQ(lock.ReleaseFully(), 3);
    EXPECT_EQ(lock.ReleaseFully(), 0) << "nothing held, nothing released";
}

TEST(RecursiveLock, HookRunsOnlyWhenTheLastHoldGoes) {
    RecursiveLock lock;
    int hookCalls = 0;
    bool heldDuringHook = false;
    // The hook is run by the releasing thread while it still holds the lock, which is why it can
    // ask for the holder here.
    lock.SetFullReleaseHook([&] {
        ++hookCalls;
        heldDuringHook = lock.IsHeldByCurrentThread();
    });
    lock.Lock();
    lock.Lock();
    lock.Unlock();
    EXPECT_EQ(hookCalls, 0);
    lock.Unlock();
    EXPECT_EQ(hookCalls, 1);
    EXPECT_TRUE(heldDuringHook);
    lock.Lock();
    lock.ReleaseFully();
    EXPECT_EQ(hookCalls, 2);
    lock.ReleaseFully();
    EXPECT_EQ(hookCalls, 2);
}

TEST(RecursiveLock, GuardsASharedCounterAcrossThreads) {
    // A plain long, not an atomic: the lock alone keeps the 4 * 2000 increments from being lost.
    // The inner holder's end must not free the lock while the outer one lives.
    RecursiveLock lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                platform::LockHolder outer(lock);
                platform::LockHolder inner(lock);
                ++counter;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(counter, 8000);
}

TEST(RecursiveLock, WaitersAreWokenByEveryKindOfRelease) {
    // Threads that wait, take turns releasing by the last Unlock, by ReleaseFully and
    // between a full release and Reacquire; a waiter left asleep would hang the test.
    RecursiveLock lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                lock.Lock();
                lock.Lock();
                ++counter;
                // Adding the thread number shifts the pattern, so threads at the same round use
                // different ways of releasing.
                switch ((i + t) % 3) {
                    case 0:
                        lock.Unlock();
                        lock.Unlock();
                        break;
                    case 1:
                        EXPECT_EQ(lock.ReleaseFully(), 2);
                        break;
                    default: {
                        const int held = lock.ReleaseFully();
                        // The lock is free here, so another thread can take it before Reacquire,
                        // which must then wait its turn.
                        std::this_thread::yield();
                        lock.Reacquire(held);
                        ++counter;
                        lock.ReleaseFully();
                        break;
                    }
                }
                if (lock.TryLock()) lock.Unlock();
            }
        });
    }
    for (auto& th : threads) th.join();
    // Each round counts once, 12000 in all. The default branch counts again, and it is taken in
    // 1000 of each thread's 3000 rounds, which adds 4000.
    EXPECT_EQ(counter, 4 * 3000 + 4000);
    EXPECT_FALSE(lock.IsHeld());
}

// A thread that takes the lock back right after each release, as the render loop does
// between passes, lets a waiting thread in when it says so.
TEST(RecursiveLock, AThreadThatRetakesAtOnceLetsAWaiterIn) {
    RecursiveLock lock;
    std::atomic<bool> stop{false};
    std::atomic<bool> looping{false};
    std::thread busy([&] {
        while (!stop) {
            lock.Lock();
            looping = true;
            lock.Unlock();
            // Called after the unlock, with a limit of 20 ms; without this step the loop could win
            // the lock back again and again.
            lock.LetWaitersIn(std::chrono::milliseconds(20));
        }
    });
    while (!looping) std::this_thread::yield();
    // Timing starts after the busy thread has been through its loop at least once, so the 50
    // rounds below meet real competition.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {
        lock.Lock();
        lock.Unlock();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    stop = true;
    busy.join();
}
