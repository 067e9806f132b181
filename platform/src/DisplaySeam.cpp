// The layer's side of the display module (DisplayBackend.h): loads it when the display
// is wanted and forwards to it; without it every function answers as headless.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DisplayBackend.h"

namespace platform {
namespace display {
namespace {

// ModulePath puts the directory in front; the bare name is the fallback.
constexpr const char* kModuleName = "libkivora_display.so";

// The module sits beside the layer's own library.
std::string ModulePath() {
    Dl_info info{};
    // The function's own address makes dladdr name the file that holds this code, wherever it was
    // installed.
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) && info.dli_fname) {
        const std::string self = info.dli_fname;
        const size_t slash = self.rfind('/');
        // The slash is kept: for /opt/app/libcore.so it is at index 8, and the first 9 characters,
        // /opt/app/, go before the module name.
        if (slash != std::string::npos) return self.substr(0, slash + 1) + kModuleName;
    }
    // Without a slash in the name, dlopen searches the system's usual library paths.
    return kModuleName;
}

const Backend* Load() {
    // Headless when asked to be, or when there is no X display to show windows on: the
    // module is not even loaded then.
    const char* headless = std::getenv("KIVORA_HEADLESS");
    // Unset, empty and "0" leave the display wanted. The whole string is compared, so "1", "no"
    // and even "00" mean headless.
    if (headless && *headless && std::strcmp(headless, "0") != 0) return nullptr;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    const std::string path = ModulePath();
    // RTLD_NOW resolves the module's functions at once, so a missing one fails here, where
    // headless is still possible, and not at some later call. RTLD_LOCAL keeps its symbols, and
    // those of the libraries it brings in, from serving objects loaded later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "The display module %s could not be loaded (%s): no windows are shown.\n",
                     path.c_str(), dlerror());
        return nullptr;
    }
    using Entry = const Backend* (*)();
    // The name must match the declaration in DisplayBackend.h, which is extern "C" so that dlsym
    // can find it unmangled.
    auto entry = reinterpret_cast<Entry>(dlsym(module, "KivoraDisplayBackend"));
    if (!entry) {
        std::fprintf(stderr, "The display module %s has no entry point: no windows are shown.\n",
                     path.c_str());
        return nullptr;
    }
    // Loaded for the life of the process: its threads and GTK's stay until the end.
    return entry();
}

// DisplayName returns a reference, so the headless answer needs a string that outlives the call.
const std::string& NoName() {
    static const std::string none;
    return none;
}

}  // namespace

// The module's table; null while headless. Chosen on first use, never changed.
const Backend* Module() {
    // The static is initialised once even when several threads arrive together; the others wait
    // for Load. A null result is kept too, so a failed load is neither retried nor reported again,
    // and later changes to the environment have no effect.
    static const Backend* const backend = Load();
    return backend;
}

bool Active() {
    const Backend* b = Module();
    // A loaded module is not enough: it may still decline, for example when GTK does not start.
    // Callers that need windows must ask this and not whether Module is null.
    return b && b->active();
}

const std::string& DisplayName() {
    const Backend* b = Module();
    return b ? b->displayName() : NoName();
}

bool OnUiThread() {
    const Backend* b = Module();
    return b && b->onUiThread();
}

bool AdoptUiThread() {
    const Backend* b = Module();
    return b && b->adoptUiThread();
}

// Headless there is no UI thread of GTK's: nothing is handed over.
void RunOnUi(std::function<void()> task) {
    // Headless the task is dropped, not run on the calling thread.
    if (const Backend* b = Module()) b->runOnUi(std::move(task));
}

void RunOnUiAndWait(const std::function<void()>& task) {
    // Headless this returns at once without running the task, so whatever the task would have
    // filled in keeps its earlier value.
    if (const Backend* b = Module()) b->runOnUiAndWait(task);
}

void WaitForEvents(std::unique_lock<std::mutex>& lock, std::optional<int64_t> timeoutMs) {
    // Headless this returns at once with the lock still held and no time passed, so it cannot
    // serve as a plain sleep. OnUiThread is false then, and a thread has its queue's condition
    // variable to wait on.
    if (const Backend* b = Module()) b->waitForEvents(lock, timeoutMs);
}

void Wake() {
    if (const Backend* b = Module()) b->wake();
}

void WindowCreated(WindowHandle window, const WindowCreateInfo& info) {
    // This and the mirrors down to CursorChanged only pass on a change to the window table.
    // Headless there is no picture to update, so dropping the call loses nothing.
    if (const Backend* b = Module()) b->windowCreated(window, info);
}

void WindowDestroyed(WindowHandle window) {
    if (const Backend* b = Module()) b->windowDestroyed(window);
}

void WindowShown(WindowHandle window, ShowState show) {
    if (const Backend* b = Module()) b->windowShown(window, show);
}

void WindowResized(WindowHandle window, int width, int height) {
    if (const Backend* b = Module()) b->windowResized(window, width, height);
}

void WindowMoved(WindowHandle window, int x, int y) {
    if (const Backend* b = Module()) b->windowMoved(window, x, y);
}

void WindowTextChanged(WindowHandle window, const std::string& text) {
    if (const Backend* b = Module()) b->windowTextChanged(window, text);
}

void WindowReparented(WindowHandle window, WindowHandle parent) {
    if (const Backend* b = Module()) b->windowReparented(window, parent);
}

void WindowPixelsChanged(WindowHandle window) {
    if (const Backend* b = Module()) b->windowPixelsChanged(window);
}

void WindowRaised(WindowHandle window) {
    if (const Backend* b = Module()) b->windowRaised(window);
}

void WindowTopmostChanged(WindowHandle window, bool topmost) {
    if (const Backend* b = Module()) b->windowTopmostChanged(window, topmost);
}

void FocusChanged(WindowHandle window) {
    if (const Backend* b = Module()) b->focusChanged(window);
}

void CaptureChanged(WindowHandle window) {
    if (const Backend* b = Module()) b->captureChanged(window);
}

void CursorChanged(Cursor cursor) {
    if (const Backend* b = Module()) b->cursorChanged(cursor);
}

bool NativePlacement(WindowHandle window, NativePlace* place) {
    const Backend* b = Module();
    // Headless the answer is false and place is not written; the same goes for the out parameters
    // of the three queries below. Callers must test the result before reading them.
    return b && b->nativePlacement(window, place);
}

bool WorkArea(Rect* area) {
    const Backend* b = Module();
    return b && b->workArea(area);
}

bool ScreenColorBits(int* bits) {
    const Backend* b = Module();
    return b && b->screenColorBits(bits);
}

bool MonitorCount(int* count) {
    const Backend* b = Module();
    return b && b->monitorCount(count);
}

uint32_t TrackMenu(const Menu& menu, int screenX, int screenY, MenuNeighbours* neighbours) {
    const Backend* b = Module();
    // Headless no menu opens: the answer is 0 and neighbours is left alone.
    return b ? b->trackMenu(menu, screenX, screenY, neighbours) : 0;
}

MessageAnswer ShowMessage(const MessageBoxRequest& request) {
    const Backend* b = Module();
    // Headless the answer is a value-initialised MessageAnswer, given without waiting for anyone.
    return b ? b->showMessage(request) : MessageAnswer{};
}

bool ChooseFile(const FileDialogRequest& request, std::string* chosen) {
    const Backend* b = Module();
    return b && b->chooseFile(request, chosen);
}

int RunDialog(DialogBox& box, WindowHandle owner) {
    const Backend* b = Module();
    // The same -1 that RunDialogBox gives when the display is not active.
    return b ? b->runDialog(box, owner) : -1;
}

std::vector<ShownDialog> DescribeDialogs() {
    const Backend* b = Module();
    return b ? b->describeDialogs() : std::vector<ShownDialog>{};
}

HRESULT MakeWebView(IWebView** out) {
    if (const Backend* b = Module()) return b->makeWebView(out);
    // Clears the caller's pointer before failing, so that no stale value can be taken for a web
    // view. A null out is accepted on this path.
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

}  // namespace display

namespace glx {
namespace {
// The OpenGL functions share the display's table, so a first call here can also be what loads the
// module and settles the choice for both.
const display::Backend* B() {
    return display::Module();
}
}  // namespace

bool Available() {
    const display::Backend* b = B();
    return b && b->glxAvailable();
}

int FormatCount() {
    const display::Backend* b = B();
    // With 0 formats, a loop over the formats ends before it calls Describe.
    return b ? b->glxFormatCount() : 0;
}

bool Describe(int index, PixelFormatDescription* out) {
    const display::Backend* b = B();
    return b && b->glxDescribe(index, out);
}

void* CreateContext(int format, void* share) {
    const display::Backend* b = B();
    // The context is the module's own handle: this side never looks inside it, and it goes back
    // through DestroyContext. Null headless.
    return b ? b->glxCreateContext(format, share) : nullptr;
}

void DestroyContext(void* context) {
    if (const display::Backend* b = B()) b->glxDestroyContext(context);
}

Surface* CreateOffScreen(int format, int width, int height) {
    const display::Backend* b = B();
    // Surfaces, off screen or for a window, likewise come from the module and go back to it
    // through Destroy. Headless both creators give null.
    return b ? b->glxCreateOffScreen(format, width, height) : nullptr;
}

Surface* CreateForWindow(int format, WindowHandle window, int width, int height) {
    const display::Backend* b = B();
    return b ? b->glxCreateForWindow(format, window, width, height) : nullptr;
}

void Resize(Surface* surface, int width, int height) {
    if (const display::Backend* b = B()) b->glxResize(surface, width, height);
}

void Destroy(Surface* surface) {
    if (const display::Backend* b = B()) b->glxDestroy(surface);
}

bool MakeCurrent(void* context, Surface* surface) {
    const display::Backend* b = B();
    // False headless, so a caller learns that no context became current.
    return b && b->glxMakeCurrent(context, surface);
}

void Swap(Surface* surface) {
    if (const display::Backend* b = B()) b->glxSwap(surface);
}

bool IsAnyCurrent() {
    const display::Backend* b = B();
    return b && b->glxIsAnyCurrent();
}

void* ProcAddress(const char* name) {
    const display::Backend* b = B();
    // Headless every name gives null, as for a function that is not there.
    return b ? b->glxProcAddress(name) : nullptr;
}

bool OnScreen(Surface* surface) {
    const display::Backend* b = B();
    return b && b->glxOnScreen(surface);
}

bool PictureLost(Surface* surface) {
    const display::Backend* b = B();
    // Headless no picture is ever reported lost, so nothing asks for a redraw on that account.
    return b && b->glxPictureLost(surface);
}

}  // namespace glx
}  // namespace platform
