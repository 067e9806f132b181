// The sign-in dialog on the X display, typed into through the X server as a person
// does.

#include <gtest/gtest.h>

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
    // Return signs in.
    xdriver::Image TypeIntoTheDialog(const std::string& password) {
        xdriver::Image shot;
        std::thread person([&] {
            std::string window;
            for (int i = 0; i < 400 && window.empty(); ++i) {
                window = xdriver::VisibleWindows("Kivora Login");
                if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            window = window.substr(0, window.find('\n'));
            if (window.empty()) return;
            const unsigned long xid = std::stoul(window);
            xdriver::Run("xdotool windowfocus --sync " + window);
            const xdriver::Image before = xdriver::Screenshot(xid);
            xdriver::Run("xdotool type --delay 40 new@kivora.local");
            xdriver::Run("xdotool key --delay 40 Tab");
            xdriver::Run("xdotool type --delay 40 " + password);
            // The typing shows once the dialog has drawn it: a picture that differs from
            // the one before and stays the same over two looks.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            xdriver::Image last = before;
            for (;;) {
                shot = xdriver::Screenshot(xid);
                const bool settled = xdriver::Difference(shot, before, 0) > 0.0 &&
                                     xdriver::Difference(shot, last, 0) == 0.0;
                if (settled || std::chrono::steady_clock::now() > until) break;
                last = shot;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            xdriver::Run("xdotool key --delay 40 Return");
        });
        SignInDialog dialog;
        result_ = dialog.Run();
        person.join();
        return shot;
    }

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
