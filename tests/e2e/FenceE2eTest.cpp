#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/E2EScenario.h"

// A fence in a person's hands: drawn with the picket tool, the tool put away with Esc,
// and a post added with a Ctrl-click on the handle in the middle of its run. The helpers keep to a namespace of their own:
// the scenario files are compiled together.
namespace fence_e2e_test {
namespace {

using e2e::HeldKey;
using e2e::Ms;
using e2e::PlanFile;
using e2e::XWindow;

// The fence's posts in the order of its outline: the "/Fence/fenceOutline/outlinePoints/
// PointN/v/X" (and Y, Z) lines.
struct Post {
    double x = 0, y = 0, z = 0;
};

std::vector<Post> Posts(const PlanFile& plan) {
    std::map<int, Post> posts;
    const std::string prefix = "/Fence/fenceOutline/outlinePoints/Point";
    for (const std::string& line : plan.stream) {
        if (line.rfind(prefix, 0) != 0) continue;
        const size_t slash = line.find('/', prefix.size());
        const size_t equals = line.find('=');
        if (slash == std::string::npos || equals == std::string::npos) continue;
        const int index = std::atoi(line.c_str() + prefix.size());
        const std::string key = line.substr(slash + 1, equals - slash - 1);
        const double value = std::atof(line.c_str() + equals + 1);
        if (key == "v/X") posts[index].x = value;
        if (key == "v/Y") posts[index].y = value;
        if (key == "v/Z") posts[index].z = value;
    }
    std::vector<Post> out;
    for (const auto& [index, post] : posts) out.push_back(post);
    return out;
}

std::string Lines(const PlanFile& plan, const std::string& under) {
    std::string lines;
    for (const std::string& line : plan.stream)
        if (line.rfind(under, 0) == 0 && line.find("Parameter") == std::string::npos)
            lines += line + "\n";
    return lines;
}

// The middle of the pixels of the selected fence's blue segment handle.
struct Spot {
    int x = -1, y = -1;
    explicit operator bool() const { return x >= 0; }
};

// The middle of the box around the pixels in which two pictures differ.
Spot Changed(const e2e::Image& a, const e2e::Image& b) {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    if (a.width != b.width || a.height != b.height) return {};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 40) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (x1 < x0) return {};
    return {(x0 + x1) / 2, (y0 + y1) / 2};
}

// The pixel of the fence (bright, where the picture changed) nearest to a point: the
// middle of the run may fall between two pickets.
Spot OnFence(const e2e::Image& empty, const e2e::Image& image, Spot near) {
    Spot best;
    long bestDistance = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            const uint8_t* q = empty.At(x, y);
            if (p[0] + p[1] + p[2] < 600 || std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) < 60)
                continue;
            const long d = long(x - near.x) * (x - near.x) + long(y - near.y) * (y - near.y);
            if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = {x, y};
        }
    return best;
}

// The blue that the selection brought (the toolbar has blue of its own).
Spot BlueHandle(const e2e::Image& before, const e2e::Image& image) {
    const auto blue = [](const uint8_t* p) { return p[2] > 150 && p[0] < 120 && p[1] < 120; };
    long sx = 0, sy = 0, n = 0;
    if (before.width != image.width || before.height != image.height) return {};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (blue(image.At(x, y)) && !blue(before.At(x, y))) sx += x, sy += y, ++n;
    if (n < 6) return {};
    return {static_cast<int>(sx / n), static_cast<int>(sy / n)};
}

class FenceE2eTest : public e2e::Scenario {
protected:
    // A drag as a hand makes it: pressed, moved in steps, each until the view holds
    // still (the drawn object follows), let go.
    void SlowDrag(int x0, int y0, int x1, int y1) {
        screen_.MoveTo(x0, y0);
        screen_.Press();
        for (int i = 1; i <= 8; ++i) {
            screen_.MoveTo(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
            Handled();
        }
        screen_.Release();
    }
};

TEST_F(FenceE2eTest, APostAddedByCtrlClickStandsBetweenTheTwoEndsOfItsRun) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());

    // A picket fence drawn across the view; Esc puts the tool away, so that the click
    // that follows selects instead of drawing.
    ASSERT_TRUE(Handled());
    const e2e::Image empty = screen_.Shot(ViewArea());
    ASSERT_TRUE(ChooseMenuItem("Build", "Fences", "Picket"));
    const int y = ViewY(0.72);
    SlowDrag(ViewX(0.25), y, ViewX(0.7), y);
    if (const XWindow tip = WaitForBox("Fence tips", Ms(5000))) AnswerWithKey(tip, "Return");
    screen_.MoveTo(ViewX(0.9), ViewY(0.95));
    screen_.Key("Escape");
    ASSERT_TRUE(Handled());
    KeepShot("drawn");
    const std::string path = ArtifactPlan("fence");
    const PlanFile drawn =
        SaveByKeys(path, true, [](const PlanFile& p) { return p.Count("Fence") == 1; });
    ASSERT_EQ(drawn.Count("Fence"), 1);
    const std::vector<Post> two = Posts(drawn);
    ASSERT_EQ(two.size(), 2u) << Lines(drawn, "/Fence/");

    // A click on the run selects the fence: its handles show, the blue one in the middle
    // of the run. A Ctrl-click on that adds a post there.
    // A click on bare ground first: the fence may still be selected from its drawing,
    // and a click on a selected object deselects it.
    screen_.Click(ViewX(0.9), ViewY(0.25));
    ASSERT_TRUE(Handled());
    const e2e::Image before = screen_.Shot(ViewArea());
    const Spot fence = OnFence(empty, before, Changed(empty, before));
    ASSERT_TRUE(fence) << "the fence does not show";
    screen_.Click(ViewArea().x + fence.x, ViewArea().y + fence.y);
    ASSERT_TRUE(screen_.WaitForChange(ViewArea(), before, kStepTime, 0.0001));
    ASSERT_TRUE(Handled());
    KeepShot("selected");
    const Spot handle = BlueHandle(before, screen_.Shot(ViewArea()));
    ASSERT_TRUE(handle) << "no handle shows on the clicked fence";
    {
        HeldKey ctrl("Control_L");
        ASSERT_TRUE(ctrl);
        screen_.Click(ViewArea().x + handle.x, ViewArea().y + handle.y);
    }
    const PlanFile added =
        SaveByKeys(path, false, [](const PlanFile& p) { return Posts(p).size() == 3; });
    const std::vector<Post> three = Posts(added);
    ASSERT_EQ(three.size(), 3u) << Lines(added, "/Fence/");
    KeepShot("post-added");
    // The new post stands between the two ends, in their line, and the run goes end to
    // end through it: it is not added after the last post.
    const auto between = [](double a, double m, double b) {
        return std::min(a, b) - 1.0 < m && m < std::max(a, b) + 1.0;
    };
    EXPECT_NEAR(three[0].x, two[0].x, 1e-6);
    EXPECT_NEAR(three[2].x, two[1].x, 1e-6);
    EXPECT_TRUE(between(three[0].x, three[1].x, three[2].x)) << Lines(added, "/Fence/");
    EXPECT_TRUE(between(three[0].z, three[1].z, three[2].z)) << Lines(added, "/Fence/");

    EXPECT_TRUE(ExitWithoutSaving());
}

}  // namespace
}  // namespace fence_e2e_test
