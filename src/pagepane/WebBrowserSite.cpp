/*
 * Hosts a browser inside a window and answers its questions about window, script object and
 * display flags. Create connects browser, site and event sink, then starts the first page; Destroy
 * takes these links apart. The browser's events reach the sink's Invoke, which passes title
 * changes and close requests on to the site, and the site applies them to the parent of its host
 * window. Browser and site refer to each other, so Destroy has to run for the pair to be let go.
 */
#include "pagepane/WebBrowserSite.h"

#include <utility>

using platform::HRESULT;

// --- Event sink -----------------------------------------------------------------------

HRESULT WebBrowserEventSink::QueryInterface(const platform::Guid& iid, void** out) {
    if (!out) return platform::E_POINTER;
    if (iid == platform::IUnknown::kIid || iid == platform::IDispatch::kIid) {
        AddRef();
        *out = static_cast<platform::IDispatch*>(this);
        return platform::S_OK;
    }
    *out = nullptr;
    return platform::E_NOINTERFACE;
}

uint32_t WebBrowserEventSink::Release() {
    const uint32_t left = refs_.Decrement();
    if (left == 0) delete this;
    return left;
}

HRESULT WebBrowserEventSink::GetTypeInfoCount(uint32_t*) {
    return platform::E_NOTIMPL;
}

HRESULT WebBrowserEventSink::GetTypeInfo(uint32_t, platform::IUnknown**) {
    return platform::E_NOTIMPL;
}

HRESULT WebBrowserEventSink::GetIDsOfNames(const char16_t* const*, uint32_t, platform::DISPID*) {
    return platform::DISP_E_UNKNOWNNAME;
}

HRESULT WebBrowserEventSink::Invoke(platform::DISPID member, uint16_t, platform::DISPPARAMS* params,
                                    platform::VARIANT*) {
    // Events that arrive after the sink was detached are accepted and ignored.
    if (!site_) return platform::S_OK;
    // The site may be shut down and released by what the event sets off (a close
    // destroys the window that holds it): keep it for the call.
    platform::RefPtr<WebBrowserSite> site = platform::RefPtr<WebBrowserSite>::Adopt(site_);
    // Adopt adds no reference, so this one pays for the release when the local pointer goes out of
    // scope. The calls below use the local, which stays valid if the sink is detached meanwhile.
    site_->AddRef();
    switch (member) {
        case platform::DISPID_TITLECHANGE:
            // The title is the only argument; anything else is not a title.
            if (params && params->args && params->argCount >= 1) {
                // Dispatch arguments are stored last first, so the first argument sits at the
                // highest index: 0 when one is given, 2 when three are.
                const platform::VARIANT& title = params->args[params->argCount - 1];
                if (title.type == platform::VariantType::Bstr) site->OnTitleChange(title.bstrValue);
            }
            break;
        case platform::DISPID_WINDOWCLOSING:
            site->OnWindowClosing();
            break;
        default:
            break;
    }
    return platform::S_OK;
}

// --- Site -----------------------------------------------------------------------------

WebBrowserSite::~WebBrowserSite() {
    // The browser may hold its own reference to the sink, which can then outlive the site.
    if (sink_) sink_->Detach();
}

HRESULT WebBrowserSite::QueryInterface(const platform::Guid& iid, void** out) {
    if (!out) return platform::E_POINTER;
    if (iid == platform::IUnknown::kIid || iid == platform::IWebViewSite::kIid) {
        AddRef();
        *out = static_cast<platform::IWebViewSite*>(this);
        return platform::S_OK;
    }
    *out = nullptr;
    return platform::E_NOINTERFACE;
}

uint32_t WebBrowserSite::Release() {
    const uint32_t left = refs_.Decrement();
    if (left == 0) delete this;
    return left;
}

HRESULT WebBrowserSite::Create(const char* url, platform::WindowHandle host) {
    host_ = host;
    platform::RefPtr<platform::IWebView> browser;
    if (platform::Failed(
            platform::CreateWebView(reinterpret_cast<platform::IWebView**>(browser.OutParam()))) ||
        !browser)
        return platform::E_FAIL;
    browser_ = browser;
    // Set before activation, so a browser that asks for its window or host flags while it
    // activates gets an answer.
    browser_->SetClientSite(this);
    browser_->Activate(host_, platform::GetClientRect(host_));

    sink_ = platform::RefPtr<WebBrowserEventSink>::Adopt(new WebBrowserEventSink(this));
    // A cookie of 0 stands for no connection, and Destroy then skips Unadvise. Connecting before
    // Navigate lets the first page's events arrive.
    if (platform::Failed(browser_->Advise(sink_.Get(), &cookie_))) cookie_ = 0;
    return Navigate(platform::BstrFromUtf8(url ? url : ""));
}

// Clears each link as it is undone, so a second call finds nothing left to do. The sink is
// detached before its reference is dropped, since others may still hold it.
void WebBrowserSite::Destroy() {
    if (browser_) {
        browser_->Close();
        browser_->SetClientSite(nullptr);
        if (cookie_ != 0) browser_->Unadvise(cookie_);
        browser_->Deactivate();
    }
    cookie_ = 0;
    if (sink_) {
        sink_->Detach();
        sink_.Reset();
    }
    browser_.Reset();
    external_.Reset();
}

// Takes ownership of the string, which is freed on return even when there is no browser.
HRESULT WebBrowserSite::Navigate(platform::BSTR url) {
    platform::ScopedBstr owned(url);
    if (!browser_) return platform::S_OK;
    return browser_->Navigate(owned.Get());
}

void WebBrowserSite::SetRect(const platform::Rect& rect) {
    rect_ = rect;
    if (browser_) browser_->SetObjectRects(rect, rect);
    // Uses right and bottom as width and height, so the rectangle must start at 0, 0.
    platform::SetClientSize(host_, rect.right, rect.bottom);
}

void WebBrowserSite::SetExternal(platform::IDispatch* external) {
    if (!external) return;
    // Counted before the old pointer is replaced, so setting the same object again cannot drop its
    // last reference.
    external->AddRef();
    external_ = platform::RefPtr<platform::IDispatch>::Adopt(external);
}

HRESULT WebBrowserSite::TranslateAccelerator(const platform::Message* message) {
    if (!browser_) return platform::E_FAIL;
    // The browser's own answer is dropped; failure here only means there is no browser.
    browser_->TranslateAccelerator(message);
    return platform::S_OK;
}

void WebBrowserSite::OnTitleChange(const char16_t* title) {
    const platform::WindowHandle parent = platform::GetParent(host_);
    if (parent != platform::kNoWindow)
        platform::SetWindowText(parent, CaptionFromTitle(title, kMaxCaptionLength));
}

void WebBrowserSite::OnWindowClosing() {
    // Posted: the page's event comes on the display's thread, and a window of another
    // thread may need that thread to close (its page goes with it).
    const platform::WindowHandle parent = platform::GetParent(host_);
    if (parent != platform::kNoWindow) platform::PostMessage(parent, platform::WM_CLOSE);
}

HRESULT WebBrowserSite::GetWindow(platform::WindowHandle* out) {
    if (!out) return platform::E_POINTER;
    if (!platform::IsWindow(host_)) {
        *out = platform::kNoWindow;
        return platform::S_FALSE;
    }
    *out = host_;
    return platform::S_OK;
}

HRESULT WebBrowserSite::GetExternal(platform::IDispatch** out) {
    if (!out) return platform::E_POINTER;
    *out = external_.Get();
    // The caller gets a reference of its own to release. With no object set it gets null and still
    // S_OK.
    if (*out) (*out)->AddRef();
    return platform::S_OK;
}

HRESULT WebBrowserSite::GetHostInfo(uint32_t* flags) {
    if (!flags) return platform::E_POINTER;
    *flags = platform::kWebHostNoScrollBars;
    return platform::S_OK;
}

// Cuts the title after maxCharacters characters, never inside a multi-byte UTF-8 sequence. With a
// limit of 2, a title of one-, two- and one-byte characters is cut at byte 3, where the third
// character starts. A title of exactly the limit comes back whole.
std::string CaptionFromTitle(const char16_t* title, size_t maxCharacters) {
    const std::string text = platform::Utf8FromBstr(title);
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Each character starts with a byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == maxCharacters)
            return text.substr(0, i);
    }
    return text;
}
