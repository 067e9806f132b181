/*
 * Drives a web pane component through its COM interfaces, with a real frame window but a fake
 * browser in place of the web view. The fixture installs the browser maker, creates the frame and
 * obtains the pane from its factory; creating the pane's window then makes the browser and
 * connects site and event sink to it. From there tests act from both sides: as the holder calling
 * the pane, and as the page raising events or calling the external object. Reference counts matter
 * throughout, so live objects are counted and checked at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pagepane/KVRPagepane.h"
#include "platform/Input.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "support/ComponentLibrary.h"

using namespace platform;

namespace {

// A scripting object of the holder: records the calls page script makes on it.
class RecordingExternal final : public IDispatch {
public:
    // Counts living instances, so a test can tell a leaked reference from a released one without
    // touching an object that may be gone.
    static inline int alive = 0;
    RecordingExternal() { ++alive; }

    // Both supported interfaces share one pointer, and the caller receives a reference it must
    // release. For other ids the result is set to null, as COM requires.
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IUnknown::kIid || iid == IDispatch::kIid) {
            AddRef();
            *out = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs_.Increment(); }
    uint32_t Release() override {
        // The count is kept in a local because the object, and its counter with it, may be deleted
        // before the return.
        const uint32_t left = refs_.Decrement();
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, IUnknown**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const char16_t* const* names, uint32_t count, DISPID* ids) override {
        static const DispatchName table[] = {{"SetDomain", 7}};
        return LookUpDispatchNames(table, 1, names, count, ids);
    }
    // COM passes arguments last to first, so counting down restores the order in which they were
    // written: member 7 called with an address and "x" is recorded as "7", the address, then "x".
    // Every argument is read as a string without a type check, so tests must pass strings only.
    HRESULT Invoke(DISPID member, uint16_t, DISPPARAMS* params, VARIANT*) override {
        std::string call = std::to_string(member);
        for (uint32_t i = params->argCount; i-- > 0;)
            call += " " + Utf8FromBstr(params->args[i].bstrValue);
        calls.push_back(call);
        return S_OK;
    }

    std::vector<std::string> calls;

private:
    // Private, so that an instance can only be destroyed through Release.
    ~RecordingExternal() override { --alive; }
    RefCount refs_;
};

// A frame window holding a web pane of 300 x 200; the browsers made meanwhile are the
// stand-ins kept in `views` (or none when `refuse` is set).
class PagepaneTest : public ::testing::Test {
protected:
    // The maker has to be in place before a pane window is created, because that is when the pane
    // asks for its browser.
    void SetUp() override {
        SetWebViewMakerForTesting([this](IWebView** out) -> HRESULT {
            if (refuse) return E_FAIL;
            auto* view = new StandInWebView;
            // The new object starts with one reference. The second one lets the fixture keep the
            // browser in its list while the caller owns the other through the out parameter.
            view->AddRef();
            views.push_back(RefPtr<StandInWebView>::Adopt(view));
            *out = view;
            return S_OK;
        });
        WindowCreateInfo info;
        info.caption = "Frame";
        frame = CreateWindow(info);
        auto factory = KVRPagepane::MakeFactory();
        ASSERT_EQ(
            factory->CreateInstance(IKVRPagepane::kIid, reinterpret_cast<void**>(pane.OutParam())),
            S_OK);
        // A second interface of the same pane, needed to create its window. It holds a reference
        // of its own.
        pane->QueryInterface(IWindowedObject::kIid, reinterpret_cast<void**>(windowed.OutParam()));
    }
    // The frame goes first and takes the pane's window along, which lets the site drop its
    // references. Both interface pointers follow, and any live object counted after that is a
    // leak.
    void TearDown() override {
        DestroyWindow(frame);
        windowed.Reset();
        pane.Reset();
        SetWebViewMakerForTesting({});
        EXPECT_EQ(KVRPagepane::LiveObjects(), 0);
    }

    // Creates the pane's window inside the frame, which also runs the browser maker. A test that
    // needs a refusal must set the flag before this call.
    WindowHandle MakeWindow() {
        WindowHandle w = kNoWindow;
        EXPECT_EQ(windowed->CreateObjectWindow(frame, 300, 200, &w), S_OK);
        return w;
    }
    // Uses a checked index, so a test that calls it with no browser made gets an exception instead
    // of reading past the list.
    StandInWebView& View() { return *views.at(0).Get(); }
    KVRPagepane& Pane() { return *static_cast<KVRPagepane*>(pane.Get()); }

    bool refuse = false;
    // These references outlive the pane's, so a test can still inspect a browser, or raise events
    // on it, after the pane has let it go.
    std::vector<RefPtr<StandInWebView>> views;
    WindowHandle frame = kNoWindow;
    RefPtr<IKVRPagepane> pane;
    RefPtr<IWindowedObject> windowed;
};

TEST_F(PagepaneTest, NewPaneShowsTheBlankPageUntilToldWhereToGo) {
    const WindowHandle w = MakeWindow();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(View().Navigations(), std::vector<std::string>{"about:blank"});
    EXPECT_EQ(View().Host(), w);
    EXPECT_TRUE(View().IsActive());
    EXPECT_EQ(View().SinkCount(), 1u);
    uint32_t flags = 0;
    ASSERT_TRUE(View().Site());
    View().Site()->GetHostInfo(&flags);
    EXPECT_EQ(flags, kWebHostNoScrollBars);

    // The caller keeps (and frees) its own text.
    ScopedBstr url("http://content.example/directory/directory.aspx");
    BSTR text = url.Get();
    EXPECT_EQ(pane->GoToWebpage(&text), S_OK);
    EXPECT_EQ(View().Address(), "http://content.example/directory/directory.aspx");
    // The pane is given the address of the caller's string, so it could replace or free it; the
    // text must be untouched afterwards.
    EXPECT_EQ(url.Utf8(), "http://content.example/directory/directory.aspx");

    // The navigation's own result comes back.
    ScopedBstr empty("");
    BSTR none = empty.Get();
    EXPECT_EQ(pane->GoToWebpage(&none), E_INVALIDARG);
    EXPECT_EQ(pane->GoToWebpage(nullptr), E_POINTER);
    // The blank page and the one good address make two; neither the empty text nor the null
    // pointer added a navigation.
    EXPECT_EQ(View().Navigations().size(), 2u);
}

// Before the window exists there is no site to act on, so the members answer S_OK and store
// nothing. Neither the address nor the external object is used once the window is made.
TEST_F(PagepaneTest, MembersDoNothingBeforeTheWindowExists) {
    auto* external = new RecordingExternal;
    ScopedBstr url("http://content.example/");
    BSTR text = url.Get();
    Message key{kNoWindow, WM_KEYDOWN, 'A', 0, 0};
    EXPECT_EQ(pane->GoToWebpage(&text), S_OK);
    EXPECT_EQ(pane->put_External(external), S_OK);
    EXPECT_EQ(pane->RunAccel(&key), S_OK);
    EXPECT_TRUE(views.empty());

    MakeWindow();
    EXPECT_EQ(View().Navigations(), std::vector<std::string>{"about:blank"});
    EXPECT_EQ(View().PlayExternalCall("SetDomain", {}), E_FAIL);  // the early object was not kept
    external->Release();
    // The Release above gave up the creation reference. A count still at 1 would mean that the
    // pane had kept one of its own.
    EXPECT_EQ(RecordingExternal::alive, 0);
}

TEST_F(PagepaneTest, PageScriptReachesTheExternalObjectUntilThePaneGoes) {
    const WindowHandle w = MakeWindow();
    EXPECT_EQ(View().PlayExternalCall("SetDomain", {}), E_FAIL);  // none yet

    auto* external = new RecordingExternal;
    EXPECT_EQ(pane->put_External(external), S_OK);
    // Null does not clear the object: the call succeeds and the earlier one stays in use.
    EXPECT_EQ(pane->put_External(nullptr), S_OK);  // keeps the one given
    external->Release();                           // the pane holds its own reference
    ASSERT_EQ(RecordingExternal::alive, 1);

    std::vector<VARIANT> args(2);
    SetVariantUtf8(&args[0], "http://a.example/");
    SetVariantUtf8(&args[1], "x");
    // Written in lower case on purpose: names are matched without regard to case.
    EXPECT_EQ(View().PlayExternalCall("setdomain", std::move(args)), S_OK);
    EXPECT_EQ(external->calls, std::vector<std::string>{"7 http://a.example/ x"});
    EXPECT_EQ(View().PlayExternalCall("Nothing", {}), DISP_E_UNKNOWNNAME);

    DestroyWindow(w);
    // The external object is released with the window, although the fixture still holds the pane
    // itself. The pointer must not be used from here on.
    EXPECT_EQ(RecordingExternal::alive, 0);
    EXPECT_EQ(View().PlayExternalCall("SetDomain", {}), E_FAIL);
}

TEST_F(PagepaneTest, TitleBecomesTheFrameCaptionAndCloseClosesTheFrame) {
    const WindowHandle w = MakeWindow();
    View().PlayTitleChange("Room Wizard");
    EXPECT_EQ(GetWindowText(frame), "Room Wizard");

    // A long title is cut to whole characters.
    std::string title(258, 'a');
    // The title is now 258 + 6 = 264 bytes. One two-byte character brings the kept text to 260
    // bytes; a second would need 262 and is dropped whole, so no half character reaches the
    // caption.
    title += "\xC3\xA9\xC3\xA9\xC3\xA9";  // three two-byte characters
    View().PlayTitleChange(title);
    EXPECT_EQ(GetWindowText(frame), std::string(258, 'a') + "\xC3\xA9");

    // window.close() asks the frame to close (posted: the page tells of it on the
    // display's thread, which a frame of another thread may need to close); the frame
    // takes the pane's window and browser with it.
    View().PlayWindowClosing();
    // Still open, because the close request is only posted; it takes effect when the messages are
    // pumped.
    EXPECT_TRUE(IsWindow(frame));
    PumpUntilIdle();
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(IsWindow(w));
    // Closing must undo everything set up with the window: site, event sink and browser. The
    // fixture's own references make the browser's state readable here.
    EXPECT_EQ(Pane().Site(), nullptr);
    EXPECT_TRUE(View().IsClosed());
    EXPECT_FALSE(View().IsActive());
    EXPECT_EQ(View().SinkCount(), 0u);
    EXPECT_FALSE(View().Site());

    // Later events find nobody.
    View().PlayTitleChange("Late");
    ScopedBstr url("http://content.example/");
    BSTR text = url.Get();
    EXPECT_EQ(pane->GoToWebpage(&text), S_OK);
    // The blank page is still the only navigation: the call after closing answered S_OK but went
    // nowhere.
    EXPECT_EQ(View().Navigations().size(), 1u);
}

TEST_F(PagepaneTest, BrowserFollowsTheWindowSizeAndGetsTheKeys) {
    const WindowHandle w = MakeWindow();
    EXPECT_EQ(View().Position().right, 300);
    EXPECT_EQ(View().Position().bottom, 200);
    // Resizing the window is all the test does; both the browser's position and its clip rectangle
    // have to follow.
    SetClientSize(w, 410, 250);
    EXPECT_EQ(View().Position().right, 410);
    EXPECT_EQ(View().Clip().bottom, 250);
    EXPECT_EQ(GetClientSize(w).width, 410);

    Message key{w, WM_KEYDOWN, VK_TAB, 0, 0};
    EXPECT_EQ(pane->RunAccel(&key), S_OK);  // the browser did not use it: still S_OK
    // RunAccel's S_OK says nothing about whether the key was used, so the check that it reached
    // the browser is made here.
    ASSERT_EQ(View().OfferedKeys().size(), 1u);
    EXPECT_EQ(View().OfferedKeys()[0].wParam, static_cast<WParam>(VK_TAB));
    EXPECT_EQ(pane->RunAccel(nullptr), S_OK);
}

// A failed browser does not fail the window: the site exists with a null browser, and navigation,
// keys, resizing and closing all have to work around that.
TEST_F(PagepaneTest, PaneWithoutABrowserStaysEmpty) {
    refuse = true;
    const WindowHandle w = MakeWindow();
    ASSERT_TRUE(IsWindow(w));
    ASSERT_NE(Pane().Site(), nullptr);
    EXPECT_EQ(Pane().Site()->Browser(), nullptr);
    ScopedBstr url("http://content.example/");
    BSTR text = url.Get();
    EXPECT_EQ(pane->GoToWebpage(&text), S_OK);
    Message key{w, WM_KEYDOWN, 'A', 0, 0};
    // The site reports that nobody took the key, yet RunAccel below still answers S_OK, just as it
    // does with a browser.
    EXPECT_EQ(Pane().Site()->TranslateAccelerator(&key), E_FAIL);
    EXPECT_EQ(pane->RunAccel(&key), S_OK);
    SetClientSize(w, 50, 60);
    DestroyWindow(w);
    EXPECT_EQ(Pane().Site(), nullptr);
}

// Events whose arguments are not what they claim are ignored.
TEST_F(PagepaneTest, EventsWithOddArgumentsAreIgnored) {
    MakeWindow();
    RefPtr<IWebViewSite> site = View().Site();
    ASSERT_TRUE(site);
    // Built by hand so that event calls can be made directly with arguments a real browser would
    // not send. The test owns its creation reference and releases it at the end.
    auto* sink = new WebBrowserEventSink(static_cast<WebBrowserSite*>(site.Get()));
    VARIANT number;
    SetVariantInt32(&number, 5);
    // The three cases are a number where a text is expected, no arguments, and a count of 1 with
    // no array behind it. The loop adds a null parameter block. Each must answer S_OK and leave
    // the caption alone.
    DISPPARAMS wrongType{&number, nullptr, 1, 0};
    DISPPARAMS noArgs;
    DISPPARAMS missing{nullptr, nullptr, 1, 0};
    for (DISPPARAMS* p : {&wrongType, &noArgs, &missing, static_cast<DISPPARAMS*>(nullptr)})
        EXPECT_EQ(sink->Invoke(DISPID_TITLECHANGE, DISPATCH_METHOD, p, nullptr), S_OK);
    EXPECT_EQ(GetWindowText(frame), "Frame");

    VARIANT title;
    SetVariantUtf8(&title, "Detached");
    DISPPARAMS one{&title, nullptr, 1, 0};
    // The title is valid this time, so being detached is the only reason the caption stays as it
    // was.
    sink->Detach();
    EXPECT_EQ(sink->Invoke(DISPID_TITLECHANGE, DISPATCH_METHOD, &one, nullptr), S_OK);
    EXPECT_EQ(GetWindowText(frame), "Frame");
    ClearVariant(&title);
    sink->Release();
}

TEST_F(PagepaneTest, ScriptDrivesThePaneByName) {
    MakeWindow();
    // Lower case shows that the pane's own names are matched without regard to case as well.
    const char16_t* names[] = {u"gotowebpage"};
    DISPID id = 0;
    ASSERT_EQ(pane->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, IKVRPagepane::kDispidGoToWebpage);

    VARIANT arg;
    SetVariantUtf8(&arg, "http://content.example/help.htm");
    DISPPARAMS call{&arg, nullptr, 1, 0};
    EXPECT_EQ(pane->Invoke(id, DISPATCH_METHOD, &call, nullptr), S_OK);
    EXPECT_EQ(View().Address(), "http://content.example/help.htm");
    // The caller still owns the argument after Invoke and has to free its text.
    ClearVariant(&arg);

    auto* external = new RecordingExternal;
    arg.type = VariantType::Unknown;
    arg.unknownValue = external;  // the variant holds the creation reference
    // A property is set by passing its value as a named argument with this id, hence one argument
    // and one name in the block below.
    const DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS set{&arg, &put, 1, 1};
    EXPECT_EQ(pane->Invoke(IKVRPagepane::kDispidExternal, DISPATCH_PROPERTYPUT, &set, nullptr),
              S_OK);
    // Gives up the creation reference. The script call after it works only because the pane took
    // its own.
    ClearVariant(&arg);
    EXPECT_EQ(View().PlayExternalCall("SetDomain", {}), S_OK);

    // An empty call fails differently per member: a missing address is a wrong count, a missing
    // key message a wrong type, and id 99 is no member at all.
    DISPPARAMS none;
    EXPECT_EQ(pane->Invoke(IKVRPagepane::kDispidGoToWebpage, DISPATCH_METHOD, &none, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(pane->Invoke(IKVRPagepane::kDispidRunAccel, DISPATCH_METHOD, &none, nullptr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(pane->Invoke(99, DISPATCH_METHOD, &none, nullptr), DISP_E_MEMBERNOTFOUND);
}

}  // namespace

// Needs no fixture: it tests the built library from outside, by its path, class id and program id.
TEST(PagepaneLibraryTest, RegistersAndServesTheWebPane) {
    CheckComponentLibrary(PAGEPANE_LIBRARY, kClsidKVRPagepane, kProgIdKVRPagepane);
}
