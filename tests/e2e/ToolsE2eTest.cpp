#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/E2EScenario.h"

// The editing tools in a person's hands: a post placed with the post tool whose shape is
// changed from its menu, taken back with Ctrl+Z and brought again with Ctrl+Y. The
// helpers keep to a namespace of their own: the scenario files are compiled together.
namespace tools_e2e_test {
namespace {

using e2e::Ms;
using e2e::PlanFile;
using e2e::XWindow;

// The values of a key in a saved plan, by its whole path ("/Column/columnHeight").
std::vector<std::string> Values(const PlanFile& plan, const std::string& key) {
    std::vector<std::string> values;
    for (const std::string& line : plan.stream)
        if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
    return values;
}

// The lines of a plan under a path, to tell what a failed check saw.
std::string Lines(const PlanFile& plan, const std::string& under) {
    std::string lines;
    for (const std::string& line : plan.stream)
        if (line.rfind(under, 0) == 0) lines += line + "\n";
    return lines;
}

// The box around the pixels in which two pictures differ.
struct Changed {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    bool Any() const { return x1 >= x0; }
    int CenterX() const { return (x0 + x1) / 2; }
    int CenterY() const { return (y0 + y1) / 2; }
};

Changed Difference(const e2e::Image& a, const e2e::Image& b) {
    Changed box;
    if (a.width != b.width || a.height != b.height) return box;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 40) continue;
            box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
            box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
        }
    return box;
}

class ToolsE2eTest : public e2e::Scenario {
protected:
    // Opens the menu of what lies under the point with a right click.
    XWindow RightClick(int x, int y) {
        screen_.MoveTo(x, y);
        screen_.Click(x, y, 3);
        XWindow menu;
        e2e::WaitUntil([&] { return static_cast<bool>(menu = screen_.OpenMenu(Pid())); }, kStepTime);
        if (menu) Handled();
        return menu;
    }
};

TEST_F(ToolsE2eTest, APostsShapeChangeIsUndoneAndRedoneByKeys) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    const int cx = ViewX(0.45), cy = ViewY(0.6);
    ASSERT_TRUE(Handled());
    const e2e::Image empty = screen_.Shot(ViewArea());

    // The post tool of the Build menu, a click on the ground, and Escape to put it away.
    ASSERT_TRUE(ChooseMenuItem("Build", "Draw Posts and Columns"));
    screen_.Click(cx, cy);
    if (const XWindow tip = WaitForBox("Column tips", Ms(5000))) AnswerWithKey(tip, "Return");
    screen_.MoveTo(ViewX(0.9), ViewY(0.9));
    screen_.Key("Escape");
    ASSERT_TRUE(Handled());
    KeepShot("post");
    const Changed post = Difference(empty, screen_.Shot(ViewArea()));
    ASSERT_TRUE(post.Any()) << "the post does not show";

    const std::string path = ArtifactPlan("post");
    const PlanFile placed =
        SaveByKeys(path, true, [](const PlanFile& p) { return p.Count("Column") == 1; });
    ASSERT_EQ(placed.Count("Column"), 1) << "no post in the plan";
    KeepShot("placed");

    // Its menu, from the bottom: Properties, Delete, Select Object, the five material
    // commands of the post's surface, Change Shape; in that, from the top: Rectangle,
    // Rounded Rectangle, Oval (log).
    const int px = ViewArea().x + post.CenterX(), py = ViewArea().y + post.CenterY();
    XWindow menu = RightClick(px, py);
    ASSERT_TRUE(menu) << "no menu on the post";
    KeepShot("post-menu");
    for (const char* key : {"Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "Right", "Down", "Down"}) {
        const e2e::Image before = screen_.Shot(screen_.Size());
        screen_.Key(key);
        screen_.WaitForChange(screen_.Size(), before, Ms(3000), 0.00001);
    }
    KeepShot("change-shape");
    screen_.Key("Return");
    ASSERT_TRUE(screen_.WaitGone(menu.id, kStepTime));

    const auto shape = [](const PlanFile& p) {
        for (const std::string& line : p.stream)
            if (line.rfind("/Column/", 0) == 0 && line.find("/shapeType=") != std::string::npos)
                return line.substr(line.rfind('=') + 1);
        return std::string();
    };
    const std::string square = shape(placed);
    ASSERT_FALSE(square.empty()) << Lines(placed, "/Column/");
    const PlanFile changed =
        SaveByKeys(path, false, [&](const PlanFile& p) { return shape(p) != square; });
    const std::string oval = shape(changed);
    ASSERT_EQ(changed.Count("Column"), 1) << "the post is gone";
    ASSERT_FALSE(oval.empty());
    ASSERT_NE(oval, square) << "the shape did not change";
    KeepShot("changed");

    // Ctrl+Z gives the post its square back, the post stays; Ctrl+Y the oval again.
    screen_.Key("ctrl+z");
    const PlanFile undone =
        SaveByKeys(path, false, [&](const PlanFile& p) { return shape(p) == square; });
    EXPECT_EQ(undone.Count("Column"), 1) << "Ctrl+Z took the post away";
    EXPECT_EQ(shape(undone), square);
    screen_.Key("ctrl+y");
    const PlanFile redone =
        SaveByKeys(path, false, [&](const PlanFile& p) { return shape(p) == oval; });
    EXPECT_EQ(redone.Count("Column"), 1);
    EXPECT_EQ(shape(redone), oval);
    EXPECT_EQ(Values(redone, "/Column/columnHeight"), Values(placed, "/Column/columnHeight"));
    EXPECT_TRUE(ExitWithoutSaving());
}

}  // namespace
}  // namespace tools_e2e_test
