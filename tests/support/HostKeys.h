#pragma once

#include "control/Duzazododiza.h"
#include "platform/Input.h"
#include "platform/Messages.h"

// Ctrl held and a key pressed (Ctrl+Z: 'Z'), handed to the control as the host's keyboard
// road hands it a key-down.
inline void PressCtrlKey(CDuzazododiza& control, int key) {
    platform::SetKeyState(platform::VK_CONTROL, true);
    platform::Message message;
    message.message = platform::WM_KEYDOWN;
    message.wParam = static_cast<platform::WParam>(key);
    control.ProcessKey(message);
    platform::SetKeyState(platform::VK_CONTROL, false);
}
