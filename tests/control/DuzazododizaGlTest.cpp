#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/Defaults.h"
#include "control/Duzazododiza.h"
#include "control/PlanFiles.h"
#include "control/RenderLockScope.h"
#include "control/WebPopup.h"
#include "control/dialogs/NewDialog.h"
#include "foundation/Cabinet.h"
#include "foundation/KeyDataList.h"
#include "foundation/Registry.h"
#include "interaction/KivoraDropCommand.h"
#include "model/Model.h"
#include "platform/Automation.h"
#include "platform/DialogBox.h"
#include "platform/DragDrop.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/RegistryStore.h"
#include "platform/UrlDownload.h"
#include "platform/Window.h"
#include "render/Bitmap.h"
#include "render/LightSource.h"
#include "render/Material.h"
#include "render/OffScreenWindow.h"
#include "render/Sky.h"
#include "render/Window.h"
#include "support/ContentServer.h"
#include "support/HeldServer.h"
#include "support/HostKeys.h"
#include "support/LocalHttpServer.h"
#include "support/PlanStreams.h"
#include "support/Pump.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"
#include "support/TraceLogTail.h"

// This file's helpers keep to a namespace of their own: the test files of a program
// are compiled together.
namespace duzazododiza_gl_test {
namespace {

// The control with the opening of plan files recorded (and done, when told).
class RecordingControl : public CDuzazododiza {
public:
    std::vector<std::string> opened;
    bool openForReal = false;

protected:
    bool OpenLocalPlan(const char* name) override {
        opened.push_back(name);
        return openForReal ? CDuzazododiza::OpenLocalPlan(name) : true;
    }
};

// Message boxes answered No and recorded, with the pointer shown while each was up.
class BoxRecorder {
public:
    BoxRecorder() {
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& box) {
            std::lock_guard<std::mutex> guard(mutex_);
            boxes_.push_back(box);
            cursors_.push_back(platform::GetCursor());
            return platform::MessageAnswer::No;
        });
    }
    ~BoxRecorder() { platform::SetMessageBoxResponder(nullptr); }
    std::vector<platform::MessageBoxRequest> Boxes() {
        std::lock_guard<std::mutex> guard(mutex_);
        return boxes_;
    }
    // The pointer while the first box of that caption was up.
    platform::Cursor CursorDuring(const std::string& caption) {
        std::lock_guard<std::mutex> guard(mutex_);
        for (size_t i = 0; i < boxes_.size(); ++i)
            if (boxes_[i].caption == caption) return cursors_[i];
        return {};
    }

private:
    std::mutex mutex_;
    std::vector<platform::MessageBoxRequest> boxes_;
    std::vector<platform::Cursor> cursors_;
};

double SessionOpen() {
    double value = -1.0;
    RegistryGetDouble("", "Session open", &value);
    return value;
}

bool FileExists(const std::string& path) {
    std::ifstream in(path);
    return in.good();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a run that did not end cleanly left in the temporary folder: an auto-saved plan
// holding nothing but its end.
void LeaveAutoSavedPlan(const std::string& folder) {
    const std::string stream = folder + "restore.kvu";
    FILE* file = std::fopen(stream.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputc(kPlanStreamEnd, file);
    std::fclose(file);
    const char* files[] = {stream.c_str()};
    ASSERT_TRUE(CreateCabinet(1, files, (folder + "restore.kvp").c_str()));
    std::remove(stream.c_str());
}


// One life of the control in a headless host window, made through the component layer
// with the content server pointed at a local server that has nothing.
class ControlLife {
public:
    // With a domain, the content comes from there instead.
    explicit ControlLife(const char* planName, const std::string& domain = std::string()) {
        server_.Start();
        // A person who has used the program before: slow frames in a sanitizer build bring
        // no offer of tips, a question the tests below would count.
        RegistrySetDouble("", "returnUser", 1.0);
        factory_ = CDuzazododiza::MakeFactory([] { return new RecordingControl; });
        platform::RegisterClassFactory(CDuzazododiza::kClassId, factory_.Get());
        platform::CreateInstance(CDuzazododiza::kClassId, &object_);
        control_ = dynamic_cast<RecordingControl*>(theControl());
        if (!object_ || !control_) return;
        std::snprintf(control_->contentDomain, sizeof control_->contentDomain, "%s",
                      domain.empty() ? ("http://" + server_.Address() + "/").c_str()
                                     : domain.c_str());
        std::snprintf(control_->planName, sizeof control_->planName, "%s", planName);

        platform::WindowCreateInfo host;
        host.width = 64;
        host.height = 48;
        host_ = platform::CreateWindow(host);
        object_->CreateObjectWindow(host_, 64, 48, &window_);
    }
    ~ControlLife() {
        object_.Reset();
        platform::DestroyWindow(host_);
        platform::RevokeClassFactory(CDuzazododiza::kClassId);
    }

    bool Started() const { return control_ && window_ != platform::kNoWindow; }
    std::string HostTitle() const { return platform::GetWindowText(host_); }
    // Through post-create: its last step arms the frame-rate timer.
    bool PumpThroughPostCreate() {
        return PumpUntil(
            [&] { return platform::GetTimerPeriod(window_, CDuzazododiza::kFrameRateTimer) != 0; });
    }
    // Until the control runs: post-create done, no load, the wait screen gone.
    bool PumpUntilRunning() {
        return PumpUntil([&] {
            RenderLockScope hold(*control_);
            return control_->IsRunning();
        });
    }
    // Ctrl and a letter, handed to the control by the host's accelerator path, as its
    // message loop hands a key press.
    void CtrlKey(char letter) { PressCtrlKey(*object_.Get(), letter, window_); }
    void Key(int key) { PressHostKey(*object_.Get(), key, window_); }
    // Fires the auto-save timer and pumps until it has armed itself again.
    bool AutoSave() {
        const uint32_t period = platform::GetTimerPeriod(window_, CDuzazododiza::kAutoSaveTimer);
        platform::SetTimer(window_, CDuzazododiza::kAutoSaveTimer, 1);
        return PumpUntil([&] {
            return platform::GetTimerPeriod(window_, CDuzazododiza::kAutoSaveTimer) == period;
        });
    }

    RecordingControl* control_ = nullptr;
    platform::WindowHandle window_ = platform::kNoWindow;

private:
    LocalHttpServer server_;
    platform::RefPtr<platform::IClassFactory> factory_;
    platform::RefPtr<platform::IWindowedObject> object_;
    platform::WindowHandle host_ = platform::kNoWindow;
};

// A person's own settings, program folder and temporary folder (where the auto-recovery
// file goes), with drops from pages allowed and the tip of the start turned off, for the
// questions about changes. Every message box is kept; the questions whether to save the
// changes (or to save before a new scene) get `answer`, every other box OK.
class ChangedPlanSession {
public:
    ChangedPlanSession() {
        EXPECT_TRUE(BaseControl::AllowDragDrop());
        SetTipsShownAtStartup(false);
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& box) {
            std::lock_guard<std::mutex> guard(mutex_);
            boxes_.push_back(box);
            return SavesTheChanges(box) || box.text == kBeforeNewScene
                       ? answer.load()
                       : platform::MessageAnswer::Ok;
        });
    }
    ~ChangedPlanSession() {
        platform::SetMessageBoxResponder(nullptr);
        platform::SetFileDialogResponder(nullptr);
    }
    ChangedPlanSession(const ChangedPlanSession&) = delete;
    ChangedPlanSession& operator=(const ChangedPlanSession&) = delete;

    static constexpr const char* kBeforeNewScene = "Save file before loading new scene?";
    static bool SavesTheChanges(const platform::MessageBoxRequest& box) {
        return box.text.rfind("Do you want to save the changes", 0) == 0;
    }
    // How many of the boxes so far `which` picks.
    int Count(const std::function<bool(const platform::MessageBoxRequest&)>& which) {
        std::lock_guard<std::mutex> guard(mutex_);
        int n = 0;
        for (const platform::MessageBoxRequest& box : boxes_) n += which(box) ? 1 : 0;
        return n;
    }
    // Whether the plan shown still holds changes kept nowhere else (`kept`): it is marked
    // changed, its auto-recovery file stays, and closing asks once (answered Cancel) and
    // does not close; or none of that.
    void ExpectChangesKept(ControlLife& life, bool kept) {
        CDuzazododiza& control = *life.control_;
        EXPECT_EQ(control.globalState.GetBoolean(0), kept) << "the changed mark";
        EXPECT_EQ(FileExists(restore), kept) << "the auto-recovery file";
        answer = platform::MessageAnswer::Cancel;
        const int asked = Count(SavesTheChanges);
        int32_t ready = CDuzazododiza::kCloseWithCancel;
        control.get_isReadyToClose(&ready);
        EXPECT_EQ(Count(SavesTheChanges) - asked, kept ? 1 : 0) << "closing asked that often";
        EXPECT_EQ(ready, kept ? 0 : 1);
    }

    ScopedRegistry registry;
    ScopedProgramFolder folder;
    TempFolder temp;
    ScopedEnv tmpdir{"TMPDIR", temp.Path()};
    const std::string restore = temp.Path() + "restore.kvp";
    const std::string saved = temp.Path() + "saved.kvp";
    // The answer to the questions about the changes (set before each is asked).
    std::atomic<platform::MessageAnswer> answer{platform::MessageAnswer::Cancel};

private:
    std::mutex mutex_;
    std::vector<platform::MessageBoxRequest> boxes_;
};

TEST(DuzazododizaGlTest, LifeOfTheControlWindow) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    TempFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.Path());
    BoxRecorder boxes;
    // A previous run that did not end through its window's destruction, and an
    // auto-save interval beyond the largest one; drops from pages are allowed already.
    RegistrySetDouble("", "Session open", 1.0);
    LeaveAutoSavedPlan(temp.Path());
    ASSERT_TRUE(BaseControl::AllowDragDrop());
    RegistrySetDouble("defaults\\global\\", "integer 7", 500.0);

    {
        TraceLogTail log;
        ControlLife life("UnTitled");
        ASSERT_TRUE(life.Started());
        ASSERT_TRUE(life.PumpThroughPostCreate());
        RecordingControl& control = *life.control_;
        EXPECT_TRUE(control.initialised);
        EXPECT_NE(control.mainWindow, nullptr);
        EXPECT_EQ(SessionOpen(), 1.0);
        EXPECT_EQ(platform::GetTimerPeriod(life.window_, CDuzazododiza::kAutoSaveTimer),
                  120u * 60000u);
        EXPECT_EQ(platform::GetTimerPeriod(life.window_, CDuzazododiza::kFrameRateTimer), 500u);
        EXPECT_EQ(control.globalState.GetInteger(2), 296);
        EXPECT_EQ(platform::GetProcessPriority(), platform::ProcessPriority::Idle);
        // The host's window names the new plan.
        EXPECT_EQ(life.HostTitle(), "Kivora -- Untitled");

        // The recovery question, answered No, asked once the start's busy pointer has
        // gone.
        const auto asked = boxes.Boxes();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].caption, "Warning");
        EXPECT_EQ(asked[0].buttons, platform::MessageButtons::YesNo);
        EXPECT_NE(asked[0].text.find("did not shut down properly"), std::string::npos);
        EXPECT_NE(boxes.CursorDuring("Warning"), platform::kWaitCursor);
        EXPECT_TRUE(control.opened.empty());

        // Timers reach the active window's mode: the field-of-view timer settles the
        // main view's field of view (changed as the editor changes it, under the render
        // lock: the running view reads it as it draws).
        {
            RenderLockScope hold(control);
            control.mainWindow->fieldOfView = 30.0;
        }
        platform::SendMessage(life.window_, platform::WM_TIMER, CDuzazododiza::kFrameRateTimer, 0);
        EXPECT_EQ(control.mainWindow->settledFieldOfView, 30.0);

        platform::SendMessage(life.window_, platform::WM_CLOSE);
        EXPECT_TRUE(platform::IsWindow(life.window_));  // closing only stops rendering
        EXPECT_TRUE(platform::DestroyWindow(life.window_));
        EXPECT_EQ(SessionOpen(), 0.0);
        EXPECT_FALSE(FileExists(temp.Path() + "restore.kvp")) << "declined, it is not kept";
        EXPECT_TRUE(log.Contains("OD : SVWs Del'ed"));
        EXPECT_TRUE(log.Contains("ePostCreationThr"));
    }
    EXPECT_EQ(theControl(), nullptr);

    // After a clean end no question is asked, and "untitled" in any letter case is not
    // opened. This time the window goes without a close first.
    {
        ControlLife life("UNTITLED");
        ASSERT_TRUE(life.Started());
        ASSERT_TRUE(life.PumpThroughPostCreate());
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_TRUE(life.control_->opened.empty());
        EXPECT_TRUE(platform::DestroyWindow(life.window_));
        EXPECT_EQ(SessionOpen(), 0.0);
    }

    // A plan named before the control was ready is opened once it is.
    {
        ControlLife life("/plans/house.kvp");
        ASSERT_TRUE(life.Started());
        ASSERT_TRUE(life.PumpThroughPostCreate());
        EXPECT_EQ(life.control_->opened, std::vector<std::string>{"/plans/house.kvp"});
        // Released by the host without destroying its window first.
    }
    EXPECT_EQ(theControl(), nullptr);
    EXPECT_EQ(SessionOpen(), 0.0);
}

// A plan named on the host's command line opens after the recovery question only when
// the person does not recover the auto-saved plan: a recovered plan is not replaced.
TEST(DuzazododizaGlTest, TheNamedPlanOpensOnlyWhenTheRecoveryIsDeclined) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    TempFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.Path());
    for (const platform::MessageAnswer answer :
         {platform::MessageAnswer::No, platform::MessageAnswer::Yes}) {
        const bool recover = answer == platform::MessageAnswer::Yes;
        SCOPED_TRACE(recover ? "recovered" : "not recovered");
        // Drops from pages were allowed at an earlier start: that question stays away.
        ASSERT_TRUE(BaseControl::AllowDragDrop());
        RegistrySetDouble("", "Session open", 1.0);
        LeaveAutoSavedPlan(temp.Path());
        std::mutex mutex;
        std::vector<platform::MessageBoxRequest> asked;
        platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
            std::lock_guard<std::mutex> guard(mutex);
            asked.push_back(box);
            return answer;
        });
        TraceLogTail log;
        {
            ControlLife life("/plans/house.kvp");
            ASSERT_TRUE(life.Started());
            ASSERT_TRUE(life.PumpThroughPostCreate());
            RecordingControl& control = *life.control_;
            {
                std::lock_guard<std::mutex> guard(mutex);
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_NE(asked[0].text.find("did not shut down properly"), std::string::npos);
                // Above the control's window and every other one, the tip included.
                EXPECT_EQ(asked[0].parent, life.window_);
                EXPECT_TRUE(asked[0].systemModal);
            }
            EXPECT_EQ(control.opened, recover ? std::vector<std::string>{}
                                              : std::vector<std::string>{"/plans/house.kvp"});
            EXPECT_EQ(log.Contains("Restore from"), recover);
            // The recovered plan has changes. Declined, they stay on disk until the session
            // ends cleanly (the next auto-save writes over them): another crash first offers
            // them again, and a No given by mistake loses nothing.
            EXPECT_EQ(control.globalState.GetBoolean(0), recover);
            EXPECT_TRUE(FileExists(temp.Path() + "restore.kvp"));
            EXPECT_TRUE(platform::DestroyWindow(life.window_));
        }
        platform::SetMessageBoxResponder(nullptr);
    }
}

// Ended by its host without a question (the terminal ended the program), the control
// keeps the plan's changes: the next start offers them, and the plan comes back under its
// name, changed, in place of a plan named at that start, and is not given up without a
// question.
TEST(DuzazododizaGlTest, ChangesKeptAtAnEndWithoutQuestionComeBackUnderThePlansName) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    TempFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.Path());
    ASSERT_TRUE(BaseControl::AllowDragDrop());
    const std::string named = temp.Path() + "named.kvp";
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest&, std::string* chosen) {
        *chosen = named;
        return true;
    });
    std::mutex mutex;
    std::vector<platform::MessageBoxRequest> asked;
    platform::MessageAnswer answer = platform::MessageAnswer::Yes;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
        std::lock_guard<std::mutex> guard(mutex);
        asked.push_back(box);
        return answer;
    });
    auto questions = [&] {
        std::lock_guard<std::mutex> guard(mutex);
        return asked;
    };
    {
        ControlLife life("");
        ASSERT_TRUE(life.Started());
        ASSERT_TRUE(life.PumpThroughPostCreate());
        RecordingControl& control = *life.control_;
        control.SavePlanAs();
        ASSERT_STREQ(control.planName, named.c_str());
        control.globalState.SetBoolean(0, true);  // a change since
        int32_t ready = CDuzazododiza::kCloseKeepingChanges;
        EXPECT_EQ(control.get_isReadyToClose(&ready), platform::S_OK);
        EXPECT_EQ(ready, 1);
        EXPECT_TRUE(questions().empty()) << "asked: " << questions()[0].text;
        EXPECT_TRUE(platform::DestroyWindow(life.window_));
        EXPECT_EQ(SessionOpen(), 1.0) << "the next start would not offer the changes";
    }
    {
        ControlLife life("/plans/house.kvp");
        ASSERT_TRUE(life.Started());
        ASSERT_TRUE(life.PumpThroughPostCreate());
        RecordingControl& control = *life.control_;
        ASSERT_EQ(questions().size(), 1u);
        EXPECT_NE(questions()[0].text.find("did not shut down properly"), std::string::npos);
        EXPECT_TRUE(control.opened.empty());
        EXPECT_STREQ(control.planName, named.c_str());
        EXPECT_EQ(control.globalState.GetString(0), "named");
        EXPECT_EQ(life.HostTitle(), "Kivora -- named");
        EXPECT_TRUE(control.globalState.GetBoolean(0));
        // Closing asks about the changes; Cancel keeps the plan.
        answer = platform::MessageAnswer::Cancel;
        int32_t ready = CDuzazododiza::kCloseWithCancel;
        control.get_isReadyToClose(&ready);
        EXPECT_EQ(ready, 0);
        ASSERT_EQ(questions().size(), 2u);
        EXPECT_EQ(questions()[1].text, "Do you want to save the changes you made to named?");
        EXPECT_TRUE(control.globalState.GetBoolean(0));
        EXPECT_TRUE(platform::DestroyWindow(life.window_));
        EXPECT_EQ(SessionOpen(), 0.0);
    }
    platform::SetMessageBoxResponder(nullptr);
    platform::SetFileDialogResponder(nullptr);
}

// The plan named on the command line stays as it is when the editor does not show it:
// after a recovery answered Yes whose file is gone by then, when the named plan does not
// open, and when it is not there at all (which the person is told as a recent file that is
// gone is told). The editor shows an empty plan without a name, and Ctrl+S asks where to
// save.
TEST(DuzazododizaGlTest, AFailedOpenOrRecoveryLeavesTheNamedPlanAloneAndCtrlSAsksForAName) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    TempFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.Path());
    ASSERT_TRUE(BaseControl::AllowDragDrop());
    const std::string named = temp.Path() + "named.kvp";
    const std::string restore = temp.Path() + "restore.kvp";
    bool nameIt = false;
    std::vector<platform::FileDialogRequest> dialogs;
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest& request,
                                         std::string* chosen) {
        dialogs.push_back(request);
        *chosen = named;
        return nameIt;
    });
    std::mutex mutex;
    std::vector<std::string> asked;
    std::string told;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
        std::lock_guard<std::mutex> guard(mutex);
        asked.push_back(box.caption);
        if (box.caption == "Invalid path") told = box.text;
        if (box.caption != "Warning") return platform::MessageAnswer::Ok;
        std::remove(restore.c_str());
        return platform::MessageAnswer::Yes;
    });
    enum class Named { kRecoveryFails, kNoPlan, kMissing };
    for (const Named kind : {Named::kRecoveryFails, Named::kNoPlan, Named::kMissing}) {
        const bool recovery = kind == Named::kRecoveryFails;
        SCOPED_TRACE(recovery                  ? "a recovery that fails"
                     : kind == Named::kNoPlan ? "a named plan that does not open"
                                              : "a named plan that is not there");
        if (recovery) {
            // The plan saved, changed, and its changes kept when the run ended.
            ControlLife life("");
            ASSERT_TRUE(life.Started());
            ASSERT_TRUE(life.PumpThroughPostCreate());
            nameIt = true;
            life.control_->SavePlanAs();
            nameIt = false;
            life.control_->globalState.SetBoolean(0, true);  // a change since
            int32_t ready = CDuzazododiza::kCloseKeepingChanges;
            life.control_->get_isReadyToClose(&ready);
            EXPECT_TRUE(platform::DestroyWindow(life.window_));
            ASSERT_TRUE(FileExists(restore));
        } else if (kind == Named::kNoPlan) {
            std::ofstream(named, std::ios::binary) << "not a plan";
        } else {
            std::remove(named.c_str());
        }
        const std::string saved = kind == Named::kMissing ? "" : ReadAll(named);
        ASSERT_EQ(saved.empty(), kind == Named::kMissing);
        asked.clear();
        told.clear();
        dialogs.clear();

        ControlLife life(named.c_str());
        ASSERT_TRUE(life.Started());
        life.control_->openForReal = true;
        ASSERT_TRUE(life.PumpThroughPostCreate());
        ASSERT_TRUE(life.PumpUntilRunning());
        {
            std::lock_guard<std::mutex> guard(mutex);
            const std::vector<std::string> expected =
                recovery                  ? std::vector<std::string>{"Warning", "Open failed"}
                : kind == Named::kNoPlan ? std::vector<std::string>{"Open failed"}
                                         : std::vector<std::string>{"Invalid path"};
            EXPECT_EQ(asked, expected);
            if (kind == Named::kMissing)
                EXPECT_EQ(told, "File has been moved or deleted.\n\n" + named);
        }
        EXPECT_EQ(life.control_->opened.size(), recovery ? 0u : 1u);
        EXPECT_EQ(life.HostTitle(), "Kivora -- Untitled");

        life.CtrlKey('S');
        ASSERT_EQ(dialogs.size(), 1u) << "Ctrl+S saved without asking for a name";
        EXPECT_EQ(dialogs[0].kind, platform::FileDialogKind::Save);
        EXPECT_EQ(ReadAll(named), saved) << "the named plan was written over";
        EXPECT_EQ(FileExists(named), kind != Named::kMissing) << "a plan saved under its name";
        EXPECT_TRUE(platform::DestroyWindow(life.window_));
    }
    platform::SetMessageBoxResponder(nullptr);
    platform::SetFileDialogResponder(nullptr);
}

// The auto-recovery file lives while it holds changes kept nowhere else: an explicit
// save, No to saving the changes, and an end that keeps nothing remove it.
TEST(DuzazododizaGlTest, TheAutoRecoveryFileGoesOnceItsChangesAreSavedOrGivenUp) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    TempFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.Path());
    ASSERT_TRUE(BaseControl::AllowDragDrop());
    const std::string restore = temp.Path() + "restore.kvp";
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest&, std::string* chosen) {
        *chosen = temp.Path() + "plan.kvp";
        return true;
    });
    platform::SetMessageBoxResponder(
        [&](const platform::MessageBoxRequest&) { return platform::MessageAnswer::No; });
    ControlLife life("");
    ASSERT_TRUE(life.Started());
    ASSERT_TRUE(life.PumpThroughPostCreate());
    CDuzazododiza& control = *life.control_;
    auto changedAndAutoSaved = [&] {
        control.globalState.SetBoolean(0, true);  // a change
        return life.AutoSave() && FileExists(restore);
    };

    ASSERT_TRUE(changedAndAutoSaved());
    control.SavePlanAs();
    EXPECT_FALSE(FileExists(restore)) << "kept after a save";

    ASSERT_TRUE(changedAndAutoSaved());
    int32_t ready = CDuzazododiza::kCloseWithCancel;
    control.get_isReadyToClose(&ready);  // answered No
    EXPECT_EQ(ready, 1);
    EXPECT_FALSE(FileExists(restore)) << "kept after its changes were given up";

    ASSERT_TRUE(changedAndAutoSaved());
    EXPECT_TRUE(platform::DestroyWindow(life.window_));
    EXPECT_FALSE(FileExists(restore)) << "kept after an end that keeps nothing";
    EXPECT_EQ(SessionOpen(), 0.0);
    platform::SetMessageBoxResponder(nullptr);
    platform::SetFileDialogResponder(nullptr);
}

// No to saving the changes gives them up only for the plan that replaces them. Every way
// of asking that then replaces nothing (a chooser cancelled, a wizard's page that builds
// nothing, a file that is gone or no plan, a template that cannot be read) leaves the
// plan shown, changed, so that closing asks again, and its auto-recovery file on disk; a
// plan that does take its place removes that file. Yes saves first, and a cancel after
// it leaves the plan saved.
TEST(DuzazododizaGlTest, NoToSavingGivesTheChangesUpOnlyForThePlanThatReplacesThem) {
    ChangedPlanSession session;
    const std::string& saved = session.saved;
    const std::string notAPlan = session.temp.Path() + "not-a-plan.kvp";
    std::ofstream(notAPlan, std::ios::binary) << "not a plan";
    const std::string gone = session.temp.Path() + "gone.kvp";

    // The person's answers (besides the save question's): to the open dialog (empty:
    // cancelled; a save dialog gets `saved`); to the New Project chooser (the button
    // clicked). The tip of the start is off: the wizard's page is the only page that opens.
    std::string openAnswer;
    platform::SetFileDialogResponder(
        [&](const platform::FileDialogRequest& request, std::string* chosen) {
            *chosen = request.kind == platform::FileDialogKind::Save ? saved : openAnswer;
            return !chosen->empty();
        });
    uint32_t newAnswer = Dialog::kCancel;
    Dialog::SetModalRunner([&](Dialog& dialog) {
        if (dynamic_cast<NewDialog*>(&dialog) && dialog.Window())
            dialog.Window()->Click(newAnswer);
        return 0;
    });

    ControlLife life("");
    ASSERT_TRUE(life.Started());
    ASSERT_TRUE(life.PumpThroughPostCreate());
    RecordingControl& control = *life.control_;
    control.openForReal = true;
    control.SavePlanAs();
    ASSERT_TRUE(FileExists(saved));
    ASSERT_TRUE(life.PumpUntilRunning());
    auto sceneSize = [&] {
        RenderLockScope hold(control);
        return control.scene.GetCount();
    };

    // Through the menu, as its bar hands a chosen command.
    auto menu = [&control](uint32_t command) {
        return [&control, command] { control.PostHostMessage(command); };
    };
    // The wizard's page opens and builds nothing (it stays open until the control ends).
    auto newThenWizardPage = [&] {
        life.CtrlKey('N');
        EXPECT_TRUE(PumpUntil([] { return WebPopup::OpenCount() == 1; }));
    };
    auto recentFileGone = [&] {
        RegistrySetString("Recent files", "recent file 8", gone.c_str());
        control.PostHostMessage(119);
    };
    auto templateUnread = [&] {
        platform::ScopedBstr address("wizard/none.xml");
        control.OpenXMLTemplate(address.Get());
    };
    auto handedOverNotAPlan = [&] {
        platform::ScopedBstr name(notAPlan.c_str());
        control.LoadLocalPlan(name.Get());
    };
    auto handedOverGone = [&] {
        platform::ScopedBstr name(gone.c_str());
        EXPECT_EQ(control.LoadLocalPlan(name.Get()), platform::S_FALSE);
    };

    struct Case {
        const char* path;
        platform::MessageAnswer answer;
        uint32_t newButton;
        std::string opened;
        std::function<void()> run;
        // The save question is asked (a recent file that is gone is found so first).
        bool asks;
        // The changes are still the plan's: closing asks, the auto-recovery file stays.
        bool kept;
    };
    const platform::MessageAnswer no = platform::MessageAnswer::No;
    const Case cases[] = {
        {"New, the chooser cancelled", no, Dialog::kCancel, "", [&] { life.CtrlKey('N'); }, true,
         true},
        {"New, the Room Wizard's page left unfinished", no, NewDialog::kRoomWizardButton, "",
         newThenWizardPage, true, true},
        {"Open, the file dialog cancelled", no, 0, "", menu(103), true, true},
        {"Open, a file that is no plan", no, 0, notAPlan, menu(103), true, true},
        {"a recent file that is gone", no, 0, "", recentFileGone, false, true},
        {"a template that cannot be read", no, 0, "", templateUnread, true, true},
        {"a plan handed over that is no plan", no, 0, "", handedOverNotAPlan, true, true},
        {"a plan handed over that is gone", no, 0, "", handedOverGone, false, true},
        {"New, Blank", no, NewDialog::kBlankButton, "", [&] { life.CtrlKey('N'); }, true, false},
        {"Open, a plan", no, 0, saved, menu(103), true, false},
        {"Yes, then New cancelled", platform::MessageAnswer::Yes, Dialog::kCancel, "",
         [&] { life.CtrlKey('N'); }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        control.globalState.SetBoolean(0, true);  // a change
        ASSERT_TRUE(life.AutoSave());
        ASSERT_TRUE(FileExists(session.restore));
        const size_t objects = sceneSize();
        session.answer = c.answer;
        newAnswer = c.newButton;
        openAnswer = c.opened;
        const int before = session.Count(ChangedPlanSession::SavesTheChanges);
        c.run();
        // A load that started has ended.
        ASSERT_TRUE(life.PumpUntilRunning());
        EXPECT_EQ(session.Count(ChangedPlanSession::SavesTheChanges) - before, c.asks ? 1 : 0)
            << "the save question";
        if (c.kept) EXPECT_EQ(sceneSize(), objects) << "the plan shown was replaced";
        session.ExpectChangesKept(life, c.kept);
    }
    EXPECT_STREQ(control.planName, saved.c_str());
    EXPECT_EQ(life.HostTitle(), "Kivora -- saved");
    auto toldGone = [&](const platform::MessageBoxRequest& box) {
        return box.caption == "Invalid path" &&
               box.text == "File has been moved or deleted.\n\n" + gone;
    };
    EXPECT_EQ(session.Count(toldGone), 2)
        << "a recent file and a plan handed over, both gone, said so";
    EXPECT_TRUE(platform::DestroyWindow(life.window_));
    Dialog::SetModalRunner(nullptr);
}

// A plan dropped on the view, or opened from a page, that would take the place of a
// changed plan asks first whether to save it, once the drop has ended. A Yes whose save
// did not happen (Save As cancelled, the file not written) and Cancel leave the plan as
// it was: shown, named, changed, its auto-recovery file kept, and closing asks. A Yes
// that saves and No let the new plan in, and the changes' auto-recovery file goes then.
// The plan shown, dropped again unchanged, loads nothing and asks nothing.
TEST(DuzazododizaGlTest, ADroppedOrWebPlanTakesTheChangedPlansPlaceOnlyOnceSavedOrGivenUp) {
    ChangedPlanSession session;
    const std::string& saved = session.saved;
    // The plan dropped or named by the page: two boxes.
    const std::string boxes = session.temp.Path() + "boxes.kvp";
    {
        KeyDataList plan;
        for (const double x : {0.0, 40.0}) {
            KeyDataList* model = plan.AddSublist("Model");
            Vector(x, 0, 0).WriteChild(*model, "BoundingBoxMin");
            Vector(x + 10, 10, 10).WriteChild(*model, "BoundingBoxMax");
        }
        ASSERT_TRUE(plan_streams::WritePlan(plan, boxes));
    }
    ContentServer content;
    content.Serve("/plans/boxes.kvp", ReadAll(boxes));
    KeyDataList chairItem;
    chairItem.AddSublist("Model")->AddString("URLwithoutDomain", "3d/box.3c_");
    content.ServeTree("/chair.3c_", chairItem);
    ASSERT_TRUE(content.Start());

    auto beforeNewScene = [](const platform::MessageBoxRequest& box) {
        return box.text == ChangedPlanSession::kBeforeNewScene;
    };
    auto saveFailed = [](const platform::MessageBoxRequest& box) {
        return box.caption == "Save failed";
    };
    // The save dialog's answer: empty for Cancel.
    std::string saveAs;
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest&, std::string* chosen) {
        *chosen = saveAs;
        return !saveAs.empty();
    });

    ControlLife life("", content.Domain());
    ASSERT_TRUE(life.Started());
    ASSERT_TRUE(life.PumpThroughPostCreate());
    ASSERT_TRUE(life.PumpUntilRunning());
    RecordingControl& control = *life.control_;
    // The objects of the scene other than lights: chairs (from the catalogue) and boxes.
    auto shown = [&](bool chairs) {
        RenderLockScope hold(control);
        int n = 0;
        for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
            if (auto* model = dynamic_cast<Model*>(node);
                model && !dynamic_cast<LightSource*>(model) && (*model->GetURL() != 0) == chairs)
                ++n;
        return n;
    };
    auto at = [&](int x, int y) {
        control.mainWindow->ClientToScreen(x, y);
        return platform::ScreenPoint{x, y};
    };
    // Through the view's drop target, as a drag from a page or the file manager ends.
    auto drop = [&](platform::DataObject* data) {
        platform::PlayDrag(life.window_, data, {at(20, 20), at(30, 25)});
    };
    auto dropChair = [&] {
        auto link = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
        link->SetText("x?" + content.Domain() + "chair.3c_?");
        drop(link.Get());
    };
    auto dropBoxes = [&] {
        auto file = platform::RefPtr<platform::DataObject>::Adopt(new platform::DataObject);
        file->SetFiles({boxes});
        drop(file.Get());
    };
    auto boxesFromThePage = [&] {
        platform::ScopedBstr address("plans/boxes.kvp");
        control.LoadWebPlan(address.Get());
    };

    struct Case {
        const char* path;
        bool fromPage;
        platform::MessageAnswer answer;
        // Untitled, answered in Save As (empty: cancelled); or saved (into `gone`), then
        // its folder removed, so that its save fails.
        std::string saveAs;
        bool named;
        bool replaced;
    };
    const std::string gone = session.temp.Path() + "gone/";
    const platform::MessageAnswer yes = platform::MessageAnswer::Yes;
    const platform::MessageAnswer no = platform::MessageAnswer::No;
    const platform::MessageAnswer cancel = platform::MessageAnswer::Cancel;
    const Case cases[] = {
        {"dropped, Yes, Save As cancelled", false, yes, "", false, false},
        {"dropped, Yes, Save As into a folder that is gone", false, yes, gone + "chair.kvp", false,
         false},
        {"dropped, Yes, the save fails", false, yes, "", true, false},
        {"dropped, Yes, saved", false, yes, saved, false, true},
        {"dropped, No", false, no, "", false, true},
        {"dropped, Cancel", false, cancel, "", false, false},
        {"from a page, Yes, Save As cancelled", true, yes, "", false, false},
        {"from a page, Yes, the save fails", true, yes, "", true, false},
        {"from a page, Yes, saved", true, yes, saved, false, true},
        {"from a page, No", true, no, "", false, true},
        {"from a page, Cancel", true, cancel, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::remove(saved.c_str());
        control.OpenNewPlan();
        ASSERT_TRUE(life.PumpUntilRunning());  // the new plan's wait screen has gone
        dropChair();
        ASSERT_TRUE(PumpUntil([&] { return shown(true) == 1; })) << "no chair";
        if (c.named) {
            ASSERT_TRUE(platform::MakeFolders(gone));
            saveAs = gone + "chair.kvp";
            control.SavePlanAs();
            ASSERT_STREQ(control.planName, saveAs.c_str());
            std::filesystem::remove_all(gone);
            dropChair();  // a change since
            ASSERT_TRUE(PumpUntil([&] { return shown(true) == 2; }));
        }
        ASSERT_TRUE(control.globalState.GetBoolean(0));
        ASSERT_TRUE(life.AutoSave());
        ASSERT_TRUE(FileExists(session.restore));
        const std::string name = control.planName;
        const int chairs = shown(true);
        session.answer = c.answer;
        saveAs = c.saveAs;
        const int asked = session.Count(beforeNewScene), failed = session.Count(saveFailed);

        if (c.fromPage)
            boxesFromThePage();
        else
            dropBoxes();
        // A load that started has ended.
        ASSERT_TRUE(
            PumpUntil([&] { return !KivoraDropCommand::IsLoadBusy() && !control.webPlanLoading; }));
        ASSERT_TRUE(life.PumpUntilRunning());
        EXPECT_EQ(session.Count(beforeNewScene) - asked, 1) << "the question before the new scene";
        const bool saveFails = c.named || (!c.saveAs.empty() && !c.replaced);
        EXPECT_EQ(session.Count(saveFailed) - failed, saveFails ? 1 : 0) << "the failed save";
        if (c.replaced) {
            EXPECT_EQ(shown(true), 0) << "the changes stayed";
            EXPECT_EQ(shown(false), 2) << "the new plan is not shown";
            EXPECT_STRNE(control.planName, name.c_str());
            if (!c.fromPage) EXPECT_STREQ(control.planName, boxes.c_str());
        } else {
            EXPECT_EQ(shown(true), chairs) << "the plan shown was replaced";
            EXPECT_EQ(shown(false), 0);
            EXPECT_EQ(control.planName, name);
        }
        if (c.saveAs == saved) EXPECT_NE(ReadAll(saved).size(), 0u) << "the changes not saved";
        session.ExpectChangesKept(life, !c.replaced);

        if (c.replaced && !c.fromPage) {
            // Shown unchanged and dropped again: nothing asked, nothing loaded again.
            const int before = session.Count(beforeNewScene);
            dropBoxes();
            ASSERT_TRUE(PumpUntil(
                [&] { return !KivoraDropCommand::IsLoadBusy() && !control.webPlanLoading; }));
            ASSERT_TRUE(life.PumpUntilRunning());
            EXPECT_EQ(session.Count(beforeNewScene), before);
            EXPECT_EQ(shown(false), 2);
            EXPECT_FALSE(control.globalState.GetBoolean(0));
        }
    }
    EXPECT_TRUE(platform::DestroyWindow(life.window_));
}

// Plans of boxes (models without a piece), written as a person's plan files are.
bool WriteBoxes(const std::string& path, std::initializer_list<double> xs,
                const std::string& piece = std::string()) {
    KeyDataList plan;
    for (const double x : xs) {
        KeyDataList* model = plan.AddSublist("Model");
        Vector(x, 0, 0).WriteChild(*model, "BoundingBoxMin");
        Vector(x + 10, 10, 10).WriteChild(*model, "BoundingBoxMax");
    }
    if (!piece.empty()) plan.AddSublist("Model")->AddString("URL", piece);
    return plan_streams::WritePlan(plan, path);
}

// File > Merge brings another plan into the plan shown, after its question: the plan
// keeps its name, its title and its place among the recent files, and counts as changed
// (its auto-recovery copy, under its own name, stays; closing asks, naming it); its
// history goes, since the merge cannot be undone. A merge refused at its question, of a
// file that is no plan, or given up by Esc while it loads leaves the plan as it was:
// its objects, its history and its changed mark.
TEST(DuzazododizaGlTest, AMergedPlanIsAChangeOfThePlanItWentInto) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    TempFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.Path());
    SetTipsShownAtStartup(false);
    const std::string restore = temp.Path() + "restore.kvp";
    const std::string own = temp.Path() + "own.kvp";
    const std::string other = temp.Path() + "other.kvp";
    const std::string slow = temp.Path() + "slow.kvp";
    const std::string notAPlan = temp.Path() + "not-a-plan.kvp";
    HeldServer server("/3d/held.3c_", "not yet");
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(WriteBoxes(own, {0.0}));
    ASSERT_TRUE(WriteBoxes(other, {40.0, 80.0}));
    // A plan whose piece the server holds: its merge is still loading.
    ASSERT_TRUE(WriteBoxes(slow, {40.0}, server.Domain() + "3d/held.3c_"));
    std::ofstream(notAPlan, std::ios::binary) << "not a plan";

    // The save question gives the changes up (No) before each case's plan is opened, and
    // is counted and cancelled when closing.
    std::mutex mutex;
    platform::MessageAnswer mergeAnswer = platform::MessageAnswer::Yes;
    platform::MessageAnswer saveAnswer = platform::MessageAnswer::No;
    std::vector<std::string> closing;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
        std::lock_guard<std::mutex> guard(mutex);
        if (box.caption == "Are You Sure?") return mergeAnswer;
        if (box.text.rfind("Do you want to save the changes", 0) == 0) {
            closing.push_back(box.text);
            return saveAnswer;
        }
        return platform::MessageAnswer::Ok;
    });
    std::string chosen;
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest&, std::string* path) {
        *path = chosen;
        return true;
    });

    ControlLife life("", server.Domain());
    ASSERT_TRUE(life.Started());
    ASSERT_TRUE(life.PumpThroughPostCreate());
    ASSERT_TRUE(life.PumpUntilRunning());
    RecordingControl& control = *life.control_;
    control.openForReal = true;
    auto sceneSize = [&] {
        RenderLockScope hold(control);
        return control.scene.GetCount();
    };

    struct Case {
        const char* path;
        bool named;
        platform::MessageAnswer answer;
        std::string file;
        bool escape;
        bool merged;
    };
    const platform::MessageAnswer yes = platform::MessageAnswer::Yes;
    const Case cases[] = {
        {"named, merged", true, yes, other, false, true},
        {"untitled, merged", false, yes, other, false, true},
        {"named, No to the question", true, platform::MessageAnswer::No, other, false, false},
        {"named, a file that is no plan", true, yes, notAPlan, false, false},
        {"untitled, Esc while it loads", false, yes, slow, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The plan of one box, and a change: a copy of the box, by Duplicate (named) or
        // Paste (into a new plan).
        saveAnswer = platform::MessageAnswer::No;
        platform::ScopedBstr name(own.c_str());
        ASSERT_EQ(control.LoadLocalPlan(name.Get()), platform::S_OK);
        ASSERT_TRUE(life.PumpUntilRunning());
        control.SelectAll();
        if (c.named) {
            control.Duplicate();
        } else {
            control.Copy();
            control.OpenNewPlan();
            control.Paste();
        }
        ASSERT_TRUE(control.globalState.GetBoolean(0));
        const std::string plan = control.planName;
        const std::string title = life.HostTitle();
        const std::string recent = ReadRecentFiles().at(0);
        const uint32_t history = control.undoList.UndoEntries().GetCount();
        ASSERT_GT(history, 0u);
        const size_t objects = sceneSize();

        mergeAnswer = c.answer;
        chosen = c.file;
        control.MergePlan();
        if (c.escape) {
            ASSERT_TRUE(PumpUntil([&] { return server.Asked() > 0; }));
            life.Key(platform::VK_ESCAPE);
            server.Release();
        }
        ASSERT_TRUE(life.PumpUntilRunning());

        EXPECT_EQ(sceneSize(), objects + (c.merged ? 2 : 0));
        EXPECT_EQ(control.planName, plan);
        EXPECT_EQ(life.HostTitle(), title);
        EXPECT_EQ(ReadRecentFiles().at(0), recent);
        EXPECT_TRUE(control.globalState.GetBoolean(0)) << "the changed mark";
        EXPECT_EQ(control.undoList.UndoEntries().GetCount(), c.merged ? 0u : history)
            << "the history";
        // The auto-save keeps the plan, under its own name; closing asks, naming it.
        ASSERT_TRUE(life.AutoSave());
        const BaseControl::AutoRecoveryCheck kept = BaseControl::ExamineAutoRecoveryFile();
        EXPECT_TRUE(kept.offer);
        EXPECT_EQ(kept.planName, c.named ? own : std::string("Untitled"));
        {
            std::lock_guard<std::mutex> guard(mutex);
            closing.clear();
            saveAnswer = platform::MessageAnswer::Cancel;
        }
        int32_t ready = CDuzazododiza::kCloseWithCancel;
        control.get_isReadyToClose(&ready);
        EXPECT_EQ(ready, 0);
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(closing, std::vector<std::string>{"Do you want to save the changes you made to " +
                                                    std::string(c.named ? "own" : "Untitled") +
                                                    "?"});
    }
    EXPECT_TRUE(platform::DestroyWindow(life.window_));
    platform::SetMessageBoxResponder(nullptr);
    platform::SetFileDialogResponder(nullptr);
}

// A plan opened from a page's link is titled by the address's file, not by its copy in
// the download cache; its save (Ctrl+S, or Yes to closing's question) is a Save As that
// starts with that name in the documents folder. A Save As cancelled keeps the plan
// changed, with its auto-recovery copy; nothing is ever written into the cache, whose
// copy opens again as it came; the file saved opens as a plan.
TEST(DuzazododizaGlTest, APlanFromAPageIsSavedOnlyWhereThePersonChooses) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    TempFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.Path());
    const std::string documents = temp.Path() + "documents";
    ASSERT_TRUE(platform::MakeFolders(documents));
    ScopedEnv documentsDir("XDG_DOCUMENTS_DIR", documents);
    SetTipsShownAtStartup(false);
    const std::string boxes = temp.Path() + "boxes.kvp";
    ASSERT_TRUE(WriteBoxes(boxes, {0.0, 40.0}));
    ContentServer content;
    content.Serve("/plans/boxes.kvp", ReadAll(boxes));
    ASSERT_TRUE(content.Start());

    std::mutex mutex;
    platform::MessageAnswer closingAnswer = platform::MessageAnswer::Cancel;
    std::vector<std::string> closing;
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& box) {
        std::lock_guard<std::mutex> guard(mutex);
        if (box.text.rfind("Do you want to save the changes", 0) != 0)
            return platform::MessageAnswer::Ok;
        closing.push_back(box.text);
        return closingAnswer;
    });
    // The save dialog: where it started, and the person's answer (empty: cancelled).
    std::vector<std::string> started;
    std::string saveAs;
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest& request,
                                         std::string* chosen) {
        started.push_back(request.initialPath);
        *chosen = saveAs;
        return !saveAs.empty();
    });

    ControlLife life("", content.Domain());
    ASSERT_TRUE(life.Started());
    ASSERT_TRUE(life.PumpThroughPostCreate());
    ASSERT_TRUE(life.PumpUntilRunning());
    RecordingControl& control = *life.control_;
    platform::ScopedBstr address("plans/boxes.kvp");
    control.LoadWebPlan(address.Get());
    ASSERT_TRUE(PumpUntil([&] { return !control.webPlanLoading; }));
    ASSERT_TRUE(life.PumpUntilRunning());
    const std::string cached = control.planName;
    ASSERT_EQ(cached.rfind(platform::UrlCacheFolder(), 0), 0u) << cached;
    const std::string cachedBytes = ReadAll(cached);
    EXPECT_EQ(cachedBytes, ReadAll(boxes));
    EXPECT_EQ(life.HostTitle(), "Kivora -- boxes");
    for (const std::string& recent : ReadRecentFiles()) EXPECT_NE(recent, cached);

    // A change; Ctrl+S, and Save As cancelled; then closing's question, Yes, and Save As
    // cancelled again: the plan stays changed, and closing stops.
    control.SelectAll();
    control.Duplicate();
    ASSERT_TRUE(control.globalState.GetBoolean(0));
    life.CtrlKey('S');
    closingAnswer = platform::MessageAnswer::Yes;
    int32_t ready = CDuzazododiza::kCloseWithCancel;
    control.get_isReadyToClose(&ready);
    EXPECT_EQ(ready, 0);
    const std::string proposed = documents + "/boxes.kvp";
    EXPECT_EQ(started, (std::vector<std::string>{proposed, proposed}));
    {
        std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(closing, std::vector<std::string>{"Do you want to save the changes you made to boxes?"});
    }
    EXPECT_TRUE(control.globalState.GetBoolean(0));
    EXPECT_EQ(control.planName, cached);
    ASSERT_TRUE(life.AutoSave());
    const BaseControl::AutoRecoveryCheck kept = BaseControl::ExamineAutoRecoveryFile();
    EXPECT_TRUE(kept.offer);
    EXPECT_EQ(kept.planName, "Untitled") << "the cache's copy is no plan to recover into";

    // Saved where the person chose: a plan file that opens, named so from now on.
    saveAs = documents + "/boxes.kvp";
    life.CtrlKey('S');
    EXPECT_EQ(started.size(), 3u);
    EXPECT_EQ(control.planName, saveAs);
    EXPECT_FALSE(control.globalState.GetBoolean(0));
    EXPECT_EQ(life.HostTitle(), "Kivora -- boxes");
    KeyDataList reopened;
    ASSERT_TRUE(plan_streams::ReadPlan(saveAs, reopened));
    int models = 0;
    for (const BaseKeyDataElement* m = reopened.GetFirstMember(); m; m = m->GetNextMember())
        models += m->Name() == "Model";
    EXPECT_EQ(models, 4);
    EXPECT_EQ(ReadAll(cached), cachedBytes) << "the cache's copy was written over";
    EXPECT_EQ(ReadRecentFiles().at(0), saveAs);

    closingAnswer = platform::MessageAnswer::Cancel;
    EXPECT_TRUE(platform::DestroyWindow(life.window_));
    platform::SetMessageBoxResponder(nullptr);
    platform::SetFileDialogResponder(nullptr);
}

// A settings store found damaged at start is replaced; the user hears of it once.
TEST(DuzazododizaGlTest, SettingsFoundDamagedAreResetAndTheUserIsToldOnce) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    BoxRecorder boxes;
    std::ofstream(registry.Folder() + "registry.sqlite") << "damaged beyond reading";
    for (int life = 0; life < 2; ++life) {
        TraceLogTail log;
        ControlLife control("");
        ASSERT_TRUE(control.Started());
        ASSERT_TRUE(control.PumpThroughPostCreate());
        EXPECT_EQ(SessionOpen(), 1.0) << "the fresh store keeps what is written";
        EXPECT_TRUE(platform::DestroyWindow(control.window_));
        if (life == 0) {
            EXPECT_TRUE(log.Contains("was damaged"));
        }
    }
    // (The fresh settings do not allow drops from pages yet: that question comes too.)
    std::vector<platform::MessageBoxRequest> told;
    for (const auto& box : boxes.Boxes())
        if (box.caption == "Settings Reset") told.push_back(box);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find(registry.Folder() + "registry.sqlite.damaged-"),
              std::string::npos)
        << told[0].text;
}

// A settings store that takes no writes: the user hears once that settings are not kept.
TEST(DuzazododizaGlTest, SettingsThatCannotBeWrittenAreToldOnce) {
    TempFolder folder;
    const std::string blocker = folder.Path() + "blocker";
    std::ofstream(blocker) << "a file where the store's folder should be";
    ScopedEnv registry("KIVORA_REGISTRY_DIR", blocker + "/kivora/");
    ScopedProgramFolder programs;
    BoxRecorder boxes;
    platform::TakeRegistryUnwritableNotice();
    // (A control that went before may have left its busy pointer.)
    platform::SetCursor(platform::kArrowCursor);
    {
        ControlLife control("");
        ASSERT_TRUE(control.Started());
        ASSERT_TRUE(control.PumpThroughPostCreate());
        EXPECT_NE(platform::GetCursor(), platform::kWaitCursor) << "the start ended it";
        EXPECT_TRUE(platform::DestroyWindow(control.window_));
    }
    // Told once (the question about drops from pages, which cannot be kept either, comes
    // too), while the start's content comes under the busy pointer.
    std::vector<platform::MessageBoxRequest> told;
    for (const auto& box : boxes.Boxes())
        if (box.caption == "Settings Not Kept") told.push_back(box);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(boxes.CursorDuring("Settings Not Kept"), platform::kWaitCursor);
    EXPECT_NE(told[0].text.find(blocker + "/kivora/registry.sqlite"), std::string::npos)
        << told[0].text;
}

// A window destroyed before its post-create step started goes cleanly; what the run
// before left to recover is still offered at the next start.
TEST(DuzazododizaGlTest, DestroyBeforePostCreate) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    TempFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.Path());
    RegistrySetDouble("", "Session open", 1.0);
    LeaveAutoSavedPlan(temp.Path());
    ControlLife life("");
    ASSERT_TRUE(life.Started());
    EXPECT_TRUE(platform::DestroyWindow(life.window_));
    EXPECT_FALSE(platform::IsWindow(life.window_));
    EXPECT_EQ(SessionOpen(), 1.0);
    EXPECT_TRUE(FileExists(temp.Path() + "restore.kvp"));
}

// The control starts with the content server's sky, sun and spot light, its default
// material and the default normal map, and frees them with its window.
TEST(DuzazododizaGlTest, StartUpMakesTheDefaultContent) {
    ScopedRegistry registry;
    ScopedProgramFolder folder;
    ContentServer content;
    ASSERT_TRUE(content.Start());
    ControlLife life("untitled", content.Domain());
    ASSERT_TRUE(life.Started());
    ASSERT_TRUE(life.PumpThroughPostCreate());
    RecordingControl& control = *life.control_;

    ASSERT_NE(control.sky, nullptr);
    EXPECT_EQ(control.sky->GetKind(), EnvironmentObject::kSkyDome);
    EXPECT_EQ(content.Requests("/plansys/defaultSky/cumulus.3c_"), 1);
    EXPECT_NE(std::string(control.sky->GetURL()).find("3d/box.3c_"), std::string::npos);

    ASSERT_NE(control.normalMap, nullptr);
    EXPECT_EQ(DefaultNormalMap(), control.normalMap);
    ASSERT_NE(control.defaultMaterial, nullptr);
    EXPECT_DOUBLE_EQ(control.defaultMaterial->red, 0.75);

    // The sun, then the spot light at the head of the scene, which is the active light.
    ASSERT_EQ(control.scene.GetCount(), 2u);
    auto* spot = dynamic_cast<LightSource*>(control.scene.GetHead());
    auto* sun = dynamic_cast<LightSource*>(control.scene.GetTail());
    ASSERT_TRUE(spot && sun);
    EXPECT_TRUE(spot->IsPositional());
    EXPECT_FALSE(sun->IsPositional());
    EXPECT_EQ(control.activeLight, spot);
    EXPECT_EQ(spot->GetPosition().x, 430.0);
    EXPECT_EQ(spot->GetPosition().y, 430.0);
    EXPECT_DOUBLE_EQ(spot->state.GetDouble(0), control.globalState.GetDouble(11));

    // "Refresh" (333) remakes the depth map of a light that shows shadows.
    if (control.shadingLevel > 0 && theOffScreenWindow() && theOffScreenWindow()->HasBuffer()) {
        spot->state.SetBoolean(0, true);
        spot->state.SetInteger(2, 32);
        spot->state.SetInteger(3, 32);
        control.RefreshShadows();
        EXPECT_EQ(spot->depthMapWidthUsed, 32u);
        spot->state.SetBoolean(0, false);
        spot->state.SetInteger(2, 16);
        control.RefreshShadows();
        EXPECT_EQ(spot->depthMapWidthUsed, 32u) << "no shadows: no new depth map";
    } else {
        ADD_FAILURE() << "no off-screen buffer for depth maps";
    }

    EXPECT_TRUE(platform::DestroyWindow(life.window_));
    EXPECT_EQ(control.sky, nullptr);
    EXPECT_EQ(control.normalMap, nullptr);
    EXPECT_EQ(DefaultNormalMap(), nullptr);
}

}  // namespace
}  // namespace duzazododiza_gl_test
