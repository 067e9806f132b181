#pragma once

#include "control/Duzazododiza.h"
#include "platform/Input.h"
#include "platform/Messages.h"
#include "platform/WindowedObject.h"

// A key pressed (Esc: VK_ESCAPE), handed to the control as the host's keyboard road hands
// it a key-down: through the control's accelerator member, the message addressed to
// `window` (the window with the keyboard). True when the control took the key.
inline bool PressHostKey(platform::IWindowedObject& control, int key,
                         platform::WindowHandle window = platform::kNoWindow) {
    platform::Message message;
    message.window = window;
    message.message = platform::WM_KEYDOWN;
    message.wParam = static_cast<platform::WParam>(key);
    return control.TranslateAccelerator(message) == platform::S_OK;
}

// The same with Ctrl held (Ctrl+Z: 'Z').
inline bool PressCtrlKey(platform::IWindowedObject& control, int key,
                         platform::WindowHandle window = platform::kNoWindow) {
    platform::SetKeyState(platform::VK_CONTROL, true);
    const bool taken = PressHostKey(control, key, window);
    platform::SetKeyState(platform::VK_CONTROL, false);
    return taken;
}
