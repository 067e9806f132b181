// The web view on the display: WebKitGTK inside the host window's client area. Page
// script reaches the holder's external object as window.external (each call answers a
// promise of the member's result), the page's events go to the advised sinks, and the
// page's global functions can be called through the layer's page-script service.

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../Display.h"
#include "GtkInternal.h"
#include "platform/GLContext.h"
#include "platform/PageScript.h"
#include "platform/WebView.h"

namespace platform::display {
namespace {

// Both names are written out again in kExternalScript and in the signal details in Make; a change
// here must be made in all three places, or the page's calls reach nobody.
constexpr char kHandler[] = "kivoraExternal";
constexpr char kCloseHandler[] = "kivoraClose";

// window.external: any member is a function that hands its name and arguments over.
constexpr char kExternalScript[] = R"JS(
(function () {
  // A page that closes its window asks the window that shows it, which closes, as the
  // system's browser does whatever the page's history: the browser would refuse a window
  // that script did not open.
  const closer = window.webkit && window.webkit.messageHandlers &&
                 window.webkit.messageHandlers.kivoraClose;
  if (closer) window.close = function () { closer.postMessage(null); };
  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.kivoraExternal;
  if (!handler) return;
  const external = new Proxy({}, {
    get: function (target, name) {
      if (typeof name !== 'string' || name === 'then') return undefined;
      return function () {
        return handler.postMessage({name: name, args: Array.prototype.slice.call(arguments)});
      };
    }
  });
  try {
    Object.defineProperty(window, 'external', {value: external, configurable: true});
  } catch (e) {
    window.external = external;
  }
})();
)JS";

// Undefined, null and a missing value leave the variant as InitVariant set it. The caller clears
// the result, which may own a string.
void ToVariant(JSCValue* value, VARIANT* out) {
    InitVariant(out);
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return;
    if (jsc_value_is_boolean(value)) {
        SetVariantBool(out, jsc_value_to_boolean(value));
    } else if (jsc_value_is_number(value)) {
        const double number = jsc_value_to_double(value);
        // Whole numbers within 32 bits travel as integers, the rest as doubles: 3.0 becomes Int32
        // 3, while 3.5 and 3000000000 stay Double. NaN and the infinities fail isfinite, so they
        // never reach the integer cast.
        if (std::isfinite(number) && number == std::floor(number) && number >= -2147483648.0 &&
            number <= 2147483647.0)
            SetVariantInt32(out, static_cast<int32_t>(number));
        else
            SetVariantDouble(out, number);
    } else {
        // Strings, and also objects and arrays, go over as their script text; a plain object reads
        // "[object Object]". A conversion that yields no text becomes an empty string.
        gchar* text = jsc_value_to_string(value);
        SetVariantUtf8(out, text ? text : "");
        g_free(text);
    }
}

// The new value belongs to the caller, who must unref it. An Int64 goes through a double, since
// script numbers are doubles, so beyond 2^53 it may be rounded. Types without a case become
// undefined.
JSCValue* FromVariant(JSCContext* context, const VARIANT& v) {
    switch (v.type) {
        case VariantType::Bool:
            return jsc_value_new_boolean(context, v.boolValue);
        case VariantType::Int16:
            return jsc_value_new_number(context, v.shortValue);
        case VariantType::Int32:
            return jsc_value_new_number(context, v.intValue);
        case VariantType::Int64:
            return jsc_value_new_number(context, static_cast<double>(v.int64Value));
        case VariantType::Double:
            return jsc_value_new_number(context, v.doubleValue);
        case VariantType::Bstr:
            return jsc_value_new_string(context, Utf8FromBstr(v.bstrValue).c_str());
        default:
            return jsc_value_new_undefined(context);
    }
}

// The name is pasted into script text by CallFunction, so only a plain identifier passes:
// "refresh" does, while "a.b", "f()" and "1st" do not. The cast to unsigned char is needed because
// isalnum is undefined for negative values.
bool IsScriptName(const std::string& name) {
    if (name.empty() || name.size() > 200 || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    });
}

class GtkWebView;

// The page shown in the view, as the page-script service reaches it.
class ViewPageScript final : public PageScript {
public:
    // The weak pointer makes GObject set view_ to null when the view is finalized, as this object
    // is shared and may outlive it. GObject keeps the address of view_, so the object must stay
    // where it was built.
    explicit ViewPageScript(WebKitWebView* view) : view_(view) {
        g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    }
    // Without this GObject would later write null into freed memory. A null view_ means the view
    // went first and the registration with it.
    ~ViewPageScript() override {
        if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    }
    bool CallFunction(const std::string& name) override;

private:
    WebKitWebView* view_;
};

// Evaluates a small script in the page and waits up to five seconds for its answer. True means the
// function exists and returned; a refused name, a missing function, a function that throws, a view
// already gone and a timeout all give false. After a timeout the function may still run in the
// page.
bool ViewPageScript::CallFunction(const std::string& name) {
    if (!IsScriptName(name)) return false;
    bool called = false;
    RunOnUiAndWait([&] {
        if (!view_) return;
        // Shared by this call and the completion callback, because the callback may come after the
        // call has given up and its frame is gone.
        struct Wait {
            ModalLoop loop;
            bool done = false;
            bool called = false;
        };
        auto wait = std::make_shared<Wait>();
        // For "refresh" this reads (typeof refresh === 'function') ? (refresh(), true) : false, so
        // the function's own result is dropped and the answer is always a boolean.
        const std::string script = "(typeof " + name + " === 'function') ? (" + name +
                                   "(), true) : false";
        // The callback takes a plain pointer, so its share of the state travels in a heap copy
        // that the callback deletes.
        auto* keep = new std::shared_ptr<Wait>(wait);
        webkit_web_view_evaluate_javascript(
            view_, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* object, GAsyncResult* result, gpointer p) {
                // Deletes the heap copy however the callback ends; the Wait itself lives on while
                // the waiting call holds it.
                std::unique_ptr<std::shared_ptr<Wait>> w(static_cast<std::shared_ptr<Wait>*>(p));
                // A script that throws gives a null value here, which counts as not called.
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(object), result, nullptr);
                (*w)->called = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
                if (value) g_object_unref(value);
                (*w)->done = true;
                (*w)->loop.End(0);
            },
            keep);
        // The answer comes from the page's process: wait for it in a modal loop, so that
        // the UI thread's work goes on meanwhile.
        const guint timeout = g_timeout_add(
            5000,
            [](gpointer p) -> gboolean {
                // Ends the loop with done still false, which is how the code below tells a timeout
                // from an answer.
                static_cast<Wait*>(p)->loop.End(-1);
                return G_SOURCE_REMOVE;
            },
            wait.get());
        if (!wait->done) wait->loop.Run();
        if (!wait->done) {
            // Gave up: the callback still owns its reference and finds the loop ended.
        } else {
            // The timer holds a bare pointer to the Wait, so it must go before the Wait can be
            // freed. After a timeout it has already removed itself.
            g_source_remove(timeout);
        }
        if (!wait->done) return;
        called = wait->called;
    });
    return called;
}

// A reference-counted web view whose widget comes late: Activate or Navigate makes it, whichever
// runs first, and Drop takes it down. The interface methods carry their widget work to the UI
// thread with RunOnUiAndWait, while the site and the sinks are guarded by mutex_ instead. Page
// signals arrive with a bare pointer to this object, so Drop must disconnect them before the
// object goes.
class GtkWebView final : public IWebView {
public:
    GtkWebView() = default;

    // Both interfaces answer with the same pointer, which carries a new reference the caller must
    // release.
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IUnknown::kIid || iid == IWebView::kIid) {
            AddRef();
            *out = static_cast<IWebView*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs_.Increment(); }
    // The last release deletes the object, so it must live on the heap; the private destructor
    // keeps others from deleting it directly.
    uint32_t Release() override {
        const uint32_t left = refs_.Decrement();
        if (left == 0) delete this;
        return left;
    }

    HRESULT SetClientSite(IWebViewSite* site) override {
        std::lock_guard<std::mutex> hold(mutex_);
        // Adopt takes over a reference without adding one, so the comma expression adds it first.
        // A null site clears the old one.
        site_ = site ? RefPtr<IWebViewSite>::Adopt((site->AddRef(), site)) : RefPtr<IWebViewSite>();
        return S_OK;
    }

    // Puts the view into the host's client area, shows it and gives it the keyboard. It can be
    // called again to move the view to another host; a window without a client area gives E_FAIL
    // and leaves the view as it was.
    HRESULT Activate(WindowHandle host, const Rect& position) override {
        if (!IsWindow(host)) return E_INVALIDARG;
        HRESULT hr = S_OK;
        RunOnUiAndWait([&] {
            GtkWidget* area = AreaOf(host);
            if (!area) {
                hr = E_FAIL;
                return;
            }
            // Navigate may have made the view already, with a page loading in it while it had no
            // host.
            if (!view_) Make();
            if (host_ != host || !gtk_widget_get_parent(GTK_WIDGET(view_))) {
                // A widget can have one parent only. Removing it drops the container's reference,
                // and the one taken in Make keeps the view and its page alive until it is put into
                // the new area.
                if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_)))
                    gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
                gtk_fixed_put(GTK_FIXED(area), GTK_WIDGET(view_), position.left, position.top);
            }
            host_ = host;
            Place(position);
            gtk_widget_show(GTK_WIDGET(view_));
            gtk_widget_grab_focus(GTK_WIDGET(view_));
            script_ = std::make_shared<ViewPageScript>(view_);
            // From here the page-script service finds this page by its host window; Drop withdraws
            // it under the same handle.
            SetPageScript(host_, script_);
        });
        return hr;
    }

    // The second rectangle is ignored. Without a view there is nothing to place, and the call
    // still succeeds.
    HRESULT SetObjectRects(const Rect& position, const Rect&) override {
        RunOnUiAndWait([&] {
            if (view_) Place(position);
        });
        return S_OK;
    }

    HRESULT Advise(IDispatch* sink, uint32_t* cookie) override {
        if (!sink || !cookie) return E_POINTER;
        std::lock_guard<std::mutex> hold(mutex_);
        sink->AddRef();
        // Cookies count up from 1. The AddRef above is the reference the list adopts and gives
        // back when the sink is removed.
        sinks_.push_back({++lastCookie_, RefPtr<IDispatch>::Adopt(sink)});
        *cookie = lastCookie_;
        return S_OK;
    }

    HRESULT Unadvise(uint32_t cookie) override {
        // Declared before the lock, so it is destroyed after the mutex is released: a sink whose
        // last reference goes here may call back into this object without a deadlock.
        RefPtr<IDispatch> gone;
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = std::find_if(sinks_.begin(), sinks_.end(),
                               [&](const Sink& s) { return s.cookie == cookie; });
        if (it == sinks_.end()) return E_INVALIDARG;
        gone = std::move(it->sink);
        sinks_.erase(it);
        return S_OK;
    }

    // Only starts the load: success says that it was asked for, not that the page arrived. OnLoad
    // reports the end of loading to the sinks.
    HRESULT Navigate(const char16_t* url) override {
        if (BstrLength(url) == 0) return E_INVALIDARG;
        const std::string address = Utf8FromBstr(url);
        RunOnUiAndWait([&] {
            if (!view_) Make();
            webkit_web_view_load_uri(view_, address.c_str());
        });
        return S_OK;
    }

    HRESULT GetLocationURL(BSTR* out) override {
        if (!out) return E_POINTER;
        std::string address;
        // The address belongs to the view and may change with the next load, so it is copied while
        // still on the UI thread. Without a view the answer is an empty string.
        RunOnUiAndWait([&] {
            const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
            address = uri ? uri : "";
        });
        *out = BstrFromUtf8(address);
        return S_OK;
    }

    HRESULT TranslateAccelerator(const Message*) override {
        // The page has the keyboard through GTK itself: nothing is left to offer it.
        return S_FALSE;
    }

    HRESULT Close() override {
        RunOnUiAndWait([&] {
            if (view_) webkit_web_view_stop_loading(view_);
            Drop();
        });
        return S_OK;
    }

    // Differs from Close only in not stopping the load first. A later Activate or Navigate makes a
    // new view, without the old page; the site and the sinks stay.
    HRESULT Deactivate() override {
        RunOnUiAndWait([&] { Drop(); });
        return S_OK;
    }

private:
    // The signal handlers hold a bare pointer to this object, so the view must be dropped before
    // the members go. After Close or Deactivate, Drop finds nothing left to do.
    ~GtkWebView() override {
        RunOnUiAndWait([&] { Drop(); });
    }

    struct Sink {
        uint32_t cookie;
        RefPtr<IDispatch> sink;
    };

    // Builds the content manager first and the view from it, so that the script and both message
    // handlers are in place before any page loads.
    void Make() {
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // Injected at document start, before the page's own scripts run, so they find
        // window.external from their first line. Only the top frame gets it; pages in inner frames
        // don't.
        WebKitUserScript* script = webkit_user_script_new(
            kExternalScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        // The variant with a reply is what makes postMessage answer a promise of the member's
        // result. The close handler below needs no answer and uses the plain one.
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler,
                                                                               nullptr);
        g_signal_connect(content, "script-message-with-reply-received::kivoraExternal",
                         G_CALLBACK(OnExternalCall), this);
        webkit_user_content_manager_register_script_message_handler(content, kCloseHandler);
        g_signal_connect(content, "script-message-received::kivoraClose",
                         G_CALLBACK(OnCloseCall), this);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
        // The view holds its own reference to the manager, so the pointer kept in content_ is
        // borrowed and good only while the view lives.
        g_object_unref(content);
        // WebKit's accelerated compositing draws nothing on a software OpenGL (a virtual
        // X server): pages are composited on the CPU unless the machine's OpenGL is real.
        PixelFormatDescription format;
        if (!DescribePixelFormat(1, &format) || format.generic) {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            webkit_settings_set_hardware_acceleration_policy(
                webkit_web_view_get_settings(view_), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        // A new widget has a floating reference that the first container would take. Sinking it
        // makes it ours, so the view survives a change of host; Drop gives it back.
        g_object_ref_sink(view_);
        content_ = content;
        g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitle), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoad), this);
        g_signal_connect(view_, "close", G_CALLBACK(OnClose), this);
        g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
        g_signal_connect(view_, "drag-begin", G_CALLBACK(OnDragBegin), this);
        // The program's pages take no drops: none of them handles one, and the browser
        // would open what is dropped in place of the page (a picture dragged out of the
        // directory over a tip, a file). The view answers every drag that comes over it
        // that nothing may be dropped there, before the browser hears of it.
        g_signal_connect(view_, "drag-motion", G_CALLBACK(RefuseDragMotion), nullptr);
        // These handlers get no object pointer, so Drop's disconnect by data passes them over;
        // they go with the widget.
        g_signal_connect(view_, "drag-leave", G_CALLBACK(RefuseDragLeave), nullptr);
        g_signal_connect(view_, "drag-drop", G_CALLBACK(RefuseDrop), nullptr);
    }

    // Requires a view. It is moved only inside a GtkFixed, but the size is always set. GTK reads a
    // request of -1 as unset, so each side is at least 1: left 10 and right 210 ask for 200, while
    // an empty or reversed rectangle asks for 1.
    void Place(const Rect& position) {
        GtkWidget* widget = GTK_WIDGET(view_);
        if (GtkWidget* parent = gtk_widget_get_parent(widget); parent && GTK_IS_FIXED(parent))
            gtk_fixed_move(GTK_FIXED(parent), widget, position.left, position.top);
        gtk_widget_set_size_request(widget, std::max(1, position.right - position.left),
                                    std::max(1, position.bottom - position.top));
    }

    // Takes the view down in an order that matters: the page script is withdrawn while host_ still
    // names its window, then the handlers are disconnected, then the widget is destroyed. A second
    // call returns at the null view_, so Close, Deactivate and the destructor may follow one
    // another.
    void Drop() {
        if (script_ && host_ != kNoWindow) SetPageScript(host_, nullptr);
        script_.reset();
        if (!view_) return;
        // Must come before the destroy, so that no signal raised while the widget goes reaches
        // this object.
        g_signal_handlers_disconnect_by_data(view_, this);
        if (content_) g_signal_handlers_disconnect_by_data(content_, this);
        gtk_widget_destroy(GTK_WIDGET(view_));
        g_object_unref(view_);
        view_ = nullptr;
        content_ = nullptr;
        host_ = kNoWindow;
    }

    // Sends one event to each advised sink and then clears the arguments, which it owns. What a
    // sink returns is ignored.
    void Fire(DISPID event, std::vector<VARIANT> args) {
        // Keeps this object alive while the sinks run, since one of them may release the last
        // outside reference. Adopt adds no count, so the AddRef on the next line belongs to it.
        RefPtr<IWebView> self = RefPtr<IWebView>::Adopt(this);
        AddRef();
        // The sinks are called from a copy with the mutex free, so a handler may advise or
        // unadvise. One that is removed meanwhile still gets this event.
        std::vector<RefPtr<IDispatch>> sinks;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            for (const Sink& s : sinks_) sinks.push_back(s.sink);
        }
        DISPPARAMS params;
        params.args = args.data();
        params.argCount = static_cast<uint32_t>(args.size());
        for (auto& sink : sinks) sink->Invoke(event, DISPATCH_METHOD, &params, nullptr);
        for (VARIANT& v : args) ClearVariant(&v);
    }

    // A page without a title is reported with an empty string.
    static void OnTitle(WebKitWebView* view, GParamSpec*, gpointer p) {
        const gchar* title = webkit_web_view_get_title(view);
        std::vector<VARIANT> args(1);
        SetVariantUtf8(&args[0], title ? title : "");
        static_cast<GtkWebView*>(p)->Fire(DISPID_TITLECHANGE, std::move(args));
    }

    static void OnLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer p) {
        // The earlier stages of a load are not passed on. WebKit reports this last one after a
        // failed load as well, so the event alone doesn't prove that the page arrived.
        if (event != WEBKIT_LOAD_FINISHED) return;
        const gchar* uri = webkit_web_view_get_uri(view);
        std::vector<VARIANT> args(1);
        SetVariantUtf8(&args[0], uri ? uri : "");
        static_cast<GtkWebView*>(p)->Fire(DISPID_NAVIGATECOMPLETE2, std::move(args));
    }

    static void OnClose(WebKitWebView*, gpointer p) {
        // The arguments stand last first, so the cancel flag comes before the child flag. It is
        // passed by value and not read afterwards, so a sink can't stop the close through it.
        std::vector<VARIANT> args(2);
        SetVariantBool(&args[0], false);  // cancel
        SetVariantBool(&args[1], false);  // not a child window
        static_cast<GtkWebView*>(p)->Fire(DISPID_WINDOWCLOSING, std::move(args));
    }

    // The page's window.close, replaced by kExternalScript, ends up here. OnClose is given a null
    // view, so it must go on not using that parameter.
    static void OnCloseCall(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer p) {
        OnClose(nullptr, p);
    }

    // A page asking for a new window (a link with a target, window.open) gets its page
    // shown here instead.
    static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        if (request) webkit_web_view_load_request(view, request);
        // Null tells WebKit that no new view was made, so a window.open in the page gets no window
        // back.
        return nullptr;
    }

    static gboolean RefuseDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                     gpointer) {
        // Action 0 tells the drag's source that nothing may be dropped here; TRUE ends the signal
        // before the browser's own handler.
        gdk_drag_status(context, GdkDragAction(0), time);
        return TRUE;
    }

    static void RefuseDragLeave(GtkWidget* widget, GdkDragContext*, guint, gpointer) {
        // This signal has no return value to end it with, so the emission is stopped by name; the
        // browser never heard of the drag's motion and doesn't hear of its end.
        g_signal_stop_emission_by_name(widget, "drag-leave");
    }

    static gboolean RefuseDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                               gpointer) {
        // The drag still has to be finished, or its source would go on waiting. The two FALSE
        // values say that the drop failed and that the source must keep its data.
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }

    // Records the page's address as the drag begins, so that a drop target can learn where the
    // drag came from.
    static void OnDragBegin(GtkWidget* widget, GdkDragContext*, gpointer) {
        const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget));
        SetDragSourceUrl(uri ? uri : "");
    }

    // Serves one call of a window.external member: the name is looked up on the holder's object,
    // the arguments are turned into variants, the member is invoked and its result settles the
    // page's promise. Each path must send exactly one reply and return TRUE, or the promise would
    // stay open.
    static gboolean OnExternalCall(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer p) {
        auto* self = static_cast<GtkWebView*>(p);
        JSCContext* context = jsc_value_get_context(message);
        RefPtr<IDispatch> external;
        {
            // The lock covers only the fetch of the object. The member runs later with the mutex
            // free, so it may call SetClientSite or Advise itself.
            std::lock_guard<std::mutex> hold(self->mutex_);
            if (self->site_) self->site_->GetExternal(reinterpret_cast<IDispatch**>(external.OutParam()));
        }
        JSCValue* nameValue = jsc_value_is_object(message)
                                  ? jsc_value_object_get_property(message, "name")
                                  : nullptr;
        gchar* name = nameValue && jsc_value_is_string(nameValue) ? jsc_value_to_string(nameValue)
                                                                  : nullptr;
        if (nameValue) g_object_unref(nameValue);
        // Refuses the call when there is no site or the site gives no object, when the name is not
        // a string, and when it is longer than 256 bytes. g_free accepts the null name.
        if (!external || !name || std::strlen(name) > 256) {
            g_free(name);
            webkit_script_message_reply_return_error_message(reply, "no external object");
            return TRUE;
        }
        // Arguments arrive in call order; a dispatch call takes them last first.
        std::vector<VARIANT> args;
        JSCValue* list = jsc_value_object_get_property(message, "args");
        if (list && jsc_value_is_array(list)) {
            JSCValue* lengthValue = jsc_value_object_get_property(list, "length");
            const double length = jsc_value_to_double(lengthValue);
            g_object_unref(lengthValue);
            // A negative or NaN length fails the comparisons and gives 0, as does one above 64;
            // the member is then called without arguments.
            const int count = length > 0 && length <= 64 ? static_cast<int>(length) : 0;
            args.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                JSCValue* item = jsc_value_object_get_property_at_index(list, static_cast<guint>(i));
                // With three arguments, the first (i = 0) goes to args[2] and the last (i = 2) to
                // args[0].
                ToVariant(item, &args[static_cast<size_t>(count - 1 - i)]);
                g_object_unref(item);
            }
        }
        if (list) g_object_unref(list);
        ScopedBstr member(name);
        g_free(name);
        // Points into member's text, so member must live until GetIDsOfNames returns.
        const char16_t* names[] = {member.Get()};
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr = external->GetIDsOfNames(names, 1, &id);
        VARIANT result;
        InitVariant(&result);
        if (Succeeded(hr)) {
            DISPPARAMS params;
            params.args = args.data();
            params.argCount = static_cast<uint32_t>(args.size());
            hr = external->Invoke(id, DISPATCH_METHOD, &params, &result);
        }
        // The arguments may own strings and are cleared whether or not the member was found and
        // invoked.
        for (VARIANT& v : args) ClearVariant(&v);
        if (Succeeded(hr)) {
            // The answer is built before result is cleared, because a string result is still read
            // from it here.
            JSCValue* answer = FromVariant(context, result);
            webkit_script_message_reply_return_value(reply, answer);
            g_object_unref(answer);
        } else {
            webkit_script_message_reply_return_error_message(reply, "the member failed");
        }
        ClearVariant(&result);
        return TRUE;
    }

    RefCount refs_;
    // Guards site_, sinks_ and lastCookie_; the members below them belong to the UI thread's work.
    std::mutex mutex_;
    RefPtr<IWebViewSite> site_;
    std::vector<Sink> sinks_;
    uint32_t lastCookie_ = 0;
    WebKitWebView* view_ = nullptr;  // UI thread only
    WebKitUserContentManager* content_ = nullptr;
    // The window whose client area holds the view and under which script_ is registered; kNoWindow
    // until Activate.
    WindowHandle host_ = kNoWindow;
    std::shared_ptr<ViewPageScript> script_;
};

}  // namespace

HRESULT MakeWebView(IWebView** out) {
    if (!out) return E_POINTER;
    // Comes before the object exists, as its methods hand their work to the UI thread. No widget
    // is made yet.
    AdoptUiThread();
    *out = new GtkWebView;
    return S_OK;
}

}  // namespace platform::display
