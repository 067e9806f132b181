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

using e2e::Ms;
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
    // Opens a title of the editor's menu bar with a click and picks its item by keys:
    // Down `downs` times (the menu passes over separators), then Return.
    bool PickByKeys(const std::string& title, int downs) {
        // The titles stand from the bar's left end, each as wide as its text allows.
        int left = 10, width = 0;
        for (const char* name : {"File", "Edit", "View", "Build", "Help"}) {
            width = static_cast<int>(std::string(name).size() + 4) * 5;
            if (title == name) break;
            left += width;
        }
        const e2e::Rect view = ViewArea();
        const int x = view.x + left + width / 2, y = view.y + 14;
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Into the bar's strip from below, as a hand does: the bar shows, then the
            // click opens the menu.
            screen_.MoveTo(x, view.y + 48);
            screen_.MoveTo(x, y);
            screen_.Click(x, y);
            e2e::XWindow menu;
            e2e::WaitUntil([&] { return static_cast<bool>(menu = screen_.OpenMenu(Pid())); },
                           Ms(15000));
            if (!menu) continue;
            // Each key once the menu has shown the one before it (the highlight moves).
            screen_.WaitForStill(menu.area, Ms(3000), Ms(150));
            for (int i = 0; i < downs; ++i) {
                const e2e::Image before = screen_.Shot(menu.area);
                screen_.Key("Down");
                screen_.WaitForChange(menu.area, before, Ms(5000));
            }
            screen_.Key("Return");
            return screen_.WaitGone(menu.id, kStepTime);
        }
        KeepShot("no-menu-" + title);
        ADD_FAILURE() << "the " << title << " menu did not open";
        return false;
    }
    // Saves the plan under a new name and reads it back once it holds a floor.
    PlanFile SaveAs(const std::string& name) {
        const std::string path = ArtifactsFolder() + "/" + name + ".kvp";
        // File: New, Building Wizard, Room Wizard, Open, Merge, Save, Save As.
        if (!PickByKeys("File", 7) || !AnswerSaveDialog(path)) return {};
        return WaitForPlan(path, [](const PlanFile& plan) { return plan.Count("Floor") == 1; });
    }
};

TEST_F(SlabEditE2eTest, AHolesCornerAddedByCtrlClickIsDraggedAndUndone) {
    ASSERT_TRUE(Start());
    // View: 3D Perspective, Blueprint.
    ASSERT_TRUE(PickByKeys("View", 2));
    ASSERT_TRUE(WaitForRunningView());
    KeepShot("blueprint");

    // A floor over the middle of the view, and a hole in it drawn with Shift held (its
    // corners where the pointer puts them, not on the grid).
    const int cx = ViewX(0.5), cy = ViewY(0.55);
    // Build: Walls, Draw Floor.
    ASSERT_TRUE(PickByKeys("Build", 2));
    screen_.Drag(cx - 160, cy - 110, cx + 160, cy + 110);
    KeepShot("floor");
    // Build: Walls, Draw Floor, Draw Countertop, Roofs, Draw Stairs, Fences, Draw Posts
    // and Columns, Molding, Draw Material, Draw Mirror, Cut Hole.
    ASSERT_TRUE(PickByKeys("Build", 11));
    // The hole tool's hint, shown once.
    if (const e2e::XWindow hint = WaitForBox("Draw Hole", Ms(20000)))
        ASSERT_TRUE(AnswerWithKey(hint, "Return"));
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
    ASSERT_TRUE(PickByKeys("Edit", 1));
    EXPECT_EQ(HoleCorners(SaveAs("undone")), five);
    ASSERT_TRUE(PickByKeys("Edit", 1));
    EXPECT_EQ(HoleCorners(SaveAs("undone twice")), four);

    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

}  // namespace
