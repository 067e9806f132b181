#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct _XDisplay;

// The X display an end-to-end scenario runs on, seen and driven from outside the
// program as a person would: windows found by their titles, the pointer and the keys
// through the XTest extension, pictures taken from the screen. Nothing here touches the
// program's memory: every answer comes from the X server.
//
// Points are screen coordinates unless a function says otherwise. Every wait has a
// bound and polls what it waits for; none sleeps for a fixed time.
namespace e2e {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    int CenterX() const { return x + width / 2; }
    int CenterY() const { return y + height / 2; }
};

// A connection of its own to the X display named by DISPLAY, tried again for a few
// seconds while a busy server refuses it; null without a display. Closed with
// XCloseDisplay.
_XDisplay* OpenDisplay();

// A window as the X server shows it: its id, its title, its area on the screen (the
// client area, without a window manager's frame), the process that made it.
struct XWindow {
    unsigned long id = 0;
    std::string title;
    Rect area;
    int pid = 0;
    bool overrideRedirect = false;  // menus and pop-ups that no window manager frames
    std::string type;               // its window type ("_NET_WM_WINDOW_TYPE_SPLASH", ...)
    bool Menu() const { return type.find("MENU") != std::string::npos; }
    bool Splash() const { return type == "_NET_WM_WINDOW_TYPE_SPLASH"; }
    explicit operator bool() const { return id != 0; }
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows from the top
    const uint8_t* At(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
    bool Empty() const { return width <= 0 || height <= 0; }
    // A part of the picture (clipped to it).
    Image Crop(const Rect& part) const;
    // The share of pixels, in [0, 1], whose channels differ from `other`'s by more than
    // `tolerance`; 1 when the sizes differ.
    double Difference(const Image& other, int tolerance = 24) const;
    // How many different colours the picture holds (channels quantised to 4 bits), up
    // to `stop`.
    int Colours(int stop = 1 << 12) const;
    // The share of pixels within `tolerance` of the colour.
    double Share(uint8_t r, uint8_t g, uint8_t b, int tolerance = 12) const;
    // Written as a PNG file.
    bool WritePng(const std::string& path) const;
};

// Waits until `done` answers true, polling every few milliseconds for at most
// `timeout`; answers done() at the end.
bool WaitUntil(const std::function<bool()>& done, Ms timeout, Ms poll = Ms(50));

// A modifier key ("Control_L", "Shift_L") held down through the X server for as long as
// the object lives, while the pointer clicks or drags (Screen::Key presses only whole
// chords). False when the display or the key is not there.
class HeldKey {
public:
    explicit HeldKey(const char* name);
    ~HeldKey();
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;
    explicit operator bool() const { return display_ != nullptr && code_ != 0; }

private:
    _XDisplay* display_ = nullptr;
    unsigned char code_ = 0;
};

// No key repeats while the object lives: on a busy machine a key may stay down long
// enough for the server to repeat it, and a typed file name would come out wrong.
class NoKeyRepeat {
public:
    NoKeyRepeat();
    ~NoKeyRepeat();
    NoKeyRepeat(const NoKeyRepeat&) = delete;
    NoKeyRepeat& operator=(const NoKeyRepeat&) = delete;

private:
    _XDisplay* display_ = nullptr;
};

class Screen {
public:
    Screen();
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Whether the display could be opened (DISPLAY names one and XTest is there).
    bool Open() const { return display_ != nullptr; }
    // Whether a window manager runs on the display.
    bool HasWindowManager() const;
    Rect Size() const;

    // The viewable windows with this title (exactly), of process `pid` when it is not 0.
    std::vector<XWindow> Windows(const std::string& title, int pid = 0) const;
    // Every viewable window of the process (titled or not), top-level ones first.
    std::vector<XWindow> WindowsOf(int pid) const;
    // Finds the first viewable window titled `title` within the time; an empty window
    // when none shows.
    XWindow WaitForWindow(const std::string& title, int pid, Ms timeout) const;
    // Whether the window still exists and is viewable, and where it is now.
    bool Viewable(unsigned long id) const;
    XWindow Refresh(const XWindow& window) const;
    // Waits until the window (and a window manager's frame around it) has gone, and then
    // until the window manager has handed the keyboard to another window, as a person
    // waits to see its title lit before the next click. False when the window stays.
    bool WaitGone(unsigned long id, Ms timeout) const;
    // Whether the keyboard's focus rests on the window or on one of its children.
    bool HasKeyboard(const XWindow& window) const;
    // Whether the window (in a window manager's frame, if it has one) stands above every
    // other viewable window of process `pid` larger than a few pixels, a tooltip and a
    // drag's icon aside: nothing of the process can draw over it.
    bool Uppermost(const XWindow& window, int pid) const;
    // The pop-up menu of the process that shows now (an empty window when none).
    XWindow OpenMenu(int pid) const;
    // The icon a drag under way moves with the pointer (a window no window manager
    // frames, typed as a drag's icon); an empty window when no drag shows one.
    XWindow DragIcon() const;

    // Asks the window to close, as the close button of a window manager's frame does
    // (the WM_DELETE_WINDOW protocol).
    void AskToClose(const XWindow& window) const;
    // Destroys the window from outside the program (another X client's XDestroyWindow),
    // as a crashing desktop tool or a tiling manager's kill may.
    void Destroy(const XWindow& window) const;
    // Resizes a top-level window, as a person dragging its frame's corner (through the
    // window manager when one runs).
    void Resize(const XWindow& window, int width, int height) const;
    // A plain magenta window of another program (a connection of its own, unmanaged)
    // over the area until the screen shows it, then gone, as another program's menu
    // that comes and goes over this one. False when it did not show within the time.
    bool CoverAMoment(const Rect& area, Ms timeout) const;

    // The pointer.
    void MoveTo(int x, int y) const;
    void Press(int button = 1) const;
    void Release(int button = 1) const;
    void Click(int x, int y, int button = 1) const;
    // Presses at the start, moves there in `steps` steps and releases.
    void Drag(int x0, int y0, int x1, int y1, int button = 1, int steps = 12) const;
    // Turns the wheel by `notches` (positive: away from the person, zooming in).
    void Wheel(int x, int y, int notches) const;

    // Keys: a chord of X key names joined by '+', such as "ctrl+s", "ctrl+shift+1",
    // "Delete", "Tab", "Return", "Prior", "F8", "Escape". Modifiers are pressed first
    // and released last. The keys go where the X server sends them: to the window with
    // the keyboard, or the one under the pointer.
    void Key(const std::string& chord) const;
    // Types text character by character (letters, digits and the usual signs).
    void Type(const std::string& text) const;

    // The screen's pixels in the area (clipped to the screen).
    Image Shot(const Rect& area) const;
    Image Shot() const { return Shot(Size()); }
    // Waits until the area's picture differs from `before` by more than `share` of its
    // pixels.
    bool WaitForChange(const Rect& area, const Image& before, Ms timeout,
                       double share = 0.002) const;
    // Waits until the area's picture holds still (two pictures `gap` apart agree).
    bool WaitForStill(const Rect& area, Ms timeout, Ms gap = Ms(300)) const;

    // Asks the program that owns the top-level window `id` to say when it has handled
    // everything this connection sent before (the program's _KIVORA_ASK_HANDLED
    // question): its message queue empty and every one of its windows drawn and painted
    // as the input left them. True once it answered within the time; false when it did
    // not, or the window went away.
    bool WaitHandled(unsigned long id, Ms timeout) const;

    // Empties the connection's queue and waits until the server has handled it.
    void Sync() const;
    // Waits until no program holds the pointer (a drag holds it from its start until the
    // drop has been answered): a press after that starts a drag of its own. False when
    // the pointer stays held.
    bool WaitPointerFree(Ms timeout) const;

private:
    static constexpr Ms kDoubleClickTime{450};
    struct _XDisplay* display_ = nullptr;
    // Where and when the last press was.
    mutable Clock::time_point lastPress_{};
    mutable int lastPressButton_ = 0;
    mutable int lastPressX_ = 0;
    mutable int lastPressY_ = 0;
    // The frame a window manager put around each window found (by the window's id).
    mutable std::map<unsigned long, unsigned long> frames_;
};

}  // namespace e2e
