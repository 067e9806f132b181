/*
 * Asks for a font through the responder that was set, or else through the display module's table,
 * and checks the answer before passing it on.
 */
#include "platform/FontDialog.h"

#include <cmath>
#include <mutex>

#include "Display.h"
#include "DisplayServices.h"

namespace platform {

namespace {

std::mutex responderMutex;
FontDialogResponder responder;

}  // namespace

bool ShowFontDialog(const FontDialogRequest& request, FontChoice* chosen) {
    FontDialogResponder answer;
    {
        std::lock_guard<std::mutex> hold(responderMutex);
        answer = responder;
    }
    if (!answer) {
        const display::Services* s = display::ModuleServices();
        if (s && display::Active())
            answer = [s](const FontDialogRequest& r, FontChoice* out) { return s->chooseFont(r, out); };
    }
    FontChoice choice;
    if (!answer || !answer(request, &choice)) return false;
    // A negative height is taken by its size, so -12 becomes 12; zero, infinite and NaN heights
    // are refused below, leaving `chosen` untouched.
    choice.height = std::fabs(choice.height);
    if (choice.face.empty() || !std::isfinite(choice.height) || choice.height <= 0.0) return false;
    if (chosen) *chosen = choice;
    return true;
}

void SetFontDialogResponder(FontDialogResponder next) {
    std::lock_guard<std::mutex> hold(responderMutex);
    responder = std::move(next);
}

}  // namespace platform
