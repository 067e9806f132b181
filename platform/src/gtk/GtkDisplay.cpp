// The display implementation of the window table: every window of the layer gets a
// GTK widget on the UI thread (a top-level window a GtkWindow holding its client area,
// a child window a client area placed in its parent's), and the person's input on
// those widgets comes back as the layer's messages, posted to the windows' owners.

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "../Display.h"
#include "platform/DialogBox.h"
#include "platform/Input.h"
// X11's headers come last: their macros (None, Status) clash with names of ours.
#include "GtkInternal.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#undef None
#undef CursorShape

namespace platform::display {
namespace {

// A display that drops a connection while the program writes to it (a busy server resets
// new connections now and then) must make that write fail, so that the connection is
// tried again, not end the program: the X library writes to its socket without guarding
// against SIGPIPE. A handler the program set itself is left alone.
void IgnoreBrokenConnections() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
    });
}

// Runs `connect` until it answers something true, up to 20 times, the pauses between
// growing from 20 ms to at most 200 ms: about three seconds in all.
template <class Connect>
auto KeepConnecting(Connect connect) {
    IgnoreBrokenConnections();
    auto connected = connect();
    for (int attempt = 1; !connected && attempt < 20; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(200, 20 * attempt)));
        connected = connect();
    }
    return connected;
}

}  // namespace

_XDisplay* OpenConnection(const char* name) {
    return KeepConnecting([name] { return XOpenDisplay(name); });
}

namespace {

struct Choice {
    bool active = false;
    std::string name;
};

const Choice& Chosen() {
    static const Choice choice = [] {
        Choice c;
        const char* headless = std::getenv("KIVORA_HEADLESS");
        if (headless && *headless && std::strcmp(headless, "0") != 0) return c;
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) return c;
        // The GL side talks to the server from the render thread on a connection of
        // its own while GTK uses another: Xlib must be told before its first call.
        XInitThreads();
        Display* probe = OpenConnection(name);
        if (!probe) return c;
        XCloseDisplay(probe);
        c.active = true;
        c.name = name;
        return c;
    }();
    return choice;
}

std::mutex uiMutex;
std::atomic<bool> uiStarted{false};
std::atomic<bool> uiBroken{false};
std::thread::id uiThread;

std::atomic<int> screenBits{0};
std::atomic<int> monitors{0};
std::mutex areaMutex;
Rect workArea;

void ReadScreen() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkScreen* screen = gdk_display_get_default_screen(display);
    GdkVisual* visual = screen ? gdk_screen_get_system_visual(screen) : nullptr;
    if (visual) screenBits = gdk_visual_get_depth(visual);
    monitors = gdk_display_get_n_monitors(display);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
        GdkRectangle r;
        gdk_monitor_get_workarea(monitor, &r);
        std::lock_guard<std::mutex> hold(areaMutex);
        workArea = Rect{r.x, r.y, r.x + r.width, r.y + r.height};
    }
}

// ---- the widgets of the windows (UI thread only) ----------------------------------

struct Shown {
    GtkWidget* top = nullptr;   // the GtkWindow of a top-level window
    GtkWidget* area = nullptr;  // the client area: a GtkFixed with a window of its own
    bool painted = false;       // the window drew a picture with DrawPixels
    bool drawPending = false;   // a new picture waits for GTK to paint it
};

std::unordered_map<WindowHandle, Shown>& Table() {
    static auto* table = new std::unordered_map<WindowHandle, Shown>;
    return *table;
}

// Where each client area shows inside its top-level X window, for the GL side, which
// draws into X windows of its own placed there. (GTK 3 does not paint widgets inside
// native child windows reliably, so the areas stay windows of GTK's own.)
std::mutex xidMutex;
std::unordered_map<WindowHandle, NativePlace>& Xids() {
    static auto* xids = new std::unordered_map<WindowHandle, NativePlace>;
    return *xids;
}

// Set while the display tells the window table what the person did, so that the
// table's mirror calls do not echo it back to GTK. A new size of one window is that
// window's alone: the moves and sizes its handler gives its children reach GTK.
thread_local int echo = 0;
thread_local WindowHandle echoWindow = kNoWindow;
struct FromDisplay {
    explicit FromDisplay(WindowHandle window = kNoWindow) : saved_(echoWindow) {
        ++echo;
        echoWindow = window;
    }
    ~FromDisplay() {
        --echo;
        echoWindow = saved_;
    }
    FromDisplay(const FromDisplay&) = delete;
    FromDisplay& operator=(const FromDisplay&) = delete;

private:
    WindowHandle saved_;
};

// Whether a change of the window's size or place is the display's own, told back.
bool EchoOf(WindowHandle window) {
    return echo > 0 && (echoWindow == kNoWindow || echoWindow == window);
}

WindowHandle lastPointerWindow = kNoWindow;
// The buttons pressed on our windows whose release GTK has not handled yet (a bit per
// button).
unsigned buttonsPending = 0;

gpointer HandleData(WindowHandle window) {
    return GUINT_TO_POINTER(static_cast<uint32_t>(window));
}
WindowHandle HandleOf(gpointer data) {
    return static_cast<WindowHandle>(GPOINTER_TO_UINT(data));
}

WParam MouseFlags(guint state) {
    WParam flags = 0;
    if (state & GDK_BUTTON1_MASK) flags |= MK_LBUTTON;
    if (state & GDK_BUTTON2_MASK) flags |= MK_MBUTTON;
    if (state & GDK_BUTTON3_MASK) flags |= MK_RBUTTON;
    if (state & GDK_SHIFT_MASK) flags |= MK_SHIFT;
    if (state & GDK_CONTROL_MASK) flags |= MK_CONTROL;
    if (state & GDK_MOD1_MASK) flags |= MK_ALT;
    return flags;
}

WParam ButtonFlag(guint button) {
    switch (button) {
        case 1:
            return MK_LBUTTON;
        case 2:
            return MK_MBUTTON;
        case 3:
            return MK_RBUTTON;
        default:
            return 0;
    }
}

// The window that gets a pointer message: the capture window while there is one
// (with the point moved into its client area), else the window under the pointer.
void PostPointer(WindowHandle window, uint32_t message, WParam flags, double rootX,
                 double rootY, double x, double y) {
    WindowHandle target = window;
    const WindowHandle capture = GetCapture();
    if (capture != kNoWindow && capture != window) {
        auto it = Table().find(capture);
        GdkWindow* gdk = it != Table().end() && it->second.area
                             ? gtk_widget_get_window(it->second.area)
                             : nullptr;
        if (gdk) {
            int ox = 0, oy = 0;
            gdk_window_get_origin(gdk, &ox, &oy);
            target = capture;
            x = rootX - ox;
            y = rootY - oy;
        }
    }
    PostMessage(target, message, flags,
                MakeLParam(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))));
}

// The modifier keys as the pointer's event finds them. A key let go while another
// program's window or a dialog had the keyboard never reaches ours; without this Ctrl
// would stay down for the editor after a Ctrl+S that opened the save dialog.
void NoteModifiers(guint state) {
    SetKeyState(VK_SHIFT, (state & GDK_SHIFT_MASK) != 0);
    SetKeyState(VK_CONTROL, (state & GDK_CONTROL_MASK) != 0);
    SetKeyState(VK_MENU, (state & GDK_MOD1_MASK) != 0);
}

gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    const WindowHandle window = HandleOf(data);
    lastPointerWindow = window;
    NoteModifiers(event->state);
    const bool down = event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS;
    if (event->type == GDK_3BUTTON_PRESS) return TRUE;
    if (event->button >= 1 && event->button <= 3) {
        const unsigned bit = 1u << event->button;
        buttonsPending = down ? (buttonsPending | bit) : (buttonsPending & ~bit);
    }
    if (down && !gtk_widget_has_focus(widget)) gtk_widget_grab_focus(widget);
    uint32_t message = 0;
    const bool twice = event->type == GDK_2BUTTON_PRESS;
    switch (event->button) {
        case 1:
            message = twice ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case 2:
            message = twice ? WM_MBUTTONDBLCLK : down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        case 3:
            message = twice ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        default:
            return TRUE;
    }
    // The flags tell the buttons held once the message happened.
    WParam flags = MouseFlags(event->state);
    flags = down ? (flags | ButtonFlag(event->button)) : (flags & ~ButtonFlag(event->button));
    PostPointer(window, message, flags, event->x_root, event->y_root, event->x, event->y);
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    const WindowHandle window = HandleOf(data);
    lastPointerWindow = window;
    NoteModifiers(event->state);
    PostPointer(window, WM_MOUSEMOVE, MouseFlags(event->state), event->x_root, event->y_root,
                event->x, event->y);
    gdk_event_request_motions(event);
    return TRUE;
}

gboolean OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    if (event->detail == GDK_NOTIFY_INFERIOR) return TRUE;
    const WindowHandle window = HandleOf(data);
    if (event->type == GDK_ENTER_NOTIFY) {
        lastPointerWindow = window;
        PostPointer(window, WM_MOUSEMOVE, MouseFlags(event->state), event->x_root, event->y_root,
                    event->x, event->y);
    } else {
        PostMessage(window, WM_MOUSELEAVE, 0, 0);
    }
    return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    int delta = 0;
    switch (event->direction) {
        case GDK_SCROLL_UP:
            delta = 120;
            break;
        case GDK_SCROLL_DOWN:
            delta = -120;
            break;
        case GDK_SCROLL_SMOOTH:
            delta = static_cast<int>(-event->delta_y * 120.0);
            break;
        default:
            return TRUE;
    }
    if (delta == 0) return TRUE;
    // The wheel message carries the point on the screen, as the callers expect.
    PostMessage(HandleOf(data), WM_MOUSEWHEEL,
                MakeWParam(static_cast<unsigned>(MouseFlags(event->state)),
                           static_cast<unsigned>(delta & 0xFFFF)),
                MakeLParam(static_cast<int>(event->x_root), static_cast<int>(event->y_root)));
    return TRUE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    const int key = VirtualKeyOf(event);
    if (key == 0) return FALSE;
    const bool down = event->type == GDK_KEY_PRESS;
    const bool alt = (event->state & GDK_MOD1_MASK) != 0 || key == VK_MENU;
    const uint32_t message =
        alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    // Repeat count 1, the scan code, the context and transition bits.
    uint32_t bits = 1u | ((static_cast<uint32_t>(event->hardware_keycode) & 0xFF) << 16);
    if (alt) bits |= 1u << 29;
    if (!down) bits |= (1u << 30) | (1u << 31);
    else if (IsKeyDown(key)) bits |= 1u << 30;
    PostMessage(HandleOf(data), message, static_cast<WParam>(key), static_cast<LParam>(bits));
    return TRUE;
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    const WindowHandle window = HandleOf(data);
    if (event->in) {
        NoteFocus(window);
    } else if (GetFocus() == window) {
        NoteFocus(kNoWindow);
    }
    return FALSE;
}

void OnActive(GObject* object, GParamSpec*, gpointer data) {
    const WindowHandle window = HandleOf(data);
    if (gtk_window_is_active(GTK_WINDOW(object))) {
        NoteActiveWindow(window);
    } else if (GetActiveWindow() == window) {
        NoteActiveWindow(kNoWindow);
    }
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    // Closing is the window's own decision: WM_CLOSE asks it.
    PostMessage(HandleOf(data), WM_CLOSE, 0, 0);
    return TRUE;
}

// Another program destroyed the window on the screen (GTK lets its widget go): the
// window is asked to close, so that what it holds (a web page still loading) goes with
// it instead of reaching for a window that is gone.
gboolean OnDestroyedOutside(GtkWidget*, GdkEvent*, gpointer data) {
    PostMessage(HandleOf(data), WM_CLOSE, 0, 0);
    return FALSE;
}

void OnAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    const WindowHandle window = HandleOf(data);
    const Size size = GetClientSize(window);
    if (size.width == allocation->width && size.height == allocation->height) return;
    const int width = allocation->width, height = allocation->height;
    // Told after the allocation, so that the window's handler may size its children.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            auto* args = static_cast<std::tuple<WindowHandle, int, int>*>(p);
            FromDisplay quiet(std::get<0>(*args));
            SetClientSize(std::get<0>(*args), std::get<1>(*args), std::get<2>(*args));
            return G_SOURCE_REMOVE;
        },
        new std::tuple<WindowHandle, int, int>(window, width, height),
        [](gpointer p) { delete static_cast<std::tuple<WindowHandle, int, int>*>(p); });
}

// Notes where the area shows now (after any allocation, map or unmap).
void NotePlace(GtkWidget* area, WindowHandle window) {
    GtkWidget* top = gtk_widget_get_toplevel(area);
    GdkWindow* topWindow = top ? gtk_widget_get_window(top) : nullptr;
    NativePlace place;
    if (topWindow && gtk_widget_get_realized(area) && gtk_widget_is_toplevel(top)) {
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(area, top, 0, 0, &x, &y);
        place.topWindow = gdk_x11_window_get_xid(topWindow);
        place.x = x;
        place.y = y;
        place.width = gtk_widget_get_allocated_width(area);
        place.height = gtk_widget_get_allocated_height(area);
        place.mapped = gtk_widget_get_mapped(area);
    }
    std::lock_guard<std::mutex> hold(xidMutex);
    if (place.topWindow)
        Xids()[window] = place;
    else
        Xids().erase(window);
}

void OnRealize(GtkWidget* widget, gpointer data) {
    NotePlace(widget, HandleOf(data));
}

void OnPlacedAllocation(GtkWidget* widget, GdkRectangle*, gpointer data) {
    NotePlace(widget, HandleOf(data));
}

void OnUnrealize(GtkWidget*, gpointer data) {
    std::lock_guard<std::mutex> hold(xidMutex);
    Xids().erase(HandleOf(data));
}

void OnAreaDestroyed(GtkWidget* widget, gpointer data) {
    const WindowHandle window = HandleOf(data);
    auto it = Table().find(window);
    if (it != Table().end() && it->second.area == widget) Table().erase(it);
    std::lock_guard<std::mutex> hold(xidMutex);
    Xids().erase(window);
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    const WindowHandle window = HandleOf(data);
    auto it = Table().find(window);
    if (it == Table().end() || !it->second.painted) return FALSE;
    it->second.drawPending = false;
    const Size size = GetClientSize(window);
    const std::vector<uint8_t> rgb = GetWindowPixels(window);
    if (size.width <= 0 || size.height <= 0 ||
        rgb.size() != static_cast<size_t>(size.width) * size.height * 3)
        return FALSE;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
    cairo_surface_flush(surface);
    unsigned char* data_ = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data_ + static_cast<size_t>(y) * stride);
        const uint8_t* from = rgb.data() + static_cast<size_t>(y) * size.width * 3;
        for (int x = 0; x < size.width; ++x, from += 3)
            row[x] = (uint32_t{from[0]} << 16) | (uint32_t{from[1]} << 8) | from[2];
    }
    cairo_surface_mark_dirty(surface);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(surface);
    return FALSE;  // children draw over it
}

GtkWidget* MakeArea(WindowHandle window, int width, int height) {
    GtkWidget* area = gtk_fixed_new();
    gtk_widget_set_has_window(area, TRUE);
    gtk_widget_set_can_focus(area, TRUE);
    gtk_widget_set_app_paintable(area, TRUE);
    gtk_widget_add_events(area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                    GDK_BUTTON_RELEASE_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                    GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                    GDK_SCROLL_MASK | GDK_STRUCTURE_MASK);
    gtk_widget_set_size_request(area, std::max(1, width), std::max(1, height));
    gpointer data = HandleData(window);
    g_signal_connect(area, "button-press-event", G_CALLBACK(OnButton), data);
    g_signal_connect(area, "button-release-event", G_CALLBACK(OnButton), data);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), data);
    g_signal_connect(area, "enter-notify-event", G_CALLBACK(OnCrossing), data);
    g_signal_connect(area, "leave-notify-event", G_CALLBACK(OnCrossing), data);
    g_signal_connect(area, "scroll-event", G_CALLBACK(OnScroll), data);
    g_signal_connect(area, "key-press-event", G_CALLBACK(OnKey), data);
    g_signal_connect(area, "key-release-event", G_CALLBACK(OnKey), data);
    g_signal_connect(area, "focus-in-event", G_CALLBACK(OnFocus), data);
    g_signal_connect(area, "focus-out-event", G_CALLBACK(OnFocus), data);
    g_signal_connect(area, "draw", G_CALLBACK(OnDraw), data);
    g_signal_connect_after(area, "realize", G_CALLBACK(OnRealize), data);
    g_signal_connect(area, "unrealize", G_CALLBACK(OnUnrealize), data);
    g_signal_connect_after(area, "map", G_CALLBACK(OnRealize), data);
    g_signal_connect_after(area, "unmap", G_CALLBACK(OnRealize), data);
    g_signal_connect_after(area, "size-allocate", G_CALLBACK(OnPlacedAllocation), data);
    g_signal_connect(area, "destroy", G_CALLBACK(OnAreaDestroyed), data);
    AttachDropTarget(area, window);
    return area;
}

// Where the window manager (or the person dragging its frame) put a top-level window: the
// table learns its client area's place on the screen.
gboolean OnConfigure(GtkWidget* top, GdkEvent*, gpointer data) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(top));
    GdkWindow* gdk = child && gtk_widget_get_realized(child) ? gtk_widget_get_window(child)
                                                             : gtk_widget_get_window(top);
    if (gdk) {
        int x = 0, y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        if (child && gtk_widget_get_realized(child) && !gtk_widget_get_has_window(child)) {
            GtkAllocation at;
            gtk_widget_get_allocation(child, &at);
            x += at.x;
            y += at.y;
        }
        NoteScreenPosition(HandleOf(data), x, y);
    }
    return FALSE;
}

// A window that closes as a dialog does hears of Escape, Ctrl+W and Alt+F4 before the
// part of it that has the keyboard (a web page, say) takes them.
gboolean OnCloseKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    const guint key = gdk_keyval_to_lower(event->keyval);
    const bool closeKey = key == GDK_KEY_Escape ||
                          ((event->state & GDK_CONTROL_MASK) && key == GDK_KEY_w) ||
                          ((event->state & GDK_MOD1_MASK) && key == GDK_KEY_F4);
    if (!closeKey) return FALSE;
    PostMessage(HandleOf(data), WM_CLOSE, 0, 0);
    return TRUE;
}

// Every event of the display passes here first. Without a window manager nothing moves
// the keyboard when a person clicks into another window of the program: the click does
// it here, as a window manager would (not while a modal box holds the program).
void FocusXWindow(GdkWindow* top, guint32 time) {
    if (!top || gdk_window_get_window_type(top) != GDK_WINDOW_TOPLEVEL ||
        !gdk_window_is_visible(top))
        return;
    GdkDisplay* display = gdk_window_get_display(top);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), gdk_x11_window_get_xid(top), RevertToParent,
                   time);
    gdk_x11_display_error_trap_pop_ignored(display);
}

void OnAnyEvent(GdkEvent* event, gpointer) {
    if (event->type == GDK_BUTTON_PRESS && event->button.window && !gtk_grab_get_current()) {
        GdkWindow* top = gdk_window_get_toplevel(event->button.window);
        if (!WindowManagerRuns(gdk_window_get_screen(top))) FocusXWindow(top, event->button.time);
    }
    gtk_main_do_event(event);
}

GtkWidget* MakeTop(WindowHandle window, const std::string& caption, int x, int y, int width,
                   int height, bool frameless, bool topmost, bool closesOnEscape) {
    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(top), caption.c_str());
    gtk_window_set_default_size(GTK_WINDOW(top), std::max(1, width), std::max(1, height));
    gtk_window_move(GTK_WINDOW(top), x, y);
    if (frameless) {
        gtk_window_set_decorated(GTK_WINDOW(top), FALSE);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(top), TRUE);
        gtk_window_set_type_hint(GTK_WINDOW(top), GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
    }
    if (topmost) gtk_window_set_keep_above(GTK_WINDOW(top), TRUE);
    gpointer data = HandleData(window);
    g_signal_connect(top, "delete-event", G_CALLBACK(OnDelete), data);
    g_signal_connect(top, "destroy-event", G_CALLBACK(OnDestroyedOutside), data);
    g_signal_connect(top, "notify::is-active", G_CALLBACK(OnActive), data);
    g_signal_connect(top, "configure-event", G_CALLBACK(OnConfigure), data);
    if (closesOnEscape) g_signal_connect(top, "key-press-event", G_CALLBACK(OnCloseKey), data);
    return top;
}

void Place(WindowHandle window, Shown& shown, WindowHandle parent, int x, int y,
           const std::string& caption, int width, int height, bool frameless, bool topmost,
           bool closesOnEscape = false) {
    auto up = parent != kNoWindow ? Table().find(parent) : Table().end();
    if (up != Table().end() && up->second.area) {
        gtk_fixed_put(GTK_FIXED(up->second.area), shown.area, x, y);
    } else {
        shown.top =
            MakeTop(window, caption, x, y, width, height, frameless, topmost, closesOnEscape);
        // The client area sits in a frame that follows the window's size and asks nothing
        // of it: a person can make the window smaller than its children take now, and the
        // window hears its new size from the frame and lays its children out again.
        GtkWidget* frame = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(frame), GTK_POLICY_EXTERNAL,
                                       GTK_POLICY_EXTERNAL);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(frame), GTK_SHADOW_NONE);
        gtk_container_add(GTK_CONTAINER(frame), shown.area);
        if (GtkWidget* viewport = gtk_widget_get_parent(shown.area); GTK_IS_VIEWPORT(viewport)) {
            gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
            gtk_widget_show(viewport);
        }
        gtk_container_add(GTK_CONTAINER(shown.top), frame);
        gtk_widget_show(frame);
        gtk_widget_set_size_request(shown.area, 1, 1);
        g_signal_connect(frame, "size-allocate", G_CALLBACK(OnAllocate), HandleData(window));
    }
}

Shown* Find(WindowHandle window) {
    auto it = Table().find(window);
    return it == Table().end() ? nullptr : &it->second;
}

}  // namespace

// ---- the choice and the UI thread ---------------------------------------------------

bool Active() {
    return Chosen().active && !uiBroken.load();
}

const std::string& DisplayName() {
    return Chosen().name;
}

bool OnUiThread() {
    return uiStarted.load() && uiThread == std::this_thread::get_id();
}

namespace {
GdkFilterReturn OnHandledQuestion(GdkXEvent* native, GdkEvent*, gpointer);
GdkFilterReturn OnPictureExposed(GdkXEvent* native, GdkEvent*, gpointer);
}  // namespace

bool AdoptUiThread() {
    if (!Active()) return false;
    // GTK runs on the program's main thread: windows of other threads (a splash's)
    // show once the main thread runs its loop.
    static thread_local const bool isMain = syscall(SYS_gettid) == getpid();
    if (!isMain) return OnUiThread();
    if (uiStarted.load()) return true;
    std::lock_guard<std::mutex> hold(uiMutex);
    if (uiStarted) return uiThread == std::this_thread::get_id();
    gdk_set_allowed_backends("x11");
    // GTK opens a connection of its own; asked again, it tries that connection again.
    if (!KeepConnecting([] { return gtk_init_check(nullptr, nullptr) != FALSE; })) {
        std::fprintf(stderr, "The X display %s refused GTK's connection: no windows are shown.\n",
                     DisplayName().c_str());
        uiBroken = true;
        return false;
    }
    g_main_context_acquire(g_main_context_default());
    // GTK's handler ends the program on an X error of its connection that none of its
    // traps expects. A window that another program destroyed is gone from under GTK and
    // the web view, which go on asking about it and drawing it until they hear of it; the
    // server's complaints about that come whenever replies are read, also while a trap of
    // GTK's is pushed (when GTK's handler is the one installed), and are no reason to end
    // the program. A trap of ours, pushed first and never popped, takes every error that
    // the traps pushed after it do not: no X error ends the program.
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    gdk_event_handler_set(OnAnyEvent, nullptr, nullptr);
    gdk_window_add_filter(nullptr, OnHandledQuestion, nullptr);
    gdk_window_add_filter(nullptr, OnPictureExposed, nullptr);
    uiThread = std::this_thread::get_id();
    uiStarted = true;
    ReadScreen();
    MarkUiQueue();
    return true;
}

// Tasks handed to the UI thread. glib's own hand-over of an idle source's data is not
// visible to a race checker (its locks are not pthread ones), so each task goes through
// this queue under a lock of ours; every idle source runs the oldest task.
namespace {
std::mutex uiTasksMutex;
std::deque<std::function<void()>> uiTasks;

bool UiTasksWaiting() {
    std::lock_guard<std::mutex> hold(uiTasksMutex);
    return !uiTasks.empty();
}
}  // namespace

void RunOnUi(std::function<void()> task) {
    if (!task) return;
    if (OnUiThread()) {
        task();
        return;
    }
    if (!Active()) return;
    {
        std::lock_guard<std::mutex> hold(uiTasksMutex);
        uiTasks.push_back(std::move(task));
    }
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer) -> gboolean {
            std::function<void()> next;
            {
                std::lock_guard<std::mutex> hold(uiTasksMutex);
                if (uiTasks.empty()) return G_SOURCE_REMOVE;
                next = std::move(uiTasks.front());
                uiTasks.pop_front();
            }
            next();
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

void RunOnUiAndWait(const std::function<void()>& task) {
    if (OnUiThread() || !uiStarted.load()) {
        if (OnUiThread()) task();
        return;
    }
    // Messages sent to this thread meanwhile are handled: the UI thread may send to a
    // window of this thread (activation, a close) before it comes to the task.
    WaitServingSent([&task](std::function<void()> done) {
        RunOnUi([&task, done = std::move(done)] {
            task();
            done();
        });
    });
}

// ---- whether the input was handled --------------------------------------------------
//
// A program that drives this one through the X server (a test, an accessibility tool)
// cannot tell from the screen whether what it sent has been handled: a picture that
// holds still may only be one that has not changed yet. It asks instead: it sets the
// property _KIVORA_ASK_HANDLED of a top-level window of ours to a number, after the
// input it sent, and waits for the property _KIVORA_HANDLED of the same window to reach
// that number. The X server hands us the question after that input, so once the UI
// thread has caught up (platform::UiThreadCaughtUp), the loads and downloads it started
// have ended, so has a drawing that a pass left for the next one to finish, every window
// has drawn the changes made until then
// (platform::ReadDrawingCounters) and GTK has painted what was drawn, the number is
// written back. Nothing of this runs unless somebody asks.
namespace {

struct Question {
    ::Window xid = 0;
    unsigned long number = 0;
};
std::vector<Question> questions;
// The changes the windows must show before the answer, fixed once the UI thread had
// caught up with the questions asked so far.
std::optional<uint64_t> answerTarget;
bool answerScheduled = false;

Atom QuestionAtom(::Display* display, bool answer) {
    static Atom ask = XInternAtom(display, "_KIVORA_ASK_HANDLED", False);
    static Atom handled = XInternAtom(display, "_KIVORA_HANDLED", False);
    return answer ? handled : ask;
}

bool PicturesPainted() {
    for (const auto& [window, shown] : Table())
        if (shown.drawPending && shown.area && gtk_widget_is_drawable(shown.area)) return false;
    return true;
}

bool UiTasksWaiting();

// Whether everything sent before the questions has been handled and shows.
bool InputHandled() {
    if (gdk_events_pending() || !UiThreadCaughtUp()) {
        answerTarget.reset();
        return false;
    }
    uint64_t noted = 0, drawn = 0;
    bool busy = false;
    if (!ReadDrawingCounters(&noted, &drawn, &busy)) return !UiTasksWaiting() && PicturesPainted();
    // A load or download the input started ends with changes of its own.
    if (busy) {
        answerTarget.reset();
        return false;
    }
    if (!answerTarget) answerTarget = noted;
    // Read after the drawing: what it handed to this thread is queued by now.
    return drawn >= *answerTarget && !UiTasksWaiting() && PicturesPainted();
}

void ScheduleAnswer();

// Whether the server's reports on what this thread asked of it have all come in: a
// menu or a box that it took down uncovered the windows below, and the server says
// which pictures that lost (to NotePictureLost) only once it has handled the request.
// A round trip brings those reports in; true when nothing came with it.
bool ServerCaughtUp(::Display* display) {
    XSync(display, False);
    return !gdk_events_pending();
}

gboolean AnswerQuestions(gpointer) {
    answerScheduled = false;
    if (questions.empty()) return G_SOURCE_REMOVE;
    GdkDisplay* gdk = gdk_display_get_default();
    ::Display* display = GDK_DISPLAY_XDISPLAY(gdk);
    if (!InputHandled() || !ServerCaughtUp(display)) {
        // Looked at again shortly: the drawing goes on on other threads.
        answerScheduled = true;
        g_timeout_add(5, [](gpointer) -> gboolean {
            answerScheduled = false;
            ScheduleAnswer();
            return G_SOURCE_REMOVE;
        }, nullptr);
        return G_SOURCE_REMOVE;
    }
    gdk_x11_display_error_trap_push(gdk);
    for (const Question& q : questions) {
        const long value = static_cast<long>(q.number);
        XChangeProperty(display, q.xid, QuestionAtom(display, true), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    }
    // A window that went away meanwhile takes its question with it.
    gdk_x11_display_error_trap_pop_ignored(gdk);
    gdk_display_flush(gdk);
    questions.clear();
    answerTarget.reset();
    return G_SOURCE_REMOVE;
}

void ScheduleAnswer() {
    if (answerScheduled) return;
    answerScheduled = true;
    // After everything else the loop has to do, the painting of new pictures included.
    g_idle_add_full(G_PRIORITY_LOW, AnswerQuestions, nullptr, nullptr);
}

GdkFilterReturn OnHandledQuestion(GdkXEvent* native, GdkEvent*, gpointer) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type != PropertyNotify || event->xproperty.state != PropertyNewValue)
        return GDK_FILTER_CONTINUE;
    ::Display* display = event->xproperty.display;
    if (event->xproperty.atom != QuestionAtom(display, false)) return GDK_FILTER_CONTINUE;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    GdkDisplay* gdk = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdk);
    const int status =
        XGetWindowProperty(display, event->xproperty.window, event->xproperty.atom, 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &left, &data);
    gdk_x11_display_error_trap_pop_ignored(gdk);
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 1 && data) {
        const unsigned long number = *reinterpret_cast<unsigned long*>(data);
        auto same = std::find_if(questions.begin(), questions.end(), [&](const Question& q) {
            return q.xid == event->xproperty.window;
        });
        if (same != questions.end())
            same->number = number;
        else
            questions.push_back(Question{event->xproperty.window, number});
        // Input may have come with the question: the target is fixed afresh.
        answerTarget.reset();
        ScheduleAnswer();
    }
    if (data) XFree(data);
    return GDK_FILTER_REMOVE;
}

// The X windows of the pictures drawn with OpenGL on threads of their own, whose losses
// this connection hears of too (WatchPictureLoss). UI thread only.
std::unordered_set<unsigned long>& WatchedPictures() {
    static std::unordered_set<unsigned long> watched;
    return watched;
}

GdkFilterReturn OnPictureExposed(GdkXEvent* native, GdkEvent*, gpointer) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type != Expose || !WatchedPictures().count(event->xexpose.window))
        return GDK_FILTER_CONTINUE;
    NotePictureLost();
    // Not a window of GTK's: nothing else here has a use for it.
    return GDK_FILTER_REMOVE;
}

}  // namespace

void WatchPictureLoss(unsigned long xid, bool watch) {
    if (xid == 0) return;
    RunOnUi([xid, watch] {
        if (!watch) {
            WatchedPictures().erase(xid);
            return;
        }
        GdkDisplay* gdk = gdk_display_get_default();
        if (!gdk) return;
        // The window may have gone meanwhile: the error is dropped.
        gdk_x11_display_error_trap_push(gdk);
        XSelectInput(GDK_DISPLAY_XDISPLAY(gdk), xid, ExposureMask);
        const bool there = gdk_x11_display_error_trap_pop(gdk) == 0;
        if (there) WatchedPictures().insert(xid);
    });
}

void WaitForEvents(std::unique_lock<std::mutex>& lock, std::optional<int64_t> timeoutMs) {
    lock.unlock();
    GMainContext* context = g_main_context_default();
    if (timeoutMs && *timeoutMs <= 0) {
        for (int i = 0; i < 100 && g_main_context_iteration(context, FALSE); ++i) {
        }
    } else {
        GSource* timer = nullptr;
        if (timeoutMs) {
            timer = g_timeout_source_new(static_cast<guint>(std::min<int64_t>(*timeoutMs, 60000)));
            g_source_set_callback(
                timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(timer, context);
        }
        g_main_context_iteration(context, TRUE);
        if (timer) {
            g_source_destroy(timer);
            g_source_unref(timer);
        }
    }
    lock.lock();
}

void Wake() {
    if (uiStarted.load()) g_main_context_wakeup(g_main_context_default());
}

// ---- mirrors of the window table ----------------------------------------------------

void WindowCreated(WindowHandle window, const WindowCreateInfo& info) {
    if (!Active()) return;
    RunOnUi([window, parent = info.parent, caption = info.caption, x = info.x, y = info.y,
             width = info.width, height = info.height, frameless = info.frameless,
             topmost = info.topmost, closesOnEscape = info.closesOnEscape] {
        if (!IsWindow(window) || Find(window)) return;
        Shown shown;
        shown.area = MakeArea(window, width, height);
        Place(window, shown, parent, x, y, caption, width, height, frameless, topmost,
              closesOnEscape);
        Table()[window] = shown;
        // A child shows with its parent unless hidden; the record says which.
        if (!shown.top && GetShowState(window) != ShowState::Hidden) gtk_widget_show(shown.area);
        if (shown.top) gtk_widget_show(shown.area);
    });
}

void WindowDestroyed(WindowHandle window) {
    if (!Active()) return;
    RunOnUi([window] {
        Shown* shown = Find(window);
        if (!shown) return;
        GtkWidget* widget = shown->top ? shown->top : shown->area;
        Table().erase(window);
        gtk_widget_destroy(widget);
    });
}

void WindowShown(WindowHandle window, ShowState show) {
    if (!Active()) return;
    RunOnUi([window, show] {
        Shown* shown = Find(window);
        if (!shown) return;
        if (!shown->top) {
            gtk_widget_set_visible(shown->area, show != ShowState::Hidden);
            return;
        }
        GtkWindow* top = GTK_WINDOW(shown->top);
        switch (show) {
            case ShowState::Hidden:
                gtk_widget_hide(shown->top);
                break;
            case ShowState::Normal:
                gtk_window_deiconify(top);
                gtk_window_unmaximize(top);
                gtk_widget_show(shown->top);
                break;
            case ShowState::Minimized:
                gtk_widget_show(shown->top);
                gtk_window_iconify(top);
                break;
            case ShowState::Maximized:
                gtk_widget_show(shown->top);
                gtk_window_maximize(top);
                break;
        }
    });
}

void WindowResized(WindowHandle window, int width, int height) {
    if (!Active() || EchoOf(window)) return;
    RunOnUi([window, width, height] {
        Shown* shown = Find(window);
        if (!shown) return;
        if (shown->top)
            gtk_window_resize(GTK_WINDOW(shown->top), std::max(1, width), std::max(1, height));
        else
            gtk_widget_set_size_request(shown->area, std::max(1, width), std::max(1, height));
    });
}

void WindowMoved(WindowHandle window, int x, int y) {
    if (!Active() || EchoOf(window)) return;
    RunOnUi([window, x, y] {
        Shown* shown = Find(window);
        if (!shown) return;
        if (shown->top) {
            gtk_window_move(GTK_WINDOW(shown->top), x, y);
            return;
        }
        GtkWidget* parent = gtk_widget_get_parent(shown->area);
        if (parent && GTK_IS_FIXED(parent)) gtk_fixed_move(GTK_FIXED(parent), shown->area, x, y);
    });
}

void WindowTextChanged(WindowHandle window, const std::string& text) {
    if (!Active()) return;
    RunOnUi([window, text] {
        Shown* shown = Find(window);
        if (shown && shown->top) gtk_window_set_title(GTK_WINDOW(shown->top), text.c_str());
    });
}

void WindowReparented(WindowHandle window, WindowHandle parent) {
    if (!Active()) return;
    RunOnUi([window, parent] {
        Shown* shown = Find(window);
        if (!shown) return;
        GtkWidget* area = shown->area;
        g_object_ref(area);
        gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(area)), area);
        if (shown->top) {
            gtk_widget_destroy(shown->top);
            shown->top = nullptr;
        }
        const Rect r = GetWindowRect(window);
        const std::string caption = GetWindowText(window);
        Place(window, *shown, parent, r.left, r.top, caption, r.right - r.left, r.bottom - r.top,
              IsWindowFrameless(window), IsWindowTopmost(window));
        if (!shown->top) {
            gtk_widget_set_size_request(area, std::max(1, r.right - r.left),
                                        std::max(1, r.bottom - r.top));
        }
        g_object_unref(area);
        const bool visible = GetShowState(window) != ShowState::Hidden;
        if (shown->top) {
            gtk_widget_show(area);
            gtk_widget_set_visible(shown->top, visible);
        } else {
            gtk_widget_set_visible(area, visible);
        }
    });
}

void WindowPixelsChanged(WindowHandle window) {
    if (!Active()) return;
    RunOnUi([window] {
        Shown* shown = Find(window);
        if (!shown) return;
        shown->painted = true;
        shown->drawPending = true;
        gtk_widget_queue_draw(shown->area);
    });
}

namespace {

bool ModalBoxAbove(GtkWindow* top);

// A window manager gives a top-level window that is raised the keyboard; without one the
// window takes it itself once it shows, unless a modal box of ours holds the program's
// input then (the box keeps it).
gboolean TakeKeyboardOnceMapped(GtkWidget* top, GdkEvent*, gpointer) {
    g_signal_handlers_disconnect_by_func(top, reinterpret_cast<gpointer>(&TakeKeyboardOnceMapped),
                                         nullptr);
    if (!ModalBoxAbove(GTK_WINDOW(top))) FocusTop(GTK_WINDOW(top));
    return FALSE;
}

void TakeKeyboardAsRaised(GtkWidget* top) {
    if (WindowManagerRuns(gtk_widget_get_screen(top))) return;
    GdkWindow* shown = gtk_widget_get_window(top);
    if (shown && gdk_window_is_visible(shown)) {
        TakeKeyboardOnceMapped(top, nullptr, nullptr);
        return;
    }
    g_signal_handlers_disconnect_by_func(top, reinterpret_cast<gpointer>(&TakeKeyboardOnceMapped),
                                         nullptr);
    g_signal_connect(top, "map-event", G_CALLBACK(TakeKeyboardOnceMapped), nullptr);
}

}  // namespace

void WindowRaised(WindowHandle window) {
    if (!Active()) return;
    RunOnUi([window] {
        Shown* shown = Find(window);
        if (!shown || !shown->top || !gtk_widget_get_visible(shown->top)) return;
        gtk_window_present(GTK_WINDOW(shown->top));
        TakeKeyboardAsRaised(shown->top);
    });
}

void WindowTopmostChanged(WindowHandle window, bool topmost) {
    if (!Active()) return;
    RunOnUi([window, topmost] {
        Shown* shown = Find(window);
        if (shown && shown->top) gtk_window_set_keep_above(GTK_WINDOW(shown->top), topmost);
    });
}

namespace {

// Whether a modal window other than `top` holds the program's input now, in the window
// group of `top` or in the default one.
bool ModalBoxAbove(GtkWindow* top) {
    GtkWidget* grabs[] = {gtk_window_group_get_current_grab(gtk_window_get_group(top)),
                          gtk_grab_get_current()};
    for (GtkWidget* grab : grabs)
        if (grab && gtk_widget_get_toplevel(grab) != GTK_WIDGET(top)) return true;
    return false;
}

}  // namespace

void FocusChanged(WindowHandle window) {
    if (!Active() || echo > 0 || window == kNoWindow) return;
    RunOnUi([window] {
        Shown* shown = Find(window);
        if (!shown) return;
        // Without a window manager the window's top-level takes the keyboard itself,
        // unless a modal box of ours runs above it: the box keeps the keyboard, and gives
        // it back to the window it opened above when it ends.
        GtkWindow* top = TopLevelOf(window);
        if (top && !gtk_window_is_active(top) &&
            !WindowManagerRuns(gtk_window_get_screen(top)) && !ModalBoxAbove(top))
            FocusTop(top);
        if (gtk_widget_has_focus(shown->area)) return;
        FromDisplay quiet;
        gtk_widget_grab_focus(shown->area);
    });
}

void CaptureChanged(WindowHandle) {
    // GTK keeps sending the pointer to the widget a button went down on until it goes
    // up; beyond that the capture window gets the pointer messages (PostPointer).
}

void CursorChanged(Cursor cursor) {
    if (!Active()) return;
    RunOnUi([cursor] {
        WindowHandle target = GetCapture() != kNoWindow ? GetCapture() : lastPointerWindow;
        Shown* shown = Find(target);
        GdkWindow* gdk = shown ? gtk_widget_get_window(shown->area) : nullptr;
        if (!gdk) return;
        const char* name = "default";
        switch (cursor.shape) {
            case CursorShape::None:
                name = "none";
                break;
            case CursorShape::Arrow:
                name = "default";
                break;
            case CursorShape::Wait:
                name = "wait";
                break;
            case CursorShape::SizeAll:
                name = "move";
                break;
            case CursorShape::Resource:
                // The program's own cursors are crosshairs, except the one that shows a
                // picked-up material waiting to be put down.
                name = cursor.resourceId == 547 ? "copy" : "crosshair";
                break;
        }
        GdkCursor* shape = gdk_cursor_new_from_name(gdk_window_get_display(gdk), name);
        gdk_window_set_cursor(gdk, shape);
        if (shape) g_object_unref(shape);
    });
}

bool NativePlacement(WindowHandle window, NativePlace* place) {
    std::lock_guard<std::mutex> hold(xidMutex);
    auto it = Xids().find(window);
    if (it == Xids().end()) return false;
    if (place) *place = it->second;
    return true;
}

bool WorkArea(Rect* area) {
    if (!uiStarted.load() || !area) return false;
    if (OnUiThread()) ReadScreen();
    std::lock_guard<std::mutex> hold(areaMutex);
    if (workArea.right <= workArea.left || workArea.bottom <= workArea.top) return false;
    *area = workArea;
    return true;
}

bool ScreenColorBits(int* bits) {
    if (!Active() || !bits) return false;
    if (OnUiThread()) ReadScreen();
    if (screenBits.load() <= 0) {
        // Asked before any window: the server's default depth.
        Display* probe = OpenConnection(DisplayName().c_str());
        if (!probe) return false;
        screenBits = DefaultDepth(probe, DefaultScreen(probe));
        XCloseDisplay(probe);
    }
    *bits = screenBits.load();
    return true;
}

bool MonitorCount(int* count) {
    if (!uiStarted.load() || !count) return false;
    if (OnUiThread()) ReadScreen();
    if (monitors.load() <= 0) return false;
    *count = monitors.load();
    return true;
}

bool TopmostWindowShown() {
    for (const auto& [window, shown] : Table())
        if (shown.top && gtk_widget_get_visible(shown.top) && IsWindowTopmost(window)) return true;
    return false;
}

bool WindowManagerRuns(GdkScreen* screen) {
    return screen && gdk_x11_screen_supports_net_wm_hint(
                         screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
}

void FocusTop(GtkWindow* top) {
    if (!top || !gtk_widget_get_visible(GTK_WIDGET(top))) return;
    if (WindowManagerRuns(gtk_window_get_screen(top))) {
        gtk_window_present(top);
        return;
    }
    FocusXWindow(gtk_widget_get_window(GTK_WIDGET(top)), GDK_CURRENT_TIME);
}

bool PointerButtonPending() {
    return buttonsPending != 0;
}

void ForgetPointerButton(guint button) {
    if (button < 1 || button > 3) return;
    buttonsPending &= ~(1u << button);
    SetKeyState(button == 1 ? VK_LBUTTON : button == 2 ? VK_MBUTTON : VK_RBUTTON, false);
}

GtkWidget* AreaOf(WindowHandle window) {
    Shown* shown = Find(window);
    return shown ? shown->area : nullptr;
}

GtkWindow* TopLevelOf(WindowHandle window) {
    for (WindowHandle w = window; w != kNoWindow; w = GetParent(w)) {
        Shown* shown = Find(w);
        if (shown && shown->top) return GTK_WINDOW(shown->top);
    }
    return nullptr;
}

}  // namespace platform::display
