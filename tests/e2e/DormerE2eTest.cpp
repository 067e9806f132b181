#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "building/Roof.h"
#include "render/Material.h"
#include "support/E2EScenario.h"
#include "support/WallFixtures.h"

// A person draws a dormer on a roof slope, and copies a roof's material to a wall with the
// eye dropper: each through the real program and the X server only, judged by the screen
// and the plans the program saved.
namespace dormer_e2e_test {
namespace {

using e2e::FindColour;
using e2e::FindRegion;
using e2e::Holds;
using e2e::Image;
using e2e::IsBrick;
using e2e::IsWallColour;
using e2e::Ms;
using e2e::PlanFile;
using e2e::Rect;
using e2e::Region;

// The plan's roof is plain bright green (its wall magenta: e2e::IsWallColour), purer and
// brighter than any patch of the grass around it.
bool IsRoofColour(const uint8_t* p) {
    return p[1] > 150 && p[1] > p[0] + 80 && p[1] > p[2] + 80;
}

// The grass of the ground under the roof, seen through an open dormer: greens, lighter
// and darker in patches, none as bright and pure as the roof's.
bool IsGround(const uint8_t* p) {
    return p[1] + 10 >= p[0] && p[1] > p[2] + 25 && !IsRoofColour(p);
}

// A selected slab's corner handles: see-through red, brown over the grass (the dormer's
// own handles are blue, and its bricks are not looked for there).
bool IsHandleRed(const uint8_t* p) {
    return p[0] > 60 && p[0] > p[1] + 35 && p[0] > p[2] + 50 && p[1] < 90;
}

// The wall that stands up through the roof in the plan with a storey on the roof: plain
// blue.
bool IsStoreyWallColour(const uint8_t* p) {
    return p[2] > 140 && p[2] > p[0] + 80 && p[2] > p[1] + 80;
}

bool Differs(const Image& a, const Image& b, int x, int y, int least = 60) {
    const uint8_t* p = a.At(x, y);
    const uint8_t* q = b.At(x, y);
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > least;
}

// The entries of a plan that hold all of these texts.
std::vector<std::string> Lines(const PlanFile& plan, const std::vector<std::string>& texts) {
    std::vector<std::string> found;
    for (const std::string& line : plan.stream)
        if (std::all_of(texts.begin(), texts.end(),
                        [&](const std::string& t) { return line.find(t) != std::string::npos; }))
            found.push_back(line);
    return found;
}

class DormerE2eTest : public e2e::Scenario {
protected:
    // The plan a person made before: the program's own empty plan (its lights, views and
    // settings) with a free roof plane, plain green, rising away from the first view's
    // eye, and a magenta wall before it, made by the editor's own objects. With
    // `storeyWall` a blue wall of a storey built on the roof stands up through the slope,
    // up its right side.
    std::string WriteRoofPlan(const std::string& name, bool storeyWall = false) {
        const std::string path = EarlierPlan(name);
        const bool written = WriteEarlierPlan(path, [storeyWall](WallScene& s) {
            // The slope rises away from the first view's eye (which looks from +x, -z
            // towards the origin), so that a dormer's front faces it.
            const double turn = 57.0 * 3.14159265358979 / 180.0;
            auto turned = [turn](double x, double y, double z) {
                return Vector(x * std::cos(turn) - z * std::sin(turn), y,
                              x * std::sin(turn) + z * std::cos(turn));
            };
            // A low wall stands before the eave, facing the eye too.
            Wall* wall = s.Add(turned(-120, 0, -150), turned(120, 0, -150), 40.0, 8.0);
            wall->SetColor(1.0, 0.0, 1.0, 1.0);
            auto* roof = new Roof(false);
            auto on = [&](double x, double z) { return turned(x, 60.0 + (z + 60.0) * 2.0 / 3.0, z); };
            const Vector nodes[4] = {on(-180, -60), on(180, -60), on(180, 120), on(-180, 120)};
            for (int i = 0; i < 4; ++i) roof->GetOutline().InsertPoint(nodes[i], i, false);
            roof->GetOutline().ComputeNormal();
            roof->AllocateRoofArrays();
            for (int id : {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface,
                           BaseSlab::kEdgeSurface})
                if (Part* part = roof->GetSurface(id); part && part->material)
                    part->material->SetTextureURL("", true);
            roof->SetColor(0.1, 0.8, 0.1, 1.0);
            s.control.scene.Append(roof);
            if (!storeyWall) return std::vector<UndoableObject*>{wall, roof};
            Wall* storey = s.Add(turned(100, 40, -20), turned(100, 40, 130), 200.0, 8.0);
            storey->SetColor(0.0, 0.0, 1.0, 1.0);
            return std::vector<UndoableObject*>{wall, roof, storey};
        });
        return written ? path : std::string();
    }

    // Opens the plan with File > Open and waits until its load has ended and its roof is
    // drawn; answers where the roof shows (screen coordinates). What the view shows while
    // the plan loads (the wait screen, the scene before the plan's own view) is no place
    // to look for it.
    Region OpenRoofPlan(const std::string& path, const std::string& title) {
        Region roof;
        if (!ChooseMenuItem("File", "Open...") || !AnswerOpenDialog(path)) return roof;
        if (!WaitForOpenedPlan(title)) return roof;
        roof = WaitForColour(IsRoofColour);
        return roof;
    }

    PlanFile SaveAs(const std::string& name, const std::function<bool(const PlanFile&)>& wanted) {
        return SaveAsPlan(Plan(name), wanted);
    }
};

// Build > Roofs > Draw Dormer and a drag on the roof's slope draw a dormer there: a hole
// in the roof with three brick walls standing around it and nothing over them, so that
// the ground under the roof shows through it (the person roofs it with the roof tools).
// The saved plan holds the dormer with its three walls, and neither a window nor a roof
// of its own.
TEST_F(DormerE2eTest, ADormerDrawnOnASlopeIsAHoleWithThreeWalls) {
    ASSERT_TRUE(Start());
    const std::string plan = WriteRoofPlan("slope");
    ASSERT_FALSE(plan.empty());
    const Region roof = OpenRoofPlan(plan, "slope");
    ASSERT_GT(roof.count, 400) << "the roof does not show";
    KeepShot("roof");
    ASSERT_TRUE(Handled());
    const Image before = screen_.Shot(ViewArea());

    // A drag across the middle of the slope, a fifth of the roof's width and height.
    ASSERT_TRUE(ChooseMenuItem("Build", "Roofs", "Draw Dormer"));
    const int dx = roof.box.width / 10, dy = roof.box.height / 10;
    screen_.MoveTo(roof.x - dx, roof.y - dy);
    screen_.Drag(roof.x - dx, roof.y - dy, roof.x + dx, roof.y + dy, 1, 16);
    // The dormer cuts into the roof (its opening, and the roof selected around it).
    ASSERT_TRUE(screen_.WaitForChange(ViewArea(), before, kStepTime)) << "the drag drew nothing";
    ASSERT_TRUE(Handled());
    KeepShot("dormer drawn");
    const Image drawn = screen_.Shot(ViewArea());
    // Esc ends the drawing, a click on the ground beside the roof leaves the roof.
    screen_.Key("Escape");
    screen_.MoveTo(ViewX(0.92), ViewY(0.92));
    screen_.Click(ViewX(0.92), ViewY(0.92));
    ASSERT_TRUE(screen_.WaitForChange(ViewArea(), drawn, kStepTime)) << "the roof stays selected";
    ASSERT_TRUE(Handled());
    KeepShot("dormer");
    const Image after = screen_.Shot(ViewArea());

    // What changed lies about where the drag was: brick walls, and in its upper half the
    // ground, seen through the opening between them where the roof's green was (a roof
    // over the walls would show there, and the ground at most through a window below).
    const Rect view = ViewArea();
    const Region changed = FindRegion(after, [&](int x, int y) { return Differs(before, after, x, y); });
    ASSERT_GT(changed.count, 200) << "no dormer shows";
    EXPECT_LT(std::abs(view.x + changed.x - roof.x), roof.box.width / 4);
    EXPECT_LT(std::abs(view.y + changed.y - roof.y), roof.box.height / 3);
    const Region bricks = FindRegion(after, [&](int x, int y) {
        return Differs(before, after, x, y) && IsBrick(after.At(x, y));
    });
    EXPECT_GT(bricks.count, changed.count / 5) << "the dormer has no walls";
    const int middle = changed.box.y + changed.box.height / 2;
    const Region ground = FindRegion(after, [&](int x, int y) {
        return y < middle && IsRoofColour(before.At(x, y)) && IsGround(after.At(x, y));
    });
    EXPECT_GT(ground.count, changed.count / 10) << "the dormer is covered";

    // The saved plan: the dormer in the roof with its walls, no window and no roof of its
    // own.
    const PlanFile saved = SaveAs("dormer", [](const PlanFile& p) { return Holds(p, "dormer=yes"); });
    ASSERT_TRUE(Holds(saved, "dormer=yes")) << "no dormer in the saved plan";
    for (const char* wall : {"/wall0/Wall/", "/wall1/Wall/", "/wall2/Wall/"})
        EXPECT_TRUE(Holds(saved, wall)) << wall;
    EXPECT_TRUE(Lines(saved, {"/ParametricWindow/"}).empty()) << "a window in the saved plan";
    EXPECT_TRUE(Lines(saved, {"/roofSurface/"}).empty()) << "a dormer roof in the saved plan";
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// What a drawing leaves selected: the release hands over to the roof editor with the roof
// selected (its corner handles show), and the dormer, left by that, has put up its walls
// at once; Esc and a click on bare ground then leave nothing selected and the dormer
// standing.
TEST_F(DormerE2eTest, TheDrawingEndsWithTheRoofSelectedAndTheDormerStanding) {
    ASSERT_TRUE(Start());
    const std::string plan = WriteRoofPlan("selection");
    ASSERT_FALSE(plan.empty());
    const Region roof = OpenRoofPlan(plan, "selection");
    ASSERT_GT(roof.count, 400) << "the roof does not show";
    ASSERT_TRUE(Handled());
    const Image before = screen_.Shot(ViewArea());
    const Rect view = ViewArea();
    // The dormer stands about the drag's middle; the roof's handles lie well away from it.
    const int cx = roof.x - view.x, cy = roof.y - view.y;
    auto nearDormer = [&](int x, int y) {
        return std::abs(x - cx) < roof.box.width / 4 && std::abs(y - cy) < roof.box.height / 3;
    };
    auto wallsShow = [&](const Image& shot) {
        return FindRegion(shot, [&](int x, int y) {
                   return nearDormer(x, y) && Differs(before, shot, x, y) &&
                          IsBrick(shot.At(x, y));
               }).count > 100;
    };
    // The roof's handles stand on its corners and edges, within a few pixels of where its
    // green shows (the bars drawn at the view's top carry reds of their own).
    const Rect aroundRoof{roof.box.x - view.x - 20, roof.box.y - view.y - 20,
                          roof.box.width + 40, roof.box.height + 40};
    auto handles = [&](const Image& shot) {
        return FindRegion(shot, [&](int x, int y) {
                   return aroundRoof.Contains(x, y) && !nearDormer(x, y) &&
                          IsHandleRed(shot.At(x, y));
               }).count;
    };
    ASSERT_EQ(handles(before), 0) << "the roof shows handles before anything was done";

    ASSERT_TRUE(ChooseMenuItem("Build", "Roofs", "Draw Dormer"));
    const int dx = roof.box.width / 10, dy = roof.box.height / 10;
    screen_.MoveTo(roof.x - dx, roof.y - dy);
    screen_.Drag(roof.x - dx, roof.y - dy, roof.x + dx, roof.y + dy, 1, 16);
    Image drawn;
    const bool handedOver = e2e::WaitUntil(
        [&] {
            drawn = screen_.Shot(ViewArea());
            return wallsShow(drawn) && handles(drawn) > 40;
        },
        kStepTime, Ms(250));
    KeepShot("roof selected");
    EXPECT_TRUE(wallsShow(drawn)) << "the dormer did not put up its walls";
    EXPECT_GT(handles(drawn), 40) << "the roof is not selected after the drawing";
    ASSERT_TRUE(handedOver);

    screen_.Key("Escape");
    screen_.MoveTo(ViewX(0.92), ViewY(0.92));
    screen_.Click(ViewX(0.92), ViewY(0.92));
    Image left;
    EXPECT_TRUE(e2e::WaitUntil(
        [&] {
            left = screen_.Shot(ViewArea());
            return handles(left) == 0;
        },
        kStepTime, Ms(250)))
        << "the roof stays selected";
    KeepShot("nothing selected");
    EXPECT_TRUE(wallsShow(left)) << "the dormer went with the selection";
    EXPECT_TRUE(ExitWithoutSaving());
}

// The catalogue's window dragged from the directory onto the slope right beside a wall
// that stands up through the roof (the wall of a storey built on it) is refused: there it
// would stand in the wall. Dragged onto the open middle of the slope, it goes in. The saved
// plan holds that one window.
TEST_F(DormerE2eTest, AWindowGoesIntoTheSlopeButNotWhereAWallStandsUpThroughIt) {
    ASSERT_TRUE(Start());
    const std::string plan = WriteRoofPlan("storey", true);
    ASSERT_FALSE(plan.empty());
    const Region roof = OpenRoofPlan(plan, "storey");
    ASSERT_GT(roof.count, 400) << "the roof does not show";
    const Rect view = ViewArea();
    const Rect around{roof.box.x - view.x - 40, roof.box.y - view.y - 80, roof.box.width + 80,
                      roof.box.height + 120};
    const Image shown = screen_.Shot(view);
    const Region storey = FindRegion(shown, [&](int x, int y) {
        return around.Contains(x, y) && IsStoreyWallColour(shown.At(x, y));
    });
    KeepShot("roof and storey wall");
    ASSERT_GT(storey.count, 200) << "the wall through the roof does not show";
    // Where the wall meets the slope: the lowest row of the wall with the roof's green just
    // left of it; the window is dropped a few pixels into the green there.
    int besideX = -1, besideY = -1;
    for (int y = storey.box.y + storey.box.height - 1; y >= storey.box.y && besideX < 0; --y) {
        int left = -1;
        for (int x = storey.box.x; x < storey.box.x + storey.box.width && left < 0; ++x)
            if (IsStoreyWallColour(shown.At(x, y))) left = x;
        if (left >= 8 && IsRoofColour(shown.At(left - 3, y)) && IsRoofColour(shown.At(left - 8, y))) {
            besideX = left - 5;
            besideY = y - 6;
        }
    }
    ASSERT_GE(besideX, 0) << "the roof shows nowhere beside the wall";

    ASSERT_TRUE(DragFromPane("window.png", view.x + besideX, view.y + besideY));
    ASSERT_TRUE(Handled());
    KeepShot("window beside the wall");
    ASSERT_TRUE(DragFromPane("window.png", roof.x, roof.y));
    ASSERT_TRUE(Handled());
    KeepShot("window in the middle");

    const PlanFile saved = SaveAs("storey-window", [](const PlanFile& p) {
        return Holds(p, "inslabtype=window");
    });
    EXPECT_EQ(Lines(saved, {"inslabtype=window"}).size(), 1u)
        << "the windows in the saved plan: one of them stands in the wall";
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// Edit > Copy Color and Material, a click on the roof and a click on the wall: the wall
// turns the roof's green, on the screen and in the saved plan.
TEST_F(DormerE2eTest, TheEyeDropperCopiesTheRoofsMaterialToAWall) {
    ASSERT_TRUE(Start());
    const std::string plan = WriteRoofPlan("dropper");
    ASSERT_FALSE(plan.empty());
    const Region roof = OpenRoofPlan(plan, "dropper");
    ASSERT_GT(roof.count, 400) << "the roof does not show";
    const Region wall = WaitForColour(IsWallColour);
    ASSERT_GT(wall.count, 400) << "the wall does not show";
    KeepShot("roof and wall");

    ASSERT_TRUE(ChooseMenuItem("Edit", "Copy Color and Material"));
    screen_.MoveTo(roof.x, roof.y);
    screen_.Click(roof.x, roof.y);
    screen_.MoveTo(wall.x, wall.y);
    screen_.Click(wall.x, wall.y);
    EXPECT_TRUE(e2e::WaitUntil(
        [&] { return FindColour(screen_.Shot(ViewArea()), IsWallColour).count < wall.count / 4; },
        kStepTime, Ms(250)))
        << "the wall kept its colour";
    KeepShot("wall painted");

    const PlanFile saved = SaveAs("dropped", [](const PlanFile& p) {
        return !Lines(p, {"/Wall/", "Material/Color/Green=0.8"}).empty();
    });
    EXPECT_FALSE(Lines(saved, {"/Wall/", "Material/Color/Green=0.8"}).empty())
        << "no wall face has the roof's material";
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

}  // namespace
}  // namespace dormer_e2e_test
