/*
 * Checks what becomes of command ids posted to the control when a page hosts it. An id the control
 * has no use for is kept as a pending code, the page's script function is called once, and the
 * page fetches the code through get_KVRMessage, which empties it again. The fixture builds the
 * window pair this needs, so a test posts ids and compares the script's call count with what a
 * read returns. Further tests follow the hints offer that the low-resources message leads to, and
 * the text conversion with its length argument.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/PageScript.h"
#include "platform/Window.h"
#include "support/RunningControl.h"
#include "support/TraceLogTail.h"

namespace {

// The control inside a page: the page's document window holds the control's window,
// and the page's script records the functions it runs.
class HostMessages : public ::testing::Test {
protected:
    HostMessages() {
        platform::WindowCreateInfo document;
        document.caption = "page";
        page = platform::CreateWindow(document);
        platform::WindowCreateInfo own;
        own.parent = page;
        // The lambda reaches the control through this, which works as early as CreateWindow
        // because the members are initialised before the constructor body runs.
        own.proc = [this](platform::WindowHandle w, uint32_t m, platform::WParam wp,
                          platform::LParam lp) -> platform::LResult {
            if (m == CDuzazododiza::kMsgHostMessage || m == CDuzazododiza::kMsgLowResources ||
                m == platform::WM_TIMER)
                return control.WindowProc(w, m, wp, lp);
            return platform::DefaultWindowProc(w, m, wp, lp);
        };
        controlWindow = platform::CreateWindow(own);
        control.AttachWindowForTesting(controlWindow);
        platform::SetPageScript(page, script);
    }
    // The control lets go of its window and the page of its script before the page is destroyed.
    // The members, the control included, go only after this body.
    ~HostMessages() override {
        control.AttachWindowForTesting(platform::kNoWindow);
        platform::SetPageScript(page, nullptr);
        platform::DestroyWindow(page);
    }

    size_t PageCalls() const { return script->CallCount("checkKVRMessage"); }
    // Reading uses the code up: a second call without a new message gives -1.0, so keep the result
    // if it is needed twice.
    double Read() {
        double value = 0.0;
        EXPECT_EQ(control.get_KVRMessage(&value), platform::S_OK);
        return value;
    }

    RunningControl running;
    CDuzazododiza& control = *running.control;
    platform::WindowHandle page = platform::kNoWindow;
    platform::WindowHandle controlWindow = platform::kNoWindow;
    std::shared_ptr<platform::RecordingPageScript> script =
        std::make_shared<platform::RecordingPageScript>();
};

TEST_F(HostMessages, UnhandledIdsAskThePageOnceAndItReadsTheNewest) {
    EXPECT_EQ(Read(), -1.0);

    // 9002 arrives before 9001 has been read. It replaces the pending code, and as the page has
    // already been asked, the call count stays at 1.
    control.PostHostMessage(9001);
    control.PostHostMessage(9002);
    EXPECT_EQ(PageCalls(), 1u);
    EXPECT_EQ(Read(), 9002.0);
    EXPECT_EQ(Read(), -1.0);

    // After the read the next code asks again.
    control.PostHostMessage(9003);
    EXPECT_EQ(PageCalls(), 2u);
    EXPECT_EQ(Read(), 9003.0);
}

TEST_F(HostMessages, HandledAndSwallowedIdsNeverReachThePage) {
    // An id can stop short of the page in two ways: 232 is a command the control carries out
    // itself, and 9001 is dropped because the control is busy. The -1.0 shows that it is not kept
    // for later either.
    control.PostHostMessage(232);  // multiple select
    running.Busy();
    control.PostHostMessage(9001);
    EXPECT_EQ(PageCalls(), 0u);
    EXPECT_EQ(Read(), -1.0);
}

TEST_F(HostMessages, WritingTheCodeDoesNotCallThePage) {
    struct Case {
        double written;
        double read;
    };
    // Values that do not fit a code count as nothing pending.
    for (const Case& c : {Case{5.7, 5.0}, Case{-3.9, -3.0}, Case{1e12, -1.0},
                          Case{std::numeric_limits<double>::quiet_NaN(), -1.0}}) {
        // The fraction is cut towards zero, not rounded: 5.7 reads back as 5.0, and -3.9 as -3.0
        // where rounding would give -4.0.
        EXPECT_EQ(control.put_KVRMessage(c.written), platform::S_OK);
        EXPECT_EQ(Read(), c.read) << c.written;
    }
    EXPECT_EQ(PageCalls(), 0u);
}

TEST_F(HostMessages, AnotherThreadDoesNotWaitForThePage) {
    std::thread other([this] { control.PostHostMessage(9005); });
    // Joining first rules out a race: the post has returned, so a count of 0 means that the other
    // thread did not make the call itself.
    other.join();
    // The code waits for the window's own thread.
    EXPECT_EQ(PageCalls(), 0u);
    platform::PumpUntilIdle();
    EXPECT_EQ(PageCalls(), 1u);
    EXPECT_EQ(Read(), 9005.0);
}

TEST_F(HostMessages, WithoutAPageTheCodeStaysPending) {
    TraceLogTail log;
    platform::SetParent(controlWindow, platform::kNoWindow);
    control.PostHostMessage(9006);
    EXPECT_EQ(PageCalls(), 0u);
    EXPECT_EQ(Read(), 9006.0);
    EXPECT_TRUE(log.Contains("Begin OnKVRMessage  9006"));
    EXPECT_TRUE(log.Contains(" e  n OnKVRMessage  9006"));
}

TEST_F(HostMessages, LowResourcesOffersTheHints) {
    std::vector<platform::MessageBoxRequest> boxes;
    // The responder fills the local boxes by reference, so it must be removed before the test
    // returns. An ASSERT placed above the reset could leave it behind.
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
        boxes.push_back(box);
        return platform::MessageAnswer::Yes;
    });
    TraceLogTail log;
    platform::SendMessage(controlWindow, CDuzazododiza::kMsgLowResources);
    // A missing active window is only logged. The second message still brings up a box, hence the
    // two expected below.
    control.activeWindow = nullptr;
    platform::SendMessage(controlWindow, CDuzazododiza::kMsgLowResources);
    platform::SetMessageBoxResponder(nullptr);

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "3D Editing Hints");
    EXPECT_EQ(boxes[0].text, control.LoadResourceString(308));
    EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::YesNo);
    // Yes opens the hints page, a command of the control: the page is not asked.
    EXPECT_EQ(PageCalls(), 0u);
    EXPECT_TRUE(log.Contains("No active Window for low resource"));
    EXPECT_TRUE(log.Contains("End OnLowResources"));
}

TEST_F(HostMessages, TheHintsWaitForAnOpenQuestionOrDialogToBeAnswered) {
    // The render loop's note arrives while a question of the start, or the Save As dialog,
    // is open (the offer over it would take the keys typed into it). The offer shows on
    // the frame-rate timer's first tick after the question or dialog has closed.
    const struct {
        const char* opened;
        std::function<void()> open;
    } cases[] = {
        {"Warning",
         [&] {
             platform::MessageBoxRequest question;
             question.caption = "Warning";
             question.buttons = platform::MessageButtons::YesNo;
             control.ShowMessageBox(question);
         }},
        {"Save As", [&] { control.SavePlanAs(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        std::vector<std::string> shown;
        platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
            shown.push_back(box.caption);
            // Only the question sends the message. The hints box comes through this same
            // responder, and sending from there would ask for another offer from inside the offer.
            if (box.caption == "Warning")
                platform::SendMessage(controlWindow, CDuzazododiza::kMsgLowResources);
            return platform::MessageAnswer::No;
        });
        platform::SetFileDialogResponder([&](const platform::FileDialogRequest&, std::string*) {
            shown.push_back("Save As");
            platform::SendMessage(controlWindow, CDuzazododiza::kMsgLowResources);
            return false;
        });
        TraceLogTail log;
        c.open();
        EXPECT_EQ(shown, std::vector<std::string>{c.opened});
        EXPECT_TRUE(log.Contains("OnLowResources waits for the open question"));
        platform::SendMessage(controlWindow, platform::WM_TIMER, CDuzazododiza::kFrameRateTimer);
        EXPECT_EQ(shown, (std::vector<std::string>{c.opened, "3D Editing Hints"}));
        platform::SendMessage(controlWindow, platform::WM_TIMER, CDuzazododiza::kFrameRateTimer);
        platform::SetMessageBoxResponder(nullptr);
        platform::SetFileDialogResponder(nullptr);
        EXPECT_EQ(shown.size(), 2u) << "the hints are offered once";
    }
}

TEST(HostText, AnsiToBstrTakesTheGivenLengthOrAll) {
    platform::ScopedBstr all(CDuzazododiza::AnsiToBSTR("caf\xC3\xA9 menu", -1));
    EXPECT_EQ(all.Utf8(), "caf\xC3\xA9 menu");
    // The length counts bytes, not characters: c, a and f take one each and the accented letter
    // two, so 5 ends right after it.
    platform::ScopedBstr part(CDuzazododiza::AnsiToBSTR("caf\xC3\xA9 menu", 5));
    EXPECT_EQ(part.Utf8(), "caf\xC3\xA9");
    EXPECT_EQ(CDuzazododiza::AnsiToBSTR(nullptr, -1), nullptr);
}

}  // namespace
