#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/E2EScenario.h"

// Where the X server has the pointer. Declared here, not taken from the X headers, whose
// macros would reach the other scenarios of this program.
extern "C" {
struct _XDisplay;
int XCloseDisplay(_XDisplay* display);
unsigned long XDefaultRootWindow(_XDisplay* display);
int XQueryPointer(_XDisplay* display, unsigned long window, unsigned long* root,
                  unsigned long* child, int* rootX, int* rootY, int* x, int* y,
                  unsigned int* mask);
}

// A person's font for new texts, picked in the system's font chooser, and the walk with
// the arrow keys that brings the pointer back to the middle of the view.
namespace {

using e2e::Ms;
using e2e::PlanFile;
using e2e::XWindow;

struct PointerSpot {
    bool known = false;
    int x = 0;
    int y = 0;
};

PointerSpot Pointer() {
    PointerSpot spot;
    _XDisplay* display = e2e::OpenDisplay();
    if (!display) return spot;
    unsigned long root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    spot.known = XQueryPointer(display, XDefaultRootWindow(display), &root, &child, &spot.x,
                               &spot.y, &wx, &wy, &mask) != 0;
    XCloseDisplay(display);
    return spot;
}

// The values of a top-level element's key in a saved plan ("/Text/fontFaceName").
std::vector<std::string> Values(const PlanFile& plan, const std::string& key) {
    std::vector<std::string> values;
    for (const std::string& line : plan.stream)
        if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
    return values;
}

class TextAndWalkE2eTest : public e2e::Scenario {
protected:
};

TEST_F(TextAndWalkE2eTest, ANewTextTakesTheFontChosenInTheFontChooser) {
    ASSERT_TRUE(Start());
    // The font for new texts (and the dimensions) is chosen in the font chooser: the
    // family typed into its search, the first face of the list that is left clicked,
    // then OK.
    ASSERT_TRUE(ChooseMenuItem("Edit", "Change All Dimensions To..."));
    const XWindow fonts = WaitForWindow("Font");
    ASSERT_TRUE(fonts) << "no font chooser showed";
    screen_.MoveTo(fonts.area.CenterX(), fonts.area.CenterY());
    screen_.Type("URW Bookman");
    Handled(fonts);
    // Below the search field, the list's first row.
    screen_.Click(fonts.area.x + 150, fonts.area.y + 80);
    Handled(fonts);
    KeepShot("font-chooser");
    screen_.Key("alt+o");
    ASSERT_TRUE(screen_.WaitGone(fonts.id, kStepTime)) << "the font chooser stays";

    // A text put in front of the eye asks for its words.
    ASSERT_TRUE(ChooseMenuItem("Build", "Insert Text"));
    ASSERT_TRUE(EnterTextWords("Porch")) << "the text box stays";
    KeepShot("text");

    const std::string path = ArtifactPlan("text");
    ASSERT_TRUE(ChooseMenuItem("File", "Save As..."));
    ASSERT_TRUE(AnswerSaveDialog(path));
    const PlanFile plan = WaitForPlan(path, [](const PlanFile& p) { return p.Count("Text") == 1; });
    ASSERT_EQ(plan.Count("Text"), 1);
    EXPECT_EQ(Values(plan, "/Text/text"), std::vector<std::string>{"Porch"});
    EXPECT_EQ(Values(plan, "/Text/fontFaceName"), std::vector<std::string>{"URW Bookman"});
    KeepShot("saved");

    // A second font chooser cancelled leaves the font as it was.
    ASSERT_TRUE(ChooseMenuItem("Edit", "Change All Dimensions To..."));
    const XWindow again = WaitForWindow("Font");
    ASSERT_TRUE(again);
    ASSERT_TRUE(AnswerWithKey(again, "Escape"));
    ASSERT_TRUE(ChooseMenuItem("Build", "Insert Text"));
    ASSERT_TRUE(EnterTextWords("Deck"));
    ASSERT_TRUE(ChooseMenuItem("File", "Save"));
    const PlanFile both = WaitForPlan(path, [](const PlanFile& p) { return p.Count("Text") == 2; });
    ASSERT_EQ(both.Count("Text"), 2);
    EXPECT_EQ(Values(both, "/Text/fontFaceName"),
              (std::vector<std::string>{"URW Bookman", "URW Bookman"}));
    EXPECT_TRUE(ExitWithoutSaving());
}

TEST_F(TextAndWalkE2eTest, AnArrowKeyWalksAndBringsThePointerToTheMiddleOfTheView) {
    ASSERT_TRUE(Start());
    ClickIntoView();
    const e2e::Rect view = ViewArea();
    const PointerSpot before = Pointer();
    ASSERT_TRUE(before.known);
    ASSERT_GT(std::abs(before.y - view.CenterY()), 40) << "the click was near the middle";
    ASSERT_TRUE(Handled());
    const e2e::Image still = screen_.Shot(view);

    // Up walks forward: the walk takes the pointer to the middle of the view, where its
    // moves steer the walk.
    screen_.Key("Up");
    PointerSpot now;
    const bool centred = e2e::WaitUntil(
        [&] {
            now = Pointer();
            return now.known && std::abs(now.x - view.CenterX()) <= 2 &&
                   std::abs(now.y - view.CenterY()) <= 2;
        },
        kStepTime);
    EXPECT_TRUE(centred) << "the pointer stays at " << now.x << "," << now.y << ", the view's middle is "
                         << view.CenterX() << "," << view.CenterY();
    EXPECT_TRUE(screen_.WaitForChange(view, still, kStepTime)) << "the view did not move";
    KeepShot("walked");

    // Another key ends the walk.
    screen_.Key("Escape");
    EXPECT_TRUE(ExitWithoutSaving());
}

}  // namespace
