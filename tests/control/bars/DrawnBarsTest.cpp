/*
 * Drives the bars around the main view by direct method calls, without drawing a frame, and checks
 * the captions, positions, flags and menu ticks they end up with. The plain tests build one bar or
 * menu on its own, while the BarsTest cases use the bars inside a window that a control holds as
 * its active view. Settings reach the bars through numbered, typed slots of shared state such as
 * globalState and viewFlags, so a test writes the slots first and then calls the method that reads
 * them. Mouse positions count y from the top of the window, but the bars store their own y from
 * the bottom.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/bars/MainProgressBar.h"
#include "control/bars/MenuBar.h"
#include "control/bars/MenuResources.h"
#include "control/bars/StatusBar.h"
#include "control/bars/ToggleIndicatorBar.h"
#include "control/bars/Toolbar.h"
#include "interaction/MouseHandler.h"
#include "platform/Menu.h"
#include "render/Window.h"
#include "support/TestControl.h"
#include "support/TraceLogTail.h"

namespace {

TEST(StatusBar, TextIsCutHidingClearsProgressAndResetKeepsTheOwner) {
    // The address is made up, so this test works only while the constructor and the calls below
    // store the owner without dereferencing it.
    auto* owner = reinterpret_cast<Window*>(0x10);
    StatusBar bar(owner);
    EXPECT_EQ(bar.shades[0], 192);
    EXPECT_EQ(bar.shades[9], 19);  // 192 - 9 x 19.2, truncated

    const std::string longText(5000, 'x');
    // The 5000 characters exceed the caption's buffer, so the text is cut to leave room for the
    // terminating null.
    bar.SetText(longText.c_str(), true);
    EXPECT_EQ(std::strlen(bar.caption), StatusBar::kCaptionSize - 1);
    EXPECT_TRUE(bar.captionIsWarning);

    bar.progress = 42.0;
    // Hiding also zeroes the progress, so a bar shown again later does not start from the old 42.
    bar.SetShown(false);
    EXPECT_FALSE(bar.shown);
    EXPECT_EQ(bar.progress, 0.0);

    EXPECT_EQ(bar.SetRect(5, 6, 7, 8), 8);
    // Moves a field off its default, so that the checks after Reset prove it was put back and not
    // merely left untouched.
    bar.anchoredRight = 1;
    bar.Reset();
    EXPECT_EQ(bar.owner, owner);
    EXPECT_TRUE(bar.shown);
    EXPECT_FALSE(bar.laidOut);
    EXPECT_FALSE(bar.anchoredRight);
    EXPECT_STREQ(bar.caption, "");
}

TEST(ToggleIndicatorBar, RefusesBadLabelsAndSlotsBeyondItsSixteen) {
    ToggleIndicatorBar bar;
    {
        TraceLogTail trace;
        EXPECT_EQ(bar.AddIndicator(nullptr, true), -1);
        // With 64 characters the label is one too long; the 63 accepted below are the limit.
        // Neither refusal uses up a slot, since the first good label still gets slot 0.
        EXPECT_EQ(bar.AddIndicator(std::string(64, 'a').c_str(), true), -1);
        EXPECT_TRUE(trace.Contains("Precondition Failed"));
    }
    EXPECT_EQ(bar.AddIndicator(std::string(63, 'a').c_str(), true), 0);
    // Slot 0 is taken, so this fills 1 to 15 and the next label finds no room.
    for (int slot = 1; slot < ToggleIndicatorBar::kSlots; ++slot)
        EXPECT_EQ(bar.AddIndicator("x", false), slot);
    EXPECT_EQ(bar.AddIndicator("y", false), -1);

    EXPECT_TRUE(bar.SetIndicatorOn(15, true));
    EXPECT_TRUE(bar.indicators[15].on);
    // Slots run from 0 to 15, so 16 and -1 are the nearest bad indices on either side.
    EXPECT_FALSE(bar.SetIndicatorOn(16, true));
    EXPECT_FALSE(bar.SetIndicatorOn(-1, true));
}

TEST(MenuBar, TitlesEndAtTheFirstNullText) {
    MenuBar menu;
    // Stops the test on a wrong count, because the loop below indexes the cells by it.
    ASSERT_EQ(menu.TitleCount(), 5);
    const char* titles[] = {"File", "Edit", "View", "Build", "Help"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(menu.cells[i].caption, titles[i]);
    EXPECT_STREQ(menu.Background().caption, "");
    EXPECT_TRUE(menu.Background().flat);
    EXPECT_EQ(menu.selected, -1);
}

// A control and its main view of 700 x 100 pixels with the toolbar at its default size.
class BarsTest : public ::testing::Test {
protected:
    // The toolbar's width and height go in before OnSize, which lays the toolbar out from them: x
    // = 700 - 296 - 10 = 394 and y = 100 - 24 = 76.
    BarsTest() : window([](int) { return new MouseHandler; }) {
        control.globalState.SetInteger(2, 296);
        control.globalState.SetInteger(3, 24);
        control.mainWindow = control.activeWindow = &window;
        window.OnSize({0, 0, 700, 100});
    }
    // Members are destroyed in reverse order, the window before the control, so the control's
    // pointers to it are cleared first and do not dangle during its own destruction.
    ~BarsTest() override { control.mainWindow = control.activeWindow = nullptr; }

    ScopedProgramFolder folder;
    TestControl control;
    Window window;
};

TEST_F(BarsTest, HelpBarStaysBesideTheCursorAndInsideTheWindow) {
    HelpWindow& help = window.helpWindow;
    help.PlaceNearCursor(350, 50);
    EXPECT_EQ(help.width, 0) << "without text the bar is empty";

    help.SetText("Orbit", false);  // 5 x 5 + 15 = 40 pixels before it is drawn
    struct Case {
        int x, y;  // cursor, y from the top
        int barX, barY;
    };
    // For the first case, x = 600 - 60 = 540, and the cursor is 100 - 10 = 90 from the bottom, so
    // y = 90 - 60 = 30. In the lower half the bar goes 10 above instead: for y 80 that is 20 + 10
    // = 30. Results below zero become 0.
    const Case cases[] = {
        {600, 10, 540, 30},  // upper right: 60 below and 60 to the left
        {100, 80, 100, 30},  // lower left: 10 above
        {690, 95, 630, 15},  // lower right
        {680, 0, 620, 40},   // at the top edge
        {-20, 20, 0, 20},    // left of the window: kept inside
        {20, 200, 20, 0},    // below the window: kept inside
    };
    for (const Case& c : cases) {
        help.PlaceNearCursor(c.x, c.y);
        EXPECT_EQ(help.x, c.barX) << c.x << "," << c.y;
        EXPECT_EQ(help.y, c.barY) << c.x << "," << c.y;
        EXPECT_EQ(help.width, 40);
        EXPECT_EQ(help.height, 15);
    }
    help.SetText("Walk: Arrow keys move. Mouse steers.", false);  // 36 x 5 + 15
    help.PlaceNearCursor(650, 50);
    EXPECT_EQ(help.width, 195);
    // Going 60 to the left gives 590, but 590 + 195 passes the window's 700, so x becomes 700 -
    // 195 = 505.
    EXPECT_EQ(help.x, 505) << "a wide bar near the right edge ends at the edge";

    // The width the last caption measured as it was drawn is not the next caption's.
    help.captionWidth = 195.0;
    help.SetText("3D", false);
    help.PlaceNearCursor(350, 50);
    // The new text must drop the measured 195 and return to the estimate, 2 x 5 + 15 = 25.
    EXPECT_EQ(help.width, 25);
}

TEST_F(BarsTest, ToolbarButtonsSendTheirCommandsAndTooltips) {
    Toolbar& toolbar = *window.toolbar;
    EXPECT_EQ(toolbar.x, 394);
    EXPECT_EQ(toolbar.y, 76);
    struct Case {
        int x, y;  // y from the top
        int button;
    };
    // Each of the 29 buttons is 296 / 29, about 10.2 pixels wide. x 404 is 10 pixels in and still
    // button 1, while x 405 is 11 in and already button 2. The last four points lie one pixel
    // outside each edge and give 0, meaning no button.
    for (const Case& c : {Case{394, 0, 1}, Case{404, 12, 1}, Case{405, 12, 2}, Case{689, 23, 29},
                          Case{393, 12, 0}, Case{690, 12, 0}, Case{500, 24, 0}, Case{500, -1, 0}})
        EXPECT_EQ(toolbar.HitTestButton(c.x, c.y), c.button) << c.x << "," << c.y;

    EXPECT_TRUE(toolbar.ClickButton(500, 5));
    EXPECT_TRUE(toolbar.ClickButtonAlternate(500, 5));
    EXPECT_FALSE(toolbar.ClickButton(300, 5));
    // x 500 is 106 pixels in, which is button 11: a plain click sends 2000 + 11 and the alternate
    // one 2100 + 11. The miss at x 300 adds no message.
    EXPECT_EQ(control.hostMessages, (std::vector<uint32_t>{2011, 2111}));

    // Buttons 8 and 9 are blank places of the bar: their help is empty.
    toolbar.ShowTooltip(490, 5);
    EXPECT_STREQ(window.helpWindow.caption, "Orbit");
    EXPECT_TRUE(window.helpWindow.shownByToolbar);
    toolbar.ShowTooltip(390, 5);
    EXPECT_STREQ(window.helpWindow.caption, "Orbit") << "off the bar nothing changes";
    toolbar.ShowTooltip(394 + 75, 5);
    EXPECT_STREQ(window.helpWindow.caption, "");
    // The next move hides the tooltip.
    toolbar.ShowTooltip(600, 5);
    toolbar.OnMouseMove(600, 60);
    EXPECT_FALSE(window.helpWindow.shownByToolbar);
    EXPECT_FALSE(window.helpWindow.shown);

    // One button spans the whole bar.
    control.globalState.SetInteger(0, 1);
    EXPECT_EQ(toolbar.HitTestButton(689, 5), 1);
}

TEST_F(BarsTest, BarsAutoHideOutsideTheirStripOnlyWhenAsked) {
    MenuBar& menu = window.menuBar;
    // With no hiding asked for, a cursor below the strip leaves the bar shown and just selects no
    // title.
    menu.OnMouseMove(40, 50);
    EXPECT_TRUE(menu.shown);
    EXPECT_EQ(menu.selected, -1);
    menu.OnMouseMove(40, 5);  // "File" spans 10 .. 50, "Edit" 50 .. 90
    EXPECT_EQ(menu.selected, 0);
    EXPECT_TRUE(menu.cells[0].highlight);
    menu.OnMouseMove(60, 5);
    EXPECT_EQ(menu.selected, 1);
    EXPECT_FALSE(menu.cells[0].highlight);

    // Menus and controls hidden in the view: the bars show only while the cursor is in
    // their strip.
    window.viewFlags.SetInt64(0, 0x8000000);
    menu.OnMouseMove(60, 50);
    window.toolbar->OnMouseMove(60, 50);
    EXPECT_FALSE(menu.shown);
    EXPECT_FALSE(window.toolbar->shown);
    menu.OnMouseMove(60, 20);
    window.toolbar->OnMouseMove(500, 20);
    EXPECT_TRUE(menu.shown);
    EXPECT_TRUE(window.toolbar->shown);
    // Clears the view's flag so that the auto-hide setting alone accounts for the hiding checked
    // next.
    window.viewFlags.SetInt64(0, 0);
    control.globalState.SetBoolean(1, true);  // auto-hide
    menu.OnMouseMove(60, 80);
    EXPECT_FALSE(menu.shown);
}

TEST_F(BarsTest, IndicatorBarNamesTheKeyOfTheLampUnderTheCursor) {
    ToggleIndicatorBar& lamps = window.indicatorBar;  // 250 .. 290, top 28 pixels
    lamps.OnMouseMove(255, 10);
    EXPECT_STREQ(window.helpWindow.caption, "Toggle spotlights with the 'L' key");
    // The bar ends at 290, so x 300 is outside it but within the margin.
    lamps.OnMouseMove(300, 10);  // 12 pixels past the right edge still counts
    EXPECT_STREQ(window.helpWindow.caption, "Toggle reflections with the 'M' key");
    lamps.OnMouseMove(300, 40);
    EXPECT_STREQ(window.helpWindow.caption, "");
    EXPECT_FALSE(lamps.hover);
    // Help that another bar shows is left alone.
    window.helpWindow.SetText("Zoom", false);
    // The lamps lost their hover at the move to y 40, so leaving must not clear a caption they did
    // not set.
    lamps.OnMouseLeave();
    EXPECT_STREQ(window.helpWindow.caption, "Zoom");
}

TEST(MainProgressBar, FractionFromDownloadsOrPercentAndTheDetailLine) {
    GlobalState global;
    struct Case {
        int needed, done;
        double percent;
        double fraction;
    };
    // Downloads come first: 1 of 4 gives 0.25 and the 90 percent is ignored. With none needed the
    // percentage counts, 40 giving 0.4. Both ways are limited to 0 .. 1, so 5 of 2 gives 1.0 and
    // -5 percent gives 0.0.
    for (const Case& c : {Case{4, 1, 90.0, 0.25}, Case{0, 3, 40.0, 0.4}, Case{2, 5, 0.0, 1.0},
                          Case{0, 0, 250.0, 1.0}, Case{0, 0, -5.0, 0.0}}) {
        global.SetInteger(10, c.needed);
        global.SetInteger(11, c.done);
        global.SetDouble(16, c.percent);
        EXPECT_DOUBLE_EQ(MainProgressBar::Fraction(global), c.fraction)
            << c.needed << "/" << c.done;
    }

    MainProgressBar bar;
    bar.SetShown(true);
    bar.SetDetail(1536.0);
    // 1536 bytes / 1024 = 1.5.
    EXPECT_EQ(bar.Detail(), "File size: 1.5 Kb.");
    bar.SetDetail(1e60);  // cut to the line's 50 characters
    EXPECT_EQ(bar.Detail().size(), MainProgressBar::kDetailSize - 1);
    bar.SetShown(false);
    EXPECT_EQ(bar.Detail(), "");
}

TEST(MenuResources, EveryTitleHasItsMenuAndTheViewMenuItsSubmenus) {
    // The five ids match the five titles of the menu bar in order, 202 for "File" to 206 for
    // "Help".
    for (uint32_t id = 202; id <= 206; ++id) {
        const auto menu = LoadControlMenu(id);
        ASSERT_NE(menu, nullptr) << id;
        EXPECT_GT(menu->GetItemCount(), 3u);
    }
    EXPECT_EQ(LoadControlMenu(207), nullptr);
    const auto view = LoadControlMenu(204);
    for (size_t index : {12u, 17u}) {
        // The view menu keeps ownership of its submenu, so this pointer is good only while view
        // lives.
        const platform::Menu* sub = view->GetItem(index).submenu.get();
        ASSERT_NE(sub, nullptr) << index;
        EXPECT_NE(sub->FindItem(363), nullptr);
        EXPECT_NE(sub->FindItem(360), nullptr);
    }
    EXPECT_EQ(LoadControlMenu(202)->FindItem(142)->text, "Print...");
}

TEST_F(BarsTest, MenuStatesFollowTheControlAndTheActiveView) {
    auto edit = LoadControlMenu(203);
    auto view = LoadControlMenu(204);
    auto build = LoadControlMenu(205);

    control.globalState.SetBoolean(3, true);
    control.globalState.SetBoolean(9, true);
    control.globalState.SetBoolean(14, false);
    window.viewFlags.SetInt64(0, 0x100 | (uint64_t{1} << 23));
    // Slots are separate per type: Int64 slot 0 holds the visibility flags and Integer slot 0 the
    // view mode, so neither write disturbs the other.
    window.viewFlags.SetInteger(0, Window::kBlueprintView);
    window.fieldOfView = 40.0;
    control.wallState.SetDouble(5, 100.0);
    control.floorState.SetDouble(4, 201.0);  // the third floor
    control.SetBlueprintColorScheme(5);
    // ApplyMenuStates takes nothing but the menu and reads the rest from the control and its
    // active view, so all the state above must be set before it runs.
    for (platform::Menu* menu : {edit.get(), view.get(), build.get()}) ApplyMenuStates(*menu);

    struct Case {
        platform::Menu* menu;
        uint32_t id;
        bool checked;
        bool greyed;
    };
    const Case cases[] = {
        {edit.get(), 200, false, true},    // nothing to undo
        {edit.get(), 202, false, true},    // no view change to undo
        {edit.get(), 233, true, false},    // snap to
        {view.get(), 302, true, false},    // blueprint
        {view.get(), 301, false, false},   //
        {view.get(), 224, false, false},   // reflections on: "Turn Off" not ticked
        {view.get(), 228, true, false},    // sky hidden
        {view.get(), 351, true, false},    // roofs hidden
        {view.get(), 368, true, false},    // dimensions hidden
        {view.get(), 354, false, false},   //
        {view.get(), 392, true, false},    // 40 degrees
        {view.get(), 393, false, false},   //
        {view.get(), 345, false, false},   // from above: the blueprint view allows it
        {view.get(), 32812, true, false},  // black and white
        {view.get(), 700, false, false},   //
        {build.get(), 485, true, false},   // third floor
        {build.get(), 32814, false, false}, {build.get(), 451, false, true},  // dimensions hidden
        {build.get(), 400, false, false},                                     // no sun in the plan
        {build.get(), 709, false, true},                                      // no tape measurement
    };
    for (const Case& c : cases) {
        const platform::MenuItem* item = c.menu->FindItem(c.id);
        // A missing id must end the test here, as the next lines dereference the item.
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_EQ(item->checked, c.checked) << c.id;
        EXPECT_EQ(item->greyed, c.greyed) << c.id;
    }

    // Between floors the grid height is "Other...".
    control.floorState.SetDouble(4, 1250.0);
    // Ticks are a snapshot of the state when applied, so the menu has to be gone over again after
    // the grid height changes.
    ApplyMenuStates(*build);
    EXPECT_TRUE(build->FindItem(32814)->checked);
    EXPECT_FALSE(build->FindItem(491)->checked);
}

TEST_F(BarsTest, PlumbLineEntriesFollowTheTapeAndTheLinesDropped) {
    auto build = LoadControlMenu(205);
    // Applies the states afresh on each call, so every check below sees the tape and lines as they
    // are at that moment.
    auto greyed = [&](uint32_t id) {
        ApplyMenuStates(*build);
        const platform::MenuItem* item = build->FindItem(id);
        return item ? item->greyed : false;
    };
    // The lambda returns false for a missing item, which would let the EXPECT_FALSE checks pass,
    // so both entries are required to exist first.
    ASSERT_NE(build->FindItem(709), nullptr);
    ASSERT_NE(build->FindItem(32811), nullptr);
    EXPECT_TRUE(greyed(709)) << "no tape";
    EXPECT_TRUE(greyed(32811)) << "no lines";
    control.tapeMeasure.window = &window;
    control.tapeMeasure.SetStart(Vector(0, 0, 0));
    EXPECT_TRUE(greyed(709)) << "a tape without length";
    control.tapeMeasure.SetEnd(Vector(24, 0, 0));
    EXPECT_FALSE(greyed(709));
    // The dropped line is kept in the control's extraList and not in the tape, which is why
    // emptying that list greys 32811 again while 709 depends on the tape's length.
    control.tapeMeasure.DropChalkLine();
    EXPECT_FALSE(greyed(32811));
    control.extraList.DeleteAll();
    EXPECT_TRUE(greyed(32811));
    control.tapeMeasure.Reset();
    EXPECT_TRUE(greyed(709));
}

}  // namespace
