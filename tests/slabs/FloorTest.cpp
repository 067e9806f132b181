/*
 * Checks floors by calling them directly: how corners snap, how thickness and height are kept,
 * when a position, level or size counts, and how menu commands, wall loops, saving and undo change
 * them. The fixture's wall scene holds the control whose floor and wall settings the floors are
 * tested against. A test either adds its floors to that scene, so that they meet the other objects
 * in it, or builds one on its own and deletes it itself. Heights are mostly compared by the top
 * face, while the outline's corners lie half a thickness below it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "building/Terrain.h"
#include "building/Wall.h"
#include "control/dialogs/LengthDialog.h"
#include "slabs/Floor.h"
#include "support/FloorFixtures.h"
#include "support/PlanStreamCompare.h"
#include "support/WallFixtures.h"

namespace {

// Returns a reference into the outline, not a copy, so a later read sees the corner as the last
// move left it.
const Vector& Node(Floor* floor, int i) {
    return floor->GetOutline().GetPrimaryPoints()[i].position;
}

class FloorTest : public ::testing::Test {
protected:
    // Floors handed to the scene are not deleted by the tests afterwards; removal goes through the
    // scene's list.
    Floor* Add(Floor* floor) {
        s.control.scene.Append(floor);
        return floor;
    }
    WallScene s;
};

TEST_F(FloorTest, ANewFloorSnapsItsFirstCornerToAWallCornerAtItsLevelOrToWholeUnits) {
    // The wall's top corners stand at 100: a floor whose corner lies at 91 (so the probe
    // at 91 + 10 - 1) meets them.
    s.Add(Vector(0, 0, 0), Vector(100, 0, 0), 100.0);
    struct Case {
        Vector press;
        Vector expected;
    };
    // Whole units are reached by rounding down, not towards zero: 12.7 becomes 12 and -3.2 becomes
    // -4.
    const Case cases[] = {
        {Vector(90, 91, 10), Vector(100, 100, 0)},   // 14.1 from the wall's end corner
        {Vector(12.7, 50, -3.2), Vector(12, 50, -4)},  // no corner at that level
        {Vector(130, 91, 20), Vector(130, 91, 20)},   // 36 away: whole units already
    };
    for (const Case& c : cases) {
        Floor floor(c.press, false);
        ASSERT_EQ(floor.GetOutline().GetPrimaryCount(), 4);
        // A new floor has no extent yet: all four corners start on the one snapped point. Only x
        // and z are compared here.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Node(&floor, i).x, c.expected.x) << c.press.x;
            EXPECT_EQ(Node(&floor, i).z, c.expected.z) << c.press.x;
        }
    }
}

TEST_F(FloorTest, DraggedCornersAlignWithOtherCornersThenEdgeMidpoints) {
    // Corners 0 (0, 0), 1 (0, 133), 2 dragged, 3 (200, 0); the edge from 3 to 0 has its
    // midpoint at x 100.
    struct Case {
        double x, z;
        double expectedX, expectedZ;
    };
    // Each axis finds its own target. In the second case x 110 is 90 from corner 3 but 10 from the
    // midpoint at 100, while z 150 still goes to corner 1, 17 away.
    const Case cases[] = {
        {210.0, 130.0, 200.0, 133.0},  // 10 from corner 3's x, 3 from corner 1's z
        {110.0, 150.0, 100.0, 133.0},  // x only near the midpoint
        {150.7, 300.2, 150.0, 300.0},  // nothing near: whole units
    };
    for (const Case& c : cases) {
        Floor* floor = RectangularFloor(0, 0, 200, 100, 11.0);
        // Corner 1 is moved from 100 to 133 so that its z can't be confused with the rectangle's
        // original far edge.
        floor->GetOutline().GetPrimaryPoints()[1].position.z = 133.0;
        OutlinePoint* corner = &floor->GetOutline().GetPrimaryPoints()[2];
        corner->position.x = c.x;
        corner->position.z = c.z;
        floor->SnapPoint(corner, false);
        EXPECT_EQ(corner->position.x, c.expectedX) << c.x;
        EXPECT_EQ(corner->position.z, c.expectedZ) << c.x;
        delete floor;
    }
}

TEST_F(FloorTest, ThicknessGrowsDownwardAndTheTopNeverGoesBelowOne) {
    Floor* floor = Add(RectangularFloor(0, 0, 100, 100, 50.0));
    floor->SetThickness(14.0);
    // The top stays at 50 while the corners follow the middle of the slab: 50 - 14 / 2 = 43.
    EXPECT_DOUBLE_EQ(Node(floor, 0).y, 43.0);
    EXPECT_DOUBLE_EQ(floor->GetTop(), 50.0);
    EXPECT_DOUBLE_EQ(floor->GetBoundingBox().max.y, 50.0);
    // The full move would put the top at 50 - 49.5 = 0.5, so it stops at 1.0.
    floor->MoveSlabBy(0.0, -49.5, 0.0, true);
    EXPECT_DOUBLE_EQ(floor->GetTop(), 1.0);
    // A refused size returns -1 and leaves the thickness at 14; an accepted one returns 0 and
    // keeps the top where it is.
    EXPECT_EQ(floor->SetSizeX(0.005), -1);
    EXPECT_EQ(floor->GetSizeX(), 14.0);
    EXPECT_EQ(floor->SetSizeX(6.0), 0);
    EXPECT_DOUBLE_EQ(floor->GetTop(), 1.0);
}

TEST_F(FloorTest, FloorsDoNotOverlapOtherFloorsOnTheirLevel) {
    Floor* a = Add(RectangularFloor(0, 0, 100, 100, 11.0));
    // Side by side, their edges on one line: no overlap.
    Floor* b = Add(RectangularFloor(200, 0, 300, 100, 11.0));
    EXPECT_TRUE(b->IsPositionValid());
    EXPECT_TRUE(a->IsPositionValid());
    // The move would place b from 50 to 150, across a's 0 to 100 on the same level, so the whole
    // move is undone.
    b->MoveSlabBy(-150.0, 0.0, 0.0, true);
    EXPECT_EQ(Node(b, 0).x, 200.0) << "the move onto the other floor is put back";
    b->MoveSlabBy(0.0, 100.0, 0.0, true);
    b->MoveSlabBy(-150.0, 0.0, 0.0, true);
    EXPECT_EQ(Node(b, 0).x, 50.0) << "a storey higher it moves freely";
    // The corners' heights are 100 apart, well over the 10 within which this check counts two
    // floors as on one level.
    EXPECT_FALSE(Floor::CornerInside(a->GetOutline(), b->GetOutline()) &&
                 std::fabs(Node(a, 0).y - Node(b, 0).y) <= 10.0);
    // Unlike the sideways move, the way down is not put back: b ends over a, and the position
    // check has to report it.
    b->MoveSlabBy(0.0, -100.0, 0.0, true);
    EXPECT_FALSE(b->IsPositionValid());
}

TEST_F(FloorTest, TheStoreyIsTheUpperFaceInTheCurrentBand) {
    // The ground floor's level (a level is above 0).
    ASSERT_TRUE(s.control.floorState.SetDouble(4, 1.0));
    ASSERT_TRUE(s.control.wallState.SetDouble(5, 108.0));
    struct Case {
        double top;
        bool inBand;
    };
    // The band starts at the level and is as high as the wall setting, 1 to 1 + 108 = 109. The
    // lower end belongs to it and the upper does not, so a floor at 109 counts for the next storey
    // only.
    for (const Case& c :
         {Case{109.0, false}, Case{1.0, true}, Case{108.9, true}, Case{0.9, false}}) {
        Floor* floor = RectangularFloor(0, 0, 100, 100, c.top);
        EXPECT_EQ(floor->IsInVisibleHeightRange(), c.inBand) << c.top;
        delete floor;
    }
}

TEST_F(FloorTest, SmallFourCornerFloorsAreNotDrawn) {
    Floor* tiny = Add(RectangularFloor(0, 0, 1, 3, 11.0));
    Floor* large = Add(RectangularFloor(10, 10, 20, 20, 11.0));
    EXPECT_FALSE(tiny->IsShownInCurrentView());
    EXPECT_TRUE(large->IsShownInCurrentView());
}

TEST_F(FloorTest, MenuSetsTheGroundFloorAndTheLevel) {
    Floor* floor = Add(RectangularFloor(0, 0, 100, 100, 11.0));
    // This command writes both settings, whereas editing on a level changes only the second: after
    // the upper floor's command the first still holds 10.
    EXPECT_FALSE(floor->ProcessPropertyMenu(Floor::kSetAsGroundFloor));
    EXPECT_DOUBLE_EQ(s.control.floorState.GetDouble(9), 10.0);
    EXPECT_DOUBLE_EQ(s.control.floorState.GetDouble(4), 11.0);
    Floor* upper = Add(RectangularFloor(0, 0, 100, 100, 119.0));
    upper->ProcessPropertyMenu(Floor::kEditOnThisLevel);
    EXPECT_DOUBLE_EQ(s.control.floorState.GetDouble(4), 119.0);
    EXPECT_DOUBLE_EQ(s.control.floorState.GetDouble(9), 10.0);
}

TEST_F(FloorTest, MoveVerticallyMovesTheTopToTheValueEnteredAndCancelMovesNothing) {
    Floor* floor = Add(RectangularFloor(0, 0, 100, 100, 11.0));
    double shown = 0.0;
    // Cancel runs first, so the second dialog must again show 11: the 300 typed before cancelling
    // must leave no trace.
    for (int answer : {Dialog::kCancel, Dialog::kOk}) {
        // The runner stands in for the user: it notes the length offered, types 300 and closes the
        // dialog with the chosen answer.
        Dialog::SetModalRunner([&](Dialog& dialog) {
            auto& length = dynamic_cast<LengthDialog&>(dialog);
            shown = length.GetLength();
            length.SetLength(300.0);
            return answer;
        });
        EXPECT_FALSE(floor->ProcessPropertyMenu(Floor::kMoveVertically));
        // The runner holds references to this test's local variables, so it is removed before they
        // go out of scope.
        Dialog::SetModalRunner(nullptr);
        EXPECT_DOUBLE_EQ(shown, 11.0);
        EXPECT_DOUBLE_EQ(floor->GetTop(), answer == Dialog::kOk ? 300.0 : 11.0) << answer;
    }
    // The move is one step to undo.
    s.control.Undo();
    EXPECT_DOUBLE_EQ(floor->GetTop(), 11.0);
}

TEST_F(FloorTest, ALoopOfLinkedWallsGivesTheFloorItsCorners) {
    Wall* w[4] = {
        s.Add(Vector(0, 0, 0), Vector(100, 0, 0)), s.Add(Vector(100, 0, 0), Vector(100, 0, 80)),
        s.Add(Vector(100, 0, 80), Vector(0, 0, 80)), s.Add(Vector(0, 0, 80), Vector(0, 0, 0))};
    // Each wall's far end is joined to the next one's start; the remainder takes wall 3 back to
    // wall 0 and closes the loop.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(w[i]->LinkWith(w[(i + 1) % 4], 2, 1));
    Floor floor(Vector(0, 0, 0), false);
    // The floor began with its corners on one point; the walls' loop gives it 100 by 80, hence the
    // area of 8000, with its normal facing up.
    ASSERT_TRUE(floor.RebuildFromOutline(w[0]));
    ASSERT_EQ(floor.GetOutline().GetPrimaryCount(), 4);
    EXPECT_GT(floor.GetOutline().normal.y, 0.0);
    EXPECT_DOUBLE_EQ(floor.GetTop(), 1.0);
    EXPECT_NEAR(floor.GetArea(), 8000.0, 1e-6);
    // An open chain closes no loop: the floor keeps its corners.
    w[3]->Unlink(w[0], true);
    EXPECT_FALSE(floor.RebuildFromOutline(w[0]));
    EXPECT_EQ(floor.GetOutline().GetPrimaryCount(), 4);
}

TEST_F(FloorTest, SavedFloorsComeBackFromTheLoaderAndUndoRestoresTheirKeys) {
    TempFolder folder;
    std::string first;
    std::vector<std::string> saved;
    {
        s.control.scene.Append(RectangularFloor(0, 0, 100, 80, 11.0));
        Floor* upper = RectangularFloor(-20, 0, 60, 40, 119.0, 12.0);
        upper->SetInformationValue("note", "loft");
        s.control.scene.Append(upper);
        first = plan_stream::Save(s.control, folder.Path() + "Floors.kvp");
        saved = plan_stream::Elements(first, {"Floor"});
        // The scene is emptied so that the floors found later can only come from the load.
        s.control.scene.DeleteAll();
    }
    // Without this, two empty lists would compare as equal below and prove nothing.
    ASSERT_FALSE(saved.empty());
    s.control.LoadPlanFile(first.c_str(), false);
    std::vector<Floor*> floors;
    for (LinkedListObject* node = s.control.scene.GetHead(); node; node = node->GetNext())
        if (auto* floor = dynamic_cast<Floor*>(node)) floors.push_back(floor);
    ASSERT_EQ(floors.size(), 2u);
    // The load keeps the order in which the floors were appended, so the upper one is second.
    EXPECT_DOUBLE_EQ(floors[1]->GetTop(), 119.0);
    EXPECT_STREQ(floors[1]->GetInformation()->GetString("note"), "loft");
    plan_stream::ExpectSame(
        plan_stream::Elements(plan_stream::Save(s.control, folder.Path() + "Again.kvp"),
                              {"Floor"}),
        saved);

    Floor* floor = floors[0];
    const std::string before = plan_stream::Keys(*floor);
    // Both edits lie inside one step of one group, so a single undo takes back thickness and move
    // together. The keys must differ before and after, or the undo checks would pass without any
    // change.
    s.control.BeginUndoGroup();
    floor->BeginUndoStep();
    floor->SetThickness(16.0);
    floor->MoveSlabBy(5.0, 30.0, 0.0, true);
    floor->EndUndoStep();
    s.control.EndUndoGroup();
    const std::string after = plan_stream::Keys(*floor);
    ASSERT_NE(before, after);
    s.control.Undo();
    EXPECT_EQ(plan_stream::Keys(*floor), before);
    s.control.Redo();
    EXPECT_EQ(plan_stream::Keys(*floor), after);
}

TEST_F(FloorTest, AFloorGoneAfterTheTerrainDoesNotReachIt) {
    auto* terrain = new Terrain;
    s.control.terrain = terrain;
    Floor* floor = Add(RectangularFloor(0, 0, 100, 100, 11.0));
    // This second floor outlives the terrain: the first goes while the ground is there, this one
    // after it.
    Add(RectangularFloor(200, 0, 300, 100, 11.0));
    terrain->GetNode(0).position.y = 5.0;
    s.control.scene.DeleteNode(floor);
    EXPECT_EQ(terrain->GetNode(0).committed.y, 5.0) << "a floor that goes commits the ground";
    delete terrain;
    // The pointer is cleared before the remaining floor is deleted, because a floor that goes
    // commits the ground and would otherwise reach the deleted terrain through the control.
    s.control.terrain = nullptr;
    s.control.scene.DeleteAll();
}

}  // namespace
