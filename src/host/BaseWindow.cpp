/*
 * Ties an object to a platform window or to a modal dialog and routes messages to its handlers. A
 * window carries the object's address in its user data, where WindowProc finds it; a dialog goes
 * through DialogProc instead. CreateModal publishes its local box, loop and helper window under
 * runMutex_ for as long as the dialog runs, and Close and EndDialog use them under the same lock.
 * Code that holds runMutex_ must not call EndDialog, because the mutex is not recursive.
 */
#include "host/BaseWindow.h"

#include <utility>

#include "foundation/Trace.h"
#include "host/HostResources.h"

using platform::LResult;
using platform::WindowHandle;

namespace {

std::mutex g_runnerMutex;
// A static inside a function is built on first use, so a runner can be installed even while other
// globals are still being constructed. Callers hold g_runnerMutex while they use the reference.
BaseWindow::DialogRunner& Runner() {
    static BaseWindow::DialogRunner runner;
    return runner;
}

}  // namespace

bool IsWindowWithin(WindowHandle window, WindowHandle ancestor) {
    if (ancestor == platform::kNoWindow) return false;
    // The walk starts at the window itself, so a window counts as within itself.
    for (WindowHandle w = window; w != platform::kNoWindow; w = platform::GetParent(w))
        if (w == ancestor) return true;
    return false;
}

void BaseWindow::SetDialogRunner(DialogRunner runner) {
    std::lock_guard<std::mutex> guard(g_runnerMutex);
    Runner() = std::move(runner);
}

BaseWindow::~BaseWindow() {
    if (platform::IsWindow(window_)) platform::DestroyWindow(window_);
}

void BaseWindow::Close() {
    {
        std::lock_guard<std::mutex> guard(runMutex_);
        // Set under the lock even when nothing runs yet: a CreateModal that has not registered its
        // dialog sees the flag and returns without showing it.
        closeRequested_ = true;
        // A running dialog ends on its own thread, which its helper window reaches.
        if (modal_) {
            if (platform::IsWindow(helper_)) platform::PostMessage(helper_, kMsgEndDialog, 0);
            return;
        }
    }
    // The window is detached before the close is posted. By the time WM_CLOSE arrives the object
    // may be gone; with user data 0 WindowProc finds no object and leaves the message to the
    // default handling.
    const WindowHandle window = std::exchange(window_, platform::kNoWindow);
    if (platform::IsWindow(window)) {
        platform::SetWindowUserData(window, 0);
        platform::PostMessage(window, platform::WM_CLOSE);
    }
}

platform::HRESULT BaseWindow::CreateTopWindow(const char* title, int width, int height) {
    platform::WindowCreateInfo info;
    info.proc = &BaseWindow::WindowProc;
    info.caption = title ? title : "";
    info.width = width;
    info.height = height;
    const platform::Rect area = platform::GetWorkArea();
    // A window larger than the work area starts at its left or top edge instead of beyond it: 800
    // wide in an area of 1920 is offset by 560, 2000 wide by 0.
    info.x = area.left + std::max(0, (area.right - area.left - width) / 2);
    info.y = area.top + std::max(0, (area.bottom - area.top - height) / 2);
    info.userData = reinterpret_cast<intptr_t>(this);
    const WindowHandle made = platform::CreateWindow(info);
    if (made == platform::kNoWindow) return platform::E_FAIL;
    window_ = made;
    parent_ = platform::kNoWindow;
    // The platform sends WM_INITDIALOG only to dialogs, so it is sent by hand here to run
    // OnInitDialog. window_ and parent_ are set first because the handler may need them.
    platform::SendMessage(made, platform::WM_INITDIALOG, 0, reinterpret_cast<intptr_t>(this));
    return platform::S_OK;
}

platform::HRESULT BaseWindow::CreateClientWindow(WindowHandle parent, int x, int y, int width,
                                                 int height) {
    platform::WindowCreateInfo info;
    info.proc = &BaseWindow::WindowProc;
    info.parent = parent;
    info.caption = "ClientWindow";
    info.x = x;
    info.y = y;
    info.width = width;
    info.height = height;
    info.show = platform::ShowState::Normal;
    info.userData = reinterpret_cast<intptr_t>(this);
    const WindowHandle made = platform::CreateWindow(info);
    if (made == platform::kNoWindow) return platform::E_FAIL;
    window_ = made;
    parent_ = parent;
    platform::SendMessage(made, platform::WM_INITDIALOG, 0, reinterpret_cast<intptr_t>(this));
    return platform::S_OK;
}

// Answers -1 when the template does not load, 0 when a close was requested before the dialog was
// registered, and otherwise the code the box ended with.
int BaseWindow::CreateModal(uint32_t templateId) {
    platform::DialogBox box;
    if (!LoadHostDialog(templateId, box)) return -1;
    platform::ModalLoop loop;
    // A hidden window of this thread: a close from another thread reaches the dialog
    // through it.
    platform::WindowCreateInfo helperInfo;
    helperInfo.proc = [this](WindowHandle w, uint32_t message, platform::WParam wParam,
                             platform::LParam lParam) -> LResult {
        if (message != kMsgEndDialog)
            return platform::DefaultWindowProc(w, message, wParam, lParam);
        EndDialog(static_cast<int>(wParam));
        return 0;
    };
    const WindowHandle helper = platform::CreateWindow(helperInfo);
    {
        std::lock_guard<std::mutex> guard(runMutex_);
        // This test and the registration below share one lock with Close, so a close from another
        // thread either is seen here or finds modal_ set and posts to the helper.
        if (closeRequested_) {
            platform::DestroyWindow(helper);
            return 0;
        }
        modal_ = true;
        box_ = &box;
        loop_ = &loop;
        helper_ = helper;
    }
    // The procedure must be in place before WM_INITDIALOG is sent, or OnInitDialog would not run.
    // The registration above comes earlier still, so that OnInitDialog can already call EndDialog
    // and CenterOnWorkArea finds the box.
    box.SetProcedure([this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
        return DialogProc(message, wParam, lParam);
    });
    box.Send(platform::WM_INITDIALOG);
    CenterOnWorkArea();

    // The runner is copied under the lock and called without it, so it can run long or install
    // another runner without blocking on g_runnerMutex.
    DialogRunner runner;
    {
        std::lock_guard<std::mutex> guard(g_runnerMutex);
        runner = Runner();
    }
    if (!box.IsEnded()) {
        if (runner) {
            runner(*this, templateId);
        } else {
            // On the display a person answers; without one nobody can (-1).
            const int shown = platform::RunDialogBox(box);
            if (shown >= 0 && !box.IsEnded()) box.End(shown);
        }
    }
    // A dialog that takes input and was not answered is closed; one that waits to be
    // closed waits.
    if (!box.IsEnded() && !WaitsToBeClosed()) box.Send(platform::WM_CLOSE);
    // Reached with an open box when the dialog waits to be closed or its WM_CLOSE did not end it.
    // The loop runs on this thread, which lets the helper receive the message Close posts; a
    // negative loop result is stored as 0.
    if (!box.IsEnded()) {
        const int code = loop.Run();
        if (!box.IsEnded()) box.End(code < 0 ? 0 : code);
    }
    {
        // The pointers lead to locals of this call, so they are cleared under the lock before
        // those go out of scope.
        std::lock_guard<std::mutex> guard(runMutex_);
        modal_ = false;
        box_ = nullptr;
        loop_ = nullptr;
        helper_ = platform::kNoWindow;
    }
    platform::DestroyWindow(helper);
    TraceWrite("CreateModal complete");
    return box.GetEndCode();
}

void BaseWindow::EndDialog(int code) {
    std::lock_guard<std::mutex> guard(runMutex_);
    // The first code wins, since a box that has ended is not ended again. The loop is told as
    // well, because CreateModal may be waiting in it rather than in the box.
    if (box_ && !box_->IsEnded()) box_->End(code);
    if (loop_) loop_->End(code);
}

LResult BaseWindow::DialogProc(uint32_t message, platform::WParam wParam, platform::LParam) {
    switch (message) {
        case platform::WM_INITDIALOG:
            OnInitDialog();
            return 1;
        case platform::WM_CLOSE:
            EndDialog(0);
            return 0;
        case platform::WM_COMMAND: {
            const unsigned id = platform::LowWord(wParam);
            // The notification code is tested before the id, so only a click can reach OnOK or
            // OnCancel; other notices from those buttons go to OnCommand.
            if (platform::HighWord(wParam) == platform::EN_SETFOCUS) {
                // An edit that gets the focus has its text selected: typing replaces it.
                if (platform::DialogControl* field = box_ ? box_->Find(id) : nullptr)
                    field->textSelected = true;
                OnCommand(wParam);
            } else if (platform::HighWord(wParam) != platform::BN_CLICKED) {
                OnCommand(wParam);
            } else if (id == kIdOk) {
                OnOK();
            } else if (id == kIdCancel) {
                // Escape and the window's close box: without a handler of its own the
                // dialog closes, its result unchanged.
                if (OnCancel() != 0) EndDialog(0);
            } else {
                OnCommand(wParam);
            }
            return 0;
        }
        default:
            return 0;
    }
}

void BaseWindow::SetPosition(int x, int y, int width, int height) {
    if (platform::IsWindow(window_)) platform::MoveWindow(window_, x, y, width, height);
}

void BaseWindow::CenterOnWorkArea() {
    {
        // A running dialog opens in the middle of the work area, above every window.
        std::lock_guard<std::mutex> guard(runMutex_);
        if (box_) {
            box_->SetCentredOnScreen(true);
            return;
        }
    }
    if (!platform::IsWindow(window_)) return;
    const platform::Rect area = platform::GetWorkArea();
    const platform::Size size = platform::GetClientSize(window_);
    // Unlike in CreateTopWindow the offset may be negative: a window 1200 wide in an area of 1000
    // starts 100 to the left and overhangs both sides equally.
    platform::MoveWindow(window_, area.left + (area.right - area.left - size.width) / 2,
                         area.top + (area.bottom - area.top - size.height) / 2, size.width,
                         size.height);
    platform::SetWindowTopmost(window_, true);
}

void BaseWindow::BringToFront() {
    if (!platform::IsWindow(window_)) return;
    platform::BringWindowToTop(window_);
    platform::SetActiveWindow(window_);
    platform::SetFocus(window_);
    platform::UpdateWindow(window_);
}

LResult BaseWindow::WindowProc(WindowHandle window, uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) {
    auto* self = reinterpret_cast<BaseWindow*>(platform::GetWindowUserData(window));
    // Handled before the test for an object, so a window that Close has detached still posts the
    // quit message that ends its thread's message loop. With an object, OnDestroy runs while
    // window_ is still set.
    if (message == platform::WM_DESTROY) {
        if (self) {
            self->OnDestroy();
            self->window_ = platform::kNoWindow;
        }
        platform::SetWindowUserData(window, 0);
        platform::PostQuitMessage(0);
        return 0;
    }
    if (!self) return platform::DefaultWindowProc(window, message, wParam, lParam);
    // A handler that returns 0 has dealt with the message; any other result, and any message not
    // listed, goes on to the default handling.
    int result = 1;
    switch (message) {
        case platform::WM_CREATE:
            // Stored here so that handlers running before CreateWindow returns already have the
            // handle.
            self->window_ = window;
            return 0;
        case platform::WM_INITDIALOG:
            return self->OnInitDialog();
        case platform::WM_CLOSE:
            result = self->OnClose();
            break;
        case platform::WM_SIZE:
            result = self->OnSize(wParam, platform::LowWord(static_cast<uintptr_t>(lParam)),
                                  platform::HighWord(static_cast<uintptr_t>(lParam)));
            break;
        case platform::WM_SETFOCUS:
            result = self->OnSetFocus();
            break;
        case platform::WM_PAINT:
            result = self->OnPaint();
            break;
        case platform::WM_COPYDATA:
            result = self->OnCopyData(wParam, reinterpret_cast<const platform::CopyData*>(lParam));
            break;
        case platform::WM_KEYDOWN:
            result = self->OnKeyDown(wParam, lParam);
            break;
        case platform::WM_KEYUP:
            result = self->OnKeyUp(wParam, lParam);
            break;
        case platform::WM_LBUTTONDOWN:
            result = self->OnLButtonDown(wParam, lParam);
            break;
        case platform::WM_QUERYENDSESSION:
            // The answer itself goes back to the system, where nonzero lets the session end, so it
            // skips the test for 0 below.
            return self->OnQueryEndSession();
        case platform::WM_COMMAND: {
            const unsigned id = platform::LowWord(wParam);
            // Only the id in the low word picks the handler; OnCommand gets the whole wParam and
            // can read the notification code from it.
            result = id == kIdOk       ? self->OnOK()
                     : id == kIdCancel ? self->OnCancel()
                                       : self->OnCommand(wParam);
            break;
        }
        default:
            break;
    }
    if (result == 0) return 0;
    return platform::DefaultWindowProc(window, message, wParam, lParam);
}
