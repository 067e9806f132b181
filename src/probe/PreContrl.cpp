/*
 * Draws a turning box with OpenGL in a window of its own, measures the driver and the machine
 * while doing so, and stores the findings in the registry beside settings asked from a content
 * server. Creating the window picks the pixel format, makes the context and starts the render
 * thread; that thread reads the driver's texts and limits, calls StoreSettings once and then draws
 * until told to stop. lock_ covers the window size, the drawable, each frame and the stop flag,
 * while the domain has a mutex of its own and the background colour is atomic. The getters read
 * the results without a lock, so a host should wait for get_isReadyForQuery to answer 1 before it
 * trusts the OpenGL values. Destroying the window joins the thread before the drawable goes.
 */
#include "probe/PreContrl.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "foundation/Common.h"
#include "foundation/HttpRequest.h"
#include "foundation/Registry.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/ComponentRegistration.h"
#include "platform/SystemInfo.h"
#include "platform/Thread.h"

namespace {

// Probes in the process, counted by constructor and destructor; DllCanUnloadNow reads it through
// LiveObjects. Atomic, so probes may come and go on different threads.
std::atomic<int> g_liveObjects{0};

// The number a text begins with, read with the C locale's decimal point whatever locale
// the host set ("1.5.2 Mesa" gives 1.5); 0.0 when it begins with none.
double LeadingNumber(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over here.
    if (*text == '+') ++text;
    double value = 0.0;
    // Stops at the first character that does not fit, so "2.0.1" is read as 2.0 up to the second
    // point. On failure from_chars leaves value untouched, which is how the 0.0 comes about.
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

// The box turns by this much per second of the high-resolution counter.
constexpr double kTurnDegreesPerSecond = 72.0;
// Pause after each frame: lets the window's thread take the lock and keeps the
// lowest-priority thread from using a whole processor.
constexpr auto kFramePause = std::chrono::milliseconds(1);

// Corners of the box of 50 units.
struct Corner {
    double x, y, z;
};
// The index encodes the corner: an odd i / 2 gives x = 50, an odd i gives y = 0, and 4 or more
// gives the back plane. Corner 6 has 6 / 2 = 3, so it is (50, 50, -50). The strip and quad indices
// in DrawFrame depend on this numbering.
constexpr Corner BoxCorner(int i) {
    return {((i / 2) % 2 == 1) ? 50.0 : 0.0, (i % 2 == 1) ? 0.0 : 50.0, i < 4 ? 0.0 : -50.0};
}

// Copies a driver text into a fixed buffer, cut and terminated.
void CopyText(char* buffer, size_t size, const GLubyte* text) {
    // Cleared first so that a null text, which glGetString returns on an error, leaves an empty
    // string.
    buffer[0] = '\0';
    if (!text) return;
    std::strncpy(buffer, reinterpret_cast<const char*>(text), size - 1);
    // strncpy writes no terminator when the text fills the space it was given.
    buffer[size - 1] = '\0';
}

// Holds a value at the nearest limit instead of letting it wrap: a viewport of 32768 is reported
// as 32767, not as a negative number.
int16_t ToInt16(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// The same for 32 bits: memory of 2 TB or more, counted in KB, is reported as 2147483647.
int32_t ToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A hexadecimal digit's value; any other character counts as its code minus '0'.
int HexValue(unsigned char c) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c - '0';
}

// An index given as a number, or as text holding one.
bool IndexFromVariant(const platform::VARIANT& v, int64_t* index) {
    using platform::VariantType;
    switch (v.type) {
        case VariantType::Int16:
            *index = v.shortValue;
            return true;
        case VariantType::Int32:
            *index = v.intValue;
            return true;
        case VariantType::Int64:
            *index = v.int64Value;
            return true;
        case VariantType::Double:
            // The cast to an integer is undefined for NaN, infinity and values out of range, so
            // these are refused first. A fraction is dropped towards zero: 3.9 becomes 3.
            if (!std::isfinite(v.doubleValue) || std::fabs(v.doubleValue) > 1e9) return false;
            *index = static_cast<int64_t>(v.doubleValue);
            return true;
        case VariantType::Bstr: {
            const std::string text = platform::Utf8FromBstr(v.bstrValue);
            // strtoll would convert nothing here and still leave end at the terminator, which
            // would pass for the index 0.
            if (text.empty()) return false;
            char* end = nullptr;
            // strtoll sets errno on overflow but does not clear it, so an older error would
            // otherwise be taken for a failure of this conversion.
            errno = 0;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            // The whole text must be the number: "14" passes, "14a" does not.
            if (errno != 0 || *end != '\0') return false;
            *index = value;
            return true;
        }
        default:
            return false;
    }
}

bool SetDouble(const char* name, double value) {
    return RegistrySetDouble(PreContrl::kSettingsFolder, name, value);
}

}  // namespace

PreContrl::PreContrl() {
    ++g_liveObjects;
}

// Takes the probe down in the order thread, context, drawable. Destroying the window sends
// WM_DESTROY through WindowProc, which needs the members intact, so it has to happen before they
// are released.
PreContrl::~PreContrl() {
    // A host that released the probe without destroying its window.
    if (platform::IsWindow(controlWindow_)) platform::DestroyWindow(controlWindow_);
    // Returns at once when WM_DESTROY has already joined the thread. It must not be left out:
    // destroying a std::thread that is still joinable ends the process.
    StopRenderThread();
    renderingContext.reset();
    deviceContext.reset();
    // Counted down last, so LiveObjects still includes this probe while its thread and context are
    // being taken down.
    --g_liveObjects;
}

int PreContrl::LiveObjects() {
    return g_liveObjects;
}

platform::RefPtr<platform::IClassFactory> PreContrl::MakeFactory() {
    return platform::MakeClassFactory([](const platform::Guid& iid, void** out) {
        auto* probe = new (std::nothrow) PreContrl;
        if (!probe) return platform::E_OUTOFMEMORY;
        const platform::HRESULT asked = probe->QueryInterface(iid, out);
        // Gives up the reference held here. After a successful QueryInterface the caller's
        // reference keeps the probe alive; after E_NOINTERFACE this call deletes it.
        probe->Release();
        return asked;
    });
}

// --- IUnknown ------------------------------------------------------------------------

platform::HRESULT PreContrl::QueryInterface(const platform::Guid& iid, void** out) {
    if (!out) return platform::E_POINTER;
    // IUnknown is answered with the IPreContrl pointer each time, because COM clients compare
    // IUnknown pointers to tell whether two interfaces belong to one object.
    if (iid == platform::IUnknown::kIid || iid == IPreContrl::kIid) {
        AddRef();
        *out = static_cast<IPreContrl*>(this);
        return platform::S_OK;
    }
    // This base has a pointer of its own, so the cast must name it; a plain `this` stored in a
    // void* would lead callers to the wrong function table.
    if (iid == platform::IWindowedObject::kIid) {
        AddRef();
        *out = static_cast<platform::IWindowedObject*>(this);
        return platform::S_OK;
    }
    *out = nullptr;
    return platform::E_NOINTERFACE;
}

uint32_t PreContrl::AddRef() {
    return refs_.Increment();
}

uint32_t PreContrl::Release() {
    // Kept in a local because no member may be read once the object has deleted itself.
    const uint32_t left = refs_.Decrement();
    if (left == 0) delete this;
    return left;
}

// --- IPreContrl ----------------------------------------------------------------------

platform::HRESULT PreContrl::get_StencilBits(platform::VARIANT* bits) {
    // A null result pointer is skipped and the call still answers S_OK; the other getters follow
    // the same rule.
    if (PRECONDITION(bits != nullptr, "NULL result"))
        SetVariantInt16(bits, ToInt16(openGL.stencilBits));
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_DepthBits(platform::VARIANT* bits) {
    if (PRECONDITION(bits != nullptr, "NULL result"))
        SetVariantInt16(bits, ToInt16(openGL.depthBits));
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_Accelerated(platform::VARIANT* accelerated) {
    if (PRECONDITION(accelerated != nullptr, "NULL result"))
        SetVariantBool(accelerated, openGL.hardwareAccelerated != 0);
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_IsExtensionSupported(platform::VARIANT index,
                                                      platform::VARIANT* supported) {
    if (!PRECONDITION(supported != nullptr, "NULL result")) return platform::S_OK;
    // Starts outside the table, so an index that cannot be converted does not look like extension
    // 0.
    int64_t i = -1;
    const bool known = IndexFromVariant(index, &i);
    const bool inTable =
        PRECONDITION(known && i >= 0 && i < kExtensionCount, "Extension index out of range");
    // inTable is tested first and keeps the array from being read with a bad index.
    SetVariantBool(supported, inTable && openGL.extensions[i] != 0);
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_RendererOrCard(platform::BSTR* text) {
    // The render thread fills this text and the vendor and version texts once its context is
    // bound; until then they do not hold the driver's answer.
    if (PRECONDITION(text != nullptr, "NULL result")) *text = platform::BstrFromUtf8(renderer);
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_Vendor(platform::BSTR* text) {
    if (PRECONDITION(text != nullptr, "NULL result")) *text = platform::BstrFromUtf8(vendor);
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_Version(platform::VARIANT* number) {
    if (PRECONDITION(number != nullptr, "NULL result"))
        SetVariantDouble(number, LeadingNumber(version));
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_MaximumWidth(platform::VARIANT* width) {
    if (PRECONDITION(width != nullptr, "NULL result"))
        SetVariantInt16(width, ToInt16(maxViewportWidth));
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_MaximumHeight(platform::VARIANT* height) {
    if (PRECONDITION(height != nullptr, "NULL result"))
        SetVariantInt16(height, ToInt16(maxViewportHeight));
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_CpuType(platform::VARIANT* type) {
    // Processor type, memory and clock are asked from the platform at each call, so unlike the
    // OpenGL values they need neither the window nor the render thread.
    if (PRECONDITION(type != nullptr, "NULL result"))
        SetVariantInt16(type, static_cast<int16_t>(platform::ProcessorType() & 0xFFFF));
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_MemorySize(platform::VARIANT* kilobytes) {
    if (PRECONDITION(kilobytes != nullptr, "NULL result"))
        SetVariantInt32(kilobytes, ToInt32(platform::PhysicalMemoryKB()));
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_ProcessorSpeed(platform::VARIANT* mhz) {
    if (PRECONDITION(mhz != nullptr, "NULL result")) SetVariantInt32(mhz, platform::ProcessorMHz());
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_DesktopColorBits(platform::VARIANT* bits) {
    // Measured in OnCreate; when the display query fails the earlier value stays.
    if (PRECONDITION(bits != nullptr, "NULL result")) SetVariantInt32(bits, desktopBits);
    return platform::S_OK;
}

platform::HRESULT PreContrl::ClearKivoraRegistry() {
    // A failed deletion does not reach the caller, who gets S_OK either way. StoreSettings runs
    // once for each render thread, so this one does not write again what is deleted after it has
    // finished.
    POSTCONDITION(RegistryDeleteKey(""), "Deleting the registry key failed");
    return platform::S_OK;
}

platform::HRESULT PreContrl::SetBgColor(platform::BSTR color) {
    SetBackground(platform::Utf8FromBstr(color).c_str());
    return platform::S_OK;
}

platform::HRESULT PreContrl::get_isReadyForQuery(int32_t* ready) {
    if (PRECONDITION(ready != nullptr, "NULL result")) *ready = rendered_;
    return platform::S_OK;
}

platform::HRESULT PreContrl::SetDomain(platform::BSTR newDomain) {
    SetDomainText(platform::Utf8FromBstr(newDomain).c_str());
    return platform::S_OK;
}

void PreContrl::SetBackground(const char* text) {
    // A text in another form, such as a colour name, leaves the current background as it is.
    if (!text || text[0] != '#') return;
    char narrow[kColorTextSize] = {};
    std::strncpy(narrow, text, sizeof narrow - 1);
    // Six digits must follow the '#'.
    if (!PRECONDITION(std::strlen(narrow) >= 7, "Colour text too short")) return;
    // Reads two hexadecimal digits and scales them to 0..1. "#336699" gives 51, 102 and 153 at
    // positions 1, 3 and 5, so red 0.2, green 0.4 and blue 0.6.
    const auto channel = [&](int at) {
        const int value = HexValue(static_cast<unsigned char>(narrow[at])) * 16 +
                          HexValue(static_cast<unsigned char>(narrow[at + 1]));
        return value / 255.0;
    };
    // DrawFrame loads the three values for each frame, so a new colour shows in a running scene
    // without taking lock_.
    red_ = channel(1);
    green_ = channel(3);
    blue_ = channel(5);
}

void PreContrl::GetBackground(double* red, double* green, double* blue) const {
    *red = red_;
    *green = green_;
    *blue = blue_;
}

void PreContrl::SetDomainText(const char* text) {
    // A null text counts as an empty domain.
    std::string domain = text ? text : "";
    if (domain.size() > kDomainSize - 1) {
        TraceWrite("Domain text cut");
        domain.resize(kDomainSize - 1);
    }
    // Taken after the text is ready, so it is held just for the move. Being separate from lock_,
    // it lets the host set the domain without waiting for a frame.
    std::lock_guard<std::mutex> hold(domainMutex_);
    domain_ = std::move(domain);
}

// Hands out a copy, so the request in QueryDefaultSettings runs without holding the mutex. A
// domain set after that copy was taken has no effect on the query already under way.
std::string PreContrl::Domain() const {
    std::lock_guard<std::mutex> hold(domainMutex_);
    return domain_;
}

void PreContrl::LoadProperties(const PropertyReader& read) {
    if (!read) return;
    std::string value;
    // A property the reader does not supply keeps its present value.
    if (read("bgColor", &value)) SetBackground(value.c_str());
    // Keeps the colour text from being taken for the domain if the reader succeeds without writing
    // a value.
    value.clear();
    if (read("domain", &value)) SetDomainText(value.c_str());
}

// --- IWindowedObject -----------------------------------------------------------------

platform::HRESULT PreContrl::CreateObjectWindow(platform::WindowHandle parent, int width,
                                                int height, platform::WindowHandle* out) {
    // The window calls back through this captured pointer, so it must not outlive the probe; the
    // destructor therefore destroys a window that is still there.
    return platform::CreateObjectWindowWith(
        [this](platform::WindowHandle w, uint32_t m, platform::WParam wp, platform::LParam lp) {
            return WindowProc(w, m, wp, lp);
        },
        "PreContrl", controlWindow_, parent, width, height, out);
}

platform::HRESULT PreContrl::GetObjectWindow(platform::WindowHandle* out) {
    return platform::GetObjectWindowOf(controlWindow_, out);
}

platform::HRESULT PreContrl::OnFrameWindowActivate(bool) {
    return platform::S_OK;
}

platform::HRESULT PreContrl::TranslateAccelerator(const platform::Message&) {
    // S_FALSE tells the host that the key was not used and is still its own to handle.
    return platform::S_FALSE;
}

// --- window --------------------------------------------------------------------------

platform::LResult PreContrl::WindowProc(platform::WindowHandle window, uint32_t message,
                                        platform::WParam wParam, platform::LParam lParam) {
    using namespace platform;
    // Notifications reflected back from the parent.
    constexpr uint32_t kReflectedBase = 0x2000;
    switch (message) {
        case WM_CREATE:
            // Set before OnCreate, which makes the drawable for this handle.
            controlWindow_ = window;
            return OnCreate(reinterpret_cast<const WindowCreateInfo*>(lParam));
        case WM_DESTROY:
            // The render thread is joined while the window still exists. The handle is dropped
            // later, at WM_NCDESTROY, the last message a window receives.
            OnDestroy();
            return 0;
        case WM_NCDESTROY:
            controlWindow_ = kNoWindow;
            return 0;
        case WM_SIZE:
            // The client size is packed in one value, width in the low word and height in the high
            // word: 0x01E00280 is 640 by 480.
            OnSize(static_cast<int>(LowWord(static_cast<uintptr_t>(lParam))),
                   static_cast<int>(HighWord(static_cast<uintptr_t>(lParam))));
            return 0;
        default:
            // Removes the offset so that the default procedure sees the original message: 0x2111
            // is handled as 0x0111.
            if (message >= kReflectedBase && message < kReflectedBase + WM_USER)
                return DefaultWindowProc(window, message - kReflectedBase, wParam, lParam);
            return DefaultWindowProc(window, message, wParam, lParam);
    }
}

// Returns 0 on each path, which lets the window come into being even when no context or thread
// could be made. The order matters: the drawable is needed to choose a pixel format, the context
// is made from that format, and the thread uses all of them.
platform::LResult PreContrl::OnCreate(const platform::WindowCreateInfo* info) {
    TraceWrite("Starting OnCreate message.");
    {
        platform::LockHolder hold(lock_);
        clientWidth_ = info ? std::max(info->width, 0) : 0;
        clientHeight_ = info ? std::max(info->height, 0) : 0;
    }

    TraceWrite("preEnumDispSet");
    int bits = 0;
    if (POSTCONDITION(platform::DisplayColorBits(&bits), "EnumDisplaySettings failed"))
        desktopBits = bits;

    TraceWrite("preGetDC");
    // Raised to at least one pixel each way, so a control created with no size still asks for a
    // usable surface.
    deviceContext = platform::GLDrawable::CreateForWindow(
        std::max(clientWidth_, 1), std::max(clientHeight_, 1), controlWindow_);
    if (!deviceContext) {
        TraceWrite("Failure getting device context");
        theTrace().WriteFormat("Error No. %d\n", errno);
    }

    TraceWrite("preSRC");
    if (deviceContext && openGL.SetPixelFormat(deviceContext.get(), &pixelFormatDescriptor)) {
        TraceWrite("Rendering mode found and set.");
        renderingContext = platform::GLContext::Create(openGL.pixelFormat);
    }
    if (renderingContext) {
        renderingContext->MakeCurrent(*deviceContext);
        // A context can be current in one thread at a time; unless it is let go here the render
        // thread could not bind it.
        platform::GLContext::DetachCurrent();
    } else {
        TraceWrite("Failure creating rendering context");
        theTrace().WriteFormat("Error No. %d\n", errno);
    }

    try {
        // Started last, because the thread uses the window handle, drawable, context and display
        // bits set above.
        renderThread_ = std::thread([this] { RenderThread(); });
    } catch (const std::system_error& error) {
        TraceWrite("Thread creation failed");
        theTrace().WriteFormat("errno = %d; _doserrno = %d", error.code().value(), 0);
        // Without the thread nothing in this window's life sets rendered_, so the probe does not
        // become ready through it.
        return 0;
    }
    TraceWrite("Thread created.");
    platform::SetThreadPriority(renderThread_.get_id(), platform::ThreadPriority::Lowest);
    return 0;
}

void PreContrl::OnSize(int width, int height) {
    // Waits for a frame in progress, so the drawable is not resized while it is being drawn to.
    // The render thread notices the changed size and binds the context again.
    platform::LockHolder hold(lock_);
    clientWidth_ = width;
    clientHeight_ = height;
    if (deviceContext) deviceContext->Resize(width, height);
}

void PreContrl::OnDestroy() {
    TraceWrite("Processing Destroy message.");
    // Must come before the drawable is released, since the thread draws to it until it is joined.
    StopRenderThread();
    deviceContext.reset();
    TraceWrite("Rendering thread destroyed.");
    TraceWrite("Critical Section deleted.");
}

void PreContrl::StopRenderThread() {
    // Makes a second call harmless: both OnDestroy and the destructor come here.
    if (!renderThread_.joinable()) return;
    {
        platform::LockHolder hold(lock_);
        stop_ = true;
    }
    // Joined outside the lock: the thread needs lock_ to reach its test of stop_, so joining while
    // holding it would block both threads for good.
    renderThread_.join();
    // The thread has let go of the context: nothing else draws with it now.
    renderingContext.reset();
}

// --- rendering thread ----------------------------------------------------------------

void PreContrl::RenderThread() {
    TraceWrite("RTF begin");
    lock_.Lock();
    TraceWrite("RTF a");

    InitGLExtensions(&controlWindow_, openGL);
    TraceWrite("pCU");
    TraceWrite("eIE");

    TraceWrite("pWMC");
    // The size the context was last bound with; the loop compares it with the window's size.
    int boundWidth = 0, boundHeight = 0;
    // Without a context the thread still stores settings and runs the loop, merely without
    // drawing, so the probe becomes ready and a waiting host can go on.
    const bool haveContext =
        renderingContext && deviceContext && renderingContext->MakeCurrent(*deviceContext);
    if (haveContext) {
        TraceWrite("Context set.");
        boundWidth = clientWidth_;
        boundHeight = clientHeight_;
        if (BuildOutlineFont("Arial", 10, &fontListBase, nullptr)) TraceWrite("Font created.");
        // OpenGL answers these queries only in a thread with a current context, which is why they
        // are made here and not in the getters.
        CopyText(renderer, sizeof renderer, glGetString(GL_RENDERER));
        CopyText(vendor, sizeof vendor, glGetString(GL_VENDOR));
        CopyText(version, sizeof version, glGetString(GL_VERSION));
        GLint dims[2] = {0, 0};
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
        maxViewportWidth = dims[0];
        maxViewportHeight = dims[1];
    }
    lock_.Unlock();
    // The server's settings can take as long as the request's time-out: the window's
    // size and destruction must not wait for them.
    StoreSettings();

    // At least 1, because both the frame time and the box's angle are divided by it.
    frequency = std::max<int64_t>(platform::QueryFrequency(), 1);
    for (;;) {
        frameStart = platform::QueryCounter();
        lock_.Lock();
        if (haveContext) {
            // A new window size reaches the buffer when the context is bound again.
            if (boundWidth != clientWidth_ || boundHeight != clientHeight_) {
                renderingContext->MakeCurrent(*deviceContext);
                boundWidth = clientWidth_;
                boundHeight = clientHeight_;
            }
            DrawFrame();
            deviceContext->SwapBuffers();
            glFlush();
        }
        // Reached for the first time after StoreSettings has returned and the first frame is out,
        // so a host that sees 1 finds the results complete.
        rendered_ = 1;
        // Tested after the frame and with the lock held. The break leaves it held, hence the
        // Unlock behind the loop.
        if (stop_) break;
        lock_.Unlock();
        ++frameCount;
        frameEnd = platform::QueryCounter();
        // In seconds, including any wait for the lock: 160000 ticks at 10000000 per second are
        // 0.016. The cast keeps the division from dropping the fraction.
        lastFrameTime = static_cast<double>(frameEnd - frameStart) / frequency;
        totalFrameTime += lastFrameTime;
        std::this_thread::sleep_for(kFramePause);
    }
    lock_.Unlock();
    TraceWrite("Before thread shutdown");
    // The lists belong to the context, so they are deleted while it is still current.
    if (haveContext && fontListBase != 0) glDeleteLists(fontListBase, 128);
    fontListBase = 0;
    // Lets go of the context so that StopRenderThread can release it from another thread after the
    // join.
    platform::GLContext::DetachCurrent();
    TraceWrite("Thread ending.");
}

// Draws one frame. The caller holds lock_ and has the context current in this thread. State and
// matrices are set anew each time, so a frame does not depend on the one before.
void PreContrl::DrawFrame() {
    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    // Makes glColor3ub below set the material; with lighting on, the plain colour would otherwise
    // be ignored.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(GL_SMOOTH);
    glClearColor(static_cast<GLfloat>(red_.load()), static_cast<GLfloat>(green_.load()),
                 static_cast<GLfloat>(blue_.load()), 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // A window without height would otherwise cause a division by zero in the aspect ratio.
    const int width = std::max(clientWidth_, 1);
    const int height = std::max(clientHeight_, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(35.0, static_cast<double>(width) / height, 1.0, 5000.0);
    glViewport(0, 0, width, height);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(25.0, 75.0, 300.0, 25.0, 40.0, 0.0, 0.0, 1.0, 0.0);

    glTranslated(25.0, 25.0, 0.0);
    const GLfloat origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const struct {
        GLenum light;
        double x;
        GLfloat direction[3];
    } spots[2] = {{GL_LIGHT0, -160.0, {1.0f, 0.0f, 0.0f}}, {GL_LIGHT1, 160.0, {-1.0f, 0.0f, 0.0f}}};
    for (const auto& spot : spots) {
        glEnable(spot.light);
        // OpenGL transforms a light's position and direction by the matrix in force when they are
        // set. Moving the origin therefore places the lamp: after the shift to (25, 25, 0) the
        // first stands at (-135, 65, 20) and the second at (185, 65, 20), facing each other.
        glTranslated(spot.x, 40.0, 20.0);
        glLightfv(spot.light, GL_POSITION, origin);
        glLightfv(spot.light, GL_DIFFUSE, grey);
        glLightfv(spot.light, GL_SPOT_DIRECTION, spot.direction);
        glLightfv(spot.light, GL_AMBIENT, grey);
        glLightf(spot.light, GL_SPOT_CUTOFF, 40.0f);
        // Undoes the move, so the second lamp and the box start from the same origin.
        glTranslated(-spot.x, -40.0, -20.0);
    }

    glColor3ub(150, 150, 150);
    glPushMatrix();
    // Uses the clock reading taken after the previous frame. The angle comes from time, not from a
    // count of frames, so the speed is the same on slow and fast machines.
    const double seconds = static_cast<double>(frameEnd) / frequency;
    // One turn takes 5 seconds: at 12.5 seconds the angle is 900 degrees, which fmod brings to
    // 180. Vertices get the 55 degree tilt below first and then this spin, both about corner 1,
    // which stays in place.
    glRotated(std::fmod(seconds * kTurnDegreesPerSecond, 360.0), 0.0, 1.0, 0.0);
    glRotated(55.0, 0.70711, 0.0, 0.70711);
    const auto vertex = [](int i) {
        const Corner c = BoxCorner(i);
        glVertex3d(c.x, c.y, c.z);
    };
    static const GLdouble kSideNormals[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    // Pairs of upper and lower corners around the box: front, right, back and left. The first pair
    // comes again at the end to close the left side.
    static const int kStrip[10] = {0, 1, 2, 3, 6, 7, 4, 5, 0, 1};
    glBegin(GL_QUAD_STRIP);
    // Five pairs make four sides. Pairs 0 and 1 both use normal 0, and pair 4 uses normal 3.
    for (int pair = 0; pair < 5; ++pair) {
        // The side a pair closes gives the pair its normal.
        glNormal3dv(kSideNormals[std::max(pair - 1, 0)]);
        vertex(kStrip[2 * pair]);
        vertex(kStrip[2 * pair + 1]);
    }
    glEnd();
    glBegin(GL_QUADS);
    glNormal3d(0.0, 1.0, 0.0);
    for (int i : {0, 2, 6, 4}) vertex(i);
    glNormal3d(0.0, -1.0, 0.0);
    // Runs the other way round from the top, so that the bottom is counter-clockwise when seen
    // from below; with culling on, the opposite order would make it vanish.
    for (int i : {5, 7, 3, 1}) vertex(i);
    glEnd();
    glPopMatrix();
}

// --- settings ------------------------------------------------------------------------

bool PreContrl::StoreSettings() {
    // Each later line makes its call before testing `stored`, so one failed write does not keep
    // the following values from being tried. The result is true when all writes succeeded.
    bool stored = SetDouble("accelerated", openGL.hardwareAccelerated ? 1.0 : 0.0);
    stored = SetDouble("cpuType", platform::ProcessorType() & 0xFFFF) && stored;
    stored = SetDouble("depthBits", openGL.depthBits) && stored;
    stored = SetDouble("stencilBits", openGL.stencilBits) && stored;
    stored = SetDouble("desktopBits", desktopBits) && stored;
    stored = SetDouble("maxHeight", maxViewportHeight) && stored;
    stored = SetDouble("maxWidth", maxViewportWidth) && stored;
    stored = SetDouble("memorySize", static_cast<double>(platform::PhysicalMemoryKB())) && stored;
    stored = SetDouble("speed", platform::ProcessorMHz()) && stored;
    stored = RegistrySetString(kSettingsFolder, "renderer", renderer) && stored;
    stored = RegistrySetString(kSettingsFolder, "vendor", vendor) && stored;
    stored = RegistrySetString(kSettingsFolder, "version", version) && stored;

    ServerSettings server;
    // The result is not needed: a failed query leaves the defaults of ServerSettings, and these
    // are then stored under the same names.
    QueryDefaultSettings(renderer, vendor, &server);
    // The names stand in the order of the numbers in the server's reply, three flags and then
    // eight values; ParseDefaultSettings relies on the same order.
    static const char* const kFlagNames[3] = {"sglPass", "oglLighting", "dynamicShadow"};
    static const char* const kValueNames[8] = {"depthFactor",  "depthUnits",   "offsetFactor",
                                               "offsetUnits",  "maxDepth",     "maxHeight",
                                               "defaultWidth", "defaultHeight"};
    for (int i = 0; i < 3; ++i) stored = SetDouble(kFlagNames[i], server.flags[i]) && stored;
    for (int i = 0; i < 8; ++i) stored = SetDouble(kValueNames[i], server.values[i]) && stored;
    return stored;
}

bool PreContrl::QueryDefaultSettings(const char* rendererText, const char* vendorText,
                                     ServerSettings* settings) const {
    if (!PRECONDITION(settings != nullptr, "NULL settings")) return false;
    *settings = ServerSettings{};
    // The driver's texts are encoded because they can hold spaces and other characters that would
    // break the query.
    const std::string page = std::string(kQueryPage) +
                             "?cardName=" + EncodeQueryValue(rendererText) +
                             "&vendorName=" + EncodeQueryValue(vendorText) + "&defSettings=1";
    if (!PRECONDITION(page.size() <= kMaxQueryPage, "Settings query too long")) return false;
    const std::string domain = Domain();
    char reply[kReplySize] = {};
    if (!DoHttpRequest(domain.c_str(), page.c_str(), reply, sizeof reply, nullptr, 0)) return false;
    return ParseDefaultSettings(reply, settings);
}

bool PreContrl::ParseDefaultSettings(const char* reply, ServerSettings* settings) {
    *settings = ServerSettings{};
    // The first character is not part of the numbers, and an 'F' in second place marks a refusal.
    // Testing for the empty reply first keeps reply[1] within the text.
    if (!reply || reply[0] == '\0' || reply[1] == 'F') return false;
    // A short reply is accepted, and numbers that do not come stay 0. "x1 0 1 2 3" gives the flags
    // 1, 0, 1 and the values 2 and 3, followed by six zeros.
    int32_t numbers[11] = {};
    const char* p = reply + 1;
    for (int n = 0; n < 11; ++n) {
        p += std::strspn(p, " \t\r\n");
        if (*p == '\0') break;
        const size_t length = std::strcspn(p, " \t\r\n");
        const std::string token(p, length);
        p += length;
        // A token that is not a number counts as 0, and one too large ends at the 32-bit limit
        // through ToInt32.
        const long long value = std::strtoll(token.c_str(), nullptr, 10);
        numbers[n] = ToInt32(value);
    }
    // Any number other than 0 sets the flag, so 5 is stored as 1.
    for (int i = 0; i < 3; ++i) settings->flags[i] = numbers[i] != 0 ? 1 : 0;
    for (int i = 0; i < 8; ++i) settings->values[i] = numbers[3 + i];
    return true;
}

// --- registration --------------------------------------------------------------------

namespace {

// Registering and unregistering both describe the class through this function, so what is removed
// carries the same class id and program id as what was entered.
platform::ServerRegistration ProbeRegistration(const void* moduleAddress) {
    platform::ServerRegistration server;
    server.classId = PreContrl::kClassId;
    server.description = "PreContrl Class";
    server.progId = PreContrl::kProgId;
    server.moduleAddress = moduleAddress;
    server.safeCategories = true;
    return server;
}

}  // namespace

platform::HRESULT RegisterPreContrl(const void* moduleAddress) {
    return platform::RegisterServer(ProbeRegistration(moduleAddress));
}

platform::HRESULT UnregisterPreContrl() {
    return platform::UnregisterServer(ProbeRegistration(nullptr));
}

platform::HRESULT GetPreContrlClassObject(const platform::Guid* clsid, const platform::Guid* iid,
                                          void** out) {
    // Checked first because the result is cleared next; every later failure then leaves the caller
    // a null pointer.
    if (!out) return platform::E_POINTER;
    *out = nullptr;
    if (!clsid || !iid) return platform::E_INVALIDARG;
    if (!(*clsid == PreContrl::kClassId)) return platform::CLASS_E_CLASSNOTAVAILABLE;
    // The factory's own pointer lasts until the end of this statement; after that the reference
    // from QueryInterface keeps the factory alive for the caller.
    return PreContrl::MakeFactory()->QueryInterface(*iid, out);
}
