/*
 * Checks the window layer's messaging by creating windows whose procedures write what they receive
 * into a Log, then comparing that record with an expected sequence. Recording wraps an optional
 * handler, MakeWindow builds a window around it, and OwnedWindow or LoopThread ties the window's
 * life to a scope. A test posts, sends, destroys or moves a driven clock, pumps its own queue or
 * lets a second thread's loop do so, and reads the Log afterwards. The tests share one thread and
 * so one message queue, which the fixture drains after each of them. Procedures hold references to
 * the Log and to test locals, so these are declared before the windows that use them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Window.h"

using namespace platform;

namespace {

constexpr auto kPatience = std::chrono::seconds(10);  // only reached when something hangs

// One call of a window procedure, with the thread it ran on so that tests can tell the owner from
// the sender. An lParam that carried a pointer, as WM_CREATE's does, is just a number here and
// must not be followed later.
struct Received {
    WindowHandle window;
    uint32_t message;
    WParam wParam;
    LParam lParam;
    std::thread::id thread;
};

// What windows received, from any thread.
class Log {
public:
    // Takes the lock because procedures of a LoopThread's window add entries while the test thread
    // reads.
    void Add(const Received& r) {
        std::lock_guard<std::mutex> guard(mutex_);
        entries_.push_back(r);
    }
    // Returns a copy made under the lock, so a caller can walk it while other threads keep adding.
    // Two calls may therefore differ in length when another thread is still running.
    std::vector<Received> Entries() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return entries_;
    }
    // Message numbers received by `window` (every window when kNoWindow), in order.
    std::vector<uint32_t> Messages(WindowHandle window = kNoWindow) const {
        std::vector<uint32_t> out;
        // Filters a snapshot without holding the lock here: Entries locks the mutex itself, and a
        // std::mutex must not be locked twice by one thread.
        for (const auto& r : Entries()) {
            if (window == kNoWindow || r.window == window) out.push_back(r.message);
        }
        return out;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        entries_.clear();
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<Received> entries_;
};

// Answers chosen messages; the rest go to the default procedure.
using Handler = std::function<std::optional<LResult>(WindowHandle, uint32_t, WParam, LParam)>;

// The procedure keeps a reference to the log but its own copy of the handler, so the log must
// outlive the window while the handler object may go.
WindowProc Recording(Log& log, Handler handler = {}) {
    return [&log, handler](WindowHandle w, uint32_t m, WParam wp, LParam lp) -> LResult {
        // Logged before the handler runs, so messages that the handler causes appear after their
        // cause: WM_CLOSE stands before the WM_DESTROY it leads to.
        log.Add({w, m, wp, lp, std::this_thread::get_id()});
        // Calling an empty std::function would throw, hence the test first.
        if (handler) {
            // An optional holding a value ends the matter, even when that value is 0; std::nullopt
            // lets the default procedure answer.
            if (auto r = handler(w, m, wp, lp)) return *r;
        }
        return DefaultWindowProc(w, m, wp, lp);
    };
}

// Hands back a bare handle that nobody owns yet, or kNoWindow when creation is refused. The
// painting test counts on the 100 by 50 client area set here.
WindowHandle MakeWindow(Log& log, Handler handler = {}, WindowHandle parent = kNoWindow) {
    WindowCreateInfo info;
    info.proc = Recording(log, std::move(handler));
    info.parent = parent;
    info.width = 100;
    info.height = 50;
    return CreateWindow(info);
}

// Destroys its window at the end of the scope (declare it after whatever its
// handler refers to).
class OwnedWindow {
public:
    explicit OwnedWindow(WindowHandle w) : w_(w) {}
    // A copy would destroy the same window a second time, so copying is ruled out.
    OwnedWindow(const OwnedWindow&) = delete;
    OwnedWindow& operator=(const OwnedWindow&) = delete;
    // A test may destroy the window earlier by hand; DestroyWindow then answers false here and
    // nothing else happens.
    ~OwnedWindow() { DestroyWindow(w_); }
    // Lets an OwnedWindow stand wherever the window functions expect a handle.
    operator WindowHandle() const { return w_; }

private:
    WindowHandle w_;
};

// Leaves the test thread's queue empty for the next test.
class WindowTest : public ::testing::Test {
protected:
    // Takes messages without dispatching them, so no handler runs after the locals it refers to
    // are gone. A quit left behind would otherwise end the next test's RunMessageLoop too early.
    void TearDown() override {
        Message m;
        while (PeekMessage(m)) {
        }
    }
    // Returning by value works although copying is deleted, because the returned temporary is
    // built directly in the caller's variable.
    static OwnedWindow Make(Log& log, Handler handler = {}, WindowHandle parent = kNoWindow) {
        return OwnedWindow(MakeWindow(log, std::move(handler), parent));
    }
};

// A thread that owns one window and runs its message loop until the window dies.
class LoopThread {
public:
    // Returns once the window exists, so window() can be used at once. The window is created
    // inside the new thread because the creating thread is its owner and has to run the loop.
    explicit LoopThread(Log& log, Handler handler = {}) {
        auto future = created_.get_future();
        thread_ = std::thread([this, &log, handler] {
            WindowHandle w = MakeWindow(log,
                                        [handler](WindowHandle w, uint32_t m, WParam wp,
                                                  LParam lp) -> std::optional<LResult> {
                                            // The quit is what makes RunMessageLoop return after
                                            // the window dies. It is posted before the handler is
                                            // asked, so a handler that answers WM_DESTROY cannot
                                            // keep the thread alive.
                                            if (m == WM_DESTROY) PostQuitMessage(0);
                                            if (handler) return handler(w, m, wp, lp);
                                            return std::nullopt;
                                        });
            // Must be written before the promise is fulfilled: the constructor's wait on the
            // future is what makes this value visible to the thread that later calls id().
            id_ = std::this_thread::get_id();
            created_.set_value(w);
            RunMessageLoop();
        });
        window_ = future.get();
    }
    ~LoopThread() {
        // Destroying comes before joining, since the loop ends through WM_DESTROY; the other way
        // round the join would wait for ever. If the window is already gone this call fails
        // harmlessly and the loop has its quit.
        DestroyWindow(window_);
        thread_.join();
    }
    WindowHandle window() const { return window_; }
    std::thread::id id() const { return id_; }

private:
    std::promise<WindowHandle> created_;
    std::thread thread_;
    std::thread::id id_;
    WindowHandle window_ = kNoWindow;
};

TEST_F(WindowTest, CreationSendsCreateThenSizeAndTheWindowKeepsItsAttributes) {
    Log log;
    int param = 0;
    const void* seenParam = nullptr;
    WindowCreateInfo info;
    info.proc =
        Recording(log, [&](WindowHandle, uint32_t m, WParam, LParam lp) -> std::optional<LResult> {
            // The lParam of WM_CREATE points to the creation info, so createParam is read while
            // the message is being handled.
            if (m == WM_CREATE)
                seenParam = reinterpret_cast<const WindowCreateInfo*>(lp)->createParam;
            return std::nullopt;
        });
    info.caption = "Plan";
    info.width = 300;
    info.height = 200;
    info.userData = 7;
    info.createParam = &param;
    OwnedWindow w(CreateWindow(info));
    ASSERT_NE(w, kNoWindow);
    EXPECT_EQ(seenParam, &param);
    // An ASSERT, because the next lines index the second entry.
    ASSERT_EQ(log.Messages(), (std::vector<uint32_t>{WM_CREATE, WM_SIZE}));
    EXPECT_EQ(log.Entries()[1].wParam, SIZE_RESTORED);
    EXPECT_EQ(log.Entries()[1].lParam, MakeLParam(300, 200));
    EXPECT_EQ(GetWindowText(w), "Plan");
    EXPECT_EQ(GetWindowUserData(w), 7);
    EXPECT_EQ(SetWindowUserData(w, 9), 7);
    EXPECT_EQ(GetWindowThread(w), std::this_thread::get_id());

    // Size and show state: each change the window must react to comes as a message.
    struct Step {
        // One action with the exact messages it must cause. The two last values are compared with
        // the final message and are ignored when no message is expected, as in the "same size"
        // row.
        const char* what;
        std::function<void()> act;
        std::vector<uint32_t> messages;
        WParam lastWParam;
        LParam lastLParam;
    };
    // The rows build on each other. The window becomes 640 by 0, is shown, then minimised, which
    // brings a WM_SIZE with lParam 0; restoring must bring back 640 by 0. ShowWindow answers
    // whether the window was shown before: false at first, true from the minimised state.
    const std::vector<Step> steps = {
        {"same size", [&] { SetClientSize(w, 300, 200); }, {}, 0, 0},
        {"new size",
         [&] { SetClientSize(w, 640, 0); },
         {WM_SIZE},
         SIZE_RESTORED,
         MakeLParam(640, 0)},
        {"shown", [&] { EXPECT_FALSE(ShowWindow(w, ShowState::Normal)); }, {WM_SHOWWINDOW}, 1, 0},
        {"minimised", [&] { ShowWindow(w, ShowState::Minimized); }, {WM_SIZE}, SIZE_MINIMIZED, 0},
        {"restored",
         [&] { EXPECT_TRUE(ShowWindow(w, ShowState::Normal)); },
         {WM_SIZE},
         SIZE_RESTORED,
         MakeLParam(640, 0)},
        {"hidden", [&] { ShowWindow(w, ShowState::Hidden); }, {WM_SHOWWINDOW}, 0, 0},
    };
    for (const auto& step : steps) {
        // Cleared before the action, so the comparison sees this step's messages and none from
        // earlier rows.
        log.Clear();
        step.act();
        EXPECT_EQ(log.Messages(), step.messages) << step.what;
        if (!step.messages.empty()) {
            EXPECT_EQ(log.Entries().back().wParam, step.lastWParam) << step.what;
            EXPECT_EQ(log.Entries().back().lParam, step.lastLParam) << step.what;
        }
    }
    // Hiding was the last step, and the client area still has the size set before it.
    const Rect rect = GetClientRect(w);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 0);
}

TEST_F(WindowTest, ParentsAndRefusedCreation) {
    Log log;
    OwnedWindow parent = Make(log);
    // Declared after its parent, so it is destroyed first when the scope ends.
    OwnedWindow child = Make(log, {}, parent);
    EXPECT_EQ(GetParent(child), parent);

    // A window under itself or under its own descendant is refused.
    EXPECT_EQ(SetParent(parent, child), kNoWindow);
    EXPECT_EQ(SetParent(child, child), kNoWindow);
    // The refused call left the parent a top-level window.
    EXPECT_EQ(GetParent(parent), kNoWindow);

    // Visible only when every ancestor is shown.
    ShowWindow(child, ShowState::Normal);
    // The child itself has been shown by now, but its parent has not.
    EXPECT_FALSE(IsWindowVisible(child));
    ShowWindow(parent, ShowState::Normal);
    EXPECT_TRUE(IsWindowVisible(child));

    // A parent that is no window, or a WM_CREATE answering -1, gives no window; the
    // refused window is destroyed properly.
    EXPECT_EQ(MakeWindow(log, {}, WindowHandle{999999}), kNoWindow);
    Log refusedLog;
    WindowHandle refused = MakeWindow(refusedLog, [](WindowHandle, uint32_t m, WParam, LParam) {
        return m == WM_CREATE ? std::optional<LResult>(-1) : std::nullopt;
    });
    EXPECT_EQ(refused, kNoWindow);
    // WM_SIZE is missing because creation stops at the -1, yet both destruction messages arrive.
    EXPECT_EQ(refusedLog.Messages(), (std::vector<uint32_t>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowTest, PostedMessagesWaitForTheLoopWhileSentOnesRunAtOnce) {
    Log log;
    OwnedWindow w = Make(log, [](WindowHandle, uint32_t m, WParam wp, LParam) {
        // Doubles its wParam, so that 21 must come back to the sender as 42.
        return m == WM_USER + 3 ? std::optional<LResult>(wp * 2) : std::nullopt;
    });
    log.Clear();
    EXPECT_TRUE(PostMessage(w, WM_USER + 1, 1));
    EXPECT_TRUE(PostMessage(w, WM_USER + 2, 2));
    EXPECT_EQ(SendMessage(w, WM_USER + 3, 21), 42);
    EXPECT_EQ(log.Messages(), (std::vector<uint32_t>{WM_USER + 3}));

    // Counts the two posted messages; the sent one had already run inside SendMessage and left
    // nothing in the queue.
    EXPECT_EQ(PumpUntilIdle(), 2);
    EXPECT_EQ(log.Messages(), (std::vector<uint32_t>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(PumpUntilIdle(), 0);

    // A message for the thread itself, and the quit that comes after what was posted
    // before it (the idle pump leaves the quit alone).
    EXPECT_TRUE(PostMessage(kNoWindow, WM_APP, 5));
    PostQuitMessage(3);
    // Posted after the quit and still handled ahead of it. The pump counts two, this one and the
    // thread's WM_APP, which has no window and so adds nothing to the log.
    EXPECT_TRUE(PostMessage(w, WM_USER + 1));
    EXPECT_EQ(PumpUntilIdle(), 2);
    Message m;
    ASSERT_TRUE(PeekMessage(m));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    // A quit is handed out once.
    EXPECT_FALSE(PeekMessage(m));

    PostMessage(w, WM_USER + 2);
    PostQuitMessage(4);
    log.Clear();
    // The loop first dispatches the waiting WM_USER + 2 and then returns the quit's code.
    EXPECT_EQ(RunMessageLoop(), 4);
    EXPECT_EQ(log.Messages(), (std::vector<uint32_t>{WM_USER + 2}));
}

TEST_F(WindowTest, SendFromAnotherThreadBlocksUntilTheOwnerHandlesIt) {
    Log log;
    OwnedWindow w = Make(log, [](WindowHandle, uint32_t m, WParam wp, LParam) {
        if (m != WM_USER) return std::optional<LResult>();
        // Ends the RunMessageLoop below after the send has been handled; without it the test
        // thread would wait for further messages.
        PostQuitMessage(0);
        return std::optional<LResult>(wp * 2);
    });
    // Atomic because this thread reads it while the sender may still be running. The plain result
    // is read after the join.
    std::atomic<bool> returned{false};
    LResult result = 0;
    std::thread sender([&] {
        result = SendMessage(w, WM_USER, 21);
        returned = true;
    });
    // Nothing can answer the sender until this thread looks at its queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Cannot fail by bad timing: however slow the sender is, the owner has not pumped yet, so a
    // correct send cannot have returned. The short sleep just gives a wrong early return time to
    // show.
    EXPECT_FALSE(returned);
    RunMessageLoop();  // waits, then handles the sent message
    sender.join();
    EXPECT_EQ(result, 42);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.back().message, WM_USER);
    // The procedure ran on the owner's thread, not on the sender's.
    EXPECT_EQ(entries.back().thread, std::this_thread::get_id());
}

TEST_F(WindowTest, ThreadsSendingToEachOtherDoNotLockUp) {
    Log log;
    // The other thread, while handling our send, sends back to us: we handle that
    // inside our own wait.
    OwnedWindow here = Make(log, [](WindowHandle, uint32_t m, WParam, LParam) {
        return m == WM_USER + 1 ? std::optional<LResult>(5) : std::nullopt;
    });
    // Declared after the window it sends to, so its thread is joined while that window still
    // exists.
    LoopThread there(log, [&](WindowHandle, uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m != WM_USER + 2) return std::nullopt;
        // The inner send yields 5, so the outer one must yield 105.
        return SendMessage(here, WM_USER + 1) + 100;
    });
    LResult result = 0;
    // The 10000 ms limit turns a deadlock into a failed test where a plain SendMessage would hang.
    ASSERT_TRUE(SendMessageTimeout(there.window(), WM_USER + 2, 0, 0, 10000, &result));
    EXPECT_EQ(result, 105);
    // Both windows share one log; each message must have run on the thread that owns its window.
    for (const auto& r : log.Entries()) {
        if (r.message == WM_USER + 1) {
            EXPECT_EQ(r.thread, std::this_thread::get_id());
        }
        if (r.message == WM_USER + 2) {
            EXPECT_EQ(r.thread, there.id());
        }
    }
}

TEST_F(WindowTest, SendsToThreadsThatDoNotAnswer) {
    Log log;
    // A thread that owns a window but never looks at its queue: the send gives up.
    std::promise<WindowHandle> created;
    // Keeps the thread, and with it the window, alive until the timed send has given up.
    std::promise<void> release;
    std::thread idle([&] {
        created.set_value(MakeWindow(log));
        release.get_future().wait();
    });
    WindowHandle w = created.get_future().get();
    // Starts at 1 so that the later check for 0 proves the failed send writes the result.
    LResult result = 1;
    EXPECT_FALSE(SendMessageTimeout(w, WM_USER, 0, 0, 5, &result));
    EXPECT_EQ(result, 0);
    release.set_value();
    idle.join();
    // The thread ended: its window went with it and nothing waits for it.
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessage(w, WM_USER));
    EXPECT_EQ(SendMessage(w, WM_USER), 0);
    // The abandoned WM_USER was never delivered, and the end of the thread removed the window
    // without running its procedure, so there is no WM_DESTROY either.
    EXPECT_EQ(log.Messages(w), (std::vector<uint32_t>{WM_CREATE, WM_SIZE}));
}

TEST_F(WindowTest, ASendTheOwnerIsHandlingIsAnsweredPastItsTimeOut) {
    Log log;
    // The time-out is what the owner has to begin handling: long enough for a thread
    // woken on a loaded machine (under a race checker, too) to come to its queue.
    constexpr auto kTimeOut = std::chrono::milliseconds(1000);
    // Written before the send and read by the other thread while it handles that message, so the
    // hand-over keeps the two apart.
    std::chrono::steady_clock::time_point sentAt;
    // The handler outlasts the sender's time-out, serving its queue meanwhile as a
    // question on the screen does: the send is answered, not given up and sent again.
    LoopThread there(log, [&](WindowHandle, uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m != WM_USER + 3) return std::nullopt;
        // Counted from the moment of sending, so the handler is busy until 1050 ms after it,
        // beyond the 1000 ms limit however late it began.
        const auto until = sentAt + kTimeOut + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < until) {
            PumpUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return 7;
    });
    LResult result = 0;
    sentAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(SendMessageTimeout(there.window(), WM_USER + 3, 0, 0, kTimeOut.count(), &result));
    EXPECT_EQ(result, 7);
    // Makes sure the answer really came after the limit; otherwise the test would have shown
    // nothing about it.
    EXPECT_GE(std::chrono::steady_clock::now(), sentAt + kTimeOut);
    const auto messages = log.Messages(there.window());
    // A send that was given up and repeated would appear twice.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), WM_USER + 3), 1);
}

TEST_F(WindowTest, TimersFireWhenTheDrivenClockReachesThem) {
    // While this object drives the clock, time moves by the Advance calls alone, so the steps
    // below do not depend on the machine's speed.
    ManualCounter clock;
    Log log;
    OwnedWindow w = Make(log);
    EXPECT_EQ(SetTimer(w, 13, 20), 13u);
    EXPECT_EQ(SetTimer(w, 21, 250), 21u);
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<WParam> fired;
    };
    // The advances add up: 19, 20, 40, then 250 ms. At 250 timer 13 has been due since 60 and
    // timer 21 just now, so each fires once and 13 comes first. Its missed periods are not made
    // up.
    const std::vector<Step> steps = {
        {"19 ms", [&] { clock.AdvanceMilliseconds(19); }, {}},
        {"20 ms", [&] { clock.AdvanceMilliseconds(1); }, {13}},
        {"40 ms", [&] { clock.AdvanceMilliseconds(20); }, {13}},
        // Behind by several periods: once, the most overdue first.
        {"250 ms", [&] { clock.AdvanceMilliseconds(210); }, {13, 21}},
        {"re-armed at 250",
         [&] {
             // Setting a known id replaces its period. With the old 20 ms it would fire within the
             // next 249 ms; with 250 it is next due at 500, together with timer 21.
             SetTimer(w, 13, 250);
             clock.AdvanceMilliseconds(249);
         },
         {}},
        {"500 ms", [&] { clock.AdvanceMilliseconds(1); }, {13, 21}},
        {"killed",
         [&] {
             EXPECT_TRUE(KillTimer(w, 21));
             clock.AdvanceMilliseconds(250);
         },
         {13}},
        {"window gone",
         [&] {
             // The window's timers go with it, so even a long advance fires nothing.
             DestroyWindow(w);
             clock.AdvanceMilliseconds(1000);
         },
         {}},
    };
    for (const auto& step : steps) {
        log.Clear();
        step.act();
        // Advancing only makes timers due; their messages are delivered when this thread pumps.
        PumpUntilIdle();
        std::vector<WParam> fired;
        for (const auto& r : log.Entries()) {
            if (r.message == WM_TIMER) fired.push_back(r.wParam);
        }
        EXPECT_EQ(fired, step.fired) << step.what;
    }
    // The window is gone, so neither call finds anything to work on: false for the kill, 0 for the
    // set.
    EXPECT_FALSE(KillTimer(w, 13));
    EXPECT_EQ(SetTimer(w, 13, 20), 0u);

    // A handler that takes longer than its period does not keep the pump going.
    int ticks = 0;
    // Each tick moves the clock 30 ms, past the 20 ms period, so the timer is due again whenever
    // the handler returns. The pump must still stop after one.
    OwnedWindow slow = Make(log, [&](WindowHandle, uint32_t m, WParam, LParam) {
        if (m == WM_TIMER) {
            // (bounded, so that a pump without the guard fails instead of spinning)
            if (++ticks < 5) clock.AdvanceMilliseconds(30);
        }
        return std::optional<LResult>();
    });
    SetTimer(slow, 1, 20);
    clock.AdvanceMilliseconds(20);
    EXPECT_EQ(PumpUntilIdle(), 1);
    EXPECT_EQ(ticks, 1);
}

TEST_F(WindowTest, AWaitingLoopWakesForItsTimer) {
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "driven clock" : "real clock");
        // Holds a driven clock in the first pass and stays empty in the second, where real time
        // runs. Being declared outside the inner scope, it outlives the loop thread.
        std::optional<ManualCounter> clock;
        if (manual) clock.emplace();
        Log log;
        std::promise<void> fired;
        {
            LoopThread loop(
                log, [&](WindowHandle w, uint32_t m, WParam, LParam) -> std::optional<LResult> {
                    if (m == WM_TIMER) {
                        // Killed before the promise is set, since a second WM_TIMER would set it
                        // again and std::promise throws on that.
                        KillTimer(w, 2);
                        fired.set_value();
                    }
                    return std::nullopt;
                });
            ASSERT_EQ(SetTimer(loop.window(), 2, 20), 2u);
            if (manual) {
                clock->AdvanceMilliseconds(19);
                EXPECT_EQ(log.Messages(loop.window()), (std::vector<uint32_t>{WM_CREATE, WM_SIZE}));
                // Nobody pumps for the other thread: the advance itself has to wake a loop that is
                // blocked waiting for its next message.
                clock->AdvanceMilliseconds(1);
            }
            // Bounded so that a loop that fails to wake gives a failure here; in a good run the
            // wait is short.
            EXPECT_EQ(fired.get_future().wait_for(kPatience), std::future_status::ready);
        }
    }
}

TEST_F(WindowTest, ModalLoopKeepsTimersAndSentMessagesFlowing) {
    ManualCounter clock;
    Log log;
    ModalLoop modal;
    bool sentSeen = false;
    bool timerSeen = false;
    int modalResult = 0;
    OwnedWindow w =
        Make(log, [&](WindowHandle w, uint32_t m, WParam, LParam) -> std::optional<LResult> {
            switch (m) {
                case WM_USER + 1:  // opens the "dialog"
                    // Set before the modal loop starts, and the helper waits for that loop, so the
                    // 250 ms cannot pass before the timer exists.
                    SetTimer(w, 20, 250);
                    // Runs a nested loop inside this handler and returns when the WM_TIMER case,
                    // called from that nested loop, ends it with 7.
                    modalResult = modal.Run();
                    return 0;
                case WM_USER + 2:  // sent from the other thread
                    sentSeen = modal.IsRunning();
                    break;
                case WM_TIMER:
                    timerSeen = modal.IsRunning();
                    KillTimer(w, 20);
                    modal.End(7);
                    break;
            }
            return std::nullopt;
        });
    std::thread helper([&] {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        // Without this wait the send could be answered by the outer pump and sentSeen would stay
        // false. The time limit keeps the helper from spinning for ever if the modal loop never
        // starts.
        while (!modal.IsRunning() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        SendMessage(w, WM_USER + 2);  // answered from inside the modal loop
        PostMessage(w, WM_USER + 3);
        clock.AdvanceMilliseconds(250);
    });
    PostMessage(w, WM_USER + 1);
    // Does not return before the modal loop has ended, because that loop runs inside the first
    // message dispatched here.
    PumpUntilIdle();
    helper.join();
    EXPECT_EQ(modalResult, 7);
    EXPECT_TRUE(sentSeen);
    EXPECT_TRUE(timerSeen);
    // The posted message came before the timer and was handled by the modal loop.
    const auto messages = log.Messages(w);
    auto posted = std::find(messages.begin(), messages.end(), WM_USER + 3);
    auto timer = std::find(messages.begin(), messages.end(), WM_TIMER);
    // A message that is missing is found at the end, so a lost WM_USER + 3 fails this too.
    EXPECT_LT(posted, timer);
}

TEST_F(WindowTest, ModalLoopEndsEarlyOrOnQuit) {
    // Ended before it runs (a dialog that closes while it initialises): answers at once.
    ModalLoop modal;
    // The result is remembered until Run picks it up.
    modal.End(3);
    EXPECT_EQ(modal.Run(), 3);

    // A quit ends the nested loop and then the outer one.
    Log log;
    int modalResult = 0;
    OwnedWindow w =
        Make(log, [&](WindowHandle, uint32_t m, WParam, LParam) -> std::optional<LResult> {
            if (m != WM_USER) return std::nullopt;
            PostQuitMessage(4);
            // The same object runs a second time and must not repeat the earlier 3. The quit is
            // already pending, so Run answers -1 and leaves the quit for the outer loop, which
            // returns its code 4.
            modalResult = modal.Run();
            return 0;
        });
    PostMessage(w, WM_USER);
    EXPECT_EQ(RunMessageLoop(), 4);
    EXPECT_EQ(modalResult, -1);
}

TEST_F(WindowTest, DestroyingAWindowDropsItsPendingMessages) {
    Log log;
    OwnedWindow parent = Make(log);
    OwnedWindow child = Make(log, {}, parent);
    // Focus and capture are set so that the checks further down can show the destruction clearing
    // both.
    SetFocus(child);
    SetCapture(parent);
    for (WindowHandle w : {WindowHandle(parent), WindowHandle(child)}) {
        PostMessage(w, WM_USER + 1);
        PostMessage(w, WM_USER + 2);
        SetTimer(w, 2, 10);
    }
    log.Clear();
    ASSERT_TRUE(DestroyWindow(parent));
    // The parent hears first and finishes last; between its two messages the child goes through
    // both of its own.
    const std::vector<std::pair<WindowHandle, uint32_t>> expected = {
        {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
    std::vector<std::pair<WindowHandle, uint32_t>> got;
    for (const auto& r : log.Entries()) got.emplace_back(r.window, r.message);
    EXPECT_EQ(got, expected);

    log.Clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(11));  // the timers would be due
    // Four posted messages and two timers were pending, and none of them may be left. The sleep is
    // on the real clock and exceeds the 10 ms period.
    EXPECT_EQ(PumpUntilIdle(), 0);
    for (WindowHandle w : {WindowHandle(parent), WindowHandle(child)}) {
        EXPECT_FALSE(IsWindow(w));
        EXPECT_FALSE(PostMessage(w, WM_USER));
        EXPECT_EQ(SendMessage(w, WM_USER), 0);
        EXPECT_EQ(SetTimer(w, 3, 10), 0u);
        EXPECT_FALSE(DestroyWindow(w));
        EXPECT_EQ(GetWindowText(w), "");
    }
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(GetFocus(), kNoWindow);
    EXPECT_EQ(GetCapture(), kNoWindow);

    // A handle is never given out again.
    OwnedWindow next = Make(log);
    EXPECT_NE(next, parent);
    EXPECT_NE(next, child);

    // A message taken from the queue before its window died is not dispatched.
    PostMessage(next, WM_USER);
    Message m;
    ASSERT_TRUE(PeekMessage(m));
    DestroyWindow(next);
    log.Clear();
    // The message is already in hand, so clearing the queue could not catch it; DispatchMessage
    // has to notice that the window is dead and answer 0.
    EXPECT_EQ(DispatchMessage(m), 0);
    EXPECT_TRUE(log.Messages().empty());

    // Closed by its own handler (the default one destroys): what follows is dropped.
    OwnedWindow closing = Make(log);
    PostMessage(closing, WM_CLOSE);
    PostMessage(closing, WM_USER);
    log.Clear();
    PumpUntilIdle();
    // The WM_USER posted behind WM_CLOSE does not appear, since its window was gone by the time
    // its turn came.
    EXPECT_EQ(log.Messages(), (std::vector<uint32_t>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowTest, DestroyFromAnotherThreadRunsOnTheOwner) {
    Log log;
    std::thread::id owner;
    {
        LoopThread loop(log);
        owner = loop.id();
        EXPECT_TRUE(DestroyWindow(loop.window()));
        // The call returned after the owner had finished the work, so the window is gone at once.
        // LoopThread's destructor then finds nothing to destroy and just joins.
        EXPECT_FALSE(IsWindow(loop.window()));
    }
    // Read after the scope has joined the thread, so no entry can still be on its way.
    for (const auto& r : log.Entries()) EXPECT_EQ(r.thread, owner);
    EXPECT_EQ(log.Messages().back(), WM_NCDESTROY);
}

TEST_F(WindowTest, FocusAndActivationTellBothWindows) {
    Log log;
    OwnedWindow ownA = Make(log);
    OwnedWindow ownB = Make(log);
    const WindowHandle a = ownA;
    const WindowHandle b = ownB;
    using Change = std::vector<std::tuple<WindowHandle, uint32_t, WParam, LParam>>;
    // Returns what happened since the last call and empties the log, so each check covers its own
    // step.
    auto changes = [&] {
        Change out;
        for (const auto& r : log.Entries())
            out.emplace_back(r.window, r.message, r.wParam, r.lParam);
        log.Clear();
        return out;
    };
    log.Clear();
    // SetFocus answers the window that had the focus before.
    EXPECT_EQ(SetFocus(a), kNoWindow);
    EXPECT_EQ(changes(), (Change{{a, WM_SETFOCUS, 0, 0}}));
    // The loser is told first. Each of the two messages names the other window in wParam.
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(changes(),
              (Change{{a, WM_KILLFOCUS, ToWParam(b), 0}, {b, WM_SETFOCUS, ToWParam(a), 0}}));
    EXPECT_EQ(SetFocus(b), b);
    // An unknown handle is refused and the focus stays with b, and neither this call nor
    // refocusing b sends a message.
    EXPECT_EQ(SetFocus(WindowHandle{999999}), kNoWindow);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_TRUE(changes().empty());

    EXPECT_EQ(SetActiveWindow(a), kNoWindow);
    EXPECT_EQ(SetActiveWindow(b), a);
    // Unlike the focus messages, WM_ACTIVATE carries the other window in lParam; wParam tells
    // whether the window gains or loses activation.
    EXPECT_EQ(changes(), (Change{{a, WM_ACTIVATE, WA_ACTIVE, 0},
                                 {a, WM_ACTIVATE, WA_INACTIVE, static_cast<LParam>(b)},
                                 {b, WM_ACTIVATE, WA_ACTIVE, static_cast<LParam>(a)}}));
    EXPECT_EQ(GetActiveWindow(), b);
    SetFocus(kNoWindow);
    SetActiveWindow(kNoWindow);
}

TEST_F(WindowTest, KeyStateFollowsTheMessagesTheLoopTakes) {
    Log log;
    std::vector<std::pair<uint32_t, bool>> shiftSeen;  // message, Shift down when handled
    OwnedWindow w =
        Make(log, [&](WindowHandle, uint32_t m, WParam, LParam) -> std::optional<LResult> {
            shiftSeen.emplace_back(m, IsKeyDown(VK_SHIFT));
            return std::nullopt;
        });
    // The low bit may be left either way by earlier key presses on this thread, so the test
    // compares with this value and does not assume 0.
    const int16_t toggleBefore = GetKeyState(VK_SHIFT) & 1;
    PostMessage(w, WM_KEYDOWN, VK_SHIFT);
    PostMessage(w, WM_KEYDOWN, 'A');
    PostMessage(w, WM_KEYUP, VK_SHIFT);
    PostMessage(w, WM_KEYDOWN, 'A');
    EXPECT_FALSE(IsKeyDown(VK_SHIFT)) << "nothing taken from the queue yet";
    // Drops what was recorded while the window was being created.
    shiftSeen.clear();
    PumpUntilIdle();
    // Key-downs that type are followed by their characters, with Shift as it was.
    const std::vector<std::pair<uint32_t, bool>> expected = {
        {WM_KEYDOWN, true}, {WM_KEYDOWN, true},  {WM_CHAR, true},
        {WM_KEYUP, false},  {WM_KEYDOWN, false}, {WM_CHAR, false}};
    // Four posted messages become six handled ones: each 'A' key-down is followed by a WM_CHAR,
    // Shift's is not. The state changes as messages are taken, so the first 'A' sees Shift down
    // and the second does not.
    EXPECT_EQ(shiftSeen, expected);
    std::vector<WParam> chars;
    for (const auto& r : log.Entries()) {
        if (r.message == WM_CHAR) chars.push_back(r.wParam);
    }
    EXPECT_EQ(chars, (std::vector<WParam>{'A', 'a'}));
    EXPECT_NE(GetKeyState(VK_SHIFT) & 1, toggleBefore) << "one press flips the toggle";

    // Buttons, and the bit the callers test for a held key.
    PostMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(-3, 4));
    PumpUntilIdle();
    EXPECT_TRUE(GetKeyState(VK_LBUTTON) & 0x800);
    PostMessage(w, WM_LBUTTONUP);
    PumpUntilIdle();
    EXPECT_FALSE(IsKeyDown(VK_LBUTTON));
    // The packed halves keep their sign, which positions left of or above the client area need.
    EXPECT_EQ(XFromLParam(MakeLParam(-3, 4)), -3);
    EXPECT_EQ(YFromLParam(MakeLParam(-3, 4)), 4);
    // A key number outside the one-byte range answers 0.
    EXPECT_EQ(GetKeyState(300), 0);
}

TEST_F(WindowTest, CaptureAndCursorAreKeptByTheLayer) {
    Log log;
    OwnedWindow w = Make(log);
    EXPECT_EQ(SetCapture(w), kNoWindow);
    // The unknown handle is refused without taking the capture away from w.
    EXPECT_EQ(SetCapture(WindowHandle{999999}), kNoWindow);
    EXPECT_EQ(GetCapture(), w);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_FALSE(ReleaseCapture());

    // Kept so that the last line can put the thread's cursor back.
    const Cursor before = GetCursor();
    SetCursor(kArrowCursor);
    EXPECT_EQ(SetCursor(LoadCursor(514)), kArrowCursor);
    // Loading the same number twice must give equal cursors, or this comparison would fail.
    EXPECT_EQ(SetCursor(kWaitCursor), LoadCursor(514));
    EXPECT_EQ(GetCursor(), kWaitCursor);
    EXPECT_NE(LoadCursor(514), LoadCursor(515));
    SetCursor(before);
}

// A window that asks hears once that the pointer rests in it, where it rests; wandering
// off the resting place starts the time again, leaving or cancelling ends the watch.
TEST_F(WindowTest, HoverIsToldOnceWhereThePointerRests) {
    ManualCounter clock;
    Log log;
    OwnedWindow w = Make(log);
    // Only posts the move, so steps pump before they advance the clock; otherwise the pointer
    // would arrive after the time had passed.
    auto move = [&](int x, int y) { PostMessage(w, WM_MOUSEMOVE, 0, MakeLParam(x, y)); };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<LParam> hovers;
    };
    const std::vector<Step> steps = {
        {"asked at rest, not yet",
         [&] {
             move(10, 10);
             PumpUntilIdle();
             // The wait is 400 ms: nothing at 399, and the next step adds the missing one.
             EXPECT_TRUE(TrackMouseEvent(w, TME_HOVER | TME_LEAVE, 400));
             clock.AdvanceMilliseconds(399);
         },
         {}},
        {"rested long enough", [&] { clock.AdvanceMilliseconds(1); }, {MakeLParam(10, 10)}},
        {"told once", [&] { clock.AdvanceMilliseconds(1000); }, {}},
        {"a jitter keeps the rest",
         [&] {
             // Asked without a time, which also gives 400 ms. The move to (12, 8) is small enough
             // to count as resting and asking again does not restart the wait, so 200 + 200 ms
             // suffice, and the place told is still (10, 10).
             TrackMouseEvent(w, TME_HOVER);
             clock.AdvanceMilliseconds(200);
             move(12, 8);
             PumpUntilIdle();
             TrackMouseEvent(w, TME_HOVER);
             clock.AdvanceMilliseconds(200);
         },
         {MakeLParam(10, 10)}},
        {"a move starts the time again",
         [&] {
             TrackMouseEvent(w, TME_HOVER);
             clock.AdvanceMilliseconds(300);
             // Far enough to end the rest. Although 699 ms pass after asking, only 399 of them
             // follow the move, so the hover comes one step later, at (40, 10).
             move(40, 10);
             PumpUntilIdle();
             clock.AdvanceMilliseconds(399);
         },
         {}},
        {"then rests there", [&] { clock.AdvanceMilliseconds(1); }, {MakeLParam(40, 10)}},
        {"left the window",
         [&] {
             TrackMouseEvent(w, TME_HOVER);
             PostMessage(w, WM_MOUSELEAVE);
             PumpUntilIdle();
             clock.AdvanceMilliseconds(1000);
         },
         {}},
        {"cancelled",
         [&] {
             TrackMouseEvent(w, TME_HOVER);
             // The cancel flag goes together with the kind of watch to stop.
             TrackMouseEvent(w, TME_HOVER | TME_CANCEL);
             clock.AdvanceMilliseconds(1000);
         },
         {}},
        {"window gone",
         [&] {
             TrackMouseEvent(w, TME_HOVER);
             DestroyWindow(w);
             clock.AdvanceMilliseconds(1000);
         },
         {}},
    };
    for (const auto& step : steps) {
        log.Clear();
        step.act();
        PumpUntilIdle();
        std::vector<LParam> hovers;
        for (const auto& r : log.Entries())
            if (r.message == WM_MOUSEHOVER) hovers.push_back(r.lParam);
        EXPECT_EQ(hovers, step.hovers) << step.what;
    }
    // The last step destroyed the window, so there is nothing left to watch.
    EXPECT_FALSE(TrackMouseEvent(w, TME_HOVER));
}

// WM_PAINT comes from UpdateWindow; what the handler draws is cut to the client area.
TEST_F(WindowTest, PaintingDrawsIntoTheClippedClientArea) {
    Log log;
    // Four pixels of three equal bytes, numbered 1 to 4 row by row, so a single byte tells which
    // source pixel landed.
    const uint8_t block[2 * 2 * 3] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    OwnedWindow w = Make(log, [&](WindowHandle w, uint32_t m, WParam, LParam) {
        if (m == WM_PAINT) {
            DrawPixels(w, -1, -1, 2, 2, block);  // only its last pixel lands, at (0, 0)
            DrawPixels(w, 99, 49, 2, 2, block);  // only its first pixel lands, at (99, 49)
        }
        return std::optional<LResult>{};
    });
    // Before any painting the client area reads as zeros, three bytes for each pixel.
    EXPECT_EQ(GetWindowPixels(w), std::vector<uint8_t>(100 * 50 * 3, 0));
    // Paints before it returns, so the log and the pixels can be checked straight away without
    // pumping.
    ASSERT_TRUE(UpdateWindow(w));
    EXPECT_EQ(log.Messages(w).back(), WM_PAINT);
    const auto pixels = GetWindowPixels(w);
    ASSERT_EQ(pixels.size(), 100u * 50 * 3);
    EXPECT_EQ(pixels[0], 4);
    EXPECT_EQ(pixels[3], 0);
    // The last pixel of the area: (49 * 100 + 99) * 3 is byte 14997 of 15000. The next line looks
    // at its left neighbour, which must be untouched.
    EXPECT_EQ(pixels[(49 * 100 + 99) * 3], 1);
    EXPECT_EQ(pixels[(49 * 100 + 98) * 3], 0);
    EXPECT_FALSE(UpdateWindow(WindowHandle{999999}));
    EXPECT_TRUE(GetWindowPixels(WindowHandle{999999}).empty());
}

TEST_F(WindowTest, PlaceTopmostAndTheWindowRaisedLast) {
    Log log;
    // No procedure is given here, and the window must work without one.
    WindowCreateInfo info;
    info.x = 30;
    info.y = 40;
    info.width = 10;
    info.height = 20;
    info.frameless = true;
    OwnedWindow w(CreateWindow(info));
    EXPECT_EQ(GetWindowRect(w).left, 30);
    // The bottom edge is y plus height, 40 + 20.
    EXPECT_EQ(GetWindowRect(w).bottom, 60);
    EXPECT_TRUE(IsWindowFrameless(w));
    EXPECT_FALSE(IsWindowTopmost(w));
    EXPECT_TRUE(SetWindowTopmost(w, true));
    EXPECT_TRUE(IsWindowTopmost(w));

    {
        OwnedWindow other = Make(log);
        EXPECT_TRUE(BringWindowToTop(other));
        EXPECT_EQ(GetTopWindow(), other);
    }
    EXPECT_EQ(GetTopWindow(), kNoWindow);  // the raised window is gone

    SetWorkAreaForTesting(Rect{0, 0, 800, 600});
    EXPECT_EQ(GetWorkArea().right, 800);
    // An empty rectangle takes the override away, and the width is 1024 again.
    SetWorkAreaForTesting(Rect{});
    EXPECT_EQ(GetWorkArea().right, 1024);
}

}  // namespace
