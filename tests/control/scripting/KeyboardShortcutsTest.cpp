/*
 * Checks which command or mode change a key leads to, first in the lookup functions alone and then
 * through a running control. Key-downs enter by ProcessKey, which looks up Ctrl chords and special
 * keys, while plain letters act when they are released, through OnKeyUp. The current mode, text
 * entry, a held Ctrl and a busy control each change what a key may do, so the tests set these
 * before pressing. The last test ties the keyboard to the menus: it runs each collected entry and
 * then the key printed beside it from the same starting state, and compares the two results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "control/bars/MenuResources.h"
#include "control/scripting/KeyboardShortcuts.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "support/RunningControl.h"

namespace {

using Action = KeyboardShortcuts::Action;

// An id of 0 means that the key has no Ctrl command. The same view can be reached by two codes:
// '6' with Shift and 94, the character ^, both give 326, as '1' with Shift and 33 both give 308.
// The bare digit '6' gives 0.
TEST(KeyboardShortcutTables, CtrlKeys) {
    struct Case {
        unsigned key;
        bool shift;
        uint32_t id;
    };
    const Case cases[] = {
        {'N', false, 100},
        {'P', false, 142},
        {'S', false, 130},
        {'D', false, 220},
        {'F', false, 363},
        {'G', false, 230},
        {'H', false, 500},
        {'I', false, 404},
        {'L', false, 229},
        {'M', false, 232},
        {'U', false, 231},
        {'W', false, 402},
        {'Y', false, 201},
        {'Z', false, 200},
        {188, false, 202},
        {190, false, 203},
        // Favourite views: Shift + digit, or the character the shifted digit types.
        {'1', true, 308},
        {'3', true, 310},
        {'4', true, 324},
        {'9', true, 329},
        {'6', true, 326},
        {94, false, 326},
        {33, false, 308},
        {40, false, 329},
        // Digits without Shift and other letters are nothing.
        {'6', false, 0},
        {'A', false, 0},
        {'0', true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardShortcuts::CtrlCommand(c.key, c.shift), c.id) << c.key;
}

// The second argument is the command already found for Ctrl, 0 if there was none, and it comes
// back unless the key has a command of its own. Return gives 308 but 0 while text is typed. Page
// Up and Page Down work in modes 0 and 3 and give 0 in mode 31.
TEST(KeyboardShortcutTables, KeysWhateverCtrlDoes) {
    struct Case {
        unsigned key;
        bool typing;
        int mode;
        uint32_t id;
    };
    const Case cases[] = {{platform::VK_TAB, false, 0, 362},  {platform::VK_RETURN, false, 0, 308},
                          {platform::VK_RETURN, true, 0, 0},  {platform::VK_PRIOR, false, 0, 461},
                          {platform::VK_NEXT, false, 3, 462}, {platform::VK_PRIOR, false, 31, 0},
                          {platform::VK_NEXT, false, 31, 0},  {'Q', false, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardShortcuts::PlainCommand(c.key, 0, c.typing, c.mode), c.id) << c.key;
    // A key without a command of its own keeps the Ctrl command.
    EXPECT_EQ(KeyboardShortcuts::PlainCommand('M', 232, false, 0), 232u);
}

// The flag says whether the mode is in the middle of an operation. The first group ends without
// it, the second only with it, and the last four modes stay even when it is set.
TEST(KeyboardShortcutTables, EscEndsSomeModesAtOnceAndDrawingModesOnlyMidOperation) {
    for (int mode : {4, 5, 7, 12, 19, 20, 22, 25, 28, 29, 30}) {
        EXPECT_TRUE(KeyboardShortcuts::EscEndsMode(mode, false)) << mode;
    }
    for (int mode : {1, 2, 3, 8, 9, 10, 18, 21, 23, 26, 27}) {
        EXPECT_FALSE(KeyboardShortcuts::EscEndsMode(mode, false)) << mode;
        EXPECT_TRUE(KeyboardShortcuts::EscEndsMode(mode, true)) << mode;
    }
    for (int mode : {0, 11, 16, 31}) EXPECT_FALSE(KeyboardShortcuts::EscEndsMode(mode, true));
}

// A step is 10, and the limit is tested on the value before the step, not on the result. So 20
// does not narrow and 80 does not widen, but 25 still goes to 15 and 79 to 89.
TEST(KeyboardShortcutTables, FieldOfViewStepsStayWithinTwentyToEighty) {
    struct Case {
        double from;
        bool wider;
        double to;
    };
    for (const Case& c : {Case{25, false, 15}, Case{25, true, 35}, Case{20, false, 20},
                          Case{80, true, 80}, Case{79, true, 89}, Case{50, false, 40}})
        EXPECT_EQ(KeyboardShortcuts::StepFieldOfView(c.from, c.wider), c.to) << c.from;
}

class KeyRoads : public ::testing::Test {
protected:
    // The key states are kept by the platform, not by the fixture, so a Ctrl or Shift left down
    // would carry over into the next test.
    ~KeyRoads() override {
        platform::SetKeyState(platform::VK_CONTROL, false);
        platform::SetKeyState(platform::VK_SHIFT, false);
    }
    // The result is 1 when the control has taken the key and 0 when it goes on to others. A 0 does
    // not mean that nothing happened: Esc and F8 act and still return 0.
    int KeyDown(unsigned key) {
        platform::Message message;
        message.message = platform::WM_KEYDOWN;
        message.wParam = key;
        return control.ProcessKey(message);
    }
    void KeyUp(unsigned key) { control.OnKeyUp(platform::WM_KEYUP, key, 0); }

    RunningControl running;
    CDuzazododiza& control = *running.control;
    Window& window = running.window;
};

TEST_F(KeyRoads, ReleasedLettersAreShortcuts) {
    KeyUp('O');
    EXPECT_EQ(running.Mode(), 16);
    // U enters the terrain mode and leaves it again.
    KeyUp('U');
    EXPECT_EQ(running.Mode(), 28);
    KeyUp('U');
    EXPECT_EQ(running.Mode(), 0);

    // Both switches start opposite to what W should leave, so the checks below cannot pass by the
    // starting values alone.
    control.wallState.SetBoolean(8, false);
    control.wallState.SetBoolean(9, true);
    KeyUp('W');
    EXPECT_TRUE(control.wallState.GetBoolean(8));
    EXPECT_FALSE(control.wallState.GetBoolean(9));
    EXPECT_EQ(running.Mode(), 3);

    // G flips the switch, so the test compares with the earlier value and does not depend on how
    // the control starts.
    const bool gravity = control.globalState.GetBoolean(11);
    KeyUp('G');
    EXPECT_NE(control.globalState.GetBoolean(11), gravity);
    KeyUp('D');
    EXPECT_EQ(window.GetRenderState().GetInt64(0), 0x800000u);
    // A, a command, shows every type again.
    KeyUp('A');
    EXPECT_EQ(window.GetRenderState().GetInt64(0), 0u);
    // Every key reaches the mode afterwards.
    KeyUp('Q');
    EXPECT_EQ(running.CurrentMode().keyUps.back(), static_cast<unsigned>('Q'));
}

// A key let go while Alt is held comes as a system key: the window takes it the same way.
TEST_F(KeyRoads, KeysLetGoWithAltHeldAreShortcutsToo) {
    control.WindowProc(platform::kNoWindow, platform::WM_SYSKEYUP, 'O', 0);
    EXPECT_EQ(running.Mode(), 16);
    EXPECT_EQ(running.CurrentMode().keyUps.back(), static_cast<unsigned>('O'));
    control.WindowProc(platform::kNoWindow, platform::WM_SYSKEYUP, 'D', 0);
    EXPECT_EQ(window.GetRenderState().GetInt64(0), 0x800000u);
}

TEST_F(KeyRoads, TypingTextOrHoldingCtrlLeavesLettersToTheMode) {
    control.textEntryActive = 1;
    KeyUp('O');
    EXPECT_EQ(running.Mode(), 0);
    EXPECT_EQ(running.CurrentMode().keyUps.back(), static_cast<unsigned>('O'));
    // Without text entry Return has a command, 308. Here it must stay with the text being typed.
    EXPECT_EQ(KeyDown(platform::VK_RETURN), 0);
    // Cleared so that the second half depends on Ctrl alone.
    control.textEntryActive = 0;

    platform::SetKeyState(platform::VK_CONTROL, true);
    KeyUp('O');
    EXPECT_EQ(running.Mode(), 0);
}

TEST_F(KeyRoads, CtrlKeysBecomeCommandsAndEndTheWalk) {
    platform::SetKeyState(platform::VK_CONTROL, true);
    // Starting in the walk, mode 31, shows that the chord ends it: Ctrl+M runs command 232, which
    // puts the control into mode 7. Ctrl+Q has no command and is left alone.
    window.SetMouseMode(31);
    EXPECT_EQ(KeyDown('M'), 1);
    EXPECT_EQ(running.Mode(), 7);
    EXPECT_EQ(KeyDown('Q'), 0);

    // Ctrl+Shift+1 goes to favourite view 1.
    platform::SetKeyState(platform::VK_SHIFT, true);
    // View 1 is slot 0. It is marked as filled and given 33.0, a value that can then be recognised
    // in the window's field of view.
    control.sceneStates[0].initialised = 1;
    control.sceneStates[0].viewState.SetDouble(0, 33.0);
    EXPECT_EQ(KeyDown('1'), 1);
    EXPECT_EQ(window.fieldOfView, 33.0);
}

TEST_F(KeyRoads, WorkGridKeysAreLeftToTheWalk) {
    window.SetMouseMode(31);
    // Page Up gives no command in mode 31, so the key is passed on and the walk continues. Tab
    // below does have one, and that command ends the walk.
    EXPECT_EQ(KeyDown(platform::VK_PRIOR), 0);
    EXPECT_EQ(running.Mode(), 31);
    // Tab hides the menus and controls.
    EXPECT_EQ(KeyDown(platform::VK_TAB), 1);
    EXPECT_EQ(window.GetRenderState().GetInt64(0), 0x8000000u);
    EXPECT_EQ(running.Mode(), 0);
}

TEST_F(KeyRoads, EscReturnsToSelectionAndF8FlipsTheFrameRate) {
    window.SetMouseMode(4);
    running.CurrentMode().editLock = true;
    EXPECT_EQ(KeyDown(platform::VK_ESCAPE), 0);
    EXPECT_EQ(running.Mode(), 0);
    EXPECT_FALSE(running.CurrentMode().editLock);

    window.SetMouseMode(3);
    KeyDown(platform::VK_ESCAPE);
    EXPECT_EQ(running.Mode(), 3);
    // Mode 3 ignored the first Esc because it was idle. Once it is busy, the same key ends it. The
    // cast is unchecked and relies on the test control having put a RecordingMode there.
    static_cast<RecordingMode*>(window.GetMode(3))->SetBusy(true);
    KeyDown(platform::VK_ESCAPE);
    EXPECT_EQ(running.Mode(), 0);

    const bool frameRate = control.globalState.GetBoolean(33);
    EXPECT_EQ(KeyDown(KeyboardShortcuts::kF8), 0);
    EXPECT_NE(control.globalState.GetBoolean(33), frameRate);
    KeyDown(KeyboardShortcuts::kF9);
    EXPECT_EQ(control.f9Flag, 1);
}

TEST_F(KeyRoads, ABusyControlTakesEveryKeyAndEscCancelsTheLoad) {
    running.Busy();
    control.loadKind = 0;
    // A busy control reports M as taken but does nothing with it, so the load goes on. Only Esc
    // changes loadKind, from 0 to 2.
    EXPECT_EQ(KeyDown('M'), 1);
    EXPECT_EQ(control.loadKind, 0);
    EXPECT_EQ(KeyDown(platform::VK_ESCAPE), 1);
    EXPECT_EQ(control.loadKind, 2);
    // The mode does not see key-ups meanwhile.
    KeyUp('O');
    EXPECT_TRUE(running.CurrentMode().keyUps.empty());
    EXPECT_EQ(running.Mode(), 0);
}

TEST_F(KeyRoads, PageKeyPresses) {
    // The Ctrl road hands Ctrl to the mode first.
    EXPECT_EQ(control.ProcessKeyPress('O' - 96, true), platform::S_OK);
    EXPECT_EQ(running.CurrentMode().keyDowns.back(), static_cast<unsigned>(platform::VK_CONTROL));
    // The other road is a key-up of the key as given.
    EXPECT_EQ(control.ProcessKeyPress('O', false), platform::S_OK);
    EXPECT_EQ(running.Mode(), 16);
}

namespace menu_keys {

// What a command or a key changed: the mode, the hidden types of the view, the global
// and wall switches.
struct Effect {
    int mode = 0;
    uint64_t hidden = 0;
    std::vector<bool> global;
    bool linked = false;
    bool interior = false;
    double gridLevel = 0.0;
    // The default comparison covers each field, so a field added here takes part at once. It must
    // then also be filled in by now() and put back by restore() in the test below.
    friend bool operator==(const Effect&, const Effect&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Effect& e) {
        out << "mode " << e.mode << ", hidden 0x" << std::hex << e.hidden << std::dec
            << ", switches on:";
        for (size_t b = 0; b < e.global.size(); ++b)
            if (e.global[b]) out << " " << b;
        return out << ", walls linked " << e.linked << ", interior " << e.interior << ", grid at "
                   << e.gridLevel;
    }
};

// The key a menu entry names after its tab, pressed the way the keyboard gives it to the
// control; false for keys that go to the mode itself (digits, Delete).
bool PressNamedKey(const std::string& name, const std::function<int(unsigned)>& down,
                   const std::function<void(unsigned)>& up) {
    // Five characters for the prefix and one for the key make 6. A longer chord such as
    // Ctrl+Shift+1 does not match and ends at the false below.
    if (name.rfind("Ctrl+", 0) == 0 && name.size() == 6) {
        // The letter goes up before Ctrl, as fingers leave a chord.
        platform::SetKeyState(platform::VK_CONTROL, true);
        down(static_cast<unsigned char>(name[5]));
        // With Ctrl still down the release is not taken as a plain letter. The other way round,
        // Ctrl+G would run its command and then also flip switch 11, as G alone does.
        up(static_cast<unsigned char>(name[5]));
        platform::SetKeyState(platform::VK_CONTROL, false);
        return true;
    }
    const std::pair<const char*, unsigned> named[] = {{"Tab", platform::VK_TAB},
                                                      {"F8", KeyboardShortcuts::kF8},
                                                      {"Page Up", platform::VK_PRIOR},
                                                      {"Page Dn", platform::VK_NEXT}};
    // These keys act when pressed, so no release is sent. The single letters further down act on
    // release and get no key-down.
    for (const auto& [text, key] : named)
        if (name == text) {
            down(key);
            return true;
        }
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
        up(static_cast<unsigned char>(name[0]));
        return true;
    }
    return false;
}

}  // namespace menu_keys

// Every key a menu shows beside an entry (the menu bar's and the view's own menu) does
// what the entry does: a person who reads the key and presses it gets the same change.
TEST_F(KeyRoads, TheKeysTheMenusShowDoWhatTheirEntriesDo) {
    using menu_keys::Effect;
    auto now = [&] {
        Effect e;
        e.mode = running.Mode();
        e.hidden = window.GetRenderState().GetInt64(0);
        for (int b = 0; b < 40; ++b) e.global.push_back(control.globalState.GetBoolean(b));
        e.linked = control.wallState.GetBoolean(8);
        e.interior = control.wallState.GetBoolean(9);
        e.gridLevel = control.floorState.GetDouble(4);
        return e;
    };
    const Effect start = now();
    auto restore = [&] {
        // The mode goes first, so that whatever this change does to the values below is
        // overwritten by the saved ones.
        window.SetMouseMode(0);
        window.GetRenderState().SetInt64(0, static_cast<int64_t>(start.hidden));
        for (int b = 0; b < 40; ++b)
            control.globalState.SetBoolean(b, start.global[static_cast<size_t>(b)]);
        control.wallState.SetBoolean(8, start.linked);
        control.wallState.SetBoolean(9, start.interior);
        control.floorState.SetDouble(4, start.gridLevel);
    };
    // Entries that open a dialog, a page or a file, or need a drawn frame.
    const uint32_t skipped[] = {100, 130, 142, 371, 323, 1315, 500};
    struct Entry {
        uint32_t id;
        std::string text;
        bool viewMenu;
    };
    std::vector<Entry> entries;
    // A std::function, because the lambda has to call itself by name to go down into submenus.
    std::function<void(const platform::Menu&, bool)> collect = [&](const platform::Menu& menu,
                                                                   bool viewMenu) {
        for (size_t i = 0; i < menu.GetItemCount(); ++i) {
            const platform::MenuItem& item = menu.GetItem(i);
            if (item.submenu) collect(*item.submenu, viewMenu);
            // The tab separates the label from the key name. An entry without one shows no key and
            // has nothing to compare.
            if (item.IsCommand() && item.text.find('\t') != std::string::npos &&
                std::find(std::begin(skipped), std::end(skipped), item.id) == std::end(skipped))
                entries.push_back({item.id, item.text, viewMenu});
        }
    };
    for (uint32_t title = 202; title <= 206; ++title) collect(*LoadControlMenu(title), false);
    platform::Menu viewMenu;
    window.BuildViewMenu(viewMenu);
    collect(viewMenu, true);

    int pressed = 0;
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.text);
        // The state is put back before the entry and again before the key. Otherwise a toggle
        // would be flipped by the entry and flipped back by the key, and the two snapshots would
        // differ.
        restore();
        if (entry.viewMenu)
            window.OnViewCommand(entry.id);
        else
            control.PostHostMessage(entry.id);
        const Effect byMenu = now();
        restore();
        if (!menu_keys::PressNamedKey(
                entry.text.substr(entry.text.find('\t') + 1),
                [&](unsigned key) { return KeyDown(key); }, [&](unsigned key) { KeyUp(key); }))
            continue;
        ++pressed;
        EXPECT_EQ(now(), byMenu) << "the key does something else than the entry";
    }
    // Guards against passing on nothing: if the menus came back empty or the key names no longer
    // matched, the loop would compare no entries and still succeed.
    EXPECT_GT(pressed, 20);
    restore();
}

}  // namespace
