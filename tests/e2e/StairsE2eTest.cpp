#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "support/E2EScenario.h"

// Stairs drawn as a person draws them: Build > Draw Stairs and one stroke of the mouse, in
// the Blueprint and in 3D. Each stroke makes one stair; once let go of, the Blueprint shows
// its steps as lines across it.
// This file's helpers keep to a namespace of their own: the scenarios of a program are
// compiled together.
namespace stairs_e2e_test {
namespace {

using e2e::Ms;
using e2e::PlanFile;
using e2e::Rect;

bool Dark(const uint8_t* p) {
    return p[0] + p[1] + p[2] < 200;
}

// The dark lines a row of the picture crosses between x0 and x1 (runs of dark pixels).
int DarkRuns(const e2e::Image& image, int y, int x0, int x1) {
    int runs = 0;
    bool inRun = false;
    for (int x = x0; x <= x1; ++x) {
        const bool dark = Dark(image.At(x, y));
        if (dark && !inRun) ++runs;
        inRun = dark;
    }
    return runs;
}

class StairsE2eTest : public e2e::Scenario {
protected:
    // Picks a view of the View menu and waits for it; true also when the view looks the
    // same as before.
    bool ShowView(const std::string& item) {
        const e2e::Image before = screen_.Shot(ViewArea());
        if (!ChooseMenuItem("View", item)) return false;
        screen_.WaitForChange(ViewArea(), before, kStepTime);
        Settle();
        return true;
    }
    // Build > Draw Stairs, one stroke from the bottom edge's middle towards the top, and
    // a click beside it that lets go of the stair (its steps come then).
    bool DrawStair(int x0, int y0, int x1, int y1) {
        if (!CloseHints() || !ChooseMenuItem("Build", "Draw Stairs")) return false;
        screen_.Drag(x0, y0, x1, y1, 1, 16);
        Settle();
        ClickIntoView();
        Settle();
        return true;
    }
    PlanFile SaveAs(const std::string& name, int stairs) {
        if (!CloseHints()) return {};
        return SaveAsPlan(ArtifactPlan(name),
                          [&](const PlanFile& plan) { return plan.Count("Stairs") >= stairs; });
    }
};

TEST_F(StairsE2eTest, AStairDrawnInTheBlueprintAndOneIn3DAreOneStairEachWithStepLines) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ClickIntoView();
    Settle();

    // In the Blueprint: a stroke from left to right across the middle of the view.
    ASSERT_TRUE(ShowView("Blueprint"));
    const int cx = ViewX(0.5), cy = ViewY(0.5);
    const e2e::Image empty = screen_.Shot(ViewArea());
    ASSERT_TRUE(DrawStair(cx - 150, cy, cx + 150, cy));
    KeepShot("stair-blueprint");
    const e2e::Image drawn = screen_.Shot(ViewArea());
    // Along the run, the steps' edges cross the stair as dark lines (the ground's grid
    // lines there before are not counted).
    const Rect view = ViewArea();
    const int row = cy - view.y, from = cx - 140 - view.x, to = cx + 140 - view.x;
    const int before = DarkRuns(empty, row, from, to);
    const int lines = DarkRuns(drawn, row, from, to);
    EXPECT_GE(lines - before, 5) << "the stair shows no step lines (" << lines << " dark runs, "
                                 << before << " before the stair)";
    // A click on the stair picks it (the pick draws its lines too) and selects it.
    screen_.Click(cx, cy);
    Settle();
    KeepShot("stair-picked");
    const PlanFile first = SaveAs("blueprint", 1);
    ASSERT_TRUE(first.read);
    EXPECT_EQ(first.Count("Stairs"), 1);

    // In 3D: a stroke away from the viewer over the ground makes one more stair, no more.
    ASSERT_TRUE(ShowView("3D Perspective"));
    const int gx = ViewX(0.3), gy = ViewY(0.8);
    ASSERT_TRUE(DrawStair(gx, gy, gx + 10, gy - 120));
    KeepShot("stair-3d");
    const PlanFile second = SaveAs("perspective", 2);
    ASSERT_TRUE(second.read);
    EXPECT_EQ(second.Count("Stairs"), 2);
    ASSERT_TRUE(ExitWithoutSaving());
}

}  // namespace
}  // namespace stairs_e2e_test
