#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CatalogueWriter.h"
#include "ContentServer.h"
#include "building/Terrain.h"
#include "building/Wall.h"
#include "foundation/KeyDataList.h"
#include "foundation/ServerCommandFile.h"
#include "interaction/DragDropCommand.h"
#include "interaction/LightSourceCommand.h"
#include "interaction/ModelCommand.h"
#include "interaction/SlabChildModelCommand.h"
#include "model/Model.h"
#include "render/Bitmap.h"
#include "render/LightSource.h"
#include "render/TextureList.h"
#include "render/Window.h"
#include "slabs/Floor.h"
#include "slabs/InSlabObject.h"
#include "support/FloorFixtures.h"
#include "support/PlanStreams.h"
#include "support/ReferenceImage.h"
#include "support/RenderedView.h"
#include "support/TempFolder.h"
#include "support/WallFixtures.h"

// The starter catalogue as a person sees it in the editor's own frames: fetched from the
// content server, brought into the scene by the drop commands, drawn by the view.
namespace catalogue_looks_gl_test {
namespace {

using Pixel = RenderedView::Pixel;

int Red(const Pixel& p) { return p[0]; }
int Green(const Pixel& p) { return p[1]; }
int Blue(const Pixel& p) { return p[2]; }

class CatalogueLooksGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(view.Started());
        ASSERT_TRUE(server_.Start());
        std::snprintf(view.control.contentDomain, sizeof view.control.contentDomain, "http://%s/",
                      server_.Address().c_str());
        // Plain blue behind the scene; no grid, no drawn bars.
        view.control.globalState.SetVector(1, Vector(0.0, 0.0, 1.0));
        view.view->viewFlags.SetInt64(0, TypeBit::kGrid | 0x8000000);
    }

    // The drop command the editor builds for the directory's item of this title.
    std::unique_ptr<BaseCommandHandler> CommandFor(const std::string& title) {
        for (const CatalogueItem& item : CatalogueItems()) {
            if (item.title != title) continue;
            ServerCommandFile description;
            if (!description.DownloadNow(("http://" + server_.Address() + "/" + item.path).c_str()) ||
                !description.GetKeyData())
                return nullptr;
            return MakeCatalogueCommand(*description.GetKeyData(), server_.Address().c_str(),
                                        false);
        }
        ADD_FAILURE() << "no " << title << " in the directory";
        return nullptr;
    }

    // The screen point (the view's client point) where a world point shows.
    platform::ScreenPoint ScreenOf(const Vector& world) {
        int x = 0, y = 0;
        view.Project(world, x, y);
        y = view.Height() - 1 - y;
        view.view->ClientToScreen(x, y);
        return {x, y};
    }

    // Draws until every picture the scene asked for has arrived (bounded).
    void DrawWhenLoaded() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            view.Draw();
            bool waiting = false;
            // A download makes its texture under the render lock.
            view.control.LockRender();
            TextureList* list = view.control.GetTextureList();
            for (LinkedListObject* node = list->GetHead(); node; node = node->GetNext())
                if (auto* bitmap = dynamic_cast<Bitmap*>(node))
                    waiting = waiting || bitmap->textureSize == 0;
            view.control.UnlockRender();
            if (!waiting || std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        view.Draw();
    }

    // A catalogue material of this title dropped where `world` shows.
    void DropMaterial(const std::string& title, const Vector& world) {
        std::unique_ptr<BaseCommandHandler> command = CommandFor(title);
        ASSERT_NE(command, nullptr);
        const platform::ScreenPoint at = ScreenOf(world);
        uint32_t effect = 0;
        command->Begin(0, at, &effect);
        command->DragOver(0, at, &effect);
        command->Drop(0, at, &effect);
    }

    // A room of four walls 108 high round the plan's origin, `half` from it to each
    // wall, and with `floor`, its floor at the level of the ground floor.
    void AddRoom(double half, bool floor) {
        const Vector corners[4] = {Vector(-half, 0, -half), Vector(half, 0, -half),
                                   Vector(half, 0, half), Vector(-half, 0, half)};
        for (int i = 0; i < 4; ++i)
            view.control.scene.Append(MakeWall(corners[i], corners[(i + 1) % 4], 108.0, 8.0));
        if (!floor) return;
        view.control.scene.Append(RectangularFloor(-half, -half, half, half, 5.0));
    }

    RenderedView view{128, 128};
    TempFolder temp_;
    ScopedEnv tmpdir_{"TMPDIR", temp_.Path()};
    TempFolder cache_;
    ScopedEnv cacheEnv_{"KIVORA_URL_CACHE", cache_.Path()};
    TempFolder uploads_;
    ContentServer server_{KIVORA_CONTENT_SITE, uploads_.Path()};
};

// The window's glass lets the wall behind it show through: behind a red wall the glass
// looks red, behind a green one green.
TEST_F(CatalogueLooksGlTest, TheWindowsGlassShowsWhatLiesBehindIt) {
    Wall* front = MakeWall(Vector(-70, 0, 0), Vector(70, 0, 0), 60.0, 8.0);
    Wall* back = MakeWall(Vector(-70, 0, -60), Vector(70, 0, -60), 60.0, 8.0);
    view.control.scene.Append(front);
    view.control.scene.Append(back);
    // Face on and looking up a little: the view's centre passes over both walls, which
    // would be cut away otherwise.
    view.LookFrom(Vector(0, 35, 150), -11.0, 0.0);
    view.Draw();

    // The window dragged over the front wall's face and dropped there.
    std::unique_ptr<BaseCommandHandler> command = CommandFor("Window");
    auto* drop = dynamic_cast<SlabChildModelCommand*>(command.get());
    ASSERT_NE(drop, nullptr);
    const platform::ScreenPoint at = ScreenOf(Vector(0, 30, 4));
    uint32_t effect = 0;
    drop->Begin(0, at, &effect);
    auto* window = dynamic_cast<InSlabObject*>(drop->GetModel());
    ASSERT_NE(window, nullptr);
    window->WaitForDownload();
    drop->DragOver(0, at, &effect);
    ASSERT_EQ(drop->GetTarget(), front);
    drop->Drop(0, at, &effect);
    ASSERT_TRUE(front->GetInSlabList().Contains(window));
    const BoundingBox& cut = window->Opening().GetBoundingBox();
    // A pane's middle: a quarter of the way across the opening, halfway up.
    const Vector pane((cut.min.x * 3 + cut.max.x) / 4, (cut.min.y + cut.max.y) / 2, 0.0);

    struct Case {
        const char* behind;
        double r, g, b;
    };
    const Case cases[] = {{"red", 1.0, 0.0, 0.0}, {"green", 0.0, 1.0, 0.0}};
    Pixel seen[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].behind);
        for (int id : {BaseSlab::kInsideSurface, BaseSlab::kOutsideSurface})
            back->GetSurface(id)->material->SetColor(cases[i].r, cases[i].g, cases[i].b, 1.0);
        back->MarkDirty();
        DrawWhenLoaded();
        seen[i] = view.At(pane);
    }
    EXPECT_TRUE(view.MatchesReference("catalogue_window_glass"));
    EXPECT_GT(Red(seen[0]) - Green(seen[0]), 30) << "the red wall does not show through";
    EXPECT_GT(Green(seen[1]) - Red(seen[1]), 30) << "the green wall does not show through";
    // Still glass: tinted, not the wall itself.
    EXPECT_GT(Blue(seen[0]), 40);
}

// Sage Paint dropped on a brick wall shows the paint's own colour: the same as on a wall
// that had no picture, facing the same way in the same light.
TEST_F(CatalogueLooksGlTest, SagePaintOnABrickWallShowsItsOwnColour) {
    Wall* brick = MakeWall(Vector(-70, 0, 0), Vector(-10, 0, 0), 100.0, 8.0);
    // A wall made without a content server has plain colours, no pictures.
    const std::string domain = view.control.contentDomain;
    view.control.contentDomain[0] = 0;
    Wall* plain = MakeWall(Vector(10, 0, 0), Vector(70, 0, 0), 100.0, 8.0);
    std::snprintf(view.control.contentDomain, sizeof view.control.contentDomain, "%s",
                  domain.c_str());
    view.control.scene.Append(brick);
    view.control.scene.Append(plain);
    view.LookFrom(Vector(0, 50, 160), 0.0, 0.0);
    view.Draw();
    const Vector onBrick(-40, 50, 4), onPlain(40, 50, 4);

    DropMaterial("Red Brick", onBrick);
    DrawWhenLoaded();
    const Pixel bricks = view.At(onBrick);
    EXPECT_GT(Red(bricks), Green(bricks) + 20) << "no brick to paint over";

    DropMaterial("Sage Paint", onBrick);
    DropMaterial("Sage Paint", onPlain);
    DrawWhenLoaded();
    EXPECT_TRUE(view.MatchesReference("catalogue_sage_paint"));
    const Pixel painted = view.At(onBrick), reference = view.At(onPlain);
    EXPECT_TRUE(RenderedView::Near(painted, reference, 16))
        << "painted brick " << Red(painted) << "," << Green(painted) << "," << Blue(painted)
        << " against " << Red(reference) << "," << Green(reference) << "," << Blue(reference);
    // Green-grey: green above red and blue.
    EXPECT_GT(Green(painted), Red(painted));
    EXPECT_GT(Green(painted), Blue(painted));
}

// In the Blueprint the bed and the chair show their pictures from above, which tell them
// apart: the bed's cover and pillow, the chair's seat.
TEST_F(CatalogueLooksGlTest, TheBedAndTheChairShowTheirPicturesInTheBlueprint) {
    view.Blueprint(0, 0, 2.0);
    const std::vector<uint8_t> empty = view.Draw();
    view.LookFrom(Vector(0, 150, 250), 30.0, 0.0);
    view.Draw();
    for (const auto& [title, spot] : {std::pair{"Bed", Vector(-10, 0, 60)},
                                      std::pair{"Chair", Vector(40, 0, -40)}}) {
        std::unique_ptr<BaseCommandHandler> command = CommandFor(title);
        auto* drop = dynamic_cast<ModelCommand*>(command.get());
        ASSERT_NE(drop, nullptr) << title;
        const platform::ScreenPoint at = ScreenOf(spot);
        uint32_t effect = 0;
        drop->Begin(0, at, &effect);
        Model* model = drop->GetModel();
        ASSERT_NE(model, nullptr);
        model->WaitForDownload();
        drop->Drop(0, at, &effect);
        model->SetSelected(false);
        EXPECT_FALSE(std::string(model->GetBlueprintIconURL()).empty()) << title;
    }

    view.Blueprint(0, 0, 2.0);
    DrawWhenLoaded();
    EXPECT_TRUE(view.MatchesReference("catalogue_blueprint_icons"));
    // What the pieces cover: their pictures, not the flat white a part shows in the
    // Blueprint; the bed's green cover beside its pale pillow, the chair's seat.
    long covered = 0, white = 0, cloth = 0, linen = 0;
    const std::vector<uint8_t>& frame = view.Frame();
    for (size_t i = 0; i + 3 < frame.size(); i += 4) {
        if (frame[i] == empty[i] && frame[i + 1] == empty[i + 1] && frame[i + 2] == empty[i + 2])
            continue;
        const int r = frame[i], g = frame[i + 1], b = frame[i + 2];
        ++covered;
        white += r > 250 && g > 250 && b > 250;
        cloth += g > r + 20 && g > b;
        linen += r > 170 && g > 170 && b > 150 && std::abs(r - g) < 20 && !(r > 250 && b > 250);
    }
    ASSERT_GT(covered, 400);
    EXPECT_LT(white * 10, covered) << "blank white rectangles";
    EXPECT_GT(cloth, 300) << "no cover or seat";
    EXPECT_GT(linen, 20) << "no pillow";
}

// The ceiling lamp dragged over a room hangs from the ceiling right above the spot of the
// floor the pointer shows, not where the pointer's line of sight reaches the ceiling's
// height (nearer the eye, so that from above it seemed to stand on the floor, and seen
// from beyond the room's wall, outside it).
TEST_F(CatalogueLooksGlTest, TheCeilingLampHangsAboveTheSpotOfTheFloorItIsDroppedOn) {
    AddRoom(100.0, true);
    // From above the room's front wall, looking down into it.
    view.LookFrom(Vector(0, 500, 300), 60.0, 0.0);
    view.Draw();
    std::unique_ptr<BaseCommandHandler> command = CommandFor("Ceiling Lamp");
    auto* drop = dynamic_cast<LightSourceCommand*>(command.get());
    ASSERT_NE(drop, nullptr);

    const Vector spots[2] = {Vector(-50, 0, 0), Vector(40, 0, -40)};
    uint32_t effect = 0;
    drop->Begin(0, ScreenOf(spots[0]), &effect);
    LightSource* lamp = drop->GetLight();
    ASSERT_NE(lamp, nullptr);
    // The lamp's light box (its light's depth map made as it loads) and the drag over
    // the floor: the lamp follows the pointer from spot to spot.
    lamp->WaitForDownload();
    for (const Vector& spot : spots) {
        SCOPED_TRACE(spot.x);
        drop->DragOver(0, ScreenOf(spot), &effect);
        const Vector& at = lamp->GetPosition();
        // A pixel of the view covers about 4 units of the floor there.
        EXPECT_NEAR(at.x, spot.x, 5.0);
        EXPECT_NEAR(at.z, spot.z, 5.0);
        // Its model's top (14.37 above its origin) against the ceiling, 108 up.
        EXPECT_NEAR(at.y, 108.0 - 14.37, 0.01);
    }
    drop->Drop(0, ScreenOf(spots[1]), &effect);
    EXPECT_NEAR(lamp->GetPosition().z, spots[1].z, 5.0);
}

// With the lights on, the spot light every new plan has shines on the house from beside
// it, and the house's walls cast their shadow on the ground behind them: there the
// ground is darker with the light's shadows shown than hidden, while the ground the
// house does not hide from the light looks the same either way.
TEST_F(CatalogueLooksGlTest, TheNewPlansSpotLightCastsTheHousesShadowOnTheGround) {
    Terrain terrain;
    terrain.LoadMaterials();
    view.control.terrain = &terrain;
    AddRoom(100.0, false);
    view.control.AddDefaultLights();
    LightSource* spot = nullptr;
    for (LinkedListObject* node = view.control.scene.GetHead(); node; node = node->GetNext())
        if (auto* light = dynamic_cast<LightSource*>(node); light && light->IsPositional())
            spot = light;
    ASSERT_NE(spot, nullptr);
    // Lights and shadows on (the L key's switch).
    view.control.globalState.SetBoolean(12, false);
    ASSERT_TRUE(view.control.globalState.GetBoolean(10));
    view.LookFrom(Vector(0, 800, 600), 53.0, 0.0);

    // The light stands high beyond the wall at x = 100: the ground beyond the wall at
    // x = -100 lies in the house's shadow, the ground beside the house in its light.
    const Vector behind(-200, 0, 0), beside(0, 0, 200);
    view.Draw();
    const Pixel shadowed = view.At(behind), lit = view.At(beside);
    spot->ProcessPropertyMenu(LightCommand::kToggleShadows);
    ASSERT_FALSE(spot->state.GetBoolean(0));
    view.Draw();
    const Pixel unshadowed = view.At(behind), litAlike = view.At(beside);
    auto sum = [](const Pixel& p) { return p[0] + p[1] + p[2]; };
    EXPECT_GT(sum(unshadowed), sum(shadowed) + 60)
        << "no shadow behind the house: " << sum(shadowed) << " against " << sum(unshadowed);
    EXPECT_TRUE(RenderedView::Near(lit, litAlike)) << sum(lit) << " against " << sum(litAlike);
    // The ground beside the house is in the light at all: brighter than with the lights
    // off. The light adds a share of what the ground shows (on the darker grass less than
    // on the bare ground): more than an eighth.
    view.control.globalState.SetBoolean(12, true);
    view.Draw();
    const int dark = sum(view.At(beside));
    EXPECT_GT(sum(lit) * 8, dark * 9) << sum(lit) << " against " << dark;
    view.control.scene.DeleteAll();
    view.control.terrain = nullptr;
}

// A person hangs the ceiling lamp in a room, then brings the dining table in under it:
// with the lights on the table's shadow lies on the floor beside it, away from the lamp.
// (Dropping the table redraws the view while the drag holds the light's quick maps; the
// one made then, over a range that misses the room, is made again once the drop is over.)
TEST_F(CatalogueLooksGlTest, TheCeilingLampCastsTheShadowOfATableBroughtInUnderIt) {
    AddRoom(100.0, true);
    view.control.CreateNormalMap();
    view.control.globalState.SetBoolean(12, false);
    view.LookFrom(Vector(0, 300, 140), 66.0, 0.0);
    view.Draw();
    auto drop = [&](const char* title, const Vector& spot) -> Model* {
        std::unique_ptr<BaseCommandHandler> command = CommandFor(title);
        if (!command) return nullptr;
        uint32_t effect = 0;
        command->Begin(0, ScreenOf(spot), &effect);
        Model* model = nullptr;
        if (auto* piece = dynamic_cast<ModelCommand*>(command.get())) model = piece->GetModel();
        if (auto* light = dynamic_cast<LightSourceCommand*>(command.get()))
            model = light->GetLight();
        if (!model) return nullptr;
        model->WaitForDownload();
        command->DragOver(0, ScreenOf(spot), &effect);
        command->Drop(0, ScreenOf(spot), &effect);
        model->SetSelected(false);
        return model;
    };
    auto* lamp = dynamic_cast<LightSource*>(drop("Ceiling Lamp", Vector(-20, 0, 0)));
    ASSERT_NE(lamp, nullptr);
    DrawWhenLoaded();
    Model* table = drop("Dining Table", Vector(30, 0, 0));
    ASSERT_NE(table, nullptr);
    DrawWhenLoaded();
    // The floor just beyond the table's far edge from the lamp, in the shadow of its top,
    // and the floor on the lamp's other side.
    const Vector* corners = table->GetCorners();
    double farEdge = corners[0].x, front = corners[0].z, back = corners[0].z;
    for (int i = 1; i < 8; ++i) {
        farEdge = std::max(farEdge, corners[i].x);
        front = std::min(front, corners[i].z);
        back = std::max(back, corners[i].z);
    }
    const Vector behind(farEdge + 12, 1, (front + back) / 2), beside(-20, 1, -40);
    auto sum = [](const Pixel& p) { return p[0] + p[1] + p[2]; };
    const int shadowed = sum(view.At(behind)), lit = sum(view.At(beside));
    lamp->ProcessPropertyMenu(LightCommand::kToggleShadows);
    ASSERT_FALSE(lamp->state.GetBoolean(0));
    view.Draw();
    const int unshadowed = sum(view.At(behind));
    view.control.globalState.SetBoolean(12, true);
    view.Draw();
    const int dark = sum(view.At(beside));
    EXPECT_GT(lit, dark + 30) << "the lamp lights no floor: " << lit << " against " << dark;
    EXPECT_GT(unshadowed, shadowed + 30)
        << "no shadow beside the table: " << shadowed << " against " << unshadowed;
    view.control.scene.DeleteAll();
}

// A plan saved before the server had the ground's patchy grass, as earlier builds saved
// every plan, names the grass by its description's address alone, beside the plain colour
// and the granularity of 1 that the ground had until the description came. Opened now,
// its ground shows the grass as a new plan's ground does: the description's granularity,
// not the plan's 1 (the grass repeated every inch and mixed into one flat colour).
TEST_F(CatalogueLooksGlTest, APlanNamingTheGrassByItsDescriptionShowsItAsANewPlanDoes) {
    Terrain terrain;
    view.control.terrain = &terrain;
    KeyDataList earlier;
    KeyDataList* ground =
        earlier.AddSublist("Terrain")->AddSublist("surface")->AddSublist("Material");
    KeyDataList* colour = ground->AddSublist("Color");
    for (const auto& [key, value] :
         {std::pair{"Red", 0.68235}, std::pair{"Green", 0.68235}, std::pair{"Blue", 0.36863}})
        colour->AddDouble(key, value);
    colour->AddDouble("Alpha", 1.0);
    ground->AddDouble("GranularityX", 1.0);
    ground->AddDouble("GranularityY", 1.0);
    char grass[BaseControl::kPathSize];
    ground->AddString("commandFileURL",
                      view.control.AttachPathToDomain(Terrain::kGrassTexture, grass, sizeof grass));
    const std::string plan = temp_.Path() + "earlier.kvp";
    ASSERT_TRUE(plan_streams::WritePlan(earlier, plan));

    ASSERT_TRUE(view.control.ReplaceSceneWithPlan(plan.c_str()));
    ASSERT_TRUE(view.DrawUntilOpened()) << "the plan did not open";
    // In the sun, with the grid and the drawn bars hidden as the fixture hides them.
    view.control.RestoreSun();
    view.view->viewFlags.SetInt64(0, TypeBit::kGrid | 0x8000000);
    view.LookFrom(Vector(0, 300, 400), 35.0, 0.0);
    DrawWhenLoaded();
    const std::vector<uint8_t> opened = view.Frame();

    // The ground of a new plan: the grass its description gives.
    terrain.Reset(true);
    terrain.GetGroundMaterial().WaitForDownload();
    DrawWhenLoaded();
    int differing = 0;
    EXPECT_TRUE(MatchesImage(opened, view.Frame(), view.Width(), view.Height(),
                             std::string(KIVORA_FIXTURES_DIR) + "/render/earlier_plan_ground",
                             &differing))
        << differing << " pixels differ from a new plan's ground";
    view.control.terrain = nullptr;
}

}  // namespace
}  // namespace catalogue_looks_gl_test
