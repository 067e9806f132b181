#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/E2EScenario.h"

// What the view shows a person: the roof after a look from overhead, a text placed in
// the Blueprint, the storey the work grid stands on, the map window and the light boxes
// beside it, and a selected chair after an orbit behind a wall.
namespace {

using e2e::Image;
using e2e::Ms;
using e2e::Rect;
using e2e::XWindow;

// The box around the pixels in which two pictures of one size differ.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool Empty() const { return x1 < 0; }
    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
};

Box Changed(const Image& before, const Image& after) {
    Box box;
    if (before.width != after.width || before.height != after.height) return box;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            const uint8_t* a = before.At(x, y);
            const uint8_t* b = after.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 60) continue;
            box.x0 = std::min(box.x0, x);
            box.y0 = std::min(box.y0, y);
            box.x1 = std::max(box.x1, x);
            box.y1 = std::max(box.y1, y);
        }
    return box;
}

class ViewE2eTest : public e2e::Scenario {
protected:
    // The view without its drawn bars at the top and the bottom.
    Rect Inside() const {
        const Rect view = ViewArea();
        return Rect{view.x, view.y + 40, view.width, view.height - 80};
    }
    // Builds the cottage of the directory's first wizard button (the wizards stand
    // last in the pane).
    bool BuildCottage() {
        Image before;
        if (!ClickCottage(&before)) {
            ADD_FAILURE() << "the directory shows no wizards";
            return false;
        }
        if (!screen_.WaitForChange(ViewArea(), before, kStepTime)) {
            ADD_FAILURE() << "no house is built";
            return false;
        }
        return WaitForRunningView() && Handled() && CloseHints();
    }
    bool Exit() { return CloseHints() && ExitWithoutSaving(); }
};

// Overhead and back: the roof stands where it stood.
TEST_F(ViewE2eTest, TheRoofShowsAgainAfterTheOverheadView) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(BuildCottage());
    const Rect inside = Inside();
    const Image roofed = screen_.Shot(inside);
    KeepShot("cottage");

    ASSERT_TRUE(ChooseMenuItem("View", "Overhead"));
    ASSERT_TRUE(screen_.WaitForChange(inside, roofed, kStepTime)) << "the view stays";
    ASSERT_TRUE(Handled());
    KeepShot("overhead");

    ASSERT_TRUE(ChooseMenuItem("View", "3D Perspective"));
    double difference = 1.0;
    const bool back = e2e::WaitUntil(
        [&] {
            difference = screen_.Shot(inside).Difference(roofed);
            return difference < 0.02;
        },
        kStepTime);
    KeepShot("back-in-3d");
    EXPECT_TRUE(back) << "the 3D view differs from before in " << difference * 100
                      << "% of its pixels: the roof is missing";
    EXPECT_TRUE(Exit());
}

// A text placed in the Blueprint reads left to right from where it was placed.
TEST_F(ViewE2eTest, ATextPlacedInTheBlueprintReadsLeftToRight) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    const Rect inside = Inside();
    const Image perspective = screen_.Shot(inside);
    ASSERT_TRUE(ChooseMenuItem("View", "Blueprint"));
    ASSERT_TRUE(screen_.WaitForChange(inside, perspective, kStepTime));
    ASSERT_TRUE(Handled());
    const Image bare = screen_.Shot(inside);

    ASSERT_TRUE(ChooseMenuItem("Build", "Insert Text"));
    const int x = ViewX(0.4), y = ViewY(0.5);
    screen_.MoveTo(x, y);
    screen_.Click(x, y);
    ASSERT_TRUE(EnterTextWords("Porch Swing"));
    // Away from the text, so that no highlight lies over it.
    screen_.MoveTo(ViewX(0.9), ViewY(0.9));
    ASSERT_TRUE(Handled());
    KeepShot("text");
    const Box text = Changed(bare, screen_.Shot(inside));
    ASSERT_FALSE(text.Empty()) << "the text does not show";
    EXPECT_GT(text.Width(), 2 * text.Height())
        << "the text stands " << text.Width() << " wide and " << text.Height() << " high";
    // It runs to the right of the click (its frame reaches a little to the left).
    const int clickX = x - inside.x, clickY = y - inside.y;
    EXPECT_GT(text.x1, clickX + text.Width() / 2);
    EXPECT_GT(text.x0, clickX - text.Width() / 4);
    EXPECT_LT(text.y0, clickY) << "the text hangs below the click";
    EXPECT_TRUE(Exit());
}

// What another window over the view hid shows again as soon as that window goes: once
// the program says it has handled everything, nothing of another program's window that
// came and went (as a menu or a box does) is left on the view where it stood.
TEST_F(ViewE2eTest, NothingOfAWindowThatStoodOverTheViewStaysWhenItGoes) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(Handled());
    const Rect inside = Inside();
    const Image before = screen_.Shot(inside);
    KeepShot("started");
    const Rect middle{ViewX(0.3), ViewY(0.3), ViewX(0.7) - ViewX(0.3), ViewY(0.7) - ViewY(0.3)};
    for (int time = 0; time < 3; ++time) {
        ASSERT_TRUE(screen_.CoverAMoment(middle, kStepTime)) << "no window showed over the view";
        ASSERT_TRUE(Handled());
        const Box left = Changed(before, screen_.Shot(inside));
        if (!left.Empty()) KeepShot("left-behind");
        EXPECT_TRUE(left.Empty()) << "the view shows what is not there (time " << time
                                  << "): " << left.Width() << " x " << left.Height()
                                  << " pixels at " << left.x0 << ", " << left.y0;
    }
    EXPECT_TRUE(Exit());
}

// The map's navigator panel: its light face, and the red of the camera's marker.
bool IsNavigatorFace(const uint8_t* p) {
    return std::abs(p[0] - 230) < 12 && std::abs(p[1] - 230) < 12 && std::abs(p[2] - 204) < 12;
}
bool IsMarkerRed(const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }

// The directory's "Map Window" button opens the map beside the editor, and closes it. The
// first view's eye shows over the map's navigator in its lower right corner: the camera's
// marker shows there, over the buttons, and dragged from there toward the map's middle it
// takes the 3D view's camera along.
TEST_F(ViewE2eTest, TheDirectoryOpensAndClosesTheMapWindow) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(screen_.WaitForStill(PaneArea(), kStepTime));
    const Rect pane = PaneArea();
    // Under the pane's title and its line of help.
    const std::vector<std::pair<int, int>> bands = e2e::InkBands(screen_.Shot(pane));
    ASSERT_GE(bands.size(), 3u);
    const int buttonY = pane.y + (bands[2].first + bands[2].second) / 2;
    screen_.Click(pane.CenterX(), buttonY);
    const XWindow map = WaitForWindow("     Map Window");
    ASSERT_TRUE(map) << "no map window showed";
    ASSERT_TRUE(Handled(map));
    KeepShot("map");
    // The plan from above, with the red marker of the 3D view's camera on it.
    EXPECT_TRUE(e2e::WaitUntil([&] { return screen_.Shot(map.area).Share(255, 0, 0, 60) > 0.0005; },
                               kStepTime))
        << "the map shows no camera marker";

    // The marker where it lies over the navigator: the thickest of its red there (its
    // disc, at the eye, rather than its arrow or its line of sight).
    const Image shown = screen_.Shot(map.area);
    const e2e::Region face = e2e::FindColour(shown, IsNavigatorFace);
    ASSERT_GT(face.count, 500) << "the map shows no navigator";
    auto redOverFace = [&](const Image& shot) {
        return e2e::FindRegion(shot, [&](int x, int y) {
            return face.box.Contains(x, y) && IsMarkerRed(shot.At(x, y));
        });
    };
    const e2e::Region over = redOverFace(shown);
    ASSERT_GT(over.count, 15) << "the marker does not show over the navigator";
    int pressX = -1, pressY = -1, most = 0;
    for (int y = face.box.y; y < face.box.y + face.box.height; ++y)
        for (int x = face.box.x; x < face.box.x + face.box.width; ++x) {
            if (!IsMarkerRed(shown.At(x, y))) continue;
            int near = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    near += x + dx >= 0 && x + dx < shown.width && y + dy >= 0 &&
                            y + dy < shown.height && IsMarkerRed(shown.At(x + dx, y + dy));
            if (near > most) {
                most = near;
                pressX = x;
                pressY = y;
            }
        }
    const Rect inside = Inside();
    const Image view = screen_.Shot(inside);
    const int toX = map.area.x + map.area.width / 3, toY = map.area.y + map.area.height / 3;
    screen_.MoveTo(map.area.x + pressX, map.area.y + pressY);
    screen_.Drag(map.area.x + pressX, map.area.y + pressY, toX, toY, 1, 12);
    ASSERT_TRUE(Handled(map));
    KeepShot("marker-dragged");
    EXPECT_LT(redOverFace(screen_.Shot(map.area)).count, over.count / 4)
        << "the marker stays over the navigator";
    EXPECT_TRUE(screen_.WaitForChange(inside, view, kStepTime)) << "the 3D view's camera stayed";

    screen_.Click(pane.CenterX(), buttonY);
    EXPECT_TRUE(screen_.WaitGone(map.id, kStepTime)) << "the map window stays";
    EXPECT_TRUE(Exit());
}

// The map window beside the editor leaves the 3D view as it was: the lights' boxes (the
// sun's and the spot light's) stay drawn while the map is open, though it takes the
// input as it opens, and after it has closed.
TEST_F(ViewE2eTest, TheLightBoxesStayInTheViewWhileTheMapWindowIsOpen) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    ClickIntoView();
    ASSERT_TRUE(Handled());
    const Rect inside = Inside();
    // The boxes: what Ctrl+F hides and shows again.
    const Image shown = screen_.Shot(inside);
    screen_.Key("ctrl+f");
    ASSERT_TRUE(screen_.WaitForChange(inside, shown, kStepTime, 0.0001)) << "no light box shows";
    ASSERT_TRUE(Handled());
    const Image hidden = screen_.Shot(inside);
    screen_.Key("ctrl+f");
    ASSERT_TRUE(screen_.WaitForChange(inside, hidden, kStepTime, 0.0001));
    ASSERT_TRUE(Handled());
    const Image boxes = screen_.Shot(inside);
    KeepShot("light-boxes");
    std::vector<std::pair<int, int>> box;
    const Box around = Changed(hidden, boxes);
    for (int y = std::max(around.y0, 0); y <= around.y1; ++y)
        for (int x = std::max(around.x0, 0); x <= around.x1; ++x) {
            const uint8_t* a = hidden.At(x, y);
            const uint8_t* b = boxes.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= 60)
                box.emplace_back(x, y);
        }
    ASSERT_GT(box.size(), 20u) << "no light box shows";
    // How many of the boxes' pixels a picture of the view has lost.
    auto lost = [&](const Image& view) {
        size_t gone = 0;
        for (const auto& [x, y] : box) {
            const uint8_t* a = boxes.At(x, y);
            const uint8_t* b = view.At(x, y);
            gone += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= 60;
        }
        return gone;
    };

    // The directory's "Map Window" button, under the pane's title and its line of help.
    ASSERT_TRUE(screen_.WaitForStill(PaneArea(), kStepTime));
    const Rect pane = PaneArea();
    const std::vector<std::pair<int, int>> bands = e2e::InkBands(screen_.Shot(pane));
    ASSERT_GE(bands.size(), 3u);
    const int buttonY = pane.y + (bands[2].first + bands[2].second) / 2;
    screen_.Click(pane.CenterX(), buttonY);
    const XWindow map = WaitForWindow("     Map Window");
    ASSERT_TRUE(map) << "no map window showed";
    ASSERT_TRUE(Handled(map));
    ASSERT_TRUE(Handled());
    KeepShot("map-open");
    EXPECT_EQ(lost(screen_.Shot(inside)), 0u)
        << "of " << box.size() << " pixels of the light boxes, with the map open";

    screen_.Click(pane.CenterX(), buttonY);
    ASSERT_TRUE(screen_.WaitGone(map.id, kStepTime)) << "the map window stays";
    ASSERT_TRUE(Handled());
    KeepShot("map-closed");
    EXPECT_EQ(lost(screen_.Shot(inside)), 0u)
        << "of " << box.size() << " pixels of the light boxes, the map closed";
    EXPECT_TRUE(Exit());
}

// A chair dropped into a room stays selected while the 3D view is orbited about it down
// to the ground, where a wall hides it: back at the start view, it shows. (It stayed out
// of every view while it was selected, and Ctrl+Z, which took back its drop, changed
// nothing that showed.)
TEST_F(ViewE2eTest, ASelectedChairOrbitedBehindAWallShowsAgain) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ShowView("Blueprint"));
    const Rect view = ViewArea();
    const Rect room{view.x + view.width / 4, view.y + view.height / 4, view.width / 2,
                    view.height / 2};
    DrawRoomWalls(room);
    screen_.Key("Escape");
    ASSERT_TRUE(Handled());
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(DragFromPane("chair.png", room.CenterX(), room.CenterY()));
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ShowView("3D Perspective"));
    // Where the chair shows: what Ctrl+Z (its drop taken back) takes from the view, and
    // Ctrl+Y brings back, selected as it was.
    const Rect inside = Inside();
    const Image selected = screen_.Shot(inside);
    screen_.Key("ctrl+z");
    ASSERT_TRUE(screen_.WaitForChange(inside, selected, kStepTime, 0.0002)) << "no chair shows";
    ASSERT_TRUE(Handled());
    const Image empty = screen_.Shot(inside);
    screen_.Key("ctrl+y");
    ASSERT_TRUE(screen_.WaitForChange(inside, empty, kStepTime, 0.0002));
    ASSERT_TRUE(Handled());
    KeepShot("chair-selected");
    int cx = 0, cy = 0;
    ASSERT_TRUE(ChangedSpot(empty, screen_.Shot(inside), &cx, &cy)) << "no chair shows";
    cx += inside.x;
    cy += inside.y;

    // The right button held on the chair: sideways first (an orbit, not a zoom), then
    // down, each step drawn, until the eye stands on the ground behind a wall.
    screen_.MoveTo(cx, cy);
    screen_.Press(3);
    for (int i = 1; i <= 8; ++i) screen_.MoveTo(cx + 10 * i, cy);
    for (int i = 1; i <= 20; ++i) {
        screen_.MoveTo(cx + 80, cy + 8 * i);
        ASSERT_TRUE(Handled());
    }
    screen_.Release(3);
    ASSERT_TRUE(Handled());
    KeepShot("on-the-ground");
    ASSERT_TRUE(ChooseMenuItem("View", "Reset to Start View"));
    ASSERT_TRUE(Handled());
    KeepShot("start-view");
    const Image again = screen_.Shot(inside);
    screen_.Key("ctrl+z");
    EXPECT_TRUE(screen_.WaitForChange(inside, again, Ms(10000), 0.0002))
        << "the chair does not show: Ctrl+Z, which takes it away, changed nothing";
    EXPECT_TRUE(Exit());
}

}  // namespace
