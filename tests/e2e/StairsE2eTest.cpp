#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "building/Stairs.h"
#include "platform/MessageBox.h"
#include "support/E2EScenario.h"
#include "support/WallFixtures.h"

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
using e2e::XWindow;

bool Dark(const uint8_t* p) {
    return p[0] + p[1] + p[2] < 200;
}

// The plan's floor, by its strong yellow.
bool IsFloorColour(const uint8_t* p) {
    return p[0] > 100 && p[1] > 100 && p[2] + 100 < std::min(p[0], p[1]);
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
    // The program started, a click into its view as a person makes before typing
    // shortcuts, and the Blueprint shown.
    bool StartInBlueprint() {
        if (!Start() || !WaitForRunningView()) return false;
        ClickIntoView();
        Settle();
        return ShowView("Blueprint");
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
    // The dark lines a picture of the view shows across a stair drawn along the row
    // through (cx, cy) from cx - 150 to cx + 150: its steps' edges.
    int LinesAcrossTheRun(const e2e::Image& image, int cx, int cy) const {
        const Rect view = ViewArea();
        return DarkRuns(image, cy - view.y, cx - 140 - view.x, cx + 140 - view.x);
    }
    PlanFile SaveAs(const std::string& name, int stairs) {
        if (!CloseHints()) return {};
        return SaveAsPlan(ArtifactPlan(name),
                          [&](const PlanFile& plan) { return plan.Count("Stairs") >= stairs; });
    }
};

TEST_F(StairsE2eTest, AStairDrawnInTheBlueprintAndOneIn3DAreOneStairEachWithStepLines) {
    // In the Blueprint: a stroke from left to right across the middle of the view.
    ASSERT_TRUE(StartInBlueprint());
    const int cx = ViewX(0.5), cy = ViewY(0.5);
    const e2e::Image empty = screen_.Shot(ViewArea());
    ASSERT_TRUE(DrawStair(cx - 150, cy, cx + 150, cy));
    KeepShot("stair-blueprint");
    const e2e::Image drawn = screen_.Shot(ViewArea());
    // Along the run, the steps' edges cross the stair as dark lines (the ground's grid
    // lines there before are not counted).
    const int before = LinesAcrossTheRun(empty, cx, cy);
    const int lines = LinesAcrossTheRun(drawn, cx, cy);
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

// The steps of the stair in a saved plan, as the program's own loader reads the plan.
struct LoadedStair {
    int stairs = 0;
    bool complete = false;
    int steps = 0;
    double riser = 0.0;
    double depth = 0.0;
    double run = 0.0;
};

LoadedStair Load(const std::string& path) {
    LoadedStair loaded;
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::Ok; });
    WallScene scene;
    scene.control.LoadPlanFile(path.c_str(), false);
    for (LinkedListObject* node = scene.control.scene.GetHead(); node; node = node->GetNext()) {
        auto* stair = dynamic_cast<Stairs*>(node);
        if (!stair) continue;
        ++loaded.stairs;
        loaded.complete = stair->IsCreationDone();
        loaded.steps = stair->GetStepCount();
        loaded.riser = stair->GetStepHeight();
        loaded.depth = stair->GetStepDepth();
        loaded.run = stair->GetEnd().Distance(stair->GetStart());
    }
    platform::SetMessageBoxResponder(nullptr);
    return loaded;
}

void ExpectSameSteps(const LoadedStair& now, const LoadedStair& then) {
    EXPECT_EQ(now.stairs, 1);
    EXPECT_TRUE(now.complete) << "the saved stair is still being drawn";
    EXPECT_EQ(now.steps, then.steps);
    EXPECT_NEAR(now.riser, then.riser, 1e-5);
    EXPECT_NEAR(now.depth, then.depth, 1e-5);
}

// A stair drawn with Build > Draw Stairs shows its flat outline until a double click
// completes it; its Properties take a height of 96, which its steps follow (risers no
// higher than 10). Undone twice and redone twice, saved with Ctrl+S and opened again in
// a new start, it keeps the steps, risers and depth it had right after the OK.
TEST_F(StairsE2eTest, AStairDrawnAndGivenAHeightOf96KeepsItsStepsThroughUndoRedoAndReopening) {
    ASSERT_TRUE(StartInBlueprint());
    const int cx = ViewX(0.5), cy = ViewY(0.5);
    const e2e::Image empty = screen_.Shot(ViewArea());
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("Build", "Draw Stairs"));
    screen_.Drag(cx - 250, cy, cx + 250, cy, 1, 20);
    Settle();
    KeepShot("drawn-outline");
    // Along the run, the steps' edges cross the stair as dark lines (the grid lines there
    // before are not counted).
    const int before = LinesAcrossTheRun(empty, cx, cy);
    auto stepLines = [&] { return LinesAcrossTheRun(screen_.Shot(ViewArea()), cx, cy) - before; };
    EXPECT_LE(stepLines(), 1) << "the stair just drawn shows steps, not its outline";

    // A double click on it completes it.
    ASSERT_TRUE(CloseHints());
    screen_.Click(cx + 40, cy);
    screen_.Click(cx + 40, cy);
    Settle();
    KeepShot("double-clicked");
    EXPECT_GE(stepLines(), 5) << "the double click did not complete the stair";

    // Its Properties, the last item of its menu: 96 as the staircase height, and OK.
    ASSERT_TRUE(CloseHints());
    screen_.Click(cx + 40, cy, 3);
    XWindow menu;
    ASSERT_TRUE(e2e::WaitUntil([&] { return static_cast<bool>(menu = screen_.OpenMenu(Pid())); },
                               kStepTime))
        << "no menu on a right click on the stair";
    screen_.Key("Up");
    screen_.Key("Return");
    ASSERT_TRUE(screen_.WaitGone(menu.id, kStepTime));
    const XWindow dialog = WaitForBox("Kivora Stair Properties");
    ASSERT_TRUE(dialog) << "Properties showed no dialog";
    // The height field has the keyboard, its text selected.
    screen_.Type("96");
    KeepShot("height-typed");
    screen_.Key("Return");
    ASSERT_TRUE(screen_.WaitGone(dialog.id, kStepTime)) << "Return left the dialog open";
    Settle();
    KeepShot("height-96");
    EXPECT_GE(stepLines(), 5) << "the stair given a height shows no steps";

    const std::string path = ArtifactPlan("height-96");
    ASSERT_TRUE(SaveAs("height-96", 1).read);
    const LoadedStair ok = Load(path);
    ASSERT_EQ(ok.stairs, 1);
    ASSERT_GE(ok.run, 80.0) << "a stair this short cannot rise 96 in steps of 8 or deeper";
    EXPECT_TRUE(ok.complete);
    EXPECT_NEAR(ok.steps * ok.riser + 0.5, 96.0, 0.01);
    EXPECT_GE(ok.riser, 4.0);
    EXPECT_LE(ok.riser, 10.0);
    EXPECT_NEAR(ok.steps * ok.depth, ok.run, 1e-4);

    // Ctrl+Z twice: the height, then the completion go; Ctrl+Y twice brings both back.
    ASSERT_TRUE(CloseHints());
    for (int i = 0; i < 2; ++i) {
        screen_.Key("ctrl+z");
        Settle();
    }
    KeepShot("undone-twice");
    EXPECT_LE(stepLines(), 1) << "undone twice, the stair still shows steps";
    for (int i = 0; i < 2; ++i) {
        screen_.Key("ctrl+y");
        Settle();
    }
    KeepShot("redone-twice");
    EXPECT_GE(stepLines(), 5) << "redone twice, the stair shows no steps";
    auto saveByKeys = [&] {
        // The file goes first, so that the one read is the new save.
        std::remove(path.c_str());
        return SaveByKeys(path, false, [](const PlanFile& p) { return p.Count("Stairs") == 1; });
    };
    ASSERT_TRUE(saveByKeys().read);
    {
        SCOPED_TRACE("undone and redone");
        ExpectSameSteps(Load(path), ok);
    }

    // Opened in a new start and saved again.
    ASSERT_TRUE(ExitWithoutSaving());
    ASSERT_TRUE(StartAgain({path}));
    ASSERT_TRUE(WaitForTitle("height-96"));
    Settle();
    KeepShot("reopened");
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(saveByKeys().read);
    {
        SCOPED_TRACE("reopened");
        ExpectSameSteps(Load(path), ok);
    }
    ASSERT_TRUE(ExitWithoutSaving());
}

// In 3D, a stair drawn on a floor shows its flat outline over the floor as soon as it is
// let go; a double click completes it, and along its run the treads' edges cross it as
// dark lines, where the floor showed none before. With the floor selected (it writes its
// measurements into the prompt bar), the stair's Properties from a right click on it are
// given a height its run cannot hold: a box says why the stair kept its height.
TEST_F(StairsE2eTest, AStairDrawnOnAFloorIn3DShowsItsOutlineOverTheFloorThenItsSteps) {
    ASSERT_TRUE(Start());
    const std::string plan = EarlierPlan("walls");
    ASSERT_TRUE(WriteWallAndFloorPlan(plan));
    ASSERT_TRUE(ChooseMenuItem("File", "Open...") && AnswerOpenDialog(plan));
    ASSERT_TRUE(WaitForTitle("walls"));
    const e2e::Region floor = WaitForColour(IsFloorColour);
    ASSERT_GT(floor.count, 400) << "the floor does not show";
    Settle();
    // A stroke up the middle of the floor's lower half, away from the viewer.
    const int x = floor.box.x + floor.box.width / 2;
    const int y0 = floor.box.y + floor.box.height * 7 / 8, y1 = y0 - 220;
    const Rect view = ViewArea();
    // Along the run: the dark lines crossed, and the pixels that show the floor.
    auto along = [&](const e2e::Image& image, bool (*wanted)(const uint8_t*)) {
        int runs = 0, pixels = 0;
        bool inRun = false;
        for (int y = y1 + 10; y <= y0 - 4; ++y) {
            const bool hit = wanted(image.At(x - view.x, y - view.y));
            if (hit && !inRun) ++runs;
            pixels += hit ? 1 : 0;
            inRun = hit;
        }
        return std::make_pair(runs, pixels);
    };
    const e2e::Image before = screen_.Shot(view);
    const int lines = along(before, Dark).first;
    const int floorPixels = along(before, IsFloorColour).second;
    ASSERT_GT(floorPixels, 100) << "the stroke does not run over the floor";
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("Build", "Draw Stairs"));
    screen_.Drag(x, y0, x, y1, 1, 16);
    Settle();
    KeepShot("outline-on-floor-3d");
    EXPECT_LT(along(screen_.Shot(view), IsFloorColour).second, floorPixels / 2)
        << "the stair just drawn shows no outline over the floor";

    ASSERT_TRUE(CloseHints());
    screen_.Click(x, (y0 + y1) / 2);
    screen_.Click(x, (y0 + y1) / 2);
    Settle();
    KeepShot("stair-on-floor-3d");
    EXPECT_GE(along(screen_.Shot(view), Dark).first - lines, 5)
        << "the stair double clicked on the floor shows no steps";

    // A click on the floor beside the stair selects the floor.
    const int ym = (y0 + y1) / 2;
    const e2e::Image complete = screen_.Shot(view);
    int fx = -1;
    for (int xx = x - 60; xx > floor.box.x + 10 && fx < 0; --xx)
        if (IsFloorColour(complete.At(xx - view.x, ym - view.y))) fx = xx - 10;
    ASSERT_GT(fx, 0) << "no floor beside the stair";
    ASSERT_TRUE(CloseHints());
    screen_.Click(fx, ym);
    Settle();
    KeepShot("floor-selected");
    // The stair's Properties, the last item of its menu: 900 high cannot be climbed in
    // steps at most 10 high and 8 deep on this run.
    ASSERT_TRUE(ChooseFromMenuEndAt(x, ym, 0)) << "no menu on a right click on the stair";
    const XWindow dialog = WaitForBox("Kivora Stair Properties");
    ASSERT_TRUE(dialog) << "Properties showed no dialog";
    screen_.Type("900");
    screen_.Key("Return");
    const XWindow refusal = WaitForBox("Staircase Height");
    ASSERT_TRUE(refusal) << "the height refused was not said";
    KeepShot("height-refused");
    ASSERT_TRUE(AnswerWithKey(refusal, "Return"));
    ASSERT_TRUE(screen_.WaitGone(dialog.id, kStepTime)) << "the dialog stayed after OK";
    ASSERT_TRUE(ExitWithoutSaving());
}

// A stair drawn, let go of by a click away from it (which completes it), and Build Support
// Walls from its menu, which puts walls under it as one step: three edits. Three Ctrl+Z
// take them back one at a time, each giving back the plan as it was before that edit, and
// four Ctrl+Y make them again, each giving back the plan as it was after it, the walls
// value for value; the fourth, with nothing left to make again, changes nothing.
TEST_F(StairsE2eTest, SupportWallsBuiltFromTheMenuAreUndoneAndRedoneWhole) {
    ASSERT_TRUE(StartInBlueprint());
    const int cx = ViewX(0.5), cy = ViewY(0.5);

    // The stair and the walls of a plan, the rest (the views, the plan's name) aside, and
    // so are the numbers objects take as they are made and the measures a wall shows as
    // the blueprint last drew it.
    auto building = [](const PlanFile& plan) {
        std::vector<std::string> lines;
        for (const std::string& line : plan.stream)
            if ((line.rfind("/Stairs/", 0) == 0 || line.rfind("/Wall/", 0) == 0) &&
                line.find("/objectId=") == std::string::npos &&
                line.find("Dimension/") == std::string::npos &&
                line.find("/childDim/") == std::string::npos)
                lines.push_back(line);
        return lines;
    };
    // The plan before the edits (named with File > Save As, into the folder the picture
    // makes), then after each of them.
    KeepShot("empty");
    const std::string path = ArtifactPlan("support-walls");
    std::vector<PlanFile> after{SaveAs("support-walls", 0)};
    ASSERT_TRUE(after.back().read);
    auto save = [&](int stairs, int walls) {
        // The file goes first, so that the one read is the new save.
        std::remove(path.c_str());
        return SaveByKeys(path, false, [&](const PlanFile& p) {
            return p.Count("Stairs") == stairs && p.Count("Wall") == walls;
        });
    };

    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("Build", "Draw Stairs"));
    screen_.Drag(cx - 250, cy, cx + 250, cy, 1, 20);
    Settle();
    KeepShot("drawn");
    after.push_back(save(1, 0));
    ASSERT_TRUE(after.back().read) << "the stroke drew no stair";

    ASSERT_TRUE(CloseHints());
    ClickIntoView();
    Settle();
    KeepShot("let-go");
    after.push_back(save(1, 0));
    ASSERT_TRUE(after.back().read);
    ASSERT_NE(building(after[2]), building(after[1])) << "the click away did not let go of the stair";

    // "Build Support Walls", the fourth item of the stair's menu (Hide, Lock and Round
    // Fronts come before it; the detection of drawn rows counts nine).
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseFromMenuAt(cx + 40, cy, 3, 9)) << "no menu on a right click on the stair";
    Settle();
    KeepShot("support-walls");
    after.push_back(save(1, 3));
    ASSERT_TRUE(after.back().read) << "Build Support Walls built no three walls";

    auto expectPlanAfter = [&](size_t edit, const std::string& shot) {
        KeepShot(shot);
        const PlanFile now = save(after[edit].Count("Stairs"), after[edit].Count("Wall"));
        ASSERT_TRUE(now.read) << "not the stairs and walls of the plan after edit " << edit;
        EXPECT_EQ(building(now), building(after[edit]));
    };
    for (size_t edit = after.size() - 1; edit-- > 0;) {
        SCOPED_TRACE("Ctrl+Z back to edit " + std::to_string(edit));
        ASSERT_TRUE(CloseHints());
        screen_.Key("ctrl+z");
        Settle();
        ASSERT_NO_FATAL_FAILURE(expectPlanAfter(edit, "undone-to-" + std::to_string(edit)));
    }
    for (size_t press = 1; press <= after.size(); ++press) {
        const size_t edit = std::min(press, after.size() - 1);
        SCOPED_TRACE("Ctrl+Y " + std::to_string(press) + " times, to edit " +
                     std::to_string(edit));
        ASSERT_TRUE(CloseHints());
        screen_.Key("ctrl+y");
        Settle();
        ASSERT_NO_FATAL_FAILURE(expectPlanAfter(edit, "redone-" + std::to_string(press)));
    }
    ASSERT_TRUE(ExitWithoutSaving());
}

}  // namespace
}  // namespace stairs_e2e_test
