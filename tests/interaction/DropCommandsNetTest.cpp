#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "building/BaseMolding.h"
#include "building/Column.h"
#include "building/Fence.h"
#include "control/BaseControl.h"
#include "control/RenderLockScope.h"
#include "foundation/DownloadableObject.h"
#include "foundation/KeyDataList.h"
#include "interaction/DragDropHandler.h"
#include "interaction/FenceCommand.h"
#include "interaction/KivoraDropCommand.h"
#include "interaction/MoldingProfileCommand.h"
#include "model/Group.h"
#include "model/Model.h"
#include "model/Part.h"
#include "model/SubObject.h"
#include "platform/DragDrop.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "render/Bitmap.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "slabs/ParametricShape.h"
#include "support/ContentServer.h"
#include "support/FetchedDrag.h"
#include "support/GeometryFile.h"
#include "support/HeldServer.h"
#include "support/HostKeys.h"
#include "support/LightDialog.h"
#include "support/LiveControl.h"
#include "support/LocalHttpServer.h"
#include "support/PlanStreamCompare.h"
#include "support/PngWriter.h"
#include "support/SeatGeometry.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace drop_commands_net_test {
namespace {

int UndoEntries(BaseControl& control) {
    control.LockRender();
    const int entries = static_cast<int>(control.GetUndoList().UndoEntries().GetCount());
    control.UnlockRender();
    return entries;
}

template <class T>
std::vector<T*> SceneOf(BaseControl& control) {
    std::vector<T*> found;
    control.LockRender();
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        if (auto* object = dynamic_cast<T*>(node)) found.push_back(object);
    control.UnlockRender();
    return found;
}

// A catalogue link as a page's text carries it.
platform::RefPtr<platform::DataObject> Link(const std::string& address) {
    auto data = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    data->SetText("x?" + address + "?");
    return data;
}

// A catalogue server with a model description for fence and column parts, and a running
// control; the left button counts as held for drags played through the drop target.
class DropCommandsNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        KeyDataList part;
        part.AddSublist("Model")->AddString("URLwithoutDomain", "3d/box.3c_");
        content.ServeTree("/parts/post.3c_", part);
        content.ServeTree("/parts/cap.3c_", part);
        content.ServeTree("/parts/other.3c_", part);
        for (auto [path, kind, key, value] :
             {std::tuple{"/picket.3c_", "Fence", "BetweenPostURLWithoutDomain", "parts/post.3c_"},
              std::tuple{"/doric.3c_", "Column", "columnCapURLWithoutDomain", "parts/cap.3c_"},
              std::tuple{"/ionic.3c_", "Column", "columnCapURLWithoutDomain", "parts/other.3c_"}}) {
            KeyDataList item;
            item.AddSublist(kind)->AddString(key, value);
            content.ServeTree(path, item);
        }
        KeyDataList crown;
        crown.AddSublist("Molding")->AddString("urlWithoutDomain", "profiles/crown.3c_");
        content.ServeTree("/crown.3c_", crown);
        KeyDataList lamp;
        KeyDataList* light = lamp.AddSublist("LightSource");
        light->AddString("URLwithoutDomain", "3d/box.3c_");
        light->AddString("Name", "lamp");
        content.ServeTree("/lamp.3c_", lamp);
        // A spot light whose model is a closed box 30 across, seen from every side, and a
        // picture on a page to drop on it.
        GeometryFile box;
        box.ClosedBox({-15, -15, -15}, {30, 30, 30}).PartEnd().End();
        ServeGeometry("/3d/spot.3c_", box);
        KeyDataList spot;
        KeyDataList* spotLight = spot.AddSublist("LightSource");
        spotLight->AddString("URLwithoutDomain", "3d/spot.3c_");
        spotLight->AddSublist("Positional")->AddDouble("SpotAngle", 45.0);
        content.ServeTree("/spot.3c_", spot);
        // The sun, the scene's main light, in a box of the same size.
        KeyDataList sun;
        KeyDataList* sunLight = sun.AddSublist("LightSource");
        sunLight->AddString("URLwithoutDomain", "3d/spot.3c_");
        Vector(1, -1, 1).WriteChild(*sunLight->AddSublist("Directional"), "Direction");
        content.ServeTree("/sun.3c_", sun);
        const std::vector<uint8_t> marble = WritePng(MakePatternImage(24, 16, 2, 8));
        content.Serve("/shop/marble.png", std::string(marble.begin(), marble.end()));
        KeyDataList material;
        material.AddSublist("Material")->AddString("TextureURLwithoutDomain", "shop/marble.png");
        content.ServeTree("/marble.3c_", material);
        // A chair whose seat is a sub-object, and two pieces that take the seat's place.
        ServeGeometry("/3d/chair.3c_", seat_geometry::Chair());
        ServeGeometry("/3d/cushion.3c_", seat_geometry::Cushion());
        ServeGeometry("/3d/velvet.3c_", seat_geometry::Velvet());
        // Their descriptions, and one of a piece whose geometry the server does not have.
        for (const char* piece : {"torn", "cushion", "velvet"}) {
            KeyDataList item;
            seat_geometry::SeatPiece(item, std::string("3d/") + piece + ".3c_");
            content.ServeTree(std::string("/") + piece + ".3c_", item);
        }
        ASSERT_TRUE(content.Start());
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::No; });
        ASSERT_TRUE(live.PumpUntilRunning());
    }
    void TearDown() override {
        platform::SetKeyState(platform::VK_LBUTTON, false);
        platform::SetMessageBoxResponder(nullptr);
    }

    // Serves the geometry at the path as the catalogue packs it: a cabinet of one member.
    void ServeGeometry(const std::string& path, const GeometryFile& g) {
        std::string member = path.substr(path.rfind('/') + 1);
        member = member.substr(0, member.find('.')) + ".geo";
        content.Serve(path, content.Cabinet(member, seat_geometry::Bytes(g)));
    }
    // A screen point of the main view where a pick finds `object` first and, innermost, a
    // part that `part` accepts; x is -1 when none does.
    platform::ScreenPoint PointOn(const PickableObject* object,
                                  const std::function<bool(PickableObject*)>& part = nullptr) {
        Window& view = *live.control->mainWindow;
        RenderLockScope hold(live.control);
        for (int y = 1; y < 47; ++y)
            for (int x = 1; x < 63; ++x) {
                const int picked = view.ProcessSelectionBuffer(x, y);
                if (picked >= 2 && view.GetPickedObject(0) == object &&
                    (!part || part(view.GetPickedObject(picked - 1))))
                    return At(x, y);
            }
        return {-1, -1};
    }
    // The elements of that kind of the plan the scene saves, once what loads has loaded.
    std::vector<std::string> PlanOf(const char* kind) {
        EXPECT_TRUE(DownloadsEnded());
        return plan_stream::Elements(
            plan_stream::Save(*live.control, live.TemporaryFolder() + "plan.kvp"), {kind});
    }

    // A screen point of the main view's client point.
    platform::ScreenPoint At(int x, int y) {
        live.control->mainWindow->ClientToScreen(x, y);
        return {x, y};
    }
    DragDropHandler& Target() { return *live.control->mainWindow->dropTarget; }
    // The spot light of the catalogue's "spot.3c_", dragged in and dropped.
    LightSource* DropSpotLight() {
        auto spot = Link(content.Domain() + "spot.3c_");
        PlayFetchedDrag(live.window, spot.Get(), {{10, 10}, {20, 30}, {32, 30}});
        for (LightSource* candidate : SceneOf<LightSource>(*live.control))
            if (std::string(candidate->GetURL()) == content.Domain() + "3d/spot.3c_")
                return candidate;
        return nullptr;
    }
    // Enters the drag of `data`, with the left button held.
    void Enter(platform::IDataObject* data) {
        platform::SetKeyState(platform::VK_LBUTTON, true);
        uint32_t effect = platform::DROPEFFECT_COPY;
        Target().DragEnter(data, platform::MK_LBUTTON, At(20, 20), &effect);
        EXPECT_TRUE(WaitForDragFetch(Target()));
    }

    // The chair (its seat a sub-object) standing at the origin.
    Model* AddChair() {
        BaseControl& control = *live.control;
        auto* chair = new Model;
        KeyDataList keys;
        keys.AddString("URL", content.Domain() + "3d/chair.3c_");
        RenderLockScope hold(control);
        chair->LoadDecompressedFile(keys, true);
        chair->SetPosition(Vector(0, 0, 0));
        control.scene.Append(chair);
        return chair;
    }
    // A model with a 10-inch box at x, selected, in the scene.
    Model* AddModel(double x) {
        auto* model = new Model;
        KeyDataList keys;
        Vector(0, 0, 0).WriteChild(keys, "BoundingBoxMin");
        Vector(10, 10, 10).WriteChild(keys, "BoundingBoxMax");
        model->ReadKeyData(keys);
        model->SetPosition(Vector(x, 0, 0));
        model->SetSelected(true);
        live.control->LockRender();
        live.control->scene.Append(model);
        live.control->UnlockRender();
        return model;
    }
    // Saves the scene as a plan in the temporary folder and empties the scene.
    std::string SavePlanAndClear(const char* name) {
        char path[BaseControl::kPathSize];
        std::snprintf(path, sizeof path, "%s%s", live.TemporaryFolder().c_str(), name);
        EXPECT_TRUE(live.control->WriteSceneGraphFile(path, sizeof path, false));
        live.control->LockRender();
        live.control->ClearScene();
        live.control->UnlockRender();
        return path;
    }
    // Enters the drag of the plan file and waits for its load.
    KivoraDropCommand* EnterPlan(const std::string& path) {
        auto file = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
        file->SetFiles({path});
        Enter(file.Get());
        auto* drop = dynamic_cast<KivoraDropCommand*>(Target().GetCommand());
        if (drop) {
            EXPECT_TRUE(LiveControl::PumpUntil([&] { return drop->IsLoadFinished(); }));
        }
        return drop;
    }

    ContentServer content;
    LiveControl live;
};

TEST_F(DropCommandsNetTest, ADroppedLightJoinsTheSceneAtItsHeightAsOneUndoStep) {
    BaseControl& control = *live.control;
    const size_t lightsBefore = SceneOf<LightSource>(control).size();
    const int entriesBefore = UndoEntries(control);

    auto lamp = Link(content.Domain() + "lamp.3c_");
    PlayFetchedDrag(live.window, lamp.Get(), {{10, 10}, {20, 30}, {32, 30}});
    std::vector<LightSource*> lights = SceneOf<LightSource>(control);
    ASSERT_EQ(lights.size(), lightsBefore + 1);
    LightSource* dropped = nullptr;
    for (LightSource* light : lights)
        if (std::string(light->GetURL()) == content.Domain() + "3d/box.3c_") dropped = light;
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped, lights.front()) << "lights lead the scene";
    // It hangs with the top of its model at the ceiling of the storey worked on.
    const double ceiling = control.GetCurrentFloorElevation() + control.wallState.GetDouble(5);
    EXPECT_NEAR(dropped->GetPosition().y + dropped->GetBoundingBox().max.y, ceiling, 1e-6);
    EXPECT_EQ(Target().GetCommand(), nullptr);
    EXPECT_EQ(UndoEntries(control), entriesBefore + 3);
    // Undo takes the scene's last spotlight away only after the user agreed.
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::Yes; });
    ASSERT_TRUE(control.Undo());
    EXPECT_EQ(SceneOf<LightSource>(control).size(), lightsBefore);

    // A drag that leaves takes its light out again and records nothing.
    PlayFetchedDrag(live.window, lamp.Get(), {{10, 10}, {30, 20}}, false);
    EXPECT_EQ(SceneOf<LightSource>(control).size(), lightsBefore);
}

// A picture dropped on a spot light is one undo step between two changes of its focus:
// the first undo keeps the picture, the second takes the picture away and nothing else, so
// that a save no longer names it, the third the first focus; redo gives each back.
TEST_F(DropCommandsNetTest, APictureDroppedOnALightGoesWithItsUndo) {
    BaseControl& control = *live.control;
    LightSource* light = DropSpotLight();
    ASSERT_NE(light, nullptr);
    ASSERT_TRUE(light->IsPositional());
    const platform::ScreenPoint onLight = PointOn(light);
    ASSERT_GE(onLight.x, 0) << "no point of the view picks the light";

    auto planOfTheLight = [&](const char* name) {
        return plan_stream::Elements(plan_stream::Save(control, live.TemporaryFolder() + name),
                                     {"LightSource"});
    };
    auto focus = [&](const char* value) {
        ChangeInLightDialog(*light, [value](platform::DialogBox& box) {
            box.Type(LightPropertyDialog::kFocus, value);
        });
    };
    std::vector<std::vector<std::string>> plans{planOfTheLight("0.kvp")};
    focus("90");
    plans.push_back(planOfTheLight("1.kvp"));
    const int entries = UndoEntries(control);
    auto picture = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    picture->SetHtml("<img src=\"marble.png\">", content.Domain() + "shop/page.htm");
    PlayFetchedDrag(live.window, picture.Get(), {onLight});
    ASSERT_TRUE(light->hasProjectedTexture);
    EXPECT_EQ(UndoEntries(control), entries + 3) << "one group of one step";
    // What the light projects: the picture (24 by 16), no falloff of its own (square).
    const std::pair<uint32_t, uint32_t> shown{light->bitmap->cols, light->bitmap->rows};
    ASSERT_NE(shown.first, shown.second);
    plans.push_back(planOfTheLight("2.kvp"));
    const std::string named = "ProjectedTexture=" + content.Domain() + "shop/marble.png";
    EXPECT_TRUE(std::any_of(plans[2].begin(), plans[2].end(), [&](const std::string& line) {
        return line.find(named) != std::string::npos;
    }));
    focus("40");
    plans.push_back(planOfTheLight("3.kvp"));

    for (int step = 2; step >= 0; --step) {
        SCOPED_TRACE(testing::Message() << "undone to " << step);
        ASSERT_TRUE(control.Undo());
        plan_stream::ExpectSame(planOfTheLight("undone.kvp"), plans[step]);
        EXPECT_EQ(light->hasProjectedTexture != 0, step == 2);
        if (step == 2) {
            EXPECT_EQ(std::pair(light->bitmap->cols, light->bitmap->rows), shown);
        }
    }
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(testing::Message() << "redone to " << step);
        ASSERT_TRUE(control.Redo());
        plan_stream::ExpectSame(planOfTheLight("redone.kvp"), plans[step]);
        EXPECT_EQ(light->hasProjectedTexture != 0, step >= 2);
    }
}

// A picture or a catalogue material dropped on the sun leaves it as it is: the main light
// casts no picture (it has no frustum to cast one through, and a plan keeps none for it),
// so there is nothing for undo to take back.
TEST_F(DropCommandsNetTest, DropsOnTheSunLeaveItAsItIs) {
    BaseControl& control = *live.control;
    // A sun in sight before the camera (its box comes from the control's domain, which is
    // the server's here).
    const std::string domain = content.Domain();
    std::snprintf(control.contentDomain, sizeof control.contentDomain, "%s",
                  domain.substr(0, domain.size() - 1).c_str());
    auto* sun = new LightSource;
    ASSERT_TRUE(sun->LoadFromCommandFile((content.Domain() + "sun.3c_").c_str()));
    ASSERT_FALSE(sun->IsPositional());
    control.LockRender();
    sun->SetPosition(Vector(0, 20, 0));
    control.PlaceLightInScene(sun);
    control.UnlockRender();
    ASSERT_TRUE(DownloadsEnded());
    ASSERT_TRUE(live.WaitForPasses(2));
    const platform::ScreenPoint onSun = PointOn(sun);
    ASSERT_GE(onSun.x, 0) << "no point of the view picks the sun";
    auto picture = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    picture->SetHtml("<img src=\"marble.png\">", content.Domain() + "shop/page.htm");
    const platform::RefPtr<platform::DataObject> drops[] = {picture,
                                                            Link(content.Domain() + "marble.3c_")};
    for (const auto& data : drops) {
        const std::vector<std::string> before = PlanOf("LightSource");
        const int entries = UndoEntries(control);
        PlayFetchedDrag(live.window, data.Get(), {onSun});
        EXPECT_FALSE(sun->hasProjectedTexture);
        EXPECT_EQ(UndoEntries(control), entries);
        plan_stream::ExpectSame(PlanOf("LightSource"), before);
    }
}

// Pieces dropped from the catalogue on a chair's seat, a sub-object of the chair, each take
// the seat's place as one undo step of the chair, and so does a picture dropped on the
// piece: undo gives back the seat as it was before each (the chair's own seat, the first
// piece), redo the seat after it; the plan keeps the piece and its picture.
TEST_F(DropCommandsNetTest, PiecesDroppedOnASubObjectAreUndoneAndRedoneStepByStep) {
    BaseControl& control = *live.control;
    Model* chair = AddChair();
    ASSERT_TRUE(chair->HasSubObject("Seat"));
    const platform::ScreenPoint onChair = PointOn(chair);
    ASSERT_GE(onChair.x, 0) << "no point of the view picks the chair";

    std::vector<std::vector<std::string>> plans{PlanOf("Model")};
    auto holds = [&](const std::string& text) {
        return std::any_of(plans.back().begin(), plans.back().end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    for (const char* piece : {"cushion", "velvet"}) {
        SCOPED_TRACE(piece);
        const int entries = UndoEntries(control);
        auto item = Link(content.Domain() + piece + ".3c_");
        PlayFetchedDrag(live.window, item.Get(), {onChair});
        EXPECT_EQ(UndoEntries(control), entries + 3) << "one group of one step";
        plans.push_back(PlanOf("Model"));
        EXPECT_TRUE(holds("SubObjectURL=" + content.Domain() + "3d/" + piece + ".3c_"));
        EXPECT_EQ(SceneOf<Model>(control).size(), 1u) << "the piece's carrier left the scene";
    }
    // A picture on the piece's face.
    SubObject finder("Seat");
    int counter = 0;
    const SubObjectPart* seat = finder.FindSectionPart(chair->GetParts(), 0, counter);
    ASSERT_NE(seat, nullptr);
    const Material* pieceMaterials = seat->GetSubObjectMaterials();
    ASSERT_NE(pieceMaterials, nullptr);
    const platform::ScreenPoint onSeat = PointOn(chair, [&](PickableObject* innermost) {
        auto* part = dynamic_cast<Part*>(innermost);
        return part && part->material >= pieceMaterials &&
               part->material < pieceMaterials + seat->GetSubObjectMaterialCount();
    });
    ASSERT_GE(onSeat.x, 0) << "no point of the view picks the seat";
    auto picture = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    picture->SetHtml("<img src=\"marble.png\">", content.Domain() + "shop/page.htm");
    PlayFetchedDrag(live.window, picture.Get(), {onSeat});
    plans.push_back(PlanOf("Model"));
    ASSERT_NE(plans[3], plans[2]) << "the picture changed nothing";

    for (int step = 2; step >= 0; --step) {
        SCOPED_TRACE(testing::Message() << "Ctrl+Z to " << step);
        PressCtrlKey(*live.control, 'Z');
        plan_stream::ExpectSame(PlanOf("Model"), plans[step]);
    }
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(testing::Message() << "Ctrl+Y to " << step);
        PressCtrlKey(*live.control, 'Y');
        plan_stream::ExpectSame(PlanOf("Model"), plans[step]);
    }
    // Saved and opened again, the chair has the piece with its picture.
    const std::string path = SavePlanAndClear("chair.kvp");
    control.LoadPlanFile(path.c_str(), false);
    SCOPED_TRACE("opened again");
    plan_stream::ExpectSame(PlanOf("Model"), plans[3]);
}

// What follows a piece for the chair's seat let go over the chair while the server holds
// its geometry.
enum class AfterTheDrop { kGeometryComes, kEditorEnds };

class HeldSeatPieceNetTest : public DropCommandsNetTest,
                             public ::testing::WithParamInterface<AfterTheDrop> {};

// A piece for the chair's seat let go over the chair while the server holds its geometry:
// the drop comes back at once, and the views draw and the window answers while the piece
// waits. Once its geometry comes, it goes into the seat as one undo step. Should the editor
// end first, the dragged carrier goes with the drop while the scene that holds it is whole
// (the drop took it out of a scene already emptied, reaching into freed models).
TEST_P(HeldSeatPieceNetTest, APieceLetGoOnASeatWaitsForItsGeometry) {
    BaseControl& control = *live.control;
    HeldServer held("/3d/held.3c_",
                    content.Cabinet("held.geo", seat_geometry::Bytes(seat_geometry::Cushion())));
    KeyDataList item;
    seat_geometry::SeatPiece(item, "3d/held.3c_");
    held.Serve("/cushion.3c_", content.TreeCabinet(item));
    ASSERT_TRUE(held.Start());
    const platform::ScreenPoint onChair = PointOn(AddChair());
    ASSERT_GE(onChair.x, 0) << "no point of the view picks the chair";
    const int entries = UndoEntries(control);

    auto link = Link(held.Domain() + "cushion.3c_");
    platform::SetKeyState(platform::VK_LBUTTON, true);
    uint32_t effect = platform::DROPEFFECT_COPY;
    Target().DragEnter(link.Get(), platform::MK_LBUTTON, onChair, &effect);
    ASSERT_TRUE(WaitForDragFetch(Target()));
    Target().DragOver(platform::MK_LBUTTON, onChair, &effect);
    ASSERT_TRUE(held.WaitUntilAsked(1)) << "the piece's geometry was not asked for";
    ASSERT_TRUE(held.ComesBack(
        [&] { Target().Drop(link.Get(), platform::MK_LBUTTON, onChair, &effect); }))
        << "the drop waited for the piece's geometry with the window stopped";
    platform::SetKeyState(platform::VK_LBUTTON, false);
    EXPECT_TRUE(live.WaitForPasses(2)) << "the views stopped drawing";
    EXPECT_TRUE(live.AnswersAMessage()) << "a message went unhandled";
    ASSERT_TRUE(Target().IsFetching()) << "the drop did not wait for the piece";

    if (GetParam() == AfterTheDrop::kEditorEnds) {
        platform::DestroyWindow(live.window);
        EXPECT_FALSE(platform::IsWindow(live.window));
        held.Release();
        return;
    }
    held.Release();
    ASSERT_TRUE(WaitForDragFetch(Target()));
    EXPECT_EQ(UndoEntries(control), entries + 3) << "one group of one step";
    const std::vector<std::string> plan = PlanOf("Model");
    EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [&](const std::string& line) {
        return line.find("SubObjectURL=" + held.Domain() + "3d/held.3c_") != std::string::npos;
    })) << "the seat does not hold the piece";
    EXPECT_EQ(SceneOf<Model>(control).size(), 1u) << "the piece's carrier left the scene";
}

INSTANTIATE_TEST_SUITE_P(WhatFollows, HeldSeatPieceNetTest,
                         ::testing::Values(AfterTheDrop::kGeometryComes, AfterTheDrop::kEditorEnds),
                         [](const ::testing::TestParamInfo<AfterTheDrop>& info) {
                             return std::string(info.param == AfterTheDrop::kGeometryComes
                                                    ? "GoesInOnceItComes"
                                                    : "GoesWithTheEditorsEnd");
                         });

// A catalogue material, and then a page's picture, let go over a spot light while the
// server holds the picture: each drop comes back at once, the views draw while it waits,
// and the light shows the picture once it comes.
TEST_F(DropCommandsNetTest, APictureLetGoOnALightWhileTheServerHoldsItShowsOnceItComes) {
    LightSource* light = DropSpotLight();
    ASSERT_NE(light, nullptr);
    const platform::ScreenPoint onLight = PointOn(light);
    ASSERT_GE(onLight.x, 0) << "no point of the view picks the light";
    const std::vector<uint8_t> png = WritePng(MakePatternImage(24, 16, 2, 8));
    HeldServer held("/shop/held.png", std::string(png.begin(), png.end()));
    KeyDataList material;
    material.AddSublist("Material")->AddString("TextureURLwithoutDomain", "shop/held.png");
    held.Serve("/held.3c_", content.TreeCabinet(material));
    ASSERT_TRUE(held.Start());

    auto catalogue = Link(held.Domain() + "held.3c_");
    auto page = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    page->SetHtml("<img src=\"held.png\">", held.Domain() + "shop/page.htm");
    int asked = 0;
    for (platform::DataObject* data : {catalogue.Get(), page.Get()}) {
        SCOPED_TRACE(data == page.Get() ? "a page's picture" : "a catalogue material");
        held.Hold();
        content.ForgetCachedDownloads();
        const Bitmap* before = light->bitmap;
        platform::SetKeyState(platform::VK_LBUTTON, true);
        uint32_t effect = platform::DROPEFFECT_COPY;
        Target().DragEnter(data, platform::MK_LBUTTON, onLight, &effect);
        ASSERT_TRUE(WaitForDragFetch(Target()));
        Target().DragOver(platform::MK_LBUTTON, onLight, &effect);
        ASSERT_TRUE(
            held.ComesBack([&] { Target().Drop(data, platform::MK_LBUTTON, onLight, &effect); }))
            << "the drop waited for the picture with the window stopped";
        ASSERT_TRUE(held.WaitUntilAsked(++asked)) << "the picture was not asked for";
        platform::SetKeyState(platform::VK_LBUTTON, false);
        EXPECT_TRUE(live.WaitForPasses(2)) << "the views stopped drawing";
        EXPECT_TRUE(Target().IsFetching()) << "the drop did not wait for the picture";
        EXPECT_EQ(light->bitmap, before) << "the light changed before its picture came";

        held.Release();
        ASSERT_TRUE(WaitForDragFetch(Target()));
        ASSERT_TRUE(light->hasProjectedTexture) << "the picture did not reach the light";
        EXPECT_NE(light->bitmap, before);
        EXPECT_EQ(light->bitmap->cols, 24u);
        EXPECT_EQ(light->bitmap->rows, 16u);
    }
}

// A piece from the catalogue dropped on the chair's seat whose geometry cannot be had
// leaves nothing behind: no empty model stands in the scene, no undo step is recorded,
// and the chair keeps its seat.
TEST_F(DropCommandsNetTest, ADroppedPieceThatCannotBeHadLeavesNothing) {
    BaseControl& control = *live.control;
    Model* chair = AddChair();
    const platform::ScreenPoint onChair = PointOn(chair);
    ASSERT_GE(onChair.x, 0) << "no point of the view picks the chair";
    const std::vector<std::string> before = PlanOf("Model");
    const int entries = UndoEntries(control);
    auto item = Link(content.Domain() + "torn.3c_");
    PlayFetchedDrag(live.window, item.Get(), {onChair});
    EXPECT_EQ(SceneOf<Model>(control).size(), 1u) << "an empty model stands in the scene";
    EXPECT_EQ(UndoEntries(control), entries) << "the drop recorded a step";
    plan_stream::ExpectSame(PlanOf("Model"), before);
}

// An item that goes into a wall, naming the chair's seat, dropped on the chair while its
// geometry is still on its way: the drop waits for the geometry with the window answering,
// and the chair is deleted meanwhile. The drop looks for the model under the pointer
// once the geometry has come, finds none, and places nothing.
TEST_F(DropCommandsNetTest, ASeatPieceForAWallDroppedOnAChairDeletedMeanwhilePlacesNothing) {
    GeometryFile knob;
    knob.ClosedBox({-15, 10, -15}, {30, 8, 30}).PartEnd().End();
    HeldServer held("/3d/knob.3c_",
                    content.Cabinet("knob.geo", std::string(knob.bytes.begin(), knob.bytes.end())));
    KeyDataList item;
    seat_geometry::SeatPiece(item, "3d/knob.3c_")->AddString("Inslab", "yes");
    held.Serve("/knob.3c_", content.TreeCabinet(item));
    ASSERT_TRUE(held.Start());
    BaseControl& control = *live.control;
    Model* chair = AddChair();
    const platform::ScreenPoint onChair = PointOn(chair);
    ASSERT_GE(onChair.x, 0) << "no point of the view picks the chair";

    auto link = Link(held.Domain() + "knob.3c_");
    platform::SetKeyState(platform::VK_LBUTTON, true);
    uint32_t effect = platform::DROPEFFECT_COPY;
    Target().DragEnter(link.Get(), platform::MK_LBUTTON, onChair, &effect);
    ASSERT_TRUE(WaitForDragFetch(Target()));
    Target().DragOver(platform::MK_LBUTTON, onChair, &effect);
    ASSERT_TRUE(held.WaitUntilAsked(1)) << "the item's geometry was not asked for";
    // The editor's thread holds the render lock from before the drop: once it has let the
    // item go and gives the lock up, the drop waits for the geometry with the window
    // answering, and meanwhile the chair goes (by its own menu's Delete, the render
    // thread freeing it) before the geometry comes.
    control.LockRender();
    std::thread other([&] {
        control.LockRender();
        chair->ProcessPropertyMenu(ModelMenuCommand::kDelete);
        control.UnlockRender();
        // The render thread frees what was deleted under the render lock.
        auto freed = [&] {
            RenderLockScope hold(control);
            return control.deletedObjects.IsEmpty();
        };
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!freed() && std::chrono::steady_clock::now() < bound) {
            control.NoteViewChange();
            std::this_thread::yield();
        }
        held.Release();
    });
    Target().Drop(link.Get(), platform::MK_LBUTTON, onChair, &effect);
    control.UnlockRender();
    // The drop is made once the item's geometry has come, the window answering meanwhile.
    EXPECT_TRUE(WaitForDragFetch(Target()));
    other.join();
    EXPECT_TRUE(SceneOf<Model>(control).empty()) << "the chair stands, or the item";
    EXPECT_TRUE(SceneOf<BaseModel>(control).empty()) << "the item was placed";
    EXPECT_EQ(Target().GetCommand(), nullptr);
    EXPECT_TRUE(DownloadsEnded());
}

TEST_F(DropCommandsNetTest, FenceAndColumnItemsRestyleWhatTheyAreDroppedOn) {
    BaseControl& control = *live.control;
    auto* fence = new Fence;
    auto* column = new Column(true);
    control.LockRender();
    for (Fence* run : {fence, static_cast<Fence*>(column)}) {
        run->InsertPostAt(Vector(0, 0, 0));
        run->InsertPostAt(Vector(100, 0, 0));
        control.scene.Append(run);
    }
    control.UnlockRender();
    BaseModel* posts = fence->GetPostModel();

    // The fence item names the rails only: the posts stay.
    auto picket = Link(content.Domain() + "picket.3c_");
    Enter(picket.Get());
    auto* restyle = dynamic_cast<FenceCommand*>(Target().GetCommand());
    ASSERT_NE(restyle, nullptr);
    ASSERT_TRUE(LiveControl::PumpUntil([&] { return restyle->Ready({}); }));
    control.LockRender();
    EXPECT_FALSE(restyle->ApplyToHits({fence})) << "a hit without its part";
    EXPECT_TRUE(restyle->ApplyToHits({fence, fence}));
    control.UnlockRender();
    Target().DragLeave();
    ASSERT_NE(fence->GetBetweenPostModel(), nullptr);
    EXPECT_EQ(std::string(fence->GetBetweenPostModel()->GetURL()),
              content.Domain() + "3d/box.3c_");
    EXPECT_EQ(fence->GetPostModel(), posts);

    // A column item dropped on the shaft changes both ends; on the capital only that.
    auto doric = Link(content.Domain() + "doric.3c_");
    Enter(doric.Get());
    restyle = dynamic_cast<FenceCommand*>(Target().GetCommand());
    ASSERT_NE(restyle, nullptr);
    ASSERT_TRUE(LiveControl::PumpUntil([&] { return restyle->Ready({}); }));
    control.LockRender();
    EXPECT_TRUE(restyle->ApplyToHits({column, column}));
    control.UnlockRender();
    Target().DragLeave();
    BaseModel* cap = column->GetCapModel();
    BaseModel* base = column->GetBaseModel();
    ASSERT_NE(cap, nullptr);
    ASSERT_NE(base, nullptr);
    EXPECT_NE(cap, base);
    EXPECT_EQ(std::string(cap->GetURL()), content.Domain() + "3d/box.3c_");

    auto ionic = Link(content.Domain() + "ionic.3c_");
    Enter(ionic.Get());
    restyle = dynamic_cast<FenceCommand*>(Target().GetCommand());
    ASSERT_NE(restyle, nullptr);
    ASSERT_TRUE(LiveControl::PumpUntil([&] { return restyle->Ready({}); }));
    control.LockRender();
    EXPECT_TRUE(restyle->ApplyToHits({column, cap}));
    control.UnlockRender();
    Target().DragLeave();
    EXPECT_NE(column->GetCapModel(), cap);
    EXPECT_EQ(column->GetBaseModel(), base);
    EXPECT_EQ(content.Requests("/parts/other.3c_"), 1) << "one new model, for the capital";

    // A molding item gives the molding under the part its profile file, in the step of
    // the column it belongs to.
    BaseMolding* molding = column->GetPostMolding();
    ASSERT_NE(molding, nullptr);
    auto crown = Link(content.Domain() + "crown.3c_");
    Enter(crown.Get());
    auto* profile = dynamic_cast<MoldingProfileCommand*>(Target().GetCommand());
    ASSERT_NE(profile, nullptr);
    const int entries = UndoEntries(control);
    control.LockRender();
    EXPECT_FALSE(profile->ApplyToHits({fence, fence}));
    EXPECT_TRUE(profile->ApplyToHits({column, molding, &molding->GetSurface()}));
    control.UnlockRender();
    Target().DragLeave();
    ASSERT_NE(molding->GetShape(), nullptr);
    EXPECT_EQ(molding->GetShape()->GetType(), ParametricShape::kIrregular);
    EXPECT_EQ(molding->GetState()->GetString(0), content.Domain() + "profiles/crown.3c_");
    EXPECT_GT(UndoEntries(control), entries);
}

TEST_F(DropCommandsNetTest, ADroppedPlanOfOneGroupMergesAndIsPlacedAsOneUndoStep) {
    CDuzazododiza& control = *live.control;
    // A plan of one group of two models.
    AddModel(0.0);
    AddModel(40.0);
    ASSERT_EQ(control.CreateGroup(), platform::S_OK);
    const std::string path = SavePlanAndClear("group.kvp");
    ASSERT_TRUE(SceneOf<Group>(control).empty());
    const int entriesBefore = UndoEntries(control);

    KivoraDropCommand* drop = EnterPlan(path);
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(KivoraDropCommand::IsLoadBusy()) << "until the command ends too";
    ASSERT_NE(drop->GetMergedGroup(), nullptr);

    // A second plan meanwhile is ignored.
    KivoraDropCommand second(path.c_str(), true);
    second.Begin(0, At(20, 20), nullptr);
    EXPECT_FALSE(second.IsLoadFinished());

    uint32_t effect = platform::DROPEFFECT_COPY;
    Target().DragOver(platform::MK_LBUTTON, At(25, 25), &effect);
    Target().Drop(nullptr, platform::MK_LBUTTON, At(25, 25), &effect);
    EXPECT_FALSE(KivoraDropCommand::IsLoadBusy());
    std::vector<Group*> groups = SceneOf<Group>(control);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->CountObjects(), 2);
    EXPECT_EQ(UndoEntries(control), entriesBefore + 3);
    ASSERT_EQ(control.Undo(), platform::S_OK);
    EXPECT_TRUE(SceneOf<Group>(control).empty());
}

TEST_F(DropCommandsNetTest, ADroppedPlanOfSeveralObjectsReplacesTheSceneUnmodified) {
    CDuzazododiza& control = *live.control;
    AddModel(0.0);
    AddModel(40.0);
    const std::string path = SavePlanAndClear("two.kvp");
    AddModel(200.0);
    const size_t models0 = SceneOf<Model>(control).size();

    KivoraDropCommand* drop = EnterPlan(path);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->GetMergedGroup(), nullptr);
    EXPECT_EQ(SceneOf<Model>(control).size(), models0) << "loaded while the drag lasts";
    // The question whether to save the scene (answered No) comes once the drop has ended,
    // and the plan loads after it.
    uint32_t effect = platform::DROPEFFECT_COPY;
    Target().Drop(nullptr, platform::MK_LBUTTON, At(25, 25), &effect);
    ASSERT_TRUE(LiveControl::PumpUntil([&] { return !control.webPlanLoading; }));
    ASSERT_TRUE(live.PumpUntilRunning());
    std::vector<Model*> models;
    for (Model* model : SceneOf<Model>(control))
        if (!dynamic_cast<LightSource*>(model)) models.push_back(model);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0]->GetPosition().x, 0.0);
    EXPECT_EQ(models[1]->GetPosition().x, 40.0);
    EXPECT_FALSE(control.globalState.GetBoolean(0)) << "no save question at the next load";
    EXPECT_FALSE(KivoraDropCommand::IsLoadBusy());
}


// What a dropped item fetches for itself, held by the server: a lamp's model, the rails
// and the capital of a column item (a fence item's models come the same way). The drag's calls come back at once, the views
// draw and the window answers while it is held, and the item comes, as one undo group,
// once it has come.
struct OwnFetch {
    const char* name;
    // The item's kind and key naming the held file, and whether that file is a model's
    // description (else the model's geometry).
    const char* kind;
    const char* key;
    bool description;
};

class HeldPieceNetTest : public DropCommandsNetTest,
                         public ::testing::WithParamInterface<OwnFetch> {};

TEST_P(HeldPieceNetTest, TheWindowGoesOnWhileWhatTheItemFetchesItselfIsHeld) {
    const OwnFetch& c = GetParam();
    BaseControl& control = *live.control;
    GeometryFile box;
    box.ClosedBox({-15, 0, -15}, {30, 30, 30}).PartEnd().End();
    const std::string geometry =
        content.Cabinet("held.geo", std::string(box.bytes.begin(), box.bytes.end()));
    KeyDataList description;
    description.AddSublist("Model")->AddString("URLwithoutDomain", "3d/held.3c_");
    HeldServer held(c.description ? "/parts/held.3c_" : "/3d/held.3c_",
                    c.description ? content.TreeCabinet(description) : geometry);
    if (c.description) held.Serve("/3d/held.3c_", geometry);
    KeyDataList item;
    item.AddSublist(c.kind)->AddString(c.key, c.description ? "parts/held.3c_" : "3d/held.3c_");
    held.Serve("/item.3c_", content.TreeCabinet(item));
    ASSERT_TRUE(held.Start());

    // What a restyle drops on: a column of two posts.
    Fence* run = nullptr;
    if (std::string(c.kind) != "LightSource") {
        run = new Column(true);
        run->InsertPostAt(Vector(-20, 0, 0));
        run->InsertPostAt(Vector(20, 0, 0));
        RenderLockScope hold(control);
        control.scene.Append(run);
    }
    const platform::ScreenPoint on = run ? PointOn(run) : At(30, 30);
    ASSERT_GE(on.x, 0) << "no point of the view picks the column";
    const size_t lights = SceneOf<LightSource>(control).size();
    const int entries = UndoEntries(control);

    auto link = Link(held.Domain() + "item.3c_");
    platform::SetKeyState(platform::VK_LBUTTON, true);
    uint32_t effect = platform::DROPEFFECT_COPY;
    ASSERT_TRUE(held.ComesBack([&] {
        Target().DragEnter(link.Get(), platform::MK_LBUTTON, At(20, 20), &effect);
        WaitForDragFetch(Target());
        Target().DragOver(platform::MK_LBUTTON, on, &effect);
        held.WaitUntilAsked(1);
        Target().Drop(link.Get(), platform::MK_LBUTTON, on, &effect);
    })) << "the drag waited for what the item fetches with the window stopped";
    platform::SetKeyState(platform::VK_LBUTTON, false);
    EXPECT_EQ(held.Asked(), 1) << "what the item fetches was not asked for";
    EXPECT_NE(effect, platform::DROPEFFECT_NONE) << "the drop was refused";
    EXPECT_TRUE(live.WaitForPasses(2)) << "the views stopped drawing";
    EXPECT_TRUE(live.AnswersAMessage()) << "a message went unhandled";
    EXPECT_TRUE(Target().IsFetching()) << "the drop did not wait";
    EXPECT_EQ(UndoEntries(control), entries) << "the drop was made before its piece came";

    held.Release();
    ASSERT_TRUE(WaitForDragFetch(Target()));
    EXPECT_EQ(Target().GetCommand(), nullptr);
    EXPECT_EQ(UndoEntries(control), entries + 3) << "one undo group for the drop";
    const std::string piece = held.Domain() + "3d/held.3c_";
    if (!run) {
        LightSource* lamp = nullptr;
        for (LightSource* light : SceneOf<LightSource>(control))
            if (piece == light->GetURL()) lamp = light;
        ASSERT_NE(lamp, nullptr) << "the lamp did not come";
        EXPECT_EQ(SceneOf<LightSource>(control).size(), lights + 1);
        ASSERT_TRUE(LiveControl::PumpUntil([&] { return lamp->IsLoaded(); }));
        const double ceiling = control.GetCurrentFloorElevation() + control.wallState.GetDouble(5);
        EXPECT_NEAR(lamp->GetPosition().y + lamp->GetBoundingBox().max.y, ceiling, 1e-6)
            << "the lamp does not hang by its model's height";
    } else {
        const BaseModel* model = std::string(c.key) == "columnCapURLWithoutDomain"
                                     ? static_cast<Column*>(run)->GetCapModel()
                                     : run->GetBetweenPostModel();
        ASSERT_NE(model, nullptr) << "the restyle did not come";
        EXPECT_EQ(piece, model->GetURL());
        EXPECT_TRUE(model->IsLoaded());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, HeldPieceNetTest,
    ::testing::Values(OwnFetch{"Lamp", "LightSource", "URLwithoutDomain", false},
                      OwnFetch{"ColumnRails", "Column", "BetweenPostURLWithoutDomain", true},
                      OwnFetch{"ColumnCapital", "Column", "columnCapURLWithoutDomain", true}),
    [](const ::testing::TestParamInfo<OwnFetch>& info) { return std::string(info.param.name); });

// A server that sends slowly but steadily: the item's description, and a lamp's model,
// take longer than the drag's wait, yet keep coming, and are not cut.
TEST_F(DropCommandsNetTest, ASlowButSteadyDownloadIsNotCut) {
    BaseControl& control = *live.control;
    GeometryFile box;
    box.ClosedBox({-15, 0, -15}, {30, 30, 30}).PartEnd().End();
    const std::string geometry =
        content.Cabinet("slow.geo", std::string(box.bytes.begin(), box.bytes.end()));
    KeyDataList chair;
    chair.AddSublist("Model")->AddString("URL", content.Domain() + "3d/box.3c_");
    KeyDataList lamp;
    lamp.AddSublist("LightSource")->AddString("URLwithoutDomain", "3d/slow.3c_");
    // Each file in eight pieces, a quarter of a second apart.
    LocalHttpServer slow;
    auto trickle = [](std::string bytes) {
        return [bytes](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream", [bytes](size_t offset, httplib::DataSink& sink) {
                    const size_t piece = bytes.size() / 8 + 1;
                    if (offset >= bytes.size()) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                    const size_t n = std::min(piece, bytes.size() - offset);
                    return sink.write(bytes.data() + offset, n);
                });
        };
    };
    slow.Server().Get("/chair.3c_", trickle(content.TreeCabinet(chair)));
    slow.Server().Get("/3d/slow.3c_", trickle(geometry));
    const std::string lampItem = content.TreeCabinet(lamp);
    slow.Server().Get("/lamp.3c_", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(lampItem, "application/octet-stream");
    });
    ASSERT_TRUE(slow.Start());
    const std::string domain = "http://" + slow.Address() + "/";
    const auto limit = DragDropHandler::FetchLimit();
    DragDropHandler::SetFetchLimit(std::chrono::milliseconds(900));
    const size_t models = SceneOf<Model>(control).size();

    for (const char* item : {"chair.3c_", "lamp.3c_"}) {
        SCOPED_TRACE(item);
        auto link = Link(domain + item);
        const auto began = std::chrono::steady_clock::now();
        // Let go at once: the drop is made as what it needs comes.
        PlayFetchedDrag(live.window, link.Get(), {At(20, 20)});
        EXPECT_GT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500))
            << "the file came faster than the wait";
        EXPECT_FALSE(Target().IsFetching());
    }
    DragDropHandler::SetFetchLimit(limit);
    EXPECT_NE(std::string(control.mainWindow->statusBar1.caption),
              DragDropHandler::kNotFetchedText);
    // The chair, and the lamp (a model too), stand in the scene.
    EXPECT_EQ(SceneOf<Model>(control).size(), models + 2) << "a slow item was given up";
    bool lampCame = false;
    for (LightSource* light : SceneOf<LightSource>(control))
        lampCame = lampCame || domain + "3d/slow.3c_" == light->GetURL();
    EXPECT_TRUE(lampCame) << "the lamp whose model came slowly was given up";
}

// Every plan drop is taken or refused, and a refused one says why: a plan file dragged in
// while an item let go before still comes from the server, a drag of two plan files, and
// a plan dropped while the one dropped before it still waits for the save question.
TEST_F(DropCommandsNetTest, PlanDropsThatCannotBeTakenAreRefusedAndSaySo) {
    CDuzazododiza& control = *live.control;
    AddModel(0.0);
    AddModel(40.0);
    const std::string two = SavePlanAndClear("two.kvp");
    const std::string other = SavePlanAndClear("other.kvp");
    AddModel(200.0);
    const char* status = control.mainWindow->statusBar1.caption;
    auto files = [](std::vector<std::string> paths) {
        auto data = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
        data->SetFiles(paths);
        return data;
    };
    auto enter = [&](platform::IDataObject* data) {
        platform::SetKeyState(platform::VK_LBUTTON, true);
        uint32_t effect = platform::DROPEFFECT_COPY;
        Target().DragEnter(data, platform::MK_LBUTTON, At(20, 20), &effect);
        return effect;
    };

    // A chair let go while the server holds it: a plan dragged in meanwhile is refused.
    KeyDataList chair;
    chair.AddSublist("Model")->AddString("URL", content.Domain() + "3d/box.3c_");
    HeldServer held("/chair.3c_", content.TreeCabinet(chair));
    ASSERT_TRUE(held.Start());
    auto link = Link(held.Domain() + "chair.3c_");
    enter(link.Get());
    uint32_t effect = platform::DROPEFFECT_COPY;
    Target().Drop(link.Get(), platform::MK_LBUTTON, At(20, 20), &effect);
    ASSERT_TRUE(Target().IsFetching());
    auto plan = files({two});
    EXPECT_EQ(enter(plan.Get()), platform::DROPEFFECT_NONE) << "the plan was taken";
    EXPECT_STREQ(status, DragDropHandler::kDropWaitsText);
    Target().DragLeave();
    held.Release();
    ASSERT_TRUE(WaitForDragFetch(Target()));
    EXPECT_FALSE(control.webPlanLoading) << "the refused plan opens";

    // Two plan files in one drag: neither is taken.
    auto both = files({two, other});
    EXPECT_EQ(enter(both.Get()), platform::DROPEFFECT_NONE);
    EXPECT_STREQ(status, DragDropHandler::kOnePlanText);
    Target().DragLeave();

    // A plan dropped, its save question still to come: a second one is refused.
    EXPECT_NE(enter(plan.Get()), platform::DROPEFFECT_NONE);
    effect = platform::DROPEFFECT_COPY;
    Target().Drop(plan.Get(), platform::MK_LBUTTON, At(25, 25), &effect);
    EXPECT_NE(effect, platform::DROPEFFECT_NONE) << "the source was not told the plan was taken";
    ASSERT_TRUE(control.webPlanLoading) << "the first plan is not on its way";
    auto second = files({other});
    EXPECT_EQ(enter(second.Get()), platform::DROPEFFECT_NONE) << "the second plan was taken";
    EXPECT_STREQ(status, KivoraDropCommand::kBusyText);
    effect = platform::DROPEFFECT_COPY;
    Target().Drop(second.Get(), platform::MK_LBUTTON, At(25, 25), &effect);
    EXPECT_EQ(effect, platform::DROPEFFECT_NONE) << "the source was told the plan was taken";
    platform::SetKeyState(platform::VK_LBUTTON, false);
    // The first opens (its question answered No); the word stays until the next action.
    ASSERT_TRUE(LiveControl::PumpUntil([&] { return !control.webPlanLoading; }));
    ASSERT_TRUE(live.PumpUntilRunning());
    std::vector<Model*> models;
    for (Model* model : SceneOf<Model>(control))
        if (!dynamic_cast<LightSource*>(model)) models.push_back(model);
    ASSERT_EQ(models.size(), 2u) << "the first plan did not open";
    EXPECT_EQ(models[1]->GetPosition().x, 40.0);
    EXPECT_STREQ(status, KivoraDropCommand::kBusyText);
    platform::SendMessage(live.window, platform::WM_KEYDOWN, platform::VK_SHIFT, 0);
    EXPECT_STREQ(status, "") << "the word outlived the next action";
    EXPECT_FALSE(KivoraDropCommand::IsLoadBusy());
}

}  // namespace
}  // namespace drop_commands_net_test
