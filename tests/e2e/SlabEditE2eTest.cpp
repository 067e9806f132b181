#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/E2EScenario.h"

// Editing the outline of a hole in a floor, as a person does: the floor drawn, a hole cut
// into it, a corner added with a Ctrl-click and dragged, and both taken back with Undo.
namespace {

using e2e::HeldKey;
using e2e::Ms;
using e2e::NoKeyRepeat;
using e2e::PlanFile;

// A corner of the hole on the floor: its X and Z.
using Corner = std::pair<double, double>;

// The corners of the floor's hole in a saved plan, from the "v" lines of its outline.
std::vector<Corner> HoleCorners(const PlanFile& plan) {
    const std::string list = "/Floor/childList/SlabHole/outline/outlinePoints/";
    std::map<std::string, Corner> byName;
    for (const std::string& line : plan.stream) {
        if (line.rfind(list, 0) != 0) continue;
        const size_t name = list.size(), slash = line.find('/', name);
        const size_t v = line.find("/v/", name);
        if (v != slash || v + 5 > line.size() || line[v + 4] != '=') continue;
        const double value = std::atof(line.c_str() + v + 5);
        if (line[v + 3] == 'X') byName[line.substr(name, slash - name)].first = value;
        if (line[v + 3] == 'Z') byName[line.substr(name, slash - name)].second = value;
    }
    std::vector<Corner> corners;
    for (const auto& [name, corner] : byName) corners.push_back(corner);
    return corners;
}

// The corners of `a` that `b` does not have.
std::vector<Corner> Missing(const std::vector<Corner>& a, const std::vector<Corner>& b) {
    std::vector<Corner> missing;
    for (const Corner& c : a) {
        const bool found = std::any_of(b.begin(), b.end(), [&](const Corner& d) {
            return std::abs(c.first - d.first) < 0.01 && std::abs(c.second - d.second) < 0.01;
        });
        if (!found) missing.push_back(c);
    }
    return missing;
}

bool SameCorners(const std::vector<Corner>& a, const std::vector<Corner>& b) {
    return a.size() == b.size() && Missing(a, b).empty() && Missing(b, a).empty();
}

// The plan's lines about holes, to tell what a failed check saw.
std::string HoleLines(const PlanFile& plan) {
    std::string lines;
    for (const std::string& line : plan.stream)
        if (line.find("SlabHole/outline/outlinePoints/") != std::string::npos &&
            line.find("/v/") != std::string::npos)
            lines += line + "\n";
    return lines;
}

class SlabEditE2eTest : public e2e::Scenario {
protected:
    // Opens a title of the editor's menu bar with a click and picks its item by keys:
    // Down `moves` times from the top (Up from the bottom when negative; the menu passes
    // over separators and greyed items), then Return. Keys work while the menu is still
    // unpainted, which a pick by its picture cannot.
    bool PickByKeys(const std::string& title, int moves) {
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
            if (!menu) {
                // The hint the editor shows on its first slow frames closes the menu.
                if (const e2e::XWindow hint = WaitForBox("3D Editing Hints", Ms(2000)))
                    AnswerWithKey(hint, "alt+n");
                continue;
            }
            Handled();
            for (int i = 0; i < std::abs(moves); ++i) {
                const e2e::Image before = screen_.Shot(menu.area);
                screen_.Key(moves > 0 ? "Down" : "Up");
                screen_.WaitForChange(menu.area, before, Ms(3000));
            }
            screen_.Key("Return");
            if (screen_.WaitGone(menu.id, Ms(15000))) return true;
            // A key lost on its way leaves the menu open, or a sub-menu: closed, and the
            // pick made again.
            KeepShot("menu-stays-" + title);
            for (int i = 0; i < 4 && !screen_.WaitGone(menu.id, Ms(2000)); ++i)
                screen_.Key("Escape");
        }
        KeepShot("no-menu-" + title);
        ADD_FAILURE() << "the " << title << " menu did not open";
        return false;
    }
    // Saves the plan under a new name and reads it back once it holds a floor.
    PlanFile SaveAs(const std::string& name) {
        const std::string path = ArtifactPlan(name);
        // File: New, Building Wizard, Room Wizard, Open, Merge, Save, Save As.
        if (!PickByKeys("File", 7)) return {};
        if (!AnswerSaveDialog(path)) return {};
        return WaitForPlan(path, [](const PlanFile& plan) { return plan.Count("Floor") == 1; });
    }
};

TEST_F(SlabEditE2eTest, AHolesCornerAddedByCtrlClickIsDraggedAndUndone) {
    const NoKeyRepeat noRepeat;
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
    const std::vector<Corner> four = HoleCorners(drawn);
    ASSERT_EQ(four.size(), 4u) << HoleLines(drawn);

    // A Ctrl-click just inside the hole's far edge puts a corner on that edge: the four
    // corners stay, and the new one shares the X of two of them.
    {
        HeldKey ctrl("Control_L");
        ASSERT_TRUE(ctrl);
        screen_.Click(cx + 20, cy - 38);
    }
    KeepShot("corner");
    const PlanFile added = SaveAs("added");
    const std::vector<Corner> five = HoleCorners(added);
    ASSERT_EQ(five.size(), 5u) << HoleLines(added);
    ASSERT_TRUE(Missing(four, five).empty()) << HoleLines(added);
    const std::vector<Corner> inserted = Missing(five, four);
    ASSERT_EQ(inserted.size(), 1u);
    const double edgeX = inserted[0].first;
    const auto onEdge = [&](const Corner& c) { return std::abs(c.first - edgeX) < 0.01; };
    ASSERT_EQ(std::count_if(four.begin(), four.end(), onEdge), 2) << HoleLines(added);
    const auto other = std::find_if_not(four.begin(), four.end(), onEdge);
    const double width = std::abs(edgeX - other->first);

    // The new corner dragged out, away from the hole: only it moves, straight out.
    {
        HeldKey shift("Shift_L");
        screen_.Drag(cx + 20, cy - 40, cx + 20, cy - 80);
    }
    KeepShot("dragged");
    const PlanFile dragged = SaveAs("dragged");
    const std::vector<Corner> moved = HoleCorners(dragged);
    ASSERT_EQ(moved.size(), 5u) << HoleLines(dragged);
    EXPECT_EQ(Missing(five, moved), inserted) << HoleLines(dragged);
    const std::vector<Corner> out = Missing(moved, five);
    ASSERT_EQ(out.size(), 1u) << HoleLines(dragged);
    EXPECT_GT(std::abs(out[0].first - other->first), width + 10) << HoleLines(dragged);
    EXPECT_NEAR(out[0].second, inserted[0].second, 2.0);

    // Undo takes the drag back, then the corner.
    ASSERT_TRUE(PickByKeys("Edit", 1));
    const PlanFile undone = SaveAs("undone");
    EXPECT_TRUE(SameCorners(HoleCorners(undone), five)) << HoleLines(undone);
    ASSERT_TRUE(PickByKeys("Edit", 1));
    const PlanFile undoneTwice = SaveAs("undone twice");
    EXPECT_TRUE(SameCorners(HoleCorners(undoneTwice), four)) << HoleLines(undoneTwice);

    // File: Exit, the last item.
    ASSERT_TRUE(PickByKeys("File", -1));
    EXPECT_TRUE(EndsCleanly());
}

}  // namespace
