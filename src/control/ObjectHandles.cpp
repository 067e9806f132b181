#include "control/BaseControl.h"
#include "render/Window.h"

void BaseControl::ShowObjectStatus(const char* text) {
    Window* window = currentWindow ? currentWindow : activeWindow;
    // A word held for a while (a timed message) stays until its time is up.
    if (window && window->statusBar1.holdCaption) return;
    if (window)
        window->statusBar1.SetText(text, false);
    else
        statusBar.SetText(text, false);
}
