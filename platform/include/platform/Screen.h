#pragma once

#include "platform/Window.h"

namespace platform {

// The screen and the system pointer.

// The screen's size in pixels: the geometry of the display's primary monitor.
// Headless 1024 x 768 unless a test sets another size (an empty size restores it).
Size GetScreenSize();
void SetScreenSizeForTesting(const Size& size);

// Moves the system pointer to (x, y) on the screen: XWarpPointer on the display.
// Headless the move is only recorded. Every move is recorded either way. False when
// the display could not be reached.
bool WarpPointer(int screenX, int screenY);

// The place of the last WarpPointer and how many there were since the process began
// (or since ResetPointerWarps); false when there was none.
bool LastPointerWarp(int* screenX, int* screenY);
int PointerWarpCount();
void ResetPointerWarps();

}  // namespace platform
