/*
 * Shows the titles of a view's menu bar and runs their pop-up menus. The constructor reads titles
 * and menus, Layout gives the cells their places, and mouse moves then decide whether the bar
 * shows and which title is lit. A click refreshes the title's menu from the control's state,
 * tracks it under the render lock and posts the chosen command once the lock is released. Cells
 * count y from the bottom of the window while the cursor counts from the top, so hit tests and
 * menu positions convert between the two.
 */
#include "control/bars/MenuBar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "control/BaseControl.h"
#include "control/Resources.h"
#include "control/bars/MenuResources.h"
#include "control/bars/Toolbar.h"
#include "foundation/Trace.h"
#include "platform/Menu.h"
#include "platform/Window.h"
#include "render/LightSource.h"
#include "render/Window.h"

namespace {

constexpr int kTitleStart = 10;
constexpr int kTitlePadding = 4;
constexpr int kPixelsPerCharacter = 5;

// A light that is not positional counts as a sun. The walk stops at the first one, and the single
// exit ensures the scene is unlocked.
bool SceneHasSun(const BaseControl& control) {
    bool found = false;
    control.scene.Lock();
    for (LinkedListObject* node = control.scene.GetHead(); node && !found; node = node->GetNext())
        if (const auto* light = dynamic_cast<const LightSource*>(node))
            found = !light->IsPositional();
    control.scene.Unlock();
    return found;
}

// Fills the recent-files sub-menu of `menu` from the control's list.
void RefreshRecentFiles(const platform::Menu& menu, const platform::Menu* recent) {
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const platform::MenuItem& item = menu.GetItem(i);
        if (!item.submenu || item.text != kRecentFilesText) continue;
        platform::Menu& files = *item.submenu;
        // Clearing first keeps repeated openings from piling up entries. With no list the sub-menu
        // stays empty, and lines that are not commands are not copied.
        files.Clear();
        for (size_t k = 0; recent && k < recent->GetItemCount(); ++k) {
            const platform::MenuItem& file = recent->GetItem(k);
            if (file.IsCommand()) files.AppendItem(file.id, file.text);
        }
    }
}

}  // namespace

void KeepOnScreen(int& x, int& y) {
    const platform::Rect area = platform::GetWorkArea();
    // The inner max keeps the upper limit from falling below the lower one on an empty area, which
    // std::clamp does not allow. With an area from 0 to 1920, an x of 2000 becomes 1919.
    x = std::clamp(x, area.left, std::max(area.left, area.right - 1));
    y = std::clamp(y, area.top, std::max(area.top, area.bottom - 1));
}

MenuBar::MenuBar(Window* ownerWindow) : owner(ownerWindow) {
    for (StatusBar& cell : cells) cell.owner = ownerWindow;
    // The titles end at the first "NULL" text (or at a missing one).
    for (int i = 0; i < kMaxTitles; ++i) {
        char text[kTitleTextSize];
        if (ControlStrings().LoadTo(kFirstTitleString + i, text, sizeof text) == 0) break;
        if (std::strcmp(text, "NULL") == 0) break;
        StatusBar& cell = cells[titleCount];
        cell.SetText(text, false);
        cell.shown = 1;
        cell.drawCaption = 1;
        cell.raisedBorder = 0;
        // A title shows an edge only while the cursor is over it.
        cell.flat = 1;
        // The title's text and its menu share one number, so title 0 uses 202 for both. A number
        // without a menu leaves a null here, which OnClick and UpdateMenuState allow for.
        menus[titleCount] = LoadControlMenu(static_cast<uint32_t>(kFirstTitleString + i));
        ++titleCount;
    }
    // The background takes the cell after the last title. With all 15 titles in use that is the
    // sixteenth, so kCells must stay one above kMaxTitles.
    StatusBar& bar = cells[titleCount];
    bar.SetText("", false);
    bar.shown = 1;
    bar.flat = 1;
}

MenuBar::~MenuBar() = default;

void MenuBar::Layout(int left, int bottom, int barWidth, int barHeight) {
    int titleLeft = left + kTitleStart;
    for (int i = 0; i < titleCount; ++i) {
        // A title of 4 characters is (4 + 4) x 5 = 40 pixels wide, so the next one starts 40
        // further right.
        const int titleWidth =
            static_cast<int>(std::strlen(cells[i].caption) + kTitlePadding) * kPixelsPerCharacter;
        cells[i].SetRect(titleLeft, bottom, titleWidth, barHeight);
        titleLeft += titleWidth;
    }
    Background().SetRect(left, bottom, barWidth, barHeight);
    // With auto-hide on, the bar shows once the pointer enters its strip.
    if (owner && !BarsAlwaysShown(*owner)) {
        shown = 0;
        autoHidden = 1;
    }
}

platform::Menu* MenuBar::TitleMenu(int index) const {
    return index >= 0 && index < titleCount ? menus[index].get() : nullptr;
}

void MenuBar::Draw() {
    if (!shown) return;
    // The background has the highest index and must be painted first, or it would cover the
    // titles.
    for (int i = titleCount; i >= 0; --i) cells[i].Draw();
}

int MenuBar::TitleAt(int cursorX, int cursorY) const {
    // A hidden bar is not drawn and takes no clicks.
    if (!owner || !shown) return -1;
    const int fromBottom = RowFromBottom(*owner, cursorY);
    for (int i = 0; i < titleCount; ++i)
        if (cells[i].Contains(cursorX, fromBottom)) return i;
    return -1;
}

void MenuBar::OnMouseMove(int cursorX, int cursorY) {
    if (!owner) return;
    const StatusBar& bar = cells[titleCount];
    const int fromBottom = RowFromBottom(*owner, cursorY);
    // Before the first Layout there is no strip, so an auto-hiding bar stays hidden. The row at y
    // belongs to the strip, the one at y + height does not.
    const bool inStrip = bar.laidOut && fromBottom >= bar.y && fromBottom < bar.y + bar.height;
    if (BarsAlwaysShown(*owner)) {
        shown = 1;
        autoHidden = 0;
    } else {
        shown = inStrip ? 1 : 0;
        autoHidden = inStrip ? 0 : 1;
    }
    // The shown flag must be settled before this, since TitleAt answers -1 for a hidden bar.
    selected = shown ? TitleAt(cursorX, cursorY) : -1;
    for (int i = 0; i < titleCount; ++i) cells[i].highlight = i == selected ? 1 : 0;
}

int MenuBar::OnClick(int cursorX, int cursorY) {
    int index = TitleAt(cursorX, cursorY);
    if (index < 0) {
        theTrace().Write("nb");
        return 0;
    }
    theTrace().Write("clk");
    BaseControl* control = theControl();
    // A title without a menu still counts as hit, so the click is reported as used.
    if (!control || !menus[index]) return 1;

    // Held over the whole loop, whose exits are all breaks that lead to the one unlock below.
    control->LockRender();
    uint32_t chosen = 0;
    // As on every menu bar, the pointer moved onto another title while a menu is open
    // opens that title's menu in its place.
    for (;;) {
        platform::Menu* menu = menus[index].get();
        if (!menu) break;
        UpdateMenuState(index);
        for (int i = 0; i < titleCount; ++i) cells[i].highlight = i == index ? 1 : 0;
        selected = index;
        platform::MenuNeighbours titles;
        // Maps a place in the neighbour list back to a title, since the open title is left out.
        // With five titles and title 1 open it holds 0, 2, 3, 4, so landing on place 2 opens title
        // 3.
        std::vector<int> titleOf;
        for (int i = 0; i < titleCount; ++i) {
            if (i == index) continue;
            titles.places.push_back(TitleOnScreen(i));
            titleOf.push_back(i);
        }
        // Below the title's left end; tracking gives up the render lock while the menu
        // is open.
        int screenX = cells[index].x;
        int screenY = static_cast<int>(owner->height) - cells[index].y;
        owner->ClientToScreen(screenX, screenY);
        KeepOnScreen(screenX, screenY);
        chosen = control->TrackPopupMenu(*menu, screenX, screenY, &titles);
        // A command ends the loop, and so does closing the menu without landing on another title.
        if (chosen != 0 || titles.landed < 0) break;
        index = titleOf[static_cast<size_t>(titles.landed)];
        theTrace().Write("clk");
    }
    for (int i = 0; i < titleCount; ++i) cells[i].highlight = 0;
    selected = -1;
    control->UnlockRender();

    // Posted only after the render lock is released; 0 means nothing was chosen.
    if (chosen != 0) control->PostHostMessage(chosen);
    theTrace().Write("eclk");
    return 1;
}

platform::Rect MenuBar::TitleOnScreen(int index) const {
    const StatusBar& cell = cells[index];
    int left = cell.x;
    // The cell's top edge is y + height from the bottom. In a window 600 high, a cell at 580 and
    // 20 high starts at row 0.
    int top = static_cast<int>(owner->height) - (cell.y + cell.height);
    owner->ClientToScreen(left, top);
    return platform::Rect{left, top, left + cell.width, top + cell.height};
}

void MenuBar::UpdateMenuState(int index) {
    platform::Menu* menu = TitleMenu(index);
    if (!menu) return;
    // Turns the menu's number into a title index. The recent files go in before the states are
    // applied, because refreshing replaces that sub-menu's entries.
    if (index == static_cast<int>(kFileMenu) - kFirstTitleString) {
        const BaseControl* control = theControl();
        RefreshRecentFiles(*menu, control ? control->GetRecentFilesMenu() : nullptr);
    }
    ApplyMenuStates(*menu);
}

// Sets every state afresh from the control, so nothing depends on what the menu showed before.
// Without a control the menu keeps its old states.
void ApplyMenuStates(platform::Menu& menu) {
    BaseControl* control = theControl();
    if (!control) return;
    const GlobalState& g = control->globalState;
    auto check = [&menu](uint32_t id, bool on) { menu.CheckItem(id, on); };
    auto enable = [&menu](uint32_t id, bool on) { menu.EnableItem(id, on); };

    enable(200, !control->undoList.UndoEntries().IsEmpty());
    enable(201, !control->undoList.RedoEntries().IsEmpty());
    const Window* window = control->activeWindow;
    enable(202, window && !window->viewUndoStack.IsEmpty());
    enable(203, window && !window->viewRedoStack.IsEmpty());
    check(233, g.GetBoolean(3));
    check(234, g.GetBoolean(11));

    // Without a window both masks are 0, so no type is ticked as hidden, and the mode counts as
    // perspective.
    const uint64_t hidden = window ? window->viewFlags.GetInt64(0) : 0;
    const uint64_t second = window ? window->viewFlags.GetInt64(1) : 0;
    const int viewMode = window ? window->viewFlags.GetInteger(0) : 0;
    check(381, second & 0x40);
    check(382, second & 0x100);
    check(383, second & 0x80);
    check(384, second & (uint64_t{1} << 26));

    // The floor the work grid stands on; a storey height of 0 has only the ground floor.
    const double storey = control->wallState.GetDouble(5);
    // The grid's value is taken as 1 above its floor: with a storey of 108, a value of 109 gives
    // (109 - 1) / 108 = 1, which ticks entry 484, the second floor.
    const double level = storey != 0.0 ? (control->floorState.GetDouble(4) - 1.0) / storey : 0.0;
    // The range is checked before the cast, as converting a double that does not fit an int is
    // undefined. The cast drops the fraction, so 1.5 is still floor 1 and -0.5 is the ground
    // floor; anything outside becomes -1 and ticks 32814.
    const bool known = std::isfinite(level) && level > -1.0 && level < 9.0;
    const int floor = known ? static_cast<int>(level) : -1;
    for (int f = 0; f <= 8; ++f) check(483 + static_cast<uint32_t>(f), floor == f);
    check(32814, floor < 0 || floor > 8);

    check(301, viewMode <= 0);
    check(302, viewMode == 1);
    check(303, viewMode == 4);
    check(304, viewMode == 2);
    check(224, !g.GetBoolean(9));
    check(225, g.GetBoolean(10));
    check(226, g.GetBoolean(12));

    struct HiddenType {
        uint32_t ids[2];
        uint64_t type;
    };
    // One bit can drive two entries: 0x20 ticks both 223 and 358. A 0 in the second place means
    // there is no second entry and is skipped.
    static constexpr HiddenType kHiddenTypes[] = {
        {{221, 359}, 0x10},
        {{222, 357}, 0x8},
        {{223, 358}, 0x20},
        {{351, 0}, 0x100},
        {{353, 0}, 0x80},
        {{354, 0}, 0x40},
        {{356, 0}, uint64_t{1} << 31},
        {{349, 0}, uint64_t{1} << 37},
        {{361, 0}, uint64_t{1} << 20},
        {{362, 0}, uint64_t{1} << 27},
        {{363, 0}, uint64_t{1} << 22},
        {{367, 0}, uint64_t{1} << 24},
        {{368, 0}, uint64_t{1} << 23},
    };
    for (const HiddenType& entry : kHiddenTypes)
        for (uint32_t id : entry.ids)
            if (id != 0) check(id, (hidden & entry.type) != 0);

    check(228, !g.GetBoolean(14));
    check(379, !g.GetBoolean(30));
    check(352, !g.GetBoolean(6));
    check(360, !g.GetBoolean(24));
    check(705, !g.GetBoolean(33));
    check(706, g.GetBoolean(21));
    // The match is exact: 50 is k = 3 and ticks 393, while 45 ticks none of them.
    for (int k = 0; k <= 6; ++k)
        check(390 + static_cast<uint32_t>(k), window && window->fieldOfView == 20.0 + 10.0 * k);

    enable(400, !SceneHasSun(*control));
    enable(707, control->activeLight != nullptr);
    // Greyed in the perspective view (mode 0 or less) and in the overhead view (mode 2).
    enable(345, viewMode > 0 && viewMode != 2);
    // The same bit ticks 368, so dimensions cannot be inserted while they are hidden.
    enable(451, window && !(hidden & (uint64_t{1} << 23)));
    enable(709, control->tapeMeasure.HasMeasurementIn(window));
    enable(32811, !control->extraList.IsEmpty());
    // Schemes 0 to 4 follow on from 700, but the sixth has an id outside that run and needs its
    // own line.
    for (int k = 0; k <= 4; ++k)
        check(700 + static_cast<uint32_t>(k), control->blueprintColorScheme == k);
    check(32812, control->blueprintColorScheme == 5);
}
