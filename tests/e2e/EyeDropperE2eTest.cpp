#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/E2EScenario.h"
#include "support/PlanStreamCompare.h"

// A person paints what they see through a wall the 3D view cuts away: the eye dropper's
// material and a material dropped from the directory go on the floor under the pointer,
// never on the wall that stands there in the scene but is not drawn.
namespace {

using e2e::Image;
using e2e::PlanFile;
using e2e::Rect;
using e2e::Region;

// The cottage's floor and the inner faces of its walls: a light grey without hue (the
// grass is green, the sky blue, the bricks red).
bool IsFloorGrey(const uint8_t* p) {
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return lo > 120 && hi - lo < 24;
}

// The surface of the floor in a saved plan whose material has this texture
// ("insideSurface", "edgeSurface", ...); empty when none has it.
std::string FloorSurfaceWith(const PlanFile& plan, const std::string& texture) {
    const std::string head = "/Floor/", tail = "/Material/TextureURL=" + texture;
    for (const std::string& line : plan.stream)
        if (line.size() > head.size() + tail.size() && !line.compare(0, head.size(), head) &&
            !line.compare(line.size() - tail.size(), tail.size(), tail))
            return line.substr(head.size(), line.find('/', head.size()) - head.size());
    return {};
}

class EyeDropperE2eTest : public e2e::Scenario {
protected:
    // Builds the cottage of the directory's first wizard button.
    bool BuildCottage() {
        Image before;
        if (!ClickCottage(&before)) return false;
        return screen_.WaitForChange(ViewArea(), before, kStepTime) && WaitForRunningView() &&
               Handled() && CloseHints();
    }

    // The view without its drawn bars at the top and the bottom.
    Rect Inside() const {
        const Rect view = ViewArea();
        return Rect{view.x, view.y + 40, view.width, view.height - 80};
    }

    // A point of the floor just inside its front edge, as the view shows it in the column
    // `share` of the way across: above the grass in front of the house, the lowest floor
    // there. False when the column shows no floor above grass.
    bool NearFrontEdge(double share, int* x, int* y) {
        const Rect inside = Inside();
        const Image shot = screen_.Shot(inside);
        const int column = static_cast<int>(shot.width * share);
        int run = 0;
        for (int row = shot.height - 1; row >= 0; --row) {
            if (!IsFloorGrey(shot.At(column, row))) {
                run = 0;
                continue;
            }
            // Five floor pixels in a row, the lowest on the edge: the fifth lies just
            // inside it.
            if (++run < 5) continue;
            *x = inside.x + column;
            *y = inside.y + row;
            return true;
        }
        return false;
    }

    // Saves the plan as `name`; answers it read back once its floor has the texture
    // (the last reading when it never does).
    PlanFile SaveWithFloor(const std::string& name, const std::string& texture) {
        const PlanFile saved = SaveAsPlan(
            Plan(name), [&](const PlanFile& p) { return !FloorSurfaceWith(p, texture).empty(); });
        EXPECT_TRUE(saved.read) << name << " was not saved";
        return saved;
    }
};

// The cottage without its roof, seen from low in front: the view cuts away the front wall
// and shows the floor behind it. A material taken with the eye dropper from a wall that
// shows, then put down on the floor close to its front edge (where the cut-away wall
// stands in the scene), goes on the floor; so does a material dragged there from the
// directory. No wall changes.
TEST_F(EyeDropperE2eTest, WhatAPersonPaintsThroughACutAwayWallGoesOnTheFloorNotTheWall) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(BuildCottage()) << "no house to start from";
    ClickIntoView();
    ASSERT_TRUE(Handled());
    screen_.Key("r");
    ASSERT_TRUE(Handled());
    // An orbit about the middle of the view down towards the ground, until the front wall
    // stands between the eye and the house.
    const int cx = ViewX(0.5), cy = ViewY(0.5);
    screen_.MoveTo(cx, cy);
    screen_.Key("o");
    ASSERT_TRUE(Handled());
    screen_.Press();
    for (int i = 1; i <= 12; ++i) {
        screen_.MoveTo(cx, cy + 5 * i);
        ASSERT_TRUE(Handled());
    }
    screen_.Release();
    ASSERT_TRUE(Handled());
    KeepShot("front-wall-cut-away");

    // The floor's front edge shows where the front wall stands: the wall is cut away.
    int fx = 0, fy = 0;
    ASSERT_TRUE(NearFrontEdge(0.3, &fx, &fy)) << "no floor shows in front";
    // The side wall that shows, brick on the right, takes a paint no wall has yet: the
    // cottage's walls are brick outside, and brick put on the hidden wall would leave its
    // keys as they were.
    const Rect inside = Inside();
    const Image bricks = screen_.Shot(inside);
    const Region side = e2e::FindRegion(bricks, [&](int x, int y) {
        return x > bricks.width / 2 && e2e::IsBrick(bricks.At(x, y));
    });
    ASSERT_GT(side.count, 400) << "no wall shows beside the floor";
    const int wx = inside.x + side.x, wy = inside.y + side.y;
    ASSERT_TRUE(DragFromPane("sagepaint.png", wx, wy));
    ASSERT_TRUE(CloseHints());
    const std::string site = "http://" + ContentSite().Address() + "/catalogue/textures/";
    const std::string sage = site + "sage.png", marble = site + "marble.png";
    const PlanFile before = SaveAsPlan(
        Plan("before"), [&](const PlanFile& p) { return e2e::Holds(p, "TextureURL=" + sage); });
    ASSERT_TRUE(e2e::Holds(before, "TextureURL=" + sage)) << "the side wall took no paint";
    ASSERT_EQ(FloorSurfaceWith(before, sage), "");
    const std::vector<std::string> walls = plan_stream::Elements(Plan("before"), {"Wall"});

    // The eye dropper (C) takes the paint from the side wall and puts it down near the
    // floor's front edge.
    screen_.MoveTo(wx, wy);
    screen_.Key("c");
    ASSERT_TRUE(Handled());
    screen_.Click(wx, wy);
    ASSERT_TRUE(Handled());
    screen_.Click(fx, fy);
    ASSERT_TRUE(Handled());
    KeepShot("eye-dropper");
    const std::string painted = FloorSurfaceWith(SaveWithFloor("eye-dropper", sage), sage);
    EXPECT_TRUE(painted == "insideSurface" || painted == "edgeSurface")
        << "the floor's top or edge did not take the paint (" << painted << ")";
    plan_stream::ExpectSame(plan_stream::Elements(Plan("eye-dropper"), {"Wall"}), walls);

    // Marble (not brick, for the same reason) dragged out of the directory to the same
    // spot.
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(DragFromPane("marble.png", fx, fy));
    KeepShot("marble");
    const std::string covered = FloorSurfaceWith(SaveWithFloor("marble", marble), marble);
    EXPECT_TRUE(covered == "insideSurface" || covered == "edgeSurface")
        << "the floor's top or edge did not take the marble (" << covered << ")";
    plan_stream::ExpectSame(plan_stream::Elements(Plan("marble"), {"Wall"}), walls);

    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ExitWithoutSaving());
}

}  // namespace
