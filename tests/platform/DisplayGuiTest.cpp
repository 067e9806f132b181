// Windows of the layer on a real X display: what a person does through the X server
// reaches the windows as the layer's messages, and what they draw shows.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/DialogBox.h"
#include "platform/Event.h"
#include "platform/GLContext.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/SystemInfo.h"
#include "platform/Window.h"
#include "support/XDisplayDriver.h"

using namespace platform;

namespace {

struct Recorder {
    std::vector<Message> messages;
    WindowProc Proc() {
        return [this](WindowHandle w, uint32_t m, WParam wp, LParam lp) -> LResult {
            messages.push_back(Message{w, m, wp, lp, 0});
            return DefaultWindowProc(w, m, wp, lp);
        };
    }
    const Message* Last(uint32_t message) const {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->message == message) return &*it;
        return nullptr;
    }
    bool Has(uint32_t message, WParam wParam) const {
        for (const Message& m : messages)
            if (m.message == message && m.wParam == wParam) return true;
        return false;
    }
};

class DisplayGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!xdriver::HaveDisplay()) GTEST_SKIP() << "no X display";
    }
    void TearDown() override {
        for (WindowHandle w : windows_) DestroyWindow(w);
        xdriver::PumpFor(50);
    }
    WindowHandle Make(const char* caption, WindowHandle parent, int x, int y, int w, int h,
                      WindowProc proc = {}) {
        WindowCreateInfo info;
        info.caption = caption;
        info.parent = parent;
        info.x = x;
        info.y = y;
        info.width = w;
        info.height = h;
        info.show = ShowState::Normal;
        info.proc = std::move(proc);
        const WindowHandle made = CreateWindow(info);
        if (parent == kNoWindow) windows_.push_back(made);
        return made;
    }
    // A frame titled `title` with a child view (`view`, recorded by `child`) at (20, 30)
    // of its client area, shown on the display; answers the frame's X id (0 when it never
    // showed).
    unsigned long FrameWithView(const char* title) {
        const WindowHandle frame = Make(title, kNoWindow, 40, 40, 300, 200, top.Proc());
        view = Make("view", frame, 20, 30, 200, 120, child.Proc());
        if (view == kNoWindow) return 0;
        const unsigned long xid = xdriver::FindWindow(title);
        xdriver::PumpFor(200);
        return xid;
    }
    std::vector<WindowHandle> windows_;
    Recorder top, child;  // outlive the windows, which go in TearDown
    WindowHandle view = kNoWindow;
};

TEST_F(DisplayGuiTest, PointerAndKeysReachTheChildWindowAsMessages) {
    const unsigned long xid = FrameWithView("Display input");
    ASSERT_NE(xid, 0u);

    // A click at (15, 25) of the child's client area.
    xdriver::Click(xid, 35, 55);
    ASSERT_TRUE(xdriver::PumpUntil([&] { return child.Last(WM_LBUTTONUP) != nullptr; }));
    const Message* down = child.Last(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(XFromLParam(down->lParam), 15);
    EXPECT_EQ(YFromLParam(down->lParam), 25);
    EXPECT_TRUE(down->wParam & MK_LBUTTON);
    EXPECT_FALSE(child.Last(WM_LBUTTONUP)->wParam & MK_LBUTTON);
    EXPECT_EQ(top.Last(WM_LBUTTONDOWN), nullptr) << "the frame got the child's click";

    // A drag: moves with the button held, ending where the button came up.
    child.messages.clear();
    xdriver::Drag(xid, 35, 55, 95, 105);
    ASSERT_TRUE(xdriver::PumpUntil([&] { return child.Last(WM_LBUTTONUP) != nullptr; }));
    bool heldMove = false;
    for (const Message& m : child.messages)
        heldMove = heldMove || (m.message == WM_MOUSEMOVE && (m.wParam & MK_LBUTTON));
    EXPECT_TRUE(heldMove);
    EXPECT_EQ(XFromLParam(child.Last(WM_LBUTTONUP)->lParam), 75);
    EXPECT_EQ(YFromLParam(child.Last(WM_LBUTTONUP)->lParam), 75);

    // Keys go to the window that was clicked, with the system's key codes.
    child.messages.clear();
    xdriver::Keys(xid, "a shift+b Left Delete F1");
    ASSERT_TRUE(xdriver::PumpUntil([&] { return child.Has(WM_KEYUP, VK_F1); }));
    EXPECT_TRUE(child.Has(WM_KEYDOWN, 'A'));
    EXPECT_TRUE(child.Has(WM_CHAR, 'a'));
    EXPECT_TRUE(child.Has(WM_KEYDOWN, VK_SHIFT));
    EXPECT_TRUE(child.Has(WM_KEYDOWN, 'B'));
    EXPECT_TRUE(child.Has(WM_CHAR, 'B'));
    EXPECT_TRUE(child.Has(WM_KEYDOWN, VK_LEFT));
    EXPECT_TRUE(child.Has(WM_KEYDOWN, VK_DELETE));
    EXPECT_EQ(GetFocus(), view);
}

// A modal box answered with a key gives the keyboard back to the window it opened
// above: the person's next keys reach the window they were typing into, with a window
// manager or without one.
TEST_F(DisplayGuiTest, KeysReachTheWindowAgainOnceAModalBoxIsAnswered) {
    const unsigned long xid = FrameWithView("Display focus");
    ASSERT_NE(xid, 0u);
    xdriver::Click(xid, 35, 55);
    ASSERT_TRUE(xdriver::PumpUntil([&] { return child.Last(WM_LBUTTONUP) != nullptr; }));

    const std::function<void()> boxes[] = {
        [] {
            MessageBoxRequest question;
            question.caption = "Display question";
            question.text = "Go on?";
            question.buttons = MessageButtons::Ok;
            EXPECT_EQ(ShowMessageBox(question), MessageAnswer::Ok);
        },
        [] {
            DialogBox box;
            box.SetCaption("Display question");
            box.Add(ControlKind::Edit, 10, "words", {10, 10, 130, 24});
            box.Add(ControlKind::Button, 1, "OK", {10, 30, 60, 44});
            box.SetProcedure([&box](uint32_t message, WParam wParam, LParam) -> LResult {
                if (message == WM_COMMAND && LowWord(wParam) == 2) box.End(2);
                return 0;
            });
            EXPECT_EQ(RunDialogBox(box), 2);
        },
    };
    const char* keys[] = {"Return", "Escape"};
    for (size_t i = 0; i < std::size(boxes); ++i) {
        SCOPED_TRACE(keys[i]);
        // While the box shows, the pointer goes to rest away from the window, as it may:
        // the keys after the box must not depend on where it is.
        std::thread answer([key = keys[i], before = xdriver::VisibleWindows("Display question")] {
            xdriver::KeysWhenShown("Display question", "shift", before);
            xdriver::Run("xdotool mousemove 700 560");
            xdriver::KeysToFocus(key);
        });
        boxes[i]();
        answer.join();
        child.messages.clear();
        // The person types on once the window shows that it has the keyboard again (a
        // window manager gives it back in its own time).
        EXPECT_TRUE(xdriver::PumpUntil(
            [&] { return xdriver::FocusedWindow() == std::to_string(xid); }, 20000))
            << "the keyboard did not come back to the window";
        xdriver::KeysToFocus("x");
        EXPECT_TRUE(xdriver::PumpUntil([&] { return child.Has(WM_KEYDOWN, 'X'); }))
            << "the key went elsewhere";
    }
}

// A window under a modal box that asks for the keyboard meanwhile (as the editor does
// when its frame is activated) leaves it with the box until the box is answered, with a
// window manager or without one: the person's keys go to the box, whichever window
// group it runs in.
TEST_F(DisplayGuiTest, AModalBoxKeepsTheKeyboardWhenTheWindowBelowAsksForIt) {
    constexpr uint32_t kTakeKeyboard = WM_USER + 1;
    std::atomic<bool> asked{false};
    const WindowHandle frame = Make("Display keep", kNoWindow, 40, 40, 300, 200, top.Proc());
    const auto belowProc = [&](WindowHandle w, uint32_t m, WParam wp, LParam lp) {
        if (m != kTakeKeyboard) return DefaultWindowProc(w, m, wp, lp);
        SetFocus(w);
        asked = true;
        return LResult(0);
    };
    const WindowHandle below = Make("below", frame, 20, 30, 200, 120, belowProc);
    const unsigned long xid = xdriver::FindWindow("Display keep");
    ASSERT_NE(xid, 0u);
    // The frame has the keyboard, beside its child.
    xdriver::Click(xid, 260, 180);
    ASSERT_TRUE(xdriver::PumpUntil([&] { return GetFocus() == frame; }));

    DialogBox box;
    box.SetCaption("Display keep box");
    box.Add(ControlKind::Button, 1, "OK", {10, 10, 60, 24});
    box.SetProcedure([&box](uint32_t message, WParam wParam, LParam) -> LResult {
        if (message == WM_COMMAND && LowWord(wParam) == 2) box.End(2);
        return 0;
    });
    std::atomic<bool> moved{false};
    std::thread person([&, before = xdriver::VisibleWindows("Display keep box")] {
        xdriver::KeysWhenShown("Display keep box", "shift", before);
        const std::string shown = xdriver::VisibleWindows("Display keep box");
        const auto elsewhere = [&] {
            const std::string focus = xdriver::FocusedWindow();
            return focus.empty() || shown.find(focus) == std::string::npos;
        };
        PostMessage(below, kTakeKeyboard);
        xdriver::WaitFor([&] { return asked.load(); }, 10000);
        // Time for a move of the keyboard to reach the server.
        moved = xdriver::WaitFor(elsewhere, 1000);
        xdriver::Keys(std::strtoul(shown.c_str(), nullptr, 10), "Escape");
    });
    EXPECT_EQ(RunDialogBox(box), 2);
    person.join();
    EXPECT_TRUE(asked.load());
    EXPECT_FALSE(moved.load()) << "the window below took the keyboard from the box";
}

// A program that drives this one from outside asks, through a property of a top-level
// window, to hear when what it sent has been handled: the answer waits for the input's
// messages, for the timer that ends a click, and for the windows to draw the changes
// noted until then.
TEST_F(DisplayGuiTest, AQuestionWhetherTheInputWasHandledIsAnsweredOnceItWas) {
    constexpr uintptr_t kClickEnd = 7;
    std::atomic<uint64_t> noted{5}, drawn{4};
    std::atomic<bool> busy{false};
    const int counters = SetDrawingCounters([&] { return noted.load(); }, [&] { return drawn.load(); },
                                            [&] { return busy.load(); });
    bool clickEnded = false;
    const WindowHandle frame = Make("Display handled", kNoWindow, 40, 40, 300, 200, top.Proc());
    Make("view", frame, 20, 30, 200, 120, [&](WindowHandle w, uint32_t m, WParam wp, LParam lp) {
        if (m == WM_LBUTTONUP) SetTimer(w, kClickEnd, 300);
        if (m == WM_TIMER && wp == kClickEnd) {
            KillTimer(w, kClickEnd);
            clickEnded = true;
        }
        return DefaultWindowProc(w, m, wp, lp);
    });
    const unsigned long xid = xdriver::FindWindow("Display handled");
    ASSERT_NE(xid, 0u);
    const std::string id = std::to_string(xid);
    const auto ask = [&](int number) {
        xdriver::Run("xprop -id " + id + " -f _KIVORA_ASK_HANDLED 32c -set _KIVORA_ASK_HANDLED " +
                     std::to_string(number));
    };
    const auto answer = [&] {
        const std::string said = xdriver::Run("xprop -id " + id + " _KIVORA_HANDLED");
        const size_t equals = said.find("= ");
        return equals == std::string::npos ? 0 : std::atoi(said.c_str() + equals + 2);
    };

    // The click and the question: the answer waits for the timer that ends the click and
    // for the drawing, which has not caught up yet.
    xdriver::Click(xid, 35, 55);
    ask(1);
    EXPECT_FALSE(xdriver::PumpUntil([&] { return answer() == 1; }, 600));
    EXPECT_TRUE(clickEnded);
    drawn = 5;
    ASSERT_TRUE(xdriver::PumpUntil([&] { return answer() == 1; }, 10000));

    // A drawing that moves with time notes a change at every pass and shows it a pass
    // later: the answer needs only the changes noted once the input was handled.
    clickEnded = false;
    xdriver::Click(xid, 45, 65);
    ask(2);
    EXPECT_TRUE(xdriver::PumpUntil(
        [&] {
            drawn = noted++;
            return answer() == 2;
        },
        10000));
    EXPECT_TRUE(clickEnded);

    // A load or download the input started: the answer waits for its end and for the
    // changes it brings to be drawn.
    ask(3);
    busy = true;
    noted = noted + 1;
    EXPECT_FALSE(xdriver::PumpUntil([&] { return answer() == 3; }, 600));
    const uint64_t afterLoad = ++noted;
    busy = false;
    EXPECT_FALSE(xdriver::PumpUntil([&] { return answer() == 3; }, 300));
    drawn = afterLoad;
    EXPECT_TRUE(xdriver::PumpUntil([&] { return answer() == 3; }, 10000));
    ClearDrawingCounters(counters);
}

TEST_F(DisplayGuiTest, ResizingTheWindowOnTheScreenSendsItsNewSize) {
    const WindowHandle frame = Make("Display size", kNoWindow, 60, 60, 200, 100, top.Proc());
    const unsigned long xid = xdriver::FindWindow("Display size");
    ASSERT_NE(xid, 0u);
    xdriver::Run("xdotool windowsize " + std::to_string(xid) + " 320 240");
    ASSERT_TRUE(xdriver::PumpUntil([&] {
        const Message* size = top.Last(WM_SIZE);
        return size && LowWord(size->lParam) == 320 && HighWord(size->lParam) == 240;
    }));
    EXPECT_EQ(GetClientSize(frame).width, 320);
    EXPECT_EQ(GetClientSize(frame).height, 240);
}

// Another program destroys a window of ours on the screen: the window is asked to close
// (it closes, as the default does), and the program goes on.
TEST_F(DisplayGuiTest, AWindowDestroyedByAnotherProgramIsAskedToClose) {
    const WindowHandle frame = Make("Display gone", kNoWindow, 60, 60, 200, 100, top.Proc());
    const unsigned long xid = xdriver::FindWindow("Display gone");
    ASSERT_NE(xid, 0u);
    xdriver::Run("xdotool windowclose " + std::to_string(xid));
    EXPECT_TRUE(xdriver::PumpUntil([&] { return !IsWindow(frame); }));
    EXPECT_TRUE(top.Has(WM_CLOSE, 0));
    // The display is still there for the others.
    EXPECT_NE(Make("Display after", kNoWindow, 60, 60, 100, 80), kNoWindow);
    EXPECT_NE(xdriver::FindWindow("Display after"), 0u);
}

// GTK draws a window through a picture the X server keeps for it, and the picture goes
// with the window: a draw on its way when another program destroyed the window meets the
// picture gone. The server's complaint about it does not end the program, whether it is
// read at a quiet moment or while GTK waits on an error trap of its own (its handler,
// installed for the trap, ended the program on any error it did not expect).
TEST_F(DisplayGuiTest, APictureGoneWithItsWindowDoesNotEndTheProgram) {
    Make("Display before picture", kNoWindow, 60, 60, 100, 80);
    // The X library's names clash with the layer's: its calls are looked up by name, in
    // the libraries GTK brought in.
    const auto find = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
    const auto defaultDisplay = reinterpret_cast<void* (*)()>(find("gdk_display_get_default"));
    const auto xDisplayOf =
        reinterpret_cast<void* (*)(void*)>(find("gdk_x11_display_get_xdisplay"));
    const auto trapPush =
        reinterpret_cast<void (*)(void*)>(find("gdk_x11_display_error_trap_push"));
    const auto trapPop = reinterpret_cast<int (*)(void*)>(find("gdk_x11_display_error_trap_pop"));
    const auto freePicture =
        reinterpret_cast<void (*)(void*, unsigned long)>(find("XRenderFreePicture"));
    const auto sync = reinterpret_cast<int (*)(void*, int)>(find("XSync"));
    ASSERT_TRUE(defaultDisplay && xDisplayOf && trapPush && trapPop && sync);
    if (!freePicture) GTEST_SKIP() << "GTK draws without the RENDER extension here";
    void* gdk = defaultDisplay();
    void* display = xDisplayOf(gdk);
    ASSERT_NE(display, nullptr);
    for (const bool inTrap : {false, true}) {
        // No picture has the id 0: the server answers BadPicture, as for one that went.
        freePicture(display, 0);
        if (inTrap) {
            // A trap for a request of GTK's own, which does not expect the error above.
            trapPush(gdk);
            sync(display, 0);
            EXPECT_EQ(trapPop(gdk), 0);
        } else {
            sync(display, 0);
        }
        xdriver::PumpFor(50);
    }
    // An error that a trap of GTK's expects still reaches that trap.
    trapPush(gdk);
    freePicture(display, 0);
    EXPECT_NE(trapPop(gdk), 0);
    EXPECT_NE(Make("Display after picture", kNoWindow, 60, 60, 100, 80), kNoWindow);
    EXPECT_NE(xdriver::FindWindow("Display after picture"), 0u);
}

TEST_F(DisplayGuiTest, WhatAWindowDrawsShowsOnTheScreen) {
    const WindowHandle frame = Make("Display picture", kNoWindow, 80, 80, 64, 48);
    std::vector<uint8_t> rgb(64 * 48 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 200;
        rgb[i + 1] = 30;
        rgb[i + 2] = 60;
    }
    ASSERT_TRUE(DrawPixels(frame, 0, 0, 64, 48, rgb.data()));
    const unsigned long xid = xdriver::FindWindow("Display picture");
    ASSERT_NE(xid, 0u);
    // The picture reaches the screen once the window has been exposed.
    xdriver::Image shot;
    xdriver::PumpUntil(
        [&] {
            shot = xdriver::Screenshot(xid);
            return shot.width == 64 && shot.height == 48 && shot.At(32, 24)[0] == 200;
        },
        10000);
    ASSERT_EQ(shot.width, 64);
    ASSERT_EQ(shot.height, 48);
    const uint8_t* p = shot.At(32, 24);
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 30);
    EXPECT_EQ(p[2], 60);
}

TEST_F(DisplayGuiTest, ScreenFiguresComeFromTheDisplay) {
    Make("Display figures", kNoWindow, 10, 10, 50, 40);
    int bits = 0;
    ASSERT_TRUE(DisplayColorBits(&bits));
    EXPECT_EQ(std::to_string(bits), xdriver::Run("xdpyinfo | awk '/depth of root window/ {print $5}'"));
    EXPECT_EQ(GetMonitorCount(), 1);
    const Rect area = GetWorkArea();
    EXPECT_EQ(std::to_string(area.right - area.left) + " " + std::to_string(area.bottom - area.top),
              xdriver::Run("xdotool getdisplaygeometry"));
}

// The off-screen buffers the views use for light depth maps are made on the display's
// OpenGL too, at the sides the format allows, and take what is drawn into them.
TEST_F(DisplayGuiTest, OffScreenBuffersAreMadeOnTheDisplaysOpenGL) {
    PixelFormatRequest request;
    request.drawToWindow = false;
    request.drawToOffScreen = true;
    request.doubleBuffer = false;
    request.depthBits = 24;
    const int format = ChoosePixelFormat(request);
    ASSERT_NE(format, 0);
    PixelFormatDescription d;
    ASSERT_TRUE(DescribePixelFormat(format, &d));
    const int side = std::min({512, d.maxOffScreenWidth, d.maxOffScreenHeight});
    ASSERT_GT(side, 0);
    EXPECT_GE(static_cast<long long>(d.maxOffScreenPixels), static_cast<long long>(side) * side);
    std::unique_ptr<GLDrawable> buffer = GLDrawable::CreateOffScreen(format, side, side);
    ASSERT_NE(buffer, nullptr);
    std::unique_ptr<GLContext> context = GLContext::Create(format);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->MakeCurrent(*buffer));
    glViewport(0, 0, side, side);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    const std::vector<uint8_t> pixels = buffer->RenderedPixels();
    GLContext::DetachCurrent();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(side) * side * 4);
    const size_t middle = (static_cast<size_t>(side / 2) * side + side / 2) * 4;
    EXPECT_EQ(pixels[middle], 0);
    EXPECT_EQ(pixels[middle + 1], 255);
}

}  // namespace
