#include <gtest/gtest.h>

#include <cmath>

#include "building/Roof.h"
#include "model/BaseModel.h"
#include "interaction/MouseHandler.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "slabs/ShaftHole.h"
#include "slabs/ShaftHoleCreator.h"
#include "slabs/ShaftSide.h"
#include "slabs/Skylight.h"
#include "support/FloorFixtures.h"
#include "support/RenderedView.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace skylight_shaft_gl_test {
namespace {

// A skylight in a roof plane with a vertical shaft down to a floor, drawn by the
// control's own frame. The background is plain blue; the grid and the drawn bars are
// hidden as the view's commands hide them.
class SkylightShaftGlTest : public ::testing::Test {
protected:
    SkylightShaftGlTest() {
        view.control.globalState.SetVector(1, Vector(0.0, 0.0, 1.0));
        view.view->viewFlags.SetInt64(0, TypeBit::kGrid | 0x8000000);
        BaseControl& control = view.control;
        roof = new Roof(false);
        const Vector corners[4] = {Vector(0, 200, 0), Vector(0, 250, 100), Vector(200, 250, 100),
                                   Vector(200, 200, 0)};
        for (int i = 0; i < 4; ++i) roof->GetOutline().InsertPoint(corners[i], i, false);
        roof->GetOutline().Refresh();
        roof->GetOutline().ComputeNormal();
        roof->AllocateRoofArrays();
        control.scene.Append(roof);

        floor = RectangularFloor(-50, -50, 300, 200, 100.0);
        control.scene.Append(floor);

        sky = new Skylight;
        BoundingBox box;
        box.min.Set(0, 0, 0, 1);
        box.max.Set(20, 30, 4, 1);
        sky->SetBoundingBox(box);
        sky->LoadMaterials(nullptr, 0, nullptr, nullptr, nullptr);
        roof->AttachChild(sky);
        sky->SetParent(roof);
        sky->PlaceAtPoint(Vector(100, 225, 50), false);
    }

    RenderedView view{128, 128};
    Roof* roof = nullptr;
    Floor* floor = nullptr;
    Skylight* sky = nullptr;
};

TEST_F(SkylightShaftGlTest, TheSkylightOpensTheRoofAndItsShaftTheFloorInEveryView) {
    ASSERT_TRUE(view.Started());
    auto* creator = dynamic_cast<ShaftHoleCreator*>(view.view->GetMode(ShaftHoleCreator::kMode));
    ASSERT_NE(creator, nullptr);
    creator->SetSkylight(sky, Skylight::kVertical);
    ASSERT_TRUE(creator->BuildShaft(floor));
    ASSERT_EQ(sky->GetSides().size(), 4u);
    const BoundingBox& cut = sky->GetShaft()->GetBoundingBox();
    const Vector centre((cut.min.x + cut.max.x) * 0.5, 100.0, (cut.min.z + cut.max.z) * 0.5);
    const BoundingBox& window = sky->GetBoundingBox();
    const Vector top((window.min.x + window.max.x) * 0.5, (window.min.y + window.max.y) * 0.5,
                     (window.min.z + window.max.z) * 0.5);

    // From straight above the skylight: down the shaft and out through the floor.
    view.LookFrom(Vector(top.x, 360, top.z), 90.0, 0.0);
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("skylight_shaft_3d"));
    EXPECT_TRUE(view.IsBackground(view.At(top)));
    EXPECT_FALSE(view.IsBackground(view.At(Vector(top.x - 40, 230, top.z))));

    // The blueprint shows the floor (roofs are not drawn there) with the shaft's hole.
    view.Blueprint(centre.x, centre.z, 1.0);
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("skylight_shaft_blueprint"));
    EXPECT_TRUE(view.IsBackground(view.At(centre)));
    EXPECT_FALSE(view.IsBackground(view.At(Vector(cut.min.x - 8.0, 100, centre.z))));
    EXPECT_FALSE(view.IsBackground(view.At(Vector(centre.x, 100, cut.max.z + 8.0))));
}

// In a roof flatter than the window's least angle the window is raised about the foot of
// its opening, and a curbing band closes the wedge between it and the roof.
TEST_F(SkylightShaftGlTest, ARaisedWindowStandsOnItsCurbing) {
    ASSERT_TRUE(view.Started());
    sky->SetMinAngle(60.0);
    ASSERT_GT(sky->GetTiltAngle(), 30.0);
    sky->GetCurbingMaterial().SetColor(0.9, 0.5, 0.1, 1.0);
    Vector hinge, axis;
    double degrees = 0.0;
    ASSERT_TRUE(sky->HingeOf(hinge, axis, degrees));
    // The opening's corner farthest up the slope, and where the raised window takes it.
    const Outline& opening = sky->Opening().GetOutline();
    Vector far = hinge;
    for (int i = 0; i < opening.GetCount(); ++i)
        if (opening.GetPoints()[i].position.y > far.y) far = opening.GetPoints()[i].position;
    // From the side, level with the roof's slope.
    view.LookFrom(Vector(300, 260, 60), 10.0, -90.0);
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("skylight_curbing"));
    // Halfway between the far corner on the roof and where the raised window takes it, the
    // band shows in its orange.
    const double a = degrees * M_PI / 180.0;
    const Vector arm(far.x - hinge.x, far.y - hinge.y, far.z - hinge.z);
    Vector cross;
    cross.Cross(axis, arm);
    const double along = axis.Dot(arm) * (1.0 - std::cos(a));
    const Vector raised(hinge.x + arm.x * std::cos(a) + cross.x * std::sin(a) + axis.x * along,
                        hinge.y + arm.y * std::cos(a) + cross.y * std::sin(a) + axis.y * along,
                        hinge.z + arm.z * std::cos(a) + cross.z * std::sin(a) + axis.z * along);
    const RenderedView::Pixel band = view.At(far.Midpoint(raised));
    EXPECT_GT(band[0], band[1] + 20);
    EXPECT_GT(band[1], band[2] + 20);
}

// A raised window with a flashing stands on a wider curbing: round the window's own band
// a band round the flashing's outline (the opening 1.165 times as large), and a top band
// joining them, seen from above between the two; without a flashing the roof shows there.
TEST_F(SkylightShaftGlTest, AFlashingWidensTheCurbingOfARaisedWindow) {
    ASSERT_TRUE(view.Started());
    sky->SetMinAngle(60.0);
    ASSERT_GT(sky->GetTiltAngle(), 30.0);
    sky->GetCurbingMaterial().SetColor(0.9, 0.5, 0.1, 1.0);
    Vector hinge, axis;
    double degrees = 0.0;
    ASSERT_TRUE(sky->HingeOf(hinge, axis, degrees));
    // Halfway up one side of the opening, and the same point of the flashing's outline,
    // each where the raised window takes it.
    const Outline& opening = sky->Opening().GetOutline();
    ASSERT_EQ(opening.GetCount(), 4);
    Vector centre(0, 0, 0);
    for (int i = 0; i < 4; ++i) centre.Add(opening.GetPoints()[i].position);
    centre = Vector(centre.x / 4, centre.y / 4, centre.z / 4);
    // The side that runs up the slope on the side of larger x.
    Vector side = opening.GetPoints()[0].position;
    for (int i = 0; i < 4; ++i) {
        const Vector& a = opening.GetPoints()[i].position;
        const Vector& b = opening.GetPoints()[(i + 1) % 4].position;
        if (std::fabs(a.x - b.x) < 1e-6 && a.x > centre.x) side = a.Midpoint(b);
    }
    const Vector flashed(centre.x + (side.x - centre.x) * 1.165, centre.y + (side.y - centre.y) * 1.165,
                         centre.z + (side.z - centre.z) * 1.165);
    const double a = degrees * M_PI / 180.0;
    auto raised = [&](const Vector& p) {
        const Vector arm(p.x - hinge.x, p.y - hinge.y, p.z - hinge.z);
        Vector cross;
        cross.Cross(axis, arm);
        const double along = axis.Dot(arm) * (1.0 - std::cos(a));
        return Vector(hinge.x + arm.x * std::cos(a) + cross.x * std::sin(a) + axis.x * along,
                      hinge.y + arm.y * std::cos(a) + cross.y * std::sin(a) + axis.y * along,
                      hinge.z + arm.z * std::cos(a) + cross.z * std::sin(a) + axis.z * along);
    };
    const Vector between = raised(side).Midpoint(raised(flashed));
    auto orange = [](const RenderedView::Pixel& p) { return p[0] > p[1] + 20 && p[1] > p[2] + 20; };

    view.LookFrom(Vector(between.x, 400, between.z), 90.0, 0.0);
    view.Draw();
    EXPECT_FALSE(orange(view.At(between))) << "no flashing: the roof";
    auto* flashing = new BaseModel;
    BoundingBox box;
    box.min.Set(0, 0, 0, 1);
    box.max.Set(24, 34, 1, 1);
    flashing->SetBoundingBox(box);
    sky->SetFlashing(flashing);
    view.Draw();
    EXPECT_TRUE(orange(view.At(between))) << "the top band";
}

}  // namespace
}  // namespace skylight_shaft_gl_test
