/*
 * Keeps windows, message queues, timers, focus and capture in one process-wide record behind one
 * mutex. A thread gets its queue at first use; posted messages wait there until a loop fetches
 * them through TakeNext, while Deliver runs a sent message at once on the owning thread or hands
 * it over and waits. Window procedures run with the mutex released, since they may call back into
 * these functions and the mutex is not recursive. The display is told of a change after it has
 * been recorded here.
 */
#include "platform/Window.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Display.h"
#include "platform/Clock.h"
#include "platform/Input.h"

namespace platform {
namespace {

// In milliseconds. The floor for both timers and hover times, so that a period of 0 cannot keep a
// loop busy for ever.
constexpr uint32_t kMinimumTimerPeriod = 10;

struct ThreadQueue;

// A message sent to a window of another thread, waiting for its owner to handle it.
struct SentMessage {
    // Shared by the waiting sender and the owner's queue. The request fields are filled in before
    // it is queued and not changed afterwards; result, done and handled are written under the
    // system mutex.
    WindowHandle window = kNoWindow;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    bool destroy = false;  // destroy `window` on its owner thread instead
    std::shared_ptr<ThreadQueue> sender;
    LResult result = 0;
    bool done = false;     // the sender may stop waiting
    bool handled = false;  // the owner got to it (false: the owner thread ended)
};

struct Timer {
    WindowHandle window = kNoWindow;
    uintptr_t id = 0;
    int64_t period = 0;
    int64_t due = 0;
    uint64_t order = 0;  // among timers due at the same moment, the older fires first
    bool fired = false;  // since it was set (setting it again while it runs keeps this)
};

// A window that asked to hear when the pointer rests in it (TrackMouseEvent).
struct HoverWatch {
    WindowHandle window = kNoWindow;
    int64_t due = 0;
    int64_t time = 0;
    LParam point = 0;  // where the pointer rests (client coordinates)
    WParam flags = 0;  // the buttons and keys of the last move
};

// The message queue of one thread. Everything in it is guarded by the system mutex;
// `wake` is signalled for every change the thread may be waiting for.
struct ThreadQueue {
    // Taken from the thread that constructs the queue, so a queue must be made on the thread it
    // serves, as CurrentQueue does.
    std::thread::id thread = std::this_thread::get_id();
    std::condition_variable wake;
    std::deque<Message> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    std::vector<HoverWatch> hovers;
    bool quit = false;
    int quitCode = 0;
    bool alive = true;
    bool ui = false;  // the display's UI thread: its waits run GTK's main context
    // How deep the thread is in window procedures, and the depth at which its innermost
    // modal loop waits for the person (both touched by the thread alone).
    int handling = 0;
    // Equal to `handling` while the thread merely waits in a modal loop; `handling` is greater
    // while a procedure called from that loop runs. UiThreadCaughtUp compares the two.
    int waitingAt = 0;
};

// Wakes whatever the queue's thread waits in (under the system mutex).
void Notify(ThreadQueue& queue) {
    // Both are needed: a UI thread waits inside the display rather than on the condition variable,
    // so signalling `wake` alone would leave it asleep.
    queue.wake.notify_all();
    if (queue.ui) display::Wake();
}

// One window. The owner is fixed at creation, and its thread alone runs the procedure. The
// procedure is shared so that a call in progress can hold it beyond the life of the record.
struct WindowRecord {
    std::shared_ptr<ThreadQueue> owner;
    std::shared_ptr<const WindowProc> proc;
    WindowHandle parent = kNoWindow;
    std::string caption;
    Size size;
    ShowState show = ShowState::Hidden;
    intptr_t userData = 0;
    bool destroying = false;
    int x = 0;
    int y = 0;
    bool frameless = false;
    bool topmost = false;
    bool closesOnEscape = false;
    std::vector<uint8_t> pixels;  // RGB picture of the client area, sized on first draw
    LParam lastMove = 0;          // the pointer's place in the last WM_MOUSEMOVE taken
    WParam lastMoveFlags = 0;
};

struct WindowSystem {
    std::mutex mutex;
    std::unordered_map<WindowHandle, WindowRecord> windows;
    // Weak, so that this list does not keep an ended thread's queue alive; it is there for waking
    // queues, by a clock change or by ModalLoop::End.
    std::vector<std::weak_ptr<ThreadQueue>> queues;
    uint32_t lastId = 0;
    uint64_t timerOrder = 0;
    WindowHandle focus = kNoWindow;
    WindowHandle active = kNoWindow;
    WindowHandle capture = kNoWindow;
    WindowHandle top = kNoWindow;
    // Left empty unless a test sets it; GetWorkArea then asks the display.
    Rect workArea;
};

// Never destroyed: threads may still end (and clean up their queues) while the
// process exits.
WindowSystem& System() {
    static WindowSystem* system = new WindowSystem;
    return *system;
}

using Lock = std::unique_lock<std::mutex>;

// Needs the system mutex, and the pointer must not be used after the mutex is released, because
// the owner thread may erase the record.
WindowRecord* Find(WindowSystem& sys, WindowHandle window) {
    if (window == kNoWindow) return nullptr;
    auto it = sys.windows.find(window);
    return it == sys.windows.end() ? nullptr : &it->second;
}

// A manual clock moved: every waiting loop looks at its timers again.
void WakeAllQueues() {
    // Takes the system mutex itself, so the clock must not be moved by code that already holds it.
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    for (auto& weak : sys.queues) {
        if (auto q = weak.lock()) Notify(*q);
    }
}

// Forgets every reference to a window that goes away (under the system mutex).
void ForgetWindow(WindowSystem& sys, WindowHandle window) {
    if (sys.focus == window) sys.focus = kNoWindow;
    if (sys.active == window) sys.active = kNoWindow;
    if (sys.capture == window) sys.capture = kNoWindow;
    if (sys.top == window) sys.top = kNoWindow;
    // Children that outlive their parent become top-level windows instead of keeping a handle that
    // no longer names anything.
    for (auto& [handle, record] : sys.windows) {
        if (record.parent == window) record.parent = kNoWindow;
    }
}

void EndThreadQueue(const std::shared_ptr<ThreadQueue>& queue);

// Its thread_local instance is destroyed when the thread ends, and that is what sets off the
// clean-up.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (queue) EndThreadQueue(queue);
    }
};

// Returns the calling thread's queue, making and registering it on the first call. That first call
// locks the system mutex, so a caller that needs both must fetch the queue before it takes the
// lock.
std::shared_ptr<ThreadQueue> CurrentQueue() {
    thread_local QueueHolder holder;
    if (!holder.queue) {
        static std::once_flag hookInstalled;
        std::call_once(hookInstalled, [] { SetCounterChangeHook(&WakeAllQueues); });
        auto queue = std::make_shared<ThreadQueue>();
        auto& sys = System();
        std::lock_guard<std::mutex> guard(sys.mutex);
        std::erase_if(sys.queues, [](const auto& weak) { return weak.expired(); });
        sys.queues.push_back(queue);
        holder.queue = std::move(queue);
    }
    return holder.queue;
}

// The thread ends: its windows go without further messages (their procedures may
// refer to objects of the thread that are gone), and threads waiting for it to
// handle a sent message stop waiting.
void EndThreadQueue(const std::shared_ptr<ThreadQueue>& queue) {
    auto& sys = System();
    std::vector<WindowHandle> owned;
    std::vector<std::shared_ptr<const WindowProc>> procs;  // released outside the lock
    {
    std::lock_guard<std::mutex> guard(sys.mutex);
    queue->alive = false;
    for (auto& sent : queue->sent) {
        // `handled` stays false, which is how Deliver tells its caller that the message was never
        // handled.
        sent->done = true;
        Notify(*sent->sender);
    }
    queue->sent.clear();
    queue->posted.clear();
    queue->timers.clear();
    queue->hovers.clear();
    for (auto& [handle, record] : sys.windows) {
        // The handles are gathered first because erasing records while walking the map would
        // invalidate the walk.
        if (record.owner == queue) owned.push_back(handle);
    }
    for (WindowHandle handle : owned) {
        procs.push_back(std::move(sys.windows[handle].proc));
        sys.windows.erase(handle);
        ForgetWindow(sys, handle);
    }
    std::erase_if(sys.queues, [&](const auto& weak) {
        auto q = weak.lock();
        return !q || q == queue;
    });
    }
    for (WindowHandle handle : owned) display::WindowDestroyed(handle);
}

// Calls a window's procedure on the calling thread, which must own the window.
LResult CallProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    auto self = CurrentQueue();
    std::shared_ptr<const WindowProc> proc;
    {
        auto& sys = System();
        std::lock_guard<std::mutex> guard(sys.mutex);
        WindowRecord* record = Find(sys, window);
        if (!record || record->owner != self) return 0;
        // Holding the procedure by a shared pointer keeps it alive if the window is destroyed
        // during its own call.
        proc = record->proc;
    }
    // Counts nested calls: a procedure that sends to another window of its own thread reaches 2.
    // The count must be back to its old value on return, or UiThreadCaughtUp would judge the
    // thread busy.
    ++self->handling;
    const LResult result = (*proc)(window, message, wParam, lParam);
    --self->handling;
    return result;
}

bool DestroyOnOwner(WindowHandle window);

// Runs on the owner thread with the mutex free, then stores the answer and wakes the sender under
// the mutex. The window may have gone since the message was queued; CallProc then gives 0 and the
// message still counts as handled.
void HandleSent(const std::shared_ptr<SentMessage>& sent) {
    const LResult result = sent->destroy
                               ? (DestroyOnOwner(sent->window) ? 1 : 0)
                               : CallProc(sent->window, sent->message, sent->wParam, sent->lParam);
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    sent->result = result;
    sent->handled = true;
    sent->done = true;
    Notify(*sent->sender);
}

// Got and Quit come with a message filled in. Stopped means that the stop flag was seen, and Empty
// that nothing was ready or that a quit was left pending.
enum class Next { Got, Quit, Stopped, Empty };

// The defaults are those of PeekMessage: do not wait, and take a pending quit. `sentHandled` is
// increased for each sent message handled on the way, which otherwise would not show in the
// result.
struct TakeOptions {
    bool wait = false;
    bool takeQuit = true;
    const std::atomic<bool>* stop = nullptr;
    int* sentHandled = nullptr;
    std::optional<int64_t> timerCutoff;  // only timers due by then fire
};

// How far the pointer may wander (on either axis) and still rest for a hover.
constexpr int kHoverSlack = 2;

// A pointer message taken from the queue (under the system mutex): a move is where the
// pointer is now, and starts the hover time again once it leaves the resting place; a
// leave ends the watch.
void NotePointer(WindowSystem& sys, ThreadQueue& queue, const Message& message) {
    if (message.message != WM_MOUSEMOVE && message.message != WM_MOUSELEAVE) return;
    WindowRecord* record = Find(sys, message.window);
    if (!record) return;
    if (message.message == WM_MOUSELEAVE) {
        std::erase_if(queue.hovers,
                      [&](const HoverWatch& h) { return h.window == message.window; });
        return;
    }
    // Kept for TrackMouseEvent, which starts a new watch from this place.
    record->lastMove = message.lParam;
    record->lastMoveFlags = message.wParam;
    for (HoverWatch& watch : queue.hovers) {
        if (watch.window != message.window) continue;
        // Measured from the resting place and not from the last move, so slow drift adds up. With
        // the rest at x = 100, a move to 102 keeps the hover time running, while 103 makes 103 the
        // new resting place and starts the time again.
        const bool wandered =
            std::abs(XFromLParam(message.lParam) - XFromLParam(watch.point)) > kHoverSlack ||
            std::abs(YFromLParam(message.lParam) - YFromLParam(watch.point)) > kHoverSlack;
        if (wandered) {
            watch.point = message.lParam;
            watch.due = QueryMilliseconds() + watch.time;
        }
        watch.flags = message.wParam;
    }
}

// The heart of every loop: handles sent messages, then hands out the oldest posted
// message, then the quit, then the most overdue timer; otherwise waits (when asked)
// until something arrives or the earliest timer is due.
Next TakeNext(ThreadQueue& queue, Message& out, const TakeOptions& options) {
    auto& sys = System();
    Lock lock(sys.mutex);
    bool displayPolled = false;
    for (;;) {
        // Looked at first on every round, so an ended modal loop returns before it touches
        // messages still in the queue; they are left for the loop outside it.
        if (options.stop && options.stop->load()) return Next::Stopped;
        if (!queue.sent.empty()) {
            auto sent = std::move(queue.sent.front());
            queue.sent.pop_front();
            // The handler runs unlocked and may change anything, so the loop starts over
            // afterwards instead of trusting what it saw before.
            lock.unlock();
            HandleSent(sent);
            if (options.sentHandled) ++*options.sentHandled;
            lock.lock();
            continue;
        }
        if (!queue.posted.empty()) {
            out = queue.posted.front();
            queue.posted.pop_front();
            NotePointer(sys, queue, out);
            lock.unlock();
            // Called after unlocking, when `out` is already the caller's own copy.
            NoteInputMessage(out);
            return Next::Got;
        }
        const int64_t now = QueryMilliseconds();
        if (queue.quit) {
            if (!options.takeQuit) {
                // The quit stays pending, and the UI thread still takes what the display
                // has for it: on the way out, other threads may wait for the display.
                if (options.wait || !queue.ui || displayPolled) return Next::Empty;
                displayPolled = true;
                display::WaitForEvents(lock, 0);
                continue;
            }
            // Taking the quit clears it, so it is reported once; a nested loop that takes it has
            // to post it again for the loop outside.
            queue.quit = false;
            out = Message{kNoWindow, WM_QUIT, static_cast<WParam>(queue.quitCode), 0, now};
            return Next::Quit;
        }
        Timer* next = nullptr;
        for (auto& timer : queue.timers) {
            // The earliest due time wins, and the order number settles a tie: of two timers due at
            // 500, the one created first fires first.
            if (!next || timer.due < next->due ||
                (timer.due == next->due && timer.order < next->order))
                next = &timer;
        }
        HoverWatch* hover = nullptr;
        for (auto& watch : queue.hovers)
            if (!hover || watch.due < hover->due) hover = &watch;
        // Without a cutoff this is the present moment. With one, timers and hovers that fall due
        // later are held back even if their time has come meanwhile.
        const int64_t cutoff = std::min(now, options.timerCutoff.value_or(now));
        // A hover goes before a timer that is due at the same moment.
        if (hover && hover->due <= cutoff && (!next || hover->due <= next->due)) {
            // Told once: the window asks again to hear of the next rest.
            out = Message{hover->window, WM_MOUSEHOVER, hover->flags, hover->point, now};
            queue.hovers.erase(queue.hovers.begin() + (hover - queue.hovers.data()));
            return Next::Got;
        }
        if (next && next->due <= cutoff) {
            // Counted from now and not from the missed due time, so late ticks are dropped instead
            // of piling up. A 100 ms timer due at 1000 but reached at 1350 gives one message and
            // is next due at 1450.
            next->due = now + next->period;
            next->fired = true;
            out = Message{next->window, WM_TIMER, next->id, 0, now};
            return Next::Got;
        }
        // The earliest thing to wait for: a timer or a hover.
        int64_t wakeAt = next ? next->due : 0;
        if (hover && (!next || hover->due < wakeAt)) wakeAt = hover->due;
        const bool waitsForTime = next || hover;
        if (!options.wait) {
            // Without waiting, the UI thread still takes what the display has for it.
            if (!queue.ui || displayPolled) return Next::Empty;
            // One look at the display per call is enough; without this flag an idle queue would
            // poll for ever and never answer Empty.
            displayPolled = true;
            display::WaitForEvents(lock, 0);
            continue;
        }
        if (queue.ui) {
            std::optional<int64_t> timeout;
            // Zero at the least, since a timer held back by the cutoff may already be overdue.
            if (waitsForTime) timeout = std::max<int64_t>(0, wakeAt - now);
            display::WaitForEvents(lock, timeout);
        } else if (waitsForTime) {
            // On a manual clock this returns early now and then and looks again; an
            // advance of the clock wakes the wait at once.
            queue.wake.wait_for(lock, std::chrono::milliseconds(wakeAt - now));
        } else {
            queue.wake.wait(lock);
        }
    }
}

// Delivers a message on the owner thread of `window`, or hands it over and waits.
// Answers whether the owner handled it.
bool Deliver(WindowHandle window, uint32_t message, WParam wParam, LParam lParam, bool destroy,
             std::optional<std::chrono::steady_clock::time_point> deadline, LResult& result) {
    result = 0;
    auto self = CurrentQueue();
    auto& sys = System();
    Lock lock(sys.mutex);
    WindowRecord* record = Find(sys, window);
    if (!record) return false;
    if (record->owner == self) {
        // A window of the calling thread is served by a direct call, ahead of anything queued. No
        // deadline applies here, because the call cannot be abandoned halfway.
        lock.unlock();
        result =
            destroy ? (DestroyOnOwner(window) ? 1 : 0) : CallProc(window, message, wParam, lParam);
        return true;
    }
    // A reference of its own: the window and its record may be gone before the wait below is over.
    auto target = record->owner;
    if (!target->alive) return false;
    auto sent = std::make_shared<SentMessage>();
    sent->window = window;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->destroy = destroy;
    sent->sender = self;
    target->sent.push_back(sent);
    Notify(*target);
    // `done` is set under the same mutex that the waits release, so a wake-up between this test
    // and the wait cannot be lost.
    while (!sent->done) {
        // While waiting, this thread serves the messages sent to it.
        if (!self->sent.empty()) {
            // Without this, two threads that send to each other at the same time would wait for
            // ever. Posted messages and timers are not served here; they stay for the thread's own
            // loop.
            auto incoming = std::move(self->sent.front());
            self->sent.pop_front();
            lock.unlock();
            HandleSent(incoming);
            lock.lock();
            continue;
        }
        if (self->ui) {
            // The display's thread keeps the display going while it waits: the owner may
            // be waiting for it in turn (a web pane closes through it).
            std::optional<int64_t> wait;
            // At least 1 ms: a remainder of 0.4 ms is cut to 0 by the cast and would otherwise
            // make the wait spin until the deadline.
            if (deadline)
                wait = std::max<int64_t>(
                    1, std::chrono::duration_cast<std::chrono::milliseconds>(
                           *deadline - std::chrono::steady_clock::now())
                           .count());
            display::WaitForEvents(lock, wait);
            if (deadline && !sent->done && std::chrono::steady_clock::now() >= *deadline) {
                // Still in the owner's queue means not begun, so it can be withdrawn. If it is no
                // longer there, the owner is at work on it and the deadline is dropped.
                if (std::erase(target->sent, sent) > 0) return false;
                deadline.reset();
            }
        } else if (!deadline) {
            self->wake.wait(lock);
        } else if (self->wake.wait_until(lock, *deadline) == std::cv_status::timeout &&
                   !sent->done) {
            // Taken back while the owner has not reached it; once the owner handles it,
            // its answer is waited for, so that no message is handled twice.
            if (std::erase(target->sent, sent) > 0) return false;
            deadline.reset();
        }
    }
    result = sent->result;
    return sent->handled;
}

// Must run on the owner thread. The window gets WM_DESTROY, then its children are destroyed, then
// it gets WM_NCDESTROY, and only then does its handle stop being valid, so its procedure can still
// use the window in both messages.
bool DestroyOnOwner(WindowHandle window) {
    auto& sys = System();
    {
        std::lock_guard<std::mutex> guard(sys.mutex);
        WindowRecord* record = Find(sys, window);
        if (!record) return false;
        // A procedure that destroys its window again from within WM_DESTROY ends here, which stops
        // endless recursion; the caller is told that it succeeded.
        if (record->destroying) return true;
        record->destroying = true;
    }
    CallProc(window, WM_DESTROY, 0, 0);
    std::vector<WindowHandle> children;
    {
        // Gathered after WM_DESTROY, so children that its handler made or destroyed are accounted
        // for. Only handles are kept, because destroying one child may remove others.
        std::lock_guard<std::mutex> guard(sys.mutex);
        for (auto& [handle, record] : sys.windows) {
            if (record.parent == window) children.push_back(handle);
        }
    }
    std::sort(children.begin(), children.end());  // creation order
    // Goes through DestroyWindow and not this function, since a child may belong to another
    // thread, which must then do the work while this one waits.
    for (WindowHandle child : children) DestroyWindow(child);
    CallProc(window, WM_NCDESTROY, 0, 0);

    std::shared_ptr<const WindowProc> proc;  // released outside the lock
    {
        std::lock_guard<std::mutex> guard(sys.mutex);
        WindowRecord* record = Find(sys, window);
        if (!record) return true;
        proc = std::move(record->proc);
        auto& queue = *record->owner;
        // What was posted to the window is dropped with it, so no loop is handed a message, tick
        // or hover for a handle that is gone.
        std::erase_if(queue.posted, [&](const Message& m) { return m.window == window; });
        std::erase_if(queue.timers, [&](const Timer& t) { return t.window == window; });
        std::erase_if(queue.hovers, [&](const HoverWatch& h) { return h.window == window; });
        sys.windows.erase(window);
        ForgetWindow(sys, window);
    }
    display::WindowDestroyed(window);
    return true;
}

// Waits without a time limit and answers 0 when the window does not exist or its thread ended,
// which cannot be told apart from a procedure that returned 0.
LResult SendNotice(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    LResult result = 0;
    Deliver(window, message, wParam, lParam, false, std::nullopt, result);
    return result;
}

// A notice that must not make the caller wait on another thread: handled at once when
// the calling thread owns the window, else posted to its owner (as a notify message).
void Notice(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    std::shared_ptr<ThreadQueue> owner;
    {
        auto& sys = System();
        std::lock_guard<std::mutex> guard(sys.mutex);
        WindowRecord* record = Find(sys, window);
        if (!record) return;
        // Only the owner is remembered, since neither call below may be made under the lock: both
        // take the mutex again.
        owner = record->owner;
    }
    if (owner == CurrentQueue())
        CallProc(window, message, wParam, lParam);
    else
        PostMessage(window, message, wParam, lParam);
}

}  // namespace

// Marks the calling thread's queue, after which its waits go through the display.
void display::MarkUiQueue() {
    auto self = CurrentQueue();
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    self->ui = true;
}

// Used for windows created without a procedure. WM_CLOSE destroys the window; a procedure that
// wants to refuse or delay closing must answer WM_CLOSE itself and not pass it on.
LResult DefaultWindowProc(WindowHandle window, uint32_t message, WParam, LParam) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        default:
            return 0;
    }
}

// Creates a window owned by the calling thread. WM_CREATE and the first WM_SIZE are handled before
// this returns, and a wanted show state is applied last. kNoWindow is the answer if the parent
// does not exist, WM_CREATE returns -1, or a handler destroyed the window on the way.
WindowHandle CreateWindow(const WindowCreateInfo& info) {
    auto self = CurrentQueue();
    const bool onUi = display::Active() && display::AdoptUiThread();
    auto& sys = System();
    WindowHandle window;
    {
        std::lock_guard<std::mutex> guard(sys.mutex);
        if (info.parent != kNoWindow && !Find(sys, info.parent)) return kNoWindow;
        // The counter may wrap round, so 0 and ids still in use are skipped; a new window never
        // takes over the handle of a living one.
        do {
            ++sys.lastId;
        } while (sys.lastId == 0 || sys.windows.contains(WindowHandle{sys.lastId}));
        window = WindowHandle{sys.lastId};
        WindowRecord record;
        record.owner = self;
        record.proc = std::make_shared<const WindowProc>(info.proc ? info.proc
                                                                   : WindowProc(DefaultWindowProc));
        record.parent = info.parent;
        record.caption = info.caption;
        record.size = Size{std::max(0, info.width), std::max(0, info.height)};
        record.userData = info.userData;
        record.x = info.x;
        record.y = info.y;
        record.frameless = info.frameless;
        record.topmost = info.topmost;
        // Only a top-level window can ask for this, because DispatchMessage looks for the flag at
        // the top of the parent chain.
        record.closesOnEscape = info.closesOnEscape && info.parent == kNoWindow;
        if (onUi) self->ui = true;
        // Entered before the display and the procedure hear of it, so that WM_CREATE can already
        // use the handle with the other functions here.
        sys.windows.emplace(window, std::move(record));
    }
    display::WindowCreated(window, info);
    // lParam points at the caller's own description, so a procedure must copy what it wants to
    // keep beyond the creation.
    if (CallProc(window, WM_CREATE, 0, reinterpret_cast<LParam>(&info)) == -1) {
        DestroyWindow(window);
        return kNoWindow;
    }
    // Read again and not taken from `info`, since WM_CREATE may have changed the size.
    const Size size = GetClientSize(window);
    CallProc(window, WM_SIZE, SIZE_RESTORED, MakeLParam(size.width, size.height));
    if (info.show != ShowState::Hidden) ShowWindow(window, info.show);
    return IsWindow(window) ? window : kNoWindow;
}

// May be called from any thread; one that does not own the window waits for the owner to finish.
// True also when the window was already being destroyed, false when it does not exist or its
// thread ended first.
bool DestroyWindow(WindowHandle window) {
    LResult result = 0;
    return Deliver(window, WM_NULL, 0, 0, true, std::nullopt, result) && result != 0;
}

bool IsWindow(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    return Find(sys, window) != nullptr;
}

// Gives the default id, which stands for no thread, when the window does not exist.
std::thread::id GetWindowThread(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    return record ? record->owner->thread : std::thread::id{};
}

WindowHandle GetParent(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    return record ? record->parent : kNoWindow;
}

// Returns the former parent. kNoWindow can mean a refusal or that the window was top-level before,
// so the result alone does not prove success. Passing kNoWindow as the parent makes the window
// top-level.
WindowHandle SetParent(WindowHandle window, WindowHandle parent) {
    auto& sys = System();
    WindowHandle old;
    {
        std::lock_guard<std::mutex> guard(sys.mutex);
        WindowRecord* record = Find(sys, window);
        if (!record) return kNoWindow;
        // Walks up from the new parent to refuse a loop. If A is the parent of B, SetParent(A, B)
        // goes from B to A, finds the window itself and changes nothing. The upward walks in
        // IsWindowVisible and DispatchMessage rely on this to come to an end.
        for (WindowHandle up = parent; up != kNoWindow;) {
            WindowRecord* ancestor = Find(sys, up);
            if (!ancestor || up == window) return kNoWindow;
            up = ancestor->parent;
        }
        old = std::exchange(record->parent, parent);
    }
    display::WindowReparented(window, parent);
    return old;
}

Size GetClientSize(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    return record ? record->size : Size{};
}

Rect GetClientRect(WindowHandle window) {
    const Size size = GetClientSize(window);
    return Rect{0, 0, size.width, size.height};
}

// Negative sizes become 0. An unchanged size succeeds without a message, which also stops a
// WM_SIZE handler that sets the same size from going round for ever.
bool SetClientSize(WindowHandle window, int width, int height) {
    const Size size{std::max(0, width), std::max(0, height)};
    ShowState show;
    {
        auto& sys = System();
        std::lock_guard<std::mutex> guard(sys.mutex);
        WindowRecord* record = Find(sys, window);
        if (!record) return false;
        if (record->size.width == size.width && record->size.height == size.height) return true;
        record->size = size;
        show = record->show;
    }
    display::WindowResized(window, size.width, size.height);
    // A minimised window keeps showing 0 x 0; it hears of the new size when restored.
    if (show != ShowState::Minimized) {
        SendNotice(window, WM_SIZE, show == ShowState::Maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                   MakeLParam(size.width, size.height));
    }
    return true;
}

// Returns whether the window was visible before, not whether the call worked; a missing window
// gives false as well.
bool ShowWindow(WindowHandle window, ShowState show) {
    ShowState old;
    Size size;
    {
        auto& sys = System();
        std::lock_guard<std::mutex> guard(sys.mutex);
        WindowRecord* record = Find(sys, window);
        if (!record) return false;
        old = std::exchange(record->show, show);
        size = record->size;
    }
    if (old != show) display::WindowShown(window, show);
    const bool wasVisible = old != ShowState::Hidden;
    const bool visible = show != ShowState::Hidden;
    if (wasVisible != visible) SendNotice(window, WM_SHOWWINDOW, visible ? 1 : 0, 0);
    if (show != old && visible) {
        const LParam packed = MakeLParam(size.width, size.height);
        if (show == ShowState::Minimized) {
            SendNotice(window, WM_SIZE, SIZE_MINIMIZED, 0);
        } else if (show == ShowState::Maximized) {
            // Going from hidden to the normal state sends WM_SHOWWINDOW alone; SIZE_RESTORED is
            // sent only when the window comes back from another visible state, such as minimised.
            SendNotice(window, WM_SIZE, SIZE_MAXIMIZED, packed);
        } else if (old != ShowState::Hidden) {
            SendNotice(window, WM_SIZE, SIZE_RESTORED, packed);
        }
    }
    return wasVisible;
}

ShowState GetShowState(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    return record ? record->show : ShowState::Hidden;
}

bool IsWindowVisible(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    if (!record) return false;
    // A window counts as visible only if no ancestor is hidden. A minimised one still counts, and
    // the walk ends when a top-level window's missing parent is not found.
    for (; record; record = Find(sys, record->parent)) {
        if (record->show == ShowState::Hidden) return false;
    }
    return true;
}

Rect GetWindowRect(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    if (!record) return Rect{};
    // The right and bottom edges are the stored position plus the client size, so the frame that a
    // display may draw is not included.
    return Rect{record->x, record->y, record->x + record->size.width,
                record->y + record->size.height};
}

bool IsWindowFrameless(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    return record && record->frameless;
}

bool SetWindowTopmost(WindowHandle window, bool topmost) {
    auto& sys = System();
    {
        std::lock_guard<std::mutex> guard(sys.mutex);
        WindowRecord* record = Find(sys, window);
        if (!record) return false;
        record->topmost = topmost;
    }
    display::WindowTopmostChanged(window, topmost);
    return true;
}

bool IsWindowTopmost(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    return record && record->topmost;
}

bool BringWindowToTop(WindowHandle window) {
    auto& sys = System();
    {
        std::lock_guard<std::mutex> guard(sys.mutex);
        if (!Find(sys, window)) return false;
        // Only the latest raised window is remembered, not a full stacking order; once it is
        // destroyed, GetTopWindow answers kNoWindow until another is raised.
        sys.top = window;
    }
    display::WindowRaised(window);
    return true;
}

WindowHandle GetTopWindow() {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    return sys.top;
}

Rect GetWorkArea() {
    auto& sys = System();
    std::unique_lock<std::mutex> guard(sys.mutex);
    const Rect a = sys.workArea;
    // An area set for tests wins as long as it has some extent, so setting an empty rectangle
    // switches back to the display. If that has no answer either, 1024 x 768 is assumed.
    if (a.right > a.left && a.bottom > a.top) return a;
    guard.unlock();
    Rect shown;
    if (display::WorkArea(&shown)) return shown;
    return Rect{0, 0, 1024, 768};
}

void SetWorkAreaForTesting(const Rect& area) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    sys.workArea = area;
}

bool UpdateWindow(WindowHandle window) {
    if (!IsWindow(window)) return false;
    // Sent and not posted: the painting is done when this returns, even if another thread owns the
    // window.
    SendMessage(window, WM_PAINT, 0, 0);
    return true;
}

// Copies a picture of tightly packed rows, three bytes to a pixel, into the window's own picture
// and cuts off what lies outside. A picture wholly to the left or right of the window counts as
// drawn, but the display is not told.
bool DrawPixels(WindowHandle window, int x, int y, int width, int height, const uint8_t* rgb) {
    if (!rgb || width <= 0 || height <= 0) return false;
    auto& sys = System();
    std::unique_lock<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    if (!record) return false;
    const Size size = record->size;
    const size_t needed = static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 3;
    // A changed size throws the old picture away and starts from black, because the row length no
    // longer fits.
    if (record->pixels.size() != needed) record->pixels.assign(needed, 0);
    // With x = -5 and width = 20 on a window 100 wide, left is 0 and right is 15, so 15 pixels are
    // copied, beginning at column 5 of the source.
    const int left = std::max(0, x);
    const int right = std::min(size.width, x + width);
    if (left >= right) return true;
    for (int row = std::max(0, y); row < std::min(size.height, y + height); ++row) {
        const uint8_t* from = rgb + (static_cast<size_t>(row - y) * width + (left - x)) * 3;
        uint8_t* to = record->pixels.data() + (static_cast<size_t>(row) * size.width + left) * 3;
        std::copy(from, from + static_cast<size_t>(right - left) * 3, to);
    }
    guard.unlock();
    display::WindowPixelsChanged(window);
    return true;
}

std::vector<uint8_t> GetWindowPixels(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    if (!record) return {};
    const size_t needed =
        static_cast<size_t>(record->size.width) * static_cast<size_t>(record->size.height) * 3;
    // Nothing has been drawn at the present size yet, so the answer is black of the right length;
    // a picture of the old size is not handed out.
    if (record->pixels.size() != needed) return std::vector<uint8_t>(needed, 0);
    return record->pixels;
}

bool SetWindowText(WindowHandle window, const std::string& text) {
    auto& sys = System();
    {
        std::lock_guard<std::mutex> guard(sys.mutex);
        WindowRecord* record = Find(sys, window);
        if (!record) return false;
        record->caption = text;
    }
    display::WindowTextChanged(window, text);
    return true;
}

std::string GetWindowText(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    return record ? record->caption : std::string();
}

intptr_t SetWindowUserData(WindowHandle window, intptr_t data) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    // Gives back the previous value; 0 may also mean that the window does not exist.
    return record ? std::exchange(record->userData, data) : 0;
}

intptr_t GetWindowUserData(WindowHandle window) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    return record ? record->userData : 0;
}

// Queues the message and returns without waiting. Without a window it goes to the calling thread's
// own queue. False means that the window does not exist or its thread has ended.
bool PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    std::shared_ptr<ThreadQueue> self;
    // Fetched before the lock, because the first call on a thread takes the same mutex.
    if (window == kNoWindow) self = CurrentQueue();
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    ThreadQueue* target = self.get();
    if (window != kNoWindow) {
        WindowRecord* record = Find(sys, window);
        if (!record) return false;
        target = record->owner.get();
    }
    if (!target->alive) return false;
    target->posted.push_back(Message{window, message, wParam, lParam, QueryMilliseconds()});
    Notify(*target);
    return true;
}

LResult SendMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return SendNotice(window, message, wParam, lParam);
}

bool SendMessageTimeout(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
                        int64_t timeoutMs, LResult* result) {
    // Measured on the steady clock and not on QueryMilliseconds, so a clock moved by hand neither
    // shortens nor stretches it. A negative timeout counts as 0.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::max<int64_t>(0, timeoutMs));
    LResult answer = 0;
    const bool handled = Deliver(window, message, wParam, lParam, false, deadline, answer);
    // Set to 0 when the message was not handled, so the caller has to look at the return value to
    // tell that from a real answer of 0.
    if (result) *result = answer;
    return handled;
}

bool SendNotifyMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    if (!IsWindow(window)) return false;
    // If the window goes between the two questions, the id is that of no thread, so the call falls
    // through to PostMessage, which answers false.
    if (GetWindowThread(window) != std::this_thread::get_id())
        return PostMessage(window, message, wParam, lParam);
    SendMessage(window, message, wParam, lParam);
    return true;
}

LResult DispatchMessage(const Message& message) {
    if (message.window == kNoWindow) return 0;
    if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
        // A close key anywhere in a window that closes on Escape asks that window.
        const int key = static_cast<int>(message.wParam);
        const bool closeKey = key == VK_ESCAPE || (key == 'W' && IsKeyDown(VK_CONTROL)) ||
                              (key == VK_F4 && IsKeyDown(VK_MENU));
        WindowHandle top = kNoWindow;
        if (closeKey) {
            auto& sys = System();
            std::lock_guard<std::mutex> guard(sys.mutex);
            WindowHandle w = message.window;
            // Climbs to the top-level window, and only that one's flag counts. If it is not set,
            // the key goes to the window it was meant for like any other.
            for (WindowRecord* r = Find(sys, w); r; r = Find(sys, w)) {
                if (r->parent == kNoWindow) {
                    if (r->closesOnEscape) top = w;
                    break;
                }
                w = r->parent;
            }
        }
        if (top != kNoWindow) {
            // Posted after the lock is released, since PostMessage takes it again. The key itself
            // is used up and never reaches the focused window.
            PostMessage(top, WM_CLOSE);
            return 0;
        }
    }
    return CallProc(message.window, message.message, message.wParam, message.lParam);
}

// The program's main thread becomes the display's UI thread when it first waits for
// messages (if no window of its own made it one before).
void JoinDisplay(ThreadQueue& queue) {
    if (!queue.ui && display::Active()) display::AdoptUiThread();
}

// Waits for a message and answers false only for the quit, whose code is then in message.wParam.
bool GetMessage(Message& message) {
    JoinDisplay(*CurrentQueue());
    TakeOptions options;
    options.wait = true;
    return TakeNext(*CurrentQueue(), message, options) == Next::Got;
}

// Never waits. It answers true for a quit as well and removes it, so the caller has to check for
// WM_QUIT or the request to end is lost.
bool PeekMessage(Message& message) {
    JoinDisplay(*CurrentQueue());
    const Next next = TakeNext(*CurrentQueue(), message, TakeOptions{});
    return next == Next::Got || next == Next::Quit;
}

// Puts a character message into the queue for a key that has one, and answers whether it did. It
// must be called before the key is dispatched, so that the character is queued ahead of what the
// key's handler posts.
bool TranslateMessage(const Message& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
    const int key = static_cast<int>(message.wParam);
    const bool shift = IsKeyDown(VK_SHIFT);
    int ch = 0;
    if (key >= 'A' && key <= 'Z') {
        // Key codes for letters are the capitals: 'A' is 65, and without Shift 65 - 65 + 97 gives
        // 97, 'a'.
        ch = shift ? key : key - 'A' + 'a';
    } else if (key >= '0' && key <= '9') {
        ch = key;
    } else {
        switch (key) {
            case VK_SPACE:
                ch = ' ';
                break;
            case VK_RETURN:
                ch = '\r';
                break;
            case VK_BACK:
                ch = '\b';
                break;
            case VK_TAB:
                ch = '\t';
                break;
            case VK_ESCAPE:
                ch = 0x1B;
                break;
            case VK_ADD:
                ch = '+';
                break;
            case VK_SUBTRACT:
                ch = '-';
                break;
            case VK_OEM_MINUS:
                ch = shift ? '_' : '-';
                break;
            default:
                return false;
        }
    }
    // The character is the next message the loop takes, before anything posted later.
    const uint32_t charMessage = message.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    auto self = CurrentQueue();
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    if (message.window != kNoWindow && !Find(sys, message.window)) return false;
    self->posted.push_front(Message{message.window, charMessage, static_cast<WParam>(ch),
                                    message.lParam, message.time});
    return true;
}

void PostQuitMessage(int exitCode) {
    auto self = CurrentQueue();
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    // A flag and not a queued message: TakeNext reports it only when no posted message is left, so
    // work posted earlier is still done. A second call before that replaces the exit code.
    self->quit = true;
    self->quitCode = exitCode;
    Notify(*self);
}

int RunMessageLoop() {
    Message message;
    while (GetMessage(message)) {
        TranslateMessage(message);
        DispatchMessage(message);
    }
    return static_cast<int>(message.wParam);
}

// Handles what is ready now without waiting for more, and returns how many messages that was, sent
// ones included. A pending quit ends the pump but stays for the real loop.
int PumpUntilIdle() {
    auto self = CurrentQueue();
    JoinDisplay(*self);
    int count = 0;
    TakeOptions options;
    options.takeQuit = false;
    options.sentHandled = &count;
    // A timer fires at most once per pump, even when its handler outlasts its period.
    options.timerCutoff = QueryMilliseconds();
    Message message;
    while (TakeNext(*self, message, options) == Next::Got) {
        TranslateMessage(message);
        DispatchMessage(message);
        ++count;
    }
    return count;
}

// Sets a timer on the window's owner thread, whichever thread calls. Setting an id again replaces
// its period and starts it afresh without adding a second timer. Returns the id, or 0 when the id
// is 0 or the window does not exist.
uintptr_t SetTimer(WindowHandle window, uintptr_t id, uint32_t periodMs) {
    if (id == 0) return 0;
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    if (!record) return 0;
    // A period of 3 becomes 10, and GetTimerPeriod then reports 10.
    const int64_t period = std::max(periodMs, kMinimumTimerPeriod);
    const int64_t due = QueryMilliseconds() + period;
    auto& timers = record->owner->timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it != timers.end()) {
        it->period = period;
        it->due = due;
    } else {
        timers.push_back(Timer{window, id, period, due, ++sys.timerOrder});
    }
    // The owner may be asleep until a later time, so it is woken to work out its wait again.
    Notify(*record->owner);
    return id;
}

bool KillTimer(WindowHandle window, uintptr_t id) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    if (!record) return false;
    // Ticks are made in TakeNext when they are due and never wait in the posted queue, so none is
    // left behind there.
    return std::erase_if(record->owner->timers,
                         [&](const Timer& t) { return t.window == window && t.id == id; }) > 0;
}

uint32_t GetTimerPeriod(WindowHandle window, uintptr_t id) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    if (!record) return 0;
    for (const Timer& t : record->owner->timers)
        if (t.window == window && t.id == id) return static_cast<uint32_t>(t.period);
    return 0;
}

// Asks for one WM_MOUSEHOVER once the pointer has rested for the given time. A window has at most
// one watch; it ends when the hover is told, the pointer leaves, or it is cancelled. Flags without
// TME_HOVER change nothing and still succeed.
bool TrackMouseEvent(WindowHandle window, uint32_t flags, uint32_t hoverMs) {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    if (!record) return false;
    auto& hovers = record->owner->hovers;
    auto it = std::find_if(hovers.begin(), hovers.end(),
                           [&](const HoverWatch& h) { return h.window == window; });
    if ((flags & TME_HOVER) == 0) return true;
    if (flags & TME_CANCEL) {
        if (it != hovers.end()) hovers.erase(it);
        return true;
    }
    const int64_t time = std::max<int64_t>(hoverMs, kMinimumTimerPeriod);
    if (it != hovers.end()) {
        // Asked again while watching (every move asks): the rest goes on.
        it->time = time;
        return true;
    }
    hovers.push_back(HoverWatch{window, QueryMilliseconds() + time, time, record->lastMove,
                                record->lastMoveFlags});
    Notify(*record->owner);
    return true;
}

// Answers whether the calling UI thread has finished its pending work. Any other thread gets
// false.
bool UiThreadCaughtUp() {
    auto self = CurrentQueue();
    // A handler at depth 1 that opens a modal loop sets waitingAt to 1, and the thread counts as
    // idle there; a procedure called from that loop raises handling to 2 and makes it busy.
    if (!self->ui || self->handling > self->waitingAt) return false;
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    if (!self->posted.empty() || !self->sent.empty()) return false;
    constexpr int64_t kStepTimer = 1000;
    return std::none_of(self->timers.begin(), self->timers.end(), [](const Timer& t) {
        // A timer of up to a second that has not fired yet counts as work still to come. Once it
        // has fired it no longer holds the answer back, or a repeating timer would do so for ever.
        return !t.fired && t.period <= kStepTimer;
    });
}

namespace {
// Has a mutex of its own, apart from the window system's. The functions are called with it held,
// so they must not call back into the functions that use it.
struct DrawingCounters {
    std::mutex mutex;
    int token = 0;
    std::function<uint64_t()> noted;
    std::function<uint64_t()> drawn;
    std::function<bool()> busy;
    std::function<void()> lost;
};
DrawingCounters& Counters() {
    static DrawingCounters* counters = new DrawingCounters;
    return *counters;
}
}  // namespace

int SetDrawingCounters(std::function<uint64_t()> noted, std::function<uint64_t()> drawn,
                       std::function<bool()> busy, std::function<void()> lost) {
    auto& c = Counters();
    std::lock_guard<std::mutex> hold(c.mutex);
    c.noted = std::move(noted);
    c.drawn = std::move(drawn);
    c.busy = std::move(busy);
    c.lost = std::move(lost);
    // The token names this registration. If one owner gets 1 and a later one gets 2, clearing with
    // 1 does nothing, so a late clean-up cannot remove its successor's functions.
    return ++c.token;
}

void ClearDrawingCounters(int token) {
    auto& c = Counters();
    // The functions run under this mutex too, so once this returns none of them is still running
    // and what they refer to may be destroyed.
    std::lock_guard<std::mutex> hold(c.mutex);
    if (c.token != token) return;
    c.noted = nullptr;
    c.drawn = nullptr;
    c.busy = nullptr;
    c.lost = nullptr;
}

bool ReadDrawingCounters(uint64_t* noted, uint64_t* drawn, bool* busy) {
    auto& c = Counters();
    std::lock_guard<std::mutex> hold(c.mutex);
    // Both counters are needed for an answer; a missing `busy` merely reads as not busy.
    if (!c.noted || !c.drawn) return false;
    if (noted) *noted = c.noted();
    if (drawn) *drawn = c.drawn();
    if (busy) *busy = c.busy && c.busy();
    return true;
}

void NotePictureLost() {
    auto& c = Counters();
    std::lock_guard<std::mutex> hold(c.mutex);
    if (c.lost) c.lost();
}

// Runs messages on the calling thread until End is called, and returns the code given there, or -1
// if a quit cut it short. An End that came before Run makes it return at once, because the flag is
// cleared on the way out and not on the way in.
int ModalLoop::Run() {
    auto self = CurrentQueue();
    JoinDisplay(*self);
    {
        auto& sys = System();
        // Written under the mutex because End, possibly on another thread, reads it under the
        // mutex to find the queue to wake.
        std::lock_guard<std::mutex> guard(sys.mutex);
        thread_ = self->thread;
    }
    running_ = true;
    // While it runs, the thread waits for the person, not for its own work.
    const int waitedAt = std::exchange(self->waitingAt, self->handling);
    TakeOptions options;
    options.wait = true;
    options.stop = &ended_;
    int result = -1;
    Message message;
    for (;;) {
        const Next next = TakeNext(*self, message, options);
        if (next == Next::Stopped) {
            result = code_;
            break;
        }
        if (next == Next::Quit) {
            // TakeNext has already removed the quit, so it is posted again for the loop around
            // this one; otherwise the program would go on running.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(message);
        DispatchMessage(message);
    }
    self->waitingAt = waitedAt;
    running_ = false;
    ended_ = false;  // ready to run again
    return result;
}

void ModalLoop::End(int code) {
    // Stored before the flag, so that a loop which sees the flag also finds the right code.
    code_ = code;
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    // Set under the mutex. The loop tests it and goes to sleep under the same mutex, so the change
    // cannot slip in between and leave the loop asleep.
    ended_ = true;
    for (auto& weak : sys.queues) {
        auto q = weak.lock();
        if (q && q->thread == thread_) Notify(*q);
    }
}

namespace {

// The focus moves; the windows are told with `tell` (sent, or noticed).
template <class Tell>
WindowHandle MoveFocus(WindowHandle window, bool fromDisplay, Tell tell) {
    WindowHandle old;
    {
        auto& sys = System();
        std::lock_guard<std::mutex> guard(sys.mutex);
        if (window != kNoWindow && !Find(sys, window)) return kNoWindow;
        old = sys.focus;
        // Nothing changed, so nobody is told; this also ends the round when a focus handler sets
        // the focus to the same window again.
        if (old == window) return old;
        // Stored before anyone is told, so GetFocus already names the new window inside both
        // messages.
        sys.focus = window;
    }
    // A change that came from the display is not reported back to it.
    if (!fromDisplay) display::FocusChanged(window);
    if (old != kNoWindow) tell(old, WM_KILLFOCUS, ToWParam(window), 0);
    if (window != kNoWindow) tell(window, WM_SETFOCUS, ToWParam(old), 0);
    return old;
}

template <class Tell>
WindowHandle MoveActivation(WindowHandle window, Tell tell) {
    WindowHandle old;
    {
        auto& sys = System();
        std::lock_guard<std::mutex> guard(sys.mutex);
        if (window != kNoWindow && !Find(sys, window)) return kNoWindow;
        old = sys.active;
        if (old == window) return old;
        sys.active = window;
    }
    // The window that loses the activation is told first, and each message names the other window
    // in lParam.
    if (old != kNoWindow) tell(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LParam>(window));
    if (window != kNoWindow) tell(window, WM_ACTIVATE, WA_ACTIVE, static_cast<LParam>(old));
    return old;
}

}  // namespace

WindowHandle SetFocus(WindowHandle window) {
    // The UI thread tells the windows without waiting for their threads, which may be
    // waiting for it (a drop hands the keys to the view from the UI thread).
    if (display::OnUiThread()) return MoveFocus(window, false, Notice);
    return MoveFocus(window, false, SendNotice);
}

WindowHandle GetFocus() {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    return sys.focus;
}

WindowHandle SetActiveWindow(WindowHandle window) {
    return MoveActivation(window, SendNotice);
}

// The person moved the keyboard or the activation on the display. The UI thread tells
// the windows without waiting for their threads: a thread that waits for the UI thread
// (a pop-up making its web view) would never answer a sent notice.
void display::NoteFocus(WindowHandle window) {
    MoveFocus(window, true, Notice);
}

void display::NoteActiveWindow(WindowHandle window) {
    MoveActivation(window, Notice);
}

WindowHandle GetActiveWindow() {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    return sys.active;
}

// The window must exist, so kNoWindow cannot be used to let go of the capture; that is what
// ReleaseCapture is for.
WindowHandle SetCapture(WindowHandle window) {
    auto& sys = System();
    WindowHandle old;
    {
        std::lock_guard<std::mutex> guard(sys.mutex);
        if (!Find(sys, window)) return kNoWindow;
        old = std::exchange(sys.capture, window);
    }
    display::CaptureChanged(window);
    return old;
}

WindowHandle GetCapture() {
    auto& sys = System();
    std::lock_guard<std::mutex> guard(sys.mutex);
    return sys.capture;
}

bool ReleaseCapture() {
    auto& sys = System();
    bool had;
    {
        std::lock_guard<std::mutex> guard(sys.mutex);
        had = std::exchange(sys.capture, kNoWindow) != kNoWindow;
    }
    if (had) display::CaptureChanged(kNoWindow);
    return had;
}

// Moves first and then resizes, so WM_MOVE comes before WM_SIZE, and each is sent only for a real
// change. The answer is that of the resize: false also if the window was destroyed while it
// handled WM_MOVE.
bool MoveWindow(WindowHandle window, int x, int y, int width, int height) {
    bool moved = false;
    {
        auto& sys = System();
        std::lock_guard<std::mutex> guard(sys.mutex);
        WindowRecord* record = Find(sys, window);
        if (!record) return false;
        moved = record->x != x || record->y != y;
        record->x = x;
        record->y = y;
    }
    if (moved) {
        display::WindowMoved(window, x, y);
        SendMessage(window, WM_MOVE, 0, MakeLParam(x, y));
    }
    return SetClientSize(window, width, height);
}

// Starts some work and waits until it calls the function it was given, handling sent messages
// meanwhile so that threads waiting for this one can go on. Posted messages and timers are left in
// the queue.
void display::WaitServingSent(const std::function<void(std::function<void()>)>& start) {
    auto self = CurrentQueue();
    // Shared with the callback, which may still exist after this function has returned; for the
    // same reason the callback holds the queue only weakly.
    auto finished = std::make_shared<bool>(false);
    std::weak_ptr<ThreadQueue> waiter = self;
    // Called with the mutex free, because the callback takes it and may run before `start`
    // returns.
    start([finished, waiter] {
        auto& sys = System();
        std::lock_guard<std::mutex> guard(sys.mutex);
        *finished = true;
        if (auto queue = waiter.lock()) Notify(*queue);
    });
    auto& sys = System();
    Lock lock(sys.mutex);
    while (!*finished) {
        if (!self->sent.empty()) {
            auto incoming = std::move(self->sent.front());
            self->sent.pop_front();
            lock.unlock();
            HandleSent(incoming);
            lock.lock();
            continue;
        }
        if (self->ui) {
            display::WaitForEvents(lock, std::nullopt);
        } else {
            self->wake.wait(lock);
        }
    }
}

void display::NoteScreenPosition(WindowHandle window, int x, int y) {
    auto& sys = System();
    std::unique_lock<std::mutex> guard(sys.mutex);
    WindowRecord* record = Find(sys, window);
    if (!record || record->parent != kNoWindow) return;
    // MoveWindow stores the position before it tells the display, so the display's report of that
    // same move stops here and WM_MOVE is not given twice.
    if (record->x == x && record->y == y) return;
    record->x = x;
    record->y = y;
    // The window learns where it went, as after a move of its own.
    guard.unlock();
    // Posted and not sent, so the caller does not wait for the window's thread, and after
    // unlocking, since PostMessage takes the mutex itself.
    PostMessage(window, WM_MOVE, 0, MakeLParam(x, y));
}

}  // namespace platform
