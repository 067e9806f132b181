#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "CatalogueWriter.h"
#include "ContentServer.h"
#include "building/Terrain.h"
#include "control/Defaults.h"
#include "foundation/WizardXMLProcessor.h"
#include "model/BaseModel.h"
#include "model/ModelGeometry.h"
#include "render/Bitmap.h"
#include "render/LightSource.h"
#include "render/Material.h"
#include "render/Sky.h"
#include "slabs/ParametricShape.h"
#include "support/GlTestContext.h"
#include "support/PngWriter.h"
#include "support/SceneFixtures.h"
#include "support/TempFolder.h"

// The starter catalogue read by the editor's own readers from the content server.
namespace {

class CatalogueGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.IsValid()) << gl.Error();
        ASSERT_TRUE(server_.Start());
        control.view->viewId = 0;
        // A light's lamp comes from the editor's own content domain.
        std::snprintf(control.contentDomain, sizeof control.contentDomain, "http://%s/",
                      server_.Address().c_str());
        GeometryReader::SetContextActivator([this] { gl.MakeCurrent(); });
    }
    void TearDown() override { GeometryReader::SetContextActivator(nullptr); }

    std::string Url(const std::string& path) const {
        return "http://" + server_.Address() + "/" + path;
    }

    // Draws the model lit from the upper left, seen from the front and above, into a
    // picture written beside the build; answers how many pixels it covered.
    int Draw(BaseModel& model, const std::string& name) {
        gl.MakeCurrent();
        const int size = gl.Width();
        glViewport(0, 0, size, size);
        glClearColor(0.2f, 0.2f, 0.25f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-60, 60, -60, 60, -300, 300);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const GLfloat light[4] = {-0.5f, 1.0f, 0.8f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_NORMALIZE);
        glRotated(25, 1, 0, 0);
        glRotated(-30, 0, 1, 0);
        const BoundingBox& box = model.GetBoundingBox();
        glTranslated(-(box.min.x + box.max.x) / 2, -(box.min.y + box.max.y) / 2,
                     -(box.min.z + box.max.z) / 2);
        model.Render();
        glFinish();
        const std::vector<uint8_t> pixels = gl.ReadPixels();
        PngImage image;
        image.width = image.height = static_cast<uint32_t>(size);
        image.colourType = 2;
        int covered = 0;
        for (int y = size - 1; y >= 0; --y)
            for (int x = 0; x < size; ++x) {
                const uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
                image.rows.insert(image.rows.end(), p, p + 3);
                covered += !(p[0] == 51 && p[1] == 51 && p[2] == 64);
            }
        const std::vector<uint8_t> png = WritePng(image);
        std::ofstream(name + ".out.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
        return covered;
    }

    GlTestContext gl{128, 128};
    TempFolder temp_;
    ScopedEnv tmpdir_{"TMPDIR", temp_.Path()};
    TempFolder cache_;
    ScopedEnv cacheEnv_{"KIVORA_URL_CACHE", cache_.Path()};
    TempFolder uploads_;
    ContentServer server_{KIVORA_CONTENT_SITE, uploads_.Path()};
    SceneTestControl control;
};

TEST_F(CatalogueGlTest, EveryPieceOfFurnitureLoadsWithItsPartsAndMaterialsAndDraws) {
    int furniture = 0;
    for (const CatalogueItem& item : CatalogueItems()) {
        if (item.section != "Furniture") continue;
        SCOPED_TRACE(item.path);
        ++furniture;
        BaseModel model;
        ASSERT_TRUE(model.LoadDescription(Url(item.path).c_str()));
        ASSERT_TRUE(model.IsLoaded());
        const int parts = static_cast<int>(model.GetParts().GetCount());
        EXPECT_GT(parts, 0);
        EXPECT_EQ(model.GetPolygonCount(), 12 * parts);
        EXPECT_GE(model.materialCount, 1u);
        // The texture is on the server the description came from.
        EXPECT_EQ(std::string(model.materials[0].GetTextureURL()).rfind(Url("catalogue/textures/"), 0),
                  0u)
            << model.materials[0].GetTextureURL();
        EXPECT_GT(Draw(model, "catalogue-" + item.title), 400);
    }
    EXPECT_EQ(furniture, 5);

    // Sizes in inches: width, height, depth.
    BaseModel chair;
    ASSERT_TRUE(chair.LoadDescription(Url("catalogue/furniture/chair.3c_").c_str()));
    EXPECT_NEAR(chair.GetSizeX(), 18.0, 1e-3);
    EXPECT_NEAR(chair.GetSizeY(), 36.0, 1e-3);
    EXPECT_NEAR(chair.GetSizeZ(), 18.0, 1e-3);
}

TEST_F(CatalogueGlTest, MaterialsNameTheirTexturesOnTheSameServer) {
    Material material;
    ASSERT_TRUE(material.LoadFromURLNow(Url("textures/brick/bostonred_r_im.3c_").c_str()));
    EXPECT_EQ(std::string(material.GetTextureURL()), Url("catalogue/textures/brick.png"));
    ASSERT_NE(material.GetTexture(), nullptr);
    material.GetTexture()->WaitForDownload();
    EXPECT_NEAR(material.granularity.x, 48.0, 1e-9);
}

// Each fence style's rail piece starts at its post and runs one section along x, as the
// fence lays its pieces from post to post; the post stands centred on its node.
TEST_F(CatalogueGlTest, FenceRailsRunFromTheirPostAndPostsStandOnTheirNode) {
    SetFactoryDefaults(control);
    for (int i = 0; i < 10; ++i) {
        const std::string path = control.fenceState.GetString(i);
        SCOPED_TRACE(path);
        BaseModel model;
        ASSERT_TRUE(model.LoadDescription(Url(path).c_str()));
        ASSERT_TRUE(model.IsLoaded());
        const BoundingBox& box = model.GetBoundingBox();
        if (i % 2 == 1) {
            EXPECT_NEAR(box.min.x, 0.0, 1e-6);
            EXPECT_NEAR(box.max.x, 48.0, 1e-6);
        } else {
            EXPECT_NEAR(box.min.x + box.max.x, 0.0, 1e-6);
            EXPECT_NEAR(box.min.z + box.max.z, 0.0, 1e-6);
        }
    }
}

// What every new plan shows and a new irregular molding starts from: the sky's clouds,
// see-through where the sky shows between them; the ground's grass under the ground's
// own colour; the default profile.
TEST_F(CatalogueGlTest, TheCloudsTheGrassAndTheDefaultProfileRead) {
    SetFactoryDefaults(control);
    EnvironmentObject sky(EnvironmentObject::kSkyDome);
    ASSERT_TRUE(sky.LoadDescription(Url(BaseControl::kDefaultSky).c_str()));
    ASSERT_TRUE(sky.IsLoaded());
    EXPECT_GT(sky.GetPolygonCount(), 100);
    EXPECT_TRUE(sky.HasTransparentPart());
    EXPECT_TRUE(sky.materials[0].hasAlphaMap);

    Terrain ground;
    ground.LoadMaterials();
    EXPECT_EQ(std::string(ground.GetGroundMaterial().GetTextureURL()),
              Url("catalogue/textures/patchygrass.png"));
    // The grass brings no colour of its own: the ground's yellowish one tints it.
    EXPECT_NEAR(ground.GetGroundMaterial().blue, 0.36863, 1e-4);

    ParametricIrregularShape profile;
    profile.WaitForLoads();
    EXPECT_GT(profile.GetCount(), 4) << "the default square stayed";
}

TEST_F(CatalogueGlTest, TheLightsAndTheWizardTemplatesRead) {
    for (const char* path :
         {"catalogue/lights/ceilinglamp.3c_", "3d/compressedfileformat/defaultspotlight.3c_",
          "plansys/gsun/sun.3c_"}) {
        SCOPED_TRACE(path);
        LightSource light;
        EXPECT_TRUE(light.LoadFromCommandFile(Url(path).c_str()));
        EXPECT_GT(light.GetParts().GetCount(), 0u);
    }
    for (const char* wizard : {"cottage.xml", "townhouse.xml", "lhouse.xml"}) {
        SCOPED_TRACE(wizard);
        const std::string path = std::string(KIVORA_CONTENT_SITE) + "/catalogue/wizard/" + wizard;
        FILE* file = std::fopen(path.c_str(), "r");
        ASSERT_NE(file, nullptr);
        WizardXMLProcessor answers;
        EXPECT_TRUE(answers.ParseFile(file));
        std::fclose(file);
        const KeyDataList* plan = answers.GetTree().GetSublist("planXML");
        EXPECT_NE(plan->GetSublist("numStories")->GetString("value"), nullptr);
        EXPECT_NE(plan->GetSublist("shapeData")->GetSublist("shape")->GetString("type"), nullptr);
    }
}

}  // namespace
