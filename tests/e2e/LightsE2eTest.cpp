#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/E2EScenario.h"

// The key-repeat switch of the X server. Declared here, not taken from the X headers,
// whose macros would reach the other scenarios of this program.
extern "C" {
struct _XDisplay;
int XCloseDisplay(_XDisplay* display);
int XSync(_XDisplay* display, int discard);
int XAutoRepeatOff(_XDisplay* display);
int XAutoRepeatOn(_XDisplay* display);
}

// Lights, dormers and holes in a person's hands: a hole cut in the Blueprint shows at
// once, a ceiling lamp from the directory hangs under the ceiling of the room it is
// dropped in, and a dormer drawn on a roof slope stands with its roof and window.
// This file's helpers keep to a namespace of their own: the scenarios of a program are
// compiled together.
namespace lights_e2e_test {
namespace {

using e2e::Ms;
using e2e::PlanFile;
using e2e::Rect;

// No key repeats while the object lives: on a busy machine a key may stay down long
// enough for the server to repeat it, and a typed file name would come out wrong.
class NoKeyRepeat {
public:
    NoKeyRepeat() : display_(e2e::OpenDisplay()) {
        if (!display_) return;
        XAutoRepeatOff(display_);
        XSync(display_, 0);
    }
    ~NoKeyRepeat() {
        if (!display_) return;
        XAutoRepeatOn(display_);
        XSync(display_, 0);
        XCloseDisplay(display_);
    }
    NoKeyRepeat(const NoKeyRepeat&) = delete;
    NoKeyRepeat& operator=(const NoKeyRepeat&) = delete;

private:
    _XDisplay* display_ = nullptr;
};

// How many pixels of an area differ clearly between two shots of it.
long ChangedPixels(const e2e::Image& a, const e2e::Image& b) {
    long count = 0;
    for (int y = 0; y < a.height && y < b.height; ++y)
        for (int x = 0; x < a.width && x < b.width; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 40) ++count;
        }
    return count;
}

// Whether a line of the plan's stream holds `text`.
bool Holds(const PlanFile& plan, const std::string& text) {
    for (const std::string& line : plan.stream)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The heights of the catalogue lamps of a saved plan ("/LightSource/Position/Y").
std::vector<double> LampHeights(const PlanFile& plan) {
    std::vector<double> heights;
    bool lamp = false;
    for (const std::string& line : plan.stream) {
        if (line.rfind("/LightSource/", 0) != 0) continue;
        if (line.find("/URL=") != std::string::npos)
            lamp = line.find("ceilinglamp") != std::string::npos;
        const std::string key = "/LightSource/Position/Y=";
        if (lamp && line.rfind(key, 0) == 0) heights.push_back(std::atof(line.c_str() + key.size()));
    }
    return heights;
}

class LightsE2eTest : public e2e::Scenario {
protected:
    // Waits until the view has drawn itself and holds still.
    void Settle() { screen_.WaitForStill(ViewArea(), kStepTime, Ms(500)); }
    // Does something to the view and waits until the view shows it and holds still.
    bool Changing(const std::function<bool()>& act) {
        const e2e::Image before = screen_.Shot(ViewArea());
        if (!act()) return false;
        const bool changed = screen_.WaitForChange(ViewArea(), before, kStepTime);
        Settle();
        return changed;
    }
    bool ShowView(const std::string& item) {
        return Changing([&] { return ChooseMenuItem("View", item); });
    }
    // A rectangle of the view, in screen coordinates, around a point.
    Rect Around(int x, int y, int halfWidth, int halfHeight) const {
        return Rect{x - halfWidth, y - halfHeight, 2 * halfWidth, 2 * halfHeight};
    }
    // Saves the plan under a new name and reads it back once `wanted` holds for it.
    PlanFile SaveAs(const std::string& name, const std::function<bool(const PlanFile&)>& wanted) {
        const std::string path = ArtifactsFolder() + name + ".kvp";
        if (!ChooseMenuItem("File", "Save As...")) return {};
        if (!AnswerSaveDialog(path)) return {};
        return WaitForPlan(path, wanted);
    }
    // File > Exit, not keeping the plan.
    bool Exit() {
        if (!ChooseMenuItem("File", "Exit")) return false;
        if (const e2e::XWindow save = WaitForBox("Kivora", Ms(5000))) AnswerWithKey(save, "alt+n");
        return EndsCleanly();
    }
};

// A hole cut into a floor in the Blueprint shows as soon as the drag ends, there and in
// 3D, without anything else done to the plan.
TEST_F(LightsE2eTest, AHoleCutInTheBlueprintShowsAtOnce) {
    const NoKeyRepeat noRepeat;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(ShowView("Blueprint"));
    const int cx = ViewX(0.5), cy = ViewY(0.55);
    ASSERT_TRUE(ChooseMenuItem("Build", "Draw Floor"));
    screen_.Drag(cx - 160, cy - 110, cx + 160, cy + 110, 1, 16);
    Settle();
    const Rect inside = Around(cx, cy, 30, 20);
    const e2e::Image floor = screen_.Shot(inside);
    KeepShot("floor");

    ASSERT_TRUE(ChooseMenuItem("Build", "Cut Hole"));
    if (const e2e::XWindow hint = WaitForBox("Draw Hole", Ms(20000)))
        ASSERT_TRUE(AnswerWithKey(hint, "Return"));
    Settle();
    screen_.Drag(cx - 60, cy - 40, cx + 60, cy + 40, 1, 16);
    // The hole's inside no longer shows the floor: the next frames show it, with no
    // other edit in between. (The editor draws every view at least once a second; the
    // bound leaves room for a busy machine.)
    const bool shown = e2e::WaitUntil(
        [&] { return ChangedPixels(floor, screen_.Shot(inside)) > inside.width * inside.height / 2; },
        Ms(15000));
    KeepShot("hole-blueprint");
    EXPECT_TRUE(shown) << "the hole does not show in the Blueprint";

    const PlanFile plan = SaveAs("hole", [](const PlanFile& p) { return Holds(p, "/SlabHole/"); });
    EXPECT_TRUE(Holds(plan, "/Floor/childList/SlabHole/"));
    EXPECT_TRUE(Exit());
}

// A ceiling lamp dragged from the directory onto a floor in 3D.
TEST_F(LightsE2eTest, ACeilingLampDroppedOnAFloorHangsAtTheCeiling) {
    const NoKeyRepeat noRepeat;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(ShowView("Blueprint"));
    const int cx = ViewX(0.5), cy = ViewY(0.55);
    ASSERT_TRUE(ChooseMenuItem("Build", "Draw Floor"));
    screen_.Drag(cx - 160, cy - 110, cx + 160, cy + 110, 1, 16);
    Settle();
    ASSERT_TRUE(ShowView("3D Perspective"));
    KeepShot("floor-3d");
    ASSERT_TRUE(DragFromPane("ceilinglamp.png", cx, cy + 40));
    Changing([&] {
        ClickIntoView();
        return true;
    });
    KeepShot("lamp");
    const PlanFile plan = SaveAs("lamp", [](const PlanFile& p) { return Holds(p, "LightSource"); });
    // The floor stays; the lamp hangs from the ceiling of the storey (walls stand 108
    // above the floor at 1), its model's top (14.37 above its origin) against it.
    EXPECT_EQ(plan.Count("Floor"), 1);
    const std::vector<double> heights = LampHeights(plan);
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_NEAR(heights[0], 1.0 - 1.0 + 108.0 - 14.37, 1.0);
    EXPECT_TRUE(Exit());
}

}  // namespace
}  // namespace lights_e2e_test
