/*
 * Turns key presses and releases into host commands, mouse modes and state changes. On a key-down,
 * ProcessKey asks CtrlCommand for an id if Ctrl is held, lets PlainCommand override it, handles
 * F8, F9 and Esc itself, and hands a non-zero id to PostHostMessage. On a release, OnKeyUp looks
 * the key up in KeyUpShortcut, carries out the action and then passes the release to the current
 * mouse mode. The two share ctrlChordKeys, which a key-down fills and the matching release clears.
 * ProcessKeyPress feeds keys from script into the same two methods.
 */
#include "control/scripting/KeyboardShortcuts.h"

#include "control/Duzazododiza.h"
#include "interaction/DragDropHandler.h"
#include "interaction/MouseHandler.h"
#include "platform/Input.h"
#include "render/Window.h"

namespace {

// Favourite views 1 to 9.
constexpr uint32_t kFavouriteViews[9] = {308, 309, 310, 324, 325, 326, 327, 328, 329};
// What Shift + 1..9 types on a US keyboard, for hosts that send characters.
constexpr unsigned kShiftedDigits[9] = {'!', '@', '#', '$', '%', '^', '&', '*', '('};

}  // namespace

// The caller has already found Ctrl held; this only maps the key. Letters match by their uppercase
// codes, and 0 tells ProcessKey that there is no command to post.
uint32_t KeyboardShortcuts::CtrlCommand(unsigned key, bool shift) {
    switch (key) {
        case 'N':
            return 100;
        case 'P':
            return 142;
        case 'S':
            return 130;
        case 'D':
            return 220;
        case 'F':
            return 363;
        case 'G':
            return 230;
        case 'H':
            return 500;
        case 'I':
            return 404;
        case 'L':
            return 229;
        case 'M':
            return 232;
        case 'U':
            return 231;
        case 'W':
            return 402;
        case 'Y':
            return 201;
        case 'Z':
            return 200;
        case kComma:
            return 202;
        case kPeriod:
            return 203;
        default:
            break;
    }
    // The index ties a digit to its view: Shift and '3' match at i = 2 and give
    // kFavouriteViews[2], which is 310. Both tables must keep the same order and length.
    for (int i = 0; i < 9; ++i) {
        if ((shift && key == static_cast<unsigned>('1' + i)) || key == kShiftedDigits[i])
            return kFavouriteViews[i];
    }
    return 0;
}

// Runs after CtrlCommand on each key-down, so Tab gives 362 with or without Ctrl. Where a key has
// no command of its own, the Ctrl result passes through unchanged, and it is 0 when Ctrl is up.
uint32_t KeyboardShortcuts::PlainCommand(unsigned key, uint32_t ctrlCommand, bool typingText,
                                         int activeMode) {
    switch (key) {
        case platform::VK_TAB:
            return 362;
        case platform::VK_RETURN:
            return typingText ? ctrlCommand : kFavouriteViews[0];
        case platform::VK_PRIOR:
            return activeMode == kWalkMode ? ctrlCommand : 461;
        case platform::VK_NEXT:
            return activeMode == kWalkMode ? ctrlCommand : 462;
        default:
            return ctrlCommand;
    }
}

// Mode 12, which a released 'B' sets, ends at once; mode 3, which the wall shortcuts set, ends
// only during an operation. Modes not listed, the walk mode 31 among them, ignore Esc here.
bool KeyboardShortcuts::EscEndsMode(int mode, bool operationInProgress) {
    switch (mode) {
        case 4:
        case 5:
        case 7:
        case 12:
        case 19:
        case 20:
        case 22:
        case 25:
        case 28:
        case 29:
        case 30:
            return true;
        case 1:
        case 2:
        case 3:
        case 8:
        case 9:
        case 10:
        case 18:
        case 21:
        case 23:
        case 26:
        case 27:
            return operationInProgress;
        default:
            return false;
    }
}

// The meaning of the value depends on the action: a command id, a mode number, a slot in
// globalState or a type mask. A key without a shortcut gives the default KeyUp, whose action None
// does nothing.
KeyboardShortcuts::KeyUp KeyboardShortcuts::KeyUpShortcut(unsigned key) {
    switch (key) {
        case 'A':
            return {Action::Command, 332};
        case 'B':
            return {Action::Mode, 12};
        case 'C':
            return {Action::Mode, 25};
        case 'D':
            return {Action::ToggleHidden, 0x800000};
        case 'F':
            return {Action::LightOverhead, 0};
        case 'G':
            return {Action::ToggleGlobal, 11};
        case 'I':
            return {Action::Wall, 1};
        case 'J':
            return {Action::ToggleGlobal, 23};
        case 'K':
            return {Action::Mode, 31};
        case 'L':
            return {Action::ToggleGlobal, 12};
        case 'M':
            return {Action::ToggleGlobal, 9};
        case 'N':
            return {Action::Command, 331};
        case 'O':
            return {Action::Mode, 16};
        case 'P':
            return {Action::Mode, 15};
        case 'R':
            return {Action::ToggleHidden, 0x100};
        case 'S':
            return {Action::Command, 371};
        case 'T':
            return {Action::Mode, 24};
        case 'U':
            return {Action::TerrainMode, 28};
        case 'V':
            return {Action::SavedViewWindow, 0};
        case 'W':
            return {Action::Wall, 0};
        case 'X':
            return {Action::Command, 323};
        case '8':
            return {Action::ToggleGlobal, 22};
        case kComma:
            return {Action::NarrowView, 0};
        case kPeriod:
            return {Action::WidenView, 0};
        default:
            return {};
    }
}

// The limit is tested on the angle before the step: 70 widens to 80 and 80 stays, 30 narrows to 20
// and 20 stays. The caller recognises a refused step by the unchanged value.
double KeyboardShortcuts::StepFieldOfView(double degrees, bool wider) {
    const double tens = degrees / 10.0;
    if (wider) return tens < 8.0 ? degrees + 10.0 : degrees;
    return tens > 2.0 ? degrees - 10.0 : degrees;
}

// ---- The control's key roads ----

int CDuzazododiza::ProcessKey(const platform::Message& message) {
    const auto key = static_cast<unsigned>(message.wParam);
    // This test comes before the message filter below, so a control that is not running takes
    // key-ups and characters as well as key-downs.
    if (!IsRunning()) {
        // A busy control takes every key; Esc asks a running load to stop.
        if (message.message == platform::WM_KEYDOWN && key == platform::VK_ESCAPE && initialised)
            loadKind = 2;
        return 1;
    }
    if (message.message != platform::WM_KEYDOWN) return 0;
    // Notes whether the key went down with Ctrl held. If Ctrl is let go first, the later release
    // would otherwise look like a plain letter and start its shortcut. Each press writes the bit
    // either way, so a stale one does not last, and the bound check keeps large key codes out of
    // the set.
    if (key < ctrlChordKeys.size() && key != platform::VK_CONTROL)
        ctrlChordKeys.set(key, platform::IsKeyDown(platform::VK_CONTROL));

    MouseHandler* mode = activeWindow ? activeWindow->GetCurrentMode() : nullptr;
    // Without an active window the number is -1, which matches neither the walk mode nor a mode
    // that Esc ends.
    const int modeNumber = activeWindow ? activeWindow->GetCurrentModeNumber() : -1;

    uint32_t id = 0;
    if (platform::IsKeyDown(platform::VK_CONTROL))
        id = KeyboardShortcuts::CtrlCommand(key, platform::IsKeyDown(platform::VK_SHIFT));
    id = KeyboardShortcuts::PlainCommand(key, id, textEntryActive != 0, modeNumber);

    switch (key) {
        case KeyboardShortcuts::kF8:
            globalState.SetBoolean(33, !globalState.GetBoolean(33));
            break;
        case KeyboardShortcuts::kF9:
            f9Flag = f9Flag ? 0 : 1;
            break;
        case platform::VK_ESCAPE:
            // A drag let go over the view whose item is still coming is let go of first.
            if (mainWindow && mainWindow->dropTarget && mainWindow->dropTarget->CancelWaitingDrag())
                return 1;
            // Esc has no command id, so after this switch the method still returns 0, unlike the
            // cancelled drag above, which takes the key.
            if (mode && KeyboardShortcuts::EscEndsMode(modeNumber, mode->IsOperationInProgress()))
                SwitchToSelectionMode();
            break;
        default:
            break;
    }

    if (id == 0) return 0;
    // The walk mode is left before the command is posted, so the command does not run while
    // walking is still on.
    if (modeNumber == KeyboardShortcuts::kWalkMode) SwitchToSelectionMode();
    PostHostMessage(id);
    return 1;
}

platform::LResult CDuzazododiza::OnKeyUp(uint32_t, platform::WParam wParam, platform::LParam) {
    if (!IsRunning()) return 0;
    const auto key = static_cast<unsigned>(wParam);
    // The bit is read and then cleared before the conditions below, so a release during text entry
    // also ends the chord.
    const bool chord = key < ctrlChordKeys.size() && ctrlChordKeys.test(key);
    if (key < ctrlChordKeys.size()) ctrlChordKeys.reset(key);
    // Letters act on release only when no text is being typed and Ctrl plays no part, neither now
    // nor when the key went down. Ctrl+S therefore gives command 130 without also giving 371 on
    // release.
    if (!textEntryActive && !chord && !platform::IsKeyDown(platform::VK_CONTROL)) {
        using Action = KeyboardShortcuts::Action;
        const KeyboardShortcuts::KeyUp shortcut = KeyboardShortcuts::KeyUpShortcut(key);
        // Narrowing to int loses nothing, as the largest value in the table is 0x800000. The
        // command and the type mask use the unnarrowed value.
        const int value = static_cast<int>(shortcut.value);
        switch (shortcut.action) {
            case Action::Command:
                PostHostMessage(static_cast<uint32_t>(shortcut.value));
                break;
            case Action::Mode:
                SetMouseMode(value);
                break;
            case Action::ToggleHidden:
                ToggleVisibilityByTypeMask(shortcut.value);
                break;
            case Action::ToggleGlobal:
                globalState.SetBoolean(value, !globalState.GetBoolean(value));
                break;
            case Action::Wall:
                // The wall settings are made before mode 3 starts. Slot 9 tells the two keys
                // apart: 'I' sets it to true and 'W' to false.
                wallState.SetBoolean(8, true);
                wallState.SetBoolean(9, value != 0);
                SetMouseMode(3);
                break;
            case Action::TerrainMode:
                // The same key switches the mode on and off: 'U' sets mode 28, or mode 0 if 28 is
                // already current.
                SetMouseMode(activeWindow && activeWindow->GetCurrentModeNumber() == value ? 0
                                                                                           : value);
                break;
            case Action::LightOverhead:
                MoveLightOverhead();
                break;
            case Action::SavedViewWindow:
                OpenSavedViewWindow();
                break;
            case Action::NarrowView:
            case Action::WidenView:
                if (activeWindow) {
                    const double now = activeWindow->fieldOfView;
                    const double next = KeyboardShortcuts::StepFieldOfView(
                        now, shortcut.action == Action::WidenView);
                    // At either end of the range the step returns the same angle, and the camera
                    // is left alone.
                    if (next != now) SetCameraAngle(next);
                }
                break;
            case Action::None:
                break;
        }
    }
    // The mode is looked up again here, since the shortcut above may have changed it. It gets the
    // release even when text entry or a chord held the shortcut back.
    if (activeWindow && activeWindow->GetCurrentMode())
        activeWindow->GetCurrentMode()->OnKeyUp(key);
    return 0;
}

// With controlDown the key runs through ProcessKey as a key-down, otherwise through OnKeyUp as a
// release, so a script's 'L' flips global slot 12 under the same conditions as a real one. Their
// results are dropped and script gets S_OK.
platform::HRESULT CDuzazododiza::ProcessKeyPress(int keyId, bool controlDown) {
    if (controlDown) {
        platform::Message message;
        message.window = controlWindow;
        message.message = platform::WM_KEYDOWN;
        message.wParam = static_cast<platform::WParam>(keyId + 96);
        // The current mode hears of the Ctrl press first, as ProcessKey does not pass key-downs on
        // to it.
        if (activeWindow && activeWindow->GetCurrentMode())
            activeWindow->GetCurrentMode()->OnKeyDown(platform::VK_CONTROL);
        ProcessKey(message);
    } else {
        OnKeyUp(platform::WM_KEYUP, static_cast<platform::WParam>(keyId), 0);
    }
    return platform::S_OK;
}
