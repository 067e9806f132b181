#pragma once

// What the print files and the display's printing share: the drawing of a print
// document's page with cairo.

#include <cairo.h>

#include "platform/Print.h"

namespace platform {

// Draws the items of `page` (in printer pixels) on `cr`, `scale` cairo units to a printer
// pixel. The caller ends the page.
void DrawPrintPage(cairo_t* cr, const PrintPage& page, double scale);

}  // namespace platform
