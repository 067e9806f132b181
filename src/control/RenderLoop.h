#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/GLFont.h"
#include "platform/Messages.h"

class BaseControl;
class OffScreenWindow;
class Window;

namespace platform {
class GLContext;
class GLDrawable;
}  // namespace platform

// The render thread's loop: OpenGL start-up on the main view, then pass after pass over
// the view windows under the render lock, with the wait screen while the control is
// busy, degraded passes while dragging at a low frame rate and a one-time hint when the
// machine is too slow. There is no redraw request: the next pass shows every change.
//
// A pass draws a window only when something that window shows may have changed since
// that window's last pass: a view change noted since (BaseControl::NoteViewChange),
// the wait screen or a drag, objects waiting to be destroyed (the main window), a
// smoothed frame asked for, a picture that the display lost (the window uncovered or
// placed anew). Every window is shown at least once a second: when nothing it shows
// changed, with the picture already drawn (platform::GLDrawable::PresentAgain), drawn
// again only where none is kept. A pass that draws nothing presents nothing new, and the
// loop waits for the next change or a short while. The idle sleep, the frame rate, its
// history, degraded passes and the low-frame-rate hint count only passes that drew.
//
// Run() is the whole loop. The steps are public so that a test can drive them one at a
// time on its own thread:
//
//   RenderLoop loop(control);
//   loop.InitOpenGL();  loop.BeginLoop();
//   loop.RunPass();     // as often as wanted (Run waits between wait-screen passes,
//                       // and for a change after a pass that drew nothing)
//   loop.BetweenPasses();  // false once the control asked the loop to end
//   loop.EndLoop();
//
// The loop ends on the control's quit request (BaseControl::StopRenderThread), which is
// written and read under the render lock.
class RenderLoop {
public:
    static constexpr int kFrameRateHistory = 5;
    // Posted to the control's window: the low-frame-rate hint, and the plan name that
    // waited for the wait screen to end.
    static constexpr uint32_t kLowResourcesMessage = platform::WM_USER + 4;
    static constexpr uint32_t kOpenBufferedFileMessage = platform::WM_USER + 5;
    // Goes to the host once, when the first wait screen has faded.
    static constexpr uint32_t kFirstFadeCommand = 25352;
    static constexpr uint32_t kIdleSleepMs = 100;
    static constexpr double kWaitScreenFade = 0.025;
    // The shortest time from one wait-screen pass to the next: the box turns, and the
    // screen fades, by a step a pass, at the pace of a display's refresh whatever the
    // renderer's speed.
    static constexpr std::chrono::milliseconds kWaitScreenFrame{16};
    // While a load goes on nothing but the box moves: the screen is drawn at this calmer
    // pace, the box turning by as many steps as the faster frames would have turned it
    // meanwhile (so it turns as fast).
    static constexpr std::chrono::milliseconds kWaitScreenLoadFrame{80};
    // A window is drawn, or shows its picture again, at least this often, whether or not
    // anything changed.
    static constexpr int64_t kLongestUndrawnMs = 1000;
    // The longest an idle loop waits for a change before it looks again (at windows due
    // for drawing and at pictures the display lost).
    static constexpr std::chrono::milliseconds kIdleWait{100};
    // Passes in a row whose drawing asks for the next one that are waited for before the
    // views count as showing what was noted: more in a row draw something that moves
    // with time (a turning sky), whose pictures never end.
    static constexpr uint32_t kFollowUpsAwaited = 8;

    explicit RenderLoop(BaseControl& control);
    // Frees what EndLoop frees. The main window's buffer and context stay with the
    // control (BaseControl::mainDrawable, mainContext).
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // False when OpenGL could not be started; true after the quit request. The control's
    // render thread runs it through BaseControl::RenderLoop, whose ready signal is the
    // control's "Init" event.
    bool Run();

    // Start-up on the main window (call it with the render lock held): its size from the
    // control's window, its buffer, pixel format and context (unless it has them; new
    // ones belong to the control), the extension probe and shading
    // level, the renderer checks, the dialog font and vertex programs. Leaves no
    // context current. False when the window or its format or context cannot be had.
    bool InitOpenGL();
    // The off-screen buffer (when the renderer has them), the ready signal and the
    // wait-screen text's font.
    void BeginLoop();
    // One pass over the windows: draws those due (above); true when it drew one.
    bool RunPass();
    // Takes and releases the render lock three times so that waiting threads get in;
    // false when a quit request was seen.
    bool BetweenPasses();
    // Frees the wait-screen text's font, the text fonts' lists and the off-screen buffer.
    void EndLoop();

    // The wait screen of the main window's pass (also drawn by every other window
    // while the control is busy): sky, spinning box, the text and the fade.
    void RenderWaitScreen(Window& window);

    // Called once the loop is ready to draw (the control's "Init" event).
    std::function<void()> signalReady;
    // A window's scene pass; without one the window shows its gradient sky.
    std::function<void(Window&)> renderScene;
    // The smoothed frame of the main window; without one the last image stays.
    std::function<void(Window&)> renderAntialiasedFrame;
    // Whether the active window has a drag-and-drop command in progress.
    std::function<bool()> isDropInProgress;
    // The idle sleep, with the render lock held.
    std::function<void(uint32_t milliseconds)> sleep;

    // Frame rates of the last five normal passes, oldest first.
    double frameRates[kFrameRateHistory] = {};
    // The pass before was degraded.
    bool degraded = false;
    bool lowFrameRateSent = false;
    double spinAngle = 0.0;
    bool firstFadeDone = false;
    // Passes begun so far, and those that drew (read by other threads).
    std::atomic<uint64_t> passCount{0};
    std::atomic<uint64_t> drawnPasses{0};
    // The control's view changes as the last pass began.
    uint64_t passChanges = 0;
    // Whether the views are still on the way to showing what was noted before the last
    // pass: its drawing asked for the next one, and no more than kFollowUpsAwaited did in
    // a row.
    bool DrawingGoesOn() const;
    // Once a scene that gave way to another (a plan opened in its place, a new plan) has
    // been freed whole, no load runs and the views have caught up: the memory it leaves
    // free in the allocator goes back to the system, once for each such scene. Answers
    // whether it did.
    bool GiveBackReplacedScene();
    // The scene generation whose memory was last given back.
    uint64_t givenBackGeneration = 0;
    // The last pass drew the wait screen (that of a load, at its calmer pace), and when
    // it began.
    bool waitScreenDrawn = false;
    bool loadWaitScreenDrawn = false;
    std::chrono::steady_clock::time_point passBegan;

private:
    // The view changes a window's picture shows, and when that picture was last drawn
    // or shown again.
    struct WindowPicture {
        uint64_t changes = 0;
        int64_t drawnMs = 0;
    };
    // What a window gets in a pass.
    enum class Turn { kNone, kShowAgain, kDraw };

    std::vector<Window*> WindowsToDraw() const;
    // `moving` when the window shows something that changes from pass to pass.
    Turn TurnOf(Window& window, bool moving, uint64_t changes, int64_t nowMs);
    // Presents the window's picture once more without drawing; false when it keeps none.
    bool ShowAgain(Window& window);
    // The window's picture shows `changes` from `nowMs` on (drawn, or shown again).
    void NoteDrawn(Window& window, uint64_t changes, int64_t nowMs);
    // Publishes whether the pass's drawing asked for the next pass (followUpPasses_), then
    // the changes every one of the windows shows (BaseControl::drawnViewChanges).
    void NoteWindowsShown(const std::vector<Window*>& windows, bool askedForMore);
    bool MakeCurrent(Window& window);
    void UpdateQuality(bool& degradedPass, bool saved[2]);
    void DrawWaitText(const char* text, double x, double y);
    void FadeWaitScreen();
    void PostToControlWindow(uint32_t message);

    BaseControl& control_;
    std::unique_ptr<OffScreenWindow> offScreen_;
    std::unique_ptr<platform::Font> waitFont_;
    // The texts drawn on the wait screen so far, laid out.
    std::vector<std::pair<std::string, platform::OutlineText>> waitTexts_;
    // The windows' last pictures; a window that left the list is forgotten.
    std::unordered_map<const Window*, WindowPicture> pictures_;
    // The passes in a row, up to the last one, whose drawing noted a change of its own:
    // each asked for the next pass, which draws what it could not (a slab's lists are
    // made again by the pass after the one that found them out of date). Published
    // before the changes the pass shows (BaseControl::drawnViewChanges).
    std::atomic<uint32_t> followUpPasses_{0};
};

// A view's scene pass in the running editor: saved views and the map draw their own way
// (the map adds its navigator), every other view draws its scene.
void DrawWindowScene(Window& window);

// The sky dome behind the scene: a half sphere shaded from the horizon colour
// (GlobalState vector 1) to the top colour (vector 0). Nothing during a light pass or
// with reflections on.
void DrawGradientSky(const BaseControl& control);
