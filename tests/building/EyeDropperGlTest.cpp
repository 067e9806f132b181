#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "building/RoofGroup.h"
#include "building/Wall.h"
#include "control/Defaults.h"
#include "foundation/KeyDataList.h"
#include "model/Part.h"
#include "render/Material.h"
#include "support/EditorScene.h"
#include "support/PlanStreamCompare.h"
#include "support/WallFixtures.h"

namespace eye_dropper_gl_test {
namespace {

// The editor scene in perspective with the product's own modes: a roof on the left of
// the view and a wall on the right, both in front of the camera.
class EyeDropperGlTest : public ::testing::Test {
protected:
    EyeDropperGlTest() : scene(true) {
        scene.LookInPerspective();
        const Vector left = scene.view.ScreenToHeightPlane(14, 36, 0.0);
        const Vector right = scene.view.ScreenToHeightPlane(50, 36, 0.0);
        const Vector corners[4] = {Vector(left.x - 25, 0, left.z + 20), Vector(left.x + 25, 0, left.z + 20),
                                   Vector(left.x + 25, 0, left.z - 20), Vector(left.x - 25, 0, left.z - 20)};
        roof = new RoofGroup(corners, 20.0, 5.0, 5.0, 5.0, false, false, 0.0);
        scene.control->scene.Append(roof);
        wall = MakeWall(Vector(right.x - 25, 0, right.z), Vector(right.x + 25, 0, right.z), 30.0, 8.0);
        scene.control->scene.Append(wall);
        scene.DrawFrame();
    }

    // A pixel whose pick finds an object of the type bits first and a part with a
    // material last.
    bool PixelOf(uint64_t mask, int& px, int& py, Part*& part) {
        for (int y = 1; y < 47; ++y)
            for (int x = 1; x < 63; ++x) {
                const int count = scene.view.ProcessSelectionBuffer(x, y);
                if (count < 2 || !scene.view.GetPickedObject(0)->HasType(mask)) continue;
                part = dynamic_cast<Part*>(scene.view.GetPickedObject(count - 1));
                if (!part || !part->material) continue;
                px = x, py = y;
                return true;
            }
        return false;
    }
    static std::vector<std::string> Keys(const Material& material) {
        KeyDataList keys;
        material.WriteKeyData(keys);
        std::vector<std::string> out;
        plan_stream::Flatten(keys, "", out);
        return out;
    }
    std::vector<std::string> Walls(const char* name) {
        return plan_stream::Elements(plan_stream::Save(*scene.control, folder.Path() + name), {"Wall"});
    }

    // The control as the editor's own code sees it (the component's Undo answers a result
    // code).
    BaseControl& Base() { return *scene.control; }

    TempFolder folder;
    EditorScene scene;
    RoofGroup* roof = nullptr;
    Wall* wall = nullptr;
};

// Edit > Copy Color and Material, a click on the roof and a click on the wall: the wall's
// surface takes the roof's material, as one undo step, and the mode ends.
TEST_F(EyeDropperGlTest, AClickOnTheRoofThenOnTheWallCopiesTheRoofsMaterial) {
    ASSERT_TRUE(scene.HasOpenGL());
    int rx = 0, ry = 0, wx = 0, wy = 0;
    Part* roofPart = nullptr;
    Part* wallPart = nullptr;
    ASSERT_TRUE(PixelOf(TypeBit::kRoof, rx, ry, roofPart));
    ASSERT_TRUE(PixelOf(TypeBit::kWall, wx, wy, wallPart));
    roofPart->material->SetColor(0.1, 0.6, 0.2, 1.0);
    const std::vector<std::string> roofKeys = Keys(*roofPart->material);
    ASSERT_NE(Keys(*wallPart->material), roofKeys);
    const std::vector<std::string> before = Walls("Before.kvp");

    scene.control->HandleCommand(235);
    ASSERT_EQ(scene.Mode(), 25);
    scene.Click(rx, ry);
    EXPECT_EQ(scene.Mode(), 25) << "the first click picks the material up";
    scene.Click(wx, wy);
    EXPECT_EQ(scene.Mode(), 0);
    EXPECT_EQ(Keys(*wallPart->material), roofKeys);
    const std::vector<std::string> after = Walls("After.kvp");
    ASSERT_NE(after, before) << "the plan holds the wall's new material";

    ASSERT_TRUE(Base().Undo());
    plan_stream::ExpectSame(Walls("Undone.kvp"), before);
    ASSERT_TRUE(Base().Redo());
    plan_stream::ExpectSame(Walls("Redone.kvp"), after);
}

}  // namespace
}  // namespace eye_dropper_gl_test
