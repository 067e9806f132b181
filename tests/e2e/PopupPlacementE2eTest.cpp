#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/E2EScenario.h"

// Where the program's pop-ups and dialogs open: the editor's over its view, centred on it
// (as far as the screen lets them), the sign-in in the middle of the screen, each whole
// and above every window of the program, whether a window manager places windows or not
// (without one, a window goes where the program puts it, the top left of the screen unless
// told otherwise).
// This file's helpers keep to a namespace of their own: the scenarios of a program are
// compiled together.
namespace popup_placement_e2e_test {
namespace {

using e2e::Ms;
using e2e::Rect;

class PopupPlacementE2eTest : public e2e::Scenario {
protected:
    // The dialog shows whole on the screen, above every window of the program, centred
    // over `owner` as far as the screen lets it (a window manager's frame may move it by
    // a few pixels, its title bar by a few more), never at the screen's corner.
    void ExpectPlaced(const e2e::XWindow& shown, const Rect& owner, const std::string& what) {
        SCOPED_TRACE(what);
        const e2e::XWindow dialog = screen_.Refresh(shown);
        const Rect& area = dialog.area;
        const Rect screen = screen_.Size();
        const std::string at = what + " at " + std::to_string(area.x) + "," +
                               std::to_string(area.y) + " " + std::to_string(area.width) + "x" +
                               std::to_string(area.height);
        EXPECT_FALSE(area.x == 0 && area.y == 0) << at << ": the screen's corner";
        EXPECT_TRUE(area.x >= 0 && area.y >= 0 && area.x + area.width <= screen.width &&
                    area.y + area.height <= screen.height)
            << at << ": not whole on the screen";
        const int x = std::clamp(owner.CenterX() - area.width / 2, 0,
                                 std::max(0, screen.width - area.width));
        const int y = std::clamp(owner.CenterY() - area.height / 2, 0,
                                 std::max(0, screen.height - area.height));
        EXPECT_LT(std::abs(area.x - x), 20) << at << ", not centred across " << owner.x << ".."
                                            << owner.x + owner.width;
        EXPECT_LT(std::abs(area.y - y), 40) << at << ", not centred down " << owner.y << ".."
                                            << owner.y + owner.height;
        EXPECT_TRUE(screen_.Uppermost(dialog, Pid())) << at << ": a window of the program covers it";
    }
    // An editor's dialog that fits across the view keeps off the directory beside it.
    void ExpectBesideThePane(const e2e::XWindow& shown, const std::string& what) {
        const e2e::XWindow dialog = screen_.Refresh(shown);
        if (dialog.area.width > ViewArea().width) return;
        EXPECT_LE(dialog.area.x + dialog.area.width, PaneArea().x)
            << what << " reaches over the directory";
    }
};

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

// A wall's Properties, the printer's dialog and the save dialog (the first and a second
// time) open centred over the editor's view, whole and above the program's windows; the
// wall's dialog keeps off the directory.
TEST_F(PopupPlacementE2eTest, TheEditorsDialogsOpenWholeAboveTheProgramCentredOverTheView) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    const Rect view = ViewArea();
    // A wall across the view's middle, drawn with the wall tool; its bricks are the only
    // red over the grass.
    ASSERT_TRUE(ChooseMenuItem("Build", "Walls", "Exterior"));
    const e2e::Region bricks =
        StrokeUntilSeen(ViewX(0.3), ViewY(0.6), ViewX(0.7), ViewY(0.6), e2e::IsBrick);
    ASSERT_GT(bricks.count, 400) << "no wall drawn";
    // "Properties", the last item of the wall's menu.
    ASSERT_TRUE(ChooseFromMenuEndAt(bricks.x, bricks.y));
    // The dialog a step opened, titled `title`: placed whole above the program, centred
    // over the view, or over the program's window when it is wider than the view (the
    // file chooser); an editor's dialog that fits the view keeps off the directory.
    const Rect pane = PaneArea();
    const Rect program{view.x, std::min(view.y, pane.y), pane.x + pane.width - view.x,
                       std::max(view.y + view.height, pane.y + pane.height) -
                           std::min(view.y, pane.y)};
    auto placed = [&](const std::string& title, const std::string& what) {
        SCOPED_TRACE(what);
        const e2e::XWindow dialog = WaitForBox(title);
        ASSERT_TRUE(dialog) << what << " showed no dialog";
        Handled(dialog);
        KeepShot(what);
        const bool wide = screen_.Refresh(dialog).area.width > view.width;
        ExpectPlaced(dialog, wide ? program : view, what);
        ExpectBesideThePane(dialog, what);
        AnswerWithKey(dialog, "Escape");
        ASSERT_TRUE(screen_.WaitGone(dialog.id, kStepTime));
    };
    ASSERT_NO_FATAL_FAILURE(placed("Wall Properties", "wall-properties"));
    ASSERT_TRUE(ChooseMenuItem("File", "Print..."));
    ASSERT_NO_FATAL_FAILURE(placed("Print", "print"));
    for (const char* time : {"the first Save As", "the second Save As"}) {
        ASSERT_TRUE(ChooseMenuItem("File", "Save As..."));
        ASSERT_NO_FATAL_FAILURE(placed("Save As", time));
    }
}

// The sign-in of a first start, before the program shows any other window: in the middle
// of the screen, whole and above everything of the program.
TEST_F(PopupPlacementE2eTest, TheSignInOpensInTheMiddleOfTheScreen) {
    ASSERT_TRUE(PersonState().Reset());
    ASSERT_TRUE(e2e::RunSetup(PersonState(), ContentSite()));
    program_ = std::make_unique<e2e::Program>(PersonState(), ContentSite());
    ASSERT_TRUE(program_->Start());
    const e2e::XWindow signIn = WaitForWindow("Kivora Login", kStartTime);
    ASSERT_TRUE(signIn) << "no sign-in";
    Handled(signIn);
    KeepShot("sign-in");
    ExpectPlaced(signIn, screen_.Size(), "Kivora Login");
}

}  // namespace
}  // namespace popup_placement_e2e_test
