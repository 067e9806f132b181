/*
 * Checks that walls keep their links, ids and keys through saving, loading, undo, redo and
 * merging. The tests build small scenes, turn the walls into key text and compare that text before
 * and after, so a changed key shows up without a check of its own. Files are compared as flattened
 * element streams, undo steps as maps from list id to keys. After a load the walls are found by
 * their position in the scene list, so the order in which a scene adds its walls matters to the
 * checks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "building/Wall.h"
#include "foundation/KeyDataList.h"
#include "support/PlanStreams.h"
#include "support/TraceLogTail.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace wall_plan_test {
namespace {

using plan_streams::ExpectSameValues;
using plan_streams::Keys;
using plan_streams::Save;

// The walls of the plan stream inside a saved plan file, flattened.
std::vector<std::string> PlanStream(const std::string& planFile) {
    return plan_streams::PlanStream(planFile, "Wall");
}

// The keys of every wall of the scene, by list id.
std::map<uint32_t, std::string> SceneKeys(BaseControl& control) {
    // Snapshots are keyed by list id, so two of them are equal when the same ids carry the same
    // keys, wherever the walls stand in the list. A wall that undo brought back under a new id
    // would make them differ.
    std::map<uint32_t, std::string> keys;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        if (auto* wall = dynamic_cast<Wall*>(node)) keys[wall->GetID()] = Keys(wall);
    return keys;
}

// Returns the walls in list order and skips other objects. The pointers belong to the scene, so
// they are good while it keeps those walls.
std::vector<Wall*> Walls(BaseControl& control) {
    std::vector<Wall*> walls;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        if (auto* wall = dynamic_cast<Wall*>(node)) walls.push_back(wall);
    return walls;
}

// A square room of four linked walls, a wall running into the room's first wall from
// outside, an unlinkable wall with information and a locked one.
void BuildHouse(WallScene& s) {
    Wall* w[4] = {
        s.Add(Vector(0, 0, 0), Vector(100, 0, 0)), s.Add(Vector(100, 0, 0), Vector(100, 0, 80)),
        s.Add(Vector(100, 0, 80), Vector(0, 0, 80)), s.Add(Vector(0, 0, 80), Vector(0, 0, 0))};
    // The index wraps at i = 3, where (3 + 1) % 4 = 0 joins the last wall to the first and closes
    // the ring. The arguments 2 and 1 name this wall's end and the other wall's begin.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(w[i]->LinkWith(w[(i + 1) % 4], 2, 1));
    s.Add(Vector(40, 0, -60), Vector(40, 0, -0.2), 90.0);
    // Added sixth, so it is walls[5] after loading, and the locked wall below is walls[6]; the
    // loading test relies on these positions.
    Wall* apart = s.Add(Vector(200, 0, 0), Vector(260, 0, 30), 120.0, 4.0);
    apart->SetLinkable(false);
    apart->SetInformationValue("note", "garden wall");
    s.Add(Vector(200, 10, 100), Vector(260, 10, 100))->SetLocked(true);
}

class WallPlanTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(WallPlanTest, SavedWallsComeBackFromTheLoaderWithTheirLinks) {
    std::string first;
    std::vector<std::string> saved;
    {
        // This scene ends with the block. What is checked afterwards comes from the file, as just
        // its path and the flattened elements are kept.
        WallScene s;
        BuildHouse(s);
        first = Save(s.control, folder.Path() + "House.kvp");
        saved = PlanStream(first);
    }
    // Two empty streams would compare equal and make the last check of this test meaningless.
    ASSERT_FALSE(saved.empty());
    WallScene s;
    s.control.LoadPlanFile(first.c_str(), false);
    const std::vector<Wall*> walls = Walls(s.control);
    // Four room walls, one running into them, one unlinkable and one locked make 7. The assertion
    // also keeps the indexes up to 6 below in range.
    ASSERT_EQ(walls.size(), 7u);
    // The room is closed again: each wall's end shares one joint with the next's begin.
    for (int i = 0; i < 4; ++i) {
        Wall* next = walls[(i + 1) % 4];
        EXPECT_EQ(walls[i]->GetLinkedEnd(), next);
        EXPECT_EQ(next->GetLinkedBegin(), walls[i]);
        ASSERT_NE(walls[i]->GetEndPoint(), nullptr);
        // Compares pointers, not coordinates: the joint has to be one shared object. The null
        // check before it keeps two missing joints from passing as equal.
        EXPECT_EQ(walls[i]->GetEndPoint(), next->GetBeginPoint());
        EXPECT_EQ(walls[i]->GetChainHead(), walls[0]->GetChainHead());
    }
    EXPECT_TRUE(walls[6]->IsLocked());
    EXPECT_FALSE(walls[5]->IsLinkable());
    ASSERT_NE(walls[5]->GetInformation(), nullptr);
    EXPECT_STREQ(walls[5]->GetInformation()->GetString("note"), "garden wall");
    // Saved again, the plan is the same, element by element.
    ExpectSameValues(PlanStream(Save(s.control, folder.Path() + "Again.kvp")), saved);
}

// Writes a linked pair, alters one key of the second wall's element and reads both elements back
// one after the other. A bad link key must cost the link but not the walls, which are still
// expected to load.
TEST_F(WallPlanTest, LinkKeysAreCheckedAgainstTheWallsThatExist) {
    WallScene s;
    // Two walls linked end to begin, and their elements as the writer writes them.
    auto elements = [&s](bool beginsAtTheJoint) {
        s.control.scene.DeleteAll();
        // With beginsAtTheJoint, a runs from (100, 0, 0) back to the origin, so its begin meets
        // b's begin and the sides are 1 and 1. Otherwise its end meets b's begin, with sides 2 and
        // 1.
        Wall* a = beginsAtTheJoint ? s.Add(Vector(100, 0, 0), Vector(0, 0, 0))
                                   : s.Add(Vector(0, 0, 0), Vector(100, 0, 0));
        Wall* b = s.Add(Vector(100, 0, 0), Vector(100, 0, 100));
        EXPECT_TRUE(a->LinkWith(b, beginsAtTheJoint ? 1 : 2, 1));
        // Both walls are written while linked, so that the link goes into their elements. The
        // elements are then taken out before DeleteAll removes the walls.
        a->WriteKeyData();
        b->WriteKeyData();
        std::pair<std::unique_ptr<KeyDataSublist>, std::unique_ptr<KeyDataSublist>> out(
            a->TakeWrittenElement(), b->TakeWrittenElement());
        s.control.scene.DeleteAll();
        return out;
    };
    struct Case {
        const char* what;
        bool beginsAtTheJoint;
        const char* key;
        const char* value;
        int linkedAt;  // the end of a that b's begin is joined to; 0 for none
        // Text the trace log must contain after the loads; null leaves the log unchecked.
        const char* trace;
    };
    const Case cases[] = {
        {"as written, to a's end", false, nullptr, nullptr, 2, nullptr},
        {"as written, to a's begin", true, nullptr, nullptr, 1, nullptr},
        {"not linkable", false, "linkable", "0", 0, nullptr},
        {"a wall the plan does not hold", false, "linkedBeginId", "987654", 0, "not found"},
        {"an id that is no number of a list", false, "linkedBeginId", "-4", 0, "not a wall id"},
        {"side 0", false, "linkedBeginSide", "0", 0, "refused"},
        {"side 7", false, "linkedBeginSide", "7", 0, "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [a, b] = elements(c.beginsAtTheJoint);
        if (c.key) {
            KeyDataList& keys = *b->GetChildren();
            // The written key goes first, so the element holds a single value for it when read.
            keys.DeleteNode(keys.FindElement(c.key));
            keys.AddString(c.key, c.value);
        }
        TraceLogTail log;
        // The first wall has to exist before the second is read, because the second's
        // linkedBeginId names it.
        auto* readA = dynamic_cast<Wall*>(s.control.LoadPlanObjects(*a));
        auto* readB = dynamic_cast<Wall*>(s.control.LoadPlanObjects(*b));
        ASSERT_NE(readA, nullptr);
        ASSERT_NE(readB, nullptr);
        Wall* joined = c.linkedAt == 1 ? readA->GetLinkedBegin() : readA->GetLinkedEnd();
        if (c.linkedAt) {
            EXPECT_EQ(joined, readB);
            EXPECT_EQ(readB->GetLinkedBegin(), readA);
        } else {
            // A refused link must leave no half of itself behind, so both ends of a and the begin
            // of b are checked.
            EXPECT_EQ(readB->GetLinkedBegin(), nullptr);
            EXPECT_EQ(readA->GetLinkedBegin(), nullptr);
            EXPECT_EQ(readA->GetLinkedEnd(), nullptr);
        }
        if (c.trace) {
            EXPECT_TRUE(log.Contains(c.trace)) << log.Text();
        }
    }
    // An end index that does not fit the outline is not taken; nor is a list id in use.
    auto [a, b] = elements(false);
    // The same element is loaded twice on purpose: the second wall finds its written id taken by
    // the first and must get another.
    KeyDataList& keys = *a->GetChildren();
    keys.DeleteNode(keys.FindElement("wallEndIndex"));
    keys.AddString("wallEndIndex", "5");
    auto* first = dynamic_cast<Wall*>(s.control.LoadPlanObjects(*a));
    auto* second = dynamic_cast<Wall*>(s.control.LoadPlanObjects(*a));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetWallEndIndex(), 1);
    EXPECT_NE(first->GetID(), second->GetID());
    // An element with no wall outline makes no wall.
    KeyDataSublist empty("Wall");
    empty.GetChildren()->AddString("wallEndIndex", "1");
    EXPECT_EQ(s.control.LoadPlanObjects(empty), nullptr);
}

// Each edit gets a fresh scene: three walls linked in a row and a fourth left free. Keys are
// captured before and after, then undo, redo and a second undo must land exactly on those
// snapshots.
TEST_F(WallPlanTest, UndoAndRedoRestoreTheExactKeys) {
    struct Edit {
        const char* what;
        std::function<void(WallScene&, std::vector<Wall*>&)> run;
    };
    const Edit edits[] = {
        {"moving a linked wall",
         [](WallScene&, std::vector<Wall*>& w) {
             // A direct change to a wall is bracketed by its own undo step here, inside the group
             // that the loop below opens.
             w[1]->BeginUndoStep();
             w[1]->MoveSlabBy(3.0, 0.0, 0.0, false);
             w[1]->EndUndoStep();
         }},
        {"raising a wall",
         [](WallScene&, std::vector<Wall*>& w) {
             w[1]->BeginUndoStep();
             EXPECT_EQ(w[1]->SetSizeY(140.0), 0);
             w[1]->EndUndoStep();
         }},
        {"linking two walls",
         [](WallScene&, std::vector<Wall*>& w) { EXPECT_TRUE(w[2]->LinkWithUndo(w[3], 2, 1)); }},
        {"deleting a linked wall",
         [](WallScene& s, std::vector<Wall*>& w) {
             // This wall is linked at both ends, so undo has to restore the wall, its id and two
             // links.
             w[1]->SetSelected(true);
             s.control.DeleteSelectedObjects();
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        WallScene s;
        // The fourth wall stops at (0, 0, 10), short of the first one's begin, but starts where
        // the third ends, ready for the linking edit.
        std::vector<Wall*> w = {
            s.Add(Vector(0, 0, 0), Vector(100, 0, 0)), s.Add(Vector(100, 0, 0), Vector(100, 0, 80)),
            s.Add(Vector(100, 0, 80), Vector(0, 0, 80)), s.Add(Vector(0, 0, 80), Vector(0, 0, 10))};
        ASSERT_TRUE(w[0]->LinkWith(w[1], 2, 1));
        ASSERT_TRUE(w[1]->LinkWith(w[2], 2, 1));
        const auto before = SceneKeys(s.control);
        // The group gathers whatever the edit records, so one Undo takes back the whole edit.
        s.control.BeginUndoGroup();
        edit.run(s, w);
        s.control.EndUndoGroup();
        const auto after = SceneKeys(s.control);
        // An edit that changed nothing would let the undo checks below pass without proving
        // anything.
        ASSERT_NE(after, before);
        s.control.Undo();
        EXPECT_EQ(SceneKeys(s.control), before);
        s.control.Redo();
        EXPECT_EQ(SceneKeys(s.control), after);
        s.control.Undo();
        EXPECT_EQ(SceneKeys(s.control), before);
    }
}

// Merges a scene's own plan back into it, so the ids in the file are already in use by the
// originals.
TEST_F(WallPlanTest, MergedWallsKeepTheirOwnLinksAndIds) {
    WallScene s;
    Wall* a = s.Add(Vector(0, 0, 0), Vector(100, 0, 0));
    Wall* b = s.Add(Vector(100, 0, 0), Vector(100, 0, 100));
    ASSERT_TRUE(a->LinkWith(b, 2, 1));
    const std::string plan = Save(s.control, folder.Path() + "Pair.kvp");
    s.control.loadKind = BaseControl::kLoadMerge;
    s.control.LoadPlanFile(plan.c_str(), false);
    const std::vector<Wall*> walls = Walls(s.control);
    ASSERT_EQ(walls.size(), 4u);
    std::set<uint32_t> ids;
    std::set<TransactionId> objectIds;
    for (Wall* wall : walls) {
        ids.insert(wall->GetID());
        objectIds.insert(wall->GetObjectId());
    }
    // Sets drop duplicates, so a size of 4 means that no two walls share an id.
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(objectIds.size(), 4u);
    // Works whether the merged walls stand before or after the originals: if the first wall is an
    // original, the copies start at index 2, otherwise at 0.
    Wall* copyA = walls[0] == a || walls[0] == b ? walls[2] : walls[0];
    ASSERT_NE(copyA, a);
    EXPECT_NE(copyA->GetLinkedEnd(), nullptr);
    // The copy must be linked to the copied neighbour, not to the original whose id the file
    // named.
    EXPECT_NE(copyA->GetLinkedEnd(), b);
    EXPECT_EQ(a->GetLinkedEnd(), b);
}

}  // namespace
}  // namespace wall_plan_test
