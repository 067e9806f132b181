// The screen's size, the pointer warp and the font dialog on the X display, checked and
// answered through the X server.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/FontDialog.h"
#include "platform/Screen.h"
#include "platform/Window.h"
#include "support/XDisplayDriver.h"

using namespace platform;

namespace {

class ScreenAndFontGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies below use the display
        // without checking for it.
        if (!xdriver::HaveDisplay()) GTEST_SKIP() << "no X display";
    }
};

// Presses keys once a window titled `title` shows, from a thread of its own while the
// test waits in the modal call.
class FontDialogKeys {
public:
    FontDialogKeys(std::string title, std::string keys) {
        // The windows already showing are listed here, on the caller's thread, because the dialog
        // can't open until the constructor returns. Listed inside the new thread, the dialog
        // itself might already be among them.
        std::string before = xdriver::VisibleWindows(title);
        thread_ = std::thread([title = std::move(title), keys = std::move(keys),
                               before = std::move(before)] {
            xdriver::KeysWhenShown(title, keys, before);
        });
    }
    // Waits for the key presses to end. A std::thread destroyed while still joinable would end the
    // process.
    ~FontDialogKeys() { thread_.join(); }

private:
    std::thread thread_;
};

TEST_F(ScreenAndFontGuiTest, ScreenSizeIsTheMonitorsBeforeAndAfterTheFirstWindow) {
    const std::string shown = xdriver::Run("xdotool getdisplaygeometry");
    // Gives width, a space and height, such as "1920 1080", the form xdotool prints, so one
    // comparison covers both figures.
    auto text = [](Size s) { return std::to_string(s.width) + " " + std::to_string(s.height); };
    EXPECT_EQ(text(GetScreenSize()), shown);
    // Once the display's UI thread runs, the primary monitor's geometry answers.
    WindowCreateInfo info;
    info.caption = "Screen figures";
    info.width = 40;
    info.height = 30;
    info.show = ShowState::Normal;
    const WindowHandle window = CreateWindow(info);
    ASSERT_NE(window, kNoWindow);
    xdriver::PumpFor(50);
    EXPECT_EQ(text(GetScreenSize()), shown);
    DestroyWindow(window);
}

TEST_F(ScreenAndFontGuiTest, PointerWarpMovesTheSystemPointerAndIsRecorded) {
    // Drops warps counted earlier in this process, so the count of 2 at the end is this test's
    // own.
    ResetPointerWarps();
    for (const auto& [x, y] : {std::pair{123, 77}, std::pair{40, 200}}) {
        ASSERT_TRUE(WarpPointer(x, y));
        // The closing space ends the number: "y:77 " does not match a pointer at y:770.
        const std::string expected = "x:" + std::to_string(x) + " y:" + std::to_string(y) + " ";
        std::string where;
        // The position is read at least once, then every 20 ms for up to 5 seconds, until it
        // matches.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            where = xdriver::Run("xdotool getmouselocation");
            if (where.rfind(expected, 0) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        EXPECT_EQ(where.substr(0, expected.size()), expected);
        int lastX = 0, lastY = 0;
        ASSERT_TRUE(LastPointerWarp(&lastX, &lastY));
        EXPECT_EQ(lastX, x);
        EXPECT_EQ(lastY, y);
    }
    EXPECT_EQ(PointerWarpCount(), 2);
}

TEST_F(ScreenAndFontGuiTest, FontDialogAnswersTheFontShownOrNothing) {
    FontDialogRequest request;
    request.face = "DejaVu Sans";
    // At 96 units to the inch, 24 * 72 / 96 = 18 points.
    request.height = 24.0;  // 18 points
    request.color[0] = 200;
    request.flags = kFontScreenFonts | kFontEffects;
    FontChoice chosen;
    {
        // The keys must be waiting before the modal call blocks this thread; leaving the block
        // joins them before the answer is checked.
        FontDialogKeys keys("Font", "alt+o");
        ASSERT_TRUE(ShowFontDialog(request, &chosen));
    }
    EXPECT_EQ(chosen.face, "DejaVu Sans");
    EXPECT_NEAR(chosen.height, 24.0, 0.01);
    EXPECT_EQ(chosen.color[0], 200);
    EXPECT_EQ(chosen.color[1], 0);
    {
        FontDialogKeys keys("Font", "Escape");
        EXPECT_FALSE(ShowFontDialog(request, &chosen));
    }
}

}  // namespace
