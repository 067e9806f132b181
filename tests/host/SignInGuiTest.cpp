// The sign-in dialog on the X display, typed into through the X server as a person
// does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Common.h"
#include "foundation/Registry.h"
#include "host/HostFixture.h"
#include "host/HostRegistry.h"
#include "host/HostResources.h"
#include "host/SignInDialog.h"
#include "support/LocalHttpServer.h"
#include "support/XDisplayDriver.h"

namespace {

class SignInGuiTest : public HostWorld {
protected:
    void SetUp() override {
        if (!xdriver::HaveDisplay()) GTEST_SKIP() << "no X display";
        // The dialogs show on the display.
        BaseWindow::SetDialogRunner(nullptr);
        server_.Server().Get("/kvrQueryEntrance.aspx",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 std::lock_guard<std::mutex> guard(mutex_);
                                 signIns_.push_back(request.get_param_value("uname") + " " +
                                                    request.get_param_value("upw"));
                                 response.set_content("1001", "text/plain");
                             });
        ASSERT_TRUE(server_.Start());
        SetServerAddress(server_.Address().c_str());
        // Stored from an earlier sign-in, without signing in by itself.
        RegistrySetString("", "username", EncodeStoredText("old@kivora.local").c_str());
        RegistrySetString("", "password", EncodeStoredText("oldword").c_str());
        RegistrySetDouble("", "doAutoLogin", 0.0);
    }

    std::vector<std::string> SignIns() {
        std::lock_guard<std::mutex> guard(mutex_);
        return signIns_;
    }

    // Runs the dialog while a person types a new address into the focused field, moves
    // to the password with Tab and types `password`; the dialog is photographed before
    // Return signs in. A person who finds no dialog, or whose Return does not end it,
    // presses Escape, so that the dialog's run ends and the test fails instead of
    // waiting for ever.
    xdriver::Image TypeIntoTheDialog(const std::string& password) {
        xdriver::Image shot;
        // The last dialog may still show on its way out: keys typed into it are lost.
        const std::string before = xdriver::VisibleWindows(kTitle);
        std::atomic<bool> ended{false};
        std::thread person([&] {
            // A loaded machine shows a sanitized program's first dialog slowly.
            const std::string window = xdriver::ShownWindow(kTitle, before, 60000);
            if (window.empty()) {
                ADD_FAILURE() << "The sign-in dialog did not show within a minute";
                EndTheDialog(before, ended);
                return;
            }
            const unsigned long xid = std::stoul(window);
            xdriver::Run("xdotool windowfocus --sync " + window);
            const xdriver::Image untyped = xdriver::Screenshot(xid);
            xdriver::Run("xdotool type --delay 40 new@kivora.local");
            xdriver::Run("xdotool key --delay 40 Tab");
            xdriver::Run("xdotool type --delay 40 " + password);
            // The typing shows once the dialog has drawn it: a picture that differs from
            // the one before and stays the same over two looks.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            xdriver::Image last = untyped;
            for (;;) {
                shot = xdriver::Screenshot(xid);
                const bool settled = xdriver::Difference(shot, untyped, 0) > 0.0 &&
                                     xdriver::Difference(shot, last, 0) == 0.0;
                if (settled || std::chrono::steady_clock::now() > until) break;
                last = shot;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            xdriver::Run("xdotool key --delay 40 Return");
            if (xdriver::WaitFor([&] { return ended.load(); }, 60000)) return;
            ADD_FAILURE() << "The sign-in dialog still ran a minute after Return";
            EndTheDialog(before, ended);
        });
        SignInDialog dialog;
        result_ = dialog.Run();
        ended = true;
        person.join();
        return shot;
    }

    // Escape to the sign-in dialog that shows and was not among `before` (to whatever has
    // the keyboard when none does) until its run has `ended`, at most six times.
    static void EndTheDialog(const std::string& before, const std::atomic<bool>& ended) {
        for (int attempt = 0; attempt < 6 && !ended; ++attempt) {
            const std::string window = xdriver::ShownWindow(kTitle, before, 5000);
            if (!window.empty()) xdriver::Run("xdotool windowfocus --sync " + window);
            xdriver::Run("xdotool key Escape");
            xdriver::WaitFor([&] { return ended.load(); }, 10000);
        }
    }

    static constexpr const char* kTitle = "Kivora Login";
    LocalHttpServer server_;
    std::mutex mutex_;
    std::vector<std::string> signIns_;
    int result_ = 0;
};

// What is typed replaces the stored address and password, and the password shows as
// hidden characters: two passwords of one length and different letters look the same.
TEST_F(SignInGuiTest, TypingReplacesTheStoredTextAndThePasswordIsHidden) {
    const xdriver::Image wide = TypeIntoTheDialog("WWWWWWWW");
    EXPECT_GT(result_, 0);
    const xdriver::Image narrow = TypeIntoTheDialog("iiiiiiii");
    EXPECT_GT(result_, 0);
    EXPECT_EQ(SignIns(), (std::vector<std::string>{"new@kivora.local WWWWWWWW",
                                                    "new@kivora.local iiiiiiii"}));
    ASSERT_GT(wide.width, 0);
    // Only the text cursor may differ.
    EXPECT_LT(xdriver::Difference(wide, narrow, 40), 0.003);
}

}  // namespace
