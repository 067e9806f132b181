#include <gtest/gtest.h>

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

}  // namespace
