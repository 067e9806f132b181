#pragma once

#include <cstdint>

#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "support/XDisplayDriver.h"

// Pumps the calling thread's messages until the render loop has ended `passes` more
// passes, each within `timeoutMs`; false when one did not come. The pass that ends the
// wait screen's fade still shows the wait screen, so a control that has just started
// running shows its scene once two passes have ended.
inline bool AwaitScenePasses(BaseControl& control, int passes, int timeoutMs = 60000) {
    const auto passEnd = [&] {
        RenderLockScope hold(control);
        return control.passEnd;
    };
    for (int pass = 0; pass < passes; ++pass) {
        const int64_t before = passEnd();
        if (!xdriver::PumpUntil([&] { return passEnd() != before; }, timeoutMs)) return false;
    }
    return true;
}
