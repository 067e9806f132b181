#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "support/E2EScenario.h"
#include "support/PlanStreamCompare.h"

// A person draws a room with the mouse, gives it a floor, saves it with the keyboard,
// takes steps back and forth with the keys and the Edit menu, and opens the plan again.
namespace {

using e2e::House;
using e2e::HouseOf;
using e2e::Ms;
using e2e::Rect;
using e2e::XWindow;

class RoomE2eTest : public e2e::Scenario {
protected:
    std::string Plan(const std::string& name) {
        return PersonState().Documents() + "/" + name + ".kvp";
    }

    // A stroke of the pointer with the button held, then the view drawn again.
    void Stroke(int x0, int y0, int x1, int y1) {
        screen_.Drag(x0, y0, x1, y1, 1, 16);
        screen_.WaitForStill(ViewArea(), kStepTime);
    }

    // Saves with Ctrl+S and waits until the saved plan reads as a house that `wanted`
    // takes (the plan is written anew by each save).
    House SaveAndRead(const std::string& path, const std::function<bool(const House&)>& wanted) {
        screen_.Key("ctrl+s");
        House house;
        e2e::WaitUntil(
            [&] {
                house = HouseOf(path);
                return house.read && wanted(house);
            },
            kStepTime, Ms(250));
        return house;
    }
};

// Four strokes of the wall tool (chosen with its key, W) in Blueprint close a room, which
// gets its floor as it closes ("Add floor when walls linked"). Ctrl+S saves a new plan
// through the save dialog, and later into the same file; Ctrl+Z and Ctrl+Y, and Undo
// and Redo of the Edit menu, take the last wall with the floor away and bring them back;
// the plan opened again from the command line holds the same walls and floor.
TEST_F(RoomE2eTest, ARoomDrawnWithTheMouseIsSavedUndoneRedoneAndOpenedAgain) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ChooseMenuItem("View", "Blueprint"));
    ASSERT_TRUE(WaitForRunningView());
    ClickIntoView();

    const Rect view = ViewArea();
    const int x0 = view.x + view.width * 30 / 100, x1 = view.x + view.width * 62 / 100;
    const int y0 = view.y + view.height * 35 / 100, y1 = view.y + view.height * 65 / 100;
    screen_.MoveTo(view.CenterX(), view.CenterY());
    screen_.Key("w");
    Stroke(x0, y0, x1, y0);
    Stroke(x1, y0, x1, y1);
    Stroke(x1, y1, x0, y1);
    Stroke(x0, y1, x0, y0);
    KeepShot("room");

    // A new plan: Ctrl+S asks for its name.
    const std::string path = Plan("room");
    screen_.Key("ctrl+s");
    ASSERT_TRUE(AnswerSaveDialog(path));
    House house;
    ASSERT_TRUE(e2e::WaitUntil(
        [&] {
            house = HouseOf(path);
            return house.read && house.walls == 4 && house.floors == 1;
        },
        kStepTime, Ms(250)));
    EXPECT_EQ(house.linkedWalls, 4) << "the room's walls are linked at every corner";

    // Back and forth, by keys and by the Edit menu, one step each; each step saved with
    // Ctrl+S into the same file.
    struct Step {
        const char* key;    // a chord, or empty for the menu item
        const char* item;
        int walls;
        int floors;
    };
    const Step steps[] = {{"ctrl+z", "", 3, 0},
                          {"", "Redo", 4, 1},
                          {"", "Undo", 3, 0},
                          {"ctrl+y", "", 4, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(*step.key ? step.key : step.item);
        if (*step.key)
            screen_.Key(step.key);
        else
            ASSERT_TRUE(ChooseMenuItem("Edit", step.item));
        house = SaveAndRead(path, [&](const House& h) {
            return h.walls == step.walls && h.floors == step.floors;
        });
        EXPECT_EQ(house.walls, step.walls);
        EXPECT_EQ(house.floors, step.floors);
    }
    EXPECT_EQ(house.linkedWalls, 4);

    // Saved, the plan leaves without a question; opened again from the command line and
    // saved under a new name, it holds the same walls and floor.
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    ASSERT_TRUE(EndsCleanly());
    ASSERT_TRUE(StartAgain({path}));
    ASSERT_TRUE(e2e::WaitUntil([&] { return MainWindow().title == "Kivora -- room"; }, kStepTime))
        << "the plan named on the command line did not open";
    ASSERT_TRUE(WaitForRunningView());
    KeepShot("reopened");
    const std::string again = Plan("room again");
    ASSERT_TRUE(ChooseMenuItem("File", "Save As..."));
    ASSERT_TRUE(AnswerSaveDialog(again));
    ASSERT_TRUE(WaitForFile(again));
    const std::set<std::string> kinds = {"Wall", "Floor"};
    plan_stream::ExpectSame(plan_stream::Elements(again, kinds), plan_stream::Elements(path, kinds));

    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// A chair from the directory is placed, picked, asked about with a right click, deleted
// with the Delete key and brought back with Ctrl+Z; the wheel zooms, X fits the plan to
// the view, S shows the smoothed frame; the window made smaller keeps both its panes;
// and leaving with unsaved changes asks once.
TEST_F(RoomE2eTest, AChairIsPlacedPickedDeletedAndBroughtBackAndTheViewFollowsTheKeys) {
    ASSERT_TRUE(Start());
    const Rect view = ViewArea();
    ClickIntoView();
    ASSERT_TRUE(screen_.WaitForStill(view, kStepTime));
    const e2e::Image empty = screen_.Shot(view);
    ASSERT_TRUE(DragFromPane("chair.png", view.CenterX(), view.y + view.height * 55 / 100));
    KeepShot("chair");

    // The keyboard is with the directory the drag came from: a click gives it to the
    // view (and leaves the chair unselected). Where the picture changed, the chair stands:
    // the changed pixel nearest the middle of them is on it.
    ClickIntoView();
    ASSERT_TRUE(screen_.WaitForStill(view, kStepTime));
    const e2e::Image placed = screen_.Shot(view);
    long sx = 0, sy = 0, changed = 0;
    auto differs = [&](int x, int y) {
        const uint8_t* a = empty.At(x, y);
        const uint8_t* b = placed.At(x, y);
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
    };
    for (int y = 0; y < placed.height; ++y)
        for (int x = 0; x < placed.width; ++x)
            if (differs(x, y)) {
                sx += x;
                sy += y;
                ++changed;
            }
    ASSERT_GT(changed, 50) << "the chair does not show";
    int cx = static_cast<int>(sx / changed), cy = static_cast<int>(sy / changed);
    long best = -1;
    for (int y = 0; y < placed.height; ++y)
        for (int x = 0; x < placed.width; ++x) {
            const long d = long(x - sx / changed) * (x - sx / changed) +
                           long(y - sy / changed) * (y - sy / changed);
            if (differs(x, y) && (best < 0 || d < best)) {
                best = d;
                cx = x;
                cy = y;
            }
        }
    cx += view.x;
    cy += view.y;

    const std::string path = Plan("chair");
    screen_.Key("ctrl+s");
    ASSERT_TRUE(AnswerSaveDialog(path));
    House house;
    ASSERT_TRUE(e2e::WaitUntil(
        [&] {
            house = HouseOf(path);
            return house.read && house.models == 1;
        },
        kStepTime, Ms(250)))
        << "the chair is not in the saved plan";

    // A click picks the chair (its handles show); Delete removes it, Ctrl+Z brings it
    // back.
    const e2e::Image unpicked = screen_.Shot(ViewArea());
    screen_.Click(cx, cy);
    ASSERT_TRUE(screen_.WaitForChange(ViewArea(), unpicked, kStepTime, 0.0002))
        << "the click picked nothing";
    screen_.WaitForStill(ViewArea(), kStepTime);
    screen_.Key("Delete");
    house = SaveAndRead(path, [](const House& h) { return h.models == 0; });
    EXPECT_EQ(house.models, 0) << "Delete left the chair";
    screen_.Key("ctrl+z");
    house = SaveAndRead(path, [](const House& h) { return h.models == 1; });
    EXPECT_EQ(house.models, 1) << "Ctrl+Z did not bring the chair back";

    // A right click on the chair opens its menu where the pointer is.
    screen_.MoveTo(cx, cy);
    screen_.Click(cx, cy, 3);
    XWindow menu;
    ASSERT_TRUE(e2e::WaitUntil([&] { return static_cast<bool>(menu = screen_.OpenMenu(Pid())); },
                               kStepTime))
        << "no menu on a right click";
    EXPECT_LT(std::abs(menu.area.x - cx), 40) << "the menu opens away from the pointer";
    EXPECT_LT(std::abs(menu.area.y - cy), 40) << "the menu opens away from the pointer";
    screen_.Key("Escape");
    ASSERT_TRUE(screen_.WaitGone(menu.id, kStepTime));
    ClickIntoView();

    // The wheel zooms, X fits the plan to the view: each changes what the view shows.
    e2e::Image before = screen_.Shot(ViewArea());
    screen_.Wheel(cx, cy, 3);
    EXPECT_TRUE(screen_.WaitForChange(ViewArea(), before, kStepTime)) << "the wheel did not zoom";
    screen_.WaitForStill(ViewArea(), kStepTime);
    before = screen_.Shot(ViewArea());
    screen_.Key("x");
    EXPECT_TRUE(screen_.WaitForChange(ViewArea(), before, kStepTime)) << "X did not fit the plan";
    screen_.WaitForStill(ViewArea(), kStepTime);

    // S smooths the frame (or says it cannot); the program goes on either way.
    screen_.Key("s");
    screen_.WaitForStill(ViewArea(), kStepTime, Ms(1000));
    ASSERT_TRUE(program_->Running()) << "the smoothed frame took the program down";
    ClickIntoView();

    // A smaller window keeps the view and the directory beside it.
    const XWindow main = MainWindow();
    screen_.Resize(main, 900, 700);
    ASSERT_TRUE(e2e::WaitUntil(
        [&] {
            const XWindow now = MainWindow();
            return now.area.width == 900 && now.area.height == 700;
        },
        kStepTime))
        << "the window did not take its new size";
    ASSERT_TRUE(screen_.WaitForStill(MainWindow().area, kStepTime));
    KeepShot("smaller");
    const e2e::Image pane = screen_.Shot(PaneArea());
    const e2e::Image shown = screen_.Shot(ViewArea());
    EXPECT_GE(pane.Colours(), 8) << "the directory is gone";
    EXPECT_GT(pane.Share(0, 0, 0, 90), 0.002) << "the directory shows no text";
    EXPECT_GE(shown.Colours(), 8) << "the view is gone";

    // A change not saved: leaving asks once; No leaves without saving.
    screen_.Key("ctrl+z");
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    const XWindow question = WaitForBox("Kivora");
    ASSERT_TRUE(question) << "no question about the unsaved change";
    ASSERT_TRUE(AnswerWithKey(question, "alt+n"));
    EXPECT_TRUE(EndsCleanly());
    EXPECT_EQ(HouseOf(path).models, 1) << "the plan was saved although the person said no";
}

}  // namespace
