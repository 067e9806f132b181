/*
 * Runs a second top-level window that draws the scene from a camera of its own. Create makes the
 * native window, whose procedure feeds WindowProc, then sends kMsgInitialise so that Initialise
 * builds the OpenGL buffer and context. Mouse presses make the embedded view the control's active
 * window before they reach the view's bar or its current mode. WM_DESTROY takes the view out of
 * the control's pointers and window list, and WM_NCDESTROY, which comes last, deletes the object.
 * The control's window pointers are changed under the render lock.
 */
#include "control/SavedViewWindow.h"

#include <atomic>
#include <optional>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/Trace.h"
#include "interaction/MouseHandler.h"
#include "platform/GLContext.h"

namespace {

std::atomic<int> openWindows{0};

}  // namespace

int SavedViewWindow::OpenCount() {
    return openWindows.load();
}

SavedViewWindow::SavedViewWindow(platform::WindowHandle ownerWindow, int format)
    : owner(ownerWindow), pixelFormat(format) {
    // This back pointer is how CloseSavedViewWindows gets from a listed view to its native handle.
    view.frame = this;
    // Counted before Create runs, so the title that OpenSavedViewWindow formats includes this
    // window: with none open before, it reads "View 1".
    ++openWindows;
}

SavedViewWindow::~SavedViewWindow() {
    // The view holds plain copies of these two pointers and, as a member, is destroyed after this
    // body, so they are cleared before their objects go. The context is released before the
    // drawable it draws on.
    view.renderingContext = nullptr;
    view.deviceContext = nullptr;
    context.reset();
    drawable.reset();
    theTrace().Write("End SVW destructor");
}

bool SavedViewWindow::Create(const char* title, const platform::Rect& place, bool topmost) {
    platform::WindowCreateInfo info;
    info.proc = [this](platform::WindowHandle window, uint32_t message, platform::WParam wParam,
                       platform::LParam lParam) {
        // WM_CREATE arrives while CreateWindow is still running, so the handle is stored here:
        // WindowProc copies it to the view during this same message, and Create sends its next
        // message through it.
        if (message == platform::WM_CREATE) handle = window;
        // WM_NCDESTROY deletes this object inside the call, so what follows may use the local
        // result but no member.
        const platform::LResult result = WindowProc(message, wParam, lParam);
        // Whatever the message did may show in the views.
        if (BaseControl* control = theControl()) control->NoteViewChange();
        return result;
    };
    info.caption = title ? title : "";
    info.x = place.left;
    info.y = place.top;
    info.width = place.right - place.left;
    info.height = place.bottom - place.top;
    info.show = platform::ShowState::Normal;
    info.topmost = topmost;
    if (platform::CreateWindow(info) == platform::kNoWindow) {
        handle = platform::kNoWindow;
        return false;
    }
    // Sent rather than posted, so Initialise has run when Create returns. A failure there does not
    // show in the result: Create still gives true, and Draw tries again while contextCreated is
    // false.
    platform::SendMessage(handle, kMsgInitialise);
    return true;
}

platform::LResult SavedViewWindow::WindowProc(uint32_t message, platform::WParam wParam,
                                              platform::LParam lParam) {
    using namespace platform;
    BaseControl* control = theControl();
    switch (message) {
        case WM_CREATE:
            view.InitCameraPresets();
            view.windowHandle = handle;
            // Drops onto the window join it with the drop handling.
            return 0;
        case WM_ACTIVATE:
            if (LowWord(wParam) != WA_INACTIVE && control) {
                // The render loop reads the active window during its passes.
                RenderLockScope hold(*control);
                control->activeWindow = &view;
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            // A double click that the bar takes must not exchange the cameras as well.
            if (view.OnBarMouse(message, lParam)) return 0;
            OnDoubleClick(XFromLParam(lParam), YFromLParam(lParam));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: {
            // A press makes this the window the modes act on, before the press reaches
            // them: the window system's word that it was activated may come after the
            // press, or never (a display without a window manager), and the press would
            // go to the main view at this window's point.
            if ((message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                 message == WM_MBUTTONDOWN) &&
                control) {
                RenderLockScope hold(*control);
                control->activeWindow = &view;
            }
            if (view.OnBarMouse(message, lParam)) return 0;
            MouseHandler* mode = view.GetCurrentMode();
            if (!mode) return 0;
            // Spans the mode's handler up to the return; optional because there may be no control
            // to open it on.
            std::optional<BaseControl::InputScope> input;
            if (control) input.emplace(*control);
            if (message == WM_LBUTTONDOWN) mode->OnLButtonDown(lParam);
            if (message == WM_LBUTTONUP) mode->OnLButtonUp(lParam);
            if (message == WM_RBUTTONDOWN) mode->OnRButtonDown(lParam);
            if (message == WM_RBUTTONUP) mode->OnRButtonUp(lParam);
            if (message == WM_MBUTTONDOWN) mode->OnMButtonDown(lParam);
            if (message == WM_MBUTTONUP) mode->OnMButtonUp(lParam);
            return 0;
        }
        case WM_MOUSEMOVE: {
            // Unlike with the buttons, the bar's answer is not used: the mode gets the move either
            // way.
            view.OnBarMouse(message, lParam);
            bool handled = false;
            return view.ForwardToCurrentMode(message, wParam, lParam, handled);
        }
        case WM_KEYDOWN: {
            bool handled = false;
            return view.ForwardKeyDown(message, wParam, lParam, handled);
        }
        case WM_MOUSEWHEEL:
            // The words come out unsigned, so the casts restore the sign: a wheel turn of -120
            // arrives as 65416, and a point left of or above the screen's origin has negative
            // coordinates.
            if (MouseHandler* mode = view.GetCurrentMode())
                mode->WheelZoom(static_cast<int16_t>(HighWord(static_cast<uintptr_t>(wParam))),
                                static_cast<int16_t>(LowWord(static_cast<uintptr_t>(lParam))),
                                static_cast<int16_t>(HighWord(static_cast<uintptr_t>(lParam))));
            return 0;
        case WM_SIZE: {
            const Rect client{0, 0, static_cast<int>(LowWord(static_cast<uintptr_t>(lParam))),
                              static_cast<int>(HighWord(static_cast<uintptr_t>(lParam)))};
            LinkedList* windows = control ? control->GetWindowList() : nullptr;
            // Code that walks the list under this lock does not meet the view halfway through a
            // resize.
            if (windows) windows->Lock();
            view.OnSize(client);
            if (windows) windows->Unlock();
            return 0;
        }
        case kMsgInitialise:
            Initialise();
            return 0;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_NCDESTROY:
            theTrace().Write("OnNCDestroy");
            OnFinalMessage();
            return 0;
        default:
            return DefaultWindowProc(handle, message, wParam, lParam);
    }
}

void SavedViewWindow::Initialise() {
    // Draw comes here again until the set-up has succeeded. Each failure below drops the drawable
    // and leaves contextCreated false, so a later call starts from the beginning.
    if (contextCreated) return;
    BaseControl* control = theControl();
    if (!control) return;
    theTrace().Write("SVW::ITW");
    RenderLockScope hold(*control);
    // May be null; the new context is then made with nothing to share.
    const Window* main = control->mainWindow;
    // The buffer of this window: what the view draws shows in it.
    drawable = platform::GLDrawable::CreateForWindow(static_cast<int>(view.width),
                                                     static_cast<int>(view.height), handle);
    if (!drawable || !drawable->SetPixelFormat(pixelFormat)) {
        TraceWrite("The saved view's pixel format could not be set");
        drawable.reset();
        return;
    }
    theTrace().Write("SVW2");
    // The view draws the scene's display lists and textures, which the main context holds.
    context = platform::GLContext::Create(pixelFormat, main ? main->renderingContext : nullptr);
    if (!context) {
        TraceWrite("The saved view's context could not be made");
        drawable.reset();
        return;
    }
    // The view gets plain pointers once both objects exist; the unique_ptr members keep the
    // ownership.
    view.deviceContext = drawable.get();
    view.renderingContext = context.get();
    contextCreated = true;
}

void SavedViewWindow::OnDestroy() {
    BaseControl* control = theControl();
    if (control && control->mainWindow) {
        {
            // This lock ends before SetFocus, because a focus change can run another window's
            // message handling before it returns.
            RenderLockScope hold(*control);
            control->activeWindow = control->mainWindow;
        }
        if (platform::IsWindow(control->mainWindow->windowHandle))
            platform::SetFocus(control->mainWindow->windowHandle);
    }
    --openWindows;
    theTrace().Write("SVW OnDestroy start");
    if (control) {
        // The render lock is taken first and the list's lock inside it, as in OpenSavedViewWindow;
        // nesting them the other way round could deadlock.
        RenderLockScope hold(*control);
        LinkedList* windows = control->GetWindowList();
        if (windows) {
            windows->Lock();
            theTrace().Write("Prior to creating iterator");
            windows->Remove(&view);
            windows->Unlock();
            theTrace().Write("li unlocked");
        }
        // Tested again because a WM_ACTIVATE handled since the first change may have pointed it
        // back here. The map pointer has no window to fall back on, so it becomes null.
        if (control->activeWindow == &view) control->activeWindow = control->mainWindow;
        if (control->currentWindow == &view) control->currentWindow = control->mainWindow;
        if (control->mapWindow == &view) control->mapWindow = nullptr;
    }
    destroyed = true;
    theTrace().Write("SVW OnDestroy end");
}

void SavedViewWindow::OnFinalMessage() {
    handle = platform::kNoWindow;
    theTrace().Write("SVW OFM");
    // The object must therefore come from new and have no other owner once its window exists.
    delete this;
}

void SavedViewWindow::OnDoubleClick(int, int) {
    BaseControl* control = theControl();
    Window* main = control ? control->mainWindow : nullptr;
    if (!main || main == &view) return;
    RenderLockScope hold(*control);
    // Zoom is in scene units across the window: each camera keeps its units per pixel.
    auto rescale = [](ViewState& camera, const Window& from, const Window& to) {
        // Vector 2 holds the zoom. For example, 1000 units across 500 pixels are 2 units a pixel;
        // in a window 800 pixels wide with aspect 1.6 that gives x = 1600 and y = 1000.
        Vector zoom = camera.GetVector(2);
        // A window without width gives no scale, so the camera goes across with its zoom
        // unchanged.
        if (from.width == 0 || to.width == 0) return;
        zoom.x = zoom.x / from.width * to.width;
        zoom.y = zoom.x / (to.aspect > 0.0 ? to.aspect : 1.0);
        camera.SetVector(2, zoom);
    };
    // Both cameras are copied before either is written, or the second write would read back the
    // result of the first.
    ViewState mine;
    ViewState theirs;
    mine.CopyFrom(view.camera);
    theirs.CopyFrom(main->camera);
    rescale(mine, view, *main);
    rescale(theirs, *main, view);
    view.camera.CopyFrom(theirs);
    main->camera.CopyFrom(mine);
    RenderState flags;
    flags.CopyFrom(view.viewFlags);
    view.viewFlags.CopyFrom(main->viewFlags);
    main->viewFlags.CopyFrom(flags);
}

void SavedViewWindow::Draw() {
    if (!contextCreated) Initialise();
    view.RenderScene(0, 0);
}

bool SavedViewWindow::OnClick(int, int) {
    return false;
}
