#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/E2EScenario.h"

// The sun in a person's hands: lifted by its top handle or turned by its side handles,
// and each taken back with Ctrl+Z, box and light alike.
namespace sun_turn_e2e_test {
namespace {

using e2e::Ms;
using e2e::NoKeyRepeat;
using e2e::Rect;

// The pixels where the second shot of the view shows a clearly redder (channel 0) or
// greener (channel 1) colour than the first: a handle's half see-through ball, whatever
// ground lies behind it (the ball adds its colour and takes away the other).
std::vector<std::pair<int, int>> TurnedTo(const e2e::Image& before, const e2e::Image& after,
                                          int channel) {
    const int other = channel == 0 ? 1 : 0;
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < after.height && y < before.height; ++y)
        for (int x = 0; x < after.width && x < before.width; ++x) {
            const uint8_t* now = after.At(x, y);
            const uint8_t* then = before.At(x, y);
            const int gained = now[channel] - then[channel], lost = now[other] - then[other];
            if (gained - lost > 30 && lost < -30) found.emplace_back(x, y);
        }
    return found;
}

// The middle of the pixels within `reach` of the one of them farthest from (cx, cy): the
// end of a handle's line, its ball.
std::pair<int, int> FarthestBlob(const std::vector<std::pair<int, int>>& pixels, int cx, int cy,
                                 int reach) {
    std::pair<int, int> far{cx, cy};
    long best = -1;
    for (const auto& [x, y] : pixels) {
        const long d = long(x - cx) * (x - cx) + long(y - cy) * (y - cy);
        if (d > best) best = d, far = {x, y};
    }
    long sx = 0, sy = 0, n = 0;
    for (const auto& [x, y] : pixels)
        if (std::abs(x - far.first) <= reach && std::abs(y - far.second) <= reach) sx += x, sy += y, ++n;
    return n ? std::pair<int, int>{int(sx / n), int(sy / n)} : far;
}

class SunTurnE2eTest : public e2e::Scenario {
protected:
    // Waits until the view shows something else than `before` and holds still. What
    // changes here is small: the sun's box and its handles.
    e2e::Image AfterChange(const e2e::Image& before) {
        screen_.WaitForChange(ViewArea(), before, kStepTime, 0.0001);
        Settle();
        return screen_.Shot(ViewArea());
    }
};

TEST_F(SunTurnE2eTest, LiftingOrTurningTheSunIsTakenBackWholeByCtrlZ) {
    const NoKeyRepeat noRepeat;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    const Rect view = ViewArea();
    // A chair left of the sun: its sides show where the sun shines from.
    const int chairX = ViewX(0.3), chairY = ViewY(0.55);
    ASSERT_TRUE(DragFromPane("chair.png", chairX, chairY));
    // A click beside it lets go of the chair.
    const e2e::Image dropped = screen_.Shot(view);
    ClickIntoView();
    AfterChange(dropped);

    // The sun's box by the origin: what Ctrl+F (light boxes) hides and shows again.
    const e2e::Image shown = screen_.Shot(view);
    screen_.MoveTo(view.x + view.width - 20, view.y + 40);
    screen_.Key("ctrl+f");
    const e2e::Image hidden = AfterChange(shown);
    screen_.Key("ctrl+f");
    const e2e::Image plain = AfterChange(hidden);
    int sx = 0, sy = 0;
    ASSERT_TRUE(ChangedSpot(hidden, plain, &sx, &sy, 20)) << "no sun shows";

    screen_.Click(sx, sy);
    screen_.MoveTo(view.x + view.width - 20, view.y + 40);
    const e2e::Image selected = AfterChange(plain);
    KeepShot("sun-selected");
    const std::vector<std::pair<int, int>> pink = TurnedTo(plain, selected, 0);
    const std::vector<std::pair<int, int>> green = TurnedTo(plain, selected, 1);
    ASSERT_GT(pink.size(), 10u) << "no lift handle on the selected sun";
    ASSERT_GT(green.size(), 10u) << "no turning handles on the selected sun";
    const int boxX = sx - view.x, boxY = sy - view.y;
    const auto [lx, ly] = FarthestBlob(pink, boxX, boxY, 4);
    const auto [tx, ty] = FarthestBlob(green, boxX, boxY, 4);
    // Ground away from the sun and the chair, and the chair.
    const Rect ground{view.width - 140, view.height - 120, 100, 60};
    const Rect chair{chairX - view.x - 40, chairY - view.y - 60, 80, 90};

    struct Drag {
        const char* name;
        std::vector<std::pair<int, int>> path;
        // Whether the light changes: a lift moves the box only.
        bool lights;
    };
    std::vector<Drag> drags;
    drags.push_back({"lift", {}, false});
    for (int i = 0; i <= 10; ++i) drags.back().path.emplace_back(lx, ly - 6 * i);
    drags.push_back({"turn", {}, true});
    // A quarter turn about the box, the handle's way round.
    const double r = std::hypot(tx - boxX, ty - boxY);
    const double start = std::atan2(ty - boxY, tx - boxX);
    for (int i = 0; i <= 12; ++i) {
        const double a = start - i * 0.13;
        drags.back().path.emplace_back(boxX + int(r * std::cos(a)), boxY + int(r * std::sin(a)));
    }

    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        screen_.MoveTo(view.x + d.path[0].first, view.y + d.path[0].second);
        screen_.Press();
        for (const auto& [x, y] : d.path) screen_.MoveTo(view.x + x, view.y + y);
        screen_.Release();
        screen_.MoveTo(view.x + view.width - 20, view.y + 40);
        const e2e::Image dragged = AfterChange(selected);
        KeepShot(std::string("sun-") + d.name);
        EXPECT_GT(dragged.Difference(selected), 0.0005) << "the drag changed nothing";
        EXPECT_EQ(dragged.Crop(ground).Difference(selected.Crop(ground), 8), 0.0)
            << "the ground's light changed";
        if (d.lights)
            EXPECT_GT(dragged.Crop(chair).Difference(selected.Crop(chair), 8), 0.003)
                << "the chair's sides did not follow the turned sun";
        else
            EXPECT_EQ(dragged.Crop(chair).Difference(selected.Crop(chair), 8), 0.0)
                << "lifting the sun's box changed its light";

        screen_.Key("ctrl+z");
        const e2e::Image undone = AfterChange(dragged);
        KeepShot(std::string("sun-") + d.name + "-undone");
        EXPECT_EQ(undone.Difference(selected, 8), 0.0) << "Ctrl+Z did not take the drag back whole";
    }
    EXPECT_TRUE(ExitWithoutSaving());
}

}  // namespace
}  // namespace sun_turn_e2e_test
