#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "control/RenderLockScope.h"
#include "control/RenderLoop.h"
#include "interaction/MouseHandler.h"
#include "platform/Clock.h"
#include "platform/GLContext.h"
#include "platform/Window.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "support/FloorFixtures.h"
#include "support/LitScene.h"
#include "support/RequiredGraphics.h"
#include "support/TestControl.h"
#include "support/TraceLogTail.h"

namespace {

// A mode whose drag state a test sets, and that notes the busy cursor.
struct TestMode : MouseHandler {
    void Drag(bool on) { SetDragging(on); }
    void SetBusyCursor(bool busy) override { busyCalls.push_back(busy); }
    std::vector<bool> busyCalls;
};

// Notes whether an OpenGL context was current when it was destroyed.
struct DeletedObject : LinkedListObject {
    explicit DeletedObject(bool& sawContext) : sawContext(sawContext) {}
    ~DeletedObject() override { sawContext = platform::GLContext::IsAnyCurrent(); }
    bool& sawContext;
};

// A run of rows holding text on the wait screen, from the bottom.
struct TextLine {
    int bottom = 0;
    int top = 0;
    int pixels = 0;
};

// The lines of wait-screen text in a frame (RGBA, rows from the bottom). The text is
// black: a text pixel is far darker than the background of its row, read at the left
// edge where neither the text nor the box reaches, and darker than the box, which its
// ambient light alone keeps grey.
std::vector<TextLine> TextLines(const std::vector<uint8_t>& frame, int width, int height) {
    std::vector<TextLine> lines;
    if (frame.size() != static_cast<size_t>(width) * height * 4) return lines;
    auto brightness = [](const uint8_t* p) { return std::max({p[0], p[1], p[2]}); };
    bool inLine = false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &frame[static_cast<size_t>(y) * width * 4];
        const int background = brightness(row + 4);
        int text = 0;
        for (int x = 0; x < width; ++x)
            if (5 * brightness(row + x * 4) < background) ++text;
        if (text == 0) {
            inLine = false;
            continue;
        }
        if (!inLine) lines.push_back({y, y, 0});
        inLine = true;
        lines.back().top = y;
        lines.back().pixels += text;
    }
    return lines;
}

// The control's main view over a window of the test thread, which records what is
// posted to it.
class RenderLoopGlTest : public ::testing::Test {
protected:
    RenderLoopGlTest() {
        platform::WindowCreateInfo info;
        info.width = 64;
        info.height = 48;
        info.proc = [this](platform::WindowHandle w, uint32_t message, platform::WParam wp,
                           platform::LParam lp) -> platform::LResult {
            if (message >= platform::WM_USER) posted.push_back(message);
            return platform::DefaultWindowProc(w, message, wp, lp);
        };
        handle = platform::CreateWindow(info);
        main = new Window([this](int n) -> MouseHandler* {
            auto* mode = new TestMode;
            if (n == 0) mode0 = mode;
            return mode;
        });
        main->windowHandle = handle;
        control.GetWindowList()->Append(main);
        control.mainWindow = control.activeWindow = main;
        control.globalState.SetVector(0, Vector(0, 0, 1));  // sky top
        control.globalState.SetVector(1, Vector(1, 0, 0));  // horizon
        loop.sleep = [this](uint32_t ms) {
            sleeps.push_back(ms);
            sleptUnderLock = control.RenderLock().IsHeldByCurrentThread();
        };
    }
    ~RenderLoopGlTest() override {
        if (loopThread) control.StopRenderThread();
        platform::DestroyWindow(handle);
    }

    // A running control showing its scene.
    void Running() {
        control.initialised = 1;
        control.waitScreenLevel = 0.0;
    }
    // Something the views show changes, as other threads change it: under the render lock.
    void Change(const std::function<void()>& change = {}) {
        RenderLockScope hold(control);
        if (change) change();
    }
    void Start() {
        ASSERT_TRUE(loop.InitOpenGL());
        loop.BeginLoop();
    }
    std::vector<uint32_t> Posted() {
        platform::PumpUntilIdle();
        return posted;
    }
    // The whole loop on the control's render thread, over a view large enough for the
    // wait texts to cover many pixels.
    void StartLoopThread() {
        platform::SetClientSize(handle, kWide, kTall);
        loop.signalReady = [this] { control.initEvent.Set(); };
        ASSERT_TRUE(control.StartRenderThread([this] { loop.Run(); }));
        loopThread = true;
        ASSERT_TRUE(control.initEvent.Wait(10000));
    }
    // Changes the control under the render lock, as its other threads do, and returns
    // what the view presented after a whole pass begun since (nothing after 10 s).
    std::vector<uint8_t> ShownAfter(const std::function<void()>& change) {
        uint64_t begun = 0;
        {
            RenderLockScope hold(control);
            change();
            begun = loop.passCount;
        }
        // A pass under way may have begun before the change; the one after it draws the
        // change, and has presented it once the next one begins.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (loop.passCount < begun + 2) {
            if (std::chrono::steady_clock::now() > limit) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return main->deviceContext->PresentedPixels();
    }
    std::array<uint8_t, 4> Presented(int x, int y) const {
        const auto pixels = main->deviceContext->PresentedPixels();
        const size_t at = (static_cast<size_t>(y) * main->width + x) * 4;
        if (at + 3 >= pixels.size()) return {};
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }

    static constexpr int kWide = 320;
    static constexpr int kTall = 240;

    ScopedProgramFolder programFolder;
    TestControl control;
    platform::WindowHandle handle{};
    Window* main = nullptr;
    TestMode* mode0 = nullptr;
    std::vector<uint32_t> posted;
    std::vector<uint32_t> sleeps;
    bool sleptUnderLock = false;
    bool loopThread = false;
    RenderLoop loop{control};
};

TEST_F(RenderLoopGlTest, LoopStartsSignalsReadyDrawsAndStopsWhenAsked) {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    loop.signalReady = [&] {
        std::lock_guard<std::mutex> hold(m);
        ready = true;
        cv.notify_all();
    };
    std::atomic<bool> result{false};
    ASSERT_TRUE(control.StartRenderThread([&] { result = loop.Run(); }));
    {
        std::unique_lock<std::mutex> hold(m);
        ASSERT_TRUE(cv.wait_for(hold, std::chrono::seconds(10), [&] { return ready; }));
    }
    for (int i = 0; i < 1000 && loop.passCount < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(loop.passCount, 3u);
    ASSERT_TRUE(control.StopRenderThread());
    EXPECT_TRUE(result);
    const uint64_t passes = loop.passCount;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(loop.passCount, passes);

    // The wait screen: a spinning box on the workspace colour.
    EXPECT_EQ(main->width, 64u);
    const auto corner = Presented(1, 1);
    bool boxSeen = false;
    for (int y = 0; y < 48; ++y)
        if (std::abs(Presented(32, y)[0] - corner[0]) > 8) boxSeen = true;
    EXPECT_TRUE(boxSeen);
    EXPECT_GT(control.frameRate, 0.0);
    EXPECT_TRUE(std::isfinite(control.frameRate));
}

TEST_F(RenderLoopGlTest, IdlePassesOfARunningControlAddNothingToTheLog) {
    Start();
    Running();
    loop.renderScene = [](Window& window) { window.RenderScene(0, 0); };
    TraceLogTail log;
    // The first pass after a line marks the log's end for a crash, once.
    loop.RunPass();
    ASSERT_TRUE(loop.BetweenPasses());
    const std::string marked = log.Text();
    ASSERT_LE(marked.size(), 1u);
    struct stat before {};
    ASSERT_EQ(stat(theTrace().TracePath(), &before), 0);
    for (int i = 0; i < 5; ++i) {
        loop.RunPass();
        ASSERT_TRUE(loop.BetweenPasses());
    }
    EXPECT_EQ(log.Text(), marked);
    struct stat after {};
    ASSERT_EQ(stat(theTrace().TracePath(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "not even the crash mark";

    // The same set-up taken outside a pass (a pick, a teardown) is still logged.
    main->SetupProjection(0, 0);
    EXPECT_TRUE(log.Contains(" Start of SetupProjection... "));
}

TEST_F(RenderLoopGlTest, RunningControlShowsTheGradientSkyAndSleepsWhenIdle) {
    platform::ManualCounter clock;
    Start();
    Running();
    main->camera.SetVector(0, Vector(0, -10, 0));
    main->camera.SetVector(1, Vector(-60, 0, 0));  // looking up
    control.globalState.SetBoolean(30, true);
    loop.RunPass();
    EXPECT_EQ(sleeps, std::vector<uint32_t>{RenderLoop::kIdleSleepMs});
    EXPECT_TRUE(sleptUnderLock);
    const auto top = Presented(32, 47), low = Presented(32, 0);
    EXPECT_GT(top[2], top[0]);  // bluer towards the top
    EXPECT_GT(low[0], top[0]);

    // No sleep while loading or while the wait screen shows, nor without the setting.
    Change([&] { control.loading = 1; });
    EXPECT_TRUE(loop.RunPass());
    Change([&] {
        control.loading = 0;
        control.waitScreenLevel = 0.5;
    });
    EXPECT_TRUE(loop.RunPass());
    Change([&] {
        Running();
        control.globalState.SetBoolean(30, false);
    });
    EXPECT_TRUE(loop.RunPass());
    EXPECT_EQ(sleeps.size(), 1u);
    // Nor in a pass that draws nothing, nor in one that only shows the picture again.
    control.globalState.SetBoolean(30, true);
    EXPECT_FALSE(loop.RunPass());
    clock.AdvanceMilliseconds(RenderLoop::kLongestUndrawnMs);
    EXPECT_FALSE(loop.RunPass());
    EXPECT_EQ(sleeps.size(), 1u);
}

TEST_F(RenderLoopGlTest, FrameRateHistoryDegradesDragsAndHintsOnceWhenSlow) {
    Start();
    Running();
    GlobalState& global = control.globalState;
    global.SetBoolean(12, false);
    global.SetBoolean(9, true);
    std::vector<std::pair<bool, bool>> seen;  // booleans 12 and 9 while drawing
    loop.renderScene = [&](Window&) {
        seen.emplace_back(global.GetBoolean(12), global.GetBoolean(9));
    };
    auto history = [&](double rate) { std::fill(loop.frameRates, loop.frameRates + 5, rate); };

    // All zero: no hint; the history takes the last rate.
    control.frameRate = 7.0;
    loop.RunPass();
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(loop.frameRates[4], 7.0);
    EXPECT_EQ(loop.frameRates[3], 0.0);

    // Dragging at 4 frames a second with degraded drawing allowed: lights and
    // reflections off for that pass only, and the history stands still.
    history(4.0);
    global.SetBoolean(22, true);
    mode0->Drag(true);
    loop.RunPass();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::make_pair(true, false));
    EXPECT_FALSE(global.GetBoolean(12));
    EXPECT_TRUE(global.GetBoolean(9));
    EXPECT_EQ(loop.frameRates[4], 4.0);
    // Once degraded, a drag stays degraded.
    global.SetBoolean(22, false);
    loop.RunPass();
    EXPECT_EQ(seen[2], std::make_pair(true, false));
    EXPECT_TRUE(Posted().empty());

    // The drag ends; below 15 the hint goes out once, and then the history moves on.
    mode0->Drag(false);
    history(10.0);
    Change();
    loop.RunPass();
    Change();
    loop.RunPass();
    EXPECT_EQ(Posted(), std::vector<uint32_t>{RenderLoop::kLowResourcesMessage});
    EXPECT_EQ(seen[3], std::make_pair(false, true));
    EXPECT_EQ(loop.frameRates[3], 10.0);

    // Passes that draw nothing count for nothing: neither the history nor the frame
    // rate moves, and no hint goes out.
    const double rate = control.frameRate;
    history(10.0);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(loop.RunPass());
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(std::vector<double>(loop.frameRates, loop.frameRates + 5),
              std::vector<double>(5, 10.0));
    EXPECT_EQ(control.frameRate, rate);
}

TEST_F(RenderLoopGlTest, PassTimeOfZeroKeepsTheLastFrameRate) {
    Start();
    platform::ManualCounter counter;
    control.counterFrequency = platform::QueryFrequency();
    control.frameRate = 12.5;
    loop.RunPass();
    EXPECT_EQ(control.frameRate, 12.5);
}

TEST_F(RenderLoopGlTest, FadingWaitScreenEndsOnceAndOpensAWaitingPlan) {
    Start();
    control.lowFrameRateWarningEnabled = 0;  // passes are slow in this build
    control.initialised = 1;
    control.waitScreenLevel = 0.2;
    main->camera.SetVector(0, Vector(1, 2, 3));
    for (int i = 0; i < 12; ++i) loop.RunPass();
    EXPECT_LE(control.waitScreenLevel, 0.0);
    EXPECT_EQ(control.hostMessages, std::vector<uint32_t>{RenderLoop::kFirstFadeCommand});
    EXPECT_STREQ(control.bufferedFileName, "Done");
    EXPECT_EQ(main->camera.GetVector(0).x, -350.0);  // the start view
    EXPECT_TRUE(Posted().empty());

    std::snprintf(control.bufferedFileName, sizeof control.bufferedFileName, "%s", "plan.kvp");
    control.waitScreenLevel = 0.2;
    for (int i = 0; i < 12; ++i) loop.RunPass();
    EXPECT_EQ(control.hostMessages.size(), 1u);
    EXPECT_EQ(Posted(), std::vector<uint32_t>{RenderLoop::kOpenBufferedFileMessage});
    EXPECT_STREQ(control.bufferedFileName, "plan.kvp");

    // While a plan loads, the wait screen stays.
    control.loading = 1;
    control.waitScreenLevel = 1.0;
    loop.RunPass();
    EXPECT_EQ(control.waitScreenLevel, 1.0);
}

// A plan opened in the blueprint (its view mode read with it) shows once the wait screen
// fades: the blueprint's camera gets a zoom in the window's shape, not a flat one.
TEST_F(RenderLoopGlTest, APlanOpenedInTheBlueprintHasAViewOnceTheWaitScreenFades) {
    Start();
    control.lowFrameRateWarningEnabled = 0;  // passes are slow in this build
    control.initialised = 1;
    main->viewFlags.SetInteger(0, Window::kBlueprintView);
    control.waitScreenLevel = 0.2;
    for (int i = 0; i < 12; ++i) loop.RunPass();
    ASSERT_LE(control.waitScreenLevel, 0.0);
    const Vector zoom = main->camera.GetVector(2);
    EXPECT_GT(zoom.x, 0.0);
    EXPECT_DOUBLE_EQ(zoom.y, zoom.x / main->aspect);
}

// A spot light over a floor whose shadow data was made while the control did not run yet
// (a plan opening behind the wait screen), with the lights off. The first pass of the
// running control makes the data again: the reach the light shows round itself while
// selected is then the one that an edit, an undo or a reopening, which make the data
// again, leave; the light pass, which made it again with the lights on, does not run.
TEST_F(RenderLoopGlTest, ALightsDataMadeBeforeTheControlRanIsMadeAgainWithTheLightsOff) {
    Start();
    control.lowFrameRateWarningEnabled = 0;  // passes are slow in this build
    if (control.shadingLevel == 0 && !MissingGraphics("OpenGL renderer that makes shadow data"))
        GTEST_SKIP() << "no shadow data on this renderer";
    control.globalState.SetBoolean(12, true);
    control.initialised = 1;
    control.waitScreenLevel = 0.5;
    LightSource* lamp = nullptr;
    Change([&] {
        control.scene.Append(RectangularFloor(-90, -90, 90, 90, 0.5));
        lamp = Lamp(nullptr, Vector(0, 120, 0), 45.0, 32, Vector(1, 1, 1));
        control.PlaceLightInScene(lamp);
    });
    ASSERT_TRUE(lamp->IsDepthMapMadeBeforeRunning());
    control.waitScreenLevel = 0.0;
    Change();
    loop.RunPass();
    EXPECT_FALSE(lamp->IsDepthMapMadeBeforeRunning());
    std::array<Vector, 8> shown;
    std::copy_n(lamp->GetCorners(), 8, shown.begin());
    // What an undo does to the light's data.
    Change([&] { control.RefreshShadowMaps(); });
    for (int i = 0; i < 8; ++i)
        EXPECT_LT(lamp->GetCorners()[i].Distance(shown[i]), 1e-6) << "corner " << i;
}

TEST_F(RenderLoopGlTest, FinishedLoadAndDeletedObjectsAreHandledInThePass) {
    Start();
    bool sawContext = false;
    control.deletedObjects.Append(new DeletedObject(sawContext));
    control.loading = 1;
    control.loadFinished = true;
    loop.RunPass();
    EXPECT_TRUE(control.deletedObjects.IsEmpty());
    EXPECT_TRUE(sawContext);
    EXPECT_EQ(control.loading, 0);
    EXPECT_FALSE(control.loadFinished);
    EXPECT_TRUE(control.passAfterLoad);
    EXPECT_EQ(mode0->busyCalls, std::vector<bool>{false});
}

TEST_F(RenderLoopGlTest, FrozenImageIsShownAgainOrSmoothedOnRequest) {
    Start();
    Running();
    loop.RunPass();
    const auto before = Presented(10, 10);
    int smoothed = 0;
    loop.renderAntialiasedFrame = [&](Window&) { ++smoothed; };
    loop.renderScene = [&](Window&) { ADD_FAILURE() << "scene drawn while frozen"; };
    control.SetRenderEnabled(false);
    loop.RunPass();
    EXPECT_EQ(Presented(10, 10), before);
    control.ShowAntialiasedFrame();
    EXPECT_EQ(main->antialiasRequest, 1);
    loop.RunPass();
    EXPECT_EQ(smoothed, 1);
}

TEST_F(RenderLoopGlTest, WindowWithoutSizeDrawsIntoOnePixel) {
    platform::SetClientSize(handle, 0, 0);
    TraceLogTail trace;
    Start();
    EXPECT_TRUE(trace.Contains("mainWindow->height is 0"));
    loop.RunPass();
    EXPECT_EQ(main->deviceContext->Width(), 1);
    EXPECT_EQ(main->deviceContext->Height(), 1);
}

TEST_F(RenderLoopGlTest, QuitRequestEndsTheHandOverBetweenPasses) {
    Start();
    EXPECT_TRUE(loop.BetweenPasses());
    ASSERT_TRUE(control.StopRenderThread());  // no thread: only the request
    EXPECT_FALSE(loop.BetweenPasses());
    EXPECT_FALSE(control.RenderLock().IsHeldByCurrentThread());
}

TEST_F(RenderLoopGlTest, StartWaitScreenShowsItsTextInOneLineAboveTheMiddle) {
    StartLoopThread();
    const auto lines = TextLines(ShownAfter([] {}), kWide, kTall);
    ASSERT_EQ(lines.size(), 1u);
    // The text starts at the eye's height, a little above the view's middle.
    EXPECT_GE(lines[0].bottom, kTall / 2 - 2);
    EXPECT_LT(lines[0].top, kTall * 3 / 4);
    EXPECT_GT(lines[0].top - lines[0].bottom, 4);
    EXPECT_GT(lines[0].pixels, 150);
}

TEST_F(RenderLoopGlTest, LoadingWaitScreenAddsALineOfItsOwnForEachKindOfLoad) {
    StartLoopThread();
    for (uint8_t kind :
         {BaseControl::kLoadOpen, BaseControl::kLoadCancelByUser, BaseControl::kLoadMerge}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const auto lines = TextLines(ShownAfter([&] {
                                         control.initialised = 1;
                                         control.loadKind = kind;
                                         control.BeginBusyDisplay();
                                     }),
                                     kWide, kTall);
        ASSERT_EQ(lines.size(), 2u);
        for (const TextLine& line : lines) EXPECT_GT(line.pixels, 100);
    }
}

// A second view beside the main one, with a buffer and a context of its own that share
// the main one's lists; it leaves the window list again with the test.
class SecondWindow {
public:
    SecondWindow(TestControl& control, Window& main) : control_(control) {
        drawable_ = platform::GLDrawable::CreateForWindow(32, 24);
        drawable_->SetPixelFormat(main.deviceContext->PixelFormat());
        context_ = platform::GLContext::Create(drawable_->PixelFormat(), main.renderingContext);
        window = new Window([](int) { return new TestMode; });
        window->deviceContext = drawable_.get();
        window->renderingContext = context_.get();
        window->width = 32;
        window->height = 24;
        RenderLockScope hold(control_);
        control_.GetWindowList()->Append(window);
    }
    ~SecondWindow() {
        {
            RenderLockScope hold(control_);
            control_.GetWindowList()->Remove(window);
        }
        delete window;
    }
    SecondWindow(const SecondWindow&) = delete;
    SecondWindow& operator=(const SecondWindow&) = delete;

    Window* window = nullptr;

private:
    TestControl& control_;
    std::unique_ptr<platform::GLDrawable> drawable_;
    std::unique_ptr<platform::GLContext> context_;
};

// With the clock standing still, a running control's windows are drawn only for a noted
// change or what moves by itself, and each shown at least once a second: with the
// picture already drawn when nothing in it changed.
TEST_F(RenderLoopGlTest, AnIdleLoopDrawsAWindowOnlyWhenItMayHaveChangedAndOnceASecond) {
    platform::ManualCounter clock;
    Start();
    Running();
    SecondWindow second(control, *main);
    std::vector<Window*> drawn;
    loop.renderScene = [&](Window& window) { drawn.push_back(&window); };
    int smoothed = 0;
    loop.renderAntialiasedFrame = [&](Window&) { ++smoothed; };
    const std::vector<Window*> both{main, second.window};
    auto pass = [&] {
        drawn.clear();
        loop.RunPass();
        return drawn;
    };

    // New windows are drawn; then nothing is, and nothing is presented.
    EXPECT_EQ(pass(), both);
    const uint64_t presented = control.mainFramesPresented;
    const uint64_t drawnPasses = loop.drawnPasses;
    EXPECT_FALSE(loop.RunPass());
    EXPECT_EQ(control.mainFramesPresented, presented);
    EXPECT_EQ(loop.drawnPasses, drawnPasses);

    // Every window once a second, shown again without being drawn.
    clock.AdvanceMilliseconds(999);
    EXPECT_TRUE(pass().empty());
    clock.AdvanceMilliseconds(1);
    EXPECT_TRUE(pass().empty());
    EXPECT_EQ(control.mainFramesPresented, presented + 1);
    EXPECT_EQ(loop.drawnPasses, drawnPasses);
    EXPECT_TRUE(pass().empty());
    EXPECT_EQ(control.mainFramesPresented, presented + 1);
    // A window whose size changed since has no picture of its size to show: it is drawn.
    second.window->width = 40;
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(pass(), std::vector<Window*>{second.window});
    EXPECT_EQ(control.mainFramesPresented, presented + 2);
    EXPECT_TRUE(pass().empty());

    // A change made by another thread under the render lock: every window, once.
    std::thread([&] { RenderLockScope hold(control); }).join();
    EXPECT_EQ(pass(), both);
    EXPECT_EQ(control.shownViewChanges, control.ViewChanges());
    EXPECT_TRUE(pass().empty());

    // What moves by itself is drawn while it moves, with nothing noted.
    struct Case {
        const char* name;
        std::function<void()> begin, end;
        std::vector<Window*> scenes;  // windows drawn with their scene
        int smoothed;
    };
    bool sawContext = false;
    const Case cases[] = {
        {"drag", [&] { mode0->Drag(true); }, [&] { mode0->Drag(false); }, both, 0},
        {"wait screen", [&] { control.waitScreenLevel = 0.5; }, [&] { Running(); }, {}, 0},
        {"objects to destroy",
         [&] { control.deletedObjects.Append(new DeletedObject(sawContext)); }, [] {},
         {main}, 0},
        {"smoothed frame",
         [&] {
             control.SetRenderEnabled(false);
             main->antialiasRequest = 1;
         },
         [&] {
             main->antialiasRequest = 0;
             control.SetRenderEnabled(true);
         },
         {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.begin();
        const uint64_t before = control.mainFramesPresented;
        EXPECT_EQ(pass(), c.scenes);
        EXPECT_EQ(control.mainFramesPresented, before + 1);
        c.end();
        Change();
        pass();
        ASSERT_TRUE(pass().empty());
    }
    EXPECT_TRUE(sawContext);
    EXPECT_EQ(smoothed, 1);
}

// What a window shows again once a second is the picture drawn last, and a change made
// after it shows in the next frame.
TEST_F(RenderLoopGlTest, AChangeShowsInTheFrameAfterAPictureShownAgain) {
    platform::ManualCounter clock;
    Start();
    Running();
    main->camera.SetVector(0, Vector(0, -10, 0));
    main->camera.SetVector(1, Vector(-60, 0, 0));  // looking up into the sky
    ASSERT_TRUE(loop.RunPass());
    const std::vector<uint8_t> drawn = main->deviceContext->PresentedPixels();
    const uint64_t frames = control.mainFramesPresented;
    clock.AdvanceMilliseconds(RenderLoop::kLongestUndrawnMs);
    EXPECT_FALSE(loop.RunPass());
    EXPECT_EQ(control.mainFramesPresented, frames + 1);
    EXPECT_EQ(main->deviceContext->PresentedPixels(), drawn);

    Change([&] {
        control.globalState.SetVector(0, Vector(0, 1, 0));
        control.globalState.SetVector(1, Vector(0, 1, 0));
    });
    EXPECT_TRUE(loop.RunPass());
    const auto middle = Presented(32, 24);
    EXPECT_LT(middle[0], 40);
    EXPECT_GT(middle[1], 215);
    EXPECT_LT(middle[2], 40);
}

// On its own thread the loop of an idle control waits between its passes and draws
// nothing, and draws a change at once.
TEST_F(RenderLoopGlTest, AnIdleLoopWaitsForAChangeWithoutDrawing) {
    StartLoopThread();
    ASSERT_FALSE(ShownAfter([&] { Running(); }).empty());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (control.shownViewChanges != control.ViewChanges()) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const uint64_t drawn = loop.drawnPasses;
    const uint64_t passes = loop.passCount;
    const auto began = std::chrono::steady_clock::now();
    while (loop.passCount < passes + 3) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(loop.drawnPasses, drawn);
    // Two whole waits lie between the first of those passes and the third.
    EXPECT_GE(std::chrono::steady_clock::now() - began, 2 * RenderLoop::kIdleWait);

    const auto before = Presented(10, 10);
    const auto shown = ShownAfter([&] { control.globalState.SetVector(1, Vector(0, 1, 0)); });
    ASSERT_FALSE(shown.empty());
    EXPECT_GT(loop.drawnPasses, drawn);
    EXPECT_NE(Presented(10, 10), before);
}

// A pass whose drawing asks for the next one (a slab finds its lists out of date, draws
// the old ones and has the next pass make them again) does not show yet what was noted
// before it: a program waiting for the views to show its input waits for the next pass.
// Where every pass asks (a turning sky), it waits for a few only.
TEST_F(RenderLoopGlTest, APassWhoseDrawingAsksForTheNextIsNotTheLastOfAChange) {
    Start();
    Running();
    int asking = 0;
    loop.renderScene = [&](Window&) {
        if (asking == 0) return;
        --asking;
        control.NoteViewChange();
    };
    ASSERT_TRUE(loop.RunPass());
    ASSERT_FALSE(loop.DrawingGoesOn());
    struct Case {
        const char* name;
        int asking;
        uint32_t awaited;  // the passes after which the views are still on their way
    };
    const Case cases[] = {
        {"out-of-date lists", 1, 1},
        {"two in a row", 2, 2},
        {"a turning sky", 100, RenderLoop::kFollowUpsAwaited},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asking = c.asking;
        Change();
        for (uint32_t pass = 1; pass <= c.awaited; ++pass) {
            const uint64_t begun = control.ViewChanges();
            ASSERT_TRUE(loop.RunPass());
            EXPECT_EQ(control.drawnViewChanges, begun);
            EXPECT_GT(control.ViewChanges(), begun);
            EXPECT_TRUE(loop.DrawingGoesOn()) << "after pass " << pass;
        }
        ASSERT_TRUE(loop.RunPass());
        EXPECT_FALSE(loop.DrawingGoesOn());
        asking = 0;
        Change();
        ASSERT_TRUE(loop.RunPass());
        EXPECT_FALSE(loop.DrawingGoesOn());
        EXPECT_EQ(control.drawnViewChanges, control.ViewChanges());
    }
}

// The running loop tells a program that asks whether its input shows (the display's
// drawing counters) that work goes on while the pass after one that asked for it has not
// drawn yet.
TEST_F(RenderLoopGlTest, TheRunningLoopSaysItIsBusyUntilThePassAskedForHasDrawn) {
    std::mutex m;
    std::condition_variable cv;
    bool ask = false, asked = false, held = false, release = false;
    loop.renderScene = [&](Window&) {
        std::unique_lock<std::mutex> hold(m);
        if (asked && !release) {
            held = true;
            cv.notify_all();
            cv.wait(hold, [&] { return release; });
        }
        if (ask) {
            ask = false;
            asked = true;
            control.NoteViewChange();
        }
    };
    StartLoopThread();
    ASSERT_FALSE(ShownAfter([&] { Running(); }).empty());
    {
        std::lock_guard<std::mutex> hold(m);
        ask = true;
    }
    Change();
    uint64_t noted = 0, drawn = 0;
    bool busy = false;
    {
        // The pass after the asking one waits in its drawing: the asking pass is the last
        // that drew.
        std::unique_lock<std::mutex> hold(m);
        ASSERT_TRUE(cv.wait_for(hold, std::chrono::seconds(10), [&] { return held; }));
        ASSERT_TRUE(platform::ReadDrawingCounters(&noted, &drawn, &busy));
        EXPECT_TRUE(busy);
        EXPECT_LT(drawn, noted);
        release = true;
        cv.notify_all();
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        ASSERT_LT(std::chrono::steady_clock::now(), limit);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(platform::ReadDrawingCounters(&noted, &drawn, &busy));
    } while (busy || drawn != noted);
}

}  // namespace
