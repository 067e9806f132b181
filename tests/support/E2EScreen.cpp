#include "support/E2EScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "support/KeptOnFailure.h"
#include "support/PngWriter.h"

namespace e2e {

namespace {

Display* D(_XDisplay* display) {
    return reinterpret_cast<Display*>(display);
}

// Xlib reports errors of calls on windows that went meanwhile; a window that vanishes
// between a query and the next is normal here.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

Atom Intern(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

std::string TitleOf(Display* display, ::Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, Intern(display, "_NET_WM_NAME"), 0, 1024, False,
                           Intern(display, "UTF8_STRING"), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!title.empty()) return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

long CardinalOf(Display* display, ::Window window, const char* property, long absent) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = absent;
    if (XGetWindowProperty(display, window, Intern(display, property), 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
        if (count == 1 && format == 32) value = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return value;
}

std::string TypeOf(Display* display, ::Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, Intern(display, "_NET_WM_WINDOW_TYPE"), 0, 16, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data) {
        if (count > 0) {
            char* text = XGetAtomName(display, *reinterpret_cast<Atom*>(data));
            if (text) {
                name = text;
                XFree(text);
            }
        }
        XFree(data);
    }
    return name;
}

// Every window below `parent`, depth first, parents before their children and the
// topmost last among siblings (the order XQueryTree answers).
void Walk(Display* display, ::Window parent, int depth, std::vector<std::pair<::Window, int>>& out) {
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        out.emplace_back(children[i], depth);
        Walk(display, children[i], depth + 1, out);
    }
    if (children) XFree(children);
}

bool Describe(Display* display, ::Window window, XWindow* out) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    if (attributes.map_state != IsViewable || attributes.c_class == InputOnly) return false;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return false;
    out->id = window;
    out->title = TitleOf(display, window);
    out->area = Rect{x, y, attributes.width, attributes.height};
    out->pid = static_cast<int>(CardinalOf(display, window, "_NET_WM_PID", 0));
    out->overrideRedirect = attributes.override_redirect != 0;
    out->type = TypeOf(display, window);
    return true;
}

KeySym SymbolOf(const std::string& name) {
    static const std::map<std::string, std::string> kAliases = {
        {"ctrl", "Control_L"}, {"control", "Control_L"}, {"shift", "Shift_L"},
        {"alt", "Alt_L"},      {"enter", "Return"},      {"esc", "Escape"},
        {"del", "Delete"},     {"pageup", "Prior"},      {"pagedown", "Next"},
        {"pgup", "Prior"},     {"pgdn", "Next"},         {"space", "space"},
        {",", "comma"},        {".", "period"},          {"-", "minus"},
        {"+", "plus"},         {" ", "space"},           {"@", "at"},
        {"/", "slash"},        {"_", "underscore"},      {":", "colon"},
    };
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto alias = kAliases.find(lower);
    return XStringToKeysym(alias != kAliases.end() ? alias->second.c_str() : name.c_str());
}

void Pause() {
    // Lets the program see one event before the next arrives, as a person's hand does;
    // the events themselves are ordered by the server.
    std::this_thread::sleep_for(Ms(15));
}

}  // namespace

// ---- Image ----------------------------------------------------------------------------

Image Image::Crop(const Rect& part) const {
    Image out;
    const int x0 = std::clamp(part.x, 0, width), y0 = std::clamp(part.y, 0, height);
    const int x1 = std::clamp(part.x + part.width, 0, width);
    const int y1 = std::clamp(part.y + part.height, 0, height);
    out.width = std::max(0, x1 - x0);
    out.height = std::max(0, y1 - y0);
    out.rgb.resize(size_t(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.rgb[size_t(y) * out.width * 3], At(x0, y0 + y), size_t(out.width) * 3);
    return out;
}

double Image::Difference(const Image& other, int tolerance) const {
    kept::NoteComparison("screen pictures", {width, height, rgb},
                         {other.width, other.height, other.rgb}, tolerance);
    if (width != other.width || height != other.height || Empty()) return 1.0;
    size_t differ = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(rgb[i + c]) - int(other.rgb[i + c])) > tolerance) {
                ++differ;
                break;
            }
        }
    }
    return double(differ) / (double(width) * height);
}

int Image::Colours(int stop) const {
    std::vector<bool> seen(1 << 12, false);
    int count = 0;
    for (size_t i = 0; i + 2 < rgb.size() && count < stop; i += 3) {
        const int key = ((rgb[i] >> 4) << 8) | ((rgb[i + 1] >> 4) << 4) | (rgb[i + 2] >> 4);
        if (!seen[key]) {
            seen[key] = true;
            ++count;
        }
    }
    return count;
}

double Image::Share(uint8_t r, uint8_t g, uint8_t b, int tolerance) const {
    if (Empty()) return 0.0;
    size_t near = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (std::abs(rgb[i] - r) <= tolerance && std::abs(rgb[i + 1] - g) <= tolerance &&
            std::abs(rgb[i + 2] - b) <= tolerance)
            ++near;
    return double(near) / (double(width) * height);
}

bool Image::WritePng(const std::string& path) const {
    if (Empty()) return false;
    PngImage png;
    png.width = static_cast<uint32_t>(width);
    png.height = static_cast<uint32_t>(height);
    png.colourType = 2;
    png.bitDepth = 8;
    png.rows = rgb;
    PngWriteOptions options;
    options.filter = 0;
    const std::vector<uint8_t> file = ::WritePng(png, options);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

bool WaitUntil(const std::function<bool()>& done, Ms timeout, Ms poll) {
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= end) return done();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

_XDisplay* OpenDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    Display* display = XOpenDisplay(name);
    for (int attempt = 1; !display && attempt < 20; ++attempt) {
        std::this_thread::sleep_for(Ms(std::min(200, 20 * attempt)));
        display = XOpenDisplay(name);
    }
    return display;
}

// ---- keys held and key repeat -----------------------------------------------------------

HeldKey::HeldKey(const char* name) : display_(OpenDisplay()) {
    if (!display_) return;
    code_ = XKeysymToKeycode(D(display_), XStringToKeysym(name));
    XTestFakeKeyEvent(D(display_), code_, True, 0);
    XSync(D(display_), False);
}

HeldKey::~HeldKey() {
    if (!display_) return;
    XTestFakeKeyEvent(D(display_), code_, False, 0);
    XSync(D(display_), False);
    XCloseDisplay(D(display_));
}

NoKeyRepeat::NoKeyRepeat() : display_(OpenDisplay()) {
    if (!display_) return;
    XAutoRepeatOff(D(display_));
    XSync(D(display_), False);
}

NoKeyRepeat::~NoKeyRepeat() {
    if (!display_) return;
    XAutoRepeatOn(D(display_));
    XSync(D(display_), False);
    XCloseDisplay(D(display_));
}

// ---- Screen ---------------------------------------------------------------------------

Screen::Screen() {
    Display* display = OpenDisplay();
    if (!display) return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return;
    }
    XSetErrorHandler(IgnoreErrors);
    // A person's keystroke never repeats; a busy machine may hold a faked key down past
    // the server's repeat delay, and a typed name would get a letter many times.
    XAutoRepeatOff(display);
    XSync(display, False);
    display_ = reinterpret_cast<_XDisplay*>(display);
}

Screen::~Screen() {
    if (display_) XCloseDisplay(D(display_));
}

void Screen::Sync() const {
    if (display_) XSync(D(display_), False);
}

bool Screen::WaitPointerFree(Ms timeout) const {
    if (!display_) return false;
    Display* display = D(display_);
    // A grab of this connection's own succeeds only while no other holds the pointer; it
    // is let go at once.
    return WaitUntil(
        [&] {
            const int grabbed = XGrabPointer(display, DefaultRootWindow(display), False, 0,
                                             GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
            if (grabbed != GrabSuccess) return false;
            XUngrabPointer(display, CurrentTime);
            XSync(display, False);
            return true;
        },
        timeout, Ms(20));
}

bool Screen::WaitHandled(unsigned long id, Ms timeout) const {
    if (!display_ || id == 0) return false;
    Display* display = D(display_);
    // Numbered across the process, so that an answer never stands for a later question.
    static std::atomic<long> asked{0};
    const long number = ++asked;
    XChangeProperty(display, static_cast<::Window>(id), Intern(display, "_KIVORA_ASK_HANDLED"),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&number), 1);
    XSync(display, False);
    return WaitUntil(
        [&] {
            return Viewable(id) ? CardinalOf(display, static_cast<::Window>(id),
                                             "_KIVORA_HANDLED", 0) >= number
                                : true;
        },
        timeout, Ms(5)) && Viewable(id);
}

bool Screen::HasWindowManager() const {
    if (!display_) return false;
    Display* display = D(display_);
    const long check =
        CardinalOf(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", 0);
    if (check == 0) return false;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, static_cast<::Window>(check), &attributes) != 0;
}

Rect Screen::Size() const {
    if (!display_) return {};
    Display* display = D(display_);
    const int screen = DefaultScreen(display);
    return Rect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

std::vector<XWindow> Screen::WindowsOf(int pid) const {
    std::vector<XWindow> found;
    if (!display_) return found;
    Display* display = D(display_);
    XGrabServer(display);
    std::vector<std::pair<::Window, int>> all;
    Walk(display, DefaultRootWindow(display), 0, all);
    ::Window top = 0;
    for (const auto& [window, depth] : all) {
        if (depth == 0) top = window;
        XWindow described;
        if (!Describe(display, window, &described)) continue;
        if (top != window) frames_[window] = top;
        if (pid != 0 && described.pid != pid) continue;
        found.push_back(described);
    }
    XUngrabServer(display);
    XSync(display, False);
    return found;
}

std::vector<XWindow> Screen::Windows(const std::string& title, int pid) const {
    std::vector<XWindow> found;
    for (const XWindow& window : WindowsOf(0))
        if (window.title == title && (pid == 0 || window.pid == pid)) found.push_back(window);
    return found;
}

XWindow Screen::WaitForWindow(const std::string& title, int pid, Ms timeout) const {
    XWindow found;
    WaitUntil(
        [&] {
            const std::vector<XWindow> windows = Windows(title, pid);
            if (windows.empty()) return false;
            found = windows.front();
            return true;
        },
        timeout, Ms(100));
    return found;
}

bool Screen::Viewable(unsigned long id) const {
    if (!display_ || id == 0) return false;
    XWindow described;
    return Describe(D(display_), static_cast<::Window>(id), &described);
}

XWindow Screen::Refresh(const XWindow& window) const {
    XWindow described;
    if (!display_ || !Describe(D(display_), static_cast<::Window>(window.id), &described))
        return XWindow{};
    return described;
}

namespace {

// The window's parent; 0 for a child of the root, and for a window that is gone.
::Window ParentOf(Display* display, ::Window window) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent == root ? 0 : parent;
}

// The window that holds `window` among the root's children: the window manager's frame
// around it, or the window itself where nothing framed it; 0 when it is gone.
::Window TopLevelOf(Display* display, ::Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return 0;
    for (::Window up = ParentOf(display, window); up != 0; up = ParentOf(display, up))
        window = up;
    return window;
}

// How many windows the window manager manages (its _NET_CLIENT_LIST).
unsigned long ManagedCount(Display* display) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           Intern(display, "_NET_CLIENT_LIST"), 0, 1024, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) != Success)
        return 0;
    if (data) XFree(data);
    return count;
}

// Whether the window manager has handed the keyboard on after the window `gone` went: it
// manages nothing any more (the program ended; it may still name the gone window active),
// or it names another window active and the focus rests within that window's frame.
bool FocusHandedOn(Display* display, ::Window gone) {
    if (ManagedCount(display) == 0) return true;
    const auto active = static_cast<::Window>(
        CardinalOf(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", 0));
    if (active == 0 || active == gone) return false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot) return false;
    const ::Window top = TopLevelOf(display, active);
    return top != 0 && TopLevelOf(display, focus) == top;
}

}  // namespace

bool Screen::HasKeyboard(const XWindow& window) const {
    if (!display_ || !window) return false;
    Display* display = D(display_);
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // Up from the window that holds the focus to the top of its tree.
    for (::Window w = focus; w != None && w != PointerRoot; w = ParentOf(display, w))
        if (w == static_cast<::Window>(window.id)) return true;
    return false;
}

bool Screen::WaitGone(unsigned long id, Ms timeout) const {
    if (!display_ || id == 0) return true;
    Display* display = D(display_);
    // A window manager takes its frame down a moment after the window it framed went: a
    // press there meanwhile meets the frame and is lost (the release, once the frame has
    // gone, reaches the window beneath). The window is gone once its frame is. A window
    // that went before this was asked (a box answered at once) is out of its frame
    // already (destroyed, or hidden and handed back to the root), its frame maybe not:
    // the frame it had when it was found is waited for.
    ::Window frame = TopLevelOf(display, static_cast<::Window>(id));
    if (frame == 0 || frame == static_cast<::Window>(id)) {
        const auto known = frames_.find(id);
        if (known != frames_.end()) frame = static_cast<::Window>(known->second);
    }
    if (!WaitUntil([&] { return !Viewable(id) && (frame == 0 || !Viewable(frame)); }, timeout))
        return false;
    // A framed window that went leaves the window manager handing the keyboard to the
    // window beneath (its title bar lit again); a press meanwhile may go to the window
    // manager and never reach the program. A person waits to see it lit; so does this,
    // for a few seconds at most (the window is gone either way).
    if (frame != 0 && frame != static_cast<::Window>(id))
        WaitUntil([&] { return FocusHandedOn(display, static_cast<::Window>(id)); }, Ms(5000),
                  Ms(20));
    return true;
}

bool Screen::Uppermost(const XWindow& window, int pid) const {
    if (!display_ || !window) return false;
    Display* display = D(display_);
    const ::Window top = TopLevelOf(display, static_cast<::Window>(window.id));
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (top == 0 || !XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count))
        return false;
    // The root's children come bottom first: what stands above the window's own.
    bool above = false, covered = false;
    for (unsigned int i = 0; i < count && !covered; ++i) {
        if (children[i] == top) {
            above = true;
            continue;
        }
        if (!above) continue;
        std::vector<std::pair<::Window, int>> inside{{children[i], 0}};
        Walk(display, children[i], 1, inside);
        for (const auto& [w, depth] : inside) {
            XWindow described;
            // A tooltip under the pointer (one of the dialog's own), or the icon of a drag
            // under way, covers nothing for good.
            if (Describe(display, w, &described) && described.pid == pid &&
                described.area.width > 10 && described.area.height > 10 &&
                described.type != "_NET_WM_WINDOW_TYPE_TOOLTIP" &&
                described.type != "_NET_WM_WINDOW_TYPE_DND")
                covered = true;
        }
    }
    if (children) XFree(children);
    return above && !covered;
}

XWindow Screen::OpenMenu(int pid) const {
    // A menu is an override-redirect window of the program; GTK marks its type too.
    // A window that names no process (a drag's icon, say) is taken only when nothing better
    // shows.
    XWindow best;
    auto rank = [pid](const XWindow& window) {
        return (window.Menu() ? 2 : 0) + (pid != 0 && window.pid == pid ? 1 : 0);
    };
    for (const XWindow& window : WindowsOf(0)) {
        if (!window.overrideRedirect || window.area.width < 20 || window.area.height < 20)
            continue;
        if (pid != 0 && window.pid != 0 && window.pid != pid) continue;
        if (!best || rank(window) > rank(best)) best = window;
    }
    return best;
}

XWindow Screen::DragIcon() const {
    for (const XWindow& window : WindowsOf(0))
        if (window.overrideRedirect && window.type == "_NET_WM_WINDOW_TYPE_DND") return window;
    return {};
}

void Screen::AskToClose(const XWindow& window) const {
    if (!display_ || !window) return;
    Display* display = D(display_);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<::Window>(window.id);
    event.xclient.message_type = Intern(display, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(Intern(display, "WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, static_cast<::Window>(window.id), False, NoEventMask, &event);
    XSync(display, False);
}

void Screen::Destroy(const XWindow& window) const {
    if (!display_ || !window) return;
    XDestroyWindow(D(display_), static_cast<::Window>(window.id));
    XSync(D(display_), False);
}

bool Screen::CoverAMoment(const Rect& area, Ms timeout) const {
    if (!display_ || area.width <= 0 || area.height <= 0) return false;
    Display* other = XOpenDisplay(DisplayString(D(display_)));
    if (!other) return false;
    const int screen = DefaultScreen(other);
    XColor magenta{};
    magenta.red = magenta.blue = 0xffff;
    magenta.flags = DoRed | DoGreen | DoBlue;
    XAllocColor(other, DefaultColormap(other, screen), &magenta);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = magenta.pixel;
    const ::Window cover = XCreateWindow(
        other, RootWindow(other, screen), area.x, area.y, static_cast<unsigned>(area.width),
        static_cast<unsigned>(area.height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(other, cover);
    XSync(other, False);
    const Rect middle{area.x + area.width / 2, area.y + area.height / 2, 1, 1};
    const bool shown = WaitUntil(
        [&] {
            const Image pixel = Shot(middle);
            const uint8_t* p = pixel.rgb.data();
            return pixel.width == 1 && p[0] > 240 && p[1] < 15 && p[2] > 240;
        },
        timeout, Ms(10));
    XDestroyWindow(other, cover);
    XSync(other, False);
    XCloseDisplay(other);
    return shown;
}

void Screen::Resize(const XWindow& window, int width, int height) const {
    if (!display_ || !window) return;
    Display* display = D(display_);
    if (HasWindowManager()) {
        // The window manager resizes the frame and tells the window, as when a person
        // drags a corner of the frame.
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<::Window>(window.id);
        event.xclient.message_type = Intern(display, "_NET_MOVERESIZE_WINDOW");
        event.xclient.format = 32;
        // Gravity from the window, width and height given, source: a pager (a person's
        // tool).
        event.xclient.data.l[0] = (1 << 10) | (1 << 11) | (2 << 12);
        event.xclient.data.l[3] = width;
        event.xclient.data.l[4] = height;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XResizeWindow(display, static_cast<::Window>(window.id), static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    }
    XSync(display, False);
}

void Screen::MoveTo(int x, int y) const {
    if (!display_) return;
    XTestFakeMotionEvent(D(display_), -1, x, y, CurrentTime);
    XSync(D(display_), False);
    Pause();
}

void Screen::Press(int button) const {
    if (!display_) return;
    // Two presses meant as two clicks or strokes are never a double click: a hand that
    // presses again where it pressed last waits out the double-click time first, as a
    // person's does (the toolkit's default: 400 ms within 5 pixels).
    ::Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(D(display_), DefaultRootWindow(D(display_)), &root, &child, &x, &y, &wx, &wy,
                  &mask);
    const auto now = Clock::now();
    if (button == lastPressButton_ && std::abs(x - lastPressX_) <= 5 &&
        std::abs(y - lastPressY_) <= 5 && now - lastPress_ < kDoubleClickTime)
        std::this_thread::sleep_for(kDoubleClickTime - (now - lastPress_));
    lastPress_ = Clock::now();
    lastPressButton_ = button;
    lastPressX_ = x;
    lastPressY_ = y;
    XTestFakeButtonEvent(D(display_), static_cast<unsigned>(button), True, CurrentTime);
    XSync(D(display_), False);
    Pause();
}

void Screen::Release(int button) const {
    if (!display_) return;
    XTestFakeButtonEvent(D(display_), static_cast<unsigned>(button), False, CurrentTime);
    XSync(D(display_), False);
    Pause();
}

void Screen::Click(int x, int y, int button) const {
    MoveTo(x, y);
    Press(button);
    Release(button);
}

void Screen::Drag(int x0, int y0, int x1, int y1, int button, int steps) const {
    MoveTo(x0, y0);
    Press(button);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i)
        MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    Release(button);
}

void Screen::Wheel(int x, int y, int notches) const {
    MoveTo(x, y);
    const int button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        Press(button);
        Release(button);
    }
}

void Screen::Key(const std::string& chord) const {
    if (!display_) return;
    Display* display = D(display_);
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= chord.size()) {
        size_t plus = chord.find('+', start);
        // A '+' at the end is the key itself.
        if (plus == start && plus + 1 == chord.size()) plus = std::string::npos;
        if (plus == std::string::npos) plus = chord.size();
        names.push_back(chord.substr(start, plus - start));
        start = plus + 1;
    }
    std::vector<KeyCode> codes;
    for (const std::string& name : names) {
        const KeySym symbol = SymbolOf(name);
        const KeyCode code = symbol != NoSymbol ? XKeysymToKeycode(display, symbol) : 0;
        if (code != 0) codes.push_back(code);
    }
    for (KeyCode code : codes) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        Pause();
    }
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
        XSync(display, False);
        Pause();
    }
}

void Screen::Type(const std::string& text) const {
    for (char c : text) {
        const std::string one(1, c);
        const bool upper = std::isupper(static_cast<unsigned char>(c));
        const bool shifted = upper || std::strchr("@_:+!\"#$%&*()?<>{}|~^", c) != nullptr;
        std::string chord = shifted ? "shift+" : "";
        if (c == '+')
            chord += "plus";
        else
            chord += one;
        Key(chord);
    }
}

Image Screen::Shot(const Rect& wanted) const {
    Image out;
    if (!display_) return out;
    Display* display = D(display_);
    const Rect screen = Size();
    const int x0 = std::clamp(wanted.x, 0, screen.width);
    const int y0 = std::clamp(wanted.y, 0, screen.height);
    const int x1 = std::clamp(wanted.x + wanted.width, 0, screen.width);
    const int y1 = std::clamp(wanted.y + wanted.height, 0, screen.height);
    if (x1 <= x0 || y1 <= y0) return out;
    XSync(display, False);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x0, y0,
                              static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                              AllPlanes, ZPixmap);
    if (!image) return out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.rgb.resize(size_t(out.width) * out.height * 3);
    const unsigned long redMask = image->red_mask, greenMask = image->green_mask,
                        blueMask = image->blue_mask;
    auto channel = [](unsigned long pixel, unsigned long mask) -> uint8_t {
        if (mask == 0) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const unsigned long max = mask >> shift;
        return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
    };
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* to = &out.rgb[(size_t(y) * out.width + x) * 3];
            to[0] = channel(pixel, redMask);
            to[1] = channel(pixel, greenMask);
            to[2] = channel(pixel, blueMask);
        }
    }
    XDestroyImage(image);
    return out;
}

bool Screen::WaitForChange(const Rect& area, const Image& before, Ms timeout, double share) const {
    return WaitUntil([&] { return Shot(area).Difference(before) > share; }, timeout, Ms(100));
}

bool Screen::WaitForStill(const Rect& area, Ms timeout, Ms gap) const {
    Image last = Shot(area);
    return WaitUntil(
        [&] {
            std::this_thread::sleep_for(gap);
            Image now = Shot(area);
            const bool still = now.Difference(last, 8) < 0.0005;
            last = std::move(now);
            return still;
        },
        timeout, Ms(1));
}

}  // namespace e2e
