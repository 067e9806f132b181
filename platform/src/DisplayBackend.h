#pragma once

// The display implementation (GTK, WebKitGTK, GLX: platform/src/gtk/) is a module of its
// own, loaded when a process first asks for the display and one is at hand. A process
// that never shows a window (a test, a fuzz target, a tool that reads plans) never
// loads GTK, WebKit or their hundred-odd libraries.
//
// The module hands the layer one table of its entry points; the functions of Display.h
// and GlxBackend.h forward to it, or answer as the headless layer does when no module
// is loaded.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Display.h"
#include "GlxBackend.h"
#include "platform/DialogBox.h"

namespace platform::display {

struct Backend {
    // The choice and the UI thread.
    bool (*active)();
    const std::string& (*displayName)();
    bool (*onUiThread)();
    bool (*adoptUiThread)();
    void (*runOnUi)(std::function<void()> task);
    void (*runOnUiAndWait)(const std::function<void()>& task);
    void (*waitForEvents)(std::unique_lock<std::mutex>& lock, std::optional<int64_t> timeoutMs);
    void (*wake)();
    // Mirrors of the window table.
    void (*windowCreated)(WindowHandle window, const WindowCreateInfo& info);
    void (*windowDestroyed)(WindowHandle window);
    void (*windowShown)(WindowHandle window, ShowState show);
    void (*windowResized)(WindowHandle window, int width, int height);
    void (*windowMoved)(WindowHandle window, int x, int y);
    void (*windowTextChanged)(WindowHandle window, const std::string& text);
    void (*windowReparented)(WindowHandle window, WindowHandle parent);
    void (*windowPixelsChanged)(WindowHandle window);
    void (*windowRaised)(WindowHandle window);
    void (*windowTopmostChanged)(WindowHandle window, bool topmost);
    void (*focusChanged)(WindowHandle window);
    void (*captureChanged)(WindowHandle window);
    void (*cursorChanged)(Cursor cursor);
    // Places and screen figures.
    bool (*nativePlacement)(WindowHandle window, NativePlace* place);
    bool (*workArea)(Rect* area);
    bool (*screenColorBits)(int* bits);
    bool (*monitorCount)(int* count);
    // Menus, boxes, dialogs, web views.
    uint32_t (*trackMenu)(const Menu& menu, int screenX, int screenY, MenuNeighbours* neighbours);
    MessageAnswer (*showMessage)(const MessageBoxRequest& request);
    bool (*chooseFile)(const FileDialogRequest& request, std::string* chosen);
    int (*runDialog)(DialogBox& box, WindowHandle owner);
    std::vector<ShownDialog> (*describeDialogs)();
    HRESULT (*makeWebView)(IWebView** out);
    // The display's OpenGL.
    bool (*glxAvailable)();
    int (*glxFormatCount)();
    bool (*glxDescribe)(int index, PixelFormatDescription* out);
    void* (*glxCreateContext)(int format, void* share);
    void (*glxDestroyContext)(void* context);
    glx::Surface* (*glxCreateOffScreen)(int format, int width, int height);
    glx::Surface* (*glxCreateForWindow)(int format, WindowHandle window, int width, int height);
    void (*glxResize)(glx::Surface* surface, int width, int height);
    void (*glxDestroy)(glx::Surface* surface);
    bool (*glxMakeCurrent)(void* context, glx::Surface* surface);
    void (*glxSwap)(glx::Surface* surface);
    bool (*glxIsAnyCurrent)();
    void* (*glxProcAddress)(const char* name);
    bool (*glxOnScreen)(glx::Surface* surface);
    bool (*glxPictureLost)(glx::Surface* surface);
};

}  // namespace platform::display

// The module's one exported entry: its table (never null).
extern "C" const platform::display::Backend* KivoraDisplayBackend();

namespace platform::display {
// The loaded module's table, loading it on the first call when the display is wanted;
// null headless.
const Backend* Module();
}  // namespace platform::display
