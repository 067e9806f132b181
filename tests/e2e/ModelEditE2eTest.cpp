#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/E2EScenario.h"
#include "support/PlanStreamCompare.h"

// A person places a bed, turns it by its handle and by its menu, sizes it by a corner,
// drags it about in 3D behind a wall the view cuts away, and draws a first wall in 3D;
// every step taken back and brought again by the keys.
namespace {

using e2e::House;
using e2e::HouseOf;
using e2e::Image;
using e2e::Ms;
using e2e::Rect;

constexpr double kDegrees = 180.0 / M_PI;

// A screen point.
struct Spot {
    int x = 0;
    int y = 0;
};

// The model of a plan read back: its values by path below "/Model".
struct PlacedModel {
    std::map<std::string, std::string> values;

    double Number(const std::string& path) const {
        auto it = values.find(path);
        return it == values.end() ? NAN : std::atof(it->second.c_str());
    }
    // The turn on the floor in degrees (+x toward +z), from the rotation matrix.
    double Turn() const {
        return std::atan2(Number("/RotationMatrix/2"), Number("/RotationMatrix/0")) * kDegrees;
    }
    // Width (x) and depth (z): the box's sides times the scale.
    double Size(const char* axis) const {
        const std::string a = axis;
        return (Number("/BoundingBoxMax/" + a) - Number("/BoundingBoxMin/" + a)) * Number("/Scale/" + a);
    }
    // The position as saved, "x y z".
    std::string Position() const {
        std::string text;
        for (const char* axis : {"X", "Y", "Z"}) {
            auto it = values.find(std::string("/Position/") + axis);
            text += (it == values.end() ? std::string("?") : it->second) + " ";
        }
        return text;
    }
};

PlacedModel ModelOf(const std::string& path) {
    PlacedModel model;
    for (const std::string& entry : e2e::ReadPlan(path).stream) {
        if (entry.rfind("/Model/", 0) != 0) continue;
        const size_t equals = entry.find('=');
        model.values[entry.substr(6, equals - 6)] = entry.substr(equals + 1);
    }
    return model;
}

// The difference of two turns, in (-180, 180].
double TurnBetween(double from, double to) {
    double d = std::fmod(to - from, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

class ModelEditE2eTest : public e2e::Scenario {
protected:
    // Four strokes of the wall tool (its key, W) in the blueprint: a room of the middle
    // of the view, which gets its floor as it closes.
    Rect DrawRoom() {
        const Rect view = ViewArea();
        Rect room{view.x + view.width * 25 / 100, view.y + view.height * 25 / 100,
                  view.width * 50 / 100, view.height * 50 / 100};
        DrawRoomWalls(room);
        screen_.Key("Escape");
        return room;
    }

    // Saves a new plan with Ctrl+S (which asks for its name) and waits until it holds
    // what `wanted` takes.
    House SaveNew(const std::string& path, const std::function<bool(const House&)>& wanted) {
        screen_.Key("ctrl+s");
        House house;
        if (!AnswerSaveDialog(path)) return house;
        e2e::WaitUntil(
            [&] {
                house = HouseOf(path);
                return house.read && wanted(house);
            },
            kStepTime, Ms(250));
        return house;
    }

    // Saves with Ctrl+S into the same file until the plan's walls, floors and models,
    // flattened, differ from `before`; answers them (as last read, when they never do).
    std::vector<std::string> SaveChanged(const std::string& path,
                                         const std::vector<std::string>& before) {
        std::vector<std::string> now;
        e2e::WaitUntil(
            [&] {
                screen_.Key("ctrl+s");
                if (!e2e::WaitUntil([&] { return HouseOf(path).read; }, Ms(5000), Ms(100)))
                    return false;
                now = Elements(path);
                return !now.empty() && now != before;
            },
            kStepTime, Ms(500));
        return now;
    }
    static std::vector<std::string> Elements(const std::string& path) {
        return plan_stream::Elements(path, {"Wall", "Floor", "Model"});
    }

    // Ctrl+Z takes the last step back and Ctrl+Y brings it again: the plan saved after
    // each is the one saved before the step, and the one saved after it, value by value.
    void ExpectUndoneAndRedone(const std::string& path, const std::vector<std::string>& before,
                               const std::vector<std::string>& after) {
        screen_.Key("ctrl+z");
        plan_stream::ExpectSame(SaveChanged(path, after), before);
        screen_.Key("ctrl+y");
        plan_stream::ExpectSame(SaveChanged(path, before), after);
    }

    // The pixels of the view whose colour `wanted` takes, in screen coordinates.
    std::vector<Spot> PixelsWhere(const std::function<bool(const uint8_t*)>& wanted) {
        const Rect view = ViewArea();
        const Image shot = screen_.Shot(view);
        std::vector<Spot> found;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (wanted(shot.At(x, y))) found.push_back({view.x + x, view.y + y});
        return found;
    }
    // The middles of the groups of pixels that lie within `reach` of each other and
    // form a small blob (a handle), not a line (the plan's axes) or a large patch.
    static std::vector<Spot> Clusters(const std::vector<Spot>& pixels, int reach = 6) {
        std::vector<std::vector<Spot>> groups;
        for (const Spot& p : pixels) {
            std::vector<Spot>* home = nullptr;
            for (auto& g : groups)
                for (const Spot& q : g)
                    if (std::abs(p.x - q.x) <= reach && std::abs(p.y - q.y) <= reach) {
                        home = &g;
                        break;
                    }
            if (home)
                home->push_back(p);
            else
                groups.push_back({p});
        }
        std::vector<Spot> middles;
        for (const auto& g : groups) {
            if (g.size() < 4) continue;
            int left = g[0].x, right = left, top = g[0].y, bottom = top;
            for (const Spot& p : g) {
                left = std::min(left, p.x), right = std::max(right, p.x);
                top = std::min(top, p.y), bottom = std::max(bottom, p.y);
            }
            if (right - left > 30 || bottom - top > 30 || right - left < 4 || bottom - top < 4)
                continue;
            long sx = 0, sy = 0;
            for (const Spot& p : g) sx += p.x, sy += p.y;
            middles.push_back({static_cast<int>(sx / static_cast<long>(g.size())),
                               static_cast<int>(sy / static_cast<long>(g.size()))});
        }
        return middles;
    }
    // The selected model's handles: green cones and red corners.
    // The handles' green: green alone, bright in 3D, dark over a Blueprint picture.
    static bool Green(const uint8_t* p) {
        return p[1] > 25 && p[1] > 2 * p[0] + 20 && p[1] > 2 * p[2] + 20;
    }
    static bool Red(const uint8_t* p) { return p[0] > 190 && p[1] < 110 && p[2] < 110; }

    // In the blueprint: a room, saved as a new plan, and the directory's bed let go in
    // its middle; the bed saved too. Answers where it was let go (the bed's middle).
    Spot RoomWithABed(const std::string& path, Rect* roomArea = nullptr) {
        EXPECT_TRUE(ChooseMenuItem("View", "Blueprint"));
        EXPECT_TRUE(WaitForRunningView());
        ClickIntoView();
        const Rect room = DrawRoom();
        if (roomArea) *roomArea = room;
        const House house = SaveNew(path, [](const House& h) { return h.walls == 4 && h.floors == 1; });
        EXPECT_TRUE(house.walls == 4 && house.floors == 1) << "the room is not in the saved plan";
        const Spot bed{room.CenterX(), room.CenterY()};
        EXPECT_TRUE(DragFromPane("bed.png", bed.x, bed.y));
        ClickIntoView();
        Handled();
        return bed;
    }

    // A click on the model at `at` picks it: its handles show.
    bool Pick(Spot at) {
        Handled();
        const Image plain = screen_.Shot(ViewArea());
        screen_.Click(at.x, at.y);
        const bool shown = screen_.WaitForChange(ViewArea(), plain, kStepTime, 0.0002);
        Handled();
        return shown;
    }
};

// In the blueprint a bed in a room is turned by a drag of its green handle about it: it
// keeps its place and turns by the whole 22.5-degree steps of the angle the pointer
// swept, the way the pointer went; then by Rotate > Rotate 90° CW of its menu, in place
// about its middle. Each turn is one step that Ctrl+Z takes back and Ctrl+Y brings
// again, the saved plan the same value by value.
TEST_F(ModelEditE2eTest, ABedTurnedByItsHandleAndByItsMenuIsOneStepEachWay) {
    ASSERT_TRUE(Start());
    const std::string path = Plan("turned");
    const Spot bed = RoomWithABed(path);
    const std::vector<std::string> placed = SaveChanged(path, Elements(path));
    const PlacedModel start = ModelOf(path);
    ASSERT_EQ(start.values.count("/Position/X"), 1u) << "the bed is not in the saved plan";

    // Its handles show once it is picked; a green cone stands beside its box.
    ASSERT_TRUE(Pick({bed.x + 4, bed.y + 4})) << "the click picked nothing";
    KeepShot("picked");
    const std::vector<Spot> cones = Clusters(PixelsWhere(Green));
    ASSERT_FALSE(cones.empty()) << "no rotation handle shows";
    // In their own bright green, whatever the bed's picture drew before them.
    int bright = 0;
    for (const Spot& at : PixelsWhere([](const uint8_t* p) {
             return p[1] > 150 && p[0] < 130 && p[2] < 130;
         }))
        for (const Spot& c : cones)
            if (std::abs(at.x - c.x) <= 8 && std::abs(at.y - c.y) <= 8) ++bright;
    EXPECT_GT(bright, 0) << "the turning handles draw dark";
    const Spot cone = *std::max_element(cones.begin(), cones.end(),
                                        [](const Spot& a, const Spot& b) { return a.x < b.x; });
    // An arc about the bed's middle, 100 degrees clockwise on the screen.
    const double radius = std::hypot(cone.x - bed.x, cone.y - bed.y);
    const double from = std::atan2(cone.y - bed.y, cone.x - bed.x);
    auto onArc = [&](double degrees) {
        const double a = from + degrees / kDegrees;
        return Spot{static_cast<int>(std::lround(bed.x + radius * std::cos(a))),
                    static_cast<int>(std::lround(bed.y + radius * std::sin(a)))};
    };
    screen_.MoveTo(cone.x, cone.y);
    screen_.Press();
    for (int degrees = 5; degrees <= 100; degrees += 5) {
        const Spot p = onArc(degrees);
        screen_.MoveTo(p.x, p.y);
        screen_.Sync();
    }
    screen_.Release();
    Handled();
    KeepShot("turned by the handle");
    const std::vector<std::string> turned = SaveChanged(path, placed);
    const PlacedModel byHandle = ModelOf(path);
    EXPECT_EQ(byHandle.Position(), start.Position()) << "the bed left its place";
    // Clockwise seen from above: +x toward +z.
    EXPECT_NEAR(TurnBetween(start.Turn(), byHandle.Turn()), 90.0, 1e-3)
        << "a clockwise sweep of 100 degrees turns 90 clockwise";
    // The handle went the pointer's way: a cone now stands where the arc reached 90.
    const Spot reached = onArc(90);
    const std::vector<Spot> after = Clusters(PixelsWhere(Green));
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const Spot& s) {
        return std::hypot(s.x - reached.x, s.y - reached.y) < radius * 0.3;
    })) << "the bed turned against the pointer";
    ExpectUndoneAndRedone(path, placed, turned);

    // Rotate > Rotate 90° CW of its menu (in the blueprint: Hide, Lock, Snap To, Reverse
    // Object Direction, Restore Original Size, Show As Open, Rotate, Set Dimensions...,
    // Select Object, Delete, Properties; and On Floor, Front To Back, Left To Right,
    // 90° CW, 90° CCW, Reset Default Position).
    ASSERT_TRUE(ChooseFromMenuAt(bed.x + 4, bed.y + 4, 6, 11, 3, 6));
    Handled();
    KeepShot("turned by the menu");
    const std::vector<std::string> quarter = SaveChanged(path, turned);
    const PlacedModel byMenu = ModelOf(path);
    EXPECT_EQ(byMenu.Position(), start.Position()) << "the bed left its place";
    EXPECT_NEAR(TurnBetween(byHandle.Turn(), byMenu.Turn()), 90.0, 1e-3)
        << "Rotate 90\xC2\xB0 CW turns clockwise seen from above";
    // The bed's box is centred on its own origin: its middle is where it stands.
    EXPECT_NEAR(byMenu.Number("/BoundingBoxMin/X") + byMenu.Number("/BoundingBoxMax/X"), 0.0, 1e-3);
    EXPECT_NEAR(byMenu.Number("/BoundingBoxMin/Z") + byMenu.Number("/BoundingBoxMax/Z"), 0.0, 1e-3);
    ExpectUndoneAndRedone(path, turned, quarter);
}

// In the blueprint a corner of a picked bed, dragged a measured number of pixels across,
// changes the bed's size along that side by the plan length of the drag, and not the
// other; Ctrl+Z gives the size back.
TEST_F(ModelEditE2eTest, ACornerDraggedAcrossSizesTheBedByThePlanLengthOfTheDrag) {
    ASSERT_TRUE(Start());
    const std::string path = Plan("sized");
    const Spot bed = RoomWithABed(path);
    const std::vector<std::string> placed = SaveChanged(path, Elements(path));
    const PlacedModel start = ModelOf(path);
    ASSERT_TRUE(Pick({bed.x + 4, bed.y + 4})) << "the click picked nothing";
    KeepShot("picked");

    // The four corners (the top ones stand over the bottom ones): the screen's size of
    // the bed, and the pixels a plan unit takes.
    // (Near the bed: the drawn bars' indicators are red too.)
    std::vector<Spot> corners;
    for (const Spot& c : Clusters(PixelsWhere(Red), 12))
        if (std::hypot(c.x - bed.x, c.y - bed.y) < ViewArea().height * 0.4) corners.push_back(c);
    ASSERT_EQ(corners.size(), 4u) << "the corners do not show";
    int left = corners[0].x, right = left, top = corners[0].y, bottom = top;
    for (const Spot& c : corners) {
        left = std::min(left, c.x), right = std::max(right, c.x);
        top = std::min(top, c.y), bottom = std::max(bottom, c.y);
    }
    const double across = right - left, down = bottom - top;
    // Which side of the bed lies across the screen: the one whose shape the corners have.
    const double width = start.Size("X"), depth = start.Size("Z");
    const bool widthAcross = std::fabs(across / down - width / depth) < std::fabs(across / down - depth / width);
    const char* acrossAxis = widthAcross ? "X" : "Z";
    const char* downAxis = widthAcross ? "Z" : "X";
    const double perUnit = across / start.Size(acrossAxis);
    EXPECT_NEAR(down / start.Size(downAxis), perUnit, perUnit * 0.1) << "the corners are not the bed's";

    // The lower right corner, 60 pixels to the right.
    const Spot corner{right, bottom};
    const int pixels = 60;
    screen_.MoveTo(corner.x, corner.y);
    screen_.Press();
    for (int i = 1; i <= 12; ++i) {
        screen_.MoveTo(corner.x + pixels * i / 12, corner.y);
        screen_.Sync();
    }
    screen_.Release();
    Handled();
    KeepShot("sized");
    const std::vector<std::string> sized = SaveChanged(path, placed);
    const PlacedModel after = ModelOf(path);
    const double grown = after.Size(acrossAxis) - start.Size(acrossAxis);
    EXPECT_NEAR(grown, pixels / perUnit, pixels / perUnit * 0.05)
        << "the side grew by " << grown << " for " << pixels / perUnit << " of plan";
    EXPECT_NEAR(after.Size(downAxis), start.Size(downAxis), start.Size(downAxis) * 0.01)
        << "the other side changed";
    ExpectUndoneAndRedone(path, placed, sized);
}

// A bed in a room, seen in 3D with the eye lowered until the view cuts away the wall
// between the eye and the room: a drag on the bed where that wall stands moves the bed;
// the walls stay where they were.
TEST_F(ModelEditE2eTest, ABedBehindAWallTheViewCutsAwayIsDraggedAndTheWallStays) {
    ASSERT_TRUE(Start());
    const std::string path = Plan("cut away");
    RoomWithABed(path);
    const std::vector<std::string> placed = SaveChanged(path, Elements(path));
    const PlacedModel start = ModelOf(path);
    ASSERT_EQ(start.values.count("/Position/X"), 1u) << "the bed is not in the saved plan";
    const std::vector<std::string> walls = plan_stream::Elements(path, {"Wall", "Floor"});
    ASSERT_EQ(HouseOf(path).walls, 4);

    Handled();
    const Image blueprint = screen_.Shot(ViewArea());
    ASSERT_TRUE(ChooseMenuItem("View", "3D Perspective"));
    ASSERT_TRUE(screen_.WaitForChange(ViewArea(), blueprint, kStepTime, 0.2)) << "no 3D view";
    ClickIntoView();
    Handled();
    const Image unfitted = screen_.Shot(ViewArea());
    screen_.Key("x");
    screen_.WaitForChange(ViewArea(), unfitted, kStepTime);
    ASSERT_TRUE(Handled());
    // The wheel, turned with the pointer low on the wall nearest the eye, brings the eye
    // toward that spot, notch by notch, until the view's axis, which passed over the walls
    // into the room, meets that wall: the view cuts it away, and the room's pale floor
    // shows at the view's middle, where the brick stood.
    KeepShot("fitted");
    auto floorInTheMiddle = [&] {
        const Image middle = screen_.Shot(Rect{ViewX(0.5) - 4, ViewY(0.5) - 4, 9, 9});
        int sum[3] = {};
        for (int y = 0; y < middle.height; ++y)
            for (int x = 0; x < middle.width; ++x)
                for (int c = 0; c < 3; ++c) sum[c] += middle.At(x, y)[c];
        const int n = middle.width * middle.height, r = sum[0] / n, g = sum[1] / n, b = sum[2] / n;
        return r > 120 && std::abs(r - g) < 25 && std::abs(g - b) < 25 && std::abs(r - b) < 25;
    };
    bool cut = false;
    for (int step = 0; step < 12 && !cut; ++step) {
        const Image shown = screen_.Shot(ViewArea());
        screen_.Wheel(ViewX(0.55), ViewY(0.75), 1);
        screen_.WaitForChange(ViewArea(), shown, kStepTime);
        ASSERT_TRUE(Handled());
        cut = floorInTheMiddle();
    }
    KeepShot("room in 3D");
    ASSERT_TRUE(cut) << "the view never cut away the wall before the room";
    // Where the bed shows: what Ctrl+Z (the bed's drop undone) takes from the view.
    const Image withBed = screen_.Shot(ViewArea());
    screen_.Key("ctrl+z");
    ASSERT_TRUE(screen_.WaitForChange(ViewArea(), withBed, kStepTime)) << "Ctrl+Z left the bed";
    ASSERT_TRUE(Handled());
    const Image empty = screen_.Shot(ViewArea());
    screen_.Key("ctrl+y");
    ASSERT_TRUE(screen_.WaitForChange(ViewArea(), empty, kStepTime)) << "Ctrl+Y did not bring the bed";
    ASSERT_TRUE(Handled());
    Spot bed;
    ASSERT_TRUE(ChangedSpot(empty, screen_.Shot(ViewArea()), &bed.x, &bed.y))
        << "the bed does not show";

    screen_.Drag(bed.x, bed.y, bed.x + 60, bed.y, 1, 12);
    Handled();
    KeepShot("bed dragged");
    SaveChanged(path, placed);
    EXPECT_NE(ModelOf(path).Position(), start.Position()) << "the drag did not move the bed";
    plan_stream::ExpectSame(plan_stream::Elements(path, {"Wall", "Floor"}), walls);
    EXPECT_EQ(HouseOf(path).walls, 4);
}

// The first wall of a new plan, drawn with the wall tool across the middle of the 3D
// view, shows in the next frame where it stands; Fit Plan To View shows it too.
TEST_F(ModelEditE2eTest, TheFirstWallOfANewPlanDrawnIn3DShowsAtOnce) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForRunningView());
    ClickIntoView();
    ASSERT_TRUE(Handled());
    const Rect view = ViewArea();
    // Along the stroke, a band of the view as high as a fifth of it.
    const Rect band{view.x + view.width * 30 / 100, view.y + view.height * 30 / 100,
                    view.width * 40 / 100, view.height * 20 / 100};
    const Image before = screen_.Shot(band);
    screen_.MoveTo(view.CenterX(), view.CenterY());
    screen_.Key("w");
    Stroke(ViewX(0.3), ViewY(0.45), ViewX(0.7), ViewY(0.45));
    KeepShot("first wall");
    EXPECT_GT(screen_.Shot(band).Difference(before), 0.2) << "the wall does not show where it stands";

    const std::string path = Plan("first wall");
    const House house = SaveNew(path, [](const House& h) { return h.walls == 1; });
    EXPECT_EQ(house.walls, 1) << "the wall is not in the saved plan";
    screen_.Key("x");
    Handled();
    KeepShot("fitted");
    const Image fitted = screen_.Shot(view);
    // The wall's brick shows in the fitted view, far more of it than a sun marker's.
    long brick = 0;
    for (int y = 0; y < fitted.height; ++y)
        for (int x = 0; x < fitted.width; ++x) {
            const uint8_t* p = fitted.At(x, y);
            brick += p[0] > p[1] + 50 && p[0] > p[2] + 50;
        }
    EXPECT_GT(brick, static_cast<long>(fitted.width) * fitted.height / 50)
        << "Fit Plan To View does not show the wall";
    screen_.Key("ctrl+z");
    EXPECT_TRUE(screen_.WaitForChange(view, fitted, kStepTime)) << "Ctrl+Z left the wall";
}

}  // namespace
