/*
 * Joins walls end to end and checks what a link changes: the neighbours, the point shared at the
 * joint, the chain head and the outlines. A link that succeeds moves both ends to where the base
 * lines cross; one that is refused must leave both walls as they were. Further tests split chains,
 * close one into a loop, and change the thickness or position of a linked wall to see how the rest
 * of the chain follows. The last two drag an end with the cursor and check the snapping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "building/Wall.h"
#include "foundation/KeyDataList.h"
#include "geometry/ViewProjection.h"
#include "support/PlanFixture.h"
#include "support/PlanStreams.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace wall_link_test {
namespace {

using plan_fixture::PixelX;
using plan_fixture::PixelY;
using plan_fixture::TopView;
using plan_streams::Keys;

void ExpectAt(const Vector& v, double x, double y, double z, double tolerance = 1e-9) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

class WallLinkTest : public ::testing::Test, public WallScene {
protected:
    // Three walls linked end to begin: along x, then along z, then back along x.
    std::vector<Wall*> Chain() {
        Wall* w1 = Add(Vector(0, 0, 0), Vector(100, 0, 0));
        Wall* w2 = Add(Vector(100, 0, 0), Vector(100, 0, 100));
        Wall* w3 = Add(Vector(100, 0, 100), Vector(0, 0, 100));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns one.
        EXPECT_TRUE(w1->LinkWith(w2, 2, 1));
        EXPECT_TRUE(w2->LinkWith(w3, 2, 1));
        return {w1, w2, w3};
    }
};

TEST_F(WallLinkTest, RefusedLinksLeaveBothWallsFree) {
    struct Case {
        const char* what;
        Vector otherFrom, otherTo;
        double otherThickness;
        int end, otherEnd;
        bool self, none, unlinkable;
    };
    // A corner at (100, 0, 0) between walls of thickness 10 could be linked, and each case spoils
    // it in one way. The last three flags stand for self, none and unlinkable.
    const Case cases[] = {
        {"no other wall", {100, 0, 0}, {100, 0, 100}, 10.0, 2, 1, false, true, false},
        {"the wall itself", {100, 0, 0}, {100, 0, 100}, 10.0, 2, 1, true, false, false},
        {"end 0", {100, 0, 0}, {100, 0, 100}, 10.0, 0, 1, false, false, false},
        {"other end 3", {100, 0, 0}, {100, 0, 100}, 10.0, 2, 3, false, false, false},
        {"another thickness", {100, 0, 0}, {100, 0, 100}, 10.5, 2, 1, false, false, false},
        {"parallel", {100, 0, 0}, {200, 0, 0}, 10.0, 2, 1, false, false, false},
        {"not linkable", {100, 0, 0}, {100, 0, 100}, 10.0, 2, 1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Walls left from the case before would still stand in the scene, so each case starts with
        // an empty one.
        control.scene.DeleteAll();
        Wall* a = Add(Vector(0, 0, 0), Vector(100, 0, 0));
        Wall* b = Add(c.otherFrom, c.otherTo, 100.0, c.otherThickness);
        if (c.unlinkable) b->SetLinkable(false);
        Wall* other = c.none ? nullptr : (c.self ? a : b);
        EXPECT_FALSE(a->LinkWith(other, c.end, c.otherEnd));
        for (Wall* w : {a, b}) {
            EXPECT_EQ(w->GetLinkedBegin(), nullptr);
            EXPECT_EQ(w->GetLinkedEnd(), nullptr);
            // A wall without links is the head of its own chain.
            EXPECT_EQ(w->GetChainHead(), w);
        }
    }
    // One wall at both ends of another: the second link is refused.
    control.scene.DeleteAll();
    Wall* a = Add(Vector(0, 0, 0), Vector(100, 0, 0));
    Wall* b = Add(Vector(100, 0, 0), Vector(100, 0, 100));
    ASSERT_TRUE(a->LinkWith(b, 2, 1));
    EXPECT_FALSE(a->LinkWith(b, 1, 2));
    EXPECT_EQ(a->GetLinkedBegin(), nullptr);
}

TEST_F(WallLinkTest, LinkedEndsMeetWhereTheBaseLinesCross) {
    Wall* a = Add(Vector(0, 0, 0), Vector(100, 0, 0));
    // Standing 5 higher, 50 high, its line crossing a's at 0.8.
    Wall* b = Add(Vector(80, 5, 30), Vector(80, 5, 130), 50.0);
    ASSERT_TRUE(a->LinkWith(b, 2, 1));
    // a is cut back from 100 to 80, while b is extended from z = 30 back to z = 0, so a link may
    // shorten one wall and lengthen the other.
    ExpectAt(Node(a, a->GetWallEndIndex()), 80, 0, 0);
    ExpectAt(Node(a, a->GetWallEndIndex() + 1), 80, 100, 0);
    // b's begin takes a's base and a's end height.
    ExpectAt(Node(b, 0), 80, 0, 0);
    ExpectAt(Node(b, 3), 80, 100, 0);
    // The far end of b is not part of the joint and keeps its base at 5, so b's base now slopes
    // from 0 up to 5.
    ExpectAt(Node(b, b->GetWallEndIndex()), 80, 5, 130);
    ASSERT_NE(a->GetEndPoint(), nullptr);
    // Both walls hold the same point object, not equal copies, and it carries the height of the
    // joint.
    EXPECT_EQ(a->GetEndPoint(), b->GetBeginPoint());
    EXPECT_DOUBLE_EQ(a->GetEndPoint()->height, 100.0);
    EXPECT_EQ(a->GetLinkedEnd(), b);
    EXPECT_EQ(b->GetLinkedBegin(), a);
    EXPECT_EQ(a->GetChainHead(), b->GetChainHead());
}

TEST_F(WallLinkTest, LinkThatWouldLeaveAWallInvalidIsTakenBack) {
    // b reaches 30 past a's line; a top node near its begin falls outside b once the begin
    // moves to the crossing.
    Wall* b = Add(Vector(80, 0, -30), Vector(80, 0, 100));
    // The link would move b's begin from z = -30 to z = 0, leaving this top node 20 before the
    // begin, and a top node may not lie past an end of its wall.
    ASSERT_NE(b->InsertPointAt(Vector(80, 100, -20)), nullptr);
    Wall* a = Add(Vector(0, 0, 0), Vector(80, 0, 0));
    // The written keys are taken before the attempt, so the comparison afterwards covers all that
    // a wall saves and not just the nodes at the joint.
    const std::string keysA = Keys(a), keysB = Keys(b);
    EXPECT_FALSE(a->LinkWith(b, 2, 1));
    EXPECT_EQ(a->GetLinkedEnd(), nullptr);
    EXPECT_EQ(b->GetBeginPoint(), nullptr);
    EXPECT_EQ(Keys(a), keysA);
    EXPECT_EQ(Keys(b), keysB);
}

TEST_F(WallLinkTest, UnlinkingSplitsTheChainAndItsHead) {
    std::vector<Wall*> w = Chain();
    EXPECT_EQ(w[0]->GetChainHead(), w[1]->GetChainHead());
    EXPECT_EQ(w[1]->GetChainHead(), w[2]->GetChainHead());
    w[0]->Unlink(w[2], true);  // not linked: nothing
    EXPECT_EQ(w[1]->GetLinkedEnd(), w[2]);
    // The cut leaves w[0] and w[1] with a common head, while w[2] becomes its own head and gives
    // up the joint point.
    w[1]->Unlink(w[2], true);
    EXPECT_EQ(w[0]->GetChainHead(), w[1]->GetChainHead());
    EXPECT_EQ(w[2]->GetChainHead(), w[2]);
    EXPECT_EQ(w[1]->GetLinkedEnd(), nullptr);
    EXPECT_EQ(w[2]->GetLinkedBegin(), nullptr);
    EXPECT_EQ(w[2]->GetBeginPoint(), nullptr);
}

TEST_F(WallLinkTest, ClosedLoopKeepsOneHeadAndLosesAWallCleanly) {
    std::vector<Wall*> w = Chain();
    Wall* w4 = Add(Vector(0, 0, 100), Vector(0, 0, 0));
    ASSERT_TRUE(w[2]->LinkWith(w4, 2, 1));
    // This link closes the ring: its two walls already belong to the same chain, which must not be
    // a reason to refuse it.
    ASSERT_TRUE(w4->LinkWith(w[0], 2, 1));
    for (Wall* wall : {w[0], w[1], w[2], w4}) {
        EXPECT_EQ(wall->GetChainHead(), w[0]->GetChainHead());
        EXPECT_TRUE(wall->IsPositionValid());
    }
    // A closed loop has no free end at which a search could stop, so it has to end on coming back
    // to the wall it started from.
    EXPECT_EQ(w[0]->FindChainHead(w[0], w[0]->GetLinkedEnd()), w[0]);
    // Deleting a wall linked at both ends leaves its neighbours free there.
    w[1]->SetSelected(true);
    control.DeleteSelectedObjects();
    EXPECT_EQ(control.scene.GetCount(), 3u);
    EXPECT_EQ(w[0]->GetLinkedEnd(), nullptr);
    EXPECT_EQ(w[0]->GetEndPoint(), nullptr);
    EXPECT_EQ(w[2]->GetLinkedBegin(), nullptr);
    EXPECT_EQ(w[2]->GetBeginPoint(), nullptr);
    // The links from w[2] to w4 and from w4 to w[0] remain, so the loop becomes one open chain of
    // three walls that still share a head.
    EXPECT_EQ(w[0]->GetChainHead(), w[2]->GetChainHead());
    EXPECT_EQ(w4->GetChainHead(), w[2]->GetChainHead());
}

TEST_F(WallLinkTest, ChainKeepsOneThickness) {
    std::vector<Wall*> w = Chain();
    // 0 reports success and -1 a refusal. A thickness set on one wall goes to the whole chain,
    // since walls of different thickness cannot be linked; a refused one changes none of them.
    EXPECT_EQ(w[0]->SetSizeX(6.0), 0);
    for (Wall* wall : w) EXPECT_EQ(wall->GetThickness(), 6.0);
    EXPECT_EQ(w[2]->SetSizeX(0.001), -1);
    EXPECT_EQ(w[1]->GetThickness(), 6.0);
}

TEST_F(WallLinkTest, LinkedWallMovesAcrossItselfInWholeUnits) {
    std::vector<Wall*> w = Chain();
    struct Case {
        Vector offset;
        bool constrained;
        double x;
    };
    double x = 100.0;
    // The cases build on each other. From x = 100, a move of 0.3 goes on to the next whole unit,
    // 101; 0.05 is too small to count, and a move straight up does nothing. The constrained move
    // is taken as it is, 101 - 0.3 = 100.7, and its 7 along the wall is dropped.
    for (const Case& c : {Case{{0.3, 0, 0}, false, 101.0}, Case{{0.05, 0, 0}, false, 101.0},
                          Case{{0, 5, 0}, false, 101.0}, Case{{-0.3, 0, 7}, true, 100.7}}) {
        w[1]->MoveSlabBy(c.offset.x, c.offset.y, c.offset.z, c.constrained);
        x = c.x;
        EXPECT_NEAR(Node(w[1], 0).x, x, 1e-9);
        // The ends stay at z = 0 and z = 100, on the lines of the two neighbours, so the joints
        // slide along those walls and do not come apart.
        EXPECT_NEAR(Node(w[1], 0).z, 0.0, 1e-9);
        EXPECT_NEAR(Node(w[1], w[1]->GetWallEndIndex()).z, 100.0, 1e-9);
        // The neighbours stretch to follow.
        EXPECT_NEAR(Node(w[0], w[0]->GetWallEndIndex()).x, x, 1e-9);
        EXPECT_NEAR(Node(w[2], 0).x, x, 1e-9);
        EXPECT_EQ(Node(w[1], 0).y, 0.0);
    }
}

TEST_F(WallLinkTest, DrawnFreeEndTakesWholeLengthsAndFifteenDegreeTurns) {
    Wall* w1 = Add(Vector(0, 0, 0), Vector(50, 0, 0));
    Wall* w2 = Add(Vector(50, 0, 0), Vector(50, 0, 30));
    ASSERT_TRUE(w1->LinkWith(w2, 2, 1));
    // At a right angle the joint takes up half the thickness, 10 / 2 = 5.
    EXPECT_DOUBLE_EQ(w2->JoinInset(w1), 5.0);
    // 38.85 from the begin at 121.9 degrees from w1: 39 long (44 with the joint), 120 degrees.
    w2->DragFreeEnd(TopView(), PixelX(70.5), PixelY(33));
    // w1 runs back from the joint along -x, so 120 degrees from it is 60 degrees from the x axis.
    // With a length of 39 the end lies at 50 + 19.5 = 69.5 in x and about 33.77 in z.
    const Vector& end = Node(w2, w2->GetWallEndIndex());
    ExpectAt(end, 50 + 39 * 0.5, 0, 39 * std::sqrt(3.0) / 2.0, 1e-9);
    EXPECT_NEAR(Node(w2, w2->GetWallEndIndex() + 1).x, end.x, 1e-9);
    EXPECT_TRUE(w2->IsPositionValid());
    // A free wall is not drawn this way.
    Wall* free = Add(Vector(0, 0, 60), Vector(40, 0, 60));
    free->DragFreeEnd(TopView(), PixelX(70.5), PixelY(33));
    ExpectAt(Node(free, free->GetWallEndIndex()), 40, 0, 60);
}

TEST_F(WallLinkTest, DraggedEndKeepsWholeLengths) {
    struct Case {
        double cursorX;
        bool notMoved;
        double endX;
    };
    // Without notMoved the end goes to the cursor, at 70. With it, the same drag moves the end by
    // a single unit, from 50 to 51, and one of 0.2 leaves it at 50. A cursor on the begin would
    // leave a wall without length, so the end stays where it was.
    for (const Case& c : {Case{70.0, false, 70.0}, Case{70.0, true, 51.0}, Case{50.2, true, 50.0},
                          Case{0.0, false, 50.0}}) {
        SCOPED_TRACE(c.cursorX);
        control.scene.DeleteAll();
        Wall* wall = Add(Vector(0, 0, 0.5), Vector(50, 0, 0.5));
        OutlinePoint* nodes = wall->GetOutline().GetPrimaryPoints();
        wall->DragEnd(TopView(), PixelX(c.cursorX), PixelY(0.5),
                      nodes[wall->GetWallEndIndex()].edge, c.notMoved, true);
        ExpectAt(Node(wall, wall->GetWallEndIndex()), c.endX, 0, 0.5);
        ExpectAt(Node(wall, 0), 0, 0, 0.5);
    }
}

}  // namespace
}  // namespace wall_link_test
