#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "building/Wall.h"
#include "control/PlanFiles.h"
#include "foundation/Cabinet.h"
#include "foundation/KeyDataList.h"
#include "control/SceneIndex.h"
#include "slabs/Floor.h"
#include "support/FloorFixtures.h"
#include "support/PlanStreamCompare.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace large_plan_test {
namespace {

constexpr double kRoomWidth = 240.0, kRoomDepth = 180.0;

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
        s.control.scene.Append(
            RectangularFloor(x + 4, z + 4, x + kRoomWidth - 4, z + kRoomDepth - 4, 11.0));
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

// One saved object: its list id and its values as "path=value" lines, ids aside.
struct SavedObject {
    uint32_t id = 0;
    std::string text;
};

void Append(const KeyDataList& list, const std::string& path, SavedObject& out) {
    for (const BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
        if (!m->IsElement()) {
            Append(*static_cast<const KeyDataSublist*>(m)->GetChildren(), path + "/" + m->Name(),
                   out);
            continue;
        }
        const auto* element = static_cast<const KeyDataElement*>(m);
        if (path.empty() && m->Name() == "id") out.id = static_cast<uint32_t>(ParseKeyDataNumber(element->Value()));
        if (m->Name() == "transactionObjectId" || m->Name() == "id" ||
            m->Name().find("linked") != std::string_view::npos)
            continue;
        out.text.append(path).append("/").append(m->Name()).append("=").append(element->Value());
        out.text.push_back('\n');
    }
}

// The walls and floors of a saved plan, in plan order.
std::vector<SavedObject> SavedObjects(const std::string& planFile) {
    TempFolder unpacked;
    char member[kCabinetPathSize];
    std::vector<SavedObject> out;
    if (!DecompressCabinet(planFile.c_str(), unpacked.Path().c_str(), member)) return out;
    FILE* file = std::fopen(member, "rb");
    if (!file) return out;
    KeyDataList plan;
    const bool whole = ReadPlanStream(file, plan);
    std::fclose(file);
    if (!whole) return out;
    for (const BaseKeyDataElement* m = plan.GetFirstMember(); m; m = m->GetNextMember()) {
        if (m->IsElement() || (m->Name() != "Wall" && m->Name() != "Floor")) continue;
        SavedObject object;
        object.text = std::string(m->Name()) + "\n";
        Append(*static_cast<const KeyDataSublist*>(m)->GetChildren(), "", object);
        out.push_back(std::move(object));
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

// The ids of the objects whose values differ; numbers may differ in their last written
// digit (what is computed from values read back can round the other way).
std::set<uint32_t> Differing(const std::vector<SavedObject>& actual,
                             const std::vector<SavedObject>& expected) {
    std::set<uint32_t> differing;
    EXPECT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        if (actual[i].text == expected[i].text) continue;
        const std::vector<std::string> a = Lines(actual[i].text), e = Lines(expected[i].text);
        bool same = a.size() == e.size();
        for (size_t j = 0; same && j < a.size(); ++j) {
            if (a[j] == e[j]) continue;
            const size_t x = a[j].find('='), y = e[j].find('=');
            char* endA = nullptr;
            char* endE = nullptr;
            const double na = std::strtod(a[j].c_str() + x + 1, &endA);
            const double ne = std::strtod(e[j].c_str() + y + 1, &endE);
            same = a[j].compare(0, x, e[j], 0, y) == 0 && *endA == 0 && *endE == 0 &&
                   std::fabs(na - ne) <= 2e-6;
        }
        if (!same) differing.insert(actual[i].id);
    }
    return differing;
}

struct Outcome {
    size_t opened = 0;
    std::vector<SavedObject> moved, undone;
    // The list ids of the moved wall and of its linked neighbours.
    std::set<uint32_t> edited;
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
    out.edited = {moved->GetID(), before->GetID(), after->GetID()};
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
    out.moved = SavedObjects(plan_stream::Save(s.control, folder + "moved.kvp"));
    s.control.Undo();
    EXPECT_NEAR(WallScene::Node(before, before->GetWallEndIndex()).x, x, 1e-9);
    out.undone = SavedObjects(plan_stream::Save(s.control, folder + "undone.kvp"));
    s.control.ClearScene();
    out.left = s.control.scene.GetCount();
    return out;
}

TEST(LargePlanTest, TenThousandObjectsOpenEditSaveUndoAndClose) {
    TempFolder folder;
    const int rooms = 1667;
    const std::string plan = SavePlanOfRooms(folder.Path() + "large.kvp", rooms, 400.0);
    const std::vector<SavedObject> original = SavedObjects(plan);
    ASSERT_EQ(original.size(), static_cast<size_t>(rooms * 6));
    const Outcome out = OpenEditSaveUndoClose(plan, folder.Path(), true);
    EXPECT_EQ(out.opened, original.size());
    // The moved wall and its neighbours changed, nothing else; the undo took it all back.
    EXPECT_EQ(Differing(out.moved, original), out.edited);
    EXPECT_EQ(Differing(out.undone, original), std::set<uint32_t>{});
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
    EXPECT_EQ(Differing(indexed.moved, walked.moved), std::set<uint32_t>{});
    EXPECT_EQ(Differing(indexed.undone, walked.undone), std::set<uint32_t>{});
    EXPECT_EQ(indexed.left, 0u);
}

}  // namespace
}  // namespace large_plan_test
