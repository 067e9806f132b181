#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/E2EScenario.h"

// A new person's first start on a slow machine: the tip of the day shows, and the offer
// of hints for slow drawing comes behind it. A chair dragged from the directory onto the
// tip is refused there (the tip's page stays), and dropped beside the tip it comes into
// the view. The tip closed from its page and the offer declined, the person goes on
// working with the menu bar, and the program ends cleanly.
namespace {

using e2e::Ms;
using e2e::XWindow;

constexpr const char* kTipTitle = "Tip of the Day";
constexpr const char* kHintsTitle = "3D Editing Hints";
// How long the person works on after the tip went: longer than the web pages' engine
// keeps the script context of a page's last call (the Close button's) before it lets it
// go (about ten seconds).
constexpr Ms kWorkAfterTheTip{20000};

class TipOfferE2eTest : public e2e::Scenario {
protected:
    // Clicks the tip page's own Close button (at its bottom right corner); true once the
    // tip has gone.
    bool CloseTipFromItsPage(const XWindow& tip) {
        screen_.Click(tip.area.x + tip.area.width - 16 - 40,
                      tip.area.y + tip.area.height - 16 - 14);
        return screen_.WaitGone(tip.id, Ms(15000));
    }
};

TEST_F(TipOfferE2eTest, AfterTheTipClosesAndTheHintsAreDeclinedTheMenuBarKeepsWorking) {
    ASSERT_TRUE(FirstRun());
    ASSERT_TRUE(AllowDropsFromPages(kStepTime));
    XWindow tip = WaitForWindow(kTipTitle);
    ASSERT_TRUE(tip) << "no tip of the day";
    screen_.WaitForStill(tip.area, kStepTime);
    tip = screen_.Refresh(tip);

    // The software renderer's slow frames bring the offer on a slow machine; it waits
    // behind the tip. A fast machine draws quickly enough never to offer it.
    const XWindow hints = WaitForBox(kHintsTitle, Ms(20000));
    std::printf("The hints for slow drawing %s.\n", hints ? "showed" : "did not show");
    KeepShot("tip-and-hints");

    // The offer is a question the program waits on: nothing is dragged out of the
    // directory while it is open. A person declines it first, as it comes, once or
    // again with the chair's slow frames.
    int declined = 0;
    auto declineOffer = [&] {
        if (const XWindow offered = WaitForBox(kHintsTitle, Ms(0))) {
            ASSERT_TRUE(AnswerWithKey(offered, "alt+n")) << "No left the hints open";
            ++declined;
        }
    };

    // The chair onto the tip's page: refused there. Then onto the view beside the tip,
    // where it goes into the plan.
    const e2e::Rect view = ViewArea();
    const e2e::Rect beside{view.x, tip.area.y, tip.area.x - view.x, tip.area.height};
    ASSERT_GT(beside.width, 40) << "the tip leaves no view beside it";
    // The drag reaches the tip: as the chair is let go, the picture that the pane's drag
    // moves with the pointer shows under it, and no window of the program stands over the
    // tip. An offer that came as the drag began took the drag: declined, and dragged again.
    const int onTipX = tip.area.CenterX(), onTipY = tip.area.CenterY();
    std::string seen = "no drag icon";
    bool overTheTip = false;
    for (int drag = 0; drag < 2 && !overTheTip; ++drag) {
        ASSERT_NO_FATAL_FAILURE(declineOffer());
        ASSERT_TRUE(DragFromPane("chair.png", onTipX, onTipY, [&] {
            const XWindow icon = screen_.DragIcon();
            if (!icon) return;
            const e2e::Rect near{icon.area.x - 4, icon.area.y - 4, icon.area.width + 8,
                                 icon.area.height + 8};
            const bool uppermost = screen_.Uppermost(tip, Pid());
            seen = "a drag icon at " + std::to_string(icon.area.x) + "," +
                   std::to_string(icon.area.y) + " (" + std::to_string(icon.area.width) + "x" +
                   std::to_string(icon.area.height) + "), the tip " +
                   (uppermost ? "uppermost" : "covered");
            overTheTip = near.Contains(onTipX, onTipY) && uppermost;
        }));
        ASSERT_TRUE(Handled());
        if (!WaitForBox(kHintsTitle, Ms(0))) break;
    }
    ASSERT_TRUE(overTheTip) << "the chair's drag did not reach the tip at " << onTipX << ","
                            << onTipY << ": " << seen;
    KeepShot("chair-dropped-on-the-tip");
    ASSERT_NO_FATAL_FAILURE(declineOffer());
    const e2e::Image besideBefore = screen_.Shot(beside);
    ASSERT_TRUE(DragFromPane("chair.png", beside.CenterX(), beside.CenterY()));
    ASSERT_TRUE(Handled());
    if (WaitForBox(kHintsTitle, Ms(0))) {
        // The offer came as the drag began: the drag took nothing. Declined, again.
        ASSERT_NO_FATAL_FAILURE(declineOffer());
        ASSERT_TRUE(DragFromPane("chair.png", beside.CenterX(), beside.CenterY()));
    }
    EXPECT_TRUE(screen_.WaitForChange(beside, besideBefore, kStepTime)) << "no chair beside the tip";
    ASSERT_TRUE(Handled());
    KeepShot("chair-dropped-beside-the-tip");
    // By now a page opened in the tip's place would show, with its own title (a picture
    // shows its name and size): the tip keeps its page.
    tip = screen_.Refresh(tip);
    EXPECT_EQ(tip.title, kTipTitle) << "the tip shows another page";

    ASSERT_TRUE(CloseTipFromItsPage(tip)) << "the tip's Close button left it open";
    const auto closed = std::chrono::steady_clock::now();
    // The offer may also have come with the chair's slow frames, over the tip.
    ASSERT_NO_FATAL_FAILURE(declineOffer());
    std::printf("The offer was declined %d times.\n", declined);

    // Build on the menu bar, again and again, while the page's engine lets its script
    // go.
    int choices = 0;
    while (std::chrono::steady_clock::now() - closed < kWorkAfterTheTip) {
        ASSERT_TRUE(program_->Running()) << "the program ended after " << choices
                                         << " choices from the Build menu";
        ASSERT_TRUE(ChooseMenuItem("Build", "Walls", "Exterior"));
        ++choices;
    }
    KeepShot("after-build");
    // (The chair is a change: Exit asks about it.)
    EXPECT_TRUE(ExitWithoutSaving());
}

}  // namespace
