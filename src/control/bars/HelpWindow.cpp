/*
 * Sizes the bar to its caption, places it beside the cursor within the window, and refits it on
 * drawing if the caption has changed since.
 */
#include "control/bars/HelpWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/Window.h"

namespace {

constexpr double kUpperPart = 0.67;
constexpr int kBelowCursor = 60;
constexpr int kAboveCursor = 10;
constexpr int kLeftOfCursor = 60;
constexpr int kPixelsPerCharacter = 5;
constexpr int kTextMargin = 15;

}  // namespace

void HelpWindow::PlaceNearCursor(int cursorX, int cursorY) {
    if (!owner || caption[0] == '\0') {
        x = y = width = height = 0;
        return;
    }
    const int windowWidth = static_cast<int>(owner->width);
    const int windowHeight = static_cast<int>(owner->height);
    const int fromBottom = windowHeight - cursorY;
    // The cursor counts rows from the top, the bar from the bottom. In a window 600 high, a cursor
    // at 100 is 500 from the bottom, past 402, so the bar goes to 440.
    int barY = fromBottom > kUpperPart * windowHeight ? fromBottom - kBelowCursor
                                                      : fromBottom + kAboveCursor;
    int barX = cursorX > kUpperPart * windowWidth ? cursorX - kLeftOfCursor : cursorX;
    const int barWidth = FittedWidth();
    // A bar near an edge stays whole inside the window.
    barX = std::max(0, std::min(barX, windowWidth - barWidth));
    barY = std::max(0, std::min(barY, windowHeight - kHeight));
    SetRect(barX, barY, barWidth, kHeight);
}

int HelpWindow::FittedWidth() const {
    const double measured = BarTextWidth(caption);
    if (measured > 0.0) return static_cast<int>(std::ceil(measured + kCaptionMargin));
    return static_cast<int>(std::strlen(caption)) * kPixelsPerCharacter + kTextMargin;
}

void HelpWindow::Draw() {
    if (caption[0] == '\0') return;
    if (owner && laidOut) {
        // The width comes first because the limit on x uses it. A bar wider than the window starts
        // at 0.
        width = FittedWidth();
        x = std::max(0, std::min(x, static_cast<int32_t>(owner->width) - width));
    }
    StatusBar::Draw();
}
