#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "building/Column.h"
#include "building/Fence.h"
#include "building/Stairs.h"
#include "building/Wall.h"
#include "foundation/KeyDataList.h"
#include "interaction/Dimension.h"
#include "platform/MessageBox.h"
#include "slabs/SlabHole.h"
#include "support/BuildingFixtures.h"
#include "support/HostKeys.h"
#include "support/PlanStreamCompare.h"
#include "support/RunningControl.h"
#include "support/WallFixtures.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace duplicate_test {
namespace {

// The object's keys; a part's "objectId" is the process's list id of the part, made anew
// with every copy, and is left out.
std::string KeysOf(LinkedListObject* object) {
    std::string keys = plan_stream::Keys(*dynamic_cast<UndoableObject*>(object));
    std::string kept;
    size_t start = 0;
    while (start < keys.size()) {
        const size_t end = keys.find('\n', start);
        const std::string line = keys.substr(start, end - start);
        if (line.find("/objectId=") == std::string::npos) kept += line + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return kept;
}

Vector FirstNode(RenderableObject* object) {
    if (auto* fence = dynamic_cast<Fence*>(object)) return fence->GetOutline().GetPrimaryPoints()[0].position;
    if (auto* stairs = dynamic_cast<Stairs*>(object)) return stairs->GetOutline().GetPrimaryPoints()[0].position;
    return Vector();
}

}  // namespace

// Ctrl+D, through the host's key path, copies the selected fence, column or stair beside
// the original, as one undo step.
TEST(DuplicateTest, CtrlDCopiesFencesColumnsAndStairsBesideTheOriginal) {
    struct Case {
        const char* what;
        std::function<RenderableObject*()> make;
        Vector offset;
    };
    const Case cases[] = {
        // Two posts along z, no post model: 3 across the run.
        {"fence", [] { return WithPosts(new Fence, {Vector(0, 0, 100), Vector(0, 0, 0)}); },
         Vector(-3, 0, 0)},
        // One column: the post's size and 10 along x.
        {"column", [] { return WithPosts(new Column(true), {Vector(40, 0, 40)}); }, Vector(0, 0, 0)},
        {"stairs", [] { return StraightStairs(0, -18, 120, 18); }, Vector(200, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningControl running;
        CDuzazododiza& control = *running.control;
        std::vector<std::string> boxes;
        platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
            boxes.push_back(box.caption);
            return platform::MessageAnswer::Ok;
        });
        RenderableObject* original = c.make();
        control.scene.Append(original);
        original->SetSelected(true);
        const std::string keys = KeysOf(original);

        PressCtrlKey(control, 'D');
        platform::SetMessageBoxResponder(nullptr);

        EXPECT_TRUE(boxes.empty()) << boxes.front();
        ASSERT_EQ(control.scene.GetCount(), 2u);
        auto* copy = dynamic_cast<RenderableObject*>(control.scene.GetTail());
        ASSERT_NE(copy, original);
        EXPECT_TRUE(copy->IsSelected());
        EXPECT_FALSE(original->IsSelected());
        Vector moved = FirstNode(copy);
        moved.Subtract(FirstNode(original));
        if (std::string(c.what) == "column") {
            // Beside it along x, at least the post's width away.
            EXPECT_GT(moved.x, 10.0);
            EXPECT_NEAR(moved.z, 0.0, 1e-9);
        } else {
            EXPECT_NEAR(moved.x, c.offset.x, 1e-9);
            EXPECT_NEAR(moved.z, c.offset.z, 1e-9);
        }
        EXPECT_NEAR(moved.y, 0.0, 1e-9);
        EXPECT_EQ(KeysOf(original), keys);

        // One undo step takes the copy away; redo brings it back where it was.
        const std::string copied = KeysOf(copy);
        BaseControl& base = control;
        ASSERT_TRUE(base.Undo());
        EXPECT_EQ(control.scene.GetCount(), 1u);
        ASSERT_TRUE(base.Redo());
        ASSERT_EQ(control.scene.GetCount(), 2u);
        EXPECT_EQ(KeysOf(control.scene.GetTail()), copied);
        control.scene.DeleteAll();
        control.deletedObjects.DeleteAll();
    }
}

// Ctrl+D of a stair still being drawn lets go of it, which completes it; undo gives back
// the stair as it was drawn (its outline), and redo the completed stair and its copy.
TEST(DuplicateTest, CtrlDOfAStairBeingDrawnIsUndoneToItsOutline) {
    RunningControl running;
    CDuzazododiza& control = *running.control;
    Stairs* stairs = StraightStairs(0, -18, 120, 18, false);
    control.scene.Append(stairs);
    stairs->SetSelected(true);
    ASSERT_FALSE(stairs->IsCreationDone());
    const std::string drawn = KeysOf(stairs);

    PressCtrlKey(control, 'D');
    ASSERT_EQ(control.scene.GetCount(), 2u);
    EXPECT_TRUE(stairs->IsCreationDone()) << "letting go of it completes it";
    const std::string completed = KeysOf(stairs);

    BaseControl& base = control;
    ASSERT_TRUE(base.Undo());
    EXPECT_EQ(control.scene.GetCount(), 1u);
    EXPECT_FALSE(stairs->IsCreationDone());
    EXPECT_EQ(KeysOf(stairs), drawn);
    ASSERT_TRUE(base.Redo());
    EXPECT_EQ(control.scene.GetCount(), 2u);
    EXPECT_EQ(KeysOf(stairs), completed);
    control.scene.DeleteAll();
    control.deletedObjects.DeleteAll();
}

// Ctrl+D of a wall of a room: the copy takes the wall's place in the room, its links and its
// hole with it, and one undo gives back the room as it was, links and all; redo the room
// with the copy.
TEST(DuplicateTest, CtrlDOfALinkedWallIsUndoneWhole) {
    RunningControl running;
    CDuzazododiza& control = *running.control;
    control.contentDomain[0] = 0;
    SetFactoryDefaults(control);
    const Vector c[4] = {Vector(0, 0, 0), Vector(120, 0, 0), Vector(120, 0, 90), Vector(0, 0, 90)};
    Wall* walls[4];
    for (int i = 0; i < 4; ++i) {
        walls[i] = MakeWall(c[i], c[(i + 1) % 4], 96.0, 8.0);
        control.scene.Append(walls[i]);
    }
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(walls[i]->LinkWith(walls[(i + 1) % 4], 2, 1)) << i;
    const Vector hole[4] = {Vector(30, 20, 0), Vector(60, 20, 0), Vector(60, 60, 0),
                            Vector(30, 60, 0)};
    ASSERT_NE(walls[0]->CreateHole(hole, 4), nullptr);
    // Every object's keys, a line a value.
    auto room = [&] {
        std::vector<std::string> lines;
        for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext()) {
            std::istringstream keys(KeysOf(node));
            for (std::string line; std::getline(keys, line);) lines.push_back(line);
            lines.push_back("--");
        }
        return lines;
    };
    const std::vector<std::string> before = room();
    walls[0]->SetSelected(true);

    PressCtrlKey(control, 'D');

    ASSERT_EQ(control.scene.GetCount(), 5u);
    auto* copy = dynamic_cast<Wall*>(control.scene.GetTail());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetLinkedBegin(), walls[3]);
    EXPECT_EQ(copy->GetLinkedEnd(), walls[1]);
    EXPECT_EQ(walls[1]->GetLinkedBegin(), copy);
    // The copy's hole stands in the copy, on its middle plane.
    auto* copied = dynamic_cast<SlabHole*>(copy->FirstChild());
    ASSERT_NE(copied, nullptr);
    const Vector& wallNode = copy->GetOutline().GetPrimaryPoints()[0].position;
    for (const Vector& p : copied->GetOutline().GetPositions()) EXPECT_NEAR(p.z, wallNode.z, 1e-6);
    const std::vector<std::string> after = room();

    BaseControl& base = control;
    ASSERT_TRUE(base.Undo());
    EXPECT_EQ(control.scene.GetCount(), 4u);
    plan_stream::ExpectSame(room(), before);
    EXPECT_EQ(walls[0]->GetLinkedBegin(), walls[3]);
    EXPECT_EQ(walls[1]->GetLinkedBegin(), walls[0]);
    ASSERT_TRUE(base.Redo());
    plan_stream::ExpectSame(room(), after);
    control.scene.DeleteAll();
    control.deletedObjects.DeleteAll();
}

// "Duplication Failed" says that nothing was copied: Ctrl+D of a window selected in its wall
// copies the window into the wall without it, as one undo step; of an object that makes no
// copy (a dimension) it shows, and nothing changes.
TEST(DuplicateTest, TheFailureShowsOnlyWhenNothingWasCopied) {
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window ? "a window in its wall" : "a dimension");
        RunningControl running;
        CDuzazododiza& control = *running.control;
        control.contentDomain[0] = 0;
        SetFactoryDefaults(control);
        std::vector<std::string> boxes;
        platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
            boxes.push_back(box.caption);
            return platform::MessageAnswer::Ok;
        });
        Wall* wall = MakeWall(Vector(0, 0, 0), Vector(120, 0, 0), 96.0, 8.0);
        control.scene.Append(wall);
        InSlabObject* opening = SetIntoSlab(wall, Vector(30, 30, 0), 30, 30);
        auto* dimension = new Dimension(true);
        dimension->SetEndPoints(Vector(0, 0, 40), Vector(100, 0, 40));
        control.scene.Append(dimension);
        if (window) {
            wall->SetSelected(true);
            opening->SetSelected(true);
        } else {
            dimension->SetSelected(true);
        }
        const std::string before = KeysOf(wall);
        const int children = wall->CountChildren();
        BaseControl& base = control;
        const uint64_t groups = base.GetUndoList().ClosedGroups();

        PressCtrlKey(control, 'D');
        platform::SetMessageBoxResponder(nullptr);

        EXPECT_EQ(control.scene.GetCount(), 2u) << "no object joins the scene";
        if (window) {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
            EXPECT_EQ(wall->CountChildren(), children + 1) << "the window was not copied";
            EXPECT_EQ(base.GetUndoList().ClosedGroups(), groups + 1);
            const std::string after = KeysOf(wall);
            ASSERT_TRUE(base.Undo());
            EXPECT_EQ(KeysOf(wall), before);
            ASSERT_TRUE(base.Redo());
            EXPECT_EQ(KeysOf(wall), after);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes.front(), "Duplication Failed");
            EXPECT_EQ(KeysOf(wall), before);
            EXPECT_EQ(base.GetUndoList().ClosedGroups(), groups);
        }
        control.scene.DeleteAll();
        control.deletedObjects.DeleteAll();
    }
}

}  // namespace duplicate_test
