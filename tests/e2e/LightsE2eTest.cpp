#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/E2EScenario.h"
#include "support/PlanStreams.h"

// Lights and holes in a person's hands: a hole cut in the Blueprint shows at once, and a
// ceiling lamp from the directory hangs under the ceiling of the room it is dropped in.
// This file's helpers keep to a namespace of their own: the scenarios of a program are
// compiled together.
namespace lights_e2e_test {
namespace {

using e2e::Holds;
using e2e::Ms;
using e2e::NoKeyRepeat;
using e2e::PlanFile;
using e2e::Rect;

// How many pixels of an area stand apart between two shots of it, as `apart` judges a
// pixel of the first against the same pixel of the second.
long PixelsApart(const e2e::Image& a, const e2e::Image& b,
                 const std::function<bool(const uint8_t*, const uint8_t*)>& apart) {
    long count = 0;
    for (int y = 0; y < a.height && y < b.height; ++y)
        for (int x = 0; x < a.width && x < b.width; ++x)
            if (apart(a.At(x, y), b.At(x, y))) ++count;
    return count;
}

// How many pixels of an area differ clearly between two shots of it.
long ChangedPixels(const e2e::Image& a, const e2e::Image& b) {
    return PixelsApart(a, b, [](const uint8_t* p, const uint8_t* q) {
        return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 40;
    });
}

// How many pixels of an area are clearly brighter in `after` than in `before`.
long BrightenedPixels(const e2e::Image& before, const e2e::Image& after) {
    return PixelsApart(before, after, [](const uint8_t* p, const uint8_t* q) {
        return (q[0] + q[1] + q[2]) - (p[0] + p[1] + p[2]) > 40;
    });
}

// What turning the lights on did to the grass of an area. The light adds a share of what
// a surface shows: the pixels that brightened by more than that share are its pool of
// light; the pixels of grass it left as they were (within a fiftieth) inside that pool,
// with pixels of the pool to their left and right and above and below them, are the
// shadows cast in it.
struct PoolOfLight {
    long lit = 0;
    long shadowedGrass = 0;
};
PoolOfLight LightOnGrass(const e2e::Image& off, const e2e::Image& on) {
    const int w = std::min(off.width, on.width), h = std::min(off.height, on.height);
    PoolOfLight pool;
    if (w <= 0 || h <= 0) return pool;
    auto sum = [](const uint8_t* p) { return p[0] + p[1] + p[2]; };
    std::vector<char> lit(size_t(w) * h, 0);
    // The first and last pixel of the pool on each row and in each column.
    std::vector<int> rowFirst(h, w), rowLast(h, -1), columnFirst(w, h), columnLast(w, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (sum(on.At(x, y)) * 100 <= sum(off.At(x, y)) * 108) continue;
            lit[size_t(y) * w + x] = 1;
            ++pool.lit;
            rowFirst[y] = std::min(rowFirst[y], x);
            rowLast[y] = std::max(rowLast[y], x);
            columnFirst[x] = std::min(columnFirst[x], y);
            columnLast[x] = std::max(columnLast[x], y);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = off.At(x, y);
            const bool grass = p[1] > p[0] + 10 && p[1] > p[2];
            if (grass && !lit[size_t(y) * w + x] && sum(on.At(x, y)) * 100 <= sum(p) * 102 &&
                rowFirst[y] < x && x < rowLast[y] && columnFirst[x] < y && y < columnLast[x])
                ++pool.shadowedGrass;
        }
    return pool;
}

// Where the top-level objects of a kind whose geometry comes from a file with `name` in
// its address stand in a saved plan: their "Position" (x, y, z) in the plan's order.
std::vector<std::array<double, 3>> Placements(const PlanFile& plan, const std::string& kind,
                                              const std::string& name) {
    std::vector<std::array<double, 3>> places;
    const std::string prefix = "/" + kind + "/";
    bool named = false;
    for (const std::string& line : plan.stream) {
        if (line.rfind(prefix, 0) != 0) continue;
        if (line.find("/URL=") != std::string::npos) named = line.find(name) != std::string::npos;
        const std::string key = prefix + "Position/";
        if (!named || line.rfind(key, 0) != 0 || line.size() < key.size() + 3) continue;
        const int axis = line[key.size()] - 'X';
        if (axis == 0) places.push_back({});
        if (axis >= 0 && axis < 3 && !places.empty())
            places.back()[axis] = std::atof(line.c_str() + key.size() + 2);
    }
    return places;
}

// The heights of the catalogue lamps of a saved plan.
std::vector<double> LampHeights(const PlanFile& plan) {
    std::vector<double> heights;
    for (const auto& place : Placements(plan, "LightSource", "ceilinglamp"))
        heights.push_back(place[1]);
    return heights;
}

// The middles of the clusters of pixels of a colour in a shot of the view (`area` is where
// it was taken), in screen coordinates, nearest (x, y) first; clusters of fewer than
// `least` pixels (dots, or what the view's edge cuts) are left out.
std::vector<std::pair<int, int>> ClustersNear(const e2e::Image& shot, const Rect& area, int x,
                                              int y, bool (*colour)(const uint8_t*), long least) {
    const int w = shot.width, h = shot.height;
    auto is = [&](int px, int py) { return colour(shot.At(px, py)); };
    std::vector<char> seen(size_t(w) * h, 0);
    std::vector<std::pair<long, std::pair<int, int>>> found;
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            if (seen[size_t(py) * w + px] || !is(px, py)) continue;
            long count = 0, sx = 0, sy = 0;
            std::vector<std::pair<int, int>> todo{{px, py}};
            seen[size_t(py) * w + px] = 1;
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                ++count;
                sx += cx;
                sy += cy;
                for (int oy = -1; oy <= 1; ++oy)
                    for (int ox = -1; ox <= 1; ++ox) {
                        const int nx = cx + ox, ny = cy + oy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny) * w + nx] ||
                            !is(nx, ny))
                            continue;
                        seen[size_t(ny) * w + nx] = 1;
                        todo.push_back({nx, ny});
                    }
            }
            if (count < least) continue;
            const int mx = area.x + int(sx / count), my = area.y + int(sy / count);
            const long dx = mx - x, dy = my - y;
            found.push_back({dx * dx + dy * dy, {mx, my}});
        }
    std::sort(found.begin(), found.end());
    std::vector<std::pair<int, int>> middles;
    for (const auto& f : found) middles.push_back(f.second);
    return middles;
}

// The red of the terrain's point handles.
bool HandleRed(const uint8_t* p) {
    return p[0] > 200 && p[1] < 50 && p[2] < 50;
}

// The cream of a spot light's box, lit from any side (paler than the grid on the grass).
bool LightBoxPale(const uint8_t* p) {
    return p[0] > 210 && p[1] > 205 && p[2] > 170;
}

class LightsE2eTest : public e2e::Scenario {
protected:
    // Starts the program and waits for its running editor.
    bool StartEditor() { return Start() && WaitForRunningView(); }
    // In the Blueprint, a room of four walls around `room` (the wall tool's key, W), which
    // gets its floor as it closes.
    bool DrawRoomInBlueprint(const Rect& room) {
        if (!ShowView("Blueprint")) return false;
        DrawRoomWalls(room);
        Settle();
        return true;
    }
    // The lights on with their key (L): true once the view shows them.
    bool LightsOn() {
        return Changing([&] {
            screen_.Key("l");
            return true;
        });
    }
    // Build > Cut Hole, its hint answered (the tool's hint comes with its first use only,
    // and may take a while on a busy machine), and the drag from (x0, y0) to (x1, y1) that
    // cuts the hole.
    bool CutHole(int x0, int y0, int x1, int y1) {
        if (!ChooseMenuItem("Build", "Cut Hole")) return false;
        if (const e2e::XWindow hint = WaitForBox("Draw Hole", holesCut_ == 0 ? Ms(20000) : Ms(0));
            hint && !AnswerWithKey(hint, "Return")) {
            ADD_FAILURE() << "the hole tool's hint stays";
            return false;
        }
        ++holesCut_;
        Settle();
        screen_.Drag(x0, y0, x1, y1, 1, 16);
        return true;
    }
    // A picture of the view with nothing selected (a selected light shows its handles):
    // a click into an empty spot of it first. Kept under `name` too, when there is one.
    e2e::Image ViewUnselected(const std::string& name = "") {
        ClickIntoView();
        Settle();
        if (!name.empty()) KeepShot(name);
        return screen_.Shot(ViewArea());
    }
    // The Properties of the light whose box shows nearest (x, y), the last item of its
    // menu: the light's settings once they show; none, with a failure naming the light
    // (`whose`: "the sun"), when no light's menu or no settings showed. `at`, when given,
    // gets the point clicked.
    e2e::XWindow LightProperties(int x, int y, const std::string& whose,
                                 std::pair<int, int>* at = nullptr) {
        const std::pair<int, int> clicked = ChooseFromLightMenu(x, y);
        if (at) *at = clicked;
        if (clicked.first < 0) {
            ADD_FAILURE() << "no light's menu on a right click on " << whose;
            return {};
        }
        const e2e::XWindow settings = WaitForBox("Kivora Light Properties", kStepTime);
        if (!settings)
            ADD_FAILURE() << "the Properties of " << whose << " did not open the light's settings";
        return settings;
    }
    // A key pressed `times` times, each press handled and shown before the next.
    void PressTimes(const std::string& key, int times) {
        for (int i = 0; i < times; ++i) {
            screen_.Key(key);
            Settle();
        }
    }
    // A rectangle of the view, in screen coordinates, around a point.
    Rect Around(int x, int y, int halfWidth, int halfHeight) const {
        return Rect{x - halfWidth, y - halfHeight, 2 * halfWidth, 2 * halfHeight};
    }
    // Saves the plan under a new name and reads it back once `wanted` holds for it.
    PlanFile SaveAs(const std::string& name, const std::function<bool(const PlanFile&)>& wanted) {
        return SaveAsPlan(ArtifactPlan(name), wanted);
    }
    // Where a light box shows near a point of the view: Ctrl+F hides the light boxes and
    // shows them again, and the pixels that went and came back are the boxes. The middle
    // of the box nearest the point is where a click surely meets it; (-1, -1) when no box
    // shows there.
    std::pair<int, int> LightBoxNear(int x, int y) {
        const Rect area = Around(x, y, 60, 60);
        const e2e::Image shown = screen_.Shot(area);
        screen_.Key("ctrl+f");
        screen_.WaitForChange(area, shown, kStepTime);
        Settle();
        const e2e::Image hidden = screen_.Shot(area);
        screen_.Key("ctrl+f");
        Settle();
        // Looked at until the boxes are back: a busy machine may draw them a while after
        // the key was handled, and a click where they are not picks what lies beneath.
        std::pair<int, int> box{-1, -1};
        e2e::Image back;
        e2e::WaitUntil(
            [&] {
                back = screen_.Shot(area);
                box = BoxAmong(shown, hidden, back, area, x, y);
                return box.first >= 0;
            },
            kStepTime, Ms(100));
        if (box.first < 0) {
            // The three pictures compared, for the one who reads the failure.
            std::error_code error;
            std::filesystem::create_directories(ArtifactsFolder(), error);
            shown.WritePng(ArtifactsFolder() + "boxes-shown.png");
            hidden.WritePng(ArtifactsFolder() + "boxes-hidden.png");
            back.WritePng(ArtifactsFolder() + "boxes-back.png");
        }
        return box;
    }
    // The middle of the box nearest (x, y), in screen coordinates, among the pixels of
    // `area` that went from `shown` to `hidden` and came back in `back` (what changed only
    // once meanwhile, a handle or a hint by the pointer, is no box); (-1, -1) when none.
    static std::pair<int, int> BoxAmong(const e2e::Image& shown, const e2e::Image& hidden,
                                        const e2e::Image& back, const Rect& area, int x, int y) {
        const int w = std::min({shown.width, hidden.width, back.width});
        const int h = std::min({shown.height, hidden.height, back.height});
        if (w <= 0 || h <= 0) return {-1, -1};
        // Each changed pixel's distance, in steps to one of its eight neighbours, from the
        // nearest unchanged one (0 for the unchanged): a pass forward and one back.
        std::vector<int> depth(size_t(w) * h, 0);
        auto at = [&](int px, int py) -> int& { return depth[size_t(py) * w + px]; };
        auto inside = [&](int px, int py) { return px >= 0 && py >= 0 && px < w && py < h; };
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const uint8_t* p = shown.At(px, py);
                const uint8_t* q = hidden.At(px, py);
                const uint8_t* r = back.At(px, py);
                const int change =
                    std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
                const int stay =
                    std::abs(p[0] - r[0]) + std::abs(p[1] - r[1]) + std::abs(p[2] - r[2]);
                at(px, py) = change > 40 && stay <= 40 ? w + h : 0;
            }
        auto relax = [&](int px, int py, int dx, int dy) {
            if (at(px, py) == 0) return;
            const std::array<std::pair<int, int>, 4> before{
                {{dx, 0}, {0, dy}, {dx, dy}, {-dx, dy}}};
            for (const auto& [ox, oy] : before) {
                const int next = inside(px + ox, py + oy) ? at(px + ox, py + oy) + 1 : 1;
                at(px, py) = std::min(at(px, py), next);
            }
        };
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) relax(px, py, -1, -1);
        for (int py = h - 1; py >= 0; --py)
            for (int px = w - 1; px >= 0; --px) relax(px, py, 1, 1);
        // The nearest pixel well inside a box (specks and lines of a redrawn ground are
        // not), then the deepest pixel of the part well inside that box: its middle.
        // Boxes that touch join only by their shallow edges. (Climbing the depths from
        // pixel to pixel stops on the ridge a box's drawn edge leaves, a few pixels in.)
        constexpr int kWellInside = 4;
        long best = -1;
        int bestX = -1, bestY = -1;
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                const long dx = area.x + px - x, dy = area.y + py - y;
                if (at(px, py) >= kWellInside && (best < 0 || dx * dx + dy * dy < best)) {
                    best = dx * dx + dy * dy;
                    bestX = px;
                    bestY = py;
                }
            }
        if (best < 0) return {-1, -1};
        std::vector<std::pair<int, int>> todo{{bestX, bestY}};
        std::vector<bool> seen(depth.size(), false);
        seen[size_t(bestY) * w + bestX] = true;
        while (!todo.empty()) {
            const auto [px, py] = todo.back();
            todo.pop_back();
            if (at(px, py) > at(bestX, bestY)) {
                bestX = px;
                bestY = py;
            }
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox) {
                    const int nx = px + ox, ny = py + oy;
                    if (!inside(nx, ny) || at(nx, ny) < kWellInside || seen[size_t(ny) * w + nx])
                        continue;
                    seen[size_t(ny) * w + nx] = true;
                    todo.push_back({nx, ny});
                }
        }
        return {area.x + bestX, area.y + bestY};
    }
    // Drags the ceiling lamp from the directory to a point of the view, with a click
    // beside it as a person's hand lets go (with nothing selected before and after, and
    // the lights off, only the lamp's box changes the view), and keeps a picture under
    // `shot`. Where the lamp shows, or (-1, -1) when it does not.
    std::pair<int, int> DropLamp(int x, int y, const std::string& shot) {
        const e2e::Image withoutLamp = ViewUnselected();
        if (!DragFromPane("ceilinglamp.png", x, y)) return {-1, -1};
        int lx = 0, ly = 0;
        if (!ChangedSpot(withoutLamp, ViewUnselected(shot), &lx, &ly, 20)) return {-1, -1};
        return {lx, ly};
    }
    // Picks the item `fromEnd` rows above the end of the menu of the light whose box shows
    // nearest (x, y) (a light's menu has 13 items). A click that opened another menu (the
    // view's, beside a box the view had not finished drawing) looks for the box again.
    // The point clicked, or (-1, -1) when no try opened the light's menu.
    std::pair<int, int> ChooseFromLightMenu(int x, int y, int fromEnd = 0) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto [bx, by] = LightBoxNear(x, y);
            if (bx >= 0 && ChooseFromMenuEndAt(bx, by, fromEnd, 13)) return {bx, by};
            Settle();
        }
        return {-1, -1};
    }

private:
    // No key repeats while the scenario runs: a key held a while on a busy machine would
    // come twice (two L presses leave the lights as they were).
    const NoKeyRepeat noRepeat_;
    // The holes cut since the start: the hole tool's hint comes with its first use only.
    int holesCut_ = 0;
};

// A hole cut into a floor in the Blueprint shows as soon as the drag ends, there and in
// 3D, without anything else done to the plan.
TEST_F(LightsE2eTest, AHoleCutInTheBlueprintShowsAtOnce) {
    ASSERT_TRUE(StartEditor());
    ASSERT_TRUE(ShowView("Blueprint"));
    const int cx = ViewX(0.5), cy = ViewY(0.55);
    // The ground, before the floor tool's prompt shows over the view.
    const Rect inside = Around(cx, cy, 30, 20);
    const e2e::Image ground = screen_.Shot(inside);
    ASSERT_TRUE(DrawFloor(cx - 160, cy - 110, cx + 160, cy + 110));
    const e2e::Image floor = screen_.Shot(inside);
    KeepShot("floor");
    // Said to be handled, the drag shows whole: the floor covers the middle of the view.
    ASSERT_GT(ChangedPixels(ground, floor), inside.width * inside.height / 2)
        << "the floor does not show where the drag went";

    ASSERT_TRUE(CutHole(cx - 60, cy - 40, cx + 60, cy + 40));
    KeepShot("hole-dragged");
    // The hole's inside no longer shows the floor: the next frames show it, with no
    // other edit in between. (The editor draws every view at least once a second; the
    // bound leaves room for a busy machine.)
    const bool shown = e2e::WaitUntil(
        [&] { return ChangedPixels(floor, screen_.Shot(inside)) > inside.width * inside.height / 2; },
        Ms(15000));
    KeepShot("hole-blueprint");
    EXPECT_TRUE(shown) << "the hole does not show in the Blueprint";

    const PlanFile plan = SaveAs("hole", [](const PlanFile& p) { return Holds(p, "/SlabHole/"); });
    EXPECT_TRUE(Holds(plan, "/Floor/childList/SlabHole/"));
    EXPECT_TRUE(ExitWithoutSaving());
}

// A hole cut from above into a room's floor, beside a wall, stays in the floor while the
// floor stays selected: after a look along the floor from low down, where the wall beside
// the hole stands in the way, the view from above shows the hole again.
TEST_F(LightsE2eTest, AFloorsHoleBesideAWallShowsAgainAfterALowLookAcrossTheRoom) {
    ASSERT_TRUE(StartEditor());
    const int cx = ViewX(0.5), cy = ViewY(0.55);
    ASSERT_TRUE(DrawRoomInBlueprint(Around(cx, cy, 160, 110)));
    ASSERT_TRUE(ShowView("Overhead"));
    Settle();
    // Seen from above, the hole's place near the room's left wall shows the floor.
    const Rect inside = Around(cx - 98, cy - 32, 20, 20);
    const e2e::Image floor = screen_.Shot(inside);
    ASSERT_TRUE(CutHole(cx - 145, cy - 90, cx - 51, cy + 25));
    Settle();
    screen_.MoveTo(cx + 150, cy + 150);
    Settle();
    auto holeShows = [&] {
        return ChangedPixels(floor, screen_.Shot(inside)) > inside.width * inside.height / 2;
    };
    KeepShot("hole-overhead");
    ASSERT_TRUE(holeShows()) << "the hole does not show from above";

    // In 3D, the view turned down to the floor's height and up again, as a person's orbit
    // drags go: the room's near wall stands between the eye and the hole for a while.
    ASSERT_TRUE(ShowView("3D Perspective"));
    screen_.MoveTo(cx, cy - 60);
    screen_.Key("o");
    Settle();
    screen_.Drag(cx, cy - 60, cx, cy + 90, 1, 20);
    Settle();
    KeepShot("low-look");
    screen_.Drag(cx, cy + 140, cx, cy - 260, 1, 20);
    Settle();
    screen_.Key("Escape");
    Settle();
    ASSERT_TRUE(ShowView("Overhead"));
    Settle();
    screen_.MoveTo(cx + 150, cy + 150);
    Settle();
    KeepShot("hole-overhead-again");
    EXPECT_TRUE(holeShows()) << "the hole is gone from the selected floor";
    const PlanFile plan =
        SaveAs("floor-hole", [](const PlanFile& p) { return Holds(p, "/SlabHole/"); });
    EXPECT_TRUE(Holds(plan, "/Floor/childList/SlabHole/"));
    EXPECT_TRUE(ExitWithoutSaving());
}

// A ceiling lamp dragged from the directory onto a floor in 3D.
TEST_F(LightsE2eTest, ACeilingLampDroppedOnAFloorHangsAtTheCeiling) {
    ASSERT_TRUE(StartEditor());
    ASSERT_TRUE(ShowView("Blueprint"));
    const int cx = ViewX(0.5), cy = ViewY(0.55);
    ASSERT_TRUE(DrawFloor(cx - 160, cy - 110, cx + 160, cy + 110));
    ASSERT_TRUE(ShowView("3D Perspective"));
    KeepShot("floor-3d");
    // It hangs high above the spot of the floor it was dropped on: the view shows it
    // there, above that spot.
    const auto [hx, hy] = DropLamp(cx, cy + 40, "lamp");
    ASSERT_GE(hx, 0) << "the lamp does not show";
    EXPECT_LT(hy, cy + 40 - 20) << "the lamp shows on the floor where it was dropped";
    const PlanFile plan = SaveAs("lamp", [](const PlanFile& p) { return Holds(p, "LightSource"); });
    // The floor stays; the lamp hangs from the ceiling of the storey (walls stand 108
    // above the floor at 1), its model's top (14.37 above its origin) against it.
    EXPECT_EQ(plan.Count("Floor"), 1);
    const std::vector<double> heights = LampHeights(plan);
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_NEAR(heights[0], 1.0 - 1.0 + 108.0 - 14.37, 1.0);

    // The lamp answers the mouse: the Properties of its right-click menu open the
    // light's settings.
    std::pair<int, int> box;
    const e2e::XWindow settings = LightProperties(hx, hy, "the lamp's light box", &box);
    KeepShot("lamp-properties");
    ASSERT_TRUE(settings);
    const auto [lx, ly] = box;
    EXPECT_TRUE(AnswerWithKey(settings, "Escape"));
    Settle();

    // A left click picks the lamp as any object (the floor tool used before it no longer
    // takes the click): the Delete key then removes it, asking first when it is the
    // plan's last spot light.
    screen_.Click(lx, ly, 1);
    Settle();
    KeepShot("lamp-selected");
    screen_.Key("Delete");
    if (const e2e::XWindow ask = WaitForBox("Delete Last Light?", Ms(3000)))
        ASSERT_TRUE(AnswerWithKey(ask, "alt+y"));
    Settle();
    const PlanFile after = SaveAs("lamp-deleted", [](const PlanFile& p) { return p.read; });
    EXPECT_TRUE(LampHeights(after).empty()) << "a left click did not pick the lamp";
    EXPECT_EQ(after.Count("Floor"), 1);

    // The sun's box by the origin, beside the spot the lamp was dropped on, answers the
    // mouse too: a left click picks it, and Delete asks before the scene's main light
    // goes.
    const auto [sx, sy] = LightBoxNear(cx, cy + 40);
    ASSERT_GE(sx, 0) << "no sun shows near where the lamp was dropped";
    screen_.Click(sx, sy, 1);
    Settle();
    KeepShot("sun-selected");
    screen_.Key("Delete");
    const e2e::XWindow ask = WaitForBox("Delete Ambient?", kStepTime);
    ASSERT_TRUE(ask) << "a left click did not pick the sun";
    EXPECT_TRUE(AnswerWithKey(ask, "alt+n"));
    EXPECT_TRUE(ExitWithoutSaving());
}

// A lamp dropped on a floor with holes leaves the floor and its holes as they were, in
// 3D and in the Blueprint.
TEST_F(LightsE2eTest, AFloorWithHolesStaysWhenALampDropsOnIt) {
    ASSERT_TRUE(StartEditor());
    const int cx = ViewX(0.5), cy = ViewY(0.55);
    ASSERT_TRUE(DrawRoomInBlueprint(Around(cx, cy, 160, 110)));
    for (const int dx : {-90, 90}) {
        ASSERT_TRUE(CutHole(cx + dx - 40, cy - 60, cx + dx + 30, cy - 10));
        Settle();
    }
    // The floor between the holes and below them, in the Blueprint.
    const Rect floorArea = Around(cx, cy + 60, 120, 30);
    const e2e::Image blueprint = screen_.Shot(floorArea);
    KeepShot("holes-blueprint");

    ASSERT_TRUE(ShowView("3D Perspective"));
    // With the lights on, as a person who places a lamp has them.
    LightsOn();
    Settle();
    const e2e::Image before3d = screen_.Shot(ViewArea());
    KeepShot("holes-3d");
    ASSERT_TRUE(DragFromPane("ceilinglamp.png", cx, cy + 40));
    // A click beside it, as a person's hand lets go; the dropped lamp shows no handles,
    // so the view may not change: it holds still once the click is handled.
    ClickIntoView();
    Settle();
    KeepShot("holes-lamp-3d");
    // The floor still shows in 3D: most of the view is as it was (the lamp and its light
    // change a part of it; a floor gone changes most of it).
    const e2e::Image after3d = screen_.Shot(ViewArea());
    EXPECT_LT(ChangedPixels(before3d, after3d), long(after3d.width) * after3d.height / 4);

    const PlanFile plan = SaveAs("holes-lamp", [](const PlanFile& p) { return Holds(p, "LightSource"); });
    EXPECT_EQ(plan.Count("Floor"), 1);
    EXPECT_EQ(plan.Count("SlabHole"), 0) << "a hole came loose from its floor";
    EXPECT_EQ(std::count(plan.stream.begin(), plan.stream.end(),
                         std::string("/Floor/childList/SlabHole/hole=yes")),
              2);

    ASSERT_TRUE(ShowView("Blueprint"));
    KeepShot("holes-lamp-blueprint");
    EXPECT_LT(ChangedPixels(blueprint, screen_.Shot(floorArea)), long(floorArea.width) * floorArea.height / 10)
        << "the floor changed in the Blueprint";
    EXPECT_TRUE(ExitWithoutSaving());
}

// A person hangs the ceiling lamp over the table of a room and turns the lights on: the
// lamp hangs right above the table, and the table casts its shadow on the floor, which
// the lamp lights brighter once its shadows are hidden.
TEST_F(LightsE2eTest, ALampHungOverATableCastsTheTablesShadowWithTheLightsOn) {
    ASSERT_TRUE(StartEditor());
    const int cx = ViewX(0.5), cy = ViewY(0.55);
    ASSERT_TRUE(DrawRoomInBlueprint(Around(cx, cy, 300, 210)));
    ASSERT_TRUE(ShowView("3D Perspective"));
    KeepShot("room");
    const int tx = cx, ty = cy;
    ASSERT_TRUE(DragFromPane("table.png", tx, ty));
    const auto [lx, ly] = DropLamp(tx, ty, "lamp-over-table");
    ASSERT_GE(lx, 0) << "the lamp does not show";

    // The lights on (the L indicator turns green), then the lamp's shadows hidden with
    // its menu's "Hide Shadows" (sixth from the end of a light's thirteen items).
    ASSERT_TRUE(LightsOn());
    Settle();
    const Rect floorArea = Around(tx, ty, 140, 100);
    const e2e::Image shadowed = screen_.Shot(floorArea);
    KeepShot("lights-on");
    ASSERT_TRUE(ChooseFromMenuEndAt(lx, ly, 5, 13)) << "no light's menu on the lamp";
    ViewUnselected("shadows-hidden");
    EXPECT_GT(BrightenedPixels(shadowed, screen_.Shot(floorArea)), 300)
        << "the table casts no shadow under the lamp";

    // The lamp hangs from the ceiling (walls 108 above the floor at 1) within the table's
    // reach (60 by 36) of the table's middle.
    const PlanFile plan = SaveAs("lamp-over-table", [](const PlanFile& p) {
        return Holds(p, "LightSource") && Holds(p, "table_geo");
    });
    const auto lamps = Placements(plan, "LightSource", "ceilinglamp");
    const auto tables = Placements(plan, "Model", "table_geo");
    ASSERT_EQ(lamps.size(), 1u);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_NEAR(lamps[0][1], 108.0 - 14.37, 1.0);
    EXPECT_LE(std::hypot(lamps[0][0] - tables[0][0], lamps[0][2] - tables[0][2]), 35.0)
        << "the lamp hangs at " << lamps[0][0] << ", " << lamps[0][2] << ", the table stands at "
        << tables[0][0] << ", " << tables[0][2];
    EXPECT_TRUE(ExitWithoutSaving());
}

// A person draws a house on the grass of a new plan and turns the lights on (L): the spot
// light every new plan has lights the grass round the house, and the house casts its
// shadow on the grass, a patch the light leaves as it was in the middle of its pool.
TEST_F(LightsE2eTest, TheNewPlansSpotLightLightsTheGrassAndTheHouseCastsItsShadowOnIt) {
    ASSERT_TRUE(StartEditor());
    ASSERT_TRUE(DrawRoomInBlueprint(Around(ViewX(0.5), ViewY(0.5), 120, 90)));
    ASSERT_TRUE(ShowView("3D Perspective"));
    Settle();
    const e2e::Image off = screen_.Shot(ViewArea());
    KeepShot("house-lights-off");
    ASSERT_TRUE(LightsOn());
    Settle();
    const e2e::Image on = screen_.Shot(ViewArea());
    KeepShot("house-lights-on");
    const long view = long(on.width) * on.height;
    const PoolOfLight pool = LightOnGrass(off, on);
    // The grass round the house fills most of the view, the house and its shadow a small
    // part of it.
    EXPECT_GT(pool.lit * 3, view) << "the spot light lights " << pool.lit << " pixels of " << view;
    EXPECT_GT(pool.shadowedGrass * 100, view)
        << "the house's shadow covers " << pool.shadowedGrass << " pixels of grass of " << view;
    EXPECT_TRUE(ExitWithoutSaving());
}

// The sun, the box by the origin: the Properties of its menu open the light's settings,
// its Delete asks before it goes, and Build > Restore Deleted Sun brings it back.
TEST_F(LightsE2eTest, TheSunsSettingsOpenAndADeletedSunComesBack) {
    ASSERT_TRUE(StartEditor());
    const int ox = ViewX(0.5), oy = ViewY(0.6);
    const e2e::XWindow settings = LightProperties(ox, oy, "the sun");
    KeepShot("sun-properties");
    ASSERT_TRUE(settings);
    // The box, wider than most, stands whole on the screen: its Apply is not cut off.
    const Rect screen = screen_.Size();
    EXPECT_TRUE(settings.area.x >= 0 && settings.area.y >= 0 &&
                settings.area.x + settings.area.width <= screen.width &&
                settings.area.y + settings.area.height <= screen.height)
        << "the settings at " << settings.area.x << "," << settings.area.y << ", "
        << settings.area.width << "x" << settings.area.height << " leave the screen";
    EXPECT_TRUE(AnswerWithKey(settings, "Escape"));
    Settle();

    // Delete, the item above Properties.
    auto sun = [](const PlanFile& p) { return Holds(p, "/LightSource/Directional/"); };
    ASSERT_GE(ChooseFromLightMenu(ox, oy, 1).first, 0);
    const e2e::XWindow ask = WaitForBox("Delete Ambient?", kStepTime);
    ASSERT_TRUE(ask) << "the sun's Delete did not ask first";
    ASSERT_TRUE(AnswerWithKey(ask, "alt+y"));
    Settle();
    KeepShot("sun-deleted");
    const PlanFile without = SaveAs("sun-deleted", [](const PlanFile& p) { return p.read; });
    ASSERT_TRUE(without.read);
    EXPECT_FALSE(sun(without)) << "the sun is still there";

    ASSERT_TRUE(ChooseMenuItem("Build", "Restore Deleted Sun"));
    const PlanFile back = SaveAs("sun-restored", sun);
    KeepShot("sun-restored");
    EXPECT_TRUE(sun(back)) << "Restore Deleted Sun did not bring the sun back";
    EXPECT_TRUE(ExitWithoutSaving());
}

// The sun made brighter and a lamp's cone widened in their Properties, the plan saved and
// the program left; started again with the plan on its command line, the plan's lights
// are as they were saved and the view is lit as it was.
TEST_F(LightsE2eTest, TheSunsIntensityAndALampsSizeComeBackInANewStart) {
    ASSERT_TRUE(StartEditor());
    // The lamp hangs at a ceiling's height above the spot it is dropped on: its box shows
    // well above that spot in the view.
    const auto [lampX, lampY] = DropLamp(ViewX(0.25), ViewY(0.45), "lamp");
    ASSERT_GE(lampX, 0) << "the lamp does not show";

    // The sun's Properties: the colour fields come first (its size and shadows are
    // greyed), the red one with the keyboard; 0.9 in each.
    const e2e::XWindow sun = LightProperties(ViewX(0.5), ViewY(0.6), "the sun");
    ASSERT_TRUE(sun);
    for (const char* key : {"", "Tab", "Tab"}) {
        if (*key) screen_.Key(key);
        screen_.Key("ctrl+a");
        screen_.Type("0.9");
    }
    KeepShot("sun-brighter");
    ASSERT_TRUE(AnswerWithKey(sun, "Return"));
    Settle();

    // The lamp's Properties: the size field has the keyboard.
    const e2e::XWindow lamp = LightProperties(lampX, lampY, "the lamp");
    ASSERT_TRUE(lamp);
    screen_.Key("ctrl+a");
    screen_.Type("48");
    KeepShot("lamp-wider");
    ASSERT_TRUE(AnswerWithKey(lamp, "Return"));
    Settle();

    const std::string path = Plan("lights");
    const PlanFile saved = SaveAsPlan(path, [](const PlanFile& p) {
        return Holds(p, "/LightSource/Color/Red=0.900000") &&
               Holds(p, "/LightSource/Positional/SpotAngle=48.000000");
    });
    ASSERT_TRUE(Holds(saved, "/LightSource/Color/Red=0.900000")) << "the sun is not brighter";
    ASSERT_TRUE(Holds(saved, "/LightSource/Positional/SpotAngle=48.000000"))
        << "the lamp's size did not change";
    const e2e::Image before = ViewUnselected("saved");
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    ASSERT_TRUE(EndsCleanly());

    ASSERT_TRUE(StartAgain({path}));
    ASSERT_TRUE(WaitForOpenedPlan("lights")) << "the plan named on the command line did not open";
    const Rect view = ViewArea();
    const bool asSaved = e2e::WaitUntil(
        [&] { return screen_.Shot(view).Difference(before, 40) < 0.02; }, kStepTime);
    KeepShot("reopened");
    EXPECT_TRUE(asSaved) << "the reopened plan is not lit as it was saved";

    // Saved again, its lights are the lights that were saved.
    const plan_streams::KeysAside own{{"transactionObjectId", "objectId", "DecompressedFile"},
                                      false};
    const std::string again = Plan("lights again");
    const PlanFile resaved = SaveAsPlan(again, [](const PlanFile& p) { return p.read; });
    ASSERT_TRUE(resaved.read);
    plan_streams::ExpectSameValues(plan_streams::Elements(again, {"LightSource"}, own),
                                   plan_streams::Elements(path, {"LightSource"}, own));
    EXPECT_TRUE(ExitWithoutSaving());
}

// A house on the grass of a new plan, the lights on; the view drawn back to show the new
// plan's spot light and where it shines once turned, which is turned a quarter round from its menu (Rotate 90° CW) and
// saved. A picture of the directory (the red brick) dropped on the light shows in its
// pool; Ctrl+Z takes it away and gives back the view of the turned light, Ctrl+Y brings
// the picture back where it was. Left without saving and started again with the plan
// saved after the turn, drawn back the same way, the view is the view of the turned
// light.
TEST_F(LightsE2eTest, ATurnedSpotLightShinesAsTurnedInANewStartAndThroughTheUndoOfAPicture) {
    ASSERT_TRUE(StartEditor());
    ASSERT_TRUE(DrawRoomInBlueprint(Around(ViewX(0.5), ViewY(0.5), 100, 60)));
    // From the Blueprint to 3D, then drawn back by the wheel until the light beside the
    // plan shows: the same steps give the same view in the new start.
    auto drawBack = [&] {
        ASSERT_TRUE(ShowView("3D Perspective"));
        screen_.Wheel(ViewX(0.5), ViewY(0.45), -7);
        Settle();
    };
    ASSERT_NO_FATAL_FAILURE(drawBack());
    ASSERT_TRUE(LightsOn());
    const e2e::Image lit = ViewUnselected("spot-lit");

    // The light's box, small at this distance, beside the plan toward the top left; its
    // Rotate, the sixth of its menu's 13 items, and Rotate 90° CW, the fourth of that's 6.
    const std::vector<std::pair<int, int>> boxes =
        ClustersNear(lit, ViewArea(), ViewX(0.21), ViewY(0.37), LightBoxPale, 12);
    ASSERT_FALSE(boxes.empty()) << "the spot light's box does not show";
    const std::pair<int, int> box = boxes.front();
    ASSERT_TRUE(ChooseFromMenuAt(box.first, box.second, 5, 13, 3, 6));
    Settle();
    const e2e::Image turned = ViewUnselected("spot-turned");
    ASSERT_GT(ChangedPixels(lit, turned), 2000) << "the turn did not move the light's pool";
    const std::string path = Plan("turned spot");
    const PlanFile saved = SaveAsPlan(path, [](const PlanFile& p) { return p.read; });
    ASSERT_TRUE(saved.read);

    // Dropped on the box as it stands now, turned side on.
    const std::vector<std::pair<int, int>> turnedBoxes =
        ClustersNear(turned, ViewArea(), box.first, box.second, LightBoxPale, 5);
    ASSERT_FALSE(turnedBoxes.empty()) << "the turned light's box does not show";
    ASSERT_TRUE(DragFromPane("brick.png", turnedBoxes.front().first, turnedBoxes.front().second));
    const e2e::Image pictured = ViewUnselected("spot-pictured");
    ASSERT_GT(ChangedPixels(turned, pictured), 500) << "the picture does not show in the pool";
    screen_.Key("ctrl+z");
    const e2e::Image undone = ViewUnselected("spot-picture-undone");
    EXPECT_LT(ChangedPixels(turned, undone), 200) << "the undo did not give back the pool";
    screen_.Key("ctrl+y");
    const e2e::Image redone = ViewUnselected("spot-picture-redone");
    EXPECT_LT(ChangedPixels(pictured, redone), 200) << "the redo did not give back the picture";
    ASSERT_TRUE(ExitWithoutSaving());

    ASSERT_TRUE(StartAgain({path}));
    ASSERT_TRUE(WaitForOpenedPlan("turned spot")) << "the plan did not open";
    ASSERT_TRUE(ShowView("Blueprint"));
    ASSERT_NO_FATAL_FAILURE(drawBack());
    const e2e::Image reopened = ViewUnselected("spot-reopened");
    EXPECT_LT(ChangedPixels(turned, reopened), 200) << "the light shines elsewhere once opened";
    EXPECT_TRUE(ExitWithoutSaving());
}

// A furnished house whose spot light, hung beside it, shines straight down on the grass (a
// plan a person saved): in 3D with the roofs hidden (R), the view wheeled in on the pool
// (three steps in and two out, then nearer), the light made narrow and soft from the
// presets of its Properties (size 16, focus 90, where the plan has 36 and 32). Its pool
// shows whole, and the plan saved under a new name has the light as the presets made it;
// opened again with File > Open, the same keys and wheel steps show the same pool, whole.
// (Most of it lay under a straight-edged shadow, in a view drawn near it.)
TEST_F(LightsE2eTest, ANarrowSpotLightsPoolShowsWholeBeforeAndAfterTheSaveAndReopening) {
    ASSERT_TRUE(StartEditor());
    const std::string first = Plan("spot pool");
    {
        std::error_code error;
        std::filesystem::copy_file(std::string(KIVORA_FIXTURES_DIR) + "/e2e/spot-pool.kvp",
                                   first, std::filesystem::copy_options::overwrite_existing,
                                   error);
        ASSERT_FALSE(error) << error.message();
    }
    // The pool lies to the right of the house in the plan's first view; the wheel draws the
    // view in toward it.
    const int px = ViewX(0.75), py = ViewY(0.69);
    auto keys = [&] {
        // The plan opens in 3D: choosing it again changes nothing.
        ShowView("3D Perspective");
        screen_.Key("r");
        Settle();
        for (const int notches : {1, 1, 1, -1, -1}) {
            screen_.Wheel(px, py, notches);
            Settle();
        }
    };
    // The light's box, beside the house; its Properties and the presets clicked; then the
    // view drawn in nearer the pool.
    auto presets = [&] {
        const e2e::XWindow box = LightProperties(ViewX(0.78), ViewY(0.51), "the spot light");
        ASSERT_TRUE(box);
        // Size 16, the second of the sizes; focus 90, the fifth of the focuses.
        screen_.Click(box.area.x + 95, box.area.y + 58);
        screen_.Click(box.area.x + 262, box.area.y + 213);
        KeepShot("spot-presets");
        ASSERT_TRUE(AnswerWithKey(box, "Return"));
        Settle();
        for (int step = 0; step < 6; ++step) {
            screen_.Wheel(px, py, 1);
            Settle();
        }
    };
    // The pool: the view with the lights off (as a new person's start has them) and on (L),
    // nothing selected; L again leaves them off.
    auto pool = [&](const std::string& name, long& pixels) {
        const e2e::Image off = ViewUnselected(name + "-off");
        ASSERT_TRUE(LightsOn());
        const e2e::Image on = screen_.Shot(ViewArea());
        KeepShot(name + "-on");
        screen_.Key("l");
        Settle();
        const PoolOfLight lit = LightOnGrass(off, on);
        // Drawn in this near, the whole pool fills some 40000 pixels of the view; a pool
        // under a straight-edged shadow, a few thousand.
        EXPECT_GT(lit.lit, 20000) << "the pool shows " << lit.lit << " pixels";
        EXPECT_LT(lit.shadowedGrass * 20, lit.lit)
            << lit.shadowedGrass << " pixels of grass in a pool of " << lit.lit << " stay dark";
        pixels = lit.lit;
    };

    ASSERT_TRUE(ChooseMenuItem("File", "Open...") && AnswerOpenDialog(first));
    ASSERT_TRUE(WaitForOpenedPlan("spot pool"));
    ASSERT_NO_FATAL_FAILURE(keys());
    ASSERT_NO_FATAL_FAILURE(presets());
    long before = 0, after = 0;
    ASSERT_NO_FATAL_FAILURE(pool("spot-pool-before", before));

    // The presets took: the plan saved now has the narrow light's size and focus, which the
    // plan opened had for no light.
    const auto narrow = [](const PlanFile& p) {
        return Holds(p, "/LightSource/Positional/SpotAngle=16.000000") &&
               Holds(p, "/LightSource/Positional/LightBitmapFalloff=90.000000");
    };
    const PlanFile opened = e2e::ReadPlan(first);
    ASSERT_TRUE(opened.read);
    ASSERT_FALSE(Holds(opened, "/LightSource/Positional/SpotAngle=16.000000") ||
                 Holds(opened, "/LightSource/Positional/LightBitmapFalloff=90.000000"));
    const std::string again = Plan("spot pool again");
    const PlanFile saved = SaveAsPlan(again, narrow);
    ASSERT_TRUE(saved.read);
    ASSERT_TRUE(narrow(saved))
        << "the presets did not take: the light's size or focus is not saved";
    ASSERT_TRUE(ChooseMenuItem("File", "Open...") && AnswerOpenDialog(again));
    ASSERT_TRUE(WaitForOpenedPlan("spot pool again"));
    ASSERT_NO_FATAL_FAILURE(keys());
    ASSERT_NO_FATAL_FAILURE(presets());
    ASSERT_NO_FATAL_FAILURE(pool("spot-pool-after", after));
    // The water beside it moves on meanwhile, and the pool's soft edge is counted pixel by
    // pixel: the pools are compared by their size, within a quarter (a pool cut by the
    // shadow keeps a few thousand pixels of some forty thousand).
    EXPECT_LT(std::abs(before - after) * 4, before)
        << "a pool of " << after << " pixels once opened again, of " << before << " before";
    EXPECT_TRUE(ExitWithoutSaving());
}

// A house on the grass of a new plan, the lights on, the new plan's spot light shining on
// it; in Edit Terrain (U), five points of the ground in front of the house dragged up.
// Five Ctrl+Z give back the view before the drags, light and shadows with the ground;
// five Ctrl+Y the view after them.
TEST_F(LightsE2eTest, TerrainDragsUndoneGiveBackTheLitViewBeforeThem) {
    ASSERT_TRUE(StartEditor());
    ASSERT_TRUE(DrawRoomInBlueprint(Around(ViewX(0.5), ViewY(0.5), 100, 60)));
    ASSERT_TRUE(ShowView("3D Perspective"));
    ASSERT_TRUE(LightsOn());
    ClickIntoView();
    ASSERT_TRUE(Changing([&] {
        screen_.Key("u");
        return true;
    })) << "Edit Terrain shows no points";
    const Rect area = ViewArea();
    const e2e::Image before = screen_.Shot(area);
    KeepShot("terrain-before");

    const std::vector<std::pair<int, int>> handles =
        ClustersNear(before, area, ViewX(0.5), ViewY(0.75), HandleRed, 20);
    ASSERT_GE(handles.size(), 5u) << "too few points of the ground show in front of the house";
    for (int i = 0; i < 5; ++i) {
        // Where the point's handle shows now: a point dragged before lifts its neighbours.
        const std::vector<std::pair<int, int>> now = ClustersNear(
            screen_.Shot(area), area, handles[i].first, handles[i].second, HandleRed, 20);
        ASSERT_FALSE(now.empty());
        const int x = now.front().first, y = now.front().second;
        const bool moved = Changing([&] {
            screen_.Drag(x, y, x, y - 40, 1, 10);
            return true;
        });
        ASSERT_TRUE(moved) << "point " << i << " did not move";
    }
    const e2e::Image edited = screen_.Shot(area);
    KeepShot("terrain-edited");
    ASSERT_GT(ChangedPixels(before, edited), 2000);

    PressTimes("ctrl+z", 5);
    KeepShot("terrain-undone");
    EXPECT_LT(ChangedPixels(before, screen_.Shot(area)), 100)
        << "the view after the undos is not the view before the drags";
    PressTimes("ctrl+y", 5);
    KeepShot("terrain-redone");
    EXPECT_LT(ChangedPixels(edited, screen_.Shot(area)), 100)
        << "the view after the redos is not the view after the drags";
    EXPECT_TRUE(ExitWithoutSaving());
}

}  // namespace
}  // namespace lights_e2e_test
