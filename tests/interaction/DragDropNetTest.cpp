#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "control/BaseControl.h"
#include "control/Duzazododiza.h"
#include "control/RenderLockScope.h"
#include "foundation/DownloadableObject.h"
#include "foundation/KeyDataList.h"
#include "interaction/DragDropHandler.h"
#include "model/Model.h"
#include "platform/Automation.h"
#include "platform/DragDrop.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "render/LightSource.h"
#include "render/Window.h"
#include "support/ContentServer.h"
#include "support/FetchedDrag.h"
#include "support/GeometryFile.h"
#include "support/HeldServer.h"
#include "support/HostKeys.h"
#include "support/LiveControl.h"

namespace {

// The free-standing catalogue models of the scene (lights and the sky left out).
std::vector<Model*> PlacedModels(BaseControl& control) {
    std::vector<Model*> models;
    control.LockRender();
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext()) {
        auto* model = dynamic_cast<Model*>(node);
        if (model && model->GetTypeMask() == TypeMask::kModelObject) models.push_back(model);
    }
    control.UnlockRender();
    return models;
}

int UndoEntries(BaseControl& control) {
    control.LockRender();
    const int entries = static_cast<int>(control.GetUndoList().UndoEntries().GetCount());
    control.UnlockRender();
    return entries;
}

TEST(CatalogueDropNetTest, ADraggedItemIsFetchedPlacedUndoneAndSavedWithThePlan) {
    ContentServer content;
    KeyDataList chair;
    KeyDataList* item = chair.AddSublist("Model");
    item->AddString("URLwithoutDomain", "3d/box.3c_");
    item->AddString("Name", "chair");
    content.ServeTree("/catalogue/furniture/chair.3c_", chair);
    ASSERT_TRUE(content.Start());
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::No; });

    LiveControl live;
    ASSERT_TRUE(live.PumpUntilRunning());
    BaseControl& control = *live.control;
    const int entriesBefore = UndoEntries(control);

    // The directory page's item as the page's HTML carries it.
    auto data = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    data->SetHtml("<div class=\"item\"><img src=\"/thumbs/chair.png\" alt=\"" + content.Domain() +
                      "catalogue/furniture/chair.3c_\" title=\"Chair\" width=\"48\" height=\"48\" "
                      "draggable=\"true\"><br></div>",
                  content.Domain() + "directory/directory.aspx");
    PlayFetchedDrag(live.window, data.Get(), {{10, 10}, {20, 30}, {32, 30}});
    EXPECT_EQ(content.Requests("/catalogue/furniture/chair.3c_"), 1);

    std::vector<Model*> placed = PlacedModels(control);
    ASSERT_EQ(placed.size(), 1u);
    Model* model = placed[0];
    EXPECT_EQ(std::string(model->GetURL()), content.Domain() + "3d/box.3c_");
    ASSERT_TRUE(LiveControl::PumpUntil([&] { return model->IsLoaded(); }));
    EXPECT_TRUE(model->IsSelected());
    const Vector at = model->GetPosition();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.z));
    EXPECT_NEAR(at.y, control.GetCurrentFloorElevation(), 1e-6) << "on the floor";
    EXPECT_EQ(live.control->mainWindow->dropTarget->GetCommand(), nullptr);
    // One group: its start, the model's creation and its end.
    EXPECT_EQ(UndoEntries(control), entriesBefore + 3);

    ASSERT_TRUE(control.Undo());
    EXPECT_TRUE(PlacedModels(control).empty());
    ASSERT_TRUE(control.Redo());
    placed = PlacedModels(control);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(std::string(placed[0]->GetURL()), content.Domain() + "3d/box.3c_");
    Model* redone = placed[0];
    ASSERT_TRUE(LiveControl::PumpUntil([&] { return redone->IsLoaded(); }));

    char path[BaseControl::kPathSize];
    std::snprintf(path, sizeof path, "%sdropped.kvp", live.TemporaryFolder().c_str());
    ASSERT_TRUE(control.WriteSceneGraphFile(path, sizeof path, false));
    // Clearing the scene deletes its models under the scene's list lock: none may still
    // be loading then.
    std::vector<BaseModel*> loading;
    control.LockRender();
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        if (auto* any = dynamic_cast<BaseModel*>(node)) loading.push_back(any);
    control.UnlockRender();
    for (BaseModel* any : loading) any->WaitForDownload();
    control.LockRender();
    control.ClearScene();
    control.UnlockRender();
    EXPECT_TRUE(PlacedModels(control).empty());
    control.LoadPlanFile(path, false);
    placed = PlacedModels(control);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(std::string(placed[0]->GetURL()), content.Domain() + "3d/box.3c_");
    EXPECT_NEAR(placed[0]->GetPosition().x, at.x, 1e-6);
    EXPECT_NEAR(placed[0]->GetPosition().z, at.z, 1e-6);
    platform::SetMessageBoxResponder(nullptr);
}

TEST(CatalogueDropNetTest, ALeftDragRemovesItsModelAndAnUnreadableItemBuildsNothing) {
    ContentServer content;
    KeyDataList chair;
    chair.AddSublist("Model")->AddString("URLwithoutDomain", "3d/box.3c_");
    content.ServeTree("/chair.3c_", chair);
    content.Serve("/broken.3c_", "not a cabinet");
    ASSERT_TRUE(content.Start());
    LiveControl live;
    ASSERT_TRUE(live.PumpUntilRunning());
    BaseControl& control = *live.control;
    const int entriesBefore = UndoEntries(control);

    auto link = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    link->SetText("http://x/page.aspx?name=Chair&kvr=" + content.Domain() + "chair.3c_&userID=1");
    PlayFetchedDrag(live.window, link.Get(), {{10, 10}, {30, 20}}, false);
    EXPECT_EQ(content.Requests("/chair.3c_"), 1);
    EXPECT_TRUE(PlacedModels(control).empty());
    EXPECT_EQ(UndoEntries(control), entriesBefore);

    auto broken = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    broken->SetText("x?" + content.Domain() + "broken.3c_?");
    PlayFetchedDrag(live.window, broken.Get(), {{10, 10}, {30, 20}});
    EXPECT_TRUE(PlacedModels(control).empty());
    EXPECT_EQ(live.control->mainWindow->dropTarget->GetCommand(), nullptr);
}

// A second start hands its plan over while an item is dragged over the view: the plan
// replaces the scene with the dragged model in it. The drag then goes on, or leaves, and
// places nothing; the plan stays as it was read.
TEST(CatalogueDropNetTest, APlanOpenedDuringADragEndsTheDragWithoutItsModel) {
    ContentServer content;
    KeyDataList chair;
    chair.AddSublist("Model")->AddString("URLwithoutDomain", "3d/box.3c_");
    content.ServeTree("/chair.3c_", chair);
    KeyDataList lamp;
    lamp.AddSublist("LightSource")->AddString("URLwithoutDomain", "3d/box.3c_");
    content.ServeTree("/lamp.3c_", lamp);
    ASSERT_TRUE(content.Start());
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::No; });
    LiveControl live;
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    DragDropHandler& target = *control.mainWindow->dropTarget;
    auto at = [&](int x, int y) {
        control.mainWindow->ClientToScreen(x, y);
        return platform::ScreenPoint{x, y};
    };

    // The plan: one model at x 200.
    auto* standing = new Model;
    KeyDataList box;
    Vector(0, 0, 0).WriteChild(box, "BoundingBoxMin");
    Vector(10, 10, 10).WriteChild(box, "BoundingBoxMax");
    standing->ReadKeyData(box);
    standing->SetPosition(Vector(200, 0, 0));
    control.LockRender();
    control.scene.Append(standing);
    control.UnlockRender();
    char path[BaseControl::kPathSize];
    std::snprintf(path, sizeof path, "%splan.kvp", live.TemporaryFolder().c_str());
    ASSERT_TRUE(control.WriteSceneGraphFile(path, sizeof path, false));

    auto loadEnded = [&] {
        control.LockRender();
        const bool ended = (control.loadFinished || !control.loading) &&
                           control.loadKind == BaseControl::kLoadOpen;
        control.UnlockRender();
        return ended;
    };
    auto lights = [&] {
        size_t count = 0;
        control.LockRender();
        for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
            if (dynamic_cast<LightSource*>(node)) ++count;
        control.UnlockRender();
        return count;
    };
    auto pieces = [&] { return PlacedModels(control).size() + lights(); };
    auto link = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    // A piece of furniture and a lamp: each goes with the old scene.
    for (const char* item : {"chair.3c_", "lamp.3c_"}) {
        link->SetText("x?" + content.Domain() + item + "?");
        for (const bool leaves : {false, true}) {
            SCOPED_TRACE(std::string(item) + (leaves ? ": the drag leaves" : ": the drag drops"));
            const size_t before = pieces();
            platform::SetKeyState(platform::VK_LBUTTON, true);
            uint32_t effect = platform::DROPEFFECT_COPY;
            target.DragEnter(link.Get(), platform::MK_LBUTTON, at(20, 20), &effect);
            ASSERT_TRUE(WaitForDragFetch(target));
            ASSERT_EQ(pieces(), before + 1) << "the dragged piece is in the scene";

            control.loadFinished = false;
            platform::ScopedBstr name(path);
            ASSERT_EQ(control.LoadLocalPlan(name.Get()), platform::S_OK);
            ASSERT_TRUE(LiveControl::PumpUntil(loadEnded));
            const size_t opened = lights();

            if (leaves) {
                target.DragLeave();
            } else {
                effect = platform::DROPEFFECT_COPY;
                target.DragOver(platform::MK_LBUTTON, at(30, 30), &effect);
                EXPECT_EQ(effect, platform::DROPEFFECT_NONE);
                target.Drop(nullptr, platform::MK_LBUTTON, at(30, 30), &effect);
            }
            platform::SetKeyState(platform::VK_LBUTTON, false);
            EXPECT_EQ(target.GetCommand(), nullptr);
            EXPECT_EQ(lights(), opened);
            const std::vector<Model*> placed = PlacedModels(control);
            ASSERT_EQ(placed.size(), 1u);
            EXPECT_EQ(placed[0]->GetPosition().x, 200.0);
        }
    }
    control.CancelAndJoinWorkers();
    platform::SetMessageBoxResponder(nullptr);
}

// What a person does while the content server holds the dragged item's description, and
// what the view then holds.
enum class WhileHeld {
    // The pointer rests over the view until the item comes, then drops it.
    kRestsThenDrops,
    // The drag is let go over the view before the item comes.
    kLetGo,
    // The drag leaves the view (or Escape ends it, which the drag's source turns into
    // a leave).
    kLeaves,
    // The drag is let go, then Escape is pressed before the item comes.
    kLetGoThenEscape,
    // The server never answers within the drag's wait.
    kNeverAnswered,
};

struct HeldCase {
    const char* name;
    WhileHeld action;
    bool placed;  // whether the chair stands in the plan at the end
};

const HeldCase kHeldCases[] = {
    {"RestsThenDrops", WhileHeld::kRestsThenDrops, true},
    {"LetGo", WhileHeld::kLetGo, true},
    {"Leaves", WhileHeld::kLeaves, false},
    {"LetGoThenEscape", WhileHeld::kLetGoThenEscape, false},
    {"NeverAnswered", WhileHeld::kNeverAnswered, false},
};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

class HeldItemNetTest : public ::testing::TestWithParam<HeldCase> {};

// A catalogue item dragged into the view while the server holds its description: the
// drag's calls come back at once, the views go on drawing and the window answers its
// messages, and the help box says that the item is coming. What the person did meanwhile
// decides: the item begins where the pointer rests once it comes, a drag let go over the
// view drops it there as it comes, and leaving, Escape or a server that does not answer
// within the wait place nothing, the last saying so in the status bar; an answer that
// comes after the drag gave up builds nothing.
TEST_P(HeldItemNetTest, TheWindowGoesOnWhileADraggedItemIsHeld) {
    const HeldCase& c = GetParam();
    ContentServer content;  // the geometry, and the test's download cache
    ASSERT_TRUE(content.Start());
    KeyDataList chair;
    chair.AddSublist("Model")->AddString("URL", content.Domain() + "3d/box.3c_");
    HeldServer held("/chair.3c_", content.TreeCabinet(chair));
    ASSERT_TRUE(held.Start());
    const auto limit = DragDropHandler::FetchLimit();
    if (c.action == WhileHeld::kNeverAnswered)
        DragDropHandler::SetFetchLimit(std::chrono::milliseconds(1500));

    LiveControl live;
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    DragDropHandler& target = *control.mainWindow->dropTarget;
    const int entriesBefore = UndoEntries(control);
    auto at = [&](int x, int y) {
        control.mainWindow->ClientToScreen(x, y);
        return platform::ScreenPoint{x, y};
    };
    const platform::ScreenPoint entered = at(8, 40);
    const platform::ScreenPoint rests = at(56, 40);

    auto link = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    link->SetText("x?" + held.Domain() + "chair.3c_?");
    platform::SetKeyState(platform::VK_LBUTTON, true);
    uint32_t effect = platform::DROPEFFECT_COPY | platform::DROPEFFECT_LINK;
    ASSERT_TRUE(held.ComesBack([&] {
        target.DragEnter(link.Get(), platform::MK_LBUTTON, entered, &effect);
    })) << "the drag's entry waited for the item with the window stopped";
    EXPECT_EQ(effect, platform::DROPEFFECT_LINK) << "the dragged link is taken";

    ASSERT_TRUE(held.WaitUntilAsked(1)) << "the item was not asked for";
    effect = platform::DROPEFFECT_COPY | platform::DROPEFFECT_LINK;
    target.DragOver(platform::MK_LBUTTON, rests, &effect);
    EXPECT_TRUE(live.WaitForPasses(2)) << "the views stopped drawing";
    EXPECT_TRUE(live.AnswersAMessage()) << "a message went unhandled";
    EXPECT_TRUE(target.IsFetching());
    EXPECT_STREQ(control.mainWindow->helpWindow.caption, DragDropHandler::kFetchingText);
    EXPECT_TRUE(PlacedModels(control).empty()) << "a piece before its item came";

    switch (c.action) {
        case WhileHeld::kRestsThenDrops: {
            held.Release();
            ASSERT_TRUE(WaitForDragFetch(target));
            std::vector<Model*> dragged = PlacedModels(control);
            ASSERT_EQ(dragged.size(), 1u) << "the item did not begin once it came";
            // It began where the pointer rests: the entry point puts it elsewhere.
            const Vector began = dragged[0]->GetPosition();
            effect = platform::DROPEFFECT_COPY;
            target.DragOver(platform::MK_LBUTTON, entered, &effect);
            EXPECT_GT(dragged[0]->GetPosition().Distance(began), 1.0)
                << "the chair began where the drag entered";
            target.DragOver(platform::MK_LBUTTON, rests, &effect);
            target.Drop(link.Get(), platform::MK_LBUTTON, rests, &effect);
            break;
        }
        case WhileHeld::kLetGo:
            effect = platform::DROPEFFECT_COPY | platform::DROPEFFECT_LINK;
            target.Drop(link.Get(), platform::MK_LBUTTON, rests, &effect);
            EXPECT_NE(effect, platform::DROPEFFECT_NONE) << "the drop was refused";
            EXPECT_TRUE(target.IsFetching());
            // Another drag meanwhile is not taken, and its leave leaves the drop waiting.
            effect = platform::DROPEFFECT_COPY | platform::DROPEFFECT_LINK;
            target.DragEnter(link.Get(), platform::MK_LBUTTON, entered, &effect);
            EXPECT_EQ(effect, platform::DROPEFFECT_NONE) << "a second drag was taken";
            target.DragLeave();
            EXPECT_TRUE(target.IsFetching()) << "the second drag ended the drop's wait";
            held.Release();
            break;
        case WhileHeld::kLeaves:
            target.DragLeave();
            EXPECT_FALSE(target.IsFetching());
            held.Release();
            break;
        case WhileHeld::kLetGoThenEscape:
            target.Drop(link.Get(), platform::MK_LBUTTON, rests, &effect);
            platform::SetKeyState(platform::VK_LBUTTON, false);
            EXPECT_TRUE(PressHostKey(control, platform::VK_ESCAPE));
            EXPECT_FALSE(target.IsFetching());
            held.Release();
            break;
        case WhileHeld::kNeverAnswered: {
            const auto began = std::chrono::steady_clock::now();
            ASSERT_TRUE(LiveControl::PumpUntil([&] { return !target.IsFetching(); }));
            EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8))
                << "the wait went on past its bound";
            EXPECT_STREQ(control.mainWindow->statusBar1.caption, DragDropHandler::kNotFetchedText);
            // The selection's sizes do not take its place while it is shown (they are
            // written under the render lock, as the render loop reads the bar).
            {
                RenderLockScope hold(control);
                control.ShowObjectStatus("Depth 18\"");
                EXPECT_STREQ(control.mainWindow->statusBar1.caption,
                             DragDropHandler::kNotFetchedText);
            }
            target.DragLeave();
            held.Release();
            break;
        }
    }
    platform::SetKeyState(platform::VK_LBUTTON, false);
    ASSERT_TRUE(LiveControl::PumpUntil([&] {
        return DownloadableObject::RunningDownloads() == 0 && !target.IsFetching();
    }));
    // Whatever comes late is taken (or let go) by then.
    EXPECT_TRUE(live.WaitForPasses(2));
    EXPECT_EQ(target.GetCommand(), nullptr);
    const std::vector<Model*> placed = PlacedModels(control);
    if (c.placed) {
        ASSERT_EQ(placed.size(), 1u) << "the chair was not placed";
        EXPECT_EQ(std::string(placed[0]->GetURL()), content.Domain() + "3d/box.3c_");
        EXPECT_TRUE(placed[0]->IsSelected());
        EXPECT_EQ(UndoEntries(control), entriesBefore + 3) << "one undo group for the drop";
    } else {
        EXPECT_TRUE(placed.empty()) << "a chair was placed";
        EXPECT_EQ(UndoEntries(control), entriesBefore);
    }
    EXPECT_STREQ(control.mainWindow->helpWindow.caption, "");
    DragDropHandler::SetFetchLimit(limit);
    control.CancelAndJoinWorkers();
}

// The item's description has come and its model stands in the view, but the server holds
// the model's geometry: a drag that leaves the view then comes back at once and takes the
// model away, and the geometry that comes later builds nothing.
TEST(CatalogueDropNetTest, ADragLeavingWhileItsGeometryIsHeldComesBackAtOnce) {
    ContentServer content;
    ASSERT_TRUE(content.Start());
    GeometryFile box;
    box.ClosedBox({-10, 0, -10}, {20, 20, 20}).PartEnd().End();
    HeldServer held("/3d/held.3c_",
                    content.Cabinet("held.geo", std::string(box.bytes.begin(), box.bytes.end())));
    KeyDataList chair;
    chair.AddSublist("Model")->AddString("URLwithoutDomain", "3d/held.3c_");
    held.Serve("/chair.3c_", content.TreeCabinet(chair));
    ASSERT_TRUE(held.Start());
    LiveControl live;
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    DragDropHandler& target = *control.mainWindow->dropTarget;
    int x = 30, y = 40;
    control.mainWindow->ClientToScreen(x, y);

    auto link = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
    link->SetText("x?" + held.Domain() + "chair.3c_?");
    platform::SetKeyState(platform::VK_LBUTTON, true);
    uint32_t effect = platform::DROPEFFECT_COPY;
    target.DragEnter(link.Get(), platform::MK_LBUTTON, {x, y}, &effect);
    ASSERT_TRUE(WaitForDragFetch(target));
    ASSERT_TRUE(held.WaitUntilAsked(1)) << "the geometry was not asked for";
    ASSERT_EQ(PlacedModels(control).size(), 1u) << "the chair does not stand in the view";
    EXPECT_TRUE(held.ComesBack([&] { target.DragLeave(); }))
        << "the leave waited for the geometry with the window stopped";
    platform::SetKeyState(platform::VK_LBUTTON, false);
    EXPECT_TRUE(PlacedModels(control).empty());
    held.Release();
    ASSERT_TRUE(DownloadsEnded());
    EXPECT_TRUE(live.WaitForPasses(2)) << "the views stopped drawing";
    EXPECT_TRUE(PlacedModels(control).empty()) << "the geometry that came late built a chair";
}

INSTANTIATE_TEST_SUITE_P(WhatThePersonDoes, HeldItemNetTest, ::testing::ValuesIn(kHeldCases),
                         [](const ::testing::TestParamInfo<HeldCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
