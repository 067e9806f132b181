#pragma once

#include <functional>

#include "control/dialogs/Dialog.h"
#include "control/dialogs/LightPropertyDialog.h"
#include "platform/DialogBox.h"
#include "render/LightSource.h"

// A light's settings changed as a person changes them: Properties chosen from the light's
// menu opens its dialog, `play` works the dialog's fields, pictures and list, and OK
// closes it.
inline void ChangeInLightDialog(LightSource& light,
                                const std::function<void(platform::DialogBox&)>& play) {
    Dialog::SetModalRunner([&play](Dialog& d) {
        play(*d.Window());
        d.Window()->PressEnter();
        return 0;
    });
    light.ProcessPropertyMenu(LightCommand::kProperties);
    Dialog::SetModalRunner(nullptr);
}

// A click on one of the dialog's preset pictures, (x, y) from its top left corner.
inline void ClickPicture(platform::DialogBox& box, uint32_t picture, int x, int y) {
    if (const platform::DialogControl* control = box.Find(picture))
        box.Mouse(platform::WM_LBUTTONUP, control->rect.left + x, control->rect.top + y);
}
