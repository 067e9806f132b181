#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CatalogueWriter.h"
#include "ContentServer.h"
#include "building/Terrain.h"
#include "control/Defaults.h"
#include "control/MapWindow.h"
#include "foundation/WizardXMLProcessor.h"
#include "model/BaseModel.h"
#include "model/Model.h"
#include "model/ObjectTypes.h"
#include "render/Bitmap.h"
#include "render/LightSource.h"
#include "render/Material.h"
#include "render/Sky.h"
#include "render/TextureList.h"
#include "slabs/ParametricShape.h"
#include "support/RenderedView.h"
#include "support/TempFolder.h"

// The starter catalogue read by the editor's own readers from the content server.
namespace {

class CatalogueGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(view.Started());
        ASSERT_TRUE(server_.Start());
        // A light's lamp comes from the editor's own content domain.
        std::snprintf(control.contentDomain, sizeof control.contentDomain, "http://%s/",
                      server_.Address().c_str());
        // Plain blue behind the model, no grid.
        control.globalState.SetVector(1, Vector(0.0, 0.0, 1.0));
        view.view->viewFlags.SetInt64(0, TypeBit::kGrid);
    }

    void TearDown() override {
        // The pictures still on their way arrive before the control goes: one arriving
        // while it goes would reach a control half taken down.
        std::vector<Bitmap*> pictures;
        control.LockRender();
        for (LinkedListObject* node = control.GetTextureList()->GetHead(); node;
             node = node->GetNext())
            if (auto* picture = dynamic_cast<Bitmap*>(node)) pictures.push_back(picture);
        control.UnlockRender();
        for (Bitmap* picture : pictures) picture->WaitForDownload();
    }

    std::string Url(const std::string& path) const {
        return "http://" + server_.Address() + "/" + path;
    }

    // Draws the piece in the view's own frame, standing at the plan's origin, seen from
    // the front and above; answers how many pixels it covers (those that differ from the
    // frame without it). The piece leaves the scene again.
    int Draw(Model& model) {
        const BoundingBox& box = model.GetBoundingBox();
        const double reach = std::max({box.max.x - box.min.x, box.max.y - box.min.y,
                                       box.max.z - box.min.z});
        const double middle = (box.min.y + box.max.y) / 2;
        // 25 degrees down onto its middle from the front, far enough for all of it to show.
        const double away = reach * 2.6, down = 25.0 * M_PI / 180.0;
        view.LookFrom(Vector(0, middle + away * std::sin(down), away * std::cos(down)), 25.0, 0.0);
        const std::vector<uint8_t> without = view.Draw();
        control.LockRender();
        control.scene.Append(&model);
        control.UnlockRender();
        const std::vector<uint8_t>& with = view.Draw();
        control.LockRender();
        control.scene.Remove(&model);
        control.UnlockRender();
        int covered = 0;
        for (size_t at = 0; at + 3 < with.size() && at + 3 < without.size(); at += 4)
            covered += !RenderedView::Near({with[at], with[at + 1], with[at + 2], with[at + 3]},
                                           {without[at], without[at + 1], without[at + 2],
                                            without[at + 3]});
        return covered;
    }

    TempFolder temp_;
    ScopedEnv tmpdir_{"TMPDIR", temp_.Path()};
    TempFolder cache_;
    ScopedEnv cacheEnv_{"KIVORA_URL_CACHE", cache_.Path()};
    TempFolder uploads_;
    ContentServer server_{KIVORA_CONTENT_SITE, uploads_.Path()};
    RenderedView view{128, 128};
    TestControl& control = view.control;
};

TEST_F(CatalogueGlTest, EveryPieceOfFurnitureLoadsWithItsPartsAndMaterialsAndDraws) {
    // In a new plan's lights, their boxes hidden (Ctrl+F) so that none stands before a piece.
    control.AddDefaultLights();
    auto* light = dynamic_cast<LightSource*>(control.scene.GetHead());
    ASSERT_NE(light, nullptr);
    light->ProcessPropertyMenu(LightCommand::kToggleLightBoxes);
    int furniture = 0;
    for (const CatalogueItem& item : CatalogueItems()) {
        if (item.section != "Furniture") continue;
        SCOPED_TRACE(item.path);
        ++furniture;
        Model model;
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
        // Drawn once its pictures are in: as the frame lights it and orders its parts in depth.
        for (uint32_t i = 0; i < model.materialCount; ++i)
            if (Bitmap* texture = model.materials[i].GetTexture()) texture->WaitForDownload();
        EXPECT_GT(Draw(model), 400);
        std::string name = "catalogue_" + item.title;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c == ' ' ? '_' : char(std::tolower(c)); });
        EXPECT_TRUE(view.MatchesReference(name));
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

// The map draws its navigator in its lower right corner and answers a press anywhere on
// the picture as one of its buttons: a picture larger than the smallest map (less the
// margins) covered the whole map, undrawn, and took every press meant for the camera's
// marker.
TEST_F(CatalogueGlTest, TheMapsNavigatorLeavesTheSmallestMapRoomAroundIt) {
    Bitmap navigator(0, 0);
    ASSERT_TRUE(navigator.LoadNow(Url("plansys/cameraMapWin.jpg").c_str(), false));
    const int room = MapWindow::kSmallestSide - 2 * MapWindow::kNavigatorMargin;
    EXPECT_GT(navigator.cols, 0u);
    EXPECT_LE(static_cast<int>(navigator.cols), room / 2);
    EXPECT_LE(static_cast<int>(navigator.rows), room * 2 / 3);
}

TEST_F(CatalogueGlTest, TheLightsAndTheWizardTemplatesRead) {
    for (const char* path :
         {"catalogue/lights/ceilinglamp.3c_", "3d/compressedfileformat/defaultspotlight.3c_",
          "plansys/gsun/sun.3c_"}) {
        SCOPED_TRACE(path);
        LightSource light;
        EXPECT_TRUE(light.LoadFromCommandFile(Url(path).c_str()));
        light.WaitForDownload();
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
