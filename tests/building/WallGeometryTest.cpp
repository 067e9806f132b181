/*
 * Checks the shape a wall works out from its outline: faces, length, bevels, crossings with other
 * walls, node numbering, validity and the results of drags. Walls made with Add stand in the
 * fixture's scene, and Node gives access to a node of the outline. The outline runs from the begin
 * along the base to GetWallEndIndex(), then to the top of the end and back to the top of the
 * begin, which is node 3 on a plain four-node wall. Bevels and crossings depend on which other
 * walls stand in the scene.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

#include "building/DormerWall.h"
#include "building/Wall.h"
#include "foundation/KeyDataList.h"
#include "geometry/ViewProjection.h"
#include "support/PlanFixture.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace wall_geometry_test {
namespace {

// x and z of a point, for comparing corners in the plan.
std::pair<double, double> Plan(const Vector& v) {
    // Rounded to six decimals, so that corners reached by different sums compare equal as exact
    // keys of a std::set.
    return {std::round(v.x * 1e6) / 1e6, std::round(v.z * 1e6) / 1e6};
}

class WallGeometryTest : public ::testing::Test, public WallScene {};

TEST_F(WallGeometryTest, FreeWallHasFacesHalfItsThicknessEitherSide) {
    Wall* wall = Add(Vector(0, 0, 0), Vector(100, 0, 0));
    ASSERT_EQ(wall->GetOutline().GetPrimaryCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const Vector& node = Node(wall, i);
        EXPECT_NEAR(std::fabs(wall->GetFacePointsA()[i].z - node.z), 5.0, 1e-9);
        // The faces mirror each other in z because the base line lies on z = 0; a wall drawn
        // elsewhere would need its own z taken off first.
        EXPECT_NEAR(wall->GetFacePointsA()[i].z, -wall->GetFacePointsB()[i].z, 1e-9);
        EXPECT_EQ(wall->GetFacePointsA()[i].x, node.x);
        EXPECT_EQ(wall->GetFacePointsA()[i].y, node.y);
    }
    EXPECT_DOUBLE_EQ(wall->GetLength(), 100.0);
    // Sizes are in the wall's own axes: Z runs along it, X is the thickness and Y the height.
    EXPECT_DOUBLE_EQ(wall->GetSizeZ(), 100.0);
    EXPECT_DOUBLE_EQ(wall->GetSizeX(), 10.0);
    EXPECT_DOUBLE_EQ(wall->GetSizeY(), 100.0);
    EXPECT_TRUE(wall->IsShownInCurrentView());
}

TEST_F(WallGeometryTest, WallJustStartedIsNotDrawnUntilThreeLong) {
    control.wallState.SetDouble(5, 100.0);
    auto* wall = new Wall(Vector(0, 0, 0));
    control.scene.Append(wall);
    EXPECT_FALSE(wall->IsPlaced());
    // 2.9 and 3.1 lie on either side of the limit of three units, so the same wall goes from not
    // shown to shown.
    wall->MoveEndTo(Vector(2.9, 0, 0), wall->GetWallEndIndex());
    wall->UpdateLinkedPoints();
    EXPECT_FALSE(wall->IsShownInCurrentView());
    wall->MoveEndTo(Vector(3.1, 0, 0), wall->GetWallEndIndex());
    wall->UpdateLinkedPoints();
    EXPECT_TRUE(wall->IsShownInCurrentView());
    // Hidden, or a view that hides walls: not drawn.
    window.viewFlags.SetInt64(0, TypeBit::kWall);
    EXPECT_FALSE(wall->IsShownInCurrentView());
}

TEST_F(WallGeometryTest, LinkedCornerFacesMeetOnTheBisector) {
    Wall* a = Add(Vector(0, 0, 0), Vector(100, 0, 0));
    Wall* b = Add(Vector(100, 0, 0), Vector(100, 0, 100));
    // The numbers name the ends to join, 1 for a wall's begin and 2 for its end: here a's end
    // meets b's begin.
    ASSERT_TRUE(a->LinkWith(b, 2, 1));
    // Inner and outer corners lie thickness / (2 sin 45) from the joint.
    const double d = 10.0 / (2.0 * std::sin(M_PI / 4.0));
    // d is about 7.071, and d / sqrt(2) is 5, so the corners are (95, 5) inside the turn and (105,
    // -5) outside it. They are kept as a set because the test does not fix which of faces A and B
    // is the inner one.
    const std::set<std::pair<double, double>> expected = {
        Plan(Vector(100 - d / std::sqrt(2.0), 0, d / std::sqrt(2.0))),
        Plan(Vector(100 + d / std::sqrt(2.0), 0, -d / std::sqrt(2.0)))};
    const int end = a->GetWallEndIndex();
    EXPECT_EQ((std::set<std::pair<double, double>>{Plan(a->GetFacePointsA()[end]),
                                                   Plan(a->GetFacePointsB()[end])}),
              expected);
    // b's begin must have the very corners of a's end, or the faces would leave a gap or overlap
    // at the joint.
    EXPECT_EQ((std::set<std::pair<double, double>>{Plan(b->GetFacePointsA()[0]),
                                                   Plan(b->GetFacePointsB()[0])}),
              expected);
    // The tops follow the bottoms.
    EXPECT_EQ(Plan(a->GetFacePointsA()[end + 1]), Plan(a->GetFacePointsA()[end]));
    // Linked: the longer face gives the length.
    EXPECT_NEAR(a->GetLength(), 105.0, 1e-9);
}

TEST_F(WallGeometryTest, FreeEndRunningIntoAnotherWallIsBevelledOntoItsFace) {
    Add(Vector(0, 0, 0), Vector(100, 0, 0));
    struct Case {
        const char* what;
        Vector to;
        bool bevelled;
    };
    // The walls come down from z = 50 towards the base line at z = 0. The first is 49.7 long and
    // would need 50 / 49.7, about 1.006 of its length, to reach the line; the second crosses it at
    // 50 / 53, about 0.94. The third meets the other wall at its very end, where no bevel is made.
    for (const Case& c : {Case{"short of the centre line by under 1%", Vector(50, 0, 0.3), true},
                          Case{"past the centre line", Vector(50, 0, -3), true},
                          Case{"onto the other wall's end", Vector(100, 0, 0.3), false}}) {
        SCOPED_TRACE(c.what);
        Wall* w = Add(Vector(c.to.x, 0, 50), c.to);
        if (!c.bevelled) {
            // A y of -1 marks a bevel corner that is not set.
            EXPECT_EQ(w->GetInsideBeginBevel().y, -1.0);
            EXPECT_EQ(w->GetOutsideBeginBevel().y, -1.0);
            // The wall is taken out before the next case, so that a case meets just the wall along
            // x.
            control.scene.DeleteNode(w);
            continue;
        }
        // The end sits on the other wall's centre line; both corners on its near face.
        EXPECT_NEAR(Node(w, w->GetWallEndIndex()).z, 0.0, 1e-9);
        // The length runs to the near face and not to the centre line: from z = 50 to z = 5 is 45.
        EXPECT_NEAR(w->GetLength(), 45.0, 1e-9);
        // Despite their names, the begin bevels hold the corners at this wall's end node, where it
        // runs into the other wall.
        const std::set<std::pair<double, double>> corners = {Plan(w->GetInsideBeginBevel()),
                                                             Plan(w->GetOutsideBeginBevel())};
        EXPECT_EQ(corners, (std::set<std::pair<double, double>>{{45.0, 5.0}, {55.0, 5.0}}));
        // The begin runs into nothing.
        EXPECT_EQ(w->GetInsideEndBevel().y, -1.0);
        control.scene.DeleteNode(w);
    }
}

TEST_F(WallGeometryTest, ParallelOrMerelyTouchingWallsDoNotCross) {
    Wall* x = Add(Vector(0, 0, 0), Vector(100, 0, 0));
    Wall* parallel = Add(Vector(0, 0, -20), Vector(100, 0, -20));
    // Ends on x's centre line, 30 along it.
    Wall* across = Add(Vector(30, 0, 50), Vector(30, 0, 0));
    // It passes over x in the plan, but its base is at 100, the height at which x stops, so the
    // two merely touch.
    Wall* above = Add(Vector(60, 100, -50), Vector(60, 100, 50));
    EXPECT_EQ(x->CrossingParameter(*parallel), Wall::kNoCrossing);
    EXPECT_EQ(x->CrossingParameter(*above), Wall::kNoCrossing);
    // The parameter is measured along the wall passed in, from 0 at its begin to 1 at its end. The
    // crossing is at the end of across, hence 1.0, and 30 of 100 along x, hence 0.3 when the walls
    // change places.
    EXPECT_NEAR(x->CrossingParameter(*across), 1.0, 1e-12);
    EXPECT_NEAR(across->CrossingParameter(*x), 0.3, 1e-12);
    double t = 0.0;
    EXPECT_TRUE(across->CrossesWithin(*x, t));
    EXPECT_NEAR(t, 0.3, 1e-12);
    EXPECT_EQ(x->FindCrossingWall(false), 1);
    EXPECT_EQ(x->FindCrossingWall(true), 1);
    // across stops at z = 0, short of this wall at z = -20, and above stands on the level of its
    // top, so no wall crosses it.
    EXPECT_EQ(parallel->FindCrossingWall(false), 0);
}

TEST_F(WallGeometryTest, OnlyInnerBottomNodesRenumberTheEnd) {
    Wall* wall = Add(Vector(0, 0, 0), Vector(100, 0, 0));
    // A node on the bottom edge comes before the end.
    OutlinePoint* bottom = wall->InsertPointAt(Vector(50, 0, 0));
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(wall->GetOutline().IndexOfPrimary(bottom), 1);
    // The inserted node takes index 1 and pushes the end from 1 to 2. Code that keeps the end's
    // index across an insertion would then point at the inner node.
    EXPECT_EQ(wall->GetWallEndIndex(), 2);
    OutlinePoint* nodes = wall->GetOutline().GetPrimaryPoints();
    // Nodes 0 and 2 are now the begin and the end of the base line, which cannot be deleted; the
    // inner node 1 between them can.
    EXPECT_FALSE(wall->DeleteOutlinePoint(&nodes[0]));
    EXPECT_FALSE(wall->DeleteOutlinePoint(&nodes[2]));
    // A locked wall refuses, and keeps its numbering.
    wall->SetLocked(true);
    EXPECT_FALSE(wall->DeleteOutlinePoint(&nodes[1]));
    EXPECT_EQ(wall->GetWallEndIndex(), 2);
    wall->SetLocked(false);
    EXPECT_TRUE(wall->DeleteOutlinePoint(&wall->GetOutline().GetPrimaryPoints()[1]));
    // Deleting the inner node undoes the shift: the end goes back from 2 to 1, and five nodes
    // become four.
    EXPECT_EQ(wall->GetWallEndIndex(), 1);
    EXPECT_EQ(wall->GetOutline().GetPrimaryCount(), 4);
    EXPECT_TRUE(wall->IsPositionValid());
}

TEST_F(WallGeometryTest, ValidShapesStandOverTheirBaseLine) {
    struct Case {
        const char* what;
        int node;
        Vector moveTo;
        bool dormer;
        bool valid;
    };
    // Node -1 leaves the wall as drawn. Node 2 is the top of the end and node 3 the top of the
    // begin, so moving node 3 to the origin puts it on node 0 and leaves the begin without height,
    // which a dormer wall may have and a plain wall may not.
    const Case cases[] = {
        {"as drawn", -1, Vector(), false, true},
        {"end top half an inch up", 2, Vector(100, 0.5, 0), false, false},
        {"a node below the ground", 0, Vector(0, -0.5, 0), false, false},
        {"top off the line within an inch", 3, Vector(0, 100, 0.9), false, true},
        {"top off the line by more", 3, Vector(0, 100, 1.1), false, false},
        {"top past the end", 2, Vector(101, 100, 0), false, false},
        {"dormer wall with no height at its begin", 3, Vector(0, 0, 0), true, true},
        {"plain wall with no height at its begin", 3, Vector(0, 0, 0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Wall> drawn(MakeWall(Vector(0, 0, 0), Vector(100, 0, 0)));
        std::unique_ptr<Wall> wall(drawn.release());
        if (c.dormer) {
            // The drawn wall is written out as key data and read into a DormerWall, so both kinds
            // are tested on the same outline.
            wall->WriteKeyData();
            std::unique_ptr<KeyDataSublist> keys(wall->TakeWrittenElement());
            wall = std::make_unique<DormerWall>();
            wall->ReadKeyData(*keys->GetChildren());
        }
        // The node is overwritten in place, so the shape reaches IsPositionValid exactly as given,
        // with no drag to snap or refuse it first.
        if (c.node >= 0) Node(wall.get(), c.node) = c.moveTo;
        EXPECT_EQ(wall->IsPositionValid(), c.valid);
    }
}

using plan_fixture::FrontView;
using plan_fixture::PixelX;
using plan_fixture::PixelY;
using plan_fixture::TopView;

TEST_F(WallGeometryTest, WallsFromAPointAreNamedInTurn) {
    std::unique_ptr<Wall> first(new Wall(Vector(0, 0, 0)));
    std::unique_ptr<Wall> second(new Wall(Vector(0, 0, 0)));
    int a = 0, b = 0;
    ASSERT_EQ(std::sscanf(first->GetInformation()->GetString("name"), "Wall%d", &a), 1);
    ASSERT_EQ(std::sscanf(second->GetInformation()->GetString("name"), "Wall%d", &b), 1);
    // The step between the two numbers is compared and not the numbers themselves, so it does not
    // matter where the count stands when the test starts.
    EXPECT_EQ(b, a + 1);
    EXPECT_STREQ(first->GetInformation()->GetString("category"), "someCategory");
    Wall loaded;
    EXPECT_EQ(loaded.GetInformation(), nullptr);
}

TEST_F(WallGeometryTest, DrawingDragTakesWholeInchesInFifteenDegreeSteps) {
    auto* wall = new Wall(Vector(10, 0, 10));
    control.scene.Append(wall);
    OutlinePoint* end = &wall->GetOutline().GetPrimaryPoints()[wall->GetWallEndIndex()];
    // 40.6 away at 28 degrees: 40 long at 30 degrees.
    const double angle = 28.0 * M_PI / 180.0;
    wall->DragOutlinePoint(TopView(), PixelX(10 + 40.6 * std::cos(angle)),
                           PixelY(10 + 40.6 * std::sin(angle)), end, true, true);
    // 28 degrees is nearest to 2 steps of 15, and 40.6 loses its fraction. From the begin at (10,
    // 10) that puts the end at about (44.64, 30).
    const Vector& e = Node(wall, wall->GetWallEndIndex());
    EXPECT_NEAR(e.x, 10 + 40 * std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(e.z, 10 + 40 * std::sin(M_PI / 6), 1e-9);
    EXPECT_EQ(e.y, 0.0);
    // The top node follows the bottom one, which keeps the end upright.
    EXPECT_NEAR(Node(wall, wall->GetWallEndIndex() + 1).x, e.x, 1e-9);
    EXPECT_NEAR(wall->GetLength(), 40.0, 1e-9);
}

TEST_F(WallGeometryTest, TopEdgeDragsKeepTheWallStanding) {
    Wall* wall = Add(Vector(0, 0, 0), Vector(80, 0, 0), 40.0);
    // The top edge runs from node 2. Half an inch above the base is too low: refused.
    OutlinePoint* top = &wall->GetOutline().GetPrimaryPoints()[2];
    // The new cursor position comes first and the one it left second: this drag goes from height
    // 40 down to 0.5.
    wall->DragEdge(FrontView(), PixelX(40), PixelY(0.5), PixelX(40), PixelY(40), top, true);
    EXPECT_NEAR(wall->BeginHeight(), 40.0, 1e-9);
    EXPECT_NEAR(wall->EndHeight(), 40.0, 1e-9);
    // The node is fetched again before the next drag, so the test does not count on the outline
    // keeping its array in place.
    top = &wall->GetOutline().GetPrimaryPoints()[2];
    wall->DragEdge(FrontView(), PixelX(40), PixelY(30), PixelX(40), PixelY(40), top, true);
    EXPECT_NEAR(wall->BeginHeight(), 30.0, 1e-9);
    EXPECT_NEAR(wall->EndHeight(), 30.0, 1e-9);
    // Along a drawn rectangle's top, the height is a whole number of units.
    top = &wall->GetOutline().GetPrimaryPoints()[2];
    // With the last argument false the height snaps: 35.5 becomes 36.
    wall->DragEdge(FrontView(), PixelX(40), PixelY(35.5), PixelX(40), PixelY(30), top, false);
    EXPECT_NEAR(wall->EndHeight(), 36.0, 1e-9);
    EXPECT_TRUE(wall->IsPositionValid());
}

}  // namespace

}  // namespace wall_geometry_test
