/*
 * Answers screen-size queries and passes pointer warps to the display services, keeping a
 * mutex-guarded record of the last warp and a test size. The size comes from the test value, then
 * the display, then a fixed fallback. The lock is released before the display services are called.
 */
#include "platform/Screen.h"

#include <mutex>

#include "Display.h"
#include "DisplayServices.h"

namespace platform {

namespace {

constexpr Size kHeadlessScreen{1024, 768};

struct PointerRecord {
    std::mutex mutex;
    Size testScreen;
    int warps = 0;
    int lastX = 0;
    int lastY = 0;
};

PointerRecord& Record() {
    // Never deleted, so the mutex stays usable for calls made while static objects are being
    // destroyed.
    static auto* record = new PointerRecord;
    return *record;
}

}  // namespace

Size GetScreenSize() {
    PointerRecord& r = Record();
    {
        std::lock_guard<std::mutex> hold(r.mutex);
        // Both sides must be positive, so setting 0x0 or 800x0 turns the override off.
        if (r.testScreen.width > 0 && r.testScreen.height > 0) return r.testScreen;
    }
    Size shown;
    if (const display::Services* s = display::ModuleServices();
        s && s->screenSize(&shown) && shown.width > 0 && shown.height > 0)
        return shown;
    return kHeadlessScreen;
}

void SetScreenSizeForTesting(const Size& size) {
    PointerRecord& r = Record();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.testScreen = size;
}

bool WarpPointer(int screenX, int screenY) {
    PointerRecord& r = Record();
    {
        std::lock_guard<std::mutex> hold(r.mutex);
        ++r.warps;
        r.lastX = screenX;
        r.lastY = screenY;
    }
    const display::Services* s = display::ModuleServices();
    // With no services, the warp succeeds only if no display is active; it is recorded either way.
    if (!s) return !display::Active();
    return s->warpPointer(screenX, screenY);
}

bool LastPointerWarp(int* screenX, int* screenY) {
    PointerRecord& r = Record();
    std::lock_guard<std::mutex> hold(r.mutex);
    if (r.warps == 0) return false;
    if (screenX) *screenX = r.lastX;
    if (screenY) *screenY = r.lastY;
    return true;
}

int PointerWarpCount() {
    PointerRecord& r = Record();
    std::lock_guard<std::mutex> hold(r.mutex);
    return r.warps;
}

void ResetPointerWarps() {
    PointerRecord& r = Record();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.warps = 0;
    r.lastX = r.lastY = 0;
}

}  // namespace platform
