/*
 * Runs a COM control whose window is filled by a web browser. WindowProc builds the browser site
 * when the window is created, resizes it with the window and shuts it down when the window goes.
 * Script calls come through Invoke, which checks the arguments and passes them to the same methods
 * a direct caller uses; these hand the work to the site. Without a site, before WM_CREATE or after
 * WM_DESTROY, they do nothing and still answer S_OK.
 */
#include "pagepane/KVRPagepane.h"

#include <atomic>
#include <new>

using platform::HRESULT;

namespace {

std::atomic<int> liveObjects{0};

const platform::DispatchName kMembers[] = {
    {"GoToWebpage", IKVRPagepane::kDispidGoToWebpage},
    {"External", IKVRPagepane::kDispidExternal},
    {"RunAccel", IKVRPagepane::kDispidRunAccel},
};

// Tells whether a message is a parent notification sent back to the control, by taking the base
// off and looking at the original number. For example, kReflectedBase + 0x0135 leaves 0x0135,
// which falls in the colour range and gives true.
bool IsReflectedNotification(uint32_t message) {
    if (message < KVRPagepane::kReflectedBase) return false;
    switch (message - KVRPagepane::kReflectedBase) {
        case platform::WM_COMMAND:
        case platform::WM_NOTIFY:
        case platform::WM_PARENTNOTIFY:
        case platform::WM_DRAWITEM:
        case 0x002C:  // measure item
        case 0x002D:  // delete item
        case 0x002E:  // virtual key to item
        case 0x002F:  // character to item
        case 0x0039:  // compare item
        case platform::WM_HSCROLL:
        case platform::WM_VSCROLL:
            return true;
        default:
            // The colour messages of child controls (0x0132 to 0x0138).
            return message - KVRPagepane::kReflectedBase >= 0x0132 &&
                   message - KVRPagepane::kReflectedBase <= 0x0138;
    }
}

}  // namespace

KVRPagepane::KVRPagepane() {
    ++liveObjects;
}

// Destroying the window sends its last messages to WindowProc, which still needs the members, so
// it is done here in the body while they exist.
KVRPagepane::~KVRPagepane() {
    // A host that released the control without destroying its window.
    if (platform::IsWindow(window_)) platform::DestroyWindow(window_);
    --liveObjects;
}

int KVRPagepane::LiveObjects() {
    return liveObjects.load();
}

platform::RefPtr<platform::IClassFactory> KVRPagepane::MakeFactory() {
    return platform::MakeClassFactory([](const platform::Guid& iid, void** out) -> HRESULT {
        auto* pane = new (std::nothrow) KVRPagepane;
        if (!pane) return platform::E_OUTOFMEMORY;
        const HRESULT asked = pane->QueryInterface(iid, out);
        // Gives up the creation reference. On success the caller's reference from QueryInterface
        // keeps the pane alive; when the interface is refused this was the last one and the pane
        // deletes itself.
        pane->Release();
        return asked;
    });
}

HRESULT KVRPagepane::QueryInterface(const platform::Guid& iid, void** out) {
    if (!out) return platform::E_POINTER;
    // IUnknown is answered through the same base every time, because COM callers compare that
    // pointer to tell whether two interfaces belong to one object.
    if (iid == platform::IUnknown::kIid || iid == platform::IDispatch::kIid ||
        iid == IKVRPagepane::kIid) {
        *out = static_cast<IKVRPagepane*>(this);
    } else if (iid == platform::IWindowedObject::kIid) {
        *out = static_cast<platform::IWindowedObject*>(this);
    } else {
        *out = nullptr;
        return platform::E_NOINTERFACE;
    }
    AddRef();
    return platform::S_OK;
}

uint32_t KVRPagepane::Release() {
    const uint32_t left = refs_.Decrement();
    if (left == 0) delete this;
    return left;
}

// --- IDispatch ------------------------------------------------------------------------

HRESULT KVRPagepane::GetTypeInfoCount(uint32_t* count) {
    if (!count) return platform::E_POINTER;
    *count = 0;
    return platform::S_OK;
}

HRESULT KVRPagepane::GetTypeInfo(uint32_t, platform::IUnknown** info) {
    if (info) *info = nullptr;
    return platform::E_NOTIMPL;
}

HRESULT KVRPagepane::GetIDsOfNames(const char16_t* const* names, uint32_t count,
                                   platform::DISPID* ids) {
    return platform::LookUpDispatchNames(kMembers, std::size(kMembers), names, count, ids);
}

HRESULT KVRPagepane::Invoke(platform::DISPID member, uint16_t flags, platform::DISPPARAMS* params,
                            platform::VARIANT* result) {
    // Done before any check, so a call that is refused also leaves the caller an initialised
    // result.
    if (result) platform::InitVariant(result);
    const uint32_t given = params ? params->argCount : 0;
    // Past this point a non-zero count means args can be indexed, which the cases below rely on.
    if (given > 0 && !params->args) return platform::E_INVALIDARG;
    switch (member) {
        case kDispidGoToWebpage: {
            if (!(flags & platform::DISPATCH_METHOD)) return platform::DISP_E_MEMBERNOTFOUND;
            if (given != 1) return platform::DISP_E_BADPARAMCOUNT;
            if (params->args[0].type != platform::VariantType::Bstr)
                return platform::DISP_E_TYPEMISMATCH;
            // Still the caller's string: GoToWebpage navigates to a copy, so nothing is freed
            // here.
            platform::BSTR url = params->args[0].bstrValue;
            return GoToWebpage(&url);
        }
        case kDispidExternal: {
            // The property can be set but not read; a get is answered as an unknown member.
            if (!(flags & platform::DISPATCH_PROPERTYPUT)) return platform::DISP_E_MEMBERNOTFOUND;
            if (given != 1) return platform::DISP_E_BADPARAMCOUNT;
            const platform::VARIANT& value = params->args[0];
            // An empty or null value is accepted but changes nothing, as the site ignores a null
            // object.
            if (value.type == platform::VariantType::Empty ||
                value.type == platform::VariantType::Null)
                return put_External(nullptr);
            if (value.type != platform::VariantType::Unknown) return platform::DISP_E_TYPEMISMATCH;
            // Holds the reference from the query until put_External returns; the site takes its
            // own. A null unknownValue skips the query and is passed on as null.
            platform::RefPtr<platform::IDispatch> external;
            if (value.unknownValue && platform::Failed(value.unknownValue->QueryInterface(
                                          platform::IDispatch::kIid, external.OutParam())))
                return platform::DISP_E_TYPEMISMATCH;
            return put_External(external.Get());
        }
        case kDispidRunAccel:
            // A keyboard message does not travel as a script value.
            return platform::DISP_E_TYPEMISMATCH;
        default:
            return platform::DISP_E_MEMBERNOTFOUND;
    }
}

// --- IKVRPagepane ---------------------------------------------------------------------

HRESULT KVRPagepane::GoToWebpage(platform::BSTR* url) {
    // Tested before the pointer, so without a site even a null url gets S_OK.
    if (!site_) return platform::S_OK;
    if (!url) return platform::E_POINTER;
    // The copy keeps its stored length, and Navigate takes it over and frees it on each path.
    return site_->Navigate(platform::AllocBstrLength(*url, platform::BstrLength(*url)));
}

HRESULT KVRPagepane::put_External(platform::IDispatch* external) {
    if (site_) site_->SetExternal(external);
    return platform::S_OK;
}

HRESULT KVRPagepane::RunAccel(platform::Message* message) {
    if (site_) site_->TranslateAccelerator(message);
    return platform::S_OK;
}

// --- IWindowedObject ------------------------------------------------------------------

HRESULT KVRPagepane::CreateObjectWindow(platform::WindowHandle parent, int width, int height,
                                        platform::WindowHandle* out) {
    // The window procedure captures a bare pointer to this pane, so the pane must outlive the
    // window; the destructor destroys a window that is still there.
    return platform::CreateObjectWindowWith(
        [this](platform::WindowHandle w, uint32_t m, platform::WParam wp, platform::LParam lp) {
            return WindowProc(w, m, wp, lp);
        },
        nullptr, window_, parent, width, height, out);
}

HRESULT KVRPagepane::GetObjectWindow(platform::WindowHandle* out) {
    return platform::GetObjectWindowOf(window_, out);
}

HRESULT KVRPagepane::OnFrameWindowActivate(bool) {
    return platform::S_OK;
}

HRESULT KVRPagepane::TranslateAccelerator(const platform::Message&) {
    // The page takes its keys through RunAccel.
    return platform::S_FALSE;
}

platform::LResult KVRPagepane::WindowProc(platform::WindowHandle window, uint32_t message,
                                          platform::WParam wParam, platform::LParam lParam) {
    switch (message) {
        case platform::WM_CREATE:
            window_ = window;
            // The site exists from here on even if Create fails. Its result is dropped, so the
            // window still opens, only without a browser.
            site_ = platform::RefPtr<WebBrowserSite>::Adopt(new WebBrowserSite);
            site_->Create("about:blank", window);
            return 0;
        case platform::WM_SIZE:
            // The client size comes packed in lParam, width in the low word and height in the high
            // word: 0x01E00280 gives 640 by 480. Sizes that arrive while there is no site are
            // dropped.
            if (site_) {
                site_->SetRect(platform::Rect{0, 0, static_cast<int>(platform::LowWord(lParam)),
                                              static_cast<int>(platform::HighWord(lParam))});
            }
            return 0;
        case platform::WM_DESTROY:
            // Emptying the member first means that calls coming back into the pane during the
            // shutdown find no site and do nothing.
            if (site_) {
                // Kept until the shutdown is over: the browser may call back into it.
                platform::RefPtr<WebBrowserSite> site = std::move(site_);
                site->Destroy();
            }
            return 0;
        case platform::WM_NCDESTROY:
            // The last message a window gets. Clearing the handle here keeps the destructor from
            // destroying the window a second time.
            window_ = platform::kNoWindow;
            return 0;
        default:
            // The base is taken off again so that the default procedure sees the notification
            // under its original number.
            if (IsReflectedNotification(message))
                return platform::DefaultWindowProc(window, message - kReflectedBase, wParam,
                                                   lParam);
            return platform::DefaultWindowProc(window, message, wParam, lParam);
    }
}
