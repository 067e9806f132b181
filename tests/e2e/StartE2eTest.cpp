#include <gtest/gtest.h>

#include "support/E2EScenario.h"

// A new person's first start, from nothing to the editor and out again.
namespace {

using e2e::Image;
using e2e::Ms;
using e2e::XWindow;

class StartE2eTest : public e2e::Scenario {};

TEST_F(StartE2eTest, FirstRunReachesTheEditorAndEndsCleanly) {
    const int probesBefore = ContentSite().UploadCount("probe");
    // Setup, sign-in by keys, install, probe and splash, then the main window with the
    // running editor.
    ASSERT_TRUE(FirstRun());
    EXPECT_EQ(ContentSite().UploadCount("probe"), probesBefore + 1) << "the probe's findings";

    // The question whether web pages may drag content in comes first, with no tip above
    // it; the tip of the day shows once it is answered, and closes.
    const XWindow question = WaitForBox("Warning", kStepTime);
    ASSERT_TRUE(question) << "no question about drops";
    EXPECT_FALSE(Showing("Tip of the Day")) << "the tip opened over the question";
    EXPECT_TRUE(AllowDropsFromPages(kStepTime)) << "the question about drops stays";
    const XWindow tip = WaitForWindow("Tip of the Day");
    ASSERT_TRUE(tip) << "no tip of the day";
    screen_.AskToClose(tip);
    EXPECT_TRUE(screen_.WaitGone(tip.id, kStepTime)) << "the tip stays";

    // The splash goes once its time is over.
    EXPECT_TRUE(SplashGone());

    // Both panes are painted: the view with the scene and its bars, the directory pane
    // with its page (text on a light ground, pictures of the catalogue).
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(screen_.WaitForStill(PaneArea(), kStepTime));
    const Image view = screen_.Shot(ViewArea());
    const Image pane = screen_.Shot(PaneArea());
    EXPECT_GE(view.Colours(), 8) << "the view is not drawn";
    EXPECT_LT(view.Share(0, 0, 0, 8), 0.5) << "the view is black";
    EXPECT_GE(pane.Colours(), 8) << "the directory page is not drawn";
    EXPECT_GT(pane.Share(0, 0, 0, 90), 0.002) << "the directory page shows no text";
    EXPECT_LT(pane.Share(0, 0, 0, 8), 0.5) << "the directory pane is black";

    // File > Exit ends the program cleanly, with no question on an untouched plan.
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
    EXPECT_TRUE(screen_.WindowsOf(Pid()).empty());
}

}  // namespace
