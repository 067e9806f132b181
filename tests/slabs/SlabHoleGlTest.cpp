#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "building/Terrain.h"
#include "building/Wall.h"
#include "model/Part.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "slabs/InSlabObject.h"
#include "slabs/ParametricDoor.h"
#include "slabs/SlabHole.h"
#include "support/FloorFixtures.h"
#include "support/RenderedView.h"
#include "support/WallFixtures.h"

namespace slab_hole_gl_test {
namespace {

using Pixel = RenderedView::Pixel;

// A wall 80 long, 60 high and 10 thick along x at z = 0, drawn by the control's own
// frame. The background is plain blue (no sky); the grid and the drawn bars are hidden
// the way the view's "Grid" and "Menus and Controls" commands hide them.
class SlabHoleGlTest : public ::testing::Test {
protected:
    SlabHoleGlTest() {
        view.control.globalState.SetVector(1, Vector(0.0, 0.0, 1.0));
        view.view->viewFlags.SetInt64(0, TypeBit::kGrid | 0x8000000);
        wall = MakeWall(Vector(-40, 0, 0), Vector(40, 0, 0), 60.0, 10.0);
        view.control.scene.Append(wall);
    }

    // The corners in the order the hole creator gives them: the first edge runs along the
    // wall's u direction, which is upright.
    SlabHole* Cut(double x0, double y0, double x1, double y1) {
        const Vector corners[4] = {Vector(x0, y0, 0), Vector(x0, y1, 0), Vector(x1, y1, 0),
                                   Vector(x1, y0, 0)};
        SlabHole* hole = wall->CreateHole(corners, 4);
        wall->SetSelected(false);
        return hole;
    }
    // From the front (+z), looking up a little: the view's centre passes over the wall (a
    // wall across the line of sight would be cut away) and the wall lies below the menu
    // bar.
    void FaceOn() { view.LookFrom(Vector(0, 35, 150), -11.0, 0.0); }
    // From the front and to the right: the reveals show.
    void Oblique() { view.LookFrom(Vector(80, 35, 140), -11.0, -25.0); }

    RenderedView view{128, 128};
    Wall* wall = nullptr;
};

TEST_F(SlabHoleGlTest, AHoleOpensTheWallInEveryViewAndOnlyWhereItIs) {
    ASSERT_TRUE(view.Started());
    Cut(-10, 15, 10, 40);
    FaceOn();
    view.Draw();
    EXPECT_TRUE(view.IsBackground(view.At(Vector(0, 27, 5))));
    EXPECT_FALSE(view.IsBackground(view.At(Vector(-25, 27, 5))));
    EXPECT_FALSE(view.IsBackground(view.At(Vector(0, 8, 5))));
    // The hole's bit is given back after the face: a second wall behind, drawn later with
    // an opening of its own, is whole where the first wall's hole lies on screen.
    Wall* behind = MakeWall(Vector(-90, 0, -60), Vector(90, 0, -60), 70.0, 10.0);
    behind->SetSurfaceColor(0.9, 0.6, 0.2, 1.0);
    view.control.scene.Append(behind);
    const Vector far[4] = {Vector(62, 10, -60), Vector(62, 30, -60), Vector(76, 30, -60),
                           Vector(76, 10, -60)};
    ASSERT_NE(behind->CreateHole(far, 4), nullptr);
    behind->SetSelected(false);
    view.Draw();
    EXPECT_FALSE(view.IsBackground(view.At(Vector(0, 27, 5))));
    EXPECT_TRUE(view.IsBackground(view.At(Vector(69, 20, -60))));
    EXPECT_TRUE(view.MatchesReference("hole_through_wall"));
}

TEST_F(SlabHoleGlTest, AnOpenDoorAndAWindowShowTheBackgroundInPerspectiveAndBlueprint) {
    ASSERT_TRUE(view.Started());
    SlabHole* door = Cut(-32, 1, -12, 45);
    door->ShowDoorOrWindow(false);
    auto* leaf = dynamic_cast<ParametricDoor*>(door->GetDoorOrWindow());
    ASSERT_NE(leaf, nullptr);
    // Opened and held open, as "Animate" leaves it.
    leaf->GetAnimation().state = PartAnimation::kHeldOpen;
    leaf->GetAnimation().t = 1.0;
    SlabHole* window = Cut(5, 20, 30, 45);
    window->ShowDoorOrWindow(true);

    FaceOn();
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("door_window_face_on"));
    // Through the door, beside the swung leaf, and through a pane of the window.
    EXPECT_TRUE(view.IsBackground(view.At(Vector(-16, 30, 5))));
    EXPECT_TRUE(view.IsBackground(view.At(Vector(11, 38, 5))));
    EXPECT_FALSE(view.IsBackground(view.At(Vector(0, 30, 5))));

    Oblique();
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("door_window_3d"));
    EXPECT_TRUE(view.IsBackground(view.At(Vector(-16, 30, 0))));
    EXPECT_TRUE(view.IsBackground(view.At(Vector(11, 38, 0))));

    // From above the wall's top is cut where the openings are.
    view.Blueprint(-8, 0, 0.75);
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("door_window_blueprint"));
    EXPECT_FALSE(view.IsBackground(view.At(Vector(0, 60, 3))));
    EXPECT_TRUE(view.IsBackground(view.At(Vector(-22, 60, 3.5))));
    EXPECT_TRUE(view.IsBackground(view.At(Vector(20, 60, 3.5))));
}

// The sides of each kind of opening show: a hole's, and those of a door or window model
// set into the wall (its own opening's).
TEST_F(SlabHoleGlTest, TheSidesOfEveryKindOfOpeningShow) {
    ASSERT_TRUE(view.Started());
    SlabHole* hole = Cut(-30, 15, -10, 40);
    hole->GetSideMaterial().SetColor(0.9, 0.1, 0.1, 1.0);
    auto* window = new InSlabObject;
    BoundingBox box;
    box.min.Set(0, 0, 0, 1);
    box.max.Set(20, 25, 4, 1);
    window->SetBoundingBox(box);
    window->LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
    window->SetInSlabType(InSlabObject::kWindow);
    wall->AttachChild(window);
    window->SetParent(wall);
    window->PlaceAtPoint(Vector(15, 15, 0), false);
    window->Opening().GetSideMaterial().SetColor(0.1, 0.9, 0.1, 1.0);
    ASSERT_GT(window->Opening().GetOutline().GetCount(), 0);
    const BoundingBox& opening = window->GetBoundingBox();

    Oblique();
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("opening_sides_3d"));
    // The left sides face the eye, which stands to the right.
    const RenderedView::Pixel holeSide = view.At(Vector(-30, 27, 0));
    const RenderedView::Pixel windowSide =
        view.At(Vector(std::min(opening.min.x, opening.max.x), (opening.min.y + opening.max.y) / 2, 0));
    EXPECT_GT(holeSide[0], holeSide[1] + 30);
    EXPECT_GT(windowSide[1], windowSide[0] + 30);
    // Through the window model's opening (it has no parts of its own) lies the background.
    EXPECT_TRUE(view.IsBackground(view.At(Vector((opening.min.x + opening.max.x) / 2,
                                                 (opening.min.y + opening.max.y) / 2, 5))));
}

TEST_F(SlabHoleGlTest, AHoleOpensAFloorInPerspectiveAndBlueprint) {
    ASSERT_TRUE(view.Started());
    view.control.scene.DeleteAll();
    // The floor lies on the working level, where Blueprint shows the floors of its storey.
    const double level = view.control.floorState.GetDouble(4);
    Floor* floor = RectangularFloor(-60, -40, 60, 40, level + 5.0);
    view.control.scene.Append(floor);
    const Vector hole[4] = {Vector(-15, level, -10), Vector(15, level, -10),
                            Vector(15, level, 10), Vector(-15, level, 10)};
    ASSERT_NE(floor->CreateHole(hole, 4), nullptr);
    floor->SetSelected(false);

    view.LookFrom(Vector(0, 90, 90), 45.0, 0.0);
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("floor_hole_3d"));
    EXPECT_TRUE(view.IsBackground(view.At(Vector(0, 0, 0))));
    EXPECT_FALSE(view.IsBackground(view.At(Vector(-35, 0, 0))));

    view.Blueprint(0, 0, 1.5);
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("floor_hole_blueprint"));
    EXPECT_TRUE(view.IsBackground(view.At(Vector(0, 0, 0))));
    EXPECT_FALSE(view.IsBackground(view.At(Vector(-35, 0, 0))));
}

// The ground under the view while it lives: the control's terrain, as a plan's ground.
class OnTheGround {
public:
    explicit OnTheGround(RenderedView& view) : view_(view) {
        view_.control.LockRender();
        view_.control.terrain = &ground_;
        view_.control.UnlockRender();
    }
    ~OnTheGround() {
        view_.control.LockRender();
        view_.control.terrain = nullptr;
        view_.control.UnlockRender();
    }
    OnTheGround(const OnTheGround&) = delete;
    OnTheGround& operator=(const OnTheGround&) = delete;

private:
    RenderedView& view_;
    Terrain ground_;
};

// A door shown in a hole of a floor laid on the ground (the hole's "Show Door") is seen
// in 3D as the Blueprint shows it: the floor sinks into the ground, and the ground within
// the floor's thickness does not cover the door in its hole; round the floor the ground
// shows as before.
TEST_F(SlabHoleGlTest, ADoorInTheHoleOfAFloorOnTheGroundShowsIn3D) {
    ASSERT_TRUE(view.Started());
    view.control.scene.DeleteAll();
    Floor* floor = RectangularFloor(-60, -40, 60, 40, view.control.floorState.GetDouble(4));
    view.control.scene.Append(floor);
    ASSERT_LT(floor->GetBoundingBox().min.y, 0.0) << "the floor does not reach into the ground";
    const double middle = floor->GetOutline().GetPrimaryPoints()[0].position.y;
    const Vector corners[4] = {Vector(-15, middle, -10), Vector(15, middle, -10),
                               Vector(15, middle, 10), Vector(-15, middle, 10)};
    SlabHole* hole = floor->CreateHole(corners, 4);
    ASSERT_NE(hole, nullptr);
    floor->SetSelected(false);
    hole->SetSelected(false);
    constexpr uint32_t kShowDoor = 1957;
    ASSERT_TRUE(hole->ProcessPropertyMenu(kShowDoor));
    ASSERT_NE(dynamic_cast<ParametricDoor*>(hole->GetDoorOrWindow()), nullptr);

    // The door as it shows with nothing under the floor: a point of its leaf's top, away
    // from its knob.
    view.LookFrom(Vector(0, 90, 90), 45.0, 0.0);
    view.Draw();
    const Vector leaf(5, middle + 0.75, 3);
    const Pixel door = view.At(leaf);
    ASSERT_FALSE(view.IsBackground(door)) << "no door";
    OnTheGround ground(view);
    view.Draw();
    EXPECT_TRUE(RenderedView::Near(view.At(leaf), door)) << "the ground covers the door";
    EXPECT_FALSE(view.IsBackground(view.At(Vector(0, 0, 70)))) << "no ground round the floor";
}

}  // namespace
}  // namespace slab_hole_gl_test

namespace slab_hole_gl_test {
namespace {

// The hole tool makes a small hole on the first move of the drag, grows it with every move
// after and keeps its box up to date: each frame shows the hole as it is then, in
// Blueprint as in 3D. The floor's outline lies in its middle plane, half its thickness
// under the working level, as a floor drawn by hand does.
TEST_F(SlabHoleGlTest, AHoleGrownAfterItWasDrawnShowsInTheNextFrame) {
    ASSERT_TRUE(view.Started());
    view.control.scene.DeleteAll();
    Floor* floor = RectangularFloor(-60, -40, 60, 40, view.control.floorState.GetDouble(4));
    const double middle = floor->GetOutline().GetPrimaryPoints()[0].position.y;
    view.control.scene.Append(floor);
    for (const bool blueprint : {true, false}) {
        if (blueprint)
            view.Blueprint(0, 0, 1.5);
        else
            view.LookFrom(Vector(0, 90, 90), 45.0, 0.0);
        view.Draw();
        const Vector small[4] = {Vector(-32, middle, -2), Vector(-30, middle, -2),
                                 Vector(-30, middle, 2), Vector(-32, middle, 2)};
        SlabHole* hole = floor->CreateHole(small, 4);
        ASSERT_NE(hole, nullptr);
        hole->UpdateBounds();
        view.Draw();
        const Vector inside(-8, middle, 4);
        EXPECT_FALSE(view.IsBackground(view.At(inside))) << blueprint;
        // Grown as the drag goes on: the far corners follow the pointer.
        OutlinePoint* q = hole->GetOutline().GetPrimaryPoints();
        for (int i = 0; i < 4; ++i) {
            if (q[i].position.x > -31) q[i].position.x = 15;
            q[i].position.z = q[i].position.z < 0 ? -10 : 10;
        }
        hole->GetOutline().Refresh();
        ASSERT_TRUE(hole->IsPositionValid());
        hole->RebuildGeometry();
        hole->UpdateBounds();
        EXPECT_NEAR(hole->GetBoundingBox().max.y - hole->GetBoundingBox().min.y,
                    floor->GetThickness(), 1e-6);
        view.Draw();
        EXPECT_TRUE(view.IsBackground(view.At(inside))) << blueprint;
        EXPECT_FALSE(view.IsBackground(view.At(Vector(40, middle, 0)))) << blueprint;
        ASSERT_TRUE(floor->RemoveChild(hole, true));
        delete hole;
    }
}

}  // namespace
}  // namespace slab_hole_gl_test
