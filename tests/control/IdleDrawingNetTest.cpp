#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "control/RenderLockScope.h"
#include "foundation/DownloadableObject.h"
#include "platform/Clock.h"
#include "platform/GLContext.h"
#include "render/Window.h"
#include "support/ContentServer.h"
#include "support/LiveControl.h"

namespace idle_drawing_net_test {
namespace {

// The sky's colours, at the top (GlobalState vector 0) and at the horizon (vector 1),
// where the views clear to.
void SetSky(BaseControl& control, const Vector& colour) {
    control.globalState.SetVector(0, colour);
    control.globalState.SetVector(1, colour);
}

// A download whose arrival gives the sky one colour as it completes, the way a hook
// changes what the views show.
class ColourDownload : public DownloadableObject {
public:
    ColourDownload(BaseControl& control, const Vector& colour) : control_(control), colour_(colour) {}
    ~ColourDownload() override { CancelDownload(); }
    int OnDownloadComplete() override {
        // Once the views show what the download's progress brought: only its end can
        // bring the next frame.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (control_.shownViewChanges != control_.ViewChanges() &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SetSky(control_, colour_);
        return 1;
    }

private:
    BaseControl& control_;
    Vector colour_;
};

// The running control with a clock that stands still once it runs, so that no view is
// drawn again for the time alone: a frame comes only for what the control noted.
class IdleDrawingNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        content.Serve("/colour.txt", "blue");
        ASSERT_TRUE(content.Start());
        ASSERT_TRUE(live.PumpUntilRunning());
        {
            // The view looks up: the sky fills it between its bars.
            RenderLockScope hold(control());
            control().mainWindow->camera.SetVector(0, Vector(0, -10, 0));
            control().mainWindow->camera.SetVector(1, Vector(-60, 0, 0));
        }
        clock = std::make_unique<platform::ManualCounter>();
        // Once whatever started it is drawn, the loop draws nothing.
        ASSERT_TRUE(LiveControl::PumpUntil(
            [&] { return control().shownViewChanges == control().ViewChanges(); }));
    }
    void TearDown() override { clock.reset(); }

    CDuzazododiza& control() { return *live.control; }
    // Whether the main view's last presented frame is mostly of the sky's colour.
    bool Shows(const Vector& colour) {
        const std::vector<uint8_t> pixels = control().mainWindow->deviceContext->PresentedPixels();
        if (pixels.empty()) return false;
        size_t near = 0;
        for (size_t at = 0; at + 3 < pixels.size(); at += 4) {
            bool same = true;
            for (int k = 0; k < 3; ++k) {
                const double wanted = (k == 0 ? colour.x : k == 1 ? colour.y : colour.z) * 255.0;
                same = same && std::abs(pixels[at + k] - wanted) < 40.0;
            }
            near += same ? 1 : 0;
        }
        return near * 4 > pixels.size() / 4;
    }

    ContentServer content;
    LiveControl live{160, 120};
    std::unique_ptr<platform::ManualCounter> clock;
};

TEST_F(IdleDrawingNetTest, AChangeByAMessageADownloadOrALoadShowsInTheNextFrame) {
    ColourDownload download(control(), Vector(0, 0, 1));
    // A plan whose settings give the sky one yellow.
    char plan[BaseControl::kPathSize];
    std::snprintf(plan, sizeof plan, "%syellow.kvp", live.TemporaryFolder().c_str());
    {
        RenderLockScope hold(control());
        const Vector top = control().globalState.GetVector(0);
        const Vector horizon = control().globalState.GetVector(1);
        SetSky(control(), Vector(1, 1, 0));
        ASSERT_TRUE(control().WriteSceneGraphFile(plan, sizeof plan, false));
        control().globalState.SetVector(0, top);
        control().globalState.SetVector(1, horizon);
    }
    ASSERT_TRUE(LiveControl::PumpUntil([&] { return !Shows(Vector(1, 1, 0)); }));

    std::function<void()> toGreen = [&] { SetSky(control(), Vector(0, 1, 0)); };
    const struct {
        const char* name;
        std::function<void()> change;
        Vector shown;
    } cases[] = {
        // A message handled by the control's window (it takes no lock).
        {"message",
         [&] {
             platform::PostMessage(live.window, CDuzazododiza::kMsgCallOnWindowThread, 0,
                                   reinterpret_cast<platform::LParam>(&toGreen));
         },
         Vector(0, 1, 0)},
        // A download on a thread of its own, whose hook takes no lock.
        {"download",
         [&] {
             const std::string address = content.Domain() + "colour.txt";
             ASSERT_TRUE(download.StartDownload(address.c_str()));
         },
         Vector(0, 0, 1)},
        // A plan read by the plan-load thread.
        {"load", [&] { ASSERT_TRUE(control().StartPlanLoadThread(plan)); }, Vector(1, 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(Shows(c.shown));
        const uint64_t frames = control().mainFramesPresented;
        c.change();
        // Nothing but the change itself can bring a frame: the clock stands still.
        EXPECT_TRUE(LiveControl::PumpUntil([&] { return Shows(c.shown); }));
        EXPECT_GT(control().mainFramesPresented, frames);
    }
    download.WaitForDownload();
}

}  // namespace
}  // namespace idle_drawing_net_test
