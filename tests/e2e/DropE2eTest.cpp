#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/KeyDataList.h"
#include "geometry/Vector.h"
#include "support/E2EScenario.h"
#include "support/PlanStreams.h"

// A person draws a room and brings a door and a window out of the directory into its
// walls, from the inside, in the Blueprint and in 3D, and saves with the keyboard at once;
// then asks for a roof in the Blueprint and is told where roofs are drawn. Items dragged
// in while the content server stands still come once it answers, the program answering
// meanwhile; plans dragged out of other programs are opened, or refused with a word why.
namespace drop_e2e_test {
namespace {

using e2e::DropHeard;
using e2e::Holds;
using e2e::House;
using e2e::HouseOf;
using e2e::Image;
using e2e::Ms;
using e2e::PlanFile;
using e2e::Rect;
using e2e::XWindow;

// What the status bar says when a drop is refused.
constexpr const char* kItemStillComing =
    "An item let go before is still coming from the server: this drop was not taken.";
constexpr const char* kOnePlanAtATime = "Plans open one at a time: drop a single plan file.";

// Where the directory's ceiling lamps hang in a saved plan: their positions (x, y, z).
std::vector<std::array<double, 3>> Lamps(const PlanFile& plan) {
    std::vector<std::array<double, 3>> lamps;
    constexpr char kPosition[] = "/LightSource/Position/";
    bool lamp = false;
    for (const std::string& line : plan.stream) {
        if (line.rfind("/LightSource/", 0) != 0) continue;
        if (line.find("/URL=") != std::string::npos)
            lamp = line.find("ceilinglamp") != std::string::npos;
        const size_t at = sizeof kPosition - 1;
        if (!lamp || line.rfind(kPosition, 0) != 0 || line.size() < at + 3) continue;
        const int axis = line[at] - 'X';
        if (axis == 0) lamps.push_back({});
        if (axis >= 0 && axis < 3 && !lamps.empty())
            lamps.back()[axis] = std::atof(line.c_str() + at + 2);
    }
    return lamps;
}

// Wakes the content server again when it goes, whatever stopped it.
struct Resume {
    e2e::Site& site;
    ~Resume() { site.Pause(false); }
};

// The menu strip at the top of the view and the status bar at its foot, as the program
// draws them.
constexpr int kMenuStrip = 28;
constexpr int kStatusBar = 21;

bool IsBrick(const uint8_t* p) {
    return p[0] > 100 && p[0] > p[1] + 35 && p[0] > p[2] + 35;
}
// The floor's light grey tiles (and the mortar between bricks).
bool IsFloor(const uint8_t* p) {
    return p[0] > 150 && std::abs(p[0] - p[1]) < 14 && std::abs(p[1] - p[2]) < 14;
}
// The drawing marker's red (and the plan's red axis line).
bool IsMarkerRed(const uint8_t* p) {
    return p[0] > 170 && p[1] < 100 && p[2] < 100;
}

// Pixels of a picture that pass a test: how many, and the middle one.
struct Found {
    int count = 0;
    int midX = 0, midY = 0;  // the medians of their columns and rows
};

Found Find(const Image& image, const std::function<bool(const uint8_t*)>& test) {
    Found f;
    std::vector<int> xs, ys;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (!test(image.At(x, y))) continue;
            xs.push_back(x);
            ys.push_back(y);
        }
    f.count = static_cast<int>(xs.size());
    if (f.count == 0) return f;
    std::nth_element(xs.begin(), xs.begin() + f.count / 2, xs.end());
    std::nth_element(ys.begin(), ys.begin() + f.count / 2, ys.end());
    f.midX = xs[f.count / 2];
    f.midY = ys[f.count / 2];
    return f;
}

class DropE2eTest : public e2e::Scenario {
protected:
    // Four strokes of the wall tool (its key, W) in the Blueprint: a room in the middle of
    // the view, which gets its floor as it closes.
    Rect DrawRoom() {
        const Rect view = ViewArea();
        Rect room{view.x + view.width * 30 / 100, view.y + view.height * 30 / 100,
                  view.width * 36 / 100, view.height * 36 / 100};
        DrawRoomWalls(room);
        return room;
    }

    // The scene: the view without its menu strip and status bar.
    Rect Scene() const {
        const Rect view = ViewArea();
        return Rect{view.x, view.y + kMenuStrip, view.width,
                    view.height - kMenuStrip - kStatusBar};
    }

    // The scene's picture once the program has handled what it was sent.
    Image StillView() {
        Handled();
        return screen_.Shot(Scene());
    }

    // Presses on (x0, y0) and brings what is there over the view to (x1, y1) in steps, as
    // a hand does, where the pointer rests with the button held.
    void HoldOver(int x0, int y0, int x1, int y1) {
        screen_.MoveTo(x0, y0);
        screen_.Press();
        for (int i = 1; i <= 20; ++i) {
            screen_.MoveTo(x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20);
            screen_.Sync();
        }
        for (int i = 0; i < 4; ++i) {
            screen_.MoveTo(x1 + (i % 2), y1);
            screen_.Sync();
        }
        screen_.MoveTo(x1, y1);
        screen_.Sync();
    }

    // The File menu that a click on its title in the view's menu strip opens, once it
    // shows; none when it does not within the time. Nothing here waits for the program
    // to say it has handled the click: a program that waits for a download says so only
    // once the download has ended.
    XWindow OpenFileMenu(Ms timeout) {
        const Rect view = ViewArea();
        // "File" is the first title: 10 pixels in, as wide as its text and 4 more letters.
        const int x = view.x + 10 + 4 * 5, y = view.y + kMenuStrip / 2;
        screen_.MoveTo(x, view.y + kMenuStrip + 20);
        screen_.MoveTo(x, y);
        screen_.Click(x, y);
        // A menu, not the icon of a drag that still shows.
        XWindow menu;
        e2e::WaitUntil(
            [&] {
                menu = screen_.OpenMenu(Pid());
                return menu && menu.Menu();
            },
            timeout);
        return menu && menu.Menu() ? menu : XWindow{};
    }

    // The left part of the status bar, where the program's words show.
    Rect StatusWords() const {
        const Rect view = ViewArea();
        return Rect{view.x + 4, view.y + view.height - kStatusBar + 4, view.width / 2,
                    kStatusBar - 8};
    }
};

// The directory's door (its first drag of the run) goes into the room's wall from the
// inside in the Blueprint, the window into a wall's inner face in 3D; Ctrl+S right after
// the drop saves them both, in their walls.
TEST_F(DropE2eTest, ADoorAndAWindowGoIntoTheRoomsWallsFromInsideAndCtrlSSavesThemAtOnce) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ShowView("Blueprint"));
    const Rect room = DrawRoom();
    // Just inside the room's lower wall, a third of the way along.
    ASSERT_TRUE(DragFromPane("door.png", room.x + room.width / 3, room.y + room.height - 4));
    KeepShot("door-in-the-blueprint");
    // The door's download brings the wait screen, which takes no commands: a person
    // waits for the editor to come back before choosing from its menus.
    ASSERT_TRUE(WaitForRunningView());

    ASSERT_TRUE(ShowView("3D Perspective"));
    const Image seen = StillView();
    // The floor, and straight above its middle the inner face of a far wall.
    const Found floor = Find(seen, IsFloor);
    ASSERT_GT(floor.count, 500) << "the room's floor does not show";
    const int ex = floor.midX;
    // Up from the floor to the first brick, then on up over the bricks (and the mortar
    // lines between them) to the top of the face.
    int faceBottom = floor.midY;
    while (faceBottom > 0 && !IsBrick(seen.At(ex, faceBottom))) --faceBottom;
    int faceTop = faceBottom;
    for (int y = faceBottom; y > 0 && y > faceTop - 6; --y)
        if (IsBrick(seen.At(ex, y))) faceTop = y;
    ASSERT_GT(faceBottom - faceTop, 20) << "no inner face above the floor";
    const Rect scene = Scene();
    ASSERT_TRUE(DragFromPane("window.png", scene.x + ex, scene.y + (faceTop + faceBottom) / 2));
    KeepShot("window-on-the-inner-face");

    // The keys are the view's: Ctrl+S asks where to save the new plan.
    screen_.Key("ctrl+s");
    const std::string path = Plan("door and window");
    ASSERT_TRUE(AnswerSaveDialog(path)) << "Ctrl+S right after the drop saved nothing";
    const PlanFile saved = WaitForPlan(path, [](const PlanFile& p) {
        return Holds(p, "inslabtype=door") && Holds(p, "inslabtype=window");
    });
    EXPECT_TRUE(Holds(saved, "inslabtype=door")) << "the door is not in the plan";
    EXPECT_TRUE(Holds(saved, "inslabtype=window")) << "the window is not in the plan";
    int inWalls = 0;
    for (const std::string& line : saved.stream)
        inWalls += line.rfind("/Wall/", 0) == 0 && line.find("inslabtype=") != std::string::npos;
    EXPECT_EQ(inWalls, 2) << "a door or window outside a wall";

    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// The content server stops answering, as a hung or far server does, while a person drags
// a chair (never used in this state before) from the directory into the view. The program
// goes on: while the pointer rests over the view with the chair, the view draws the word
// that it is coming beside the pointer, and once let go, a click on File opens its menu.
// When the server answers again the chair stands in the plan. A table dragged in while the
// server holds it again, the drag ended with Escape, is not placed, not even once the
// server answers. The ceiling lamp's description comes, and the server stops before the
// lamp's shape is sent: once let go, a click on File opens its menu; when the server
// answers again the lamp hangs where it was let go, its shape's top at the ceiling.
TEST_F(DropE2eTest, WhileTheServerHoldsADraggedChairTheProgramAnswersAndTheChairComesAfter) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    const Rect scene = Scene();
    const int vx = scene.x + scene.width / 2, vy = scene.y + scene.height * 2 / 3;
    // The help box beside the resting pointer: above it and to its right, clear of the
    // drag's picture at the pointer.
    const Rect beside{vx + 36, vy - 24, 120, 12};
    const Resume resume{ContentSite()};

    const std::vector<std::pair<std::string, bool>> drags = {{"chair.png", true},
                                                             {"table.png", false}};
    // How long the server held the chair: the program gives the item up after 15 s.
    double heldSeconds = 0.0;
    for (const auto& [picture, letGo] : drags) {
        SCOPED_TRACE(picture);
        int px = 0, py = 0;
        ASSERT_TRUE(FindInPane(picture, &px, &py));
        ASSERT_TRUE(Handled());
        const Image quiet = screen_.Shot(beside);
        ContentSite().Pause(true);
        const auto paused = std::chrono::steady_clock::now();
        HoldOver(px, py, vx, vy);
        const bool drawn = e2e::WaitUntil(
            [&] { return screen_.Shot(beside).Difference(quiet) > 0.1; }, Ms(10000));
        KeepShot(picture.substr(0, picture.rfind('.')) + "-held-over-the-view");
        EXPECT_TRUE(drawn) << "the view drew nothing while the item was held";
        if (letGo) {
            screen_.Release();
            const XWindow menu = OpenFileMenu(Ms(10000));
            KeepShot("file-menu-while-held");
            EXPECT_TRUE(menu) << "a click on File opened no menu while the item was held";
            if (menu) {
                screen_.Key("Escape");
                screen_.WaitGone(menu.id, kStepTime);
            }
        } else {
            // The drag's source takes Escape and ends the drag: the view hears it leave.
            screen_.Key("Escape");
            screen_.Release();
        }
        ContentSite().Pause(false);
        if (letGo)
            heldSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - paused)
                              .count();
        std::printf("The server held the %s for %.1f s.\n", picture.c_str(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - paused)
                        .count());
        ASSERT_TRUE(Handled());
    }

    // The lamp, its shape held; then a second one, its description and shape at hand, let
    // go at the same spot.
    const int lx = scene.x + scene.width / 4, ly = vy;
    int px = 0, py = 0;
    ASSERT_TRUE(FindInPane("ceilinglamp.png", &px, &py));
    ASSERT_TRUE(Handled());
    const std::string lamp = "http://" + ContentSite().Address() + "/catalogue/lights/ceilinglamp";
    const std::string shape = PersonState().CachedCopy(lamp + "_geo.3c_");
    {
        e2e::StopSiteOnArrival stop(ContentSite(), PersonState().CachedCopy(lamp + ".3c_"));
        HoldOver(px, py, lx, ly);
        ASSERT_TRUE(stop.Wait(kStepTime)) << "the lamp's description did not come";
        screen_.Release();
        const XWindow menu = OpenFileMenu(Ms(10000));
        KeepShot("file-menu-while-the-lamps-shape-is-held");
        EXPECT_TRUE(menu) << "a click on File opened no menu while the lamp's shape was held";
        EXPECT_FALSE(e2e::FileExists(shape)) << "the lamp's shape came before the server stopped";
        if (menu) {
            screen_.Key("Escape");
            screen_.WaitGone(menu.id, kStepTime);
        }
    }
    ContentSite().Pause(false);
    ASSERT_TRUE(Handled());
    ASSERT_TRUE(DragFromPane("ceilinglamp.png", lx, ly));

    const PlanFile saved = SaveAsPlan(Plan("held"), [](const PlanFile& p) {
        return Holds(p, "furniture/chair") && Lamps(p).size() == 2;
    });
    EXPECT_TRUE(Holds(saved, "furniture/chair"))
        << "the chair let go over the view is not placed (the server held it for "
        << heldSeconds << " s)";
    EXPECT_FALSE(Holds(saved, "furniture/table")) << "the table whose drag ended was placed";
    const std::vector<std::array<double, 3>> lamps = Lamps(saved);
    ASSERT_EQ(lamps.size(), 2u) << "a lamp let go over the view is not placed";
    // In the plan's order, the last placed first.
    const auto& held = lamps[1];
    const auto& atHand = lamps[0];
    EXPECT_NEAR(held[0], atHand[0], 1.0) << "the lamp whose shape was held hangs elsewhere";
    EXPECT_NEAR(held[2], atHand[2], 1.0) << "the lamp whose shape was held hangs elsewhere";
    // Each hangs from the ground storey's ceiling (108 above the ground), its shape's top
    // (14.37 above its origin) against it.
    EXPECT_NEAR(held[1], 108.0 - 14.37, 1.0);
    EXPECT_NEAR(atHand[1], 108.0 - 14.37, 1.0);
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// Plans dragged out of other programs. While a chair dragged in from the directory is
// still coming (the server holds it), a plan file dragged in from the file manager is
// refused, its drag hears so, and the status bar says why; the chair comes once the server
// answers. Two plan files in one drag are refused, and said. A plan's link dragged out of
// a browser opens the plan the site serves, titled by the address's file name (after a Yes
// to keeping the chair); after a change, Ctrl+S asks where to save it, starting with that
// name among the documents, and the copy the program downloaded stays as it came.
TEST_F(DropE2eTest, PlansFromOtherProgramsAreRefusedWhileAChairComesAndABrowsersPlanLinkOpens) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    // A plan of two boxes that a person keeps among their documents, a copy of it, and one
    // on the site.
    const std::string boxes = Plan("boxes"), copy = Plan("copy");
    {
        KeyDataList plan;
        for (const double x : {0.0, 40.0}) {
            KeyDataList* model = plan.AddSublist("Model");
            Vector(x, 0, 0).WriteChild(*model, "BoundingBoxMin");
            Vector(x + 10, 10, 10).WriteChild(*model, "BoundingBoxMax");
        }
        ASSERT_TRUE(plan_streams::WritePlan(plan, boxes));
        ASSERT_TRUE(plan_streams::WritePlan(plan, copy));
    }
    const std::string address = ContentSite().Put(boxes, "plans/porch.kvp");
    ASSERT_FALSE(address.empty());
    const std::string title = MainWindow().title;
    const Rect scene = Scene();
    const int vx = scene.x + scene.width / 2, vy = scene.y + scene.height * 2 / 3;
    const Resume resume{ContentSite()};

    int px = 0, py = 0;
    ASSERT_TRUE(FindInPane("chair.png", &px, &py));
    ASSERT_TRUE(Handled());
    // (The program waits for the chair at most 15 s from the last bytes that came.)
    ContentSite().Pause(true);
    HoldOver(px, py, vx, vy);
    screen_.Release();
    EXPECT_EQ(DragOutOfAnotherProgram({boxes}, vx - 80, vy), DropHeard::kRefused)
        << "the plan dropped while the chair came was taken";
    EXPECT_TRUE(StatusBarSays(kItemStillComing));
    ContentSite().Pause(false);
    ASSERT_TRUE(Handled());
    EXPECT_EQ(MainWindow().title, title) << "a plan file dropped while the chair came opened";

    EXPECT_EQ(DragOutOfAnotherProgram({boxes, copy}, vx - 80, vy), DropHeard::kRefused)
        << "a drop of two plan files was taken";
    EXPECT_TRUE(StatusBarSays(kOnePlanAtATime));
    ASSERT_TRUE(Handled());
    EXPECT_EQ(MainWindow().title, title) << "one of two plan files dropped opened";

    // The link; the plan with the chair is kept first.
    EXPECT_EQ(DragOutOfAnotherProgram({address}, vx - 80, vy), DropHeard::kTaken)
        << "the plan's link was refused";
    const XWindow question = WaitForQuestion("Confirm");
    ASSERT_TRUE(question) << "the plan from the link did not ask about the plan with the chair";
    ASSERT_TRUE(AnswerWithKey(question, "alt+y"));
    ASSERT_TRUE(AnswerSaveDialog(Plan("chair")));
    const PlanFile chair =
        WaitForPlan(Plan("chair"), [](const PlanFile& p) { return Holds(p, "furniture/chair"); });
    EXPECT_TRUE(Holds(chair, "furniture/chair")) << "the chair let go while held is not placed";
    ASSERT_TRUE(WaitForOpenedPlan("porch")) << "the plan from the link did not open, titled porch";
    KeepShot("plan-from-the-link");

    // A wall drawn; Ctrl+S saves where the person says, starting at porch.kvp among the
    // documents.
    ASSERT_TRUE(ShowView("Blueprint"));
    screen_.MoveTo(vx, vy);
    screen_.Key("w");
    Stroke(scene.x + scene.width / 4, vy, scene.x + scene.width * 3 / 4, vy);
    ASSERT_TRUE(Handled());
    screen_.Key("ctrl+s");
    const XWindow saveAs = WaitForWindow("Save As");
    ASSERT_TRUE(saveAs) << "Ctrl+S did not ask where to save the plan from the link";
    ASSERT_TRUE(Handled(saveAs));
    KeepShot("save-as-for-the-plan-from-the-link");
    ASSERT_TRUE(AnswerSaveDialog(""));
    const PlanFile saved =
        WaitForPlan(Plan("porch"), [](const PlanFile& p) { return p.Count("Wall") == 1; });
    EXPECT_TRUE(saved.read) << "the plan was not saved as porch.kvp among the documents";
    EXPECT_EQ(saved.Count("Wall"), 1) << "the wall drawn is not in the saved plan";
    EXPECT_EQ(saved.Count("Model"), 2) << "the plan's boxes are not in the saved plan";
    EXPECT_EQ(e2e::ReadText(PersonState().CachedCopy(address)), e2e::ReadText(boxes))
        << "the downloaded copy of the plan changed";
    EXPECT_TRUE(WaitForTitle("porch"));
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// Draw Roof in the Blueprint starts no roof and leaves no marker: the status bar says
// where roofs are drawn.
TEST_F(DropE2eTest, DrawRoofInTheBlueprintSaysWhereRoofsAreDrawnAndLeavesNoMarker) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ShowView("Blueprint"));
    const Rect room = DrawRoom();
    const Image words = screen_.Shot(StatusWords());
    const int redBefore = Find(StillView(), IsMarkerRed).count;

    ASSERT_TRUE(ChooseMenuItem("Build", "Roofs", "Draw Roof"));
    screen_.MoveTo(room.x + room.width / 2, room.y + room.height / 2);
    screen_.Drag(room.x - 10, room.y - 10, room.x + room.width + 10, room.y + room.height + 10, 1,
                 16);
    const Image after = StillView();
    KeepShot("draw-roof-in-the-blueprint");
    EXPECT_GT(screen_.Shot(StatusWords()).Difference(words), 0.02)
        << "the status bar says nothing";
    EXPECT_LE(Find(after, IsMarkerRed).count, redBefore + 10) << "a marker stays in the plan";

    const std::string path = Plan("roof");
    screen_.Key("ctrl+s");
    ASSERT_TRUE(AnswerSaveDialog(path));
    House house;
    e2e::WaitUntil(
        [&] {
            house = HouseOf(path);
            return house.read && house.walls == 4;
        },
        kStepTime, Ms(250));
    EXPECT_EQ(house.roofGroups, 0);

    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

}  // namespace
}  // namespace drop_e2e_test
