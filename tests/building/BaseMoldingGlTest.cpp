#include <gtest/gtest.h>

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
    BaseMolding a(true), b(true);
    Vector ground(0, 1, 0);
    ground.w = 0.0;
    for (BaseMolding* m : {&a, &b}) {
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
    auto draw = [&] {
        a.Render();
        b.Render();
    };
    ExpectPicture(Frame(draw), "molding_linked_3d");
    Blueprint();
    ExpectPicture(Frame(draw), "molding_linked_blueprint");
    // A window that hides moldings draws neither.
    window.viewFlags.SetInt64(0, TypeBit::kGrid | TypeBit::kMolding);
    EXPECT_EQ(Frame(draw), Frame([] {}));
}

}  // namespace
