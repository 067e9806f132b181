#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/E2EScenario.h"
#include "support/PlanStreamCompare.h"
#include "support/PngWriter.h"

// A person furnishes a plan with doors, windows and materials, starts the program a
// second time, recovers after a crash and signs in again: each through the real program
// and the X server only, judged by the plans the program saved and the screen.
namespace house_e2e_test {
namespace {

using e2e::FindColour;
using e2e::Holds;
using e2e::Image;
using e2e::IsWallColour;
using e2e::Ms;
using e2e::PlanFile;
using e2e::Rect;
using e2e::Region;
using e2e::XWindow;

namespace fs = std::filesystem;

// The colour of the plan's floor, found again on the screen by its hue (its strong
// yellow, not the olive of the ground around it); the wall's is e2e::IsWallColour.
bool IsFloorColour(const uint8_t* p) {
    return p[0] > 100 && p[1] > 100 && p[2] + 100 < std::min(p[0], p[1]);
}

// The deep blue of the picture file a person drops (a wall's magenta, the floor's yellow,
// the ground's olive and the sky's light blue all fail the test).
bool IsPictureColour(const uint8_t* p) {
    return p[2] > 110 && p[0] + 70 < p[2] && p[1] + 70 < p[2];
}

class HouseE2eTest : public e2e::Scenario {
protected:
    // Opens a plan with File > Open: its path typed into the dialog.
    bool OpenPlan(const std::string& path) {
        return ChooseMenuItem("File", "Open...") && AnswerOpenDialog(path);
    }

    // Saves the plan under a new name with File > Save As; answers the plan read back
    // once it holds what `wanted` asks.
    PlanFile SaveAs(const std::string& name, const std::function<bool(const PlanFile&)>& wanted) {
        return SaveAsPlan(Plan(name), wanted);
    }

    // Starts the program and opens a plan made before, the wall and floor of
    // WriteWallAndFloorPlan; answers where the wall shows (nothing when a step failed).
    Region OpenWallPlan() {
        const std::string plan = EarlierPlan("walls");
        if (!Start() || !WriteWallAndFloorPlan(plan) || !OpenPlan(plan) || !WaitForTitle("walls"))
            return Region{};
        return WaitForColour(IsWallColour);
    }

    // Drops a chair into the middle of the view: the plan has changes.
    bool MakeAChange() { return DragFromPane("chair.png", ViewX(0.5), ViewY(0.6)); }

    // A point of the wall's face as `face`, a picture of the view, shows it (seen at an
    // angle, its top and bottom slant): the column `share` of the way across the wall's
    // box, `down` of the way down the face there.
    std::pair<int, int> OnWall(const Region& wall, const Image& face, double share,
                               double down) const {
        const Rect view = ViewArea();
        const int x = wall.box.x + static_cast<int>(wall.box.width * share);
        int top = -1, bottom = -1;
        for (int y = 0; y < face.height; ++y)
            if (IsWallColour(face.At(x - view.x, y))) {
                if (top < 0) top = y;
                bottom = y;
            }
        return {x, view.y + top + static_cast<int>((bottom - top) * down)};
    }
};

// From the catalogue: a door and a window dragged out of the directory onto the wall
// are set into it, and the saved plan holds both.
TEST_F(HouseE2eTest, ACatalogueDoorAndWindowGoIntoAWallAndIntoTheSavedPlan) {
    const Region wall = OpenWallPlan();
    ASSERT_GT(wall.count, 400) << "the wall does not show";

    const int y = wall.box.y + wall.box.height * 2 / 3;
    ASSERT_TRUE(DragFromPane("door.png", wall.box.x + wall.box.width / 4, y));
    ASSERT_TRUE(DragFromPane("window.png", wall.box.x + wall.box.width * 3 / 4,
                             wall.box.y + wall.box.height / 3));
    KeepShot("door-and-window");

    const PlanFile saved = SaveAs("catalogue-openings", [](const PlanFile& p) {
        return Holds(p, "inslabtype=door") && Holds(p, "inslabtype=window");
    });
    EXPECT_TRUE(Holds(saved, "inslabtype=door")) << "the door is not in the saved plan";
    EXPECT_TRUE(Holds(saved, "inslabtype=window")) << "the window is not in the saved plan";
    EXPECT_TRUE(Holds(saved, "catalogue/doors/door_geo.3c_"));
    EXPECT_TRUE(Holds(saved, "catalogue/windows/window_geo.3c_"));

    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// With the opening tools: Build > Draw Window (custom) and Draw Door (custom) cut a
// window and a door into the wall where the person draws them.
TEST_F(HouseE2eTest, TheOpeningToolsCutAWindowAndADoorIntoAWall) {
    const Region wall = OpenWallPlan();
    ASSERT_GT(wall.count, 400) << "the wall does not show";
    const Image face = screen_.Shot(ViewArea());
    auto onWall = [&](double share, double down) { return OnWall(wall, face, share, down); };

    ASSERT_TRUE(ChooseMenuItem("Build", "Draw Window (custom)"));
    // The first opening tool of a person's start says once how holes are drawn.
    const XWindow hint = WaitForBox("Draw Hole");
    ASSERT_TRUE(hint) << "no word on drawing holes";
    ASSERT_TRUE(AnswerWithKey(hint, "Return"));
    auto [wx0, wy0] = onWall(0.55, 0.2);
    auto [wx1, wy1] = onWall(0.72, 0.6);
    screen_.Drag(wx0, wy0, wx1, wy1, 1, 16);
    Handled();
    ASSERT_TRUE(ChooseMenuItem("Build", "Draw Door (custom)"));
    auto [dx0, dy0] = onWall(0.2, 0.25);
    auto [dx1, dy1] = onWall(0.33, 0.95);
    screen_.Drag(dx0, dy0, dx1, dy1, 1, 16);
    Handled();
    KeepShot("custom-openings");

    const PlanFile saved = SaveAs("custom-openings", [](const PlanFile& p) {
        return Holds(p, "/ParametricWindow/") && Holds(p, "/ParametricDoor/");
    });
    EXPECT_TRUE(Holds(saved, "/ParametricWindow/")) << "no window frame in the saved plan";
    EXPECT_TRUE(Holds(saved, "/ParametricDoor/")) << "no door leaf in the saved plan";

    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// A wall holding a window drawn with Build > Draw Window (custom) is copied with Ctrl+D
// and then with Edit > Duplicate, the lights on: each time the program goes on answering
// (it froze for good on the first, at 0 % processor: the copy waited for its frame's
// material while holding the scene, which the lit drawing wanted), and the saved plan
// holds the copies with their windows.
TEST_F(HouseE2eTest, AWallWithADrawnWindowIsDuplicatedAndTheProgramGoesOn) {
    const Region wall = OpenWallPlan();
    ASSERT_GT(wall.count, 400) << "the wall does not show";
    const Image face = screen_.Shot(ViewArea());

    ASSERT_TRUE(ChooseMenuItem("Build", "Draw Window (custom)"));
    const XWindow hint = WaitForBox("Draw Hole");
    ASSERT_TRUE(hint) << "no word on drawing holes";
    ASSERT_TRUE(AnswerWithKey(hint, "Return"));
    const auto [wx0, wy0] = OnWall(wall, face, 0.55, 0.2);
    const auto [wx1, wy1] = OnWall(wall, face, 0.72, 0.6);
    screen_.Drag(wx0, wy0, wx1, wy1, 1, 16);
    ASSERT_TRUE(Handled());
    // Back to selection (Escape puts the tool away), and the wall picked by "Select Object"
    // of its menu (a right click on its face beside the window; the menu ends with Select
    // Object, Delete, Make Default, Properties).
    screen_.Key("Escape");
    ASSERT_TRUE(Handled());
    const auto [px, py] = OnWall(wall, face, 0.2, 0.5);
    ASSERT_TRUE(ChooseFromMenuEndAt(px, py, 3)) << "no menu on the wall";
    ASSERT_TRUE(Handled());
    KeepShot("wall-with-window-picked");
    // With the lights on (L), as in a furnished plan: the views' lighting walks the scene.
    screen_.Key("l");
    ASSERT_TRUE(Handled());

    screen_.Key("ctrl+d");
    ASSERT_TRUE(Handled()) << "the program stopped answering after Ctrl+D";
    KeepShot("after-ctrl-d");
    ASSERT_TRUE(ChooseMenuItem("Edit", "Duplicate")) << "the program stopped answering";
    ASSERT_TRUE(Handled()) << "the program stopped answering after Edit > Duplicate";
    KeepShot("after-duplicate");
    const auto windows = [](const PlanFile& p) {
        return std::count_if(p.stream.begin(), p.stream.end(), [](const std::string& line) {
            return line.find("/ParametricWindow/frameWidth=") != std::string::npos;
        });
    };
    const PlanFile saved =
        SaveAs("duplicated-walls", [&](const PlanFile& p) { return windows(p) >= 3; });
    EXPECT_EQ(windows(saved), 3) << "the wall and its two copies do not each hold the window";
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// A custom door hidden from its menu and a window shown in its place (Hide Door, then
// Show Window of the hole's menu, a right click on it each): Ctrl+Z gives back the hidden
// door, another the door as drawn, and Ctrl+Y each step again, as the saved plans show.
TEST_F(HouseE2eTest, ADoorHiddenAndAWindowShownInItsPlaceGoBackStepByStep) {
    const Region wall = OpenWallPlan();
    ASSERT_GT(wall.count, 400) << "the wall does not show";
    const Image face = screen_.Shot(ViewArea());
    auto [dx0, dy0] = OnWall(wall, face, 0.2, 0.25);
    auto [dx1, dy1] = OnWall(wall, face, 0.33, 0.95);
    ASSERT_TRUE(ChooseMenuItem("Build", "Draw Door (custom)"));
    const XWindow hint = WaitForBox("Draw Hole");
    ASSERT_TRUE(hint) << "no word on drawing holes";
    ASSERT_TRUE(AnswerWithKey(hint, "Return"));
    screen_.Drag(dx0, dy0, dx1, dy1, 1, 16);
    Handled();
    const int doorX = (dx0 + dx1) / 2, doorY = (dy0 + dy1) / 2;

    // The hole's values in the plan saved (Save As, then Ctrl+S) once `wanted` holds for it.
    const std::string path = Plan("door-and-window");
    bool first = true;
    auto hole = [&](const std::function<bool(const PlanFile&)>& wanted) {
        const PlanFile saved = first ? SaveAsPlan(path, wanted) : SaveByKeys(path, false, wanted);
        first = false;
        std::vector<std::string> lines;
        for (const std::string& line : saved.stream)
            if (line.rfind("/Wall/childList/SlabHole/", 0) == 0) lines.push_back(line);
        return lines;
    };
    const std::string hidden = "/ParametricDoor/hidden=1";
    auto door = [&](const PlanFile& p) {
        return Holds(p, "/ParametricDoor/") && !Holds(p, hidden);
    };
    auto hiddenDoor = [&](const PlanFile& p) { return Holds(p, hidden); };
    auto window = [](const PlanFile& p) { return Holds(p, "/ParametricWindow/"); };
    const std::vector<std::string> drawn = hole(door);
    ASSERT_FALSE(drawn.empty()) << "no door in the saved plan";

    // The hole's menu with the door shown: the wall's six commands, Make Oval, Hide Door,
    // the door's two, the door's material commands (five), Select Object, Delete, Make
    // Default and Properties.
    ASSERT_TRUE(ChooseFromMenuAt(doorX, doorY, 7, 19)) << "no Hide Door";
    Handled();
    const std::vector<std::string> doorHidden = hole(hiddenDoor);
    ASSERT_TRUE(std::any_of(doorHidden.begin(), doorHidden.end(), [&](const std::string& l) {
        return l.find(hidden) != std::string::npos;
    })) << "Hide Door did not hide the door";
    // With the door hidden the click meets the floor behind the opening too: the wall's
    // six, Make Oval, Show Window, Show Door, the floor's material commands (five), Select
    // Object, Delete, Make Default and Properties.
    ASSERT_TRUE(ChooseFromMenuAt(doorX, doorY, 7, 18)) << "no Show Window";
    Handled();
    KeepShot("window-shown");
    const std::vector<std::string> windowShown = hole(window);

    screen_.Key("ctrl+z");
    Handled();
    plan_stream::ExpectSame(hole(hiddenDoor), doorHidden);
    KeepShot("undone-to-hidden-door");
    screen_.Key("ctrl+z");
    Handled();
    plan_stream::ExpectSame(hole(door), drawn);
    KeepShot("undone-to-door");
    screen_.Key("ctrl+y");
    Handled();
    plan_stream::ExpectSame(hole(hiddenDoor), doorHidden);
    screen_.Key("ctrl+y");
    Handled();
    plan_stream::ExpectSame(hole(window), windowShown);
    KeepShot("redone-to-window");

    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// Cut Hole after a first drag that a box of help took: the tool's word on drawing holes
// opens as the tool is chosen, and a person who drags across the wall before answering
// it has that drag taken by the box. Answered, Cut Hole over the same place cuts a whole
// hole: the saved plan holds that one hole, no sliver of one.
TEST_F(HouseE2eTest, CutHoleAfterAFirstDragABoxTookCutsAWholeHole) {
    const Region wall = OpenWallPlan();
    ASSERT_GT(wall.count, 400) << "the wall does not show";
    // A rectangle on the wall's face.
    const Rect view = ViewArea();
    const Image face = screen_.Shot(view);
    const auto [x0, y0] = OnWall(wall, face, 0.45, 0.3);
    const auto [x1, y1] = OnWall(wall, face, 0.6, 0.7);

    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("Build", "Cut Hole"));
    const XWindow hint = WaitForBox("Draw Hole");
    ASSERT_TRUE(hint) << "no word on drawing holes";
    screen_.Drag(x0, y0, x1, y1, 1, 16);
    KeepShot("drag-under-the-box");
    ASSERT_TRUE(AnswerWithKey(hint, "Return"));
    Settle();

    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("Build", "Cut Hole"));
    const Image before = screen_.Shot(wall.box);
    screen_.Drag(x0, y0, x1, y1, 1, 16);
    screen_.WaitForChange(wall.box, before, kStepTime);
    Settle();
    KeepShot("hole-cut");
    // The hole shows what lies behind the wall: the middle of the rectangle dragged no
    // longer shows the wall.
    const Image after = screen_.Shot(view);
    const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    int open = 0, around = 0;
    for (int y = my - 6; y <= my + 6; y += 2)
        for (int x = mx - 6; x <= mx + 6; x += 2) {
            ++around;
            open += IsWallColour(after.At(x - view.x, y - view.y)) ? 0 : 1;
        }
    EXPECT_GT(open, around / 2) << "no hole shows where it was dragged";

    const PlanFile saved = SaveAs("hole-after-box", [](const PlanFile& p) { return Holds(p, "/SlabHole/"); });
    const long holes = std::count_if(saved.stream.begin(), saved.stream.end(), [](const std::string& line) {
        return line.find("/SlabHole/hole=yes") != std::string::npos;
    });
    EXPECT_EQ(holes, 1) << "the wall has another hole than the one drawn";
    ASSERT_TRUE(ExitWithoutSaving());
}

// A hole cut with Cut Hole into the floor on the ground floor's level, and Show Door of
// the hole's menu: the 3D view shows the door in the hole (it showed the ground through the
// hole as before, the door drawn only in the Blueprint: the floor sinks into the ground).
TEST_F(HouseE2eTest, ADoorShownInAFloorsHoleShowsIn3D) {
    const Region wall = OpenWallPlan();
    ASSERT_GT(wall.count, 400) << "the wall does not show";
    const Region floor = WaitForColour(IsFloorColour);
    ASSERT_GT(floor.count, 4000) << "the floor does not show";
    const int mx = floor.x, my = floor.y;
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("Build", "Cut Hole"));
    if (const XWindow hint = WaitForBox("Draw Hole", Ms(5000)))
        ASSERT_TRUE(AnswerWithKey(hint, "Return"));
    const Rect view = ViewArea();
    const Image floored = screen_.Shot(view);
    screen_.Drag(mx - 60, my - 30, mx + 60, my + 30, 1, 16);
    screen_.WaitForChange(view, floored, kStepTime);
    Settle();
    screen_.Key("Escape");
    ASSERT_TRUE(Handled());
    // A click on the ground beyond the floor lets go of the floor (whose selection marks
    // its holes).
    const int gx = ViewX(0.1), gy = ViewY(0.1);
    screen_.Click(gx, gy);
    Settle();
    KeepShot("hole-in-the-floor");
    // Round the hole's middle (the middle of where the floor no longer shows): what the
    // hole shows.
    const Image holed = screen_.Shot(view);
    const Region hole = e2e::FindRegion(holed, [&](int x, int y) {
        return IsFloorColour(floored.At(x, y)) && !IsFloorColour(holed.At(x, y));
    });
    ASSERT_GT(hole.count, 2000) << "no hole was cut";
    const int hx = view.x + hole.x, hy = view.y + hole.y;
    const Rect middle{hole.x - 20, hole.y - 10, 40, 20};

    // The hole's menu: the floor's six commands, Make Oval, Show Window, Show Door,
    // Select Object, Delete, Make Default and Properties.
    ASSERT_TRUE(ChooseFromMenuAt(hx, hy, 8, 13)) << "no Show Door";
    ASSERT_TRUE(Handled());
    screen_.Click(gx, gy);
    Settle();
    KeepShot("door-in-the-hole");
    const Image doored = screen_.Shot(view);
    int changed = 0;
    for (int y = middle.y; y < middle.y + middle.height; ++y)
        for (int x = middle.x; x < middle.x + middle.width; ++x) {
            const uint8_t* a = holed.At(x, y);
            const uint8_t* b = doored.At(x, y);
            const int d = std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
            changed += d > 40 ? 1 : 0;
        }
    EXPECT_GT(changed, middle.width * middle.height * 7 / 10) << "no door shows in the hole";
    ASSERT_TRUE(ExitWithoutSaving());
}

// Materials dropped on a wall and a floor are saved with their textures on the content
// server; opened again with an empty cache, the textures come from the server and show.
TEST_F(HouseE2eTest, MaterialsDroppedOnAWallAndAFloorAreSavedAndShowAgain) {
    const Region wall = OpenWallPlan();
    const Region floor = WaitForColour(IsFloorColour);
    ASSERT_GT(wall.count, 400) << "the wall does not show";
    ASSERT_GT(floor.count, 400) << "the floor does not show";

    ASSERT_TRUE(DragFromPane("brick.png", wall.x, wall.y));
    ASSERT_TRUE(DragFromPane("oakfloor.png", floor.x, floor.y));
    KeepShot("materials");
    const Image painted = screen_.Shot(ViewArea());
    EXPECT_LT(FindColour(painted, IsWallColour).count, wall.count / 4)
        << "the wall kept its colour";
    EXPECT_LT(FindColour(painted, IsFloorColour).count, floor.count / 4)
        << "the floor kept its colour";
    const std::string site = "http://" + ContentSite().Address() + "/catalogue/textures/";
    const PlanFile saved = SaveAs("materials", [&](const PlanFile& p) {
        return Holds(p, "TextureURL=" + site + "brick.png") &&
               Holds(p, "TextureURL=" + site + "oak.png");
    });
    EXPECT_TRUE(Holds(saved, "TextureURL=" + site + "brick.png")) << "the wall's material";
    EXPECT_TRUE(Holds(saved, "TextureURL=" + site + "oak.png")) << "the floor's material";
    EXPECT_FALSE(Holds(saved, "http:///")) << "an address without its server";
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    ASSERT_TRUE(EndsCleanly());

    // Opened again with nothing cached: the textures come from the server.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(PersonState().Folder() + "cache", error))
        fs::remove_all(entry.path(), error);
    ASSERT_TRUE(StartAgain({Plan("materials")}));
    ASSERT_TRUE(WaitForTitle("materials"));
    // The view shows the plan as it was saved: textures that did not come would leave
    // the wall and the floor plain.
    EXPECT_TRUE(e2e::WaitUntil(
        [&] { return screen_.Shot(ViewArea()).Difference(painted, 40) < 0.1; }, kStepTime))
        << "the plan does not look as it was saved";
    KeepShot("materials-reopened");
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// A picture file dragged out of the file manager onto the wall covers its face as one
// step: Ctrl+Z takes it off, Ctrl+Y puts it back. The saved plan names the file, and
// opened again the wall shows the picture as it was saved.
TEST_F(HouseE2eTest, APictureFileFromTheFileManagerCoversTheWallAndComesBackWithThePlan) {
    ASSERT_TRUE(Start());
    const std::string plan = EarlierPlan("walls");
    ASSERT_TRUE(WriteWallAndFloorPlan(plan));
    ASSERT_TRUE(OpenPlan(plan));
    ASSERT_TRUE(WaitForTitle("walls"));
    const Region wall = WaitForColour(IsWallColour);
    ASSERT_GT(wall.count, 400) << "the wall does not show";
    const std::string picture = PersonState().Documents() + "/Garden View.png";
    {
        PngImage blue;
        blue.width = blue.height = 32;
        blue.colourType = 2;
        for (uint32_t i = 0; i < blue.width * blue.height; ++i)
            blue.rows.insert(blue.rows.end(), {20, 40, 230});
        const std::vector<uint8_t> png = WritePng(blue);
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    // Pixels of the colour where the wall shows (the view's bars hold blue icons).
    auto shows = [&](bool (*colour)(const uint8_t*)) {
        return FindColour(screen_.Shot(wall.box), colour).count;
    };
    ASSERT_EQ(shows(IsPictureColour), 0) << "the picture's colour shows before the drop";

    ASSERT_TRUE(DragFileFromFileManager(picture, wall.x, wall.y));
    KeepShot("picture-on-the-wall");
    EXPECT_GT(shows(IsPictureColour), wall.count / 2) << "the picture does not show";
    EXPECT_LT(shows(IsWallColour), wall.count / 4) << "the wall kept its colour";

    // Undo leaves the wall selected: its handles may show where the picture was.
    ASSERT_TRUE(CloseHints());
    screen_.Key("ctrl+z");
    Handled();
    EXPECT_TRUE(e2e::WaitUntil([&] { return shows(IsPictureColour) < wall.count / 20; }, kStepTime))
        << "undo left the picture";
    KeepShot("picture-undone");
    EXPECT_GT(shows(IsWallColour), wall.count / 2) << "undo did not give the wall back";
    screen_.Key("ctrl+y");
    Handled();
    EXPECT_TRUE(e2e::WaitUntil([&] { return shows(IsPictureColour) > wall.count / 2; }, kStepTime))
        << "redo did not put the picture back";

    const std::string named = "TextureURL=file://" + picture;
    const PlanFile saved = SaveAs("picture", [&](const PlanFile& p) { return Holds(p, named); });
    EXPECT_TRUE(Holds(saved, named)) << "the plan does not name the picture file";
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    ASSERT_TRUE(EndsCleanly());

    ASSERT_TRUE(StartAgain({Plan("picture")}));
    ASSERT_TRUE(WaitForTitle("picture"));
    EXPECT_TRUE(e2e::WaitUntil([&] { return shows(IsPictureColour) > wall.count / 2; }, kStepTime))
        << "the picture does not show in the plan opened again";
    KeepShot("picture-reopened");
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// A second start with a plan while the program runs with changes: the running program
// asks once about the changes and opens the plan once; the second start ends. A plan
// named that is not there, at the start or by a second start, says so in a box, as a
// recent file that is gone does, and OK leaves the plan shown as it was: nothing asked,
// nothing replaced.
TEST_F(HouseE2eTest, ASecondStartOpensItsPlanOnceWithOneQuestion) {
    const std::string missing = Plan("not-there");
    auto toldMissing = [&](const char* when) {
        const XWindow box = WaitForBox("Invalid path");
        EXPECT_TRUE(box) << "nothing said of the plan that is not there, " << when;
        if (!box) return false;
        KeepShot(std::string("missing-plan-") + when);
        return AnswerWithKey(box, "Return");
    };
    // The box comes before the tip of the start, which shows once it is answered.
    ASSERT_TRUE(Start({missing}, false));
    ASSERT_TRUE(toldMissing("at the start"));
    ASSERT_TRUE(CloseTip(kStepTime));
    EXPECT_EQ(MainWindow().title, "Kivora -- Untitled");
    const std::string plan = EarlierPlan("walls");
    ASSERT_TRUE(WriteWallAndFloorPlan(plan));
    ASSERT_TRUE(MakeAChange());

    {
        e2e::Program gone(PersonState(), ContentSite());
        ASSERT_TRUE(gone.Start({missing}));
        int code = -1;
        EXPECT_TRUE(gone.Wait(kStepTime, &code)) << "the second start did not end";
        EXPECT_EQ(code, 0);
    }
    ASSERT_TRUE(toldMissing("handed over"));
    // The changed plan stays, untitled: the plan handed over next asks about its changes.
    ASSERT_TRUE(Handled());
    EXPECT_FALSE(WaitForQuestion("Kivora", Ms(0))) << "a question about a plan not there";
    EXPECT_EQ(MainWindow().title, "Kivora -- Untitled");

    e2e::Program second(PersonState(), ContentSite());
    ASSERT_TRUE(second.Start({plan}));
    int code = -1;
    EXPECT_TRUE(second.Wait(kStepTime, &code)) << "the second start did not end";
    EXPECT_EQ(code, 0);

    const XWindow question = WaitForQuestion("Kivora");
    ASSERT_TRUE(question) << "no question about the changes";
    KeepShot("hand-over-question");
    ASSERT_TRUE(AnswerWithKey(question, "alt+n"));
    EXPECT_TRUE(WaitForTitle("walls")) << "the plan handed over did not open";
    EXPECT_TRUE(WaitForColour(IsWallColour).count > 400);
    KeepShot("hand-over-opened");
    // No second question, and the plan stays open.
    const XWindow again = WaitForQuestion("Kivora", Ms(8000));
    EXPECT_FALSE(again) << "a second question (window " << again.id << " at " << again.area.x
                        << "," << again.area.y << " " << again.area.width << "x"
                        << again.area.height << ")";
    EXPECT_EQ(MainWindow().title, "Kivora -- walls");

    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// Killed with changes, the program asks at its next start whether to recover them: the
// question shows on top and is answered with the pointer. The plan named on the command
// line opens when the person declines; a Yes shows the recovered plan, under its own name,
// and nothing replaces it or asks about it.
TEST_F(HouseE2eTest, AfterAKillTheRecoveryQuestionIsOnTopAndTheNamedPlanOpensOnlyWhenDeclined) {
    ASSERT_TRUE(Start());
    const std::string plan = EarlierPlan("walls");
    ASSERT_TRUE(WriteWallAndFloorPlan(plan));
    // The person's own plan, changed since it was saved: the auto-save keeps the changes
    // under its name within its minute.
    const PlanFile own = SaveAs("own", [](const PlanFile&) { return true; });
    ASSERT_TRUE(own.read) << "the plan was not saved";
    ASSERT_TRUE(WaitForTitle("own"));
    ASSERT_TRUE(MakeAChange());
    const std::string restore = PersonState().Temporary() + "/restore.kvp";
    ASSERT_TRUE(WaitForFile(restore, Ms(150000))) << "no auto-saved plan";

    for (const bool recover : {false, true}) {
        SCOPED_TRACE(recover ? "recovered" : "not recovered");
        kill(Pid(), SIGKILL);
        int code = 0;
        program_->Wait(kStepTime, &code);

        program_ = std::make_unique<e2e::Program>(PersonState(), ContentSite());
        ASSERT_TRUE(program_->Start({plan}));
        const XWindow question = WaitForQuestion("Warning", kStartTime);
        ASSERT_TRUE(question) << "no recovery question";
        ASSERT_TRUE(Handled(question));
        KeepShot(recover ? "recovery-question-2" : "recovery-question-1");
        // Yes, then No, at the box's foot: a click reaches the box only when it is on top.
        ClickButton(question, recover ? 0 : 1, 2);
        ASSERT_TRUE(screen_.WaitGone(question.id, kStepTime)) << "the question did not take the click";
        if (!recover) {
            EXPECT_TRUE(WaitForTitle("walls")) << "the named plan did not open";
            EXPECT_TRUE(WaitForColour(IsWallColour).count > 400);
            continue;
        }
        EXPECT_TRUE(WaitForOpenedPlan("own")) << "the recovered plan did not open";
        // The recovered plan stays: no question about its changes, and the named plan's
        // wall does not show. The tip of the day that follows the start goes first: its
        // window is called "Kivora" too until its page has loaded.
        CloseTip(Ms(30000));
        const XWindow save = WaitForQuestion("Kivora", Ms(8000));
        EXPECT_FALSE(save) << "a question over the recovered plan";
        EXPECT_EQ(MainWindow().title, "Kivora -- own");
        EXPECT_LT(FindColour(screen_.Shot(ViewArea()), IsWallColour).count, 100)
            << "the named plan shows";
        KeepShot("recovered");
    }
    ASSERT_TRUE(ExitWithoutSaving());
}

// The sign-in dialog of a person who signed in before without "Don't show this dialog
// again": what is typed replaces the filled-in address and password, and the password
// shows hidden (two passwords of one length look the same).
TEST_F(HouseE2eTest, SigningInByTypingReplacesTheStoredTextAndHidesThePassword) {
    ASSERT_TRUE(PersonState().Reset());
    ASSERT_TRUE(e2e::RunSetup(PersonState(), ContentSite()));

    // The boxes of the dialog's two fields (white on the dialog's grey), top first.
    auto fields = [&](const XWindow& dialog) {
        const Image shot = screen_.Shot(dialog.area);
        std::vector<Rect> found;
        // The rows of the field being read, and the white span of its first row.
        int start = -1, left = 0, right = 0;
        for (int y = 0; y <= shot.height; ++y) {
            int white = 0, first = -1, last = -1;
            for (int x = 0; y < shot.height && x < shot.width; ++x) {
                const uint8_t* p = shot.At(x, y);
                if (p[0] > 250 && p[1] > 250 && p[2] > 250) {
                    ++white;
                    if (first < 0) first = x;
                    last = x;
                }
            }
            // A field's rows are white from its left edge to its right one, what it holds
            // written in between.
            const bool row = white > 20 && last - first > shot.width / 3;
            if (row && start < 0) {
                start = y;
                left = first;
                right = last;
            }
            if (!row && start >= 0) {
                if (y - start > 8) found.push_back(Rect{dialog.area.x + left, dialog.area.y + start,
                                                        right - left, y - start});
                start = -1;
            }
        }
        return found;
    };
    // Clicks into each field and types; answers a picture of the password field.
    auto typeIn = [&](const XWindow& shown, const std::string& user, const std::string& word) {
        Handled(shown);
        // Where the dialog stands once placed over the screen (it may move as it shows).
        const XWindow placed = WaitForWindow("Kivora Login");
        const XWindow& dialog = placed ? placed : shown;
        Handled(dialog);
        const std::vector<Rect> boxes = fields(dialog);
        if (boxes.empty()) {
            ADD_FAILURE() << "the dialog shows no field";
            return Image{};
        }
        // The password field is the lower one. The address field has the keyboard when
        // the dialog opens, with what it holds selected (a filled-in address may cover
        // it in the selection's colour); the password field gets the keyboard with a
        // click, what it holds selected likewise; the typing replaces it.
        const Rect password = boxes.back();
        screen_.MoveTo(dialog.area.CenterX(), dialog.area.CenterY());
        screen_.Type(user);
        screen_.Click(password.CenterX(), password.CenterY());
        Handled(dialog);
        screen_.Type(word);
        Handled(dialog);
        return screen_.Shot(password);
    };

    // The first start: signed in without ticking the box.
    program_ = std::make_unique<e2e::Program>(PersonState(), ContentSite());
    ASSERT_TRUE(program_->Start());
    XWindow dialog = WaitForWindow("Kivora Login", kStartTime);
    ASSERT_TRUE(dialog);
    typeIn(dialog, "demo@kivora.local", "demo");
    screen_.Key("Return");
    ASSERT_TRUE(screen_.WaitGone(dialog.id, kStepTime));
    ASSERT_TRUE(e2e::WaitUntil([&] { return static_cast<bool>(MainWindow()); }, kStartTime));
    ASSERT_TRUE(WaitForRunningView(kStartTime));
    ASSERT_TRUE(AllowDropsFromPages(kStepTime));
    ASSERT_TRUE(CloseTip(kStepTime));
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    ASSERT_TRUE(EndsCleanly());

    // The next start fills in the stored address and password. Typed over them, a wrong
    // password is answered as such (the address was replaced, not added to).
    program_ = std::make_unique<e2e::Program>(PersonState(), ContentSite());
    ASSERT_TRUE(program_->Start());
    std::vector<Image> passwords;
    for (const char* word : {"WWWWWWWW", "iiiiiiii"}) {
        dialog = WaitForWindow("Kivora Login", kStartTime);
        ASSERT_TRUE(dialog);
        passwords.push_back(typeIn(dialog, "demo@kivora.local", word));
        screen_.Key("Return");
        const XWindow wrong = WaitForQuestion("Invalid Password");
        ASSERT_TRUE(wrong) << "the typed text was not taken whole (" << word << ")";
        ASSERT_TRUE(AnswerWithKey(wrong, "Return"));
        ASSERT_TRUE(screen_.WaitGone(dialog.id, kStepTime));
    }
    ASSERT_FALSE(passwords[0].Empty());
    EXPECT_LT(passwords[0].Difference(passwords[1], 60), 0.03) << "the password shows its letters";

    dialog = WaitForWindow("Kivora Login", kStartTime);
    ASSERT_TRUE(dialog);
    typeIn(dialog, "demo@kivora.local", "demo");
    screen_.Key("Return");
    ASSERT_TRUE(e2e::WaitUntil([&] { return static_cast<bool>(MainWindow()); }, kStartTime));
    ASSERT_TRUE(WaitForRunningView(kStartTime));
    CloseTip(kStepTime);
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

}  // namespace
}  // namespace house_e2e_test
