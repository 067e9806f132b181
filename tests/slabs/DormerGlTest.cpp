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

// A built dormer in a real view's frame: a hole in the roof with its three walls and no
// roof of its own. Seen from above, its inside is open down through the roof.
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

    Roof* roof = nullptr;
    Dormer* dormer = nullptr;
};

TEST_F(DormerFrameGlTest, ABuiltDormerIsOpenFromAbove) {
    ASSERT_TRUE(gl.IsValid()) << gl.Error();
    ASSERT_NE(dormer, nullptr);
    // A plain blue roof and red dormer walls on the white background.
    for (int face : {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface}) {
        Material& material = *roof->GetSurface(face)->material;
        material.SetTextureURL("", true);
        material.SetColor(0.1, 0.1, 0.9, 1.0);
    }
    dormer->SetSelected(false);
    ASSERT_TRUE(dormer->GetWall(0) && dormer->GetWall(1) && dormer->GetWall(2));
    for (int i = 0; i < Dormer::kWalls; ++i) dormer->GetWall(i)->SetColor(0.9, 0.1, 0.1, 1.0);
    // From high above the dormer, looking straight down into it.
    window.camera.SetVector(1, Vector(90, 0, 0));
    window.camera.SetVector(0, Vector(0, -260, -36));
    const std::vector<uint8_t> frame = Frame();

    // The middle of the hole, on the roof's plane.
    int x = 0, y = 0;
    ASSERT_TRUE(Project(Vector(0, 44, 36), x, y)) << "the dormer is out of the frame";
    const uint8_t* p = &frame[(static_cast<size_t>(y) * kWidth + x) * 4];
    EXPECT_TRUE(p[0] > 200 && p[1] > 200 && p[2] > 200)
        << "the dormer is covered: " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    // Its walls show around the opening, the roof around them.
    int red = 0, blue = 0;
    for (size_t i = 0; i + 3 < frame.size(); i += 4) {
        if (frame[i] > frame[i + 2] + 60) ++red;
        if (frame[i + 2] > frame[i] + 60) ++blue;
    }
    EXPECT_GT(red, 10);
    EXPECT_GT(blue, 100);
}

}  // namespace
