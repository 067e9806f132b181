#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "foundation/LinkedList.h"
#include "interaction/MouseHandler.h"
#include "platform/GLContext.h"
#include "platform/Menu.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "support/LiveControl.h"

// Drawing walls and floors in a running control: commands as the menus give them, then
// mouse messages through the control's window procedure.
namespace drawing_gl_test {
namespace {

using platform::MK_LBUTTON;

// Commands of the menus.
constexpr uint32_t kPerspectiveCommand = 301;
constexpr uint32_t kBlueprintCommand = 302;
constexpr uint32_t kOverheadCommand = 303;
constexpr uint32_t kElevationCommand = 304;
constexpr uint32_t kExteriorWallCommand = 401;
constexpr uint32_t kDrawFloorCommand = 411;
constexpr uint32_t kFitPlanCommand = 323;
// The global settings as the scripting interface names them, and the slot of "Add floor
// when walls linked".
constexpr int32_t kGlobalStateType = 6;
constexpr int32_t kFloorWithWallsSlot = 5;

template <class T>
std::vector<T*> SceneObjects(BaseControl& control) {
    std::vector<T*> found;
    control.LockRender();
    LinkedListIterator it(control.scene);
    it.LockList();
    for (LinkedListObject* node = it.First(); !it.IsDone(); node = it.Next())
        if (auto* object = dynamic_cast<T*>(node)) found.push_back(object);
    it.UnlockList();
    control.UnlockRender();
    return found;
}

// A press (unless the button is down already), moves in steps of a few pixels, and the
// release.
void Drag(LiveControl& live, int x0, int y0, int x1, int y1, bool press = true) {
    if (press) {
        live.Mouse(platform::WM_MOUSEMOVE, x0, y0);
        live.Mouse(platform::WM_LBUTTONDOWN, x0, y0, MK_LBUTTON);
    }
    const int steps = 12;
    for (int i = 1; i <= steps; ++i)
        live.Mouse(platform::WM_MOUSEMOVE, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps,
                   MK_LBUTTON);
    live.Mouse(platform::WM_LBUTTONUP, x1, y1);
}

// The joint end of `wall` that meets `neighbour`: its node index.
int JointIndex(const Wall& wall, const Wall* neighbour) {
    return wall.GetLinkedBegin() == neighbour ? 0 : wall.GetWallEndIndex();
}

bool SameInPlan(const Vector& a, const Vector& b) {
    return std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.z - b.z) < 1e-6;
}

// The two walls' faces meet in one corner on each side of the joint.
void ExpectMitred(const Wall& wall, const Wall& neighbour) {
    const int i = JointIndex(wall, &neighbour);
    const int j = JointIndex(neighbour, &wall);
    const Vector& a = wall.GetFacePointsA()[i];
    const Vector& b = wall.GetFacePointsB()[i];
    const Vector& c = neighbour.GetFacePointsA()[j];
    const Vector& d = neighbour.GetFacePointsB()[j];
    EXPECT_TRUE((SameInPlan(a, c) && SameInPlan(b, d)) || (SameInPlan(a, d) && SameInPlan(b, c)))
        << "faces at the joint: (" << a.x << ", " << a.z << ") (" << b.x << ", " << b.z << ") and ("
        << c.x << ", " << c.z << ") (" << d.x << ", " << d.z << ")";
}

// Where world point `p` shows in the main view (y from the top).
void ScreenOf(LiveControl& live, const Vector& p, int& x, int& y) {
    Window& view = *live.control->mainWindow;
    live.control->LockRender();
    GLint viewport[4];
    for (int i = 0; i < 4; ++i) viewport[i] = view.viewportCache[i];
    double wx = 0, wy = 0, wz = 0;
    gluProject(p.x, p.y, p.z, view.modelViewCache.get(), view.projectionCache.get(), viewport, &wx,
               &wy, &wz);
    live.control->UnlockRender();
    x = static_cast<int>(std::lround(wx));
    y = static_cast<int>(std::lround(viewport[3] - wy - 1));
}

const Vector& EndNode(const Wall& wall) {
    return wall.GetOutline().GetPrimaryPoints()[wall.GetWallEndIndex()].position;
}

const Vector& BeginNode(const Wall& wall) {
    return wall.GetOutline().GetPrimaryPoints()[0].position;
}

// Every corner of the walls shows in the main view, and the plan fills a good part of it.
void ExpectFramed(LiveControl& live, const std::vector<Wall*>& walls) {
    const Window& view = *live.control->mainWindow;
    int left = 100000, right = -100000, top = 100000, bottom = -100000;
    for (const Wall* wall : walls) {
        const OutlinePoint* nodes = wall->GetOutline().GetPrimaryPoints();
        for (int i = 0; i < wall->GetOutline().GetPrimaryCount(); ++i) {
            int x = 0, y = 0;
            ScreenOf(live, nodes[i].position, x, y);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LT(right, static_cast<int>(view.width));
    EXPECT_LT(bottom, static_cast<int>(view.height));
    EXPECT_GT(std::max((right - left) * 2, (bottom - top) * 2), static_cast<int>(view.height))
        << "the plan fills the view: " << left << ".." << right << " x " << top << ".." << bottom;
}

struct ViewCase {
    std::string name;
    uint32_t viewCommand;
    // "Add floor when walls linked".
    bool floorWithWalls;
};

class DrawingGlTest : public ::testing::TestWithParam<ViewCase> {};

// Four strokes of the wall tool, each starting at the end of the last wall as it shows,
// close a room of four walls that stand on the ground, linked at every corner with
// mitred faces. With "Add floor when walls linked" the room gets its floor as it closes;
// without it the floor tool draws one from corner to corner inside.
TEST_P(DrawingGlTest, ARoomOfDraggedWallsAndItsFloor) {
    LiveControl live(320, 240);
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    // The page's way to the preference.
    control.put_booleanParameter(kGlobalStateType, kFloorWithWallsSlot, GetParam().floorWithWalls);
    control.HandleCommand(GetParam().viewCommand);
    control.HandleCommand(kExteriorWallCommand);
    ASSERT_EQ(control.mainWindow->GetCurrentModeNumber(), 3);
    ASSERT_TRUE(live.WaitForPasses(2));

    const int targets[4][2] = {{220, 110}, {220, 200}, {100, 200}, {100, 110}};
    int x = 100, y = 110;
    for (int i = 0; i < 4; ++i) {
        int toX = targets[i][0], toY = targets[i][1];
        if (i == 3) {
            // The last stroke ends where the first wall begins, as the pointer shows it:
            // a wall that starts on a linked end follows the pointer at the height seen
            // under the press (the top of the wall it continues, say).
            const Wall* first = SceneObjects<Wall>(control).front();
            live.Mouse(platform::WM_MOUSEMOVE, x, y);
            live.Mouse(platform::WM_LBUTTONDOWN, x, y, MK_LBUTTON);
            // The wall starts once the pointer has moved past the drag threshold.
            for (int step = 1; step <= 4; ++step)
                live.Mouse(platform::WM_MOUSEMOVE, x, y - 3 * step, MK_LBUTTON);
            const std::vector<Wall*> started = SceneObjects<Wall>(control);
            ASSERT_EQ(started.size(), 4u);
            control.LockRender();
            Vector corner = BeginNode(*first);
            corner.y = started.back()->GetDrawingHeight();
            control.UnlockRender();
            ScreenOf(live, corner, toX, toY);
            y -= 12;
        }
        Drag(live, x, y, toX, toY, i < 3);
        const std::vector<Wall*> walls = SceneObjects<Wall>(control);
        ASSERT_EQ(walls.size(), static_cast<size_t>(i + 1)) << "stroke " << i;
        EXPECT_GT(walls.back()->GetSizeZ(), 20.0) << "stroke " << i;
        ScreenOf(live, EndNode(*walls.back()), x, y);
        // The next stroke starts on the wall as drawn.
        ASSERT_TRUE(live.WaitForPasses(2));
    }

    const std::vector<Wall*> walls = SceneObjects<Wall>(control);
    control.LockRender();
    for (Wall* wall : walls) {
        ASSERT_NE(wall->GetLinkedBegin(), nullptr);
        ASSERT_NE(wall->GetLinkedEnd(), nullptr);
        EXPECT_NE(wall->GetLinkedBegin(), wall->GetLinkedEnd());
        ExpectMitred(*wall, *wall->GetLinkedEnd());
        EXPECT_EQ(wall->GetBoundingBox().min.y, 0.0) << "walls stand on the ground";
    }
    BoundingBox room = walls[0]->GetBoundingBox();
    for (Wall* wall : walls) {
        const Vector ends[2] = {wall->GetBoundingBox().min, wall->GetBoundingBox().max};
        room.ExtendByPoints(ends, 2);
    }
    control.UnlockRender();

    if (!GetParam().floorWithWalls) {
        ASSERT_TRUE(SceneObjects<Floor>(control).empty());
        control.HandleCommand(kDrawFloorCommand);
        ASSERT_EQ(control.mainWindow->GetCurrentModeNumber(), 1);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ScreenOf(live, BeginNode(*walls[0]), x0, y0);
        ScreenOf(live, BeginNode(*walls[2]), x1, y1);
        Drag(live, x0, y0, x1, y1);
    }
    const std::vector<Floor*> floors = SceneObjects<Floor>(control);
    ASSERT_EQ(floors.size(), 1u);
    control.LockRender();
    const BoundingBox box = floors[0]->GetBoundingBox();
    control.UnlockRender();
    EXPECT_GT(box.max.x - box.min.x, 20.0);
    EXPECT_GT(box.max.z - box.min.z, 20.0);
    EXPECT_GE(box.min.x, room.min.x);
    EXPECT_LE(box.max.x, room.max.x);
    EXPECT_GE(box.min.z, room.min.z);
    EXPECT_LE(box.max.z, room.max.z);

    control.HandleCommand(kFitPlanCommand);
    ASSERT_TRUE(live.WaitForPasses(2));

    ExpectFramed(live, walls);
}

// Names of the commands of a menu, sub-menus included.
void CommandTexts(const platform::Menu& menu, std::vector<std::string>& texts) {
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const platform::MenuItem& item = menu.GetItem(i);
        if (item.submenu) CommandTexts(*item.submenu, texts);
        if (item.IsCommand()) texts.push_back(item.text);
    }
}

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void RightClick(LiveControl& live, int x, int y) {
    live.Mouse(platform::WM_MOUSEMOVE, x, y);
    live.Mouse(platform::WM_RBUTTONDOWN, x, y, platform::MK_RBUTTON);
    live.Mouse(platform::WM_RBUTTONUP, x, y);
}

// A right click on empty space opens the view's menu, one on a wall the wall's menu,
// each where the pointer is; their commands are carried out.
TEST(DrawingMenuGlTest, RightClickMenusOpenAtThePointer) {
    LiveControl live(320, 240);
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    // The host window stands away from the screen's corner.
    const platform::WindowHandle host = platform::GetParent(live.window);
    ASSERT_TRUE(platform::MoveWindow(host, 200, 100, 320, 240));
    control.HandleCommand(kBlueprintCommand);
    control.HandleCommand(kExteriorWallCommand);
    ASSERT_TRUE(live.WaitForPasses(2));
    Drag(live, 60, 120, 260, 120);
    ASSERT_EQ(SceneObjects<Wall>(control).size(), 1u);
    control.SwitchToSelectionMode();

    std::vector<std::vector<std::string>> menus;
    uint32_t choice = 0;
    platform::SetMenuChooser([&](const platform::Menu& menu) {
        std::vector<std::string> texts;
        CommandTexts(menu, texts);
        menus.push_back(texts);
        return choice;
    });
    struct Reset {
        ~Reset() { platform::SetMenuChooser(nullptr); }
    } reset;
    int x = 0, y = 0;

    choice = 1304;  // "3D Perspective"
    RightClick(live, 150, 40);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_TRUE(Holds(menus[0], "Fit Plan To View\tX"));
    EXPECT_FALSE(Holds(menus[0], "Delete"));
    platform::LastTrackedMenuPoint(x, y);
    EXPECT_EQ(x, 200 + 150);
    EXPECT_EQ(y, 100 + 40);
    EXPECT_EQ(control.mainWindow->GetViewMode(), Window::kPerspectiveView);

    control.HandleCommand(kBlueprintCommand);
    ASSERT_TRUE(live.WaitForPasses(2));
    choice = MouseHandler::kDeleteCommand;
    RightClick(live, 160, 120);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_TRUE(Holds(menus[1], "Delete"));
    EXPECT_FALSE(Holds(menus[1], "Fit Plan To View\tX"));
    platform::LastTrackedMenuPoint(x, y);
    EXPECT_EQ(x, 200 + 160);
    EXPECT_EQ(y, 100 + 120);
    EXPECT_TRUE(SceneObjects<Wall>(control).empty());
}

Vector Camera(BaseControl& control, int slot) {
    control.LockRender();
    const Vector v = control.mainWindow->camera.GetVector(slot);
    control.UnlockRender();
    return v;
}

void Wheel(LiveControl& live, int delta) {
    live.Post(platform::WM_MOUSEWHEEL, platform::MakeWParam(0, static_cast<unsigned>(delta & 0xFFFF)),
              platform::MakeLParam(160, 120));
}

// The wheel turned away from the user brings the view nearer, turned back takes it away
// again, in every view mode: the eye moves along the view, or the orthographic views
// show less of the plan.
TEST(DrawingViewGlTest, TheWheelZoomsEveryViewMode) {
    LiveControl live(320, 240);
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    for (uint32_t command : {kPerspectiveCommand, kBlueprintCommand, kOverheadCommand,
                             kElevationCommand}) {
        SCOPED_TRACE(command);
        control.HandleCommand(command);
        ASSERT_TRUE(live.WaitForPasses(2));
        const bool orthographic = control.mainWindow->IsOrthographicView();
        const Vector offset = Camera(control, 0);
        const Vector zoom = Camera(control, 2);
        Wheel(live, 120);
        if (orthographic) {
            EXPECT_NEAR(Camera(control, 2).x, zoom.x * 0.85, 1e-6);
        } else {
            // The eye comes nearer along the view: for a view looking down, lower.
            EXPECT_LT(-Camera(control, 0).y, -offset.y);
        }
        ASSERT_TRUE(live.WaitForPasses(1));
        Wheel(live, -120);
        if (orthographic) {
            EXPECT_NEAR(Camera(control, 2).x, zoom.x, 1e-6);
        } else {
            EXPECT_GT(-Camera(control, 0).y, -offset.y * 0.99);
        }
    }
}

// A plan far larger than the blueprint view's farthest zoom is fitted whole, and the
// wheel then zooms in from there.
TEST(DrawingViewGlTest, FitPlanToViewTakesInALargePlan) {
    LiveControl live(320, 240);
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    control.HandleCommand(kBlueprintCommand);
    control.HandleCommand(kExteriorWallCommand);
    ASSERT_TRUE(live.WaitForPasses(2));
    // Far past both sides of the view: some 10,000 inches.
    Drag(live, -4000, 120, 4300, 120);
    const std::vector<Wall*> walls = SceneObjects<Wall>(control);
    ASSERT_EQ(walls.size(), 1u);
    ASSERT_GT(walls[0]->GetSizeZ(), 9000.0);

    control.HandleCommand(kFitPlanCommand);
    ASSERT_TRUE(live.WaitForPasses(2));
    ExpectFramed(live, walls);
    const double fitted = Camera(control, 2).x;
    EXPECT_GT(fitted, 4000.0);
    Wheel(live, 120);
    EXPECT_NEAR(Camera(control, 2).x, fitted * 0.85, 1e-6);
}

// The first wall of a new plan, drawn with the wall tool across the middle of the 3D
// view, shows in the next frame: nothing stands behind it, so the view does not cut it
// away; Fit Plan To View then shows it larger.
TEST(DrawingViewGlTest, TheFirstWallDrawnIn3DShowsInTheNextFrame) {
    LiveControl live(320, 240);
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    control.HandleCommand(kPerspectiveCommand);
    control.HandleCommand(kExteriorWallCommand);
    ASSERT_TRUE(live.WaitForPasses(2));
    const std::vector<uint8_t> empty = control.mainWindow->deviceContext->PresentedPixels();
    Drag(live, 80, 150, 240, 150);
    const std::vector<Wall*> walls = SceneObjects<Wall>(control);
    ASSERT_EQ(walls.size(), 1u);
    ASSERT_TRUE(live.WaitForPasses(2));
    // Pixels that differ from the empty plan's frame.
    auto changed = [&] {
        const std::vector<uint8_t> drawn = control.mainWindow->deviceContext->PresentedPixels();
        int count = 0;
        for (size_t i = 0; i + 3 < drawn.size() && i + 3 < empty.size(); i += 4)
            count += std::abs(drawn[i] - empty[i]) + std::abs(drawn[i + 1] - empty[i + 1]) +
                         std::abs(drawn[i + 2] - empty[i + 2]) >
                     60;
        return count;
    };
    EXPECT_GT(changed(), 320 * 240 / 50) << "the wall does not show";
    control.HandleCommand(kFitPlanCommand);
    ASSERT_TRUE(live.WaitForPasses(2));
    EXPECT_GT(changed(), 320 * 240 / 20) << "the fitted view does not show the wall";
}

INSTANTIATE_TEST_SUITE_P(ViewModes, DrawingGlTest,
                         ::testing::Values(ViewCase{"Perspective", kPerspectiveCommand, true},
                                           ViewCase{"Blueprint", kBlueprintCommand, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace drawing_gl_test
