#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/E2EScenario.h"
#include "support/PlanStreamCompare.h"

// A person builds a house with a wizard of the directory, saves it, and opens it again.
namespace {

using e2e::House;
using e2e::HouseOf;
using e2e::Ms;
using e2e::PlanFile;
using e2e::Rect;
using e2e::XWindow;

class WizardE2eTest : public e2e::Scenario {};

TEST_F(WizardE2eTest, TheCottageSavedAndOpenedAgainHasFloorsEveryRoofPlaneAndLinkedWalls) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());

    // The directory's wizards stand last in its pane, one button each: the cottage, the
    // town house, the L-shaped house. Each button is a band of ink on the pane's ground.
    e2e::Image before;
    ASSERT_TRUE(ClickCottage(&before)) << "the directory shows no wizards";
    ASSERT_TRUE(screen_.WaitForChange(ViewArea(), before, kStepTime)) << "no house is built";
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(Handled());
    KeepShot("cottage");

    const std::string first = Plan("Cottage");
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Save As..."));
    ASSERT_TRUE(AnswerSaveDialog(first));
    ASSERT_TRUE(WaitForFile(first));
    const House built = HouseOf(first);
    EXPECT_EQ(built.walls, 4);
    EXPECT_EQ(built.linkedWalls, 4) << "every wall linked at both ends";
    EXPECT_EQ(built.floors, 1);
    EXPECT_EQ(built.roofGroups, 1);
    EXPECT_EQ(built.roofPlanes, 2) << "both slopes of the gable roof";

    // Opened again in a new start of the program, and saved once more: the same house,
    // its walls linked again.
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    ASSERT_TRUE(EndsCleanly());
    ASSERT_TRUE(StartAgain({first}));
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(Handled());
    KeepShot("reopened");
    const std::string second = Plan("Cottage again");
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Save As..."));
    ASSERT_TRUE(AnswerSaveDialog(second));
    ASSERT_TRUE(WaitForFile(second));
    const House reopened = HouseOf(second);
    EXPECT_EQ(reopened.walls, 4);
    EXPECT_EQ(reopened.linkedWalls, 4);
    EXPECT_EQ(reopened.floors, 1);
    EXPECT_EQ(reopened.roofPlanes, 2);
    const std::set<std::string> kinds = {"Wall", "Floor", "RoofGroup"};
    plan_stream::ExpectSame(plan_stream::Elements(second, kinds), plan_stream::Elements(first, kinds));

    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// While the content server stands still, Escape on the wait screen of a house asked for
// in the directory gives the house up within seconds: the person's room stays as drawn.
TEST_F(WizardE2eTest, EscapeOnTheWaitScreenWhileTheServerStandsStillLeavesTheRoomAsItWas) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ShowView("Blueprint"));
    ASSERT_TRUE(WaitForRunningView());
    const Rect view = ViewArea();
    DrawRoomWalls({view.x + view.width * 30 / 100, view.y + view.height * 35 / 100,
                   view.width * 32 / 100, view.height * 30 / 100});
    ASSERT_TRUE(Handled());
    ASSERT_TRUE(CloseHints());

    struct Resume {
        e2e::Site& site;
        ~Resume() { site.Pause(false); }
    } resume{ContentSite()};
    e2e::Image before;
    ContentSite().Pause(true);
    ASSERT_TRUE(ClickCottage(&before)) << "the directory shows no wizards";
    // The room is not saved: No to the question about its changes, which keeps them
    // until the house stands in their place.
    const XWindow question = WaitForQuestion("Kivora", Ms(10000));
    ASSERT_TRUE(question) << "no question about the room's changes";
    ClickButton(question, 1, 3);
    ASSERT_TRUE(screen_.WaitGone(question.id, Ms(10000)));
    // No click into the view: the key goes where the wait screen is, as it says.
    const bool waiting =
        e2e::WaitUntil([&] { return !WaitForRunningView(Ms(0)); }, Ms(10000), Ms(50));
    KeepShot("wait-screen");
    ASSERT_TRUE(waiting) << "no wait screen";
    const auto pressed = std::chrono::steady_clock::now();
    screen_.Key("Escape");
    const bool ended = WaitForRunningView(Ms(10000));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    KeepShot("after-escape");
    ContentSite().Pause(false);
    ASSERT_TRUE(ended) << "Escape did not end the wait while the server stood still";
    std::printf("The wait ended %.1f s after Escape.\n", seconds);

    const PlanFile saved = SaveAsPlan(Plan("room"), [](const PlanFile& p) { return p.read; });
    EXPECT_EQ(saved.Count("Wall"), 4) << "the room's walls";
    EXPECT_EQ(saved.Count("Floor"), 1) << "the room's floor";
    EXPECT_EQ(saved.Count("RoofGroup"), 0) << "the house was built";
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// Once the directory's house is in, the keyboard is the view's: Ctrl+Z takes the house
// away and Ctrl+Y brings it back without a click into the view.
TEST_F(WizardE2eTest, AfterTheDirectorysHouseCtrlZAndCtrlYWorkWithoutAClick) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    e2e::Image before;
    ASSERT_TRUE(ClickCottage(&before)) << "the directory shows no wizards";
    ASSERT_TRUE(screen_.WaitForChange(ViewArea(), before, kStepTime)) << "no house is built";
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(Handled());
    ASSERT_TRUE(CloseHints());
    const e2e::Image house = screen_.Shot(ViewArea());

    screen_.Key("ctrl+z");
    ASSERT_TRUE(Handled());
    const bool undone = screen_.WaitForChange(ViewArea(), house, Ms(5000));
    KeepShot("house-undone");
    EXPECT_TRUE(undone) << "Ctrl+Z did not take the house away";
    screen_.Key("ctrl+y");
    ASSERT_TRUE(Handled());
    const bool redone = e2e::WaitUntil(
        [&] { return screen_.Shot(ViewArea()).Difference(house) < 0.01; }, Ms(5000));
    KeepShot("house-redone");
    EXPECT_TRUE(redone) << "Ctrl+Y did not bring the house back";
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ExitWithoutSaving());
}

}  // namespace
