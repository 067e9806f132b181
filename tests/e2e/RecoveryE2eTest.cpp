#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/KeyDataList.h"
#include "geometry/Vector.h"
#include "support/E2EScenario.h"
#include "support/PlanStreams.h"

// What a person made survives the program's end however it comes: a crash (the plan
// comes back, changed, under its name, and nothing replaces it without asking; an
// auto-saved plan that is gone or empty is not offered, and one that fails to load
// leaves the plan named at the start as it was), the
// terminal's Ctrl+C or SIGTERM (an end as File > Exit, the changes kept for the next
// start), and a pop-up that is gone or still open when the person leaves. Whatever is
// left open, a change reaches the auto-saved plan within the auto-save's minute. A No to
// saving for a New or Open that is then cancelled gives no change up, nor does a Yes to
// saving before a dropped plan whose Save As is then cancelled; a merge is a change.
namespace recovery_e2e_test {
namespace {

using e2e::Holds;
using e2e::Image;
using e2e::Ms;
using e2e::PlanFile;
using e2e::Rect;
using e2e::XWindow;

// When the file was last written (0 when it is not there).
std::time_t WrittenAt(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// The same to the nanosecond the file system keeps: one writing from the next.
long long WrittenAtExactly(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

class RecoveryE2eTest : public e2e::Scenario {
protected:
    std::string Restore() { return PersonState().Temporary() + "/restore.kvp"; }
    std::string Uploads(const std::string& kind) { return ContentSite().Uploads() + "/" + kind; }

    // Drops a piece of the directory's furniture into the view: the plan has changes once
    // the program has handled the drop.
    bool DropFurniture(const char* picture, double x) {
        return DragFromPane(picture, ViewX(x), ViewY(0.6)) &&
               Handled();
    }

    // The program starts again on this state after an end that was no File > Exit; true
    // once its main window shows (what asks first is left for the caller).
    bool StartAfterEnd(const std::vector<std::string>& arguments = {}) {
        program_ = std::make_unique<e2e::Program>(PersonState(), ContentSite());
        return program_->Start(arguments);
    }

    // Killed as a crash kills it.
    void Crash() {
        kill(Pid(), SIGKILL);
        program_->Wait(kStepTime);
    }

    static void Empty(const std::string& path) { std::ofstream(path, std::ios::trunc); }

    // Copies a file with its time, as the person's file manager does.
    static bool CopyWithTime(const std::string& from, const std::string& to) {
        std::error_code error;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                   error);
        if (!error)
            std::filesystem::last_write_time(to, std::filesystem::last_write_time(from), error);
        return !error;
    }

    // A right click on the wall at (x, y) and "Properties", the last item of its menu;
    // the wall's dialog once it shows, none when it did not (saying which step failed).
    XWindow OpenWallProperties(int x, int y) {
        screen_.Click(x, y, 3);
        XWindow menu;
        if (!e2e::WaitUntil([&] { return static_cast<bool>(menu = screen_.OpenMenu(Pid())); },
                            kStepTime)) {
            ADD_FAILURE() << "no menu on a right click";
            return {};
        }
        screen_.Key("Up");
        screen_.Key("Return");
        if (!screen_.WaitGone(menu.id, kStepTime)) return {};
        const XWindow dialog = WaitForBox("Wall Properties");
        if (!dialog) ADD_FAILURE() << "Properties showed no dialog";
        return dialog;
    }

    // The start's recovery question, answered with the pointer: Yes recovers.
    bool AnswerRecovery(bool recover) {
        const XWindow question = WaitForQuestion("Warning", kStartTime);
        if (!question) {
            ADD_FAILURE() << "no recovery question";
            return false;
        }
        Handled(question);
        KeepShot(recover ? "recovery-yes" : "recovery-no");
        ClickButton(question, recover ? 0 : 1, 2);
        // The tip of the day follows the start's questions.
        return screen_.WaitGone(question.id, kStepTime) && CloseTip(Ms(30000)) &&
               WaitForRunningView(kStartTime);
    }
};

// Killed after a change: started with the plan named while the auto-saved plan is empty,
// nothing is offered and the plan opens as saved; offered, and emptied before the Yes,
// the recovery fails, and Ctrl+S asks for a name, the named plan left as it was. Started
// again and recovered: the plan comes back under its own name, counts as changed, and
// the directory's wizard asks before it replaces it; Cancel keeps it, and a save writes
// it over its own file. The last killed run's log reaches the server once, head and tail.
TEST_F(RecoveryE2eTest, ARecoveredPlanKeepsItsNameAndIsNotReplacedWithoutAsking) {
    ASSERT_TRUE(Start());
    const std::string plan = PersonState().Documents() + "/recovered.kvp";
    ASSERT_TRUE(DropFurniture("chair.png", 0.4));
    ASSERT_TRUE(ChooseMenuItem("File", "Save As...") && AnswerSaveDialog(plan));
    ASSERT_TRUE(WaitForTitle("recovered"));
    const std::time_t changed = std::time(nullptr);
    ASSERT_TRUE(DropFurniture("bed.png", 0.6));
    // The auto-save keeps the changes within its minute.
    const PlanFile autoSaved = WaitForPlan(
        Restore(),
        [&](const PlanFile& p) {
            return WrittenAt(Restore()) >= changed && Holds(p, "furniture/bed");
        },
        Ms(150000));
    ASSERT_TRUE(Holds(autoSaved, "furniture/bed")) << "no auto-saved plan with the change";

    Crash();
    const std::string savedBytes = e2e::ReadText(plan);
    const std::string kept = PersonState().Temporary() + "/restore.kept";
    ASSERT_TRUE(CopyWithTime(Restore(), kept));

    // The auto-saved plan emptied: nothing is offered, and the plan named at the start
    // opens as it was saved. The start's questions come before its tip.
    Empty(Restore());
    ASSERT_TRUE(StartAfterEnd({plan}));
    ASSERT_TRUE(e2e::WaitUntil([&] { return Showing("Tip of the Day") || Showing("Warning"); },
                               kStartTime, Ms(100)));
    EXPECT_FALSE(WaitForQuestion("Warning", Ms(0))) << "an empty auto-saved plan was offered";
    ASSERT_TRUE(CloseTip(Ms(30000)));
    EXPECT_TRUE(WaitForOpenedPlan("recovered")) << "the named plan did not open";
    Crash();

    // Offered, and emptied while the question shows: Yes fails, the editor shows a plan
    // without a name, and Ctrl+S asks where to save it instead of writing over the named
    // plan.
    ASSERT_TRUE(CopyWithTime(kept, Restore()));
    ASSERT_TRUE(StartAfterEnd({plan}));
    {
        const XWindow question = WaitForQuestion("Warning", kStartTime);
        ASSERT_TRUE(question) << "no recovery question";
        Handled(question);
        Empty(Restore());
        ClickButton(question, 0, 2);
        ASSERT_TRUE(screen_.WaitGone(question.id, kStepTime));
        const XWindow failed = WaitForQuestion("Open failed");
        ASSERT_TRUE(failed) << "the failed recovery was not told";
        KeepShot("recovery-failed");
        ASSERT_TRUE(AnswerWithKey(failed, "Return"));
        ASSERT_TRUE(CloseTip(Ms(30000)) && WaitForRunningView(kStartTime));
        EXPECT_TRUE(WaitForTitle("Untitled")) << MainWindow().title;
        ClickIntoView();
        screen_.Key("ctrl+s");
        const XWindow saveAs = WaitForWindow("Save As");
        ASSERT_TRUE(saveAs) << "Ctrl+S did not ask for a name";
        KeepShot("save-asks");
        ASSERT_TRUE(AnswerWithKey(saveAs, "Escape"));
        EXPECT_EQ(e2e::ReadText(plan), savedBytes) << "the named plan was written over";
    }
    const std::vector<std::string> logsBefore = e2e::FilesEndingWith(Uploads("logs"), ".txt");
    Crash();
    ASSERT_TRUE(CopyWithTime(kept, Restore()));
    ASSERT_TRUE(StartAfterEnd());
    ASSERT_TRUE(AnswerRecovery(true));
    EXPECT_TRUE(WaitForTitle("recovered"))
        << "the recovered plan lost its name: " << MainWindow().title;
    KeepShot("recovered");

    // The killed run's log went to the server once: its head (the log's first line) and
    // its tail, no more than the 1280 bytes they are.
    std::vector<std::string> logs;
    for (const std::string& log : e2e::FilesEndingWith(Uploads("logs"), ".txt"))
        if (std::find(logsBefore.begin(), logsBefore.end(), log) == logsBefore.end())
            logs.push_back(log);
    ASSERT_EQ(logs.size(), 1u) << "the killed run's log was sent that often";
    const std::string sent = e2e::ReadText(logs[0]);
    EXPECT_NE(sent.find("CompID : Duzazododiza"), std::string::npos) << "the log's head is missing";
    EXPECT_LE(sent.size(), 1280u);
    EXPECT_GT(sent.size(), 1000u) << "the log's tail is missing";

    // The directory's cottage asks first; Cancel keeps the recovered plan.
    ASSERT_TRUE(ClickCottage()) << "the directory shows no wizards";
    const XWindow question = WaitForQuestion("Kivora");
    ASSERT_TRUE(question) << "the wizard replaced the recovered plan without asking";
    KeepShot("wizard-asks");
    ASSERT_TRUE(AnswerWithKey(question, "Escape"));
    EXPECT_TRUE(WaitForTitle("recovered"));

    // Saved, the recovered plan goes to its own file, whole, and is no cottage.
    ClickIntoView();
    screen_.Key("ctrl+s");
    const PlanFile saved =
        WaitForPlan(plan, [](const PlanFile& p) { return Holds(p, "furniture/bed"); });
    EXPECT_TRUE(Holds(saved, "furniture/chair") && Holds(saved, "furniture/bed"))
        << "the recovered plan was not saved whole under its name";
    EXPECT_EQ(saved.Count("Wall"), 0) << "the cottage replaced the recovered plan";

    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// A plan opened and then changed only in a wall's Properties (a right click, no press in
// the view), with that wall's Properties then left open: the auto-save writes the change
// within its minute all the same, and after a kill the next start offers it; Yes gives
// the wall back as it was changed, under the plan's name.
TEST_F(RecoveryE2eTest, AChangeInPropertiesIsAutoSavedWithTheDialogLeftOpen) {
    ASSERT_TRUE(Start());
    const std::string plan = Plan("walled");
    ASSERT_TRUE(WriteWallAndFloorPlan(plan));
    ASSERT_TRUE(ChooseMenuItem("File", "Open...") && AnswerOpenDialog(plan));
    ASSERT_TRUE(WaitForOpenedPlan("walled"));
    const e2e::Region wall = WaitForColour(e2e::IsWallColour);
    ASSERT_GT(wall.count, 400) << "the wall does not show";
    const int x = wall.box.x + wall.box.width / 2;
    const int y = wall.box.y + wall.box.height / 2;
    ASSERT_FALSE(Holds(e2e::ReadPlan(plan), "/Wall/thickness=12"));

    // The height field has the keyboard; the thickness is the next field.
    XWindow dialog = OpenWallProperties(x, y);
    ASSERT_TRUE(dialog);
    screen_.Key("Tab");
    screen_.Type("12");
    screen_.Key("Return");
    ASSERT_TRUE(screen_.WaitGone(dialog.id, kStepTime)) << "Return left the dialog open";
    Handled();
    const std::time_t changed = std::time(nullptr);
    dialog = OpenWallProperties(x, y);
    ASSERT_TRUE(dialog);
    KeepShot("properties-left-open");

    const PlanFile autoSaved = WaitForPlan(
        Restore(),
        [&](const PlanFile& p) {
            return WrittenAt(Restore()) >= changed && Holds(p, "/Wall/thickness=12");
        },
        Ms(150000));
    ASSERT_TRUE(Holds(autoSaved, "/Wall/thickness=12")) << "no auto-saved plan with the change";
    EXPECT_TRUE(Showing("Wall Properties")) << "the dialog did not stay open";
    KeepShot("auto-saved");

    Crash();
    ASSERT_TRUE(StartAfterEnd());
    ASSERT_TRUE(AnswerRecovery(true));
    EXPECT_TRUE(WaitForTitle("walled")) << MainWindow().title;
    ClickIntoView();
    screen_.Key("ctrl+s");
    const PlanFile saved =
        WaitForPlan(plan, [](const PlanFile& p) { return Holds(p, "/Wall/thickness=12"); });
    EXPECT_TRUE(Holds(saved, "/Wall/thickness=12")) << "the recovered wall is not as changed";
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// Ctrl+C and SIGTERM in the terminal end the program as File > Exit does (exit code 0);
// changes are kept in the auto-recovery file and offered at the next start, which a
// plan without changes does not bring.
TEST_F(RecoveryE2eTest, TheTerminalEndsTheProgramAndKeepsTheChangesForTheNextStart) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(DropFurniture("chair.png", 0.5));
    KeepShot("changed");
    const std::time_t changed = std::time(nullptr);
    kill(Pid(), SIGINT);
    ASSERT_TRUE(EndsCleanly()) << "Ctrl+C did not end the program";
    EXPECT_GE(WrittenAt(Restore()), changed);
    EXPECT_TRUE(Holds(e2e::ReadPlan(Restore()), "furniture/chair")) << "the change was not kept";

    // Offered and taken: the recovered plan has changes, which SIGTERM keeps again.
    ASSERT_TRUE(StartAfterEnd());
    ASSERT_TRUE(AnswerRecovery(true));
    EXPECT_TRUE(WaitForTitle("Untitled"));
    kill(Pid(), SIGTERM);
    ASSERT_TRUE(EndsCleanly()) << "SIGTERM did not end the program";

    // Offered again and declined: nothing is changed, and an end from the terminal then
    // leaves nothing to offer.
    ASSERT_TRUE(StartAfterEnd());
    ASSERT_TRUE(AnswerRecovery(false));
    kill(Pid(), SIGTERM);
    ASSERT_TRUE(EndsCleanly());
    // The start's questions come before its tip: once the tip shows, none was asked.
    ASSERT_TRUE(StartAgain({}, false));
    ASSERT_TRUE(e2e::WaitUntil([&] { return Showing("Tip of the Day") || Showing("Warning"); },
                               kStartTime, Ms(100)));
    EXPECT_FALSE(WaitForQuestion("Warning", Ms(0))) << "a recovery offered without changes";
    ASSERT_TRUE(CloseTip(Ms(0)));
    ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
    EXPECT_TRUE(EndsCleanly());
}

// No to saving the changes, for a File > New whose chooser is then cancelled or a
// File > Open whose file dialog is, gives nothing up, nor does Yes to saving the scene
// before a plan file dragged out of the file manager takes its place, when Save As is
// then cancelled: the plan keeps its changes (the dropped plan does not come), File >
// Exit asks about them each time, and the auto-save after them keeps them, so that a
// crash then leaves them for the next start. A merge of that plan, too, is kept as a
// change of the plan shown.
TEST_F(RecoveryE2eTest, NoToSavingForANewOrOpenThenCancelledKeepsTheChangesAndExitAsks) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(DropFurniture("chair.png", 0.5));
    auto exitAsks = [&](const std::string& after) {
        ASSERT_TRUE(CloseHints());
        ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
        const XWindow question = WaitForQuestion("Kivora");
        KeepShot("exit after " + after);
        ASSERT_TRUE(question) << "File > Exit did not ask: the changes were given up";
        ASSERT_TRUE(AnswerWithKey(question, "Escape"));
        ASSERT_TRUE(Handled());
    };
    const struct {
        const char* item;
        const char* chooser;
    } commands[] = {{"New...", "Kivora New Project"}, {"Open...", "Open"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.item);
        ASSERT_TRUE(CloseHints());
        ASSERT_TRUE(ChooseMenuItem("File", command.item));
        const XWindow question = WaitForQuestion("Kivora");
        ASSERT_TRUE(question) << "the changes were not asked about";
        ASSERT_TRUE(AnswerWithKey(question, "alt+n"));
        const XWindow chooser = WaitForWindow(command.chooser);
        ASSERT_TRUE(chooser) << "no " << command.chooser << " showed";
        ASSERT_TRUE(Handled(chooser));
        ASSERT_TRUE(AnswerWithKey(chooser, "Escape"));
        ASSERT_TRUE(Handled());
        ASSERT_NO_FATAL_FAILURE(exitAsks(command.item));
    }

    // A plan of two boxes that a person keeps among their documents.
    const std::string plan = PersonState().Documents() + "/boxes.kvp";
    {
        KeyDataList boxes;
        for (const double x : {0.0, 40.0}) {
            KeyDataList* model = boxes.AddSublist("Model");
            Vector(x, 0, 0).WriteChild(*model, "BoundingBoxMin");
            Vector(x + 10, 10, 10).WriteChild(*model, "BoundingBoxMax");
        }
        ASSERT_TRUE(plan_streams::WritePlan(boxes, plan));
    }
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(DragFileFromFileManager(plan, ViewX(0.5), ViewY(0.5)));
    const XWindow question = WaitForQuestion("Confirm");
    KeepShot("plan dropped");
    ASSERT_TRUE(question) << "the dropped plan did not ask about the scene";
    ASSERT_TRUE(AnswerWithKey(question, "alt+y"));
    const XWindow saveAs = WaitForWindow("Save As");
    ASSERT_TRUE(saveAs) << "Yes did not ask where to save";
    ASSERT_TRUE(Handled(saveAs));
    ASSERT_TRUE(AnswerWithKey(saveAs, "Escape"));
    ASSERT_TRUE(Handled());
    EXPECT_TRUE(WaitForTitle("Untitled")) << "the dropped plan took the place of the changes";
    ASSERT_NO_FATAL_FAILURE(exitAsks("the plan dropped"));

    // The same plan merged into this one, after the merge's own question: its boxes join
    // the changes, the plan keeps its title, and Exit still asks.
    ASSERT_TRUE(CloseHints());
    ASSERT_TRUE(ChooseMenuItem("File", "Merge External File With This Plan..."));
    ASSERT_TRUE(AnswerOpenDialog(plan));
    const XWindow sure = WaitForQuestion("Are You Sure?");
    ASSERT_TRUE(sure) << "the merge did not ask";
    ASSERT_TRUE(AnswerWithKey(sure, "alt+y"));
    ASSERT_TRUE(WaitForRunningView());
    ASSERT_TRUE(Handled());
    KeepShot("plan merged");
    EXPECT_TRUE(WaitForTitle("Untitled")) << "the merged plan named the plan";
    ASSERT_NO_FATAL_FAILURE(exitAsks("the merge"));

    // The next auto-save writes the recovery file anew (an end from the terminal would
    // write it as it ends, whatever the auto-save did).
    const long long before = WrittenAtExactly(Restore());
    const PlanFile autoSaved = WaitForPlan(
        Restore(), [&](const PlanFile&) { return WrittenAtExactly(Restore()) != before; },
        Ms(150000));
    ASSERT_NE(WrittenAtExactly(Restore()), before) << "no auto-save after the answers";
    Crash();
    EXPECT_TRUE(Holds(autoSaved, "furniture/chair")) << "the auto-save gave the change up";
    const PlanFile kept = e2e::ReadPlan(Restore());
    EXPECT_TRUE(Holds(kept, "furniture/chair")) << "the change is not kept for the next start";
    EXPECT_EQ(kept.Count("Model"), 3) << "the chair and the merged boxes";
}

// Leaving with a tip open, or with a tip whose window another program destroyed: the
// program ends within a step either way.
TEST_F(RecoveryE2eTest, LeavingEndsWithATipOpenOrDestroyedFromOutside) {
    ASSERT_TRUE(Start());
    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "tip destroyed from outside" : "tip open");
        if (!destroyed) ASSERT_TRUE(StartAgain());
        ASSERT_TRUE(ChooseMenuItem("Help", "Tips and Ideas..."));
        const XWindow tip = WaitForWindow("Tip of the Day");
        ASSERT_TRUE(tip) << "no tip";
        if (destroyed) {
            screen_.Destroy(tip);
            ASSERT_TRUE(screen_.WaitGone(tip.id, kStepTime));
            ASSERT_TRUE(ChooseMenuItem("File", "Exit"));
        } else {
            // The tip stands over the menus: the main window's close button.
            screen_.AskToClose(MainWindow());
        }
        EXPECT_TRUE(EndsCleanly()) << "the program hung on its way out";
        // The tip closed: the editor did not go on after waiting for it in vain.
        const std::string log = e2e::ReadText(PersonState().Temporary() + "/Kivora_Trace.txt");
        EXPECT_EQ(log.find("Web pop-ups did not close"), std::string::npos);
    }
}

}  // namespace
}  // namespace recovery_e2e_test
