#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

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
    // Four strokes of the wall tool (chosen with its key, W) in Blueprint: a room of
    // the middle of the view, which gets its floor as it closes.
    Rect DrawRoom() {
        const Rect view = ViewArea();
        Rect room{view.x + view.width * 30 / 100, view.y + view.height * 35 / 100,
                  view.width * 32 / 100, view.height * 30 / 100};
        DrawRoomWalls(room);
        return room;
    }

    // The saved place of every model of a plan ("/Model/.../Position/x=...").
    static std::vector<std::string> ModelPlaces(const std::string& path) {
        std::vector<std::string> places;
        for (const std::string& entry : e2e::ReadPlan(path).stream)
            if (entry.rfind("/Model/", 0) == 0 && entry.find("/Position/") != std::string::npos)
                places.push_back(entry);
        return places;
    }

    // Saves a new plan with Ctrl+S (which asks for its name) and waits until it reads
    // as a closed room with its floor.
    House SaveNewRoom(const std::string& path) {
        screen_.Key("ctrl+s");
        House house;
        if (!AnswerSaveDialog(path)) return house;
        e2e::WaitUntil(
            [&] {
                house = HouseOf(path);
                return house.read && house.walls == 4 && house.floors == 1;
            },
            kStepTime, Ms(250));
        return house;
    }

    // Leaves the program (its plan saved), starts it again with the plan on the command
    // line and saves it under a new name: the objects of these kinds are the same, and
    // the room's walls keep their links. Then leaves again.
    void ReopenAndCompare(const std::string& name, const std::set<std::string>& kinds) {
        const std::string path = Plan(name), again = Plan(name + " again");
        // A material still fetching its description is saved as such (its command file's
        // address) and would have arrived by the time the plan is saved again below:
        // compare the plan as it stands once every material of the compared objects has
        // arrived.
        const auto arrived = [&] {
            for (const std::string& entry : e2e::ReadPlan(path).stream)
                if (kinds.count(entry.substr(1, entry.find('/', 1) - 1)) &&
                    entry.find("/commandFileURL=") != std::string::npos)
                    return false;
            return true;
        };
        e2e::WaitUntil(
            [&] {
                if (arrived()) return true;
                screen_.Key("ctrl+s");
                return false;
            },
            kStepTime, Ms(500));
        ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
        ASSERT_TRUE(EndsCleanly());
        ASSERT_TRUE(StartAgain({path}));
        ASSERT_TRUE(WaitForOpenedPlan(name)) << "the plan named on the command line did not open";
        KeepShot("reopened");
        ASSERT_TRUE(ChooseMenuItem("File", "Save As..."));
        ASSERT_TRUE(AnswerSaveDialog(again));
        ASSERT_TRUE(WaitForFile(again));
        plan_stream::ExpectSame(plan_stream::Elements(again, kinds), plan_stream::Elements(path, kinds));
        EXPECT_EQ(HouseOf(again).linkedWalls, 4) << "the walls lost their links on the way";
        ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
        EXPECT_TRUE(EndsCleanly());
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
// a text placed on the floor reads from above; the plan opened again from the command
// line holds the same walls, floor and text.
TEST_F(RoomE2eTest, ARoomDrawnWithTheMouseIsSavedUndoneRedoneAndOpenedAgain) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ChooseMenuItem("View", "Blueprint"));
    ASSERT_TRUE(WaitForRunningView());
    ClickIntoView();

    const Rect room = DrawRoom();
    KeepShot("room");

    // A new plan: Ctrl+S asks for its name.
    const std::string path = Plan("room");
    House house = SaveNewRoom(path);
    ASSERT_TRUE(house.walls == 4 && house.floors == 1) << "the room is not in the saved plan";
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

    // Ctrl+D of the left wall, picked by its menu: its copy takes the wall's place in the
    // room; Ctrl+Z gives back the room as it was, every wall linked at both ends, and
    // Ctrl+Y the copy again.
    // The walls' values but for their measures, which each draw sets from the walls as
    // they stand (a save between a key and the next draw writes the ones drawn before).
    const auto walls = [&] {
        std::vector<std::string> entries;
        for (const std::string& entry : e2e::ReadPlan(path).stream)
            if (entry.rfind("/Wall/", 0) == 0 && entry.find("Dimension/") == std::string::npos &&
                entry.find("/childDim/") == std::string::npos)
                entries.push_back(entry);
        return entries;
    };
    const std::vector<std::string> room4 = walls();
    // "Select Object" of the wall's menu (a right click on it: Hide, Lock, Disable
    // Linking, Hide Dimension, Measure Other Side, Hide Wall Grid, Set Wall Dimensions...,
    // Select Object, Delete, Make Default, Properties) picks it.
    ASSERT_TRUE(ChooseFromMenuAt(room.x, room.CenterY(), 7, 11));
    Handled();
    KeepShot("wall picked");
    screen_.Key("ctrl+d");
    house = SaveAndRead(path, [](const House& h) { return h.walls == 5; });
    ASSERT_EQ(house.walls, 5) << "Ctrl+D made no copy of the wall";
    EXPECT_EQ(house.linkedWalls, 4) << "the copy did not take the wall's links";
    screen_.Key("ctrl+z");
    house = SaveAndRead(path, [](const House& h) { return h.walls == 4; });
    ASSERT_EQ(house.walls, 4) << "Ctrl+Z did not take the copy away";
    EXPECT_EQ(house.linkedWalls, 4) << "the walls did not link back";
    plan_stream::ExpectSame(walls(), room4);
    screen_.Key("ctrl+y");
    house = SaveAndRead(path, [](const House& h) { return h.walls == 5; });
    EXPECT_EQ(house.walls, 5) << "Ctrl+Y did not bring the copy back";
    screen_.Key("ctrl+z");
    house = SaveAndRead(path, [](const House& h) { return h.walls == 4; });
    ASSERT_EQ(house.walls, 4);
    KeepShot("duplicate undone");

    // A label for the room: the text tool of the Build menu, a click on the room's floor
    // and the words typed into the box that asks for them. The words lie in the plan,
    // read from above: the dark pixels they add reach as far down as across the letters.
    Handled();
    const e2e::Image bare = screen_.Shot(ViewArea());
    ASSERT_TRUE(ChooseMenuItem("Build", "Insert Text"));
    screen_.Click(room.x + room.width / 3, room.CenterY());
    ASSERT_TRUE(EnterTextWords("Kitchen")) << "the click placed no text, or its box stays";
    Handled();
    const e2e::Image labelled = screen_.Shot(ViewArea());
    KeepShot("labelled");
    int left = labelled.width, right = -1, top = labelled.height, bottom = -1;
    auto dark = [](const uint8_t* p) { return p[0] < 70 && p[1] < 70 && p[2] < 70; };
    for (int y = 0; y < labelled.height && y < bare.height; ++y)
        for (int x = 0; x < labelled.width && x < bare.width; ++x)
            if (dark(labelled.At(x, y)) && !dark(bare.At(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "no words showed";
    EXPECT_GE(std::min(right - left, bottom - top), 6)
        << "the words are " << right - left + 1 << " x " << bottom - top + 1 << " pixels";
    // Saved with Ctrl+S into the same file.
    const auto saveWith = [&](const std::string& words) {
        const std::string entry = "/Text/text=" + words;
        screen_.Key("ctrl+s");
        return e2e::WaitUntil(
            [&] {
                const std::vector<std::string> stream = e2e::ReadPlan(path).stream;
                return std::find(stream.begin(), stream.end(), entry) != stream.end();
            },
            kStepTime, Ms(250));
    };
    EXPECT_TRUE(saveWith("Kitchen")) << "the text is not in the saved plan";

    // In the elevation a text placed with a click on the front wall shows before it.
    ASSERT_TRUE(ChooseMenuItem("View", "Elevation"));
    screen_.Key("x");
    Handled();
    const e2e::Image front = screen_.Shot(ViewArea());
    ASSERT_TRUE(ChooseMenuItem("Build", "Insert Text"));
    const Rect view = ViewArea();
    screen_.Click(view.CenterX(), view.CenterY());
    ASSERT_TRUE(EnterTextWords("Front")) << "the click placed no text, or its box stays";
    Handled();
    const e2e::Image written = screen_.Shot(ViewArea());
    KeepShot("elevation");
    int added = 0;
    for (int y = 0; y < written.height && y < front.height; ++y)
        for (int x = 0; x < written.width && x < front.width; ++x)
            added += dark(written.At(x, y)) && !dark(front.At(x, y)) ? 1 : 0;
    EXPECT_GT(added, 20) << "the words are hidden behind the wall";
    EXPECT_TRUE(saveWith("Front")) << "the second text is not in the saved plan";

    // Saved, the plan leaves without a question; opened again from the command line and
    // saved under a new name, it holds the same walls, floor and texts.
    ReopenAndCompare("room", {"Wall", "Floor", "Text"});
}

// A chair from the directory is placed, picked, asked about with a right click, deleted
// with the Delete key and brought back with Ctrl+Z; the wheel zooms, X fits the plan to
// the view, S shows the smoothed frame; the window made smaller keeps both its panes;
// and leaving with unsaved changes asks once.
TEST_F(RoomE2eTest, AChairIsPlacedPickedDeletedAndBroughtBackAndTheViewFollowsTheKeys) {
    ASSERT_TRUE(Start());
    const Rect view = ViewArea();
    ClickIntoView();
    ASSERT_TRUE(Handled());
    const e2e::Image empty = screen_.Shot(view);
    ASSERT_TRUE(DragFromPane("chair.png", view.CenterX(), view.y + view.height * 55 / 100));
    KeepShot("chair");

    // The keyboard is with the directory the drag came from: a click gives it to the
    // view (and leaves the chair unselected). Where the picture changed, the chair stands:
    // the changed pixel nearest the middle of them is on it.
    ClickIntoView();
    ASSERT_TRUE(Handled());
    const e2e::Image placed = screen_.Shot(view);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ChangedSpot(empty, placed, &cx, &cy)) << "the chair does not show";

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
    Handled();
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
    Handled();
    before = screen_.Shot(ViewArea());
    screen_.Key("x");
    EXPECT_TRUE(screen_.WaitForChange(ViewArea(), before, kStepTime)) << "X did not fit the plan";
    Handled();

    // S smooths the frame (or says it cannot); the program goes on either way.
    screen_.Key("s");
    Handled();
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
    ASSERT_TRUE(Handled());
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

// In Blueprint a room is drawn and a chair dropped into it and moved with a drag of the
// mouse; in 3D Perspective, fitted to the plan with X, a roof is drawn over it with the
// roof tool of the Build menu, taken away with Ctrl+Z and brought back with Ctrl+Y. The
// plan opened again from the command line holds the same walls, floor, chair and roof.
TEST_F(RoomE2eTest, ARoofIsDrawnOverARoomWhoseChairWasMovedByTheMouse) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ChooseMenuItem("View", "Blueprint"));
    ASSERT_TRUE(WaitForRunningView());
    ClickIntoView();
    const Rect room = DrawRoom();
    const std::string path = Plan("roofed");
    House house = SaveNewRoom(path);
    ASSERT_TRUE(house.walls == 4 && house.floors == 1) << "the room is not in the saved plan";

    // A chair dropped in the middle of the room, then dragged by its body (where the
    // picture changed) a quarter of the room to the right.
    ASSERT_TRUE(Handled());
    const e2e::Image empty = screen_.Shot(ViewArea());
    ASSERT_TRUE(DragFromPane("chair.png", room.CenterX(), room.y + room.height / 2));
    ClickIntoView();
    ASSERT_TRUE(Handled());
    int cx = 0, cy = 0;
    ASSERT_TRUE(ChangedSpot(empty, screen_.Shot(ViewArea()), &cx, &cy, 20))
        << "the chair does not show";
    house = SaveAndRead(path, [](const House& h) { return h.models == 1; });
    ASSERT_EQ(house.models, 1) << "the chair is not in the saved plan";
    const std::vector<std::string> dropped = ModelPlaces(path);
    ASSERT_FALSE(dropped.empty());
    screen_.Drag(cx, cy, cx + room.width / 4, cy, 1, 16);
    Handled();
    KeepShot("chair moved");
    std::vector<std::string> moved;
    house = SaveAndRead(path, [&](const House& h) {
        moved = ModelPlaces(path);
        return h.models == 1 && moved != dropped;
    });
    EXPECT_EQ(house.models, 1);
    EXPECT_NE(moved, dropped) << "the drag left the chair where it was dropped";

    // In 3D Perspective, the plan fitted to the view: a drag with the roof tool across
    // the middle of the view, where the room stands, draws a roof.
    ASSERT_TRUE(ChooseMenuItem("View", "3D Perspective"));
    ClickIntoView();
    screen_.Key("x");
    ASSERT_TRUE(Handled());
    const e2e::Image unroofed = screen_.Shot(ViewArea());
    ASSERT_TRUE(ChooseMenuItem("Build", "Roofs", "Draw Roof"));
    const Rect view = ViewArea();
    screen_.MoveTo(view.x + view.width * 30 / 100, view.y + view.height * 40 / 100);
    Stroke(view.x + view.width * 30 / 100, view.y + view.height * 40 / 100,
           view.x + view.width * 70 / 100, view.y + view.height * 70 / 100);
    KeepShot("roof");
    EXPECT_TRUE(screen_.WaitForChange(ViewArea(), unroofed, kStepTime)) << "no roof shows";
    house = SaveAndRead(path, [](const House& h) { return h.roofGroups == 1; });
    ASSERT_EQ(house.roofGroups, 1) << "the drag drew no roof";
    EXPECT_GE(house.roofPlanes, 2) << "the roof has no planes";
    const int planes = house.roofPlanes;

    // Back and forth with the keys.
    screen_.Key("ctrl+z");
    house = SaveAndRead(path, [](const House& h) { return h.roofGroups == 0; });
    EXPECT_EQ(house.roofGroups, 0) << "Ctrl+Z left the roof";
    EXPECT_EQ(house.walls, 4);
    screen_.Key("ctrl+y");
    house = SaveAndRead(path, [](const House& h) { return h.roofGroups == 1; });
    EXPECT_EQ(house.roofGroups, 1) << "Ctrl+Y did not bring the roof back";
    EXPECT_EQ(house.roofPlanes, planes);
    EXPECT_EQ(house.models, 1);

    // Opened again from the command line and saved under a new name: the same plan.
    ReopenAndCompare("roofed", {"Wall", "Floor", "Model", "RoofGroup"});
}

}  // namespace
