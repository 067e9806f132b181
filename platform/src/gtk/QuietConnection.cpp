// The GL connection's X errors: counted and dropped. Apart from the rest of the layer, as
// the X library's table of error conversions is declared only in its internal header,
// whose macros the other sources' names would meet.

#include <atomic>

#include "GtkInternal.h"

// Last: it defines min and max as macros, which the standard headers' min and max would meet.
#include <X11/Xlibint.h>

namespace platform::display {
namespace {

std::atomic<int> quietErrors{0};

// An error of a quiet connection: counted, and not handed to any error handler.
Bool CountQuietError(Display*, XErrorEvent*, xError*) {
    ++quietErrors;
    return False;
}

}  // namespace

void QuietenConnection(_XDisplay* display) {
    // The connection's own table: its errors never reach the process's error handler,
    // which is GTK's (see AdoptUiThread).
    for (int code = 0; code < 256; ++code) XESetWireToError(display, code, CountQuietError);
}

int QuietErrorCount() {
    return quietErrors.load();
}

}  // namespace platform::display
