#pragma once

// Further entry points of the display module (DisplayBackend.h), kept in a table of
// their own: the screen's geometry, the system pointer and the font dialog. The module
// exports the table as "KivoraDisplayServices"; the layer looks it up once the module
// is loaded, and answers as headless without it.

#include "platform/FontDialog.h"
#include "platform/Print.h"
#include "platform/Window.h"

namespace platform::display {

struct Services {
    // The primary monitor's geometry; false when it cannot be read.
    bool (*screenSize)(Size* size);
    // Moves the pointer on the screen; false when the display could not be reached.
    bool (*warpPointer)(int x, int y);
    // The font dialog, modally (any thread; the UI thread shows it).
    bool (*chooseFont)(const FontDialogRequest& request, FontChoice* chosen);
    // The system's print dialog, modally: fills `settings` (its `native` part keeps the
    // display's own choice) and answers true when a printer was chosen. It opens over
    // `owner` as the layer's dialogs do.
    bool (*choosePrinter)(PrinterSettings& settings, WindowHandle owner);
    // Prints a document on a printer the dialog chose; false, with the error number, when
    // nothing was printed.
    bool (*printDocument)(const PrinterSettings& settings, const PrintDocument& document,
                          uint32_t* error);
};

// The loaded module's table; null headless.
const Services* ModuleServices();

}  // namespace platform::display

extern "C" const platform::display::Services* KivoraDisplayServices();
