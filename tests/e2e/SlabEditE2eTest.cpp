#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/E2EScenario.h"

// The few calls of the X libraries that hold a modifier key down while the pointer
// clicks (the harness presses keys only as whole chords). Declared here, not taken from
// the X headers, whose macros would reach the other scenarios of this program.
extern "C" {
struct _XDisplay;
_XDisplay* XOpenDisplay(const char* name);
int XCloseDisplay(_XDisplay* display);
unsigned long XStringToKeysym(const char* name);
unsigned char XKeysymToKeycode(_XDisplay* display, unsigned long keysym);
int XTestFakeKeyEvent(_XDisplay* display, unsigned int keycode, int down, unsigned long delay);
int XSync(_XDisplay* display, int discard);
}

// Editing the outline of a hole in a floor, as a person does: the floor drawn, a hole cut
// into it, a corner added with a Ctrl-click and dragged, and both taken back with Undo.
namespace {

using e2e::PlanFile;

// A modifier key held down for as long as the object lives.
class HeldKey {
public:
    explicit HeldKey(const char* name) : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        code_ = XKeysymToKeycode(display_, XStringToKeysym(name));
        XTestFakeKeyEvent(display_, code_, 1, 0);
        XSync(display_, 0);
    }
    ~HeldKey() {
        if (!display_) return;
        XTestFakeKeyEvent(display_, code_, 0, 0);
        XSync(display_, 0);
        XCloseDisplay(display_);
    }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;
    explicit operator bool() const { return display_ != nullptr && code_ != 0; }

private:
    _XDisplay* display_ = nullptr;
    unsigned char code_ = 0;
};

// The corners of the floor's hole in a saved plan, as the "v" lines of its outline.
std::set<std::string> HoleCorners(const PlanFile& plan) {
    std::set<std::string> corners;
    for (const std::string& line : plan.stream) {
        const size_t at = line.find("/SlabHole/outline/outlinePoints/Point");
        if (line.rfind("/Floor/", 0) != 0 || at == std::string::npos) continue;
        if (line.find("/v/") == std::string::npos) continue;
        corners.insert(line.substr(at));
    }
    return corners;
}

// How many corners the lines name (each corner has its X, Y and Z).
size_t CornerCount(const std::set<std::string>& corners) {
    std::set<std::string> points;
    for (const std::string& line : corners) {
        const size_t start = line.find("Point");
        points.insert(line.substr(start, line.find('/', start) - start));
    }
    return points.size();
}

class SlabEditE2eTest : public e2e::Scenario {
protected:
    // Saves the plan under a new name and reads it back once it holds a floor.
    PlanFile SaveAs(const std::string& name) {
        const std::string path = ArtifactsFolder() + "/" + name + ".kvp";
        if (!ChooseMenuItem("File", "Save As...") || !AnswerSaveDialog(path)) return {};
        return WaitForPlan(path, [](const PlanFile& plan) { return plan.Count("Floor") == 1; });
    }
};

TEST_F(SlabEditE2eTest, AHolesCornerAddedByCtrlClickIsDraggedAndUndone) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(ChooseMenuItem("View", "Blueprint"));
    ASSERT_TRUE(WaitForRunningView());

    // A floor over the middle of the view, and a hole in it drawn with Shift held (its
    // corners where the pointer puts them, not on the grid).
    const int cx = ViewX(0.5), cy = ViewY(0.55);
    ASSERT_TRUE(ChooseMenuItem("Build", "Draw Floor"));
    screen_.Drag(cx - 160, cy - 110, cx + 160, cy + 110);
    ASSERT_TRUE(ChooseMenuItem("Build", "Cut Hole"));
    {
        HeldKey shift("Shift_L");
        ASSERT_TRUE(shift);
        screen_.Drag(cx - 60, cy - 40, cx + 60, cy + 40);
    }
    KeepShot("hole");
    const PlanFile drawn = SaveAs("drawn");
    ASSERT_TRUE(drawn.read);
    const std::set<std::string> four = HoleCorners(drawn);
    ASSERT_EQ(CornerCount(four), 4u);

    // A Ctrl-click just inside the hole's far edge puts a corner on the edge.
    {
        HeldKey ctrl("Control_L");
        ASSERT_TRUE(ctrl);
        screen_.Click(cx + 20, cy - 38);
    }
    KeepShot("corner");
    const PlanFile added = SaveAs("added");
    const std::set<std::string> five = HoleCorners(added);
    ASSERT_EQ(CornerCount(five), 5u);

    // The new corner dragged out toward the floor's far side.
    {
        HeldKey shift("Shift_L");
        screen_.Drag(cx + 20, cy - 40, cx + 20, cy - 80);
    }
    KeepShot("dragged");
    const PlanFile dragged = SaveAs("dragged");
    EXPECT_EQ(CornerCount(HoleCorners(dragged)), 5u);
    EXPECT_NE(HoleCorners(dragged), five) << "the corner did not move";

    // Undo takes the drag back, then the corner.
    ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
    EXPECT_EQ(HoleCorners(SaveAs("undone")), five);
    ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
    EXPECT_EQ(HoleCorners(SaveAs("undone twice")), four);

    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

}  // namespace
