// The web pages run on the system's script engine (JavaScriptCore), a library built
// without run-time type information. It counts some of its objects with the standard
// library's shared pointers and must free them with its own copy of that code: were it
// bound to a copy of ours (exported from a library of this process), a sanitized process
// would take the engine's objects for broken ones and stop ("invalid vptr") whenever a
// page's script context goes, as it does some seconds after a pop-up page closed.

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(ScriptEngineTest, TheEnginesContextsComeAndGoInThisProcess) {
    void* engine = dlopen("libjavascriptcoregtk-4.1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!engine) GTEST_SKIP() << "no script engine: " << dlerror();
    using Create = void* (*)(void*);
    using Release = void (*)(void*);
    const auto create = reinterpret_cast<Create>(dlsym(engine, "JSGlobalContextCreate"));
    const auto release = reinterpret_cast<Release>(dlsym(engine, "JSGlobalContextRelease"));
    ASSERT_TRUE(create && release);
    // Each context has an engine of its own, which goes with it.
    for (int i = 0; i < 3; ++i) {
        void* context = create(nullptr);
        ASSERT_NE(context, nullptr);
        release(context);
    }
    // The engine stays loaded: its threads may outlive the contexts.
}

}  // namespace
