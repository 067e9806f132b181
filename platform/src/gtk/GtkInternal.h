#pragma once

// What the parts of the display implementation share among themselves.

#include <gtk/gtk.h>

#include <string>

#include "platform/Messages.h"
#include "platform/Print.h"

struct _XDisplay;

namespace platform::display {

// The virtual-key code of a key event (letters and digits by their upper-case ASCII
// code, whatever the shift state); 0 for keys the layer has no code for.
int VirtualKeyOf(const GdkEventKey* event);

// The client-area widget of a window and the GtkWindow it sits in (null when the
// window is not on the display). UI thread only.
GtkWidget* AreaOf(WindowHandle window);
GtkWindow* TopLevelOf(WindowHandle window);

// Makes a window's client area accept drops from other programs, for the drop target
// registered on the window (platform/DragDrop.h).
void AttachDropTarget(GtkWidget* area, WindowHandle window);
// The page a drag from our own web view started on (its "SourceURL").
void SetDragSourceUrl(const std::string& url);

// Whether a button of the pointer went down on a window of ours and its release has not
// reached GTK yet (the release may wait in GTK's queue while the press is handled).
// UI thread only.
bool PointerButtonPending();
// A button's release went elsewhere (to a menu): it is up for our windows too.
void ForgetPointerButton(guint button);

// Whether a top-level window of ours that stays above the others shows now (a tip).
// UI thread only.
bool TopmostWindowShown();
// Whether a window manager runs on the display (it answers for the active window).
bool WindowManagerRuns(GdkScreen* screen);
// Gives a shown top-level window the keyboard: through the window manager when one runs
// (which may raise it), else directly, leaving the stacking as it is (a window kept
// above the others stays above).
void FocusTop(GtkWindow* top);

// A connection to the X server `name`. A busy server now and then refuses or resets a
// new connection that a moment later it takes: a refusal is tried again for a short
// while before the display counts as missing. Null when it stays refused.
_XDisplay* OpenConnection(const char* name);

// Runs a GTK dialog modally, centred over `owner` and above it, as the layer's own
// dialogs run (GtkDialogs.cpp; kNoWindow: over the window of ours that has the keyboard,
// else our main one); answers its response. UI thread only.
gint RunDialogAbove(GtkWidget* dialog, WindowHandle owner);

// GTK's print dialog and print jobs (GtkPrint.cpp), for the services' table.
bool ChooseDisplayPrinter(PrinterSettings& settings, WindowHandle owner);
bool PrintDocumentOnDisplay(const PrinterSettings& settings, const PrintDocument& document,
                            uint32_t* error);

// Lets the UI thread hear when the X window of a picture drawn with OpenGL on another
// thread loses part of it (platform::NotePictureLost), or no longer (`watch` false, as
// the window goes). Callable from any thread.
void WatchPictureLoss(unsigned long xid, bool watch);

// Makes the X connection's errors counted and dropped instead of reported (the GL
// connection's: a view's window may go while a frame is on its way).
void QuietenConnection(_XDisplay* display);
int QuietErrorCount();

}  // namespace platform::display
