#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/E2EScenario.h"

// Where the editor's web pop-ups open: over the editor's view, centred on it, whether a
// window manager places windows or not (without one, a window goes where the program
// puts it, the top left of the screen unless told otherwise).
// This file's helpers keep to a namespace of their own: the scenarios of a program are
// compiled together.
namespace popup_placement_e2e_test {
namespace {

using e2e::Ms;
using e2e::Rect;

class PopupPlacementE2eTest : public e2e::Scenario {};

TEST_F(PopupPlacementE2eTest, TheBuildingWizardOpensCentredOverTheView) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Building Wizard..."));
    const e2e::XWindow wizard = WaitForWindow("Building Wizard", kStepTime);
    ASSERT_TRUE(wizard) << "no Building Wizard window";
    KeepShot("wizard");
    const Rect view = ViewArea();
    const Rect& area = wizard.area;
    const int viewCentre = view.x + view.width / 2;
    const int wizardCentre = area.x + area.width / 2;
    // Centred across the view (a frame may add a few pixels), below its top, and within
    // its height as far as the view is tall enough.
    EXPECT_LT(std::abs(wizardCentre - viewCentre), 20)
        << "wizard at " << area.x << "," << area.y << "; view from " << view.x << " to "
        << view.x + view.width;
    EXPECT_GT(area.y, view.y) << "wizard at " << area.x << "," << area.y;
    EXPECT_LT(area.y, view.y + view.height / 2) << "wizard at " << area.x << "," << area.y;
    AnswerWithKey(wizard, "Escape");
}

}  // namespace
}  // namespace popup_placement_e2e_test
