#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/WebPopup.h"
#include "control/dialogs/Preferences.h"
#include "foundation/Registry.h"
#include "pagepane/KVRPagepane.h"
#include "platform/Event.h"
#include "platform/Input.h"
#include "platform/WebView.h"
#include "render/Window.h"
#include "support/ControlLife.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"

namespace {

// The running control with the web pane made in this process and every browser it shows
// kept for the test, which plays the pages.
class WebPopupNetTest : public ::testing::Test {
protected:
    WebPopupNetTest() {
        RegistrySetDouble("webKeys", "TipStartup", 1.0);
        platform::RegisterClassFactory(kClsidKVRPagepane, KVRPagepane::MakeFactory().Get());
        platform::SetWebViewMakerForTesting([this](platform::IWebView** out) {
            auto* view = new platform::StandInWebView;
            std::lock_guard<std::mutex> guard(mutex_);
            view->AddRef();
            views_.push_back(platform::RefPtr<platform::StandInWebView>::Adopt(view));
            *out = view;
            return platform::S_OK;
        });
        life.server.Server().Get("/kvrHelp/kivora_Help.htm",
                                 [](const httplib::Request&, httplib::Response& response) {
                                     response.set_content("<html>Help</html>", "text/html");
                                 });
    }
    ~WebPopupNetTest() override {
        platform::SetWebViewMakerForTesting(nullptr);
        platform::RevokeClassFactory(kClsidKVRPagepane);
    }

    bool Start() { return life.Start("", 64, 48) && life.PumpUntilRunning(); }
    platform::StandInWebView* View(size_t i) {
        std::lock_guard<std::mutex> guard(mutex_);
        return i < views_.size() ? views_[i].Get() : nullptr;
    }
    // Until `count` pop-ups are open and each went from its blank start to its page.
    bool PumpUntilOpen(int count) {
        return PumpUntil([&] {
            if (WebPopup::OpenCount() != count) return false;
            for (int i = 0; i < count; ++i)
                if (!View(i) || View(i)->Navigations().size() < 2) return false;
            return true;
        });
    }

    ScopedRegistry registry;
    ScopedProgramFolder folder;
    ControlLife<> life;

private:
    std::mutex mutex_;
    std::vector<platform::RefPtr<platform::StandInWebView>> views_;
};

TEST_F(WebPopupNetTest, HelpPageOpensInAPopUpCallsTheEditorBackAndClosesItself) {
    ASSERT_TRUE(Start());
    CDuzazododiza& control = *life.control;
    control.PostHostMessage(500);
    ASSERT_TRUE(PumpUntilOpen(1));
    platform::StandInWebView* page = View(0);
    EXPECT_EQ(page->Navigations().back(),
              "http://" + life.server.Address() + "/kvrHelp/kivora_Help.htm");
    const platform::WindowHandle popup = WebPopup::OpenWindows()[0];
    EXPECT_EQ(platform::GetWindowText(popup), "Kivora");
    EXPECT_EQ(platform::GetClientSize(popup).width, 808);
    EXPECT_EQ(platform::GetClientSize(popup).height, 532);
    EXPECT_FALSE(platform::IsWindowTopmost(popup));
    EXPECT_NE(platform::GetWindowThread(popup), std::this_thread::get_id());

    // Script of the page, on a thread of its own, calls the editor: the call is carried
    // to the editor's thread.
    std::thread::id calledOn;
    platform::HRESULT answer = platform::E_FAIL;
    std::thread script([&] {
        platform::VARIANT angle;
        platform::SetVariantDouble(&angle, 30.0);
        answer = page->PlayExternalCall("SetCameraAngle", {angle});
    });
    ASSERT_TRUE(PumpUntil([&] { return control.mainWindow->fieldOfView == 30.0; }));
    script.join();
    EXPECT_EQ(answer, platform::S_OK);

    // window.close() in the page closes the pop-up, whose thread then ends.
    page->PlayWindowClosing();
    EXPECT_TRUE(PumpUntil([&] { return WebPopup::NoneOpen(); }));
    EXPECT_TRUE(PumpUntil([&] { return !platform::IsWindow(popup); }));
}

TEST_F(WebPopupNetTest, ClosingTheEditorClosesEveryPopUpFirst) {
    ASSERT_TRUE(Start());
    life.control->PostHostMessage(501);  // the next tip: topmost
    life.control->PostHostMessage(101);  // the building wizard
    ASSERT_TRUE(PumpUntilOpen(2));
    const std::vector<platform::WindowHandle> popups = WebPopup::OpenWindows();
    bool topmost = false;
    for (platform::WindowHandle popup : popups) topmost |= platform::IsWindowTopmost(popup);
    EXPECT_TRUE(topmost);

    EXPECT_TRUE(platform::DestroyWindow(life.window));
    EXPECT_TRUE(WebPopup::NoneOpen());
    for (platform::WindowHandle popup : popups) EXPECT_FALSE(platform::IsWindow(popup));
}

// A web view whose close does not come back until it is let go (a page that waits for
// a display that is busy or gone); every other call goes to a stand-in.
class StuckClosingView final : public platform::IWebView {
public:
    explicit StuckClosingView(platform::Event& letGo) : letGo_(letGo) {}
    platform::HRESULT QueryInterface(const platform::Guid& iid, void** out) override {
        if (!out) return platform::E_POINTER;
        if (iid == platform::IUnknown::kIid || iid == platform::IWebView::kIid) {
            AddRef();
            *out = static_cast<platform::IWebView*>(this);
            return platform::S_OK;
        }
        *out = nullptr;
        return platform::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs_.Increment(); }
    uint32_t Release() override {
        const uint32_t left = refs_.Decrement();
        if (left == 0) delete this;
        return left;
    }
    platform::HRESULT SetClientSite(platform::IWebViewSite* site) override {
        return inner_->SetClientSite(site);
    }
    platform::HRESULT Activate(platform::WindowHandle host, const platform::Rect& at) override {
        return inner_->Activate(host, at);
    }
    platform::HRESULT SetObjectRects(const platform::Rect& at,
                                     const platform::Rect& clip) override {
        return inner_->SetObjectRects(at, clip);
    }
    platform::HRESULT Advise(platform::IDispatch* sink, uint32_t* cookie) override {
        return inner_->Advise(sink, cookie);
    }
    platform::HRESULT Unadvise(uint32_t cookie) override { return inner_->Unadvise(cookie); }
    platform::HRESULT Navigate(const char16_t* url) override { return inner_->Navigate(url); }
    platform::HRESULT GetLocationURL(platform::BSTR* out) override {
        return inner_->GetLocationURL(out);
    }
    platform::HRESULT TranslateAccelerator(const platform::Message* message) override {
        return inner_->TranslateAccelerator(message);
    }
    platform::HRESULT Close() override {
        letGo_.Wait(-1);
        return inner_->Close();
    }
    platform::HRESULT Deactivate() override { return inner_->Deactivate(); }

private:
    ~StuckClosingView() override = default;
    platform::Event& letGo_;
    platform::RefCount refs_;
    platform::RefPtr<platform::StandInWebView> inner_ =
        platform::RefPtr<platform::StandInWebView>::Adopt(new platform::StandInWebView);
};

// The editor goes although a pop-up does not close: it waits for it only a while.
TEST_F(WebPopupNetTest, ClosingTheEditorWaitsOnlyAWhileForAPopUpThatDoesNotClose) {
    platform::Event letGo(platform::Event::Kind::ManualReset);
    platform::SetWebViewMakerForTesting([&](platform::IWebView** out) {
        *out = new StuckClosingView(letGo);  // its one reference goes to the caller
        return platform::S_OK;
    });
    ASSERT_TRUE(Start());
    life.control->PostHostMessage(501);  // the next tip
    ASSERT_TRUE(PumpUntil([] { return WebPopup::OpenCount() == 1; }));

    // Should the close wait without bound, the pop-up is let go after a while, so that
    // the test fails instead of hanging.
    platform::Event destroyed(platform::Event::Kind::ManualReset);
    std::thread watchdog([&] {
        if (!destroyed.Wait(60000)) letGo.Set();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::DestroyWindow(life.window));
    const auto took = std::chrono::steady_clock::now() - start;
    destroyed.Set();
    letGo.Set();
    watchdog.join();
    EXPECT_LT(took, std::chrono::seconds(30)) << "the editor waited for the pop-up without bound";

    // Let go, the pop-up ends after all.
    EXPECT_TRUE(WebPopup::CloseAllAndWait(30000));
    EXPECT_TRUE(WebPopup::NoneOpen());
}

TEST_F(WebPopupNetTest, TheTipOpensOverTheViewAndEscapeGivesTheKeyboardBack) {
    ASSERT_TRUE(life.Start("", 900, 700) && life.PumpUntilRunning());
    const platform::WindowHandle host = platform::GetParent(life.window);
    platform::MoveWindow(host, 40, 30, 900, 700);
    life.control->PostHostMessage(501);
    ASSERT_TRUE(PumpUntilOpen(1));
    const platform::WindowHandle tip = WebPopup::OpenWindows()[0];
    // Centred over the view, and wholly below its menu bar.
    const platform::Rect place = platform::GetWindowRect(tip);
    EXPECT_EQ(place.left, 40 + (900 - 539) / 2);
    EXPECT_EQ(place.top, 30 + (700 - 522) / 2);
    EXPECT_GE(place.top, 30 + Window::kTopBarHeight);

    // The tip has the keyboard; Escape closes it, and the editor has the keyboard again.
    platform::SetActiveWindow(tip);
    platform::PostMessage(tip, platform::WM_KEYDOWN, platform::VK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return WebPopup::NoneOpen(); }));
    EXPECT_TRUE(PumpUntil([&] { return platform::GetFocus() == life.window; }));
}

// A new person, with no setting of their own yet, gets the tip at start, and Preferences
// shows "Show Tips and Ideas at Startup" ticked; cleared there, it is stored as the start
// reads it: no tip.
TEST_F(WebPopupNetTest, ANewPersonGetsTheTipAtStartAndPreferencesShowItsCheckTicked) {
    ASSERT_TRUE(RegistryDeleteKey("webKeys"));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(PumpUntilOpen(1)) << "no tip at a new person's start";
    EXPECT_NE(View(0)->Navigations().back().find("/pages/Tips/Tips_1.aspx"), std::string::npos);

    int runs = 0;
    bool ticked = false;
    Dialog::SetModalRunner([&](Dialog& dialog) {
        ++runs;
        auto* preferences = dynamic_cast<Preferences*>(&dialog);
        if (!preferences || !preferences->PageWindow()) return 0;
        ticked = preferences->PageWindow()->IsChecked(304);
        preferences->PageWindow()->Click(304);
        dialog.Window()->PressEnter();
        return 0;
    });
    life.control->PostHostMessage(240);  // Edit > Preferences...
    const bool ran = PumpUntil([&] { return runs > 0; });
    Dialog::SetModalRunner(nullptr);
    ASSERT_TRUE(ran) << "Preferences did not open";
    EXPECT_TRUE(ticked) << "the tip opened at start, yet its check is clear";
    double stored = -1.0;
    ASSERT_TRUE(RegistryGetDouble("webKeys", "TipStartup", &stored));
    EXPECT_EQ(stored, 1.0);
}

TEST(WebPopupAddress, TipsCountToFortyFourAndStartOver) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    auto* control = new CDuzazododiza;
    std::snprintf(control->contentDomain, sizeof control->contentDomain, "http://host/");
    struct Case {
        double stored;
        bool present;
        int tip;
    };
    for (const Case& c : {Case{0, false, 1}, Case{0, true, 1}, Case{3, true, 4}, Case{43, true, 44},
                          Case{44, true, 1}, Case{-7, true, 1}, Case{1e300, true, 1}}) {
        if (c.present) RegistrySetDouble("webKeys", "curTip", c.stored);
        const std::string n = std::to_string(c.tip);
        EXPECT_EQ(control->NextTipAddress(),
                  "http://host/pages/Tips/Tips_" + n + ".aspx?curnum=" + n + "&totalnum=45\n")
            << c.stored;
    }
    control->Release();

    WebPopup popup(nullptr);
    EXPECT_STREQ(popup.GetURL(), "about:blank");
    popup.SetURL(std::string(600, 'a').c_str());
    EXPECT_EQ(std::string(popup.GetURL()).size(), 510u);
}

}  // namespace
