#pragma once

#include <functional>
#include <string>
#include <vector>

#include "control/dialogs/Dialog.h"
#include "control/dialogs/DialogOwner.h"
#include "control/dialogs/TextInputDialog.h"
#include "platform/DialogBox.h"

// Shows `dialog` with `play` in the user's place; answers the end code. The runner is
// cleared again afterwards.
inline int PlayDialog(Dialog& dialog, const std::function<void(platform::DialogBox&)>& play) {
    Dialog::SetModalRunner([&play](Dialog& d) {
        play(*d.Window());
        return 0;
    });
    const int code = dialog.Show();
    Dialog::SetModalRunner(nullptr);
    return code;
}

// From now on each text entry box is answered as a person answers it: `text` typed into
// its field, then Enter (an empty one confirms the box's question with its first
// button). Any other box is cancelled.
inline void AnswerTextEntriesWith(std::string text) {
    Dialog::SetModalRunner([text = std::move(text)](Dialog& dialog) {
        if (!dynamic_cast<TextInputDialog*>(&dialog) || !dialog.Window()) return Dialog::kCancel;
        dialog.Window()->Type(TextInputDialog::kText, text);
        dialog.Window()->PressEnter();
        return Dialog::kOk;
    });
}

// An owner that records the codes it hears.
struct RecordingDialogOwner : DialogOwner {
    int OnDialogNotify(Dialog*, int code) override {
        codes.push_back(code);
        return 0;
    }
    std::vector<int> codes;
};
