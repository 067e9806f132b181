#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "building/Wall.h"
#include "control/RenderLockScope.h"
#include "foundation/Cabinet.h"
#include "foundation/DownloadableObject.h"
#include "foundation/KeyDataList.h"
#include "model/Model.h"
#include "render/LightSource.h"
#include "render/Sky.h"
#include "platform/Automation.h"
#include "platform/MessageBox.h"
#include "support/HeldServer.h"
#include "support/HostKeys.h"
#include "support/LiveControl.h"
#include "support/PlanStreamCompare.h"
#include "support/TempFolder.h"

// What a page or a menu asks of the content server while the editor runs: a plan of the
// page, the wizard's answers for a house, the bill of materials sent, the user's status.
// The server holds its answer for as long as the test wants, as a hung or far server does.
namespace held_answer_net_test {
namespace {

// The scene's walls, or its free-standing models (lights and the sky left out).
int Walls(BaseControl& control) {
    RenderLockScope hold(control);
    int count = 0;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        count += dynamic_cast<Wall*>(node) ? 1 : 0;
    return count;
}

int Models(BaseControl& control) {
    RenderLockScope hold(control);
    int count = 0;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext()) {
        auto* model = dynamic_cast<Model*>(node);
        count += model && model->GetTypeMask() == TypeMask::kModelObject ? 1 : 0;
    }
    return count;
}

// Two boxes 10 across, at x 0 and 70, put in the scene.
void AddTwoBoxes(BaseControl& control) {
    for (double x : {0.0, 70.0}) {
        auto* model = new Model;
        KeyDataList box;
        Vector(0, 0, 0).WriteChild(box, "BoundingBoxMin");
        Vector(10, 10, 10).WriteChild(box, "BoundingBoxMax");
        model->ReadKeyData(box);
        model->SetPosition(Vector(x, 0, 0));
        RenderLockScope hold(control);
        control.scene.Append(model);
    }
}

// A plan of two boxes, as the editor saves it; the scene is empty again afterwards.
std::string TwoBoxPlan(LiveControl& live) {
    CDuzazododiza& control = *live.control;
    AddTwoBoxes(control);
    char path[BaseControl::kPathSize];
    std::snprintf(path, sizeof path, "%sweb.kvp", live.TemporaryFolder().c_str());
    EXPECT_TRUE(control.WriteSceneGraphFile(path, sizeof path, false));
    RenderLockScope hold(control);
    control.ClearScene();
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The wizard's answers for a square house with a gable roof whose walls are of the
// catalogue material `wallMaterial` (a path on the content server).
std::string SquareHouse(const char* wallMaterial) {
    return std::string("<planXML><shapeData><shape type='square'><width value='300'/>"
                       "<height value='200'/></shape></shapeData><roofStyle value='gable'/>"
                       "<wallIntTex value='") +
           wallMaterial + "'/></planXML>";
}

constexpr char kBrickPath[] = "textures/wizard/brick.3c_";

// A catalogue description packed as the server serves it.
std::string Packed(const KeyDataList& tree) {
    TempFolder folder;
    const std::string member = folder.Path() + "item.bin";
    const std::string cabinet = folder.Path() + "item.3c_";
    FILE* out = std::fopen(member.c_str(), "wb");
    if (!out) return {};
    tree.WriteBinary(out);
    std::fclose(out);
    const char* files[] = {member.c_str()};
    if (!CreateCabinet(1, files, cabinet.c_str())) return {};
    std::ifstream file(cabinet, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A catalogue material of one colour, packed as the server serves it.
std::string Brick(LiveControl&) {
    KeyDataList brick;
    KeyDataList* colour = brick.AddSublist("Material")->AddSublist("Color");
    colour->AddDouble("Red", 0.7);
    colour->AddDouble("Green", 0.2);
    colour->AddDouble("Blue", 0.1);
    return Packed(brick);
}

// A light of the kind ("Directional" for the sun, "Positional" for a spot light).
std::string Light(const char* kind) {
    KeyDataList tree;
    KeyDataList* light = tree.AddSublist("LightSource");
    light->AddString("Name", kind);
    Vector(1, -1, 1).WriteChild(*light->AddSublist(kind), "Direction");
    return Packed(tree);
}

// The lights of the scene.
int Lights(BaseControl& control) {
    RenderLockScope hold(control);
    int count = 0;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        count += dynamic_cast<LightSource*>(node) ? 1 : 0;
    return count;
}

void OpenNewPlan(CDuzazododiza& c, const std::string&) {
    c.OpenNewPlan();
}

// The house's walls, floors and roofs as a saved plan holds them, the names the editor
// numbers its objects by aside.
std::vector<std::string> House(LiveControl& live, const char* name) {
    std::vector<std::string> house = plan_stream::Elements(
        plan_stream::Save(*live.control, live.TemporaryFolder() + name), {"Wall", "Floor", "RoofGroup"});
    std::erase_if(house, [](const std::string& value) {
        return value.find("/ObjectInformation/name=") != std::string::npos;
    });
    return house;
}

struct Asked {
    const char* name;
    // The address the server holds, and what it answers there in the end.
    const char* path;
    std::function<std::string(LiveControl&)> answer;
    // What the page or the menu does, on the window's thread (`domain`: the server's).
    std::function<void(CDuzazododiza&, const std::string& domain)> ask;
    // Once the answer has come: what it brought has been done.
    std::function<bool(CDuzazododiza&)> done;
    // What else the server serves (at once), before it starts.
    std::function<void(HeldServer&)> serve = nullptr;
    // Once done: what it brought is what it brings with nothing held.
    std::function<void(LiveControl&, const std::string& domain)> compare = nullptr;
};

void PrintTo(const Asked& asked, std::ostream* out) {
    *out << asked.name;
}

const Asked kAsked[] = {
    {"WebPlan", "/plans/web.kvp", TwoBoxPlan,
     [](CDuzazododiza& c, const std::string& domain) {
         platform::ScopedBstr address((domain + "plans/web.kvp").c_str());
         c.LoadWebPlan(address.Get());
     },
     [](CDuzazododiza& c) { return !c.webPlanLoading && Models(c) == 2; }},
    {"WizardsHouse", "/wizard/square.xml",
     [](LiveControl&) {
         return std::string(
             "<planXML><shapeData><shape type='square'><width value='300'/>"
             "<height value='200'/></shape></shapeData><roofStyle value='gable'/></planXML>");
     },
     [](CDuzazododiza& c, const std::string& domain) {
         platform::ScopedBstr address((domain + "wizard/square.xml").c_str());
         c.OpenXMLTemplate(address.Get());
     },
     [](CDuzazododiza& c) { return Walls(c) == 4 && c.IsRunning(); }},
    // The answers come at once; the material of the house's walls is held.
    {"WizardsHouseBuild", "/textures/wizard/brick.3c_", Brick,
     [](CDuzazododiza& c, const std::string& domain) {
         platform::ScopedBstr address((domain + "wizard/brick.xml").c_str());
         c.OpenXMLTemplate(address.Get());
     },
     [](CDuzazododiza& c) {
         return Walls(c) == 4 && c.IsRunning() && DownloadableObject::RunningDownloads() == 0;
     },
     [](HeldServer& server) { server.Serve("/wizard/brick.xml", SquareHouse(kBrickPath)); },
     [](LiveControl& live, const std::string& domain) {
         const std::vector<std::string> built = House(live, "held.kvp");
         // Built again, the material at hand now.
         platform::ScopedBstr address((domain + "wizard/brick.xml").c_str());
         live.control->OpenXMLTemplate(address.Get());
         ASSERT_TRUE(LiveControl::PumpUntil([&] {
             return live.control->IsRunning() && DownloadableObject::RunningDownloads() == 0;
         }));
         const std::vector<std::string> atHand = House(live, "at-hand.kvp");
         ASSERT_FALSE(atHand.empty());
         bool brick = false;
         for (const std::string& value : atHand)
             brick = brick || (value.rfind("/Wall/", 0) == 0 &&
                               value.find("/Material/Color/Red=0.7") != std::string::npos);
         EXPECT_TRUE(brick) << "the walls are not of their material";
         plan_stream::ExpectSame(built, atHand);
     }},
    {"BillOfMaterials", "/kvrQueryEntrance.aspx", [](LiveControl&) { return std::string("ok"); },
     [](CDuzazododiza& c, const std::string&) { c.PostPlanXML(); },
     [](CDuzazododiza&) { return true; }},
    // File > New, what a new plan starts with not in the download cache: the sun, the
    // default spot light, the sky (the server has none of the others).
    {"NewPlansSun", "/plansys/gsun/sun.3c_", [](LiveControl&) { return Light("Directional"); },
     OpenNewPlan, [](CDuzazododiza& c) { return c.IsRunning() && Lights(c) == 1; }},
    {"NewPlansSpotLight", "/3d/compressedfileformat/defaultspotlight.3c_",
     [](LiveControl&) { return Light("Positional"); }, OpenNewPlan,
     [](CDuzazododiza& c) { return c.IsRunning() && Lights(c) == 1; }},
    {"NewPlansSky", "/plansys/defaultSky/cumulus.3c_",
     [](LiveControl&) {
         KeyDataList sky;
         sky.AddSublist("Model")->AddString("URLwithoutDomain", "3d/dome.3c_");
         return Packed(sky);
     },
     OpenNewPlan,
     [](CDuzazododiza& c) {
         RenderLockScope hold(c);
         return c.IsRunning() && c.sky &&
                std::string(c.sky->GetURL()).find("/3d/dome.3c_") != std::string::npos;
     }},
    // Asked as the control's window is made on a system of several screens.
    {"UserStatus", "/GetUserStatus.aspx", [](LiveControl&) { return std::string("ok"); },
     [](CDuzazododiza& c, const std::string&) { c.QueryUserStatus(); },
     [](CDuzazododiza&) { return true; }},
};

class HeldAnswerNetTest : public ::testing::TestWithParam<Asked> {};

// While the server holds its answer, the views go on drawing and the window answers a
// message (whether what was asked waits for the answer as a modal step or goes on
// without it); once the answer comes, what it brought is done.
TEST_P(HeldAnswerNetTest, TheWindowGoesOnWhileTheServerHoldsItsAnswer) {
    const Asked& asked = GetParam();
    platform::SetMessageBoxResponder(
        [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::No; });
    LiveControl live;
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    HeldServer held(asked.path, asked.answer(live));
    if (asked.serve) asked.serve(held);
    ASSERT_TRUE(held.Start());
    platform::ScopedBstr domain(held.Domain().c_str());
    control.SetDomain(domain.Get());

    // Once the server has been asked: a message to the window, and frames of the views,
    // each waited for at most 10 s; then the answer is let go.
    std::atomic<bool> handled{false};
    std::atomic<bool> answered{false};
    std::atomic<bool> watched{false};
    std::function<void()> note = [&] { handled = true; };
    std::thread watch([&] {
        if (held.WaitUntilAsked(1)) {
            const uint64_t frames = control.mainFramesPresented;
            platform::PostMessage(live.window, CDuzazododiza::kMsgCallOnWindowThread, 0,
                                  reinterpret_cast<platform::LParam>(&note));
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < end &&
                   !(handled && control.mainFramesPresented > frames + 1)) {
                control.NoteViewChange();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            answered = handled && control.mainFramesPresented > frames + 1;
        }
        held.Release();
        watched = true;
    });
    asked.ask(control, held.Domain());
    const bool done = LiveControl::PumpUntil([&] { return watched && asked.done(control); });
    watch.join();
    EXPECT_GE(held.Asked(), 1) << "the server was not asked";
    EXPECT_TRUE(answered) << "the window stopped while the server held its answer";
    EXPECT_TRUE(done) << "what the answer brought was not done";
    if (done && asked.compare) asked.compare(live, held.Domain());
    control.CancelAndJoinWorkers();
    platform::SetMessageBoxResponder(nullptr);
}

INSTANTIATE_TEST_SUITE_P(PagesAndMenus, HeldAnswerNetTest, ::testing::ValuesIn(kAsked),
                         [](const ::testing::TestParamInfo<Asked>& info) {
                             return std::string(info.param.name);
                         });

// The stages of the wait for a wizard's house, each named by what the server holds then:
// the answers, the material of the house's walls, the new plan's sky.
struct HouseStage {
    const char* name;
    const char* path;
};

void PrintTo(const HouseStage& stage, std::ostream* out) {
    *out << stage.name;
}

constexpr char kStageAnswers[] = "/wizard/stage.xml";
const HouseStage kHouseStages[] = {
    {"Answers", kStageAnswers},
    {"Materials", "/textures/wizard/brick.3c_"},
    {"NewPlansSky", "/plansys/defaultSky/cumulus.3c_"},
};

class HeldHouseNetTest : public ::testing::TestWithParam<HouseStage> {
protected:
    void SetUp() override {
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::No; });
        ASSERT_TRUE(live_.PumpUntilRunning());
        const std::string stage = GetParam().path;
        const std::string answers = SquareHouse(kBrickPath);
        held_ = std::make_unique<HeldServer>(
            stage, stage == kStageAnswers ? answers : stage.find("brick") != std::string::npos
                                                          ? Brick(live_)
                                                          : std::string("not a sky"));
        if (stage != kStageAnswers) held_->Serve(kStageAnswers, answers);
        if (stage.find("brick") == std::string::npos)
            held_->Serve("/textures/wizard/brick.3c_", Brick(live_));
        ASSERT_TRUE(held_->Start());
        platform::ScopedBstr domain(held_->Domain().c_str());
        control().SetDomain(domain.Get());
    }
    void TearDown() override {
        held_->Release();
        control().CancelAndJoinWorkers();
        platform::SetMessageBoxResponder(nullptr);
    }
    CDuzazododiza& control() { return *live_.control; }
    // Asks for the house, as the directory's button does, and waits until the server
    // holds what this stage waits for.
    bool AskForTheHouse() {
        platform::ScopedBstr address((held_->Domain() + (kStageAnswers + 1)).c_str());
        // The page's call comes back at once, whatever the server holds.
        const bool back = held_->ComesBack([&] { control().OpenXMLTemplate(address.Get()); });
        EXPECT_TRUE(back) << "asking for the house waited for the server";
        return back && held_->WaitUntilAsked(1);
    }
    // The plan as it stands, without touching its name or its changed mark.
    std::vector<std::string> Plan(const char* name) {
        char path[BaseControl::kPathSize];
        std::snprintf(path, sizeof path, "%s%s", live_.TemporaryFolder().c_str(), name);
        EXPECT_TRUE(control().WriteSceneGraphFile(path, sizeof path, true));
        return plan_stream::Elements(path, {"Model", "Wall", "Floor", "RoofGroup", "LightSource"});
    }

    LiveControl live_;
    std::unique_ptr<HeldServer> held_;
};

// Esc on the wait screen gives the house up at every stage of the wait, while the server
// still holds what that stage waits for: the plan stays as it was, changed and with its
// step to undo, and the house does not come once the server answers.
TEST_P(HeldHouseNetTest, EscapeGivesTheHouseUpAndLeavesThePlanAsItWas) {
    // A person's plan: two boxes, and a copy of one made since (a step to undo).
    AddTwoBoxes(control());
    {
        RenderLockScope hold(control());
        for (LinkedListObject* node = control().scene.GetHead(); node; node = node->GetNext())
            if (auto* model = dynamic_cast<Model*>(node); model && !dynamic_cast<LightSource*>(model)) {
                model->SetSelected(true);
                break;
            }
    }
    control().Duplicate();
    ASSERT_EQ(Models(control()), 3);
    ASSERT_TRUE(control().globalState.GetBoolean(0));
    const uint32_t steps = control().GetUndoList().UndoEntries().GetCount();
    const std::vector<std::string> before = Plan("before.kvp");

    ASSERT_TRUE(AskForTheHouse());
    EXPECT_FALSE(control().IsRunning()) << "no wait screen";
    EXPECT_TRUE(PressHostKey(control(), platform::VK_ESCAPE));
    // The server still holds its answer.
    EXPECT_TRUE(LiveControl::PumpUntil([&] { return control().IsRunning(); }))
        << "Esc did not end the wait";
    // The wait screen goes once the house is given up: nothing of it comes later.
    held_->Release();
    EXPECT_EQ(Walls(control()), 0) << "the house was built";
    plan_stream::ExpectSame(Plan("after.kvp"), before);
    EXPECT_TRUE(control().globalState.GetBoolean(0)) << "the plan lost its changed mark";
    EXPECT_EQ(control().GetUndoList().UndoEntries().GetCount(), steps);
    control().Undo();
    EXPECT_EQ(Models(control()), 2) << "the copy is not undone";
    // The next house is built as asked.
    ASSERT_TRUE(AskForTheHouse());
    EXPECT_TRUE(LiveControl::PumpUntil([&] { return Walls(control()) == 4 && control().IsRunning(); }))
        << "a house asked for after the Esc is not built";
}

// The control's end, while the server holds what a stage waits for, comes within a few
// seconds.
TEST_P(HeldHouseNetTest, ClosingWhileTheServerHoldsEndsWithinSeconds) {
    ASSERT_TRUE(AskForTheHouse());
    const auto began = std::chrono::steady_clock::now();
    platform::SendMessage(live_.window, platform::WM_CLOSE, 0, 0);
    platform::DestroyWindow(live_.window);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LT(seconds, 5.0) << "the end waited for the server";
}

INSTANTIATE_TEST_SUITE_P(Stages, HeldHouseNetTest, ::testing::ValuesIn(kHouseStages),
                         [](const ::testing::TestParamInfo<HouseStage>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace held_answer_net_test
