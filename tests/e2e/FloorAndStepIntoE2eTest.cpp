#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Registry.h"
#include "support/E2EScenario.h"
#include "support/TempFolder.h"

// A floor drawn with the mouse in the Blueprint, seen in 3D: it is a floor, not the
// see-through band it was while it was drawn, and with a mirror for the floor defaults
// it shows a model standing on it mirrored. And stepping into the view with a click.
// This file's helpers keep to a namespace of their own: the scenarios of a program are
// compiled together.
namespace floor_and_step_into_e2e_test {
namespace {

using e2e::Ms;
using e2e::NoKeyRepeat;
using e2e::PlanFile;
using e2e::Rect;

// The mean colour of the pixels of `where` (an image's size of flags).
std::array<double, 3> MeanColour(const e2e::Image& image, const std::vector<bool>& where) {
    std::array<double, 3> sum{0, 0, 0};
    long count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (!where[static_cast<size_t>(y) * image.width + x]) continue;
            const uint8_t* p = image.At(x, y);
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
            ++count;
        }
    for (double& c : sum) c = count ? c / count : 0.0;
    return sum;
}

// How yellow a colour is: the share its blue falls short of its red.
double Yellowness(const std::array<double, 3>& c) {
    return c[0] > 0.0 ? (c[0] - c[2]) / c[0] : 0.0;
}

// The pixels that differ clearly between two shots of the same area.
std::vector<bool> Changed(const e2e::Image& a, const e2e::Image& b, long* count) {
    std::vector<bool> changed(static_cast<size_t>(a.width) * a.height, false);
    *count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 40) {
                changed[static_cast<size_t>(y) * a.width + x] = true;
                ++*count;
            }
        }
    return changed;
}

// The values of a key of a saved plan's floor or view ("/Floor/outline/.../v/X").
std::vector<double> Numbers(const PlanFile& plan, const std::string& prefix,
                            const std::string& suffix) {
    std::vector<double> values;
    for (const std::string& line : plan.stream) {
        if (line.rfind(prefix, 0) != 0) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals < suffix.size()) continue;
        if (line.compare(equals - suffix.size(), suffix.size(), suffix) != 0) continue;
        values.push_back(std::atof(line.c_str() + equals + 1));
    }
    return values;
}

class FloorAndStepIntoE2eTest : public e2e::Scenario {};

TEST_F(FloorAndStepIntoE2eTest, AFloorDrawnInTheBlueprintIsSolidIn3DAndMirrorsAChairOnIt) {
    const NoKeyRepeat noRepeat;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    // The start's 3D view: the ground with its grid.
    ClickIntoView();
    Settle();
    const e2e::Image ground = screen_.Shot(ViewArea());
    KeepShot("ground");

    // A floor drawn over the middle of the Blueprint.
    ASSERT_TRUE(ShowView("Blueprint"));
    const int cx = ViewX(0.5), cy = ViewY(0.55);
    ASSERT_TRUE(DrawFloor(cx - 150, cy - 100, cx + 150, cy + 100));
    KeepShot("floor-blueprint");
    ASSERT_TRUE(ShowView("3D Perspective"));
    const e2e::Image floored = screen_.Shot(ViewArea());
    KeepShot("floor-3d");

    // Where the floor came, the floor shows its own grey (the floor defaults' formica),
    // not the yellow-green ground through it. (The work grid's lines stand over both.)
    long changed = 0;
    const std::vector<bool> floor = Changed(ground, floored, &changed);
    ASSERT_GT(changed, 2000) << "no floor in the 3D view";
    EXPECT_GT(Yellowness(MeanColour(ground, floor)), 0.3) << "the ground there";
    EXPECT_LT(Yellowness(MeanColour(floored, floor)), 0.15) << "the ground shows through the floor";
    ASSERT_TRUE(ExitWithoutSaving());

    // A returning person whose floors are half mirrors: the top of the floor defaults is
    // the catalogue's mirror material.
    {
        ScopedEnv registry("KIVORA_REGISTRY_DIR", PersonState().Folder() + "registry");
        ASSERT_TRUE(RegistrySetString("defaults\\floor\\", "string 0", "textures/default_mirror.3c_"));
    }
    ASSERT_TRUE(StartAgain());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(ShowView("Blueprint"));
    ASSERT_TRUE(DrawFloor(cx - 150, cy - 100, cx + 150, cy + 100));
    ASSERT_TRUE(ShowView("3D Perspective"));
    const e2e::Image mirrorFloor = screen_.Shot(ViewArea());
    long floorPixels = 0;
    const std::vector<bool> onFloor = Changed(ground, mirrorFloor, &floorPixels);
    ASSERT_GT(floorPixels, 2000) << "no floor in the 3D view";
    // A chair put down in the middle of the floor.
    long sx = 0, sy = 0;
    for (int y = 0; y < mirrorFloor.height; ++y)
        for (int x = 0; x < mirrorFloor.width; ++x)
            if (onFloor[static_cast<size_t>(y) * mirrorFloor.width + x]) sx += x, sy += y;
    const Rect view = ViewArea();
    const int fx = view.x + static_cast<int>(sx / floorPixels);
    const int fy = view.y + static_cast<int>(sy / floorPixels);
    ASSERT_TRUE(DragFromPane("chair.png", fx, fy));
    // A click beside the floor lets go of the chair.
    Changing([&] {
        ClickIntoView();
        return true;
    });
    const e2e::Image first = screen_.Shot(ViewArea());
    KeepShot("chair");
    // Reflections switched (M) over: the chair's picture in the floor comes or goes, and
    // nothing else changes.
    screen_.MoveTo(view.CenterX(), view.y + view.height - 40);
    ASSERT_TRUE(Changing([&] {
        screen_.Key("m");
        return true;
    })) << "reflections on or off change nothing";
    const e2e::Image second = screen_.Shot(ViewArea());
    KeepShot("chair-reflections-switched");
    long mirrorPixels = 0;
    const std::vector<bool> reflection = Changed(first, second, &mirrorPixels);
    EXPECT_GT(mirrorPixels, 300) << "no reflection of the chair";
    long inFloor = 0;
    for (size_t i = 0; i < reflection.size(); ++i)
        if (reflection[i] && onFloor[i]) ++inFloor;
    EXPECT_GT(inFloor, mirrorPixels * 9 / 10) << "the reflection lies in the floor";
    EXPECT_TRUE(ExitWithoutSaving());
}

// Step Into View (B) and a click on a floor away from the plan's origin: the eye stands
// above the clicked point, at standing height over the floor.
TEST_F(FloorAndStepIntoE2eTest, StepIntoViewByAClickPutsTheEyeAboveTheClickedPoint) {
    const NoKeyRepeat noRepeat;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(ShowView("Blueprint"));
    // A floor to the lower right of the view's middle, where the plan's origin lies.
    const int x0 = ViewX(0.55), y0 = ViewY(0.6), x1 = ViewX(0.85), y1 = ViewY(0.85);
    ASSERT_TRUE(DrawFloor(x0, y0, x1, y1));
    const std::string path = Plan("step into");
    ASSERT_TRUE(ChooseMenuItem("File", "Save As..."));
    ASSERT_TRUE(AnswerSaveDialog(path));
    const PlanFile drawn =
        WaitForPlan(path, [](const PlanFile& plan) { return plan.Count("Floor") == 1; });
    ASSERT_TRUE(drawn.read);
    const std::string corner = "/Floor/outline/outlinePoints/";
    const std::vector<double> xs = Numbers(drawn, corner, "/v/X");
    const std::vector<double> ys = Numbers(drawn, corner, "/v/Y");
    const std::vector<double> zs = Numbers(drawn, corner, "/v/Z");
    ASSERT_EQ(xs.size(), 4u);
    ASSERT_EQ(zs.size(), 4u);
    const double midX = (*std::min_element(xs.begin(), xs.end()) + *std::max_element(xs.begin(), xs.end())) / 2;
    const double midZ = (*std::min_element(zs.begin(), zs.end()) + *std::max_element(zs.begin(), zs.end())) / 2;
    const double sizeX = *std::max_element(xs.begin(), xs.end()) - *std::min_element(xs.begin(), xs.end());
    const double sizeZ = *std::max_element(zs.begin(), zs.end()) - *std::min_element(zs.begin(), zs.end());
    ASSERT_GT(std::hypot(midX, midZ), 60.0) << "the floor lies away from the origin";
    const std::vector<double> viewBefore = Numbers(drawn, "/ViewState/vectors0/", "X");

    // B, then a click in the floor's middle, without a drag.
    screen_.MoveTo((x0 + x1) / 2, (y0 + y1) / 2);
    screen_.Key("b");
    const e2e::Image before = screen_.Shot(ViewArea());
    screen_.Click((x0 + x1) / 2, (y0 + y1) / 2);
    ASSERT_TRUE(screen_.WaitForChange(ViewArea(), before, kStepTime)) << "the view stays";
    Settle();
    KeepShot("stepped-in");
    screen_.Key("ctrl+s");
    const PlanFile stepped = WaitForPlan(path, [&](const PlanFile& plan) {
        return Numbers(plan, "/ViewState/vectors0/", "X") != viewBefore;
    });
    ASSERT_TRUE(stepped.read);
    const std::vector<double> eyeX = Numbers(stepped, "/ViewState/vectors0/", "X");
    const std::vector<double> eyeY = Numbers(stepped, "/ViewState/vectors0/", "Y");
    const std::vector<double> eyeZ = Numbers(stepped, "/ViewState/vectors0/", "Z");
    ASSERT_EQ(eyeX.size(), 1u);
    // The view keeps minus the eye.
    EXPECT_NEAR(-eyeX[0], midX, sizeX * 0.1 + 2.0);
    EXPECT_NEAR(-eyeZ[0], midZ, sizeZ * 0.1 + 2.0);
    // The target stands 10 over the floor's middle (its bottom and half its thickness,
    // where its corners lie), the eye 56 over the target.
    EXPECT_NEAR(-eyeY[0], ys[0] + 10.0 + 56.0, 1.0);
    EXPECT_TRUE(ExitWithoutSaving());
}

}  // namespace
}  // namespace floor_and_step_into_e2e_test
