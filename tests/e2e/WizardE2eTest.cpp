#include <gtest/gtest.h>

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

}  // namespace
