#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "building/BaseMolding.h"
#include "slabs/ParametricShape.h"
#include "support/BuildingGlScene.h"

namespace {

// Moldings drawn into a small frame of a real view window.
class BaseMoldingGlTest : public BuildingGlScene {};

// Two moldings lying on the ground, linked at a mitred corner; the first one selected.
TEST_F(BaseMoldingGlTest, LinkedMoldingsAreMitredAndShowTheirHandles) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    control.baseMoldingState.SetDouble(0, 4.0);
    control.baseMoldingState.SetDouble(1, 3.0);
    // In the scene, drawn by the window's own pass.
    auto* first = new BaseMolding(true);
    auto* second = new BaseMolding(true);
    control.scene.Append(first);
    control.scene.Append(second);
    BaseMolding& a = *first;
    BaseMolding& b = *second;
    Vector ground(0, 1, 0);
    ground.w = 0.0;
    for (BaseMolding* m : {first, second}) {
        m->SetShapeType(ParametricShape::kRect);
        m->SetParentPlane(ground, Vector(0, 0, 0));
        m->GetSurface().SetColor(0.6, 0.3, 0.1, 1.0);
    }
    a.SetEndPoint(BaseMolding::kBegin, Vector(-30, 0, 0));
    a.SetEndPoint(BaseMolding::kEnd, Vector(18, 0, 0));
    b.SetEndPoint(BaseMolding::kBegin, Vector(20, 0, 2));
    b.SetEndPoint(BaseMolding::kEnd, Vector(20, 0, 30));
    ASSERT_TRUE(a.CanLinkTo(b));
    ASSERT_TRUE(a.LinkTo(&b, BaseMolding::kEnd, BaseMolding::kBegin));
    a.SetSelected(true);
    window.camera.SetVector(0, Vector(-87.5, -100, 56.25));
    ExpectPicture(Frame(), "molding_linked_3d");
    Blueprint();
    const std::vector<uint8_t> shown = Frame();
    ExpectPicture(shown, "molding_linked_blueprint");
    // A window that hides moldings draws neither.
    window.viewFlags.SetInt64(0, TypeBit::kGrid | TypeBit::kMolding);
    const std::vector<uint8_t> hidden = Frame();
    EXPECT_NE(hidden, shown);
    control.scene.Remove(first);
    control.scene.Remove(second);
    EXPECT_EQ(hidden, Frame());
    control.scene.Append(first);
    control.scene.Append(second);
}

}  // namespace
