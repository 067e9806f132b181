#include "control/SystemMetrics.h"

#include "control/BaseControl.h"
#include "platform/Event.h"
#include "platform/Screen.h"
#include "platform/Window.h"

namespace {

// Drawn parts of windows, in pixels.
constexpr int32_t kCaption = 23;
constexpr int32_t kSmallCaption = 19;
constexpr int32_t kBorder = 1;
constexpr int32_t kDialogFrame = 3;
constexpr int32_t kSizingFrame = 4;
constexpr int32_t kEdge = 2;
constexpr int32_t kScrollBar = 17;
constexpr int32_t kIcon = 32;
constexpr int32_t kSmallIcon = 16;
constexpr int32_t kMenuBar = 20;
constexpr int32_t kCaptionButtonWidth = 36;
constexpr int32_t kCaptionButtonHeight = 22;
constexpr int32_t kSmallCaptionButton = 16;
constexpr int32_t kMenuButton = 19;
constexpr int32_t kMenuCheck = 15;
constexpr int32_t kMinimumWidth = 136;
constexpr int32_t kMinimumHeight = 39;
constexpr int32_t kDoubleClickBox = 4;
constexpr int32_t kDragBox = 4;
constexpr int32_t kIconSpacing = 75;
constexpr int32_t kMinimizedWidth = 160;
constexpr int32_t kMinimizedHeight = 28;
constexpr int32_t kMouseButtons = 3;

}  // namespace

int32_t SystemMetric(int index, const BaseControl& control) {
    const platform::Size screen = control.GetScreenSize();
    const platform::Rect work = platform::GetWorkArea();
    const int32_t workWidth = work.right - work.left;
    const int32_t workHeight = work.bottom - work.top;
    switch (index) {
        case 0:  // the caption height of the non-client metrics
        case 4:  // SM_CYCAPTION
            return kCaption;
        case 1:  // SM_CYSCREEN
            return screen.height;
        case 2:  // SM_CXVSCROLL
        case 3:  // SM_CYHSCROLL
        case 9:  // SM_CYVTHUMB
        case 10:  // SM_CXHTHUMB
        case 20:  // SM_CYVSCROLL
        case 21:  // SM_CXHSCROLL
            return kScrollBar;
        case 5:  // SM_CXBORDER
        case 6:  // SM_CYBORDER
        case 83:  // SM_CXFOCUSBORDER
        case 84:  // SM_CYFOCUSBORDER
            return kBorder;
        case 7:  // SM_CXDLGFRAME
        case 8:  // SM_CYDLGFRAME
            return kDialogFrame;
        case 11:  // SM_CXICON
        case 12:  // SM_CYICON
        case 13:  // SM_CXCURSOR
        case 14:  // SM_CYCURSOR
            return kIcon;
        case 15:  // SM_CYMENU
            return kMenuBar;
        case 16:  // SM_CXFULLSCREEN
            return workWidth;
        case 17:  // SM_CYFULLSCREEN
            return workHeight - kCaption;
        case 19:  // SM_MOUSEPRESENT
        case 63:  // SM_NETWORK
        case 75:  // SM_MOUSEWHEELPRESENT
        case 81:  // SM_SAMEDISPLAYFORMAT
        case 91:  // SM_MOUSEHORIZONTALWHEELPRESENT
            return 1;
        case 28:  // SM_CXMIN
        case 34:  // SM_CXMINTRACK
            return kMinimumWidth;
        case 29:  // SM_CYMIN
        case 35:  // SM_CYMINTRACK
            return kMinimumHeight;
        case 30:  // SM_CXSIZE
            return kCaptionButtonWidth;
        case 31:  // SM_CYSIZE
            return kCaptionButtonHeight;
        case 32:  // SM_CXFRAME
        case 33:  // SM_CYFRAME
            return kSizingFrame;
        case 36:  // SM_CXDOUBLECLK
        case 37:  // SM_CYDOUBLECLK
            return kDoubleClickBox;
        case 38:  // SM_CXICONSPACING
        case 39:  // SM_CYICONSPACING
            return kIconSpacing;
        case 43:  // SM_CMOUSEBUTTONS
            return kMouseButtons;
        case 45:  // SM_CXEDGE
        case 46:  // SM_CYEDGE
            return kEdge;
        case 47:  // SM_CXMINSPACING
        case 57:  // SM_CXMINIMIZED
            return kMinimizedWidth;
        case 48:  // SM_CYMINSPACING
        case 58:  // SM_CYMINIMIZED
            return kMinimizedHeight;
        case 49:  // SM_CXSMICON
        case 50:  // SM_CYSMICON
            return kSmallIcon;
        case 51:  // SM_CYSMCAPTION
            return kSmallCaption;
        case 52:  // SM_CXSMSIZE
        case 53:  // SM_CYSMSIZE
            return kSmallCaptionButton;
        case 54:  // SM_CXMENUSIZE
        case 55:  // SM_CYMENUSIZE
            return kMenuButton;
        case 59:  // SM_CXMAXTRACK
            return screen.width + 2 * (kSizingFrame + kEdge);
        case 60:  // SM_CYMAXTRACK
            return screen.height + 2 * (kSizingFrame + kEdge);
        case 61:  // SM_CXMAXIMIZED
            return workWidth + 2 * kSizingFrame;
        case 62:  // SM_CYMAXIMIZED
            return workHeight + 2 * kSizingFrame;
        case 68:  // SM_CXDRAG
        case 69:  // SM_CYDRAG
            return kDragBox;
        case 71:  // SM_CXMENUCHECK
        case 72:  // SM_CYMENUCHECK
            return kMenuCheck;
        case 78:  // SM_CXVIRTUALSCREEN
            return screen.width;
        case 79:  // SM_CYVIRTUALSCREEN
            return screen.height;
        case 80:  // SM_CMONITORS
            return platform::GetMonitorCount();
        default:
            // SM_DEBUG, SM_SWAPBUTTON, the origin of the virtual screen, pen and
            // double-byte systems, remote sessions and the like: none here.
            return 0;
    }
}
