#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "building/BaseMolding.h"
#include "building/Wall.h"
#include "render/LightSource.h"
#include "slabs/ParametricShape.h"
#include "slabs/SlabMolding.h"
#include "support/BuildingGlScene.h"
#include "support/RenderedView.h"
#include "support/WallFixtures.h"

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

// A rectangle molding drawn along a wall, brown, with a spot light over it and the lights
// and their shadows on (L): the light pass adds to the molding's own brown as it does to
// the wall's colour; the molding is not drawn in what the pass left set up for another
// surface (the light's vector as a colour, the flat normal map).
TEST(MoldingLightGlTest, AMoldingKeepsItsColourWithTheLightsOn) {
    RenderedView view;
    ASSERT_TRUE(view.Started());
    // The normal map the control makes as it starts, which surfaces take in a light pass.
    view.control.CreateNormalMap();
    Wall* wall = MakeWall(Vector(-60, 0, 0), Vector(60, 0, 0), 100.0, 8.0);
    view.control.scene.Append(wall);
    auto* molding = new SlabMolding(true);
    molding->SetShapeType(ParametricShape::kRect);
    molding->AttachToSlab(wall, wall->GetSurface(BaseSlab::kInsideSurface), nullptr);
    molding->SetEndPoint(BaseMolding::kBegin, Vector(-50, 40, 4));
    molding->SetEndPoint(BaseMolding::kEnd, Vector(50, 40, 4));
    molding->GetSurface().SetColor(0.6, 0.3, 0.1, 1.0);
    auto* spot = new LightSource;
    spot->position4[3] = 1.0f;
    spot->state.SetDouble(0, 45.0);
    spot->state.SetBoolean(0, true);
    spot->SetPosition(Vector(0, 150, 60));
    view.control.PlaceLightInScene(spot);
    view.control.globalState.SetBoolean(10, true);
    view.LookFrom(Vector(0, 45, 120), 0.0, 0.0);

    const Vector onMolding(0, 40, 5), onWall(-30, 30, 4);
    RenderedView::Pixel moldingSeen[2], wallSeen[2];
    for (const bool on : {false, true}) {
        view.control.globalState.SetBoolean(12, !on);
        view.Draw();
        moldingSeen[on] = view.At(onMolding);
        wallSeen[on] = view.At(onWall);
    }
    // The pass runs: it brightens the wall.
    ASSERT_GT(wallSeen[1][0], wallSeen[0][0] + 20);
    const RenderedView::Pixel& lit = moldingSeen[1];
    EXPECT_GT(lit[0], lit[1] + 20) << int(lit[0]) << "," << int(lit[1]) << "," << int(lit[2]);
    EXPECT_GT(lit[1], lit[2]);
    for (int c = 0; c < 3; ++c) EXPECT_GE(lit[c] + 2, moldingSeen[0][c]) << c;
}

}  // namespace
