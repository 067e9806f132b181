/*
 * Gives windows and off-screen drawables an OpenGL context, either through the display's GLX or
 * through OSMesa, which renders into memory. A pixel format index ties the parts together: it is
 * set on the drawable, used to create the context, and must be equal on both for MakeCurrent.
 * Thread-local pointers hold the current pair of each thread, while a context's owner, under its
 * mutex, keeps other threads from taking it. With OSMesa the drawing lands in the drawable's
 * buffer, and SwapBuffers copies it to the presented picture and paints that into the window.
 */
#include "platform/GLContext.h"

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <array>
#include <new>

#include "Display.h"
#include "GlxBackend.h"
#include "platform/Window.h"

namespace platform {

namespace {

// The renderer's largest buffer side.
constexpr int kMaxSide = 16384;

struct DepthStencil {
    int depth;
    int stencil;
};
constexpr std::array<DepthStencil, 4> kDepthStencil = {{{0, 0}, {16, 0}, {24, 0}, {24, 8}}};
constexpr std::array<int, 2> kAccumChannelBits = {0, 16};
// Two buffering modes, two accumulation sizes and four depth and stencil pairs make 16 formats.
constexpr int kFormatCount =
    2 * static_cast<int>(kAccumChannelBits.size()) * static_cast<int>(kDepthStencil.size());

// Formats are numbered double-buffered first, then by accumulation, then by depth and
// stencil: every combination the renderer can build, all RGBA with 8 bits a channel.
PixelFormatDescription MakeDescription(int index) {
    // Indices start at 1, and the remainders peel off one property at a time. Index 14 gives 13:
    // 13 % 4 = 1 is depth 16 without stencil, 3 % 2 = 1 is 16 accumulation bits a channel, and the
    // remaining 1 means single-buffered.
    int i = index - 1;
    const DepthStencil ds = kDepthStencil[i % kDepthStencil.size()];
    i /= static_cast<int>(kDepthStencil.size());
    const int accum = kAccumChannelBits[i % kAccumChannelBits.size()];
    i /= static_cast<int>(kAccumChannelBits.size());
    PixelFormatDescription d;
    d.index = index;
    d.drawToWindow = true;
    d.drawToOffScreen = true;
    d.supportOpenGL = true;
    d.doubleBuffer = (i == 0);
    d.generic = true;
    d.accelerated = false;
    d.redBits = d.greenBits = d.blueBits = d.alphaBits = 8;
    // Alpha is not counted here, so ChoosePixelFormat compares it separately.
    d.colorBits = 24;
    d.accumRedBits = d.accumGreenBits = d.accumBlueBits = d.accumAlphaBits = accum;
    d.accumBits = 4 * accum;
    d.depthBits = ds.depth;
    d.stencilBits = ds.stencil;
    d.maxOffScreenWidth = kMaxSide;
    d.maxOffScreenHeight = kMaxSide;
    d.maxOffScreenPixels = kMaxSide * kMaxSide;
    return d;
}

// The two pointers are set and cleared together, so a thread has both or neither.
thread_local GLContext* tlsCurrent = nullptr;
thread_local GLDrawable* tlsDrawable = nullptr;

// Serialises the creation of OSMesa contexts and the destruction of contexts across threads.
std::mutex& CreationMutex() {
    static std::mutex m;
    return m;
}

// The display's OpenGL serves when there is one; chosen once.
bool UseGlx() {
    // A static local, so every later call takes the same path; handles from the two paths cannot
    // be mixed.
    static const bool glx = glx::Available();
    return glx;
}

// Rows from the bottom, RGBA, into the window's RGB picture (rows from the top).
void PaintIntoWindow(WindowHandle window, const std::vector<uint8_t>& rgba, int width,
                     int height) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Turns the picture over: for y = 0 this is the last stored row, height - 1.
        const uint8_t* from = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
        uint8_t* to = rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    DrawPixels(window, 0, 0, width, height, rgb.data());
}

}  // namespace

int PixelFormatCount() {
    return UseGlx() ? glx::FormatCount() : kFormatCount;
}

bool DescribePixelFormat(int index, PixelFormatDescription* out) {
    if (!out) return false;
    if (UseGlx()) return glx::Describe(index, out);
    // Zero is not a format; ChoosePixelFormat uses it to say that nothing fits.
    if (index < 1 || index > kFormatCount) return false;
    *out = MakeDescription(index);
    return true;
}

// Returns the cheapest format that meets the minimum bits asked for, or 0. Buffering must match
// exactly, not merely be available.
int ChoosePixelFormat(const PixelFormatRequest& r) {
    if (r.sampleBuffers > 0 || r.samples > 1) return 0;
    int best = 0;
    long bestCost = 0;
    const int count = PixelFormatCount();
    for (int i = 1; i <= count; ++i) {
        PixelFormatDescription d;
        if (!DescribePixelFormat(i, &d)) continue;
        if ((r.drawToWindow && !d.drawToWindow) || (r.drawToOffScreen && !d.drawToOffScreen) ||
            r.doubleBuffer != d.doubleBuffer)
            continue;
        if (d.colorBits < r.colorBits || d.alphaBits < r.alphaBits || d.accumBits < r.accumBits ||
            d.depthBits < r.depthBits || d.stencilBits < r.stencilBits)
            continue;
        // The filter above leaves no negative difference, so the cost measures excess, with depth
        // weighing most. In the built-in table, a double-buffered request for 16 depth bits and
        // nothing else costs 8 for index 2, from its alpha bits, and 8000008 for index 3, so index
        // 2 wins.
        const long cost = 1000000L * (d.depthBits - r.depthBits) +
                          10000L * (d.stencilBits - r.stencilBits) +
                          100L * (d.accumBits - r.accumBits) + (d.alphaBits - r.alphaBits);
        // Only a strictly lower cost replaces the best, so the lowest index wins a tie.
        if (best == 0 || cost < bestCost) {
            best = i;
            bestCost = cost;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------

GLDrawable::GLDrawable(Kind kind, int width, int height)
    : kind_(kind), width_(width < 1 ? 1 : width), height_(height < 1 ? 1 : height) {}

// The window's drawable starts without a format; SetPixelFormat has to give it one before a
// context can be made current on it.
std::unique_ptr<GLDrawable> GLDrawable::CreateForWindow(int width, int height,
                                                        WindowHandle window) {
    std::unique_ptr<GLDrawable> drawable(new GLDrawable(Kind::Window, width, height));
    drawable->window_ = window;
    return drawable;
}

std::unique_ptr<GLDrawable> GLDrawable::CreateOffScreen(int pixelFormat, int width, int height) {
    PixelFormatDescription d;
    if (!DescribePixelFormat(pixelFormat, &d) || !d.drawToOffScreen) return nullptr;
    // The product is widened before multiplying so that large sides cannot overflow an int.
    if (width < 1 || height < 1 || width > d.maxOffScreenWidth || height > d.maxOffScreenHeight ||
        static_cast<long long>(width) * height > d.maxOffScreenPixels)
        return nullptr;
    std::unique_ptr<GLDrawable> drawable(new GLDrawable(Kind::OffScreen, width, height));
    drawable->pixelFormat_ = pixelFormat;
    if (UseGlx()) {
        drawable->native_ = glx::CreateOffScreen(pixelFormat, width, height);
        if (!drawable->native_) return nullptr;
        drawable->bufferWidth_ = width;
        drawable->bufferHeight_ = height;
        return drawable;
    }
    // At the largest size this buffer takes 1 GiB, so running out of memory is reported as null,
    // like the other failures.
    try {
        drawable->buffer_.assign(static_cast<size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    drawable->bufferWidth_ = width;
    drawable->bufferHeight_ = height;
    return drawable;
}

GLDrawable::~GLDrawable() {
    // An OSMesa context draws straight into this object's buffer, so it is detached before the
    // buffer goes. The test looks at the calling thread, so a drawable must not be destroyed while
    // current on another one.
    if (tlsDrawable == this) GLContext::DetachCurrent();
    glx::Destroy(static_cast<glx::Surface*>(native_));
}

bool GLDrawable::SetPixelFormat(int index) {
    PixelFormatDescription d;
    if (!DescribePixelFormat(index, &d)) return false;
    std::lock_guard<std::mutex> hold(mutex_);
    // A format is set once: asking for the same index again succeeds, another index fails.
    // Off-screen drawables already have theirs from creation.
    if (pixelFormat_ != 0) return pixelFormat_ == index;
    if (kind_ != Kind::Window || !d.drawToWindow) return false;
    pixelFormat_ = index;
    if (UseGlx()) native_ = glx::CreateForWindow(index, window_, width_, height_);
    return true;
}

int GLDrawable::PixelFormat() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return pixelFormat_;
}

// Records the new size, with 1 as the least side. The OSMesa buffer keeps its old size until the
// next Bind, because the current context may still be drawing into it.
void GLDrawable::Resize(int width, int height) {
    if (kind_ != Kind::Window) return;
    std::lock_guard<std::mutex> hold(mutex_);
    width_ = width < 1 ? 1 : width;
    height_ = height < 1 ? 1 : height;
    glx::Resize(static_cast<glx::Surface*>(native_), width_, height_);
}

bool GLDrawable::PictureLost() {
    if (kind_ != Kind::Window || !UseGlx()) return false;
    std::lock_guard<std::mutex> hold(mutex_);
    return glx::PictureLost(static_cast<glx::Surface*>(native_));
}

int GLDrawable::Width() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return width_;
}

int GLDrawable::Height() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return height_;
}

bool GLDrawable::SwapBuffers() {
    PixelFormatDescription d;
    // PixelFormat() takes the mutex itself, so it is called before the locks below; std::mutex
    // cannot be locked twice by one thread.
    const bool presents = kind_ == Kind::Window && DescribePixelFormat(PixelFormat(), &d) &&
                          d.doubleBuffer;
    if (UseGlx()) {
        if (tlsDrawable == this) {
            std::lock_guard<std::mutex> hold(mutex_);
            glx::Swap(static_cast<glx::Surface*>(native_));
            if (presents) {
                presentedWidth_ = width_;
                presentedHeight_ = height_;
            }
        }
        return presents;
    }
    // Completes pending drawing so that the copy below holds the whole frame.
    if (tlsDrawable == this) glFinish();
    if (!presents) return false;
    std::vector<uint8_t> frame;
    int width = 0, height = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        presented_ = buffer_;
        presentedWidth_ = bufferWidth_;
        presentedHeight_ = bufferHeight_;
        if (window_ != kNoWindow && display::Active()) {
            // A second copy lets the painting happen with the mutex released. Without a window or
            // an active display it stays empty, and the frame is only kept.
            frame = presented_;
            width = presentedWidth_;
            height = presentedHeight_;
        }
    }
    // On the display without its OpenGL, the finished frame is painted into the window.
    if (!frame.empty()) PaintIntoWindow(window_, frame, width, height);
    return true;
}

bool GLDrawable::PresentAgain() {
    if (kind_ != Kind::Window) return false;
    std::vector<uint8_t> frame;
    int width = 0, height = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // A width of zero means nothing was presented yet. After a resize the kept picture no
        // longer fits, so false tells the caller to draw anew.
        if (presentedWidth_ == 0 || presentedWidth_ != width_ || presentedHeight_ != height_)
            return false;
        // Nothing is painted on this path; true says only that the last presented size still
        // matches the window.
        if (UseGlx()) return true;
        if (window_ != kNoWindow && display::Active()) {
            frame = presented_;
            width = presentedWidth_;
            height = presentedHeight_;
        }
    }
    if (!frame.empty()) PaintIntoWindow(window_, frame, width, height);
    return true;
}

namespace {

// The display's OpenGL keeps its images on the server: read through the context that
// is current over the drawable.
std::vector<uint8_t> ReadCurrent(const GLDrawable& drawable, bool front) {
    // glReadPixels reads from the current context, so for another drawable the answer is empty.
    if (GLContext::CurrentDrawable() != &drawable) return {};
    GLint viewport[4] = {};
    // An off-screen drawable gives 0 here, and its size is then taken from the viewport.
    const int width = drawable.GetKind() == GLDrawable::Kind::Window ? drawable.Width() : 0;
    const int height = drawable.GetKind() == GLDrawable::Kind::Window ? drawable.Height() : 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int w = width > 0 ? width : viewport[2];
    const int h = height > 0 ? height : viewport[3];
    if (w <= 0 || h <= 0) return {};
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    // Remembered so that the caller's choice of read buffer can be put back after reading.
    GLint oldBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &oldBuffer);
    PixelFormatDescription d;
    DescribePixelFormat(drawable.PixelFormat(), &d);
    // A single-buffered format has no back buffer, so its picture is read from the front.
    glReadBuffer(front || !d.doubleBuffer ? GL_FRONT : GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glReadBuffer(static_cast<GLenum>(oldBuffer));
    return pixels;
}

}  // namespace

// With OSMesa this copies the drawable's own memory, so the drawable need not be current; with GLX
// it must be current on the calling thread.
std::vector<uint8_t> GLDrawable::RenderedPixels() const {
    if (UseGlx()) return ReadCurrent(*this, false);
    std::lock_guard<std::mutex> hold(mutex_);
    return buffer_;
}

// On the OSMesa path this is the frame of the last SwapBuffers, empty before the first; off-screen
// and single-buffered drawables do not fill it.
std::vector<uint8_t> GLDrawable::PresentedPixels() const {
    if (UseGlx()) return ReadCurrent(*this, true);
    std::lock_guard<std::mutex> hold(mutex_);
    return presented_;
}

// ---------------------------------------------------------------------------------------

GLContext::GLContext(int pixelFormat, void* handle) : pixelFormat_(pixelFormat), handle_(handle) {}

std::unique_ptr<GLContext> GLContext::Create(int pixelFormat, GLContext* shareWith) {
    PixelFormatDescription d;
    if (!DescribePixelFormat(pixelFormat, &d)) return nullptr;
    if (UseGlx()) {
        void* context = glx::CreateContext(pixelFormat, shareWith ? shareWith->handle_ : nullptr);
        if (!context) return nullptr;
        return std::unique_ptr<GLContext>(new GLContext(pixelFormat, context));
    }
    // Pairs of name and value, ended by a zero. The bit sizes come from the format's description,
    // so the context matches what DescribePixelFormat reported.
    const int attributes[] = {OSMESA_FORMAT,
                              OSMESA_RGBA,
                              OSMESA_DEPTH_BITS,
                              d.depthBits,
                              OSMESA_STENCIL_BITS,
                              d.stencilBits,
                              OSMESA_ACCUM_BITS,
                              d.accumBits,
                              OSMESA_PROFILE,
                              OSMESA_COMPAT_PROFILE,
                              0};
    OSMesaContext handle;
    {
        std::lock_guard<std::mutex> hold(CreationMutex());
        handle = OSMesaCreateContextAttribs(
            attributes, shareWith ? static_cast<OSMesaContext>(shareWith->handle_) : nullptr);
    }
    if (!handle) return nullptr;
    return std::unique_ptr<GLContext>(new GLContext(pixelFormat, handle));
}

GLContext::~GLContext() {
    // Detached first, so that no thread-local pointer to the context remains after it is
    // destroyed.
    if (tlsCurrent == this) DetachCurrent();
    std::lock_guard<std::mutex> hold(CreationMutex());
    if (UseGlx())
        glx::DestroyContext(handle_);
    else
        OSMesaDestroyContext(static_cast<OSMesaContext>(handle_));
}

bool GLContext::MakeCurrent(GLDrawable& drawable) {
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // A context is current on one thread at a time. A default thread id means that no thread
        // owns it; another owner has to detach it first.
        if (owner_ != std::thread::id{} && owner_ != self) return false;
        // Takes the drawable's mutex inside the context's. Code added here must not take them in
        // the opposite order, or two threads could deadlock.
        if (drawable.PixelFormat() != pixelFormat_) return false;
    }
    // Detaching also clears the old context's owner, which lets another thread take it.
    if (tlsCurrent && tlsCurrent != this) DetachCurrent();
    // The same context is moving to another drawable, so its drawing into the old one is completed
    // before the binding changes.
    if (tlsCurrent == this && tlsDrawable != &drawable) glFinish();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        owner_ = self;
        drawable_ = &drawable;
    }
    // On failure the claim made above is undone and the thread is left with no current pair, even
    // if this context was current before.
    if (!Bind(drawable)) {
        std::lock_guard<std::mutex> hold(mutex_);
        owner_ = std::thread::id{};
        drawable_ = nullptr;
        tlsCurrent = nullptr;
        tlsDrawable = nullptr;
        return false;
    }
    tlsCurrent = this;
    tlsDrawable = &drawable;
    return true;
}

bool GLContext::Bind(GLDrawable& drawable) {
    std::lock_guard<std::mutex> hold(drawable.mutex_);
    if (UseGlx()) {
        drawable.bufferWidth_ = drawable.width_;
        drawable.bufferHeight_ = drawable.height_;
        return glx::MakeCurrent(handle_, static_cast<glx::Surface*>(drawable.native_));
    }
    // Here a Resize takes effect: a changed size gives a new buffer of zeros, 1228800 bytes for
    // 640 by 480, while an unchanged size keeps the picture.
    if (drawable.bufferWidth_ != drawable.width_ || drawable.bufferHeight_ != drawable.height_ ||
        drawable.buffer_.empty()) {
        drawable.buffer_.assign(static_cast<size_t>(drawable.width_) * drawable.height_ * 4, 0);
        drawable.bufferWidth_ = drawable.width_;
        drawable.bufferHeight_ = drawable.height_;
    }
    // OSMesa keeps this pointer for drawing, so the buffer must not be reallocated while bound
    // without binding it again.
    return OSMesaMakeCurrent(static_cast<OSMesaContext>(handle_), drawable.buffer_.data(),
                             GL_UNSIGNED_BYTE, drawable.bufferWidth_, drawable.bufferHeight_);
}

// Releases whatever the calling thread has current; without a context it does nothing. The owner
// is cleared after unbinding, so another thread cannot claim the context while it is still bound
// here.
void GLContext::DetachCurrent() {
    GLContext* current = tlsCurrent;
    if (!current) return;
    glFinish();  // leaves the finished image in the drawable's buffer
    if (UseGlx())
        glx::MakeCurrent(nullptr, nullptr);
    else
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    {
        std::lock_guard<std::mutex> hold(current->mutex_);
        current->owner_ = std::thread::id{};
        current->drawable_ = nullptr;
    }
    tlsCurrent = nullptr;
    tlsDrawable = nullptr;
}

GLContext* GLContext::Current() {
    return tlsCurrent;
}

GLDrawable* GLContext::CurrentDrawable() {
    return tlsDrawable;
}

bool GLContext::IsAnyCurrent() {
    // Asks the libraries rather than the thread-local pointer, so a context made current by other
    // code counts too.
    return OSMesaGetCurrentContext() != nullptr || (UseGlx() && glx::IsAnyCurrent());
}

void* GetGLProcAddress(const char* name) {
    if (!name) return nullptr;
    // The address comes from the library that serves the contexts, so it belongs with contexts
    // made by Create.
    if (UseGlx()) return glx::ProcAddress(name);
    return reinterpret_cast<void*>(OSMesaGetProcAddress(name));
}

const char* WindowSystemExtensions() {
    return "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_pbuffer";
}

int LogicalPixelsY() {
    // A fixed value, whatever monitor is in use.
    return 96;
}

}  // namespace platform
