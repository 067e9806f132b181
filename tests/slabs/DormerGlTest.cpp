#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "building/DormerWall.h"
#include "building/Roof.h"
#include "control/Defaults.h"
#include "slabs/Dormer.h"
#include "support/BuildingGlScene.h"
#include "support/GlTestContext.h"
#include "support/ReferenceImage.h"
#include "support/WallFixtures.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A free roof plane rising along z, with a dormer whose front runs along the eave.
class DormerGlTest : public ::testing::Test {
protected:
    DormerGlTest() {
        roof = new Roof(false);
        auto on = [](double x, double z) { return Vector(x, 20.0 + z * 2.0 / 3.0, z); };
        const Vector nodes[4] = {on(-30, 0), on(30, 0), on(30, 45), on(-30, 45)};
        for (int i = 0; i < 4; ++i) roof->GetOutline().InsertPoint(nodes[i], i, false);
        roof->GetOutline().ComputeNormal();
        roof->AllocateRoofArrays();
        s.control.scene.Append(roof);
        const Vector corners[4] = {on(-12, 9), on(12, 9), on(12, 33), on(-12, 33)};
        dormer = roof->AddDormer(corners);
    }

    // The preview seen from the front, above the eave, in black on white.
    std::vector<uint8_t> Frame() {
        gl.MakeCurrent();
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60.0, static_cast<double>(kWidth) / kHeight, 1.0, 500.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(25, 55, -45, 0, 30, 20, 0, 1, 0);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        dormer->DrawWallPreview();
        glFinish();
        return gl.ReadPixels();
    }

    WallScene s;
    GlTestContext gl{kWidth, kHeight};
    Roof* roof = nullptr;
    Dormer* dormer = nullptr;
};

int DarkPixels(const std::vector<uint8_t>& frame) {
    int dark = 0;
    for (size_t i = 0; i + 3 < frame.size(); i += 4)
        if (frame[i] < 100 && frame[i + 1] < 100 && frame[i + 2] < 100) ++dark;
    return dark;
}

TEST_F(DormerGlTest, OutlineModePreviewsTheWallsToComeAndWallModeDoesNot) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    ASSERT_NE(dormer, nullptr);
    const std::vector<uint8_t> preview = Frame();
    EXPECT_GT(DarkPixels(preview), 20);
    EXPECT_TRUE(MatchesReferenceImage(preview, kWidth, kHeight,
                                      std::string(KIVORA_FIXTURES_DIR) + "/render/dormer_preview"));
    // Once the walls stand, no preview is drawn.
    dormer->ToggleOption();
    EXPECT_EQ(DarkPixels(Frame()), 0);
}

// A built dormer in a real view's frame: its roof over the walls and the window in its
// front wall are drawn by the frame itself.
class DormerFrameGlTest : public BuildingGlScene {
protected:
    DormerFrameGlTest() {
        roof = new Roof(false);
        auto on = [](double x, double z) { return Vector(x, 20.0 + z * 2.0 / 3.0, z); };
        const Vector nodes[4] = {on(-60, 0), on(60, 0), on(60, 90), on(-60, 90)};
        for (int i = 0; i < 4; ++i) roof->GetOutline().InsertPoint(nodes[i], i, false);
        roof->GetOutline().ComputeNormal();
        roof->AllocateRoofArrays();
        control.scene.Append(roof);
        const Vector corners[4] = {on(-24, 12), on(24, 12), on(24, 60), on(-24, 60)};
        dormer = roof->AddDormer(corners);
    }

    // Where a scene point lands in the frame just drawn.
    bool Project(const Vector& p, int& x, int& y) {
        GLdouble model[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble wx = 0, wy = 0, wz = 0;
        if (!gluProject(p.x, p.y, p.z, model, projection, viewport, &wx, &wy, &wz)) return false;
        x = static_cast<int>(wx);
        y = static_cast<int>(wy);
        return x >= 0 && x < kWidth && y >= 0 && y < kHeight && wz > 0.0 && wz < 1.0;
    }

    static const uint8_t* Pixel(const std::vector<uint8_t>& frame, int x, int y) {
        return &frame[(static_cast<size_t>(y) * kWidth + x) * 4];
    }

    Roof* roof = nullptr;
    Dormer* dormer = nullptr;
};

TEST_F(DormerFrameGlTest, TheRoofAndTheFrontWindowOfABuiltDormerShow) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    ASSERT_NE(dormer, nullptr);
    // A plain blue roof.
    for (int face : {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface}) {
        Material& material = *roof->GetSurface(face)->material;
        material.SetTextureURL("", true);
        material.SetColor(0.1, 0.1, 0.9, 1.0);
    }
    dormer->SetSelected(false);
    ASSERT_EQ(dormer->GetWall(1)->GetHoleList().GetCount(), 1);
    // The dormer's roof took the roof's material; made green, it shows apart.
    EXPECT_DOUBLE_EQ(dormer->GetRoofMaterial().blue, 0.9);
    dormer->GetRoofMaterial().SetColor(0.1, 0.9, 0.1, 1.0);
    // A red front wall, so that the white window shows in it.
    dormer->GetWall(1)->SetColor(0.8, 0.1, 0.1, 1.0);
    // From above the eave, looking up the slope at the dormer's front.
    window.camera.SetVector(1, Vector(25, 180, 0));
    window.camera.SetVector(0, Vector(0, -120, 80));
    const std::vector<uint8_t> built = Frame();

    Vector c[8];
    ASSERT_TRUE(dormer->RoofCorners(c));
    // Just behind the front of the ridge, on the roof's top.
    const Vector ridge(c[3].x * 0.8 + c[2].x * 0.2, c[3].y * 0.8 + c[2].y * 0.2,
                       c[3].z * 0.8 + c[2].z * 0.2);
    int x = 0, y = 0;
    ASSERT_TRUE(Project(ridge, x, y)) << "the ridge is out of the frame";
    const uint8_t* p = Pixel(built, x, y);
    EXPECT_TRUE(p[1] > p[0] + 40 && p[1] > p[2] + 40) << "no roof at the ridge: " << int(p[0]) << " " << int(p[1]) << " "
                               << int(p[2]);

    // The window: without it, the frame differs where it was.
    SlabHole* opening = dormer->GetFrontWindow();
    ASSERT_NE(opening, nullptr);
    const BoundingBox& box = opening->GetBoundingBox();
    const Vector middle((box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5,
                        (box.min.z + box.max.z) * 0.5);
    int wx = 0, wy = 0;
    ASSERT_TRUE(Project(middle, wx, wy)) << "the window is out of the frame";
    DormerWall* front = dormer->GetWall(1);
    ASSERT_TRUE(front->GetHoleList().Remove(opening));
    front->MarkDirty();
    const std::vector<uint8_t> without = Frame();
    const uint8_t* a = Pixel(built, wx, wy);
    const uint8_t* b = Pixel(without, wx, wy);
    EXPECT_TRUE(a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) << "the window draws nothing";
    front->GetHoleList().Append(opening);
    front->MarkDirty();
}

}  // namespace
