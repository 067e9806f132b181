/*
 * Gives the layer OpenGL over GLX on an X connection of its own, opened on the first call that
 * needs it and kept from then on. Opening it gathers a table of pixel formats, numbered from 1,
 * from which contexts and surfaces are made. An off-screen surface gets its buffer at once, while
 * a window's surface only records what is wanted. Each MakeCurrent then brings that surface's X
 * window in line with the client area, or draws to a small off-screen buffer while the area has no
 * X window to sit in. Server errors arrive late and quietly, so a failure is found by comparing an
 * error count before and after a call.
 */
#include "../GlxBackend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "../Display.h"
#include "GtkInternal.h"
// X11's headers come last: their macros clash with names of ours.
#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>

namespace platform::glx {
namespace {

struct Format {
    GLXFBConfig config = nullptr;
    PixelFormatDescription description;
};

// Made once by Open and not freed. FormatAt and the surfaces keep pointers into formats, so the
// vector must not grow or be reordered after Open has returned.
struct Glx {
    Display* display = nullptr;
    std::vector<Format> formats;
    PFNGLXCREATECONTEXTATTRIBSARBPROC createAttribs = nullptr;
};

bool IsSoftware(const char* renderer) {
    if (!renderer) return true;
    const std::string r(renderer);
    return r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
           r.find("swrast") != std::string::npos || r.find("Software") != std::string::npos;
}

// The value starts at 0, so an attribute that cannot be read counts as 0, and the bit tests in
// Open then reject the config.
int Attribute(Display* display, GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

// Decides which configs count as duplicates in Open. Colour sizes are left out because the filter
// there has already fixed red, green and blue at 8 bits.
bool SameShape(const PixelFormatDescription& a, const PixelFormatDescription& b) {
    return a.doubleBuffer == b.doubleBuffer && a.alphaBits == b.alphaBits &&
           a.accumRedBits == b.accumRedBits && a.accumAlphaBits == b.accumAlphaBits &&
           a.depthBits == b.depthBits && a.stencilBits == b.stencilBits;
}

// The renderer's name, read once from a context on a small off-screen buffer.
const char* ProbeRenderer(Glx& g) {
    // Static, so that the pointer returned stays valid after the call.
    static std::string name;
    if (g.formats.empty()) return nullptr;
    GLXFBConfig config = g.formats.front().config;
    // A 4 by 4 buffer is enough to make a context current and ask for its renderer, with no window
    // needed.
    const int attributes[] = {GLX_PBUFFER_WIDTH, 4, GLX_PBUFFER_HEIGHT, 4, None};
    GLXPbuffer buffer = glXCreatePbuffer(g.display, config, attributes);
    GLXContext context = glXCreateNewContext(g.display, config, GLX_RGBA_TYPE, nullptr, True);
    // The calling thread may already have a context current; it is noted here and put back once
    // the name is read.
    GLXDrawable oldDraw = glXGetCurrentDrawable();
    GLXContext oldContext = glXGetCurrentContext();
    if (buffer && context && glXMakeContextCurrent(g.display, buffer, buffer, context)) {
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        name = renderer ? renderer : "";
        glXMakeContextCurrent(g.display, oldDraw, oldDraw, oldContext);
    }
    if (context) glXDestroyContext(g.display, context);
    if (buffer) glXDestroyPbuffer(g.display, buffer);
    return name.c_str();
}

// Each early return leaves no connection open and answers null, which Get then keeps as the
// lasting answer.
Glx* Open() {
    if (!display::Active()) return nullptr;
    const char* off = std::getenv("KIVORA_NO_GLX");
    // Unset, empty or "0" leaves GLX on; another value, such as "1", turns it off.
    if (off && *off && std::strcmp(off, "0") != 0) return nullptr;
    Display* display = display::OpenConnection(display::DisplayName().c_str());
    if (!display) return nullptr;
    int errorBase = 0, eventBase = 0, major = 0, minor = 0;
    // Framebuffer configs, pbuffers and GLX windows came with GLX 1.3, so 1.2 is refused while 1.3
    // and 1.4 pass.
    if (!glXQueryExtension(display, &errorBase, &eventBase) ||
        !glXQueryVersion(display, &major, &minor) || (major == 1 && minor < 3)) {
        XCloseDisplay(display);
        return nullptr;
    }
    // Done before the first buffer or context is made, since Xlib's default handler ends the
    // process on a protocol error.
    display::QuietenConnection(display);
    auto* g = new Glx;
    g->display = display;
    const int screen = DefaultScreen(display);
    const int depth = DefaultDepth(display, screen);
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, screen, &count);
    for (int i = 0; i < count; ++i) {
        GLXFBConfig c = configs[i];
        const int drawables = Attribute(display, c, GLX_DRAWABLE_TYPE);
        if (!(Attribute(display, c, GLX_RENDER_TYPE) & GLX_RGBA_BIT) ||
            (drawables & (GLX_WINDOW_BIT | GLX_PBUFFER_BIT)) != (GLX_WINDOW_BIT | GLX_PBUFFER_BIT) ||
            !Attribute(display, c, GLX_X_RENDERABLE) || !Attribute(display, c, GLX_VISUAL_ID) ||
            Attribute(display, c, GLX_RED_SIZE) != 8 || Attribute(display, c, GLX_GREEN_SIZE) != 8 ||
            Attribute(display, c, GLX_BLUE_SIZE) != 8 ||
            Attribute(display, c, GLX_SAMPLE_BUFFERS) != 0 || Attribute(display, c, GLX_STEREO) ||
            Attribute(display, c, GLX_LEVEL) != 0 ||
            Attribute(display, c, GLX_CONFIG_CAVEAT) == GLX_NON_CONFORMANT_CONFIG)
            continue;
        // Only visuals as deep as the screen's default are kept: on a screen of depth 24, a visual
        // of depth 32 is passed over.
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, c);
        const bool sameDepth = visual && visual->depth == depth;
        if (visual) XFree(visual);
        if (!sameDepth) continue;
        PixelFormatDescription d;
        d.drawToWindow = true;
        d.drawToOffScreen = true;
        d.supportOpenGL = true;
        d.doubleBuffer = Attribute(display, c, GLX_DOUBLEBUFFER) != 0;
        d.redBits = d.greenBits = d.blueBits = 8;
        // Alpha is not counted in here: three colours of 8 bits make 24, whatever alphaBits says.
        d.colorBits = 24;
        d.alphaBits = Attribute(display, c, GLX_ALPHA_SIZE);
        d.accumRedBits = Attribute(display, c, GLX_ACCUM_RED_SIZE);
        d.accumGreenBits = Attribute(display, c, GLX_ACCUM_GREEN_SIZE);
        d.accumBlueBits = Attribute(display, c, GLX_ACCUM_BLUE_SIZE);
        d.accumAlphaBits = Attribute(display, c, GLX_ACCUM_ALPHA_SIZE);
        d.accumBits = d.accumRedBits + d.accumGreenBits + d.accumBlueBits + d.accumAlphaBits;
        d.depthBits = Attribute(display, c, GLX_DEPTH_SIZE);
        d.stencilBits = Attribute(display, c, GLX_STENCIL_SIZE);
        d.maxOffScreenWidth = Attribute(display, c, GLX_MAX_PBUFFER_WIDTH);
        d.maxOffScreenHeight = Attribute(display, c, GLX_MAX_PBUFFER_HEIGHT);
        d.maxOffScreenPixels = Attribute(display, c, GLX_MAX_PBUFFER_PIXELS);
        // Some servers (a software X server's GLX among them) leave the pixel count at 0
        // while they make buffers up to the largest sides: the sides are the limit then.
        if (d.maxOffScreenPixels <= 0 && d.maxOffScreenWidth > 0 && d.maxOffScreenHeight > 0)
            d.maxOffScreenPixels = static_cast<int>(std::min<long long>(
                static_cast<long long>(d.maxOffScreenWidth) * d.maxOffScreenHeight,
                std::numeric_limits<int>::max()));
        // The first config of each shape wins, and later ones of the same shape are dropped.
        bool seen = false;
        for (const Format& f : g->formats) seen = seen || SameShape(f.description, d);
        if (seen) continue;
        // Numbers start at 1: the first format is pushed while the table is empty and gets 0 + 1 =
        // 1, and FormatAt takes that 1 off again.
        d.index = static_cast<int>(g->formats.size()) + 1;
        g->formats.push_back(Format{c, d});
    }
    // Frees the array only; the config handles copied into the table stay valid as long as the
    // connection is open.
    if (configs) XFree(configs);
    if (g->formats.empty()) {
        XCloseDisplay(display);
        delete g;
        return nullptr;
    }
    g->createAttribs = reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    // Software GLX (Mesa's llvmpipe) is the generic implementation, not an accelerated one.
    const bool software = IsSoftware(ProbeRenderer(*g));
    // One probe answers for the whole table, so every format gets the same pair of flags.
    for (Format& f : g->formats) {
        f.description.generic = software;
        f.description.accelerated = !software;
    }
    return g;
}

// The static is set up once, even when several threads call at the same time. A failed opening is
// remembered too, so GLX is not tried again later.
Glx* Get() {
    static Glx* glx = Open();
    return glx;
}

// Accepts 1 up to the number of formats and answers null for the rest, also when GLX could not be
// opened. A result that is not null therefore means that Get is not null either.
const Format* FormatAt(int index) {
    Glx* g = Get();
    if (!g || index < 1 || index > static_cast<int>(g->formats.size())) return nullptr;
    return &g->formats[static_cast<size_t>(index - 1)];
}

// Errors on the GL connection are quiet: a call's failure shows as a change of the
// count once the server has answered.
bool ServerAccepted(Display* display, int errorsBefore) {
    // Waits until the server has handled all requests sent so far, so that their errors are
    // counted by now. False keeps the queued events, among them the Expose events PictureLost
    // looks for.
    XSync(display, False);
    return display::QuietErrorCount() == errorsBefore;
}

}  // namespace

// Either an off-screen buffer (window is kNoWindow and pbuffer is set from the start) or the
// surface of a window, whose child, glxWindow and colormap are made and dropped together by Follow
// and DropChild. The caller owns it and gives it back through Destroy.
struct Surface {
    const Format* format = nullptr;
    WindowHandle window = kNoWindow;
    // The size wanted, as last set by the caller; childWidth and childHeight hold the size the X
    // window was last given.
    int width = 1;
    int height = 1;
    GLXPbuffer pbuffer = 0;        // an off-screen buffer, or the window's stand-in
    unsigned long parentXid = 0;   // the top-level X window the client area shows in
    Window child = 0;              // our X window over the client area
    GLXWindow glxWindow = 0;
    // What the server was last told. Follow compares against these to send only changes, and
    // PictureLost to notice that the area has moved.
    int childX = 0, childY = 0, childWidth = 0, childHeight = 0;
    bool childMapped = false;
    Colormap colormap = 0;
};

namespace {

GLXPbuffer MakePbuffer(Display* display, const Format& f, int width, int height) {
    // With GLX_LARGEST_PBUFFER off, a buffer too large for the server fails instead of coming back
    // smaller than asked.
    const int attributes[] = {GLX_PBUFFER_WIDTH,      width, GLX_PBUFFER_HEIGHT, height,
                              GLX_PRESERVED_CONTENTS, True,  GLX_LARGEST_PBUFFER, False,
                              None};
    const int before = display::QuietErrorCount();
    GLXPbuffer buffer = glXCreatePbuffer(display, f.config, attributes);
    if (!ServerAccepted(display, before)) return 0;
    return buffer;
}

void DropChild(Display* display, Surface& s) {
    if (s.glxWindow) glXDestroyWindow(display, s.glxWindow);
    // The X window is gone already when its parent went; the error is quiet then.
    if (s.child) {
        display::WatchPictureLoss(s.child, false);
        XDestroyWindow(display, s.child);
    }
    if (s.colormap) XFreeColormap(display, s.colormap);
    s.glxWindow = 0;
    s.child = 0;
    s.colormap = 0;
    s.parentXid = 0;
    XSync(display, False);
}

// Brings the window's buffer up to date with the window: an X window of its own over
// the client area, made once the area is on the screen, made again when the area moved
// to another top-level window, dropped when the window went, and kept at the area's
// place, size and visibility.
void Follow(Display* display, Surface& s) {
    if (s.window == kNoWindow) return;
    display::NativePlace place;
    const unsigned long parent =
        display::NativePlacement(s.window, &place) ? place.topWindow : 0;
    // A parent of 0 differs from the recorded one as well, so this also covers a window that has
    // gone or has no place any more.
    if (s.child && parent != s.parentXid) DropChild(display, s);
    if (!s.child && parent) {
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, s.format->config);
        if (!visual) return;
        const int before = display::QuietErrorCount();
        XSetWindowAttributes attributes{};
        // The visual may differ from the parent's. X then refuses a window that would inherit its
        // colormap or border, so both are given explicitly.
        s.colormap = XCreateColormap(display, RootWindow(display, visual->screen),
                                     visual->visual, AllocNone);
        attributes.colormap = s.colormap;
        attributes.border_pixel = 0;
        // Without a background the server does not paint over the area when it is exposed or
        // resized, which would show as a flash before the next frame.
        attributes.background_pixmap = None;
        // The pointer and keys go to the client area around it: the only events of its
        // own tell that part of its picture was lost.
        attributes.event_mask = ExposureMask;
        s.child = XCreateWindow(display, parent, place.x, place.y, static_cast<unsigned>(s.width),
                                static_cast<unsigned>(s.height), 0, visual->depth, InputOutput,
                                visual->visual,
                                CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask,
                                &attributes);
        XFree(visual);
        if (place.mapped) XMapWindow(display, s.child);
        s.glxWindow = glXCreateWindow(display, s.format->config, s.child, nullptr);
        s.parentXid = parent;
        s.childX = place.x;
        s.childY = place.y;
        s.childWidth = s.width;
        s.childHeight = s.height;
        s.childMapped = place.mapped;
        if (!ServerAccepted(display, before)) {
            DropChild(display, s);
            return;
        }
        // The UI thread hears of what the picture loses too, to have it drawn again
        // before it says the input was handled.
        display::WatchPictureLoss(s.child, true);
        return;
    }
    // A child that is still here has the same parent as before, which is not 0, so place has been
    // filled in.
    if (!s.child) return;
    bool changed = false;
    // After Resize from 300 to 400 wide, s.width is 400 and childWidth still 300, so one request
    // goes out and the two agree again.
    if (s.childX != place.x || s.childY != place.y || s.childWidth != s.width ||
        s.childHeight != s.height) {
        XMoveResizeWindow(display, s.child, place.x, place.y, static_cast<unsigned>(s.width),
                          static_cast<unsigned>(s.height));
        s.childX = place.x;
        s.childY = place.y;
        s.childWidth = s.width;
        s.childHeight = s.height;
        changed = true;
    }
    if (s.childMapped != place.mapped) {
        if (place.mapped)
            XMapRaised(display, s.child);
        else
            XUnmapWindow(display, s.child);
        s.childMapped = place.mapped;
        changed = true;
    }
    // Waits for the server only when something was sent, so a frame with no change costs no round
    // trip here.
    if (changed) XSync(display, False);
}

}  // namespace

bool Available() {
    return Get() != nullptr;
}

int FormatCount() {
    Glx* g = Get();
    return g ? static_cast<int>(g->formats.size()) : 0;
}

// Answers false for a number outside the table and then leaves the output untouched.
bool Describe(int index, PixelFormatDescription* out) {
    const Format* f = FormatAt(index);
    if (!f || !out) return false;
    *out = f->description;
    return true;
}

void* CreateContext(int format, void* share) {
    const Format* f = FormatAt(format);
    Glx* g = Get();
    // A format found means that GLX is open, so g needs no check of its own.
    if (!f) return nullptr;
    const int before = display::QuietErrorCount();
    GLXContext context = nullptr;
    if (g->createAttribs) {
        // The compatibility profile keeps the old fixed-function calls available beside the newer
        // ones.
        const int attributes[] = {GLX_CONTEXT_PROFILE_MASK_ARB,
                                  GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, None};
        context = g->createAttribs(g->display, f->config, static_cast<GLXContext>(share), True,
                                   attributes);
    }
    if (!context)
        context = glXCreateNewContext(g->display, f->config, GLX_RGBA_TYPE,
                                      static_cast<GLXContext>(share), True);
    if (!ServerAccepted(g->display, before) && context) {
        glXDestroyContext(g->display, context);
        return nullptr;
    }
    return context;
}

// GLX puts off destroying a context that is still current on a thread until it is released there.
void DestroyContext(void* context) {
    if (Glx* g = Get(); g && context) glXDestroyContext(g->display, static_cast<GLXContext>(context));
}

Surface* CreateOffScreen(int format, int width, int height) {
    const Format* f = FormatAt(format);
    if (!f) return nullptr;
    GLXPbuffer buffer = MakePbuffer(Get()->display, *f, width, height);
    if (!buffer) return nullptr;
    auto* s = new Surface;
    s->format = f;
    s->width = width;
    s->height = height;
    s->pbuffer = buffer;
    return s;
}

// Nothing is made on the server yet: the first MakeCurrent does that through Follow.
Surface* CreateForWindow(int format, WindowHandle window, int width, int height) {
    const Format* f = FormatAt(format);
    if (!f) return nullptr;
    auto* s = new Surface;
    s->format = f;
    s->window = window;
    // X refuses windows with a side of 0, so an empty client area is kept as 1 by 1.
    s->width = width < 1 ? 1 : width;
    s->height = height < 1 ? 1 : height;
    return s;
}

// Only records the size; a window's surface takes it on in the next MakeCurrent, through Follow.
void Resize(Surface* surface, int width, int height) {
    if (!surface) return;
    surface->width = width < 1 ? 1 : width;
    surface->height = height < 1 ? 1 : height;
}

void Destroy(Surface* surface) {
    if (!surface) return;
    // A surface can only have been made while GLX was open, so Get is not null here.
    Display* display = Get()->display;
    DropChild(display, *surface);
    if (surface->pbuffer) glXDestroyPbuffer(display, surface->pbuffer);
    XSync(display, False);
    delete surface;
}

// With no context or no surface, it releases the calling thread's current context instead.
bool MakeCurrent(void* context, Surface* surface) {
    Glx* g = Get();
    if (!g) return false;
    if (!context || !surface) return glXMakeContextCurrent(g->display, None, None, nullptr);
    // Must run before the drawable is chosen, since it may make or drop glxWindow.
    Follow(g->display, *surface);
    GLXDrawable drawable = surface->glxWindow;
    if (!drawable) {
        // Made at most once per surface and kept until Destroy, ready for the next time the window
        // has no place on the screen. It lets GL calls go on meanwhile, though what they draw is
        // not shown.
        if (!surface->pbuffer) surface->pbuffer = MakePbuffer(g->display, *surface->format, 16, 16);
        drawable = surface->pbuffer;
    }
    if (!drawable) return false;
    const int before = display::QuietErrorCount();
    const bool made = glXMakeContextCurrent(g->display, drawable, drawable,
                                            static_cast<GLXContext>(context));
    return made && display::QuietErrorCount() == before;
}

void Swap(Surface* surface) {
    Glx* g = Get();
    if (!g || !surface) return;
    if (surface->glxWindow && surface->format->description.doubleBuffer) {
        glXSwapBuffers(g->display, surface->glxWindow);
    } else {
        glFlush();
    }
}

// Asks about the calling thread only, and a context made current by other code there counts as
// well.
bool IsAnyCurrent() {
    return Get() && glXGetCurrentContext() != nullptr;
}

// GLX may hand out an address for a function the driver lacks, so a result that is not null does
// not prove support.
void* ProcAddress(const char* name) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// Becomes true once a MakeCurrent has made the X window; for an off-screen buffer it stays false.
bool OnScreen(Surface* surface) {
    return surface && surface->glxWindow != 0;
}

// Compares the window's present place with what Follow last recorded, without changing the record.
// A move or a change of visibility therefore goes on being reported until the next MakeCurrent
// brings the X window up to date.
bool PictureLost(Surface* surface) {
    Glx* g = Get();
    if (!g || !surface || surface->window == kNoWindow) return false;
    Surface& s = *surface;
    display::NativePlace place;
    const unsigned long parent =
        display::NativePlacement(s.window, &place) ? place.topWindow : 0;
    // Before the first MakeCurrent the recorded parent is 0, so a window that has a place by now
    // counts as lost and gets its first drawing.
    bool lost = parent != s.parentXid;
    if (s.child) {
        lost = lost || (parent && (place.x != s.childX || place.y != s.childY ||
                                   place.mapped != s.childMapped));
        // Every notice of the lost parts is taken, so that one loss counts once.
        XEvent event;
        while (XCheckTypedWindowEvent(g->display, s.child, Expose, &event)) lost = true;
    }
    return lost;
}

}  // namespace platform::glx
