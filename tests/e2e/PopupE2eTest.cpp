#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/E2EScenario.h"

// Pop-ups, menus and tooltips as a new person meets them, with a window manager and
// without one: the tip of the day closes from its page and with Escape and gives the
// keyboard back, a close request is answered whatever shows, the offer of hints never
// breaks a drag, the menu bar's menus follow the pointer, and the toolbar's buttons
// name themselves in the help bar.
namespace {

using e2e::Image;
using e2e::Ms;
using e2e::Rect;
using e2e::XWindow;
namespace fs = std::filesystem;

constexpr const char* kTip = "Tip of the Day";
constexpr const char* kHints = "3D Editing Hints";
constexpr int kMenuStripHeight = 28;
// The toolbar at the top right of the view, and the help bar's face colour.
constexpr int kToolbarWidth = 296;
constexpr int kToolbarMargin = 10;
constexpr int kToolbarButtons = 29;
constexpr uint8_t kHelpFace[3] = {255, 255, 225};

class PopupE2eTest : public e2e::Scenario {
protected:
    std::string Plan(const std::string& name) {
        return PersonState().Documents() + "/" + name + ".kvp";
    }
    // A point off every window of the program (the screen's bottom left corner when the
    // main window leaves it free), where keys go only to the window that has them.
    void PointerAway() {
        const Rect screen = screen_.Size();
        int x = 2, y = screen.height - 3;
        for (const XWindow& w : screen_.WindowsOf(Pid()))
            if (w.area.Contains(x, y)) x = screen.width - 3;
        screen_.MoveTo(x, y);
    }
    // The tip lies over the editor's view, below its menu bar.
    void ExpectTipOverTheView(const XWindow& tip) {
        const Rect view = ViewArea();
        EXPECT_GE(tip.area.y, view.y + kMenuStripHeight) << "the tip covers the menu bar";
        EXPECT_GE(tip.area.x, view.x) << "the tip is left of the view";
        EXPECT_LE(tip.area.x + tip.area.width, view.x + view.width + 8)
            << "the tip covers the directory";
    }
    // A wall stroke from (x0, y) to (x1, y) in the view; `during` runs while the button
    // is still held, once the wall follows the pointer.
    void WallStroke(int x0, int x1, int y, const std::function<void()>& during = {}) {
        screen_.MoveTo(x0, y);
        screen_.Press();
        for (int i = 1; i <= 12; ++i) {
            screen_.MoveTo(x0 + (x1 - x0) * i / 24, y);
            screen_.Sync();
        }
        if (during) during();
        for (int i = 13; i <= 24; ++i) {
            screen_.MoveTo(x0 + (x1 - x0) * i / 24, y);
            screen_.Sync();
        }
        screen_.Release();
        Handled();
    }
    // Declines the offer of hints when it shows, and waits (as a person waits for the
    // editor's window to look active again) until the keyboard is back with the editor:
    // keys typed as the box goes are lost. Each offer declined is counted.
    void AnswerOffer() {
        const XWindow hints = WaitForBox(kHints, Ms(0));
        if (!hints) return;
        AnswerWithKey(hints, "alt+n");
        ++offers_;
        e2e::WaitUntil([&] { return screen_.HasKeyboard(MainWindow()); }, Ms(5000));
    }
    // Saves with Ctrl+S, into `path` when the plan has no name yet, and answers whether
    // the file that the keys wrote holds `walls` walls.
    // The offer of hints that a new person's slow frames bring may come up just before the
    // keys and take them (with a window manager, from before the box shows on the
    // screen): it is declined and the keys typed again.
    bool SaveWithCtrlS(const std::string& path, int walls, bool asks) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            AnswerOffer();
            const fs::file_time_type before = WrittenAt(path);
            screen_.Key("ctrl+s");
            if (asks) {
                // The offer that came up as the keys went took them: no dialog comes.
                e2e::WaitUntil([&] { return Showing("Save As") || Showing(kHints); }, kStepTime);
                if (!Showing("Save As") && Showing(kHints)) continue;
                if (!AnswerSaveDialog(path)) return false;
                // The plan has its name: Ctrl+S again saves without asking.
                asks = false;
            }
            // The file is written anew, and read once it has stood still for a look; an
            // offer that shows before the file changes may have taken the keys.
            e2e::House house;
            fs::file_time_type seen = before;
            const bool written = e2e::WaitUntil(
                [&] {
                    const fs::file_time_type now = WrittenAt(path);
                    if (now == before) return Showing(kHints);
                    if (now == seen && (house = e2e::HouseOf(path)).read) return true;
                    seen = now;
                    return false;
                },
                kStepTime, Ms(250)) && house.read;
            if (written) return house.walls == walls;
            if (!Showing(kHints)) return false;
        }
        return false;
    }
    static fs::file_time_type WrittenAt(const std::string& path) {
        std::error_code error;
        const fs::file_time_type at = fs::last_write_time(path, error);
        return error ? fs::file_time_type::min() : at;
    }
    // Offers of hints declined by AnswerOffer.
    int offers_ = 0;
};

// A new person's first run: the tip of the day shows over the view once the question
// about drops is answered and takes the keyboard as it shows (without a window manager
// too), so that Escape, typed with the pointer off the program's windows, closes it;
// opened again from the Help menu, it closes with its own Close button. The keyboard is
// the editor's again at once, so that Ctrl+S saves; a wall drawn after a choice from the
// Build menu is saved by Ctrl+S too.
TEST_F(PopupE2eTest, TheTipClosesFromItsPageAndByEscapeAndGivesTheKeyboardBack) {
    ASSERT_TRUE(FirstRun());
    ASSERT_TRUE(AllowDropsFromPages(kStepTime));
    XWindow tip = WaitForWindow(kTip);
    ASSERT_TRUE(tip) << "no tip of the day";
    PointerAway();
    screen_.WaitForStill(tip.area, kStepTime);
    tip = screen_.Refresh(tip);
    KeepShot("first-tip");
    ExpectTipOverTheView(tip);
    // Escape goes where the keyboard is. The offer of hints that slow frames may bring (as
    // the tip opens, on a busy machine) holds the keyboard until it is answered, and the
    // tip that opened beneath it does not get the keyboard afterwards: a person answers
    // the offer and clicks into the tip's page before pressing Escape.
    bool gone = false;
    for (int attempt = 0; attempt < 3 && !gone; ++attempt) {
        e2e::WaitUntil([&] { return Showing(kHints) || screen_.HasKeyboard(tip); }, kStepTime);
        if (Showing(kHints)) {
            CloseHints();
            if (!e2e::WaitUntil([&] { return screen_.HasKeyboard(tip); }, Ms(3000))) {
                screen_.Click(tip.area.CenterX(), tip.area.y + tip.area.height * 2 / 3);
                e2e::WaitUntil([&] { return screen_.HasKeyboard(tip); }, Ms(5000));
                PointerAway();
            }
        } else {
            EXPECT_TRUE(screen_.HasKeyboard(tip)) << "the tip did not take the keyboard";
        }
        screen_.Key("Escape");
        gone = screen_.WaitGone(tip.id, Ms(15000));
    }
    ASSERT_TRUE(gone) << "Escape left the tip open";

    // Opened again from the Help menu, the page's own Close button, at its bottom right
    // corner (once the offer of hints that may come over it is declined).
    ASSERT_TRUE(ChooseMenuItem("Help", "Tips and Ideas..."));
    tip = WaitForWindow(kTip);
    ASSERT_TRUE(tip) << "Help > Tips and Ideas showed no tip";
    screen_.WaitForStill(tip.area, kStepTime);
    tip = screen_.Refresh(tip);
    ExpectTipOverTheView(tip);
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
        WaitForBox(kHints, Ms(3000));
        CloseHints();
        screen_.Click(tip.area.x + tip.area.width - 16 - 40,
                      tip.area.y + tip.area.height - 16 - 14);
        closed = screen_.WaitGone(tip.id, Ms(15000));
    }
    ASSERT_TRUE(closed) << "the tip's Close button left it open";
    CloseHints();
    PointerAway();

    // The keyboard is the editor's: Ctrl+S asks where to save the new plan.
    const std::string path = Plan("after-tip");
    ASSERT_TRUE(SaveWithCtrlS(path, 0, true)) << "Ctrl+S after the tip saved nothing";

    // A wall from the Build menu, saved with Ctrl+S into the same file. The offer of hints
    // that slow frames bring may come (after the menu, or once the save dialog has
    // closed) just as the stroke begins, and the stroke is lost to it before it shows: a
    // person who sees no wall once such an offer is answered draws the wall again. A
    // stroke that no offer took is not drawn again: a wall it left out fails the save.
    ASSERT_TRUE(ChooseMenuItem("Build", "Walls", "Exterior"));
    const Rect view = ViewArea();
    // The new wall's bricks are the only red over the grass.
    const int someBricks = view.width * view.height / 50;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int offers = offers_;
        AnswerOffer();
        WallStroke(view.x + view.width / 3, view.x + view.width * 2 / 3, view.y + view.height / 2);
        AnswerOffer();
        Handled();
        if (e2e::FindColour(screen_.Shot(view), e2e::IsBrick).count > someBricks) break;
        if (offers_ == offers) break;
    }
    PointerAway();
    EXPECT_TRUE(SaveWithCtrlS(path, 1, false)) << "the wall is not in the plan saved by Ctrl+S";
    KeepShot("saved");
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// A close request to the main window (its frame's close button, or the window manager's
// close) while the tip shows: the editor asks whether to save the changed plan, and the
// program ends once answered.
TEST_F(PopupE2eTest, ACloseRequestWhileTheTipShowsAsksAboutChangesAndEnds) {
    ASSERT_TRUE(Start({}, false));
    const XWindow tip = WaitForWindow(kTip);
    ASSERT_TRUE(tip) << "no tip of the day";

    // A change beside the tip (which lies over the middle of the view): a wall near the
    // view's foot.
    ASSERT_TRUE(ChooseMenuItem("Build", "Walls", "Exterior"));
    const Rect view = ViewArea();
    WallStroke(view.x + 30, view.x + view.width / 3, view.y + view.height - 50);
    ASSERT_TRUE(Showing(kTip));

    screen_.AskToClose(MainWindow());
    const XWindow question = WaitForBox("Kivora", Ms(15000));
    KeepShot("close-question");
    ASSERT_TRUE(question) << "the close request was not asked about within 15 seconds";
    ASSERT_TRUE(AnswerWithKey(question, "alt+n"));
    EXPECT_TRUE(EndsCleanly());
}

// The offer of hints for slow drawing comes by itself on a new person's slow frames; it
// never shows while the wall's button is held, the stroke ends as any other, and Ctrl+Z
// takes the wall away.
TEST_F(PopupE2eTest, TheHintsNeverBreakAWallDrag) {
    ASSERT_TRUE(FirstRun());
    ASSERT_TRUE(AllowDropsFromPages(kStepTime));
    CloseTip(kStepTime);
    CloseHints();
    ASSERT_TRUE(ChooseMenuItem("View", "Blueprint"));
    ASSERT_TRUE(WaitForRunningView());
    const Rect view = ViewArea();
    const int y = view.y + view.height / 2;
    bool hintedMidStroke = false;
    // The offer may also come of the slow frames before the stroke (the view's switch
    // among them): a person who sees it answers it before drawing.
    for (int attempt = 0; attempt < 3; ++attempt) {
        CloseHints();
        screen_.MoveTo(view.CenterX(), y);
        screen_.Key("w");
        Settle();
        if (!Showing(kHints)) break;
    }
    // A slow stroke: the frames of the held drag are the slow ones.
    WallStroke(view.x + view.width / 4, view.x + view.width * 3 / 4, y, [&] {
        e2e::WaitUntil([&] { return Showing(kHints); }, Ms(6000), Ms(200));
        hintedMidStroke = Showing(kHints);
        if (hintedMidStroke) KeepShot("hints-mid-stroke");
    });
    EXPECT_FALSE(hintedMidStroke) << "the hints showed while the wall's button was held";
    const bool hinted = static_cast<bool>(WaitForBox(kHints, Ms(3000)));
    std::printf("The hints for slow drawing %s after the stroke.\n",
                hinted ? "showed" : "did not show");
    CloseHints();
    KeepShot("after-stroke");

    const std::string path = Plan("stroke");
    screen_.MoveTo(view.CenterX(), view.y + view.height - 60);
    ASSERT_TRUE(SaveWithCtrlS(path, 1, true)) << "the stroke left no wall";
    // The wall tool follows no pointer any more, and Ctrl+Z takes the wall away. The offer
    // may come again at any moment (the save dialog's frames were slow ones, and it waited
    // for the dialog to close), and takes the keys from when it opens, before it shows: a
    // Ctrl+Z followed by an offer is pressed again once the offer is answered.
    bool undone = false;
    for (int attempt = 0; attempt < 3 && !undone; ++attempt) {
        AnswerOffer();
        const int offers = offers_;
        screen_.Key("ctrl+z");
        Settle();
        undone = SaveWithCtrlS(path, 0, false);
        if (offers_ == offers) break;
    }
    EXPECT_TRUE(undone) << "Ctrl+Z did not take the wall away";
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    const XWindow question = WaitForBox("Kivora", Ms(5000));
    if (question) AnswerWithKey(question, "alt+n");
    EXPECT_TRUE(EndsCleanly());
}

// With a menu of the menu bar open, the pointer moved onto the next title opens that
// title's menu in its place.
TEST_F(PopupE2eTest, MenusFollowThePointerAlongTheMenuBar) {
    ASSERT_TRUE(Start());
    const Rect view = ViewArea();
    // "File" from x 10, 40 pixels wide; "Edit" after it, 40 wide; "View" 40 more.
    const int y = view.y + kMenuStripHeight / 2;
    screen_.MoveTo(view.x + 30, view.y + kMenuStripHeight + 20);
    screen_.MoveTo(view.x + 30, y);
    screen_.Click(view.x + 30, y);
    XWindow file;
    ASSERT_TRUE(e2e::WaitUntil([&] { return static_cast<bool>(file = screen_.OpenMenu(Pid())); },
                               kStepTime))
        << "File did not open";
    Handled();
    file = screen_.Refresh(file);

    for (int step = 1; step <= 8; ++step) screen_.MoveTo(view.x + 30 + step * 5, y);
    XWindow edit;
    const bool switched = e2e::WaitUntil(
        [&] {
            edit = screen_.OpenMenu(Pid());
            return edit && (edit.id != file.id || edit.area.x != file.area.x);
        },
        Ms(10000));
    ASSERT_TRUE(switched) << "the File menu stayed open over Edit";
    Handled();
    edit = screen_.Refresh(edit);
    KeepShot("edit-menu");
    EXPECT_GT(edit.area.x, file.area.x + 20) << "the new menu is not below Edit";
    EXPECT_NE(edit.area.height, file.area.height) << "the same menu again";

    // On to View, then away with Escape.
    for (int step = 1; step <= 8; ++step) screen_.MoveTo(view.x + 70 + step * 5, y);
    XWindow viewMenu;
    EXPECT_TRUE(e2e::WaitUntil(
        [&] {
            viewMenu = screen_.OpenMenu(Pid());
            return viewMenu && viewMenu.area.x > edit.area.x + 20;
        },
        Ms(10000)))
        << "the Edit menu stayed open over View";
    screen_.Key("Escape");
    EXPECT_TRUE(e2e::WaitUntil([&] { return !screen_.OpenMenu(Pid()); }, kStepTime));
}

// A toolbar button names itself in the help bar once the pointer rests on it.
TEST_F(PopupE2eTest, AToolbarButtonShowsItsTooltipWhenThePointerRests) {
    ASSERT_TRUE(Start());
    const Rect view = ViewArea();
    const int left = view.x + view.width - kToolbarWidth - kToolbarMargin;
    // Button 11, "Orbit", at the bar's top edge.
    const int x = left + kToolbarWidth * 21 / (2 * kToolbarButtons);
    const int y = view.y + 12;
    // The help bar shows 60 pixels below the pointer, at most as wide as the view.
    const Rect below{x - 120, y + 30, 240, 60};
    screen_.MoveTo(x, y + 80);
    Handled();
    EXPECT_LT(screen_.Shot(below).Share(kHelpFace[0], kHelpFace[1], kHelpFace[2], 4), 0.01)
        << "a help bar before the pointer came";
    screen_.MoveTo(x, y + 4);
    screen_.MoveTo(x, y);
    const bool shown = e2e::WaitUntil(
        [&] {
            return screen_.Shot(below).Share(kHelpFace[0], kHelpFace[1], kHelpFace[2], 4) > 0.02;
        },
        Ms(10000));
    KeepShot("tooltip");
    EXPECT_TRUE(shown) << "no help bar under the resting pointer";
    // Moved down into the view, the tooltip goes.
    screen_.MoveTo(x, view.CenterY());
    EXPECT_TRUE(e2e::WaitUntil(
        [&] {
            return screen_.Shot(below).Share(kHelpFace[0], kHelpFace[1], kHelpFace[2], 4) < 0.01;
        },
        Ms(10000)))
        << "the tooltip stayed";
}

// Every toolbar button's tooltip, one after another as a person moves along the bar: each
// box is as wide as its own text (the text whole inside it, with a few pixels to spare),
// whatever tooltip showed before it, a long one ("Walk: ...") or a short one ("3D").
TEST_F(PopupE2eTest, EveryToolbarTooltipIsAsWideAsItsText) {
    ASSERT_TRUE(Start());
    const Rect view = ViewArea();
    const int left = view.x + view.width - kToolbarWidth - kToolbarMargin;
    // The help bar shows below the toolbar, between the bar and the view's middle.
    const Rect band{view.x, view.y + 30, view.width, 60};
    auto isFace = [](const uint8_t* p) {
        return std::abs(p[0] - kHelpFace[0]) <= 4 && std::abs(p[1] - kHelpFace[1]) <= 4 &&
               std::abs(p[2] - kHelpFace[2]) <= 4;
    };
    // One button of each tooltip: Selection, Floor, Exterior Wall, Orbit, Zoom, Pan, Walk,
    // 3D, Blueprint, and Floor again after them.
    struct Tip {
        int button;
        const char* text;
    };
    for (const Tip& tip : {Tip{1, "Selection"}, Tip{3, "Floor"}, Tip{6, "Exterior Wall"},
                           Tip{10, "Orbit"}, Tip{14, "Zoom"}, Tip{17, "Pan"}, Tip{19, "Walk"},
                           Tip{23, "3D"}, Tip{27, "Blueprint"}, Tip{3, "Floor, again"}}) {
        SCOPED_TRACE(tip.text);
        const int x = left + kToolbarWidth * (2 * tip.button - 1) / (2 * kToolbarButtons);
        const int y = view.y + 12;
        screen_.MoveTo(x, y + 4);
        screen_.MoveTo(x, y);
        // The box, once it shows and holds still: the rectangle of its face colour.
        Rect box;
        const bool shown = e2e::WaitUntil(
            [&] {
                if (screen_.Shot(band).Share(kHelpFace[0], kHelpFace[1], kHelpFace[2], 4) < 0.005)
                    return false;
                screen_.WaitForStill(band, Ms(3000), Ms(200));
                const Image shot = screen_.Shot(band);
                int x0 = shot.width, x1 = -1, y0 = shot.height, y1 = -1;
                for (int py = 0; py < shot.height; ++py)
                    for (int px = 0; px < shot.width; ++px)
                        if (isFace(shot.At(px, py))) {
                            x0 = std::min(x0, px);
                            x1 = std::max(x1, px);
                            y0 = std::min(y0, py);
                            y1 = std::max(y1, py);
                        }
                if (x1 < 0) return false;
                box = Rect{band.x + x0, band.y + y0, x1 - x0 + 1, y1 - y0 + 1};
                return true;
            },
            Ms(10000));
        KeepShot(std::string("tooltip-") + std::to_string(tip.button));
        ASSERT_TRUE(shown) << "no tooltip under the resting pointer";
        // The text: the black of its letters on the box's rows, from the box's left edge to
        // the view's right one (a text that runs out of its box runs on over the view).
        const Image rows = screen_.Shot(Rect{box.x, box.y, view.x + view.width - box.x, box.height});
        int first = -1, last = -1;
        for (int py = 0; py < rows.height; ++py)
            for (int px = 0; px < rows.width; ++px) {
                const uint8_t* p = rows.At(px, py);
                if (p[0] < 40 && p[1] < 40 && p[2] < 40) {
                    if (first < 0 || px < first) first = px;
                    last = std::max(last, px);
                }
            }
        ASSERT_GE(first, 0) << "the tooltip shows no text";
        EXPECT_GT(first, 0) << "the text starts at the box's edge";
        EXPECT_LT(last, box.width - 2) << "the text runs out of its box, " << box.width << " wide";
        EXPECT_LE(box.width - 1 - last, 12)
            << "the box, " << box.width << " wide, is wider than its text (" << last - first + 1
            << " pixels)";
        // Off the bar the tooltip goes.
        screen_.MoveTo(x, view.CenterY());
        EXPECT_TRUE(e2e::WaitUntil(
            [&] {
                return screen_.Shot(band).Share(kHelpFace[0], kHelpFace[1], kHelpFace[2], 4) < 0.005;
            },
            Ms(10000)))
            << "the tooltip stayed";
    }
}

}  // namespace
