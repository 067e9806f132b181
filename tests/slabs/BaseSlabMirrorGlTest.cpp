#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "building/Wall.h"
#include "slabs/Floor.h"
#include "slabs/SlabCovering.h"
#include "support/FloorFixtures.h"
#include "support/GlTestContext.h"
#include "support/RenderedView.h"
#include "support/TestControl.h"
#include "support/WallFixtures.h"

namespace {

// Where the current modelview matrix takes a point (OpenGL keeps it in single precision).
Vector Transformed(const Vector& p) {
    double m[16] = {};
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    return Vector(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                  m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                  m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

// A level 100 x 100 floor, 10 thick, its top at `top`, with its normal up or down.
void Shape(Floor& floor, double top, bool up) {
    Outline& outline = floor.GetOutline();
    const double y = top - 5.0;
    const double corners[4][2] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    for (int i = 0; i < 4; ++i) {
        const double* c = corners[up ? i : 3 - i];
        outline.InsertPoint(Vector(c[0], y, c[1]), i, false);
    }
    outline.ComputeNormal();
    floor.BaseSlab::SetThickness(10.0);
    floor.AllocateOutlineArrays();
}

TEST(BaseSlabMirror, LevelFacesMirrorThroughTheirPlaneWithoutAZeroAxis) {
    TestControl control;
    GlTestContext gl{64, 48};
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    // A level face has a normal along y: the turn's axis (n.z, 0, -n.x) would be zero.
    struct Case {
        bool up;
        int face;
        double plane;  // the height the face mirrors through
    };
    for (const Case& c : {Case{true, 0, 20.0}, Case{true, 1, 10.0}, Case{false, 0, 10.0},
                          Case{false, 1, 20.0}}) {
        Floor floor;
        Shape(floor, 20.0, c.up);
        ASSERT_EQ(floor.GetOutline().normal.y, c.up ? 1.0 : -1.0);
        // Giving up the render lock detaches the context; take it back.
        ASSERT_TRUE(gl.MakeCurrent());
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        floor.ApplyMirrorTransform(c.face);
        const Vector above = Transformed(Vector(30, c.plane + 7.0, 40));
        EXPECT_NEAR(above.x, 30.0, 1e-3) << c.up << c.face;
        EXPECT_NEAR(above.y, c.plane - 7.0, 1e-3) << c.up << c.face;
        EXPECT_NEAR(above.z, 40.0, 1e-3) << c.up << c.face;
        // The second time the compiled list gives the same.
        glLoadIdentity();
        floor.ApplyMirrorTransform(c.face);
        EXPECT_NEAR(Transformed(Vector(30, c.plane, 40)).y, c.plane, 1e-3);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A red wall standing on a 200 x 200 floor whose top is at height 0, seen from the front
// and above by the control's own frame.
TEST(BaseSlabMirror, AReflectiveFloorShowsTheWallMirroredInItsFace) {
    RenderedView view(128, 128);
    ASSERT_TRUE(view.Started());
    view.control.globalState.SetVector(1, Vector(0.0, 0.0, 1.0));
    view.view->viewFlags.SetInt64(0, TypeBit::kGrid | 0x8000000);
    Floor* floor = RectangularFloor(-100, -100, 100, 100, 0.0);
    // A new floor made from a point: its surfaces white.
    view.control.scene.Append(floor);
    Wall* wall = MakeWall(Vector(-50, 0, -30), Vector(50, 0, -30), 40.0, 10.0);
    wall->SetSurfaceColor(1.0, 0.0, 0.0, 1.0);
    view.control.scene.Append(wall);
    // From in front, above, the view's centre on the floor in front of the wall.
    view.LookFrom(Vector(0, 70, 150), 25.0, 0.0);
    const Vector mirrored(0, -20, -35);

    view.Draw();
    const RenderedView::Pixel plain = view.At(mirrored);
    // The top face made a mirror (reflectivity 50%) and reflections switched on.
    Material* top = floor->GetSurface(BaseSlab::kInsideSurface)->material;
    ASSERT_NE(top, nullptr);
    top->SetOpacity(0.5);
    view.control.globalState.SetBoolean(9, true);
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("mirror_floor_wall"));
    // Where the wall's mirror image lies the floor turns from grey to red.
    const RenderedView::Pixel reflected = view.At(mirrored);
    EXPECT_LT(std::abs(plain[0] - plain[1]), 10);
    EXPECT_GT(reflected[0] - reflected[1], 30) << "red of the mirrored wall";
    // A mirror laid on a plain floor shows the wall within its outline.
    top->SetOpacity(1.0);
    const Vector rug[4] = {Vector(-40, -5, -60), Vector(-40, -5, 40), Vector(40, -5, 40),
                           Vector(40, -5, -60)};
    SlabCovering* mirror =
        floor->CreateCovering(rug, 4, floor->GetSurface(BaseSlab::kInsideSurface), false);
    ASSERT_NE(mirror, nullptr);
    mirror->SetSelected(false);
    mirror->GetMaterial().SetColor(0.7, 0.7, 0.7, 1.0);
    mirror->GetMaterial().SetOpacity(0.5);
    view.Draw();
    EXPECT_TRUE(view.MatchesReference("mirror_covering_wall"));
    const RenderedView::Pixel onRug = view.At(mirrored);
    EXPECT_GT(onRug[0] - onRug[1], 30) << "red of the wall in the mirror on the floor";
    const RenderedView::Pixel offRug = view.At(Vector(70, 0, 60));
    EXPECT_LT(std::abs(offRug[0] - offRug[1]), 10) << "the floor round it is plain";
    // The wall itself is drawn where it stands.
    EXPECT_TRUE(RenderedView::Near(view.At(Vector(0, 20, -25)), view.At(Vector(10, 20, -25))));
}

}  // namespace
