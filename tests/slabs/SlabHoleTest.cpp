/*
 * Drives holes, doors, windows and coverings on a wall through the same calls an editor makes, and
 * checks the geometry, menus and keys that result. The fixture builds one wall, and its helpers
 * cut holes in it and copy their corners for comparison. The plan tests build a scene, save it,
 * load it into a second scene and save again, so that two streams can be compared element by
 * element. The undo tests compare the wall's keys as text before and after an edit, an undo and a
 * redo. Selection is cleared before each such snapshot, so that only the edit can make a
 * difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/KeyDataList.h"
#include "geometry/ViewProjection.h"
#include "interaction/MouseHandler.h"
#include "platform/Menu.h"
#include "slabs/ParametricDoor.h"
#include "slabs/ParametricWindowFrame.h"
#include "control/dialogs/SlabCoveringPropertyDialog.h"
#include "slabs/SlabCovering.h"
#include "slabs/SlabHole.h"
#include "support/PlanFixture.h"
#include "support/PlanStreams.h"
#include "support/TempFolder.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace slab_hole_test {
namespace {

using plan_fixture::FrontView;
using plan_fixture::PixelX;
using plan_fixture::PixelY;
using plan_streams::Save;

// Corners run counterclockwise from (x0, y0) in the plane z = 0, so with x0 < x1 and y0 < y1 the
// polygon's normal is +z. Rectangle(20, 10, 40, 60) gives (20,10), (40,10), (40,60), (20,60).
std::vector<Vector> Rectangle(double x0, double y0, double x1, double y1) {
    return {Vector(x0, y0, 0), Vector(x1, y0, 0), Vector(x1, y1, 0), Vector(x0, y1, 0)};
}

// The object's keys as text, without the list ids of children (a child made again by
// redo gets a new one; it is not read back).
std::string Keys(UndoableObject& object) {
    // The match is case sensitive and takes the whole attribute, name and value, so the rest of
    // the text must still agree character by character.
    return std::regex_replace(plan_streams::Keys(object),
                              std::regex("objectId=\\\"[0-9.]*\\\""), "");
}

// Each test gets a new scene with one wall along x from 0 to 100, 100 high and 10 thick.
// Coordinates in the tests are therefore positions on the wall's face, with x along it and y up.
class SlabHoleTest : public ::testing::Test, public WallScene {
protected:
    SlabHoleTest() { wall = Add(Vector(0, 0, 0), Vector(100, 0, 0), 100.0, 10.0); }

    // Gives nullptr when the wall refuses the outline. The wall keeps an accepted hole in its
    // list, so a test that wants it gone calls RemoveChild first and deletes it afterwards.
    SlabHole* Cut(const std::vector<Vector>& corners) {
        return wall->CreateHole(corners.data(), static_cast<int>(corners.size()));
    }
    // Returned by value: a snapshot taken before an edit keeps the old corners to compare with.
    std::vector<Vector> Corners(SlabHole* hole) { return hole->GetOutline().GetPositions(); }

    Wall* wall = nullptr;
};

TEST_F(SlabHoleTest, AHoleCutsThroughTheWholeThicknessAgainstTheFace) {
    // Corners given with the face's normal and against it both end up running against it.
    for (bool reversed : {false, true}) {
        std::vector<Vector> corners = Rectangle(20, 10, 40, 60);
        // The same four points backwards, which turns the polygon's normal round.
        if (reversed) corners = {corners[3], corners[2], corners[1], corners[0]};
        SlabHole* hole = Cut(corners);
        ASSERT_NE(hole, nullptr);
        Vector given;
        given.PolygonNormal(corners.data(), 4);
        const std::vector<Vector> stored = Corners(hole);
        Vector kept;
        kept.PolygonNormal(stored.data(), 4);
        // A dot product of zero or less means that the stored corners do not run with the wall's
        // face, whichever way they were given.
        EXPECT_LE(kept.Dot(wall->GetOutline().normal), 0.0);
        // The depth is half the wall's thickness: 10 / 2 = 5. The front and back polygons are a
        // full thickness apart.
        EXPECT_NEAR(hole->GetDepth(), 5.0, 1e-9);
        // 20 wide times 50 high.
        EXPECT_NEAR(hole->GetArea(), 1000.0, 1e-6);
        const BoundingBox& box = hole->GetBoundingBox();
        EXPECT_NEAR(box.max.z - box.min.z, 10.0, 1e-9);
        ASSERT_EQ(hole->GetFrontPolygon().size(), 4u);
        ASSERT_EQ(hole->GetBackPolygon().size(), 4u);
        // Corner i of the front polygon lies opposite corner i of the back one, so the distance
        // between the two is the thickness itself and not a diagonal.
        EXPECT_NEAR(hole->GetFrontPolygon()[0].Distance(hole->GetBackPolygon()[0]), 10.0, 1e-9);
        EXPECT_TRUE(hole->IsSelected());
        // The hole is taken out of the wall before it is deleted, so the wall's list holds no
        // dangling pointer and the next pass cuts the same place in a whole wall.
        ASSERT_TRUE(wall->RemoveChild(hole, true));
        delete hole;
    }
    // A thicker wall takes its holes' faces with it.
    SlabHole* hole = Cut(Rectangle(20, 10, 40, 60));
    // No call is made on the hole itself: the wall has to pass its new thickness on. Depth goes
    // from 5 to 20 / 2 = 10.
    wall->SetThickness(20.0);
    EXPECT_NEAR(hole->GetDepth(), 10.0, 1e-9);
    EXPECT_NEAR(hole->GetFrontPolygon()[0].Distance(hole->GetBackPolygon()[0]), 20.0, 1e-9);
}

TEST_F(SlabHoleTest, DegenerateOrLockedCutsAreRefused) {
    // In turn: too few corners, four corners on one line, and three corners in one point. The last
    // two have enough corners but enclose no area.
    const std::vector<std::vector<Vector>> refused = {
        {Vector(20, 10, 0), Vector(40, 10, 0)},
        {Vector(20, 10, 0), Vector(30, 10, 0), Vector(40, 10, 0), Vector(50, 10, 0)},
        {Vector(20, 10, 0), Vector(20, 10, 0), Vector(20, 10, 0)},
    };
    for (const auto& corners : refused) EXPECT_EQ(Cut(corners), nullptr);
    wall->SetLocked(true);
    EXPECT_EQ(Cut(Rectangle(20, 10, 40, 60)), nullptr);
    // A refused cut must leave nothing in the list, not merely return nullptr.
    EXPECT_EQ(wall->GetHoleList().GetCount(), 0u);
    // The wall can still be edited: no child blocks it.
    wall->SetLocked(false);
    EXPECT_TRUE(wall->IsPositionValid());
}

TEST_F(SlabHoleTest, CornerEditsThatOverlapOrLeaveTheWallAreTakenBack) {
    // Two holes with a gap from x = 30 to x = 50, so both start out valid and only the moves below
    // can make them collide.
    SlabHole* left = Cut(Rectangle(10, 10, 30, 50));
    SlabHole* right = Cut(Rectangle(50, 10, 70, 50));
    ASSERT_TRUE(left && right);
    EXPECT_TRUE(left->IsPositionValid());
    const ViewProjection view = FrontView();
    const std::vector<Vector> before = Corners(left);
    // Into the other hole, then out of the wall: both go back.
    for (const Vector& target : {Vector(60, 30, 0), Vector(10, 130, 0)}) {
        // Looked up again in each pass, so the test does not depend on the outline's points
        // staying where they were through an edit that was taken back.
        OutlinePoint* node = &left->GetOutline().GetPrimaryPoints()[0];
        // MovePoint works in pixels, as a mouse drag would, so the target on the wall is first
        // projected through the front view. (60, 30) lies inside the right hole, and (10, 130) is
        // above the wall's top at 100.
        left->MovePoint(view, PixelX(target.x), PixelY(target.y), node, false);
        const std::vector<Vector> after = Corners(left);
        for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(after[i].Equals(before[i])) << i;
    }
    // A free spot is taken.
    OutlinePoint* node = &left->GetOutline().GetPrimaryPoints()[0];
    // A copy, because the move changes the node's own position.
    const Vector was = node->position;
    left->MovePoint(view, PixelX(was.x - 4), PixelY(was.y + 4), node, false);
    // The target went through pixels, so it comes back only to within 0.6 and not exactly.
    EXPECT_NEAR(left->GetOutline().GetPrimaryPoints()[0].position.x, was.x - 4, 0.6);
    // Three corners stay.
    ASSERT_TRUE(left->RemovePoint(&left->GetOutline().GetPrimaryPoints()[0]));
    EXPECT_FALSE(left->RemovePoint(&left->GetOutline().GetPrimaryPoints()[0]));
    EXPECT_EQ(left->GetOutline().GetPrimaryCount(), 3);
}

TEST_F(SlabHoleTest, CornersInsertedNearAnEdgeLandOnIt) {
    // The distance below the top edge, and whether the new corner is expected to be drawn onto
    // that edge. The two values lie on either side of the snapping limit, which is thus between 24
    // and 26 in this view.
    struct Case {
        double off;
        bool onEdge;
    };
    for (const Case c : {Case{24.0, true}, Case{26.0, false}}) {
        SCOPED_TRACE(c.off);
        SlabHole* hole = Cut(Rectangle(10, 10, 90, 90));
        // Below the top edge (y = 90) by `off`: that edge is the nearest.
        OutlinePoint* node = hole->InsertPoint(FrontView(), PixelX(50), PixelY(90 - c.off));
        ASSERT_NE(node, nullptr);
        // A snapped corner lies on the edge itself, so y must be 90 almost exactly. A free one
        // keeps the clicked place, 90 - 26 = 64, to within the precision of the pixels.
        EXPECT_NEAR(node->position.y, c.onEdge ? 90.0 : 90.0 - c.off, c.onEdge ? 1e-9 : 0.6);
        wall->RemoveChild(hole, true);
        delete hole;
    }
}

TEST_F(SlabHoleTest, DoorsAndWindowsShowHideAndSwapThroughTheMenu) {
    SlabHole* hole = Cut(Rectangle(20, 0.5, 50, 80));
    // Builds the menu afresh on each call, since the entries depend on what the hole shows at that
    // moment. It collects command ids, not texts.
    auto labels = [&] {
        platform::Menu menu;
        hole->BuildPropertyMenu(menu);
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < menu.GetItemCount(); ++i) ids.push_back(menu.GetItem(i).id);
        return ids;
    };
    auto has = [](const std::vector<uint32_t>& ids, uint32_t id) {
        for (uint32_t i : ids)
            if (i == id) return true;
        return false;
    };
    // Command 1957 shows the door, 1955 hides what is shown and 1956 shows a window. The door's
    // hide entry is looked for only once there is a door.
    EXPECT_TRUE(has(labels(), 1957));
    ASSERT_TRUE(hole->ProcessPropertyMenu(1957));
    auto* door = dynamic_cast<ParametricDoor*>(hole->GetDoorOrWindow());
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(has(labels(), 1955));
    EXPECT_TRUE(hole->ProcessPropertyMenu(1955));
    EXPECT_TRUE(door->IsHidden());
    // A hidden door is still saved.
    EXPECT_NE(Keys(*hole).find("ParametricDoor"), std::string::npos);
    EXPECT_TRUE(hole->ProcessPropertyMenu(1956));
    // The window takes the door's place as the hole's current filling, but the door object lives
    // on in the hole.
    EXPECT_NE(dynamic_cast<ParametricWindowFrame*>(hole->GetDoorOrWindow()), nullptr);
    EXPECT_TRUE(hole->ProcessPropertyMenu(1957));
    // The pointers are compared: going back to the door brings out the same object, with its
    // settings, and does not make a new one.
    EXPECT_EQ(hole->GetDoorOrWindow(), door);
    EXPECT_FALSE(door->IsHidden());

    // An embedded hole offers nothing and refuses Delete.
    SlabHole embedded(true);
    platform::Menu menu;
    // Taken before the hole adds its entries, so the check is that the count does not grow.
    const size_t base = menu.GetItemCount();
    embedded.BuildPropertyMenu(menu);
    EXPECT_EQ(menu.GetItemCount(), base);
    EXPECT_FALSE(embedded.ProcessPropertyMenu(MouseHandler::kDeleteCommand));
}

TEST_F(SlabHoleTest, DeleteRemovesTheHoleAsOneUndoableStepUnlessLocked) {
    Cut(Rectangle(20, 10, 40, 60));
    // The newest: undo puts a child back at the end of its list.
    SlabHole* hole = Cut(Rectangle(60, 10, 80, 60));
    // Cutting selects the new hole, so the selection is cleared before the keys are taken.
    wall->SetSelected(false);
    const std::string withBoth = Keys(*wall);
    wall->SetLocked(true);
    hole->BeginUndoStep();
    // On a locked wall the command still answers true, as handled, but both holes stay. The return
    // value alone does not tell whether the hole was deleted.
    EXPECT_TRUE(hole->ProcessPropertyMenu(MouseHandler::kDeleteCommand));
    EXPECT_EQ(wall->GetHoleList().GetCount(), 2u);
    wall->SetLocked(false);
    // The group makes the deletion one step, so that the single Undo below reverses it whole.
    control.BeginUndoGroup();
    hole->BeginUndoStep();
    EXPECT_TRUE(hole->ProcessPropertyMenu(MouseHandler::kDeleteCommand));
    control.EndUndoGroup();
    EXPECT_EQ(wall->GetHoleList().GetCount(), 1u);
    // The removed hole is held in the control's list of deleted objects rather than simply
    // dropped.
    EXPECT_EQ(control.deletedObjects.GetCount(), 1u);
    control.Undo();
    EXPECT_EQ(wall->GetHoleList().GetCount(), 2u);
    wall->SetSelected(false);
    EXPECT_EQ(Keys(*wall), withBoth);
    control.deletedObjects.DeleteAll();
}

TEST_F(SlabHoleTest, CopiesAreHolesBesideTheirSourceOrNothing) {
    // Room beside it: the copy is a hole of the same shape, moved clear of the source.
    SlabHole* hole = Cut(Rectangle(10, 10, 20, 30));
    // Clone returns a general object: the new hole if there was room, otherwise the wall. The
    // caller has to look at the type to know which it got.
    RenderableObject* copy = hole->Clone(true);
    auto* copied = dynamic_cast<SlabHole*>(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetParent(), wall);
    EXPECT_EQ(wall->GetHoleList().GetCount(), 2u);
    EXPECT_NEAR(copied->GetArea(), hole->GetArea(), 1e-9);
    EXPECT_FALSE(copied->OverlapsHole(*hole));
    EXPECT_TRUE(copied->IsPositionValid());
    // No room on either side: the copy goes and the wall is answered.
    SlabHole* wide = Cut(Rectangle(35, 5, 95, 95));
    EXPECT_EQ(wide->Clone(true), wall);
    // The first hole, its copy and the wide one. The copy that failed has not been left behind in
    // the list.
    EXPECT_EQ(wall->GetHoleList().GetCount(), 3u);
}

TEST_F(SlabHoleTest, DoorKnobStandsFortyAboveTheBottomOfTallDoors) {
    // The knob's height is measured from the middle of the hole. At 40.0 the general rule gives 40
    // / 2 - 3 = 17; at 40.01 the fixed height gives 40 - 20.005 = 19.995. The two cases catch a
    // limit that is off by a little or compared the wrong way.
    struct Case {
        double height;
        double knobY;
    };
    // 40.0 high: the general rule (the knob on the line to the first edge's middle, 3.0
    // inside the opposite edge); higher: 40.0 above the bottom.
    for (const Case c : {Case{40.0, 17.0}, Case{40.01, 40.0 - 40.01 / 2.0}}) {
        SlabHole* hole = Cut(Rectangle(20, 1, 50, 1 + c.height));
        hole->ShowDoorOrWindow(false);
        auto* door = dynamic_cast<ParametricDoor*>(hole->GetDoorOrWindow());
        ASSERT_NE(door, nullptr);
        door->RefreshFromHole();
        // Only the size of the offset is compared, as its sign depends on which way the hole's own
        // axes run.
        EXPECT_NEAR(std::fabs(door->GetKnobOffset().y), c.knobY, 1e-6) << c.height;
        wall->RemoveChild(hole, true);
        delete hole;
    }
}

TEST_F(SlabHoleTest, ReversingADoorTwiceRestoresItsHole) {
    SlabHole* hole = Cut(Rectangle(20, 1, 50, 81));
    hole->ShowDoorOrWindow(false);
    auto* door = dynamic_cast<ParametricDoor*>(hole->GetDoorOrWindow());
    door->RefreshFromHole();
    const std::vector<Vector> corners = Corners(hole);
    const Vector knob = door->GetKnobOffset();
    ASSERT_TRUE(door->ProcessPropertyMenu(ParametricDoor::kReverseCommand));
    // At least one of the two, the first corner or the knob, must have changed. Without this
    // check, a command that did nothing would pass the comparison after the second reversal.
    EXPECT_FALSE(Corners(hole)[0].Equals(corners[0]) && door->GetKnobOffset().Equals(knob));
    ASSERT_TRUE(door->ProcessPropertyMenu(ParametricDoor::kReverseCommand));
    const std::vector<Vector> back = Corners(hole);
    // Within a tolerance rather than exactly, since two reversals may leave rounding differences.
    for (size_t i = 0; i < corners.size(); ++i) EXPECT_LT(back[i].Distance(corners[i]), 1e-9);
    EXPECT_LT(door->GetKnobOffset().Distance(knob), 1e-9);
}

TEST_F(SlabHoleTest, WindowCrossbarsFollowTheirAngularBands) {
    SlabHole* hole = Cut(Rectangle(20, 10, 50, 60));
    hole->ShowDoorOrWindow(true);
    auto* frame = dynamic_cast<ParametricWindowFrame*>(hole->GetDoorOrWindow());
    ASSERT_NE(frame, nullptr);
    // A wall's u vector points up: the upright bar is in the vertical band.
    const OutlinePoint* nodes = hole->GetOutline().GetPoints();
    // Bar 0 goes with the outline's first edge. If the first two nodes have the same y, that edge
    // is level and bar 0 is the upright one; otherwise it is bar 1. The test thus does not rely on
    // the corner at which the outline starts.
    const int upright = std::fabs(nodes[0].position.y - nodes[1].position.y) < 1e-9 ? 0 : 1;
    struct Case {
        bool vertical, horizontal;
    };
    // All four combinations, so that each switch is seen to govern its own bar and not the other.
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false},
                         Case{false, false}}) {
        frame->showVertBar = c.vertical;
        frame->showHorizBar = c.horizontal;
        EXPECT_EQ(frame->DrawsBar(upright), c.vertical);
        EXPECT_EQ(frame->DrawsBar(1 - upright), c.horizontal);
    }
    // A toggle through the menu is one step of the wall.
    frame->showVertBar = frame->showHorizBar = true;
    wall->SetSelected(false);
    const std::string before = Keys(*wall);
    control.BeginUndoGroup();
    // The command is sent to the hole, which passes it on to the window it shows.
    ASSERT_TRUE(hole->ProcessPropertyMenu(ParametricWindowFrame::kVerticalBarCommand));
    control.EndUndoGroup();
    EXPECT_FALSE(frame->showVertBar);
    control.Undo();
    wall->SetSelected(false);
    EXPECT_EQ(Keys(*wall), before);

    // No crossbars in a hole that is not a rectangle, and no submenu.
    SlabHole* triangle = Cut({Vector(60, 10, 0), Vector(90, 10, 0), Vector(75, 50, 0)});
    triangle->ShowDoorOrWindow(true);
    auto* other = dynamic_cast<ParametricWindowFrame*>(triangle->GetDoorOrWindow());
    EXPECT_FALSE(other->DrawsBar(0));
    EXPECT_FALSE(other->DrawsBar(1));
    platform::Menu menu;
    other->AppendMenuEntries(menu);
    EXPECT_EQ(menu.GetItemCount(), 0u);
}

TEST_F(SlabHoleTest, FrameCornersLieFrameHeightInsideEveryEdgeEvenAtStraightNodes) {
    // An L-shaped hole with one extra node in the middle of its bottom edge.
    SlabHole* hole = Cut({Vector(10, 10, 0), Vector(30, 10, 0), Vector(50, 10, 0),
                          Vector(50, 30, 0), Vector(30, 30, 0), Vector(30, 60, 0),
                          Vector(10, 60, 0)});
    ASSERT_NE(hole, nullptr);
    hole->ShowDoorOrWindow(true);
    auto* frame = dynamic_cast<ParametricWindowFrame*>(hole->GetDoorOrWindow());
    const Outline& outline = hole->GetOutline();
    // Runs over all seven nodes, the one in the middle of the straight edge included. For example,
    // the node (10, 10) has its inner corner at (12, 12).
    for (int i = 0; i < outline.GetCount(); ++i) {
        const Vector corner = frame->InnerCorner(i);
        // At the straight node the two edges are parallel, so intersecting their shifted lines
        // would divide by zero. The corner must still come out as a finite point.
        EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y)) << i;
        EXPECT_TRUE(outline.ContainsPoint(corner)) << i;
        // The frame height from each edge at the node (along one axis only at the straight
        // node).
        const Vector& p = outline.GetPoints()[i].position;
        const double dx = std::fabs(corner.x - p.x), dy = std::fabs(corner.y - p.y);
        EXPECT_NEAR(std::fmax(dx, dy), 2.0, 1e-9) << i;
        // At (30, 10) both edges run along x, so the corner moves only in y, to (30, 12): the
        // larger difference is 2 and the smaller 0. At the other nodes both are 2.
        const bool straight = p.y == 10.0 && p.x == 30.0;
        EXPECT_NEAR(std::fmin(dx, dy), straight ? 0.0 : 2.0, 1e-9) << i;
    }
}

// The walls of the plan stream inside a saved plan file, flattened, object ids aside.
std::vector<std::string> PlanStream(const std::string& planFile) {
    return plan_streams::Elements(planFile, {"Wall"}, {{"transactionObjectId", "objectId", "id"}});
}

TEST(SlabChildPlanTest, HolesDoorsWindowsAndCoveringsComeBackFromAPlan) {
    TempFolder folder;
    std::string first;
    std::vector<std::string> saved;
    {
        // This scene ends with the block, before the plan is loaded, so what is checked later
        // comes from the file and not from live objects. Only the file name and the flattened
        // stream outlive it.
        WallScene s;
        Wall* wall = s.Add(Vector(0, 0, 0), Vector(200, 0, 0), 100.0, 10.0);
        const auto door = Rectangle(20, 0.5, 50, 80);
        const auto window = Rectangle(80, 30, 120, 70);
        const auto plain = Rectangle(140, 20, 160, 40);
        SlabHole* withDoor = wall->CreateHole(door.data(), 4);
        withDoor->ShowDoorOrWindow(false);
        auto* leaf = dynamic_cast<ParametricDoor*>(withDoor->GetDoorOrWindow());
        // Set by hand, so that a knob worked out again from the hole on loading would be noticed.
        leaf->SetKnobOffset(Vector(-9, 2, 0));
        SlabHole* withWindow = wall->CreateHole(window.data(), 4);
        withWindow->ShowDoorOrWindow(true);
        auto* frame = dynamic_cast<ParametricWindowFrame*>(withWindow->GetDoorOrWindow());
        frame->showHorizBar = false;
        // Differs from the 2.0 that a new frame has, so a lost value would show up as 2.0.
        frame->frameHeight = 3.0;
        SlabHole* hole = wall->CreateHole(plain.data(), 4);
        hole->GetSideMaterial().SetColor(0.1, 0.2, 0.3, 1.0);
        const auto rug = Rectangle(165, 10, 195, 90);
        SlabCovering* covering =
            wall->CreateCovering(rug.data(), 4, wall->GetSurface(BaseSlab::kOutsideSurface), false);
        ASSERT_NE(covering, nullptr);
        covering->GetMaterial().SetColor(0.5, 0.25, 1.0, 1.0);
        wall->SetSelected(false);
        first = Save(s.control, folder.Path() + "Openings.kvp");
        saved = PlanStream(first);
    }
    // Two empty streams would compare equal, so the wall must really have been found in the file.
    ASSERT_FALSE(saved.empty());
    WallScene s;
    s.control.LoadPlanFile(first.c_str(), false);
    Wall* wall = dynamic_cast<Wall*>(s.control.scene.GetHead());
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->GetHoleList().GetCount(), 3u);
    ASSERT_EQ(wall->GetCoveringList().GetCount(), 1u);
    // The holes come back in the order in which they were cut: the door's, the window's, then the
    // plain one. GetNext steps through them.
    auto* withDoor = dynamic_cast<SlabHole*>(wall->GetHoleList().GetHead());
    auto* leaf = dynamic_cast<ParametricDoor*>(withDoor->GetDoorOrWindow());
    ASSERT_NE(leaf, nullptr);
    EXPECT_TRUE(leaf->GetKnobOffset().Equals(Vector(-9, 2, 0)));
    auto* withWindow = dynamic_cast<SlabHole*>(withDoor->GetNext());
    auto* frame = dynamic_cast<ParametricWindowFrame*>(withWindow->GetDoorOrWindow());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->showHorizBar);
    EXPECT_DOUBLE_EQ(frame->frameHeight, 3.0);
    auto* plainHole = dynamic_cast<SlabHole*>(withWindow->GetNext());
    EXPECT_EQ(plainHole->GetDoorOrWindow(), nullptr);
    EXPECT_NEAR(plainHole->GetDepth(), 5.0, 1e-9);
    // Saved again, the plan is the same, element by element.
    const std::vector<std::string> again = PlanStream(Save(s.control, folder.Path() + "Again.kvp"));
    // The sizes are asserted first, because the loop indexes both lists with the same i.
    ASSERT_EQ(again.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(again[i], saved[i]);
}

// A hole whose corners run so nearly in a line that they give no normal of their own
// faces as its wall does; reopened, it faces that way again, not along the plan's z axis,
// which would turn its cut and its window sideways.
TEST(SlabChildPlanTest, AHoleWithoutANormalOfItsOwnFacesAsItsWallFromAPlan) {
    TempFolder folder;
    std::string first;
    std::vector<std::string> saved;
    Vector facing;
    {
        WallScene s;
        // Along z: the wall faces along x.
        Wall* wall = s.Add(Vector(0, 0, 0), Vector(0, 0, 200), 100.0, 10.0);
        // 50 long along z but only 0.000005 wide in y, so the area is 0.00025: enough for the cut
        // to be accepted, too little to give a direction.
        const std::vector<Vector> sliver{Vector(0, 30, 40), Vector(0, 30, 90),
                                         Vector(0, 30.000005, 90), Vector(0, 30.000005, 40)};
        SlabHole* hole = wall->CreateHole(sliver.data(), 4);
        ASSERT_NE(hole, nullptr);
        facing = hole->GetWorkingNormal();
        // Makes sure of the premise: had the hole not faced along x before saving, the comparison
        // after loading would prove nothing.
        ASSERT_GT(std::fabs(facing.x), 0.99);
        wall->SetSelected(false);
        first = Save(s.control, folder.Path() + "Sliver.kvp");
        saved = PlanStream(first);
    }
    WallScene s;
    s.control.LoadPlanFile(first.c_str(), false);
    auto* wall = dynamic_cast<Wall*>(s.control.scene.GetHead());
    ASSERT_NE(wall, nullptr);
    auto* hole = dynamic_cast<SlabHole*>(wall->GetHoleList().GetHead());
    ASSERT_NE(hole, nullptr);
    EXPECT_TRUE(hole->GetWorkingNormal().Equals(facing));
    const std::vector<std::string> again = PlanStream(Save(s.control, folder.Path() + "Again.kvp"));
    ASSERT_EQ(again.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(again[i], saved[i]);
}

TEST(SlabChildPlanTest, UndoAndRedoOfChildEditsRestoreTheWallsKeys) {
    // One named change to the wall. The lambdas capture nothing, which lets them convert to plain
    // function pointers, so an edit must find what it needs from the wall it is given.
    struct Edit {
        const char* what;
        void (*run)(Wall&, BaseControl&);
    };
    const Edit edits[] = {
        {"cutting a hole with a door",
         [](Wall& wall, BaseControl&) {
             const auto corners = Rectangle(20, 0.5, 50, 80);
             // Edits made by direct calls open and close an undo step themselves; those in this
             // table that go through a menu command do not.
             wall.BeginUndoStep();
             // The result is used without a check, so the place must be free: x from 20 to 50 is
             // clear of the hole at 70 to 100.
             wall.CreateHole(corners.data(), 4)->ShowDoorOrWindow(false);
             wall.EndUndoStep();
         }},
        {"making the hole oval",
         [](Wall& wall, BaseControl&) {
             // Looked up inside the edit and not kept from outside, since undo and redo may make a
             // child again as a new object.
             auto* hole = dynamic_cast<SlabHole*>(wall.GetHoleList().GetHead());
             EXPECT_TRUE(hole->ProcessPropertyMenu(2051));
         }},
        {"showing a window", [](Wall& wall, BaseControl&) {
             auto* hole = dynamic_cast<SlabHole*>(wall.GetHoleList().GetHead());
             EXPECT_TRUE(hole->ProcessPropertyMenu(1956));
         }},
        // The record of the hole then holds its moved corners only: its window stays.
        {"moving the wall with its window", [](Wall& wall, BaseControl&) {
             wall.BeginUndoStep();
             wall.MoveSlabBy(0.0, 0.0, 15.0, false);
             wall.EndUndoStep();
         }},
        {"drawing a covering", [](Wall& wall, BaseControl&) {
             const auto corners = Rectangle(120, 10, 180, 90);
             wall.BeginUndoStep();
             // Surface 1000, while the covering made before the loop is on surface 1001.
             wall.CreateCovering(corners.data(), 4, wall.GetSurface(1000), false);
             wall.EndUndoStep();
         }},
        {"making the covering oval", [](Wall& wall, BaseControl&) {
             auto* covering = dynamic_cast<SlabCovering*>(wall.GetCoveringList().GetHead());
             EXPECT_TRUE(covering->ProcessPropertyMenu(SlabCovering::kMakeOvalCommand));
         }},
    };
    WallScene s;
    Wall* wall = s.Add(Vector(0, 0, 0), Vector(200, 0, 0), 100.0, 10.0);
    const auto hole = Rectangle(70, 20, 100, 60);
    wall->CreateHole(hole.data(), 4);
    const auto covering = Rectangle(130, 20, 170, 60);
    wall->CreateCovering(covering.data(), 4, wall->GetSurface(1001), false);
    // The edits build on each other: each ends with a redo, so the next starts from its result.
    // Changing their order changes what the later ones work on.
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        wall->SetSelected(false);
        const std::string before = Keys(*wall);
        s.control.BeginUndoGroup();
        edit.run(*wall, s.control);
        s.control.EndUndoGroup();
        wall->SetSelected(false);
        const std::string after = Keys(*wall);
        // An edit that changed nothing would pass the undo and redo checks trivially.
        ASSERT_NE(after, before);
        s.control.Undo();
        wall->SetSelected(false);
        EXPECT_EQ(Keys(*wall), before);
        s.control.Redo();
        wall->SetSelected(false);
        EXPECT_EQ(Keys(*wall), after);
    }
}

// Takes over the wall and the helpers; its own name only makes the covering tests a suite of their
// own.
class SlabCoveringTest : public SlabHoleTest {};

TEST_F(SlabCoveringTest, AThickerSlabMovesCoveringsAlongTheirNormals) {
    // Each case starts at a distance of 5.25 and asks for 10.25. The covering moves by the
    // difference, 10.25 - 5.25 = 5, along its normal, and the offset keeps its sign: -5.25 becomes
    // -10.25.
    struct Case {
        double offset;
        double moved;
        double after;
    };
    for (const Case c : {Case{5.25, 5.0, 10.25}, Case{-5.25, 5.0, -10.25}}) {
        SCOPED_TRACE(c.offset);
        // Made on its own and not through CreateCovering, so it belongs to the test; the wall is
        // handed to Define.
        SlabCovering covering(true);
        const auto corners = Rectangle(10, 10, 40, 40);
        ASSERT_TRUE(covering.Define(corners.data(), 4, Vector(0, 0, 1), c.offset, wall));
        const Vector first = covering.GetOutline().GetPrimaryPoints()[0].position;
        covering.SetOffset(10.25);
        const Vector now = covering.GetOutline().GetPrimaryPoints()[0].position;
        EXPECT_NEAR(now.z - first.z, c.moved, 1e-9);
        EXPECT_NEAR(covering.GetOffset(), c.after, 1e-9);
        // A locked slab keeps both the place and the offset.
        wall->SetLocked(true);
        covering.SetOffset(20.0);
        EXPECT_NEAR(covering.GetOffset(), c.after, 1e-9);
        EXPECT_TRUE(covering.GetOutline().GetPrimaryPoints()[0].position.Equals(now));
        EXPECT_FALSE(covering.Define(corners.data(), 4, Vector(0, 0, 1), 1.0, wall));
        // Unlocked again, or Define would be refused in the next pass.
        wall->SetLocked(false);
    }
    // Fewer than three corners, or no area: refused.
    SlabCovering covering(true);
    const Vector two[2] = {Vector(0, 0, 0), Vector(1, 0, 0)};
    EXPECT_FALSE(covering.Define(two, 2, Vector(0, 0, 1), 1.0, wall));
    EXPECT_EQ(wall->CreateCovering(two, 2, wall->GetSurface(1000), false), nullptr);
}

TEST_F(SlabCoveringTest, TheDialogSetsBlendingAndClampsTheOpacity) {
    const auto corners = Rectangle(10, 10, 40, 40);
    SlabCovering* covering = wall->CreateCovering(corners.data(), 4, wall->GetSurface(1000), false);
    ASSERT_NE(covering, nullptr);
    // The opacity is 1 - percent / 100, held between 0 and 1: 30 gives 0.7, -20 gives 1 and 150
    // gives 0. Blending is on as soon as the opacity is below 1.
    struct Case {
        double percent;
        double opacity;
        bool blending;
    };
    for (const Case c : {Case{0.0, 1.0, false}, Case{30.0, 0.7, true}, Case{-20.0, 1.0, false},
                         Case{150.0, 0.0, true}}) {
        SlabCoveringPropertyDialog dialog(covering);
        // The covering fills in the dialog first; the test then overwrites two fields, as a user
        // would, and the notification takes them over.
        covering->InitDialog(&dialog);
        dialog.reflectivity = c.percent;
        dialog.materialName = "textures/rug.jpg";
        EXPECT_EQ(covering->OnDialogNotify(&dialog, 1), 1);
        EXPECT_NEAR(covering->GetMaterial().opacity, c.opacity, 1e-9) << c.percent;
        EXPECT_EQ(covering->GetMaterial().transparent != 0, c.blending) << c.percent;
    }
    // Made the default, the settings start the next covering.
    covering->MakeDefault();
    // The last case left the opacity at 0, and the stored value is its complement, 1 - 0 = 1. The
    // next covering turns it back into an opacity of 0.
    EXPECT_NEAR(control.coveringState.GetDouble(0), 1.0, 1e-9);
    // The temporary vector lives until the end of this statement, so its data is valid during the
    // call but not afterwards.
    SlabCovering* next = wall->CreateCovering(Rectangle(50, 10, 80, 40).data(), 4,
                                              wall->GetSurface(1000), false);
    EXPECT_NEAR(next->GetMaterial().opacity, 0.0, 1e-9);
}

TEST_F(SlabCoveringTest, MovesKeepTheBoxWithTheOutlineAndTheXmlNamesTheSide) {
    const auto corners = Rectangle(10, 10, 40, 40);
    for (int face : {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface}) {
        SlabCovering* covering = wall->CreateCovering(corners.data(), 4, wall->GetSurface(face), false);
        ASSERT_NE(covering, nullptr);
        // A copy and not a reference, since the moves below change the covering's own box.
        const BoundingBox box = covering->GetBoundingBox();
        covering->MoveBy(Vector(3, 4, 0));
        covering->Translate(Vector(1, 0, 0));
        // The two moves add up to (3 + 1, 4 + 0, 0) = (4, 4, 0), and both must carry the box along
        // with the outline.
        EXPECT_TRUE(covering->GetBoundingBox().min.Equals(
            Vector(box.min.x + 4, box.min.y + 4, box.min.z)));
        EXPECT_TRUE(covering->GetBoundingBox().max.Equals(
            Vector(box.max.x + 4, box.max.y + 4, box.max.z)));
        std::string xml;
        covering->WriteObjectInformation(xml);
        // A covering is on the inside when its normal points the same way as the wall's outline.
        const bool inside = covering->GetOutline().normal.Dot(wall->GetOutline().normal) > 0.0;
        EXPECT_EQ(inside, face == BaseSlab::kInsideSurface);
        EXPECT_NE(xml.find(inside ? "side=\"inside\"" : "side=\"outside\""), std::string::npos)
            << xml;
        // 30 times 30, written with two decimals. The text searched for also requires area to be
        // the first attribute of the element.
        EXPECT_NE(xml.find("<covering area=\"900.00\""), std::string::npos) << xml;
    }
}

}  // namespace
}  // namespace slab_hole_test
