#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

// A re-entrant lock that knows which thread holds it and how many times. Taking a free
// lock and every nested hold cost one atomic step; a thread that has to wait sleeps on
// the lock's release count. Small, as every list has one.
//
// The render lock builds on it: `ReleaseFully` gives up every hold of the calling
// thread at once (before a modal box or a wait) and `Reacquire` takes the same
// number back. A hook set with `SetFullReleaseHook` runs on the releasing thread,
// still inside the lock, whenever its hold count drops to zero.
class RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void Lock();
    bool TryLock();
    // Releases one hold. Answers the holds left to the caller; a thread that holds
    // nothing releases nothing and gets -1.
    int Unlock();

    // Releases every hold of the calling thread; answers how many there were
    // (0 when the calling thread held none).
    int ReleaseFully();
    // Takes `count` holds back (count <= 0 does nothing).
    void Reacquire(int count);

    // Called right after the calling thread gave the lock up: while threads wait for
    // it and none has taken it yet, lets them run (for at most `bound`), so that a thread
    // that takes the lock back at once cannot keep them out for ever.
    void LetWaitersIn(std::chrono::microseconds bound);

    bool IsHeldByCurrentThread() const;
    bool IsHeld() const;
    // Marks the program's outermost lock (the render lock), which a thread gives up whole
    // before it waits for another; the count below leaves such locks out.
    void MarkOutermost() { outermost_ = true; }
    // How many locks of this kind, other than outermost ones, the calling thread holds now
    // (each counted once, however often it holds it): a thread that is about to wait for
    // another must hold none.
    static int HeldByCurrentThread();
    // Each of those (the first few it took, for a report).
    static void ForEachHeldByCurrentThread(const std::function<void(const RecursiveLock&)>& visit);
    // Called when a thread that holds another lock of this kind waits for an outermost
    // one it does not hold yet: the other order (outermost first) is the only one that
    // cannot deadlock. Set once, at start; null for none.
    using OrderFaultHook = void (*)(const RecursiveLock& outermost);
    static void SetOrderFaultHook(OrderFaultHook hook);
    std::thread::id Owner() const;
    // Holds of the calling thread (0 when another thread or none holds the lock).
    int CountForCurrentThread() const;

    void SetFullReleaseHook(std::function<void()> hook);

    // std::lock_guard / std::unique_lock compatibility.
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

private:
    using Hook = std::shared_ptr<const std::function<void()>>;

    // Takes a free lock for the calling thread with `count` holds; false when held.
    bool TryTake(std::thread::id self, int count);
    // Waits until the lock is free and takes it with `count` holds.
    void WaitAndTake(std::thread::id self, int count);
    // Gives up the owner's last hold: runs the hook, frees the lock, wakes a waiter.
    void Release();
    // Reports an outermost lock about to be waited for by a thread holding another.
    void CheckOrder() const;

    std::atomic<std::thread::id> owner_{};
    // Holds of the owner; read and written by the owning thread only.
    int count_ = 0;
    // Threads waiting, and a count of the releases they wait on.
    std::atomic<int> waiters_{0};
    std::atomic<uint32_t> releases_{0};
    std::atomic<bool> hasHook_{false};
    bool outermost_ = false;
    std::atomic<Hook> hook_;
};

// Holds a RecursiveLock for a scope.
class LockHolder {
public:
    explicit LockHolder(RecursiveLock& lock) : lock_(lock) { lock_.Lock(); }
    ~LockHolder() { lock_.Unlock(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    RecursiveLock& lock_;
};

}  // namespace platform
