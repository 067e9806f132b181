#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <memory>

#include "foundation/KeyDataList.h"
#include "interaction/ColorCommand.h"
#include "interaction/MaterialCommand.h"
#include "model/Part.h"
#include "render/Material.h"
#include "support/EditorScene.h"

// Drops that act on the surface under the pointer, picked in a real view.
namespace drop_commands_gl_test {
namespace {

// A block drawn as a catalogue object: its own name, then its one part with a material.
class PaintedBlock : public Block {
public:
    PaintedBlock() : Block(TypeMask::kModelObject, KindCode::kNone, 0, 0) {
        part.material = &material;
    }
    void Render() override {
        glLoadName(GetPickName());
        glPushName(part.GetPickName());
        glBegin(GL_QUADS);
        glVertex3d(x - kHalf, y - kHalf, z);
        glVertex3d(x + kHalf, y - kHalf, z);
        glVertex3d(x + kHalf, y + kHalf, z);
        glVertex3d(x - kHalf, y + kHalf, z);
        glEnd();
        glPopName();
    }

    Part part{this};
    Material material;
};

// A material or a colour dropped on an object goes onto the part under the pointer:
// the pick hands the command the object itself first, then its part.
TEST(DropCommandsGlTest, MaterialAndColourDropsPaintThePartUnderThePointer) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<BaseCommandHandler>()> make;
    };
    const Case cases[] = {
        {"material",
         [] {
             auto* keys = new KeyDataList;
             KeyDataList* colour = keys->AddSublist("Color");
             colour->AddDouble("Red", 1.0);
             colour->AddDouble("Green", 0.0);
             colour->AddDouble("Blue", 0.0);
             return std::make_unique<MaterialCommand>(keys, "127.0.0.1:9");
         }},
        {"colour", [] { return std::make_unique<ColorCommand>("color;1;0;0"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorScene scene;
        ASSERT_TRUE(scene.HasOpenGL());
        auto* block = new PaintedBlock;
        scene.Add(block);
        block->material.SetColor(0.0, 0.0, 1.0, 1.0);
        std::unique_ptr<BaseCommandHandler> command = c.make();
        command->Begin(0, platform::ScreenPoint{32, 24}, nullptr);
        command->Drop(0, platform::ScreenPoint{32, 24}, nullptr);  // the block's middle
        EXPECT_DOUBLE_EQ(block->material.red, 1.0);
        EXPECT_DOUBLE_EQ(block->material.blue, 0.0);
    }
}

}  // namespace
}  // namespace drop_commands_gl_test
