// The web pane on the X display: a real page from a local server reaches the holder's
// external object, gets its answers, and its functions can be called from outside.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "pagepane/KVRPagepane.h"
#include "platform/PageScript.h"
#include "platform/Window.h"
#include "support/LocalHttpServer.h"
#include "support/XDisplayDriver.h"

using namespace platform;

namespace {

// The load handler calls Hello with a text and a number, and puts the answer into the title only
// when it arrives, so the title "answer 42" proves the whole round trip. The page defines
// checkKVRMessage but does not call it itself, so a recorded Seen call can only come from the
// test's call from outside.
constexpr char kPage[] = R"(<html><head><title>Start</title><script>
function checkKVRMessage() { window.external.Seen("checked"); }
window.addEventListener("load", function () {
  window.external.Hello("from page", 7).then(function (answer) {
    document.title = "answer " + answer;
  });
});
</script></head><body><h1>Kivora page</h1></body></html>)";

// The holder's scripting object: records the calls and answers Hello with 42.
class RecordingExternal final : public IDispatch {
public:
    // Both accepted ids give the same IDispatch pointer, with a reference added that the caller
    // must release. For other ids the out pointer is cleared, so a caller does not go on with an
    // old value.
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
        // The remaining count is kept in a local because refs_ is gone once the object has deleted
        // itself.
        const uint32_t left = refs_.Decrement();
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, IUnknown**) override { return E_NOTIMPL; }
    // The ids given out here are the ones Invoke receives, and they become the first word of each
    // recorded call: 1 for Hello, 2 for Seen.
    HRESULT GetIDsOfNames(const char16_t* const* names, uint32_t count, DISPID* ids) override {
        static const DispatchName table[] = {{"Hello", 1}, {"Seen", 2}};
        return LookUpDispatchNames(table, 2, names, count, ids);
    }
    HRESULT Invoke(DISPID member, uint16_t, DISPPARAMS* params, VARIANT* result) override {
        std::string call = std::to_string(member);
        // DISPPARAMS holds the arguments last one first, so counting down restores the order of
        // the call. Hello("from page", 7) has 7 in args[0] and the text in args[1], and is
        // recorded as "1 from page 7". With no arguments the condition fails at once and the
        // record is just the id.
        for (uint32_t i = params->argCount; i-- > 0;) {
            const VARIANT& a = params->args[i];
            // Only texts and 32-bit integers are written out; an argument of another type is
            // recorded as "?", so a number that arrived as a double would not match the expected
            // call.
            call += " " + (a.type == VariantType::Bstr    ? Utf8FromBstr(a.bstrValue)
                           : a.type == VariantType::Int32 ? std::to_string(a.intValue)
                                                          : std::string("?"));
        }
        calls.push_back(call);
        // A caller that wants no answer may pass a null result, and Seen leaves its result
        // untouched.
        if (member == 1 && result) SetVariantInt32(result, 42);
        return S_OK;
    }
    // Compares the whole record, so the id, the arguments and their order must all match.
    bool Has(const std::string& call) const {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }

    std::vector<std::string> calls;

private:
    // Being private, the destructor can be reached only through Release, so the object has to be
    // created with new.
    ~RecordingExternal() override = default;
    RefCount refs_;
};

// The order of the setup matters: the server must be listening and the external object set before
// the pane goes to the page, because the page calls window.external as soon as it has loaded.
TEST(PagepaneGuiTest, PageReachesTheExternalObjectAndItsFunctionsAreCalled) {
    if (!xdriver::HaveDisplay()) GTEST_SKIP() << "no X display";
    LocalHttpServer server;
    server.Server().Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kPage, "text/html");
    });
    ASSERT_TRUE(server.Start());

    WindowCreateInfo info;
    info.caption = "Frame";
    info.width = 320;
    info.height = 220;
    info.show = ShowState::Normal;
    const WindowHandle frame = CreateWindow(info);
    RefPtr<IKVRPagepane> pane;
    ASSERT_EQ(KVRPagepane::MakeFactory()->CreateInstance(IKVRPagepane::kIid,
                                                         reinterpret_cast<void**>(pane.OutParam())),
              S_OK);
    RefPtr<IWindowedObject> windowed;
    pane->QueryInterface(IWindowedObject::kIid, reinterpret_cast<void**>(windowed.OutParam()));
    // This handle names the pane to CallPageFunction below, while the page's title is read from
    // the frame.
    WindowHandle paneWindow = kNoWindow;
    ASSERT_EQ(windowed->CreateObjectWindow(frame, 300, 200, &paneWindow), S_OK);
    // The test keeps the creation reference until its last line, so it can go on reading the
    // recorded calls through this raw pointer whatever the pane does with its own reference.
    auto* external = new RecordingExternal;
    ASSERT_EQ(pane->put_External(external), S_OK);

    ScopedBstr url(("http://" + server.Address() + "/page.html").c_str());
    // GoToWebpage takes the address of a BSTR, so the pointer is put into a local variable; the
    // text still belongs to `url`, which must outlive the call.
    BSTR address = url.Get();
    ASSERT_EQ(pane->GoToWebpage(&address), S_OK);

    // The page's call arrives with its arguments, and its answer goes back to the page,
    // whose new title becomes the frame's caption. The first page starts the browser's
    // own processes, which under the race checker on a busy machine can take long.
    ASSERT_TRUE(xdriver::PumpUntil([&] { return external->Has("1 from page 7"); }, 90000))
        << "calls: " << external->calls.size();
    EXPECT_TRUE(xdriver::PumpUntil([&] { return GetWindowText(frame) == "answer 42"; }, 10000))
        << GetWindowText(frame);

    EXPECT_EQ(CallPageFunction(paneWindow, "checkKVRMessage"), PageScriptCall::Called);
    // Called tells only how the call was answered; the page's own call to Seen is waited for
    // separately, with events pumped meanwhile.
    EXPECT_TRUE(xdriver::PumpUntil([&] { return external->Has("2 checked"); }, 10000));
    EXPECT_EQ(CallPageFunction(paneWindow, "noSuchFunction"), PageScriptCall::NoFunction);
    // Text that holds more than a function's name is expected to be answered just like an unknown
    // name.
    EXPECT_EQ(CallPageFunction(paneWindow, "alert(1);x"), PageScriptCall::NoFunction);

    // The page shows: its heading is dark text on the white page.
    const unsigned long xid = xdriver::FindWindow("answer 42");
    // The window is looked up by the caption that the page's title gave the frame, so this depends
    // on the wait for "answer 42" above.
    ASSERT_NE(xid, 0u);
    // The page reaches the screen once the engine has painted it.
    xdriver::Image shot;
    int dark = 0, white = 0;
    // The result of the wait is not used: after a timeout the counts of the last picture remain,
    // and the expectations below report them.
    xdriver::PumpUntil(
        [&] {
            shot = xdriver::Screenshot(xid);
            // The counts start again for each picture; otherwise they would add up over the
            // attempts and pass the limits without any single picture doing so.
            dark = white = 0;
            // The loops read x up to 199 and y up to 39, so a smaller picture is turned away
            // before a pixel outside it is read.
            if (shot.width <= 200 || shot.height < 40) return false;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 200; ++x) {
                    const uint8_t* p = shot.At(x, y);
                    // Each comparison adds 0 or 1. The area has 200 x 40 = 8000 pixels, so the
                    // limits ask for over a quarter pure white and over 100 dark ones.
                    dark += p[0] < 60 && p[1] < 60 && p[2] < 60;
                    white += p[0] == 255 && p[1] == 255 && p[2] == 255;
                }
            return dark > 100 && white > 2000;
        },
        15000);
    ASSERT_GT(shot.width, 100);
    EXPECT_GT(dark, 100);
    EXPECT_GT(white, 2000);
    DestroyWindow(frame);
    windowed.Reset();
    pane.Reset();
    // Gives back the creation reference, after the pane has been let go.
    external->Release();
}

// The program's pages take no drop: a picture of the site or a file dragged onto a page
// is refused and leaves the page as it was (the browser showed the picture in its place).
constexpr char kTipPage[] = R"(<html><head><title>Tip</title>
<script>function stillHere() {}</script></head><body><h1>A tip</h1></body></html>)";

// Each address gets a frame and a pane of its own, so what the first drop did to its page cannot
// affect the second round. Only the server is shared.
TEST(PagepaneGuiTest, APageTakesNoDrop) {
    if (!xdriver::HaveDisplay()) GTEST_SKIP() << "no X display";
    LocalHttpServer server;
    server.Server().Get("/tip.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kTipPage, "text/html");
    });
    ASSERT_TRUE(server.Start());
    const std::string site = "http://" + server.Address();

    // What is dragged onto the page: a picture of the site, a file.
    for (const std::string& uri : {site + "/pictures/chair.png", std::string("file:///tmp/chair.png")}) {
        SCOPED_TRACE(uri);
        WindowCreateInfo info;
        info.caption = "Frame";
        // The frame spans x from 40 to 360 and the drag source is placed at 420, so the two
        // windows do not cover each other and the pointer reaches the one that is meant.
        info.x = 40;
        info.y = 40;
        info.width = 320;
        info.height = 220;
        info.show = ShowState::Normal;
        const WindowHandle frame = CreateWindow(info);
        RefPtr<IKVRPagepane> pane;
        ASSERT_EQ(KVRPagepane::MakeFactory()->CreateInstance(
                      IKVRPagepane::kIid, reinterpret_cast<void**>(pane.OutParam())),
                  S_OK);
        RefPtr<IWindowedObject> windowed;
        pane->QueryInterface(IWindowedObject::kIid, reinterpret_cast<void**>(windowed.OutParam()));
        WindowHandle paneWindow = kNoWindow;
        ASSERT_EQ(windowed->CreateObjectWindow(frame, 300, 200, &paneWindow), S_OK);
        ScopedBstr url((site + "/tip.html").c_str());
        BSTR address = url.Get();
        ASSERT_EQ(pane->GoToWebpage(&address), S_OK);
        // The caption shows that the page has loaded, and the search for the window "Tip" below
        // needs it.
        ASSERT_TRUE(xdriver::PumpUntil([&] { return GetWindowText(frame) == "Tip"; }, 90000))
            << GetWindowText(frame);

        // Another program's window that drags the address, as the directory and a file
        // manager do; what the drag came to is told when it ends.
        GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(source), "Drag source");
        gtk_window_set_default_size(GTK_WINDOW(source), 120, 80);
        gtk_window_move(GTK_WINDOW(source), 420, 40);
        // A label has no X window of its own to receive button presses; the event box gives it
        // one.
        GtkWidget* box = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
        gtk_container_add(GTK_CONTAINER(source), box);
        GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
        // Lines of a text/uri-list end in CR LF. The handler below gets a pointer to this string,
        // so it must live as long as the drag source can ask for the data.
        const std::string uriList = uri + "\r\n";
        // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast; it
        // can capture nothing, so the string comes in as the user data.
        g_signal_connect(box, "drag-data-get",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* selection,
                                        guint, guint, gpointer p) {
                             const auto* text = static_cast<const std::string*>(p);
                             gtk_selection_data_set(selection,
                                                    gtk_selection_data_get_target(selection), 8,
                                                    reinterpret_cast<const guchar*>(text->data()),
                                                    gint(text->size()));
                         }),
                         const_cast<std::string*>(&uriList));
        // GTK reports a failed drag before it reports the end, so `refused` is settled once
        // `ended` is set.
        struct Ending {
            bool ended = false;
            bool refused = false;
        } ending;
        g_signal_connect(box, "drag-failed",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult, gpointer p) {
                             static_cast<Ending*>(p)->refused = true;
                             // TRUE tells GTK that the failure has been dealt with, so it leaves
                             // out its own animation for a failed drag.
                             return gboolean(TRUE);
                         }),
                         &ending);
        g_signal_connect(box, "drag-end",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer p) {
                             static_cast<Ending*>(p)->ended = true;
                         }),
                         &ending);
        gtk_widget_show_all(source);
        const unsigned long to = xdriver::FindWindow("Tip");
        const unsigned long from = xdriver::FindWindow("Drag source");
        ASSERT_NE(to, 0u);
        ASSERT_NE(from, 0u);
        // Gives the new source window time to appear before the pointer goes to it.
        xdriver::PumpFor(200);
        xdriver::MoveTo(from, 60, 40);
        xdriver::Run("xdotool mousedown 1");
        // GTK starts a drag only after the pointer has moved some way with the button held. The
        // eight steps go from (60, 40) to (20, 56), still inside the source, and the pumping lets
        // it handle each move.
        for (int step = 1; step <= 8; ++step) {
            xdriver::MoveTo(from, 60 - step * 5, 40 + step * 2);
            xdriver::PumpFor(30);
        }
        // Several moves over the page, from x 200 down to 140, give both sides time to exchange
        // their drag messages before the button is released.
        for (int step = 0; step <= 6; ++step) {
            xdriver::MoveTo(to, 200 - step * 10, 100);
            xdriver::PumpFor(40);
        }
        xdriver::Run("xdotool mouseup 1");
        // Stops here if the drag has not ended, because `refused` says nothing before that.
        ASSERT_TRUE(xdriver::PumpUntil([&] { return ending.ended; }, 10000)) << "the drag went on";
        EXPECT_TRUE(ending.refused) << "the page took the drop";
        // The page stays: its function answers, and it still has its title.
        EXPECT_EQ(CallPageFunction(paneWindow, "stillHere"), PageScriptCall::Called);
        EXPECT_EQ(GetWindowText(frame), "Tip");
        // The handlers hold pointers to `ending` and `uriList`, so the source must go before this
        // round's locals do.
        gtk_widget_destroy(source);
        DestroyWindow(frame);
        windowed.Reset();
        pane.Reset();
        // Lets the closing of the windows be handled before the next round looks for windows with
        // the same titles.
        xdriver::PumpFor(100);
    }
}

}  // namespace
