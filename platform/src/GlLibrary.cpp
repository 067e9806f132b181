// OpenGL's and the off-screen renderer's entry points, defined by the layer itself.
//
// The off-screen renderer's library (whose OpenGL entry points also serve the display's
// GLX contexts: both share one dispatch) brings a compiler back end with it, and mapping
// and relocating that is most of what a process start costs. So no program links it:
// the entry points below forward to it, and it is loaded the first time one of them is
// called. A process that never draws (an extractor, a plan reader, the installer) never
// maps it. Should it be missing, OpenGL calls fall back on the system's dispatching
// OpenGL library, which serves GLX contexts alone. The OpenGL utility library (the
// tessellator, projections) is loaded the same way; its own OpenGL calls come back to
// the entry points here.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/osmesa.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#define KIVORA_GL_EXPORT __attribute__((visibility("default")))

namespace {

std::atomic<bool> loaded{false};

void* Renderer() {
    static void* const handle = [] {
        void* h = nullptr;
        for (const char* name : {"libOSMesa.so.8", "libOSMesa.so"}) {
            h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (h != nullptr) break;
        }
        if (h == nullptr)
            std::fprintf(stderr, "kivora: the OpenGL renderer could not be loaded: %s\n",
                         dlerror());
        loaded.store(h != nullptr, std::memory_order_release);
        return h;
    }();
    return handle;
}

void* DisplayOpenGl() {
    static void* const handle = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

void* Utility() {
    static void* const handle = [] {
        void* h = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr)
            std::fprintf(stderr, "kivora: the OpenGL utility library could not be loaded: %s\n",
                         dlerror());
        return h;
    }();
    return handle;
}

// An entry point of the OpenGL utility library, without which tessellation cannot work.
void* UtilityEntry(const char* name) {
    if (void* library = Utility())
        if (void* f = dlsym(library, name)) return f;
    std::fprintf(stderr, "kivora: the OpenGL utility library lacks %s\n", name);
    std::abort();
}

// An OpenGL entry point; a program without one cannot draw at all.
void* Entry(const char* name) {
    for (void* library : {Renderer(), DisplayOpenGl()}) {
        if (library == nullptr) continue;
        if (void* f = dlsym(library, name)) return f;
    }
    std::fprintf(stderr, "kivora: no OpenGL library provides %s\n", name);
    std::abort();
}

// An entry point of the off-screen renderer, or null without it.
void* RendererEntry(const char* name) {
    void* library = Renderer();
    return library == nullptr ? nullptr : dlsym(library, name);
}

template <class F>
F As(void* f) {
    return reinterpret_cast<F>(f);
}

}  // namespace

extern "C" {

#define KIVORA_GL(ret, name, params, args)                            \
    KIVORA_GL_EXPORT ret GLAPIENTRY name params {                     \
        static const auto real = As<decltype(&::name)>(Entry(#name)); \
        return real args;                                             \
    }
#include "GlEntryPoints.inc"
#undef KIVORA_GL

#define KIVORA_GLU(ret, name, params, args)                                  \
    KIVORA_GL_EXPORT ret GLAPIENTRY name params {                            \
        static const auto real = As<decltype(&::name)>(UtilityEntry(#name)); \
        return real args;                                                    \
    }
#include "GluEntryPoints.inc"
#undef KIVORA_GLU

// Without the renderer there is no off-screen context: making one answers null.
#define KIVORA_OSMESA(ret, name, params, args, without)                       \
    KIVORA_GL_EXPORT ret GLAPIENTRY name params {                             \
        static const auto real = As<decltype(&::name)>(RendererEntry(#name)); \
        return real != nullptr ? real args : without;                         \
    }
KIVORA_OSMESA(OSMesaContext, OSMesaCreateContext, (GLenum format, OSMesaContext sharelist),
              (format, sharelist), nullptr)
KIVORA_OSMESA(OSMesaContext, OSMesaCreateContextExt,
              (GLenum format, GLint depthBits, GLint stencilBits, GLint accumBits,
               OSMesaContext sharelist),
              (format, depthBits, stencilBits, accumBits, sharelist), nullptr)
KIVORA_OSMESA(OSMesaContext, OSMesaCreateContextAttribs,
              (const int* attribList, OSMesaContext sharelist), (attribList, sharelist), nullptr)
KIVORA_OSMESA(void, OSMesaDestroyContext, (OSMesaContext ctx), (ctx), void())
KIVORA_OSMESA(void, OSMesaPixelStore, (GLint pname, GLint value), (pname, value), void())
KIVORA_OSMESA(void, OSMesaGetIntegerv, (GLint pname, GLint* value), (pname, value), void())
KIVORA_OSMESA(GLboolean, OSMesaGetColorBuffer,
              (OSMesaContext c, GLint* width, GLint* height, GLint* format, void** buffer),
              (c, width, height, format, buffer), GL_FALSE)
KIVORA_OSMESA(GLboolean, OSMesaGetDepthBuffer,
              (OSMesaContext c, GLint* width, GLint* height, GLint* bytesPerValue, void** buffer),
              (c, width, height, bytesPerValue, buffer), GL_FALSE)
KIVORA_OSMESA(OSMESAproc, OSMesaGetProcAddress, (const char* funcName), (funcName), nullptr)
#undef KIVORA_OSMESA

// Asking what is current, or letting go of nothing, must not load the renderer.
KIVORA_GL_EXPORT OSMesaContext GLAPIENTRY OSMesaGetCurrentContext(void) {
    if (!loaded.load(std::memory_order_acquire)) return nullptr;
    static const auto real =
        As<decltype(&::OSMesaGetCurrentContext)>(RendererEntry("OSMesaGetCurrentContext"));
    return real != nullptr ? real() : nullptr;
}

KIVORA_GL_EXPORT GLboolean GLAPIENTRY OSMesaMakeCurrent(OSMesaContext ctx, void* buffer,
                                                        GLenum type, GLsizei width,
                                                        GLsizei height) {
    if (ctx == nullptr && !loaded.load(std::memory_order_acquire)) return GL_TRUE;
    static const auto real = As<decltype(&::OSMesaMakeCurrent)>(RendererEntry("OSMesaMakeCurrent"));
    return real != nullptr ? real(ctx, buffer, type, width, height) : GL_FALSE;
}

}  // extern "C"
