#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "building/Wall.h"
#include "control/Duzazododiza.h"
#include "control/dialogs/Dialog.h"
#include "control/dialogs/SlabCoveringPropertyDialog.h"
#include "interaction/MouseHandler.h"
#include "interaction/TraceImageModel.h"
#include "platform/DialogBox.h"
#include "platform/FileDialog.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/Window.h"
#include "render/Window.h"
#include "support/LiveControl.h"
#include "support/PlanStreams.h"
#include "support/TraceLogTail.h"

namespace {

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Pumps for a while, whatever happens.
void PumpFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    LiveControl::PumpUntil([&] { return std::chrono::steady_clock::now() > end; });
}

// The main view's width and height.
std::pair<uint32_t, uint32_t> ViewSize(CDuzazododiza& control) {
    control.LockRender();
    const std::pair<uint32_t, uint32_t> size{control.mainWindow->width, control.mainWindow->height};
    control.UnlockRender();
    return size;
}

// Fires the auto-save timer soon; true once it has re-armed itself at the user's
// interval (it wrote what it had to, or found nothing to write).
bool FireAutoSave(LiveControl& live) {
    const uint32_t interval =
        60000u * static_cast<uint32_t>(live.control->globalState.AutoSaveMinutes());
    platform::SetTimer(live.window, CDuzazododiza::kAutoSaveTimer, 10);
    return LiveControl::PumpUntil([&] {
        return platform::GetTimerPeriod(live.window, CDuzazododiza::kAutoSaveTimer) == interval;
    });
}

// A wall drawn in the Blueprint with the wall tool: pressed, dragged in steps and let go,
// then the selection mode. Its middle is at (160, 120).
void DrawWall(LiveControl& live) {
    live.control->HandleCommand(302);  // Blueprint
    live.control->HandleCommand(401);  // Draw Wall
    ASSERT_TRUE(live.WaitForPasses(2));
    live.Mouse(platform::WM_MOUSEMOVE, 60, 120);
    live.Mouse(platform::WM_LBUTTONDOWN, 60, 120, platform::MK_LBUTTON);
    for (int i = 1; i <= 12; ++i)
        live.Mouse(platform::WM_MOUSEMOVE, 60 + 200 * i / 12, 120, platform::MK_LBUTTON);
    live.Mouse(platform::WM_LBUTTONUP, 260, 120);
    live.control->SwitchToSelectionMode();
}

// A right click on the wall choosing "Properties"; the dialog is played by `play`.
void WallProperties(LiveControl& live, const std::function<void(platform::DialogBox&)>& play) {
    platform::SetMenuChooser(
        [](const platform::Menu&) { return MouseHandler::kPropertiesCommand; });
    Dialog::SetModalRunner([&](Dialog& dialog) {
        play(*dialog.Window());
        return 0;
    });
    live.Mouse(platform::WM_MOUSEMOVE, 160, 120);
    live.Mouse(platform::WM_RBUTTONDOWN, 160, 120, platform::MK_RBUTTON);
    live.Mouse(platform::WM_RBUTTONUP, 160, 120);
    platform::SetMenuChooser(nullptr);
    Dialog::SetModalRunner(nullptr);
}

// A plan file's whole stream, without the name of its plan that an auto-saved one holds.
std::vector<std::string> Recovered(const std::string& file) {
    std::vector<std::string> lines;
    for (const std::string& line : plan_streams::WholePlan(file))
        if (line.rfind(std::string("/") + kAutoSavedPlanElement + "/", 0) != 0)
            lines.push_back(line);
    return lines;
}

// The plan's whole stream as the auto-save writes it now (nothing renamed or removed).
std::vector<std::string> SavedNow(LiveControl& live) {
    char path[BaseControl::kPathSize];
    std::snprintf(path, sizeof path, "%scheck.kvp", live.TemporaryFolder().c_str());
    EXPECT_TRUE(live.control->WriteSceneGraphFile(path, sizeof path, true));
    return Recovered(path);
}
// A new size of the control's window reaches the main view once the frame is let go,
// and the resize timer stops after doing so.
TEST(ControlTimersGlTest, ResizeReachesTheViewWhenTheButtonIsUpAndThenStops) {
    LiveControl live(64, 48);
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    ASSERT_EQ(ViewSize(control), std::make_pair(64u, 48u));

    // The frame is still being dragged: the resize waits.
    platform::SetKeyState(platform::VK_LBUTTON, true);
    ASSERT_TRUE(platform::SetClientSize(live.window, 80, 60));
    PumpFor(120);
    EXPECT_EQ(ViewSize(control), std::make_pair(64u, 48u));
    EXPECT_EQ(platform::GetTimerPeriod(live.window, MouseHandler::kResizeTimer), 20u);

    platform::SetKeyState(platform::VK_LBUTTON, false);
    ASSERT_TRUE(LiveControl::PumpUntil([&] { return ViewSize(control).first == 80u; }));
    EXPECT_EQ(ViewSize(control), std::make_pair(80u, 60u));
    EXPECT_EQ(platform::GetTimerPeriod(live.window, MouseHandler::kResizeTimer), 0u);
    PumpFor(60);
    EXPECT_EQ(platform::GetTimerPeriod(live.window, MouseHandler::kResizeTimer), 0u);
}

// The auto-save timer writes the recovery plan while the plan has changes, and only
// then; the plan written opens again, and the timer goes on at the user's interval.
TEST(ControlTimersGlTest, AutoSaveWritesARecoveryPlanOnlyForAChangedPlan) {
    LiveControl live;
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    const std::string path = live.TemporaryFolder() + "restore.kvp";
    const uint32_t interval = 60000u * static_cast<uint32_t>(control.globalState.AutoSaveMinutes());
    ASSERT_TRUE(control.globalState.GetBoolean(20)) << "auto-save is on by default";
    // Fires the auto-save timer soon and waits until it has re-armed itself.
    auto fire = [&] {
        platform::SetTimer(live.window, CDuzazododiza::kAutoSaveTimer, 10);
        return LiveControl::PumpUntil([&] {
            return platform::GetTimerPeriod(live.window, CDuzazododiza::kAutoSaveTimer) == interval;
        });
    };

    control.LockRender();
    control.globalState.SetBoolean(0, false);
    control.UnlockRender();
    ASSERT_TRUE(fire());
    EXPECT_FALSE(FileExists(path)) << "nothing to recover from an unchanged plan";

    control.mainWindow->SetTraceImage("http://127.0.0.1/plans/ground-floor.jpg");
    control.LockRender();
    control.globalState.SetDouble(15, 33.0);  // the plan's north
    control.globalState.SetBoolean(0, true);
    control.UnlockRender();
    ASSERT_TRUE(fire());
    ASSERT_TRUE(FileExists(path));
    // Written beside and renamed into place: nothing half-written is left.
    EXPECT_FALSE(FileExists(live.TemporaryFolder() + "restore.kvu"));
    EXPECT_FALSE(FileExists(path + ".saving"));
    EXPECT_TRUE(control.globalState.GetBoolean(0)) << "a recovery copy is not a save";

    // The recovery plan opens with what was there.
    control.LockRender();
    control.globalState.SetDouble(15, 0.0);
    delete control.mainWindow->traceImage;
    control.mainWindow->traceImage = nullptr;
    control.UnlockRender();
    control.LoadPlanFile(path.c_str(), false);
    control.LockRender();
    EXPECT_EQ(control.globalState.GetDouble(15), 33.0);
    ASSERT_NE(control.mainWindow->traceImage, nullptr);
    EXPECT_STREQ(control.mainWindow->traceImage->GetImageURL(),
                 "http://127.0.0.1/plans/ground-floor.jpg");
    control.UnlockRender();
}

// An edit under way is not written into the recovery plan half done: with a wall's
// stroke pressed and not yet released, the auto-save waits, and writes once it is over.
TEST(ControlTimersGlTest, AutoSaveWaitsForAWallBeingDrawnToBeReleased) {
    LiveControl live(96, 72);
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    const std::string path = live.TemporaryFolder() + "restore.kvp";
    const uint32_t interval = 60000u * static_cast<uint32_t>(control.globalState.AutoSaveMinutes());
    control.HandleCommand(401);  // Draw Wall, as its menu item sends it
    live.Mouse(platform::WM_MOUSEMOVE, 49, 47);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    live.Mouse(platform::WM_LBUTTONDOWN, 49, 47);
    live.Mouse(platform::WM_MOUSEMOVE, 56, 40);
    live.Mouse(platform::WM_MOUSEMOVE, 63, 32);
    ASSERT_GT(control.GetUndoList().GroupDepth(), 0) << "the press began the wall's edit";
    control.LockRender();
    control.globalState.SetBoolean(0, true);
    control.UnlockRender();

    platform::SetTimer(live.window, CDuzazododiza::kAutoSaveTimer, 10);
    ASSERT_TRUE(LiveControl::PumpUntil([&] {
        return platform::GetTimerPeriod(live.window, CDuzazododiza::kAutoSaveTimer) ==
               MouseHandler::kAutoSaveRetryMs;
    }));
    EXPECT_FALSE(FileExists(path)) << "a wall half drawn was written";

    platform::SetKeyState(platform::VK_LBUTTON, false);
    live.Mouse(platform::WM_LBUTTONUP, 63, 32);
    EXPECT_EQ(control.GetUndoList().GroupDepth(), 0);
    ASSERT_TRUE(LiveControl::PumpUntil([&] { return FileExists(path); }));
    ASSERT_TRUE(LiveControl::PumpUntil([&] {
        return platform::GetTimerPeriod(live.window, CDuzazododiza::kAutoSaveTimer) == interval;
    }));
}

// Every change the person makes reaches the recovery plan within the auto-save's
// interval, whatever is left open: a wall's thickness set in its Properties or an undo
// after a save (neither a press in an editor), and a Properties dialog still open over an
// earlier change (its undo group open). The recovery plan is the whole plan as it stands.
TEST(ControlTimersGlTest, AutoSaveKeepsEveryChangeWhateverIsLeftOpen) {
    const struct {
        const char* name;
        bool savedFirst;
        std::function<void(LiveControl&, const std::string& restore)> change;
    } cases[] = {
        {"thickness set in Properties after a save", true,
         [](LiveControl& live, const std::string&) {
             WallProperties(live, [](platform::DialogBox& box) {
                 box.Type(285, "14");
                 box.PressEnter();
             });
         }},
        {"an undo after a save", true,
         [](LiveControl& live, const std::string&) { live.control->HandleCommand(200); }},
        {"Properties left open", false,
         [](LiveControl& live, const std::string& restore) {
             WallProperties(live, [&](platform::DialogBox& box) {
                 EXPECT_GT(live.control->GetUndoList().GroupDepth(), 0);
                 EXPECT_TRUE(FireAutoSave(live));
                 EXPECT_TRUE(FileExists(restore)) << "not written while the dialog was open";
                 box.PressEscape();
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveControl live(320, 240);
        ASSERT_TRUE(live.PumpUntilRunning());
        CDuzazododiza& control = *live.control;
        const std::string restore = live.TemporaryFolder() + "restore.kvp";
        DrawWall(live);
        if (c.savedFirst) {
            const std::string plan = live.TemporaryFolder() + "house.kvp";
            platform::SetFileDialogResponder(
                [&](const platform::FileDialogRequest&, std::string* chosen) {
                    *chosen = plan;
                    return true;
                });
            control.HandleCommand(130);  // File > Save
            platform::SetFileDialogResponder(nullptr);
            ASSERT_STREQ(control.planName, plan.c_str());
            ASSERT_FALSE(control.globalState.GetBoolean(0));
        }
        c.change(live, restore);
        ASSERT_EQ(control.GetUndoList().GroupDepth(), 0);
        ASSERT_TRUE(FireAutoSave(live));
        if (!FileExists(restore)) {
            ADD_FAILURE() << "no recovery plan";
            continue;
        }
        EXPECT_TRUE(control.globalState.GetBoolean(0)) << "the question at the end would not ask";
        const std::vector<std::string> recovered = Recovered(restore);
        ASSERT_FALSE(recovered.empty()) << "the recovery plan is not whole";
        EXPECT_EQ(recovered, SavedNow(live));
    }
}

// A drag puts the auto-save off only a few times: with the button held on, the recovery
// plan is written after that, each put-off said in the trace, and it opens whole, the
// wall being drawn in it.
TEST(ControlTimersGlTest, AutoSaveWaitsForAHeldButtonOnlyAFewTimes) {
    LiveControl live(96, 72);
    ASSERT_TRUE(live.PumpUntilRunning());
    CDuzazododiza& control = *live.control;
    const std::string restore = live.TemporaryFolder() + "restore.kvp";
    control.HandleCommand(401);  // Draw Wall
    live.Mouse(platform::WM_MOUSEMOVE, 49, 47);
    platform::SetKeyState(platform::VK_LBUTTON, true);
    live.Mouse(platform::WM_LBUTTONDOWN, 49, 47);
    live.Mouse(platform::WM_MOUSEMOVE, 56, 40);
    live.Mouse(platform::WM_MOUSEMOVE, 63, 32);
    ASSERT_GT(control.GetUndoList().GroupDepth(), 0) << "the press began the wall's edit";
    ASSERT_TRUE(control.globalState.GetBoolean(0));

    TraceLogTail trace;
    // Each retry is brought forward: the test does not wait two seconds for each.
    int putOffs = 0;
    platform::SetTimer(live.window, CDuzazododiza::kAutoSaveTimer, 10);
    ASSERT_TRUE(LiveControl::PumpUntil([&] {
        if (platform::GetTimerPeriod(live.window, CDuzazododiza::kAutoSaveTimer) ==
            MouseHandler::kAutoSaveRetryMs) {
            EXPECT_FALSE(FileExists(restore))
                << "written with the button held, put-off " << putOffs;
            ++putOffs;
            platform::SetTimer(live.window, CDuzazododiza::kAutoSaveTimer, 10);
        }
        return FileExists(restore);
    }));
    EXPECT_EQ(putOffs, MouseHandler::kAutoSaveMaxPutOffs);
    const std::string said = trace.Text();
    for (int i = 1; i <= MouseHandler::kAutoSaveMaxPutOffs; ++i)
        EXPECT_NE(said.find("Auto save put off (" + std::to_string(i) + " of 5)"),
                  std::string::npos)
            << i;
    EXPECT_NE(said.find("Auto save with a mouse button still held"), std::string::npos);

    platform::SetKeyState(platform::VK_LBUTTON, false);
    live.Mouse(platform::WM_LBUTTONUP, 63, 32);
    KeyDataList plan;
    ASSERT_TRUE(plan_streams::ReadPlan(restore, plan)) << "the recovery plan is not whole";
    // Opened as a recovery opens it: into an empty scene.
    control.ClearScene();
    control.LoadPlanFile(restore.c_str(), false);
    int walls = 0;
    control.LockRender();
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        if (dynamic_cast<Wall*>(node)) ++walls;
    control.UnlockRender();
    EXPECT_EQ(walls, 1);
}

}  // namespace
