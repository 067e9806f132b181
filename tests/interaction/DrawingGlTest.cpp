#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "building/Wall.h"
#include "control/BaseControl.h"
#include "foundation/LinkedList.h"
#include "platform/Messages.h"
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
constexpr uint32_t kExteriorWallCommand = 401;
constexpr uint32_t kDrawFloorCommand = 411;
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

// A press, moves in steps of a few pixels, and the release.
void Drag(LiveControl& live, int x0, int y0, int x1, int y1) {
    live.Mouse(platform::WM_MOUSEMOVE, x0, y0);
    live.Mouse(platform::WM_LBUTTONDOWN, x0, y0, MK_LBUTTON);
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
        // The last stroke ends where the first wall begins.
        if (i == 3) ScreenOf(live, BeginNode(*SceneObjects<Wall>(control).front()), toX, toY);
        Drag(live, x, y, toX, toY);
        const std::vector<Wall*> walls = SceneObjects<Wall>(control);
        ASSERT_EQ(walls.size(), static_cast<size_t>(i + 1)) << "stroke " << i;
        EXPECT_GT(walls.back()->GetSizeZ(), 20.0) << "stroke " << i;
        ScreenOf(live, EndNode(*walls.back()), x, y);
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
}

INSTANTIATE_TEST_SUITE_P(ViewModes, DrawingGlTest,
                         ::testing::Values(ViewCase{"Perspective", kPerspectiveCommand, true},
                                           ViewCase{"Blueprint", kBlueprintCommand, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace drawing_gl_test
