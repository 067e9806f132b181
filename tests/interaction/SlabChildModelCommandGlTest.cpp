#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "building/Wall.h"
#include "foundation/KeyDataList.h"
#include "interaction/SlabChildModelCommand.h"
#include "render/Window.h"
#include "slabs/InSlabObject.h"
#include "support/RenderedView.h"
#include "support/WallFixtures.h"

// A door or window dragged over a wall in the control's own view: where the pointer puts
// it, in the Blueprint and in 3D, and what the status bar says of a drop that is refused.
namespace slab_child_model_command_gl_test {
namespace {

class SlabChildModelCommandGlTest : public ::testing::Test {
protected:
    SlabChildModelCommandGlTest() {
        wall = MakeWall(Vector(0, 0, 0), Vector(240, 0, 0), 100.0, 8.0);
        view.control.scene.Append(wall);
    }

    // The command for a catalogue item of this kind ("door", "window"), begun, its model
    // a `width` x `height` piece.
    std::unique_ptr<SlabChildModelCommand> Begun(const char* type, double width, double height,
                                                 uint64_t kind = SlabChildModelCommand::kInSlabKind) {
        auto command = std::make_unique<SlabChildModelCommand>(new KeyDataList, "host", kind);
        command->Begin(0, platform::ScreenPoint{}, nullptr);
        SlabChildModel* model = command->GetModel();
        BoundingBox box;
        box.min.Set(0, 0, 0, 1);
        box.max.Set(width, height, 4, 1);
        model->SetBoundingBox(box);
        model->LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
        // What the item's description gives once it has come.
        if (auto* inSlab = dynamic_cast<InSlabObject*>(model)) {
            inSlab->SetFootprint(inSlab->Footprint());
            inSlab->SetInSlabType(std::string(type) == "door" ? InSlabObject::kDoor
                                                              : InSlabObject::kWindow);
        }
        return command;
    }

    // The client point where a world point shows in the last frame.
    void ClientOf(const Vector& world, int& x, int& y) {
        view.Project(world, x, y);
        y = view.Height() - 1 - y;
    }

    // The command dragged over the wall's face at the client point of `world`.
    void OverWall(SlabChildModelCommand& command, const Vector& world) {
        int x = 0, y = 0;
        ClientOf(world, x, y);
        Part* face = wall->GetSurface(BaseSlab::kOutsideSurface);
        command.DragOverHits({wall, face, face}, x, y, true, nullptr);
    }

    static const BoundingBox& Cut(SlabChildModel* model) {
        return static_cast<InSlabObject*>(model)->Opening().GetBoundingBox();
    }

    RenderedView view{128, 128};
    Wall* wall = nullptr;
};

// In the Blueprint a door or window goes into the wall where the pointer crosses it: along
// the wall under the pointer, a door just below the storey's floor level, a window at the
// height windows are dragged in at.
TEST_F(SlabChildModelCommandGlTest, InTheBlueprintTheModelGoesIntoTheWallUnderThePointer) {
    ASSERT_TRUE(view.Started());
    view.Blueprint(120, 0, 2.0);
    view.Draw();
    // The storey's floor level, and the height windows are dragged in at above it.
    const double level = view.control.floorState.GetDouble(4);
    const double windowHeight = view.control.globalState.GetDouble(0);
    struct Case {
        const char* type;
        double height;
        double bottom;  // where the opening starts
    };
    const Case cases[] = {{"door", 80.0, level - 0.1}, {"window", 40.0, windowHeight + level}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto command = Begun(c.type, 30.0, c.height);
        // A little off the wall's line, on its outer side: the wall takes it all the same.
        OverWall(*command, Vector(100, 0, 3));
        ASSERT_EQ(command->GetTarget(), wall);
        SlabChildModel* model = command->GetModel();
        EXPECT_NEAR(model->GetStartPoint().x, 100.0, 3.0);
        EXPECT_NEAR(model->GetStartPoint().z, 0.0, 1e-6) << "off the wall's line";
        EXPECT_NEAR(model->GetStartPoint().y, c.bottom, 1e-6);
        EXPECT_TRUE(model->IsPositionValid());
        EXPECT_EQ(command->RefusalText(), "");
        command->Cancel();
    }
}

// In 3D the pointer holds the model's corner: where the model would reach over the wall's
// top or past its end it slides back into the wall, and stays valid.
TEST_F(SlabChildModelCommandGlTest, In3DAModelReachingOutOfItsWallSlidesBackIn) {
    ASSERT_TRUE(view.Started());
    view.LookFrom(Vector(120, 50, 260), 0.0, 0.0);
    view.Draw();
    struct Case {
        const char* where;
        Vector pointer;
    };
    const Case cases[] = {{"near the top", Vector(60, 90, 4)},
                          {"near the end", Vector(225, 30, 4)},
                          {"in the middle", Vector(100, 30, 4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        auto command = Begun("window", 36.0, 48.0);
        OverWall(*command, c.pointer);
        ASSERT_EQ(command->GetTarget(), wall);
        SlabChildModel* model = command->GetModel();
        EXPECT_TRUE(model->IsPositionValid());
        const BoundingBox& cut = Cut(model);
        EXPECT_LE(cut.max.y, 100.0);
        EXPECT_LE(std::fmax(cut.max.x, cut.min.x), 240.0);
        // It stays under the pointer where it fits.
        EXPECT_NEAR(std::fmin(cut.min.x, cut.max.x), std::fmin(c.pointer.x, 240.0 - 36.0 - 0.5),
                    3.0);
        command->Cancel();
    }
}

// A drop that places nothing says why in the status bar.
TEST_F(SlabChildModelCommandGlTest, ARefusedDropSaysWhyInTheStatusBar) {
    ASSERT_TRUE(view.Started());
    view.LookFrom(Vector(120, 50, 260), 0.0, 0.0);
    view.Draw();
    auto first = Begun("window", 36.0, 48.0);
    OverWall(*first, Vector(100, 30, 4));
    first->DropOn(nullptr);
    ASSERT_EQ(wall->GetInSlabList().GetCount(), 1u);

    struct Case {
        const char* what;
        uint64_t kind;
        bool overWall;
        std::string says;
    };
    const Case cases[] = {
        {"onto the window there", SlabChildModelCommand::kInSlabKind, true,
         "Invalid Position: no room for it in the wall there."},
        {"beside the walls", SlabChildModelCommand::kInSlabKind, false,
         view.control.LoadResourceString(SlabChildModelCommand::kInSlabPrompt)},
        {"a skylight onto a wall", SlabChildModelCommand::kSkylightKind, true,
         "A skylight goes into a roof: drop it on a roof."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto command = Begun("window", 36.0, 48.0, c.kind);
        if (c.overWall)
            OverWall(*command, Vector(105, 35, 4));
        else
            command->DragOverHits({}, 5, 5, true, nullptr);
        EXPECT_EQ(command->RefusalText(), c.says);
        command->DropOn(nullptr);
        EXPECT_EQ(command->GetModel(), nullptr) << "placed";
        EXPECT_EQ(std::string(view.view->statusBar1.caption), c.says);
        EXPECT_EQ(wall->GetInSlabList().GetCount(), 1u);
    }
}

}  // namespace
}  // namespace slab_child_model_command_gl_test
