#pragma once

#include "control/Duzazododiza.h"
#include "platform/Input.h"
#include "platform/Messages.h"
#include "platform/WindowedObject.h"

// Ctrl held and a key pressed (Ctrl+Z: 'Z'), handed to the control as the host's keyboard
// road hands it a key-down: through the control's accelerator member, the message
// addressed to `window` (the window with the keyboard). True when the control took the key.
inline bool PressCtrlKey(platform::IWindowedObject& control, int key,
                         platform::WindowHandle window = platform::kNoWindow) {
    platform::SetKeyState(platform::VK_CONTROL, true);
    platform::Message message;
    message.window = window;
    message.message = platform::WM_KEYDOWN;
    message.wParam = static_cast<platform::WParam>(key);
    const bool taken = control.TranslateAccelerator(message) == platform::S_OK;
    platform::SetKeyState(platform::VK_CONTROL, false);
    return taken;
}
