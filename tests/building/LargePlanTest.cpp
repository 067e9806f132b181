#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "building/Wall.h"
#include "control/SceneIndex.h"
#include "slabs/Floor.h"
#include "support/PlanStreamCompare.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace large_plan_test {
namespace {

constexpr double kRoomWidth = 240.0, kRoomDepth = 180.0;

Floor* MakeFloor(double x0, double z0, double x1, double z1) {
    const double top = 11.0, thickness = 10.0;
    auto* floor = new Floor(Vector(x0, top - thickness / 2.0, z0), false);
    floor->BaseSlab::SetThickness(thickness);
    Outline& outline = floor->GetOutline();
    OutlinePoint* nodes = outline.GetPrimaryPoints();
    const double y = top - thickness / 2.0;
    nodes[0].position.Set(x0, y, z0, 1.0);
    nodes[1].position.Set(x0, y, z1, 1.0);
    nodes[2].position.Set(x1, y, z1, 1.0);
    nodes[3].position.Set(x1, y, z0, 1.0);
    outline.Refresh();
    outline.ComputeNormal();
    floor->AllocateOutlineArrays();
    floor->SetSurfacesTranslucent(false);
    return floor;
}

// Rooms on a grid, `spacing` apart: four walls linked in a loop, a partition whose ends
// run into the first and third, and a floor. Six objects each. A spacing under the
// room's size makes neighbouring rooms cross and their floors overlap.
std::string SavePlanOfRooms(const std::string& path, int rooms, double spacing) {
    WallScene s;
    int side = 1;
    while (side * side < rooms) ++side;
    for (int r = 0; r < rooms; ++r) {
        const double x = (r % side) * spacing, z = (r / side) * spacing;
        Wall* w[4] = {s.Add(Vector(x, 0, z), Vector(x + kRoomWidth, 0, z)),
                      s.Add(Vector(x + kRoomWidth, 0, z), Vector(x + kRoomWidth, 0, z + kRoomDepth)),
                      s.Add(Vector(x + kRoomWidth, 0, z + kRoomDepth), Vector(x, 0, z + kRoomDepth)),
                      s.Add(Vector(x, 0, z + kRoomDepth), Vector(x, 0, z))};
        for (int i = 0; i < 4; ++i) w[i]->LinkWith(w[(i + 1) % 4], 2, 1);
        Wall* partition = s.Add(Vector(x + kRoomWidth * 0.6, 0, z + 0.5),
                                Vector(x + kRoomWidth * 0.6, 0, z + kRoomDepth - 0.5));
        partition->ComputeBevels();
        partition->RecomputeBounds();
        s.control.scene.Append(MakeFloor(x + 4, z + 4, x + kRoomWidth - 4, z + kRoomDepth - 4));
    }
    return plan_stream::Save(s.control, path);
}

// Whether walls and floors ask about their neighbours through the scene's index.
class IndexSetting {
public:
    explicit IndexSetting(bool enabled) : was_(SceneIndex::Enabled()) {
        SceneIndex::SetEnabled(enabled);
    }
    ~IndexSetting() { SceneIndex::SetEnabled(was_); }

private:
    bool was_;
};

const std::set<std::string> kKinds = {"Wall", "Floor"};

struct Outcome {
    size_t opened = 0;
    std::vector<std::string> moved, undone;
    size_t left = 0;
};

// Opens the plan, moves the second wall of its middle room across (its linked neighbours
// follow), saves, undoes the move, saves again and closes the plan.
Outcome OpenEditSaveUndoClose(const std::string& plan, const std::string& folder, bool indexed) {
    IndexSetting setting(indexed);
    Outcome out;
    WallScene s;
    s.control.LoadPlanFile(plan.c_str(), false);
    out.opened = s.control.scene.GetCount();
    std::vector<Wall*> walls;
    for (LinkedListObject* n = s.control.scene.GetHead(); n; n = n->GetNext())
        if (auto* wall = dynamic_cast<Wall*>(n)) walls.push_back(wall);
    if (walls.size() < 5) {
        ADD_FAILURE() << "the plan opened without its walls";
        return out;
    }
    Wall* moved = walls[(walls.size() / 5 / 2) * 5 + 1];
    Wall* before = moved->GetLinkedBegin();
    Wall* after = moved->GetLinkedEnd();
    if (!before || !after) {
        ADD_FAILURE() << "the moved wall lost its links";
        return out;
    }
    const double x = WallScene::Node(moved, 0).x;
    s.control.BeginUndoGroup();
    moved->BeginUndoStep();
    moved->MoveSlabBy(3.0, 0.0, 0.0, false);
    moved->EndUndoStep();
    s.control.EndUndoGroup();
    EXPECT_NEAR(WallScene::Node(moved, 0).x, x + 3.0, 1e-9);
    // The linked neighbours' ends went along.
    EXPECT_NEAR(WallScene::Node(before, before->GetWallEndIndex()).x, x + 3.0, 1e-9);
    EXPECT_NEAR(WallScene::Node(after, 0).x, x + 3.0, 1e-9);
    out.moved = plan_stream::Elements(plan_stream::Save(s.control, folder + "moved.kvp"), kKinds);
    s.control.Undo();
    EXPECT_NEAR(WallScene::Node(before, before->GetWallEndIndex()).x, x, 1e-9);
    out.undone = plan_stream::Elements(plan_stream::Save(s.control, folder + "undone.kvp"), kKinds);
    s.control.ClearScene();
    out.left = s.control.scene.GetCount();
    return out;
}

TEST(LargePlanTest, TenThousandObjectsOpenEditSaveUndoAndClose) {
    TempFolder folder;
    const int rooms = 1667;
    const std::string plan = SavePlanOfRooms(folder.Path() + "large.kvp", rooms, 400.0);
    const std::vector<std::string> original = plan_stream::Elements(plan, kKinds);
    ASSERT_FALSE(original.empty());
    const Outcome out = OpenEditSaveUndoClose(plan, folder.Path(), true);
    EXPECT_EQ(out.opened, static_cast<size_t>(rooms * 6));
    ASSERT_EQ(out.moved.size(), original.size());
    // Only the moved wall and its two neighbours changed.
    size_t changed = 0;
    for (size_t i = 0; i < original.size(); ++i) changed += out.moved[i] != original[i];
    EXPECT_GT(changed, 0u);
    EXPECT_LT(changed, original.size() / static_cast<size_t>(rooms) * 3);
    plan_stream::ExpectSame(out.undone, original);
    EXPECT_EQ(out.left, 0u);
}

// Rooms that cross their neighbours and floors that overlap: the answers through the
// index are those of a walk over the whole scene, at every step.
TEST(LargePlanTest, CrowdedRoomsComeOutAsAWalkOfTheSceneHasThem) {
    TempFolder folder;
    const std::string plan = SavePlanOfRooms(folder.Path() + "crowded.kvp", 36, kRoomWidth * 0.75);
    const Outcome walked = OpenEditSaveUndoClose(plan, folder.Path(), false);
    const Outcome indexed = OpenEditSaveUndoClose(plan, folder.Path(), true);
    EXPECT_EQ(indexed.opened, walked.opened);
    ASSERT_FALSE(walked.moved.empty());
    plan_stream::ExpectSame(indexed.moved, walked.moved);
    plan_stream::ExpectSame(indexed.undone, walked.undone);
    EXPECT_EQ(indexed.left, 0u);
}

}  // namespace
}  // namespace large_plan_test
