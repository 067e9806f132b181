/*
 * Tests the process-wide control: its recursive render lock, its render and worker threads,
 * message boxes, resource strings, undo replay, and how it is created and destroyed. Tests of
 * ordinary behaviour share a fixture that owns a control, while most tests of its lifetime create
 * and delete their own, since one process accepts a single control. Lock checks count the holds of
 * the current thread and ask a second thread whether the lock is free. One fault is provoked in a
 * separate process, because it may end the process it happens in.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "control/BaseControl.h"
#include "foundation/IKVRInstaller.h"
#include "foundation/Transaction.h"
#include "support/OwnProcess.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"

using namespace std::chrono_literals;
using platform::HRESULT;

namespace {

// The folder is declared first, so it is built before the control and destroyed after it. The
// control's destructor looks for a script in that folder and still needs it.
class BaseControlTest : public ::testing::Test {
protected:
    ScopedProgramFolder programFolder;
    TestControl control;
};

// True when another thread can take the lock at once (and gives it back).
bool FreeForAnotherThread(platform::RecursiveLock& lock) {
    // A second thread has to ask, because a recursive lock would let its present holder in again.
    // The join makes the result ready to read.
    bool took = false;
    std::thread([&] {
        took = lock.TryLock();
        if (took) lock.Unlock();
    }).join();
    return took;
}

TEST_F(BaseControlTest, FullReleaseAndReacquireRestoreTheHolds) {
    platform::RecursiveLock& lock = control.RenderLock();
    // With nothing held the answer is 0, and taking back 0 or a negative number of holds must
    // leave the lock free.
    EXPECT_EQ(control.ReleaseRenderLockFully(), 0);
    control.ReacquireRenderLock(0);
    control.ReacquireRenderLock(-3);
    EXPECT_FALSE(lock.IsHeld());

    control.LockRender();
    control.LockRender();
    // Set to something other than 0, so that the reset by the full release below can be seen.
    control.currentContextCode = 11;
    // Another thread holding nothing gives up nothing.
    int otherAnswer = -1;
    // The answer starts at -1, so the 0 checked next must come from the call, and this thread's
    // two holds must be untouched by it.
    std::thread([&] { otherAnswer = control.ReleaseRenderLockFully(); }).join();
    EXPECT_EQ(otherAnswer, 0);
    EXPECT_EQ(lock.CountForCurrentThread(), 2);

    // The returned 2 is the number to hand to ReacquireRenderLock later, which puts back the same
    // depth.
    EXPECT_EQ(control.ReleaseRenderLockFully(), 2);
    EXPECT_EQ(control.currentContextCode, 0);
    EXPECT_TRUE(FreeForAnotherThread(lock));
    control.ReacquireRenderLock(2);
    EXPECT_EQ(lock.CountForCurrentThread(), 2);
    control.UnlockRender();
    control.UnlockRender();
    EXPECT_FALSE(lock.IsHeld());
}

// The render thread needs the lock to see the quit request while the stopping thread holds it
// twice. Stopping can finish if those holds are given up during the wait, and the count of 2
// afterwards shows that they were taken back.
TEST_F(BaseControlTest, StopRenderThreadFromAHolderDoesNotDeadlock) {
    int passes = 0;
    ASSERT_TRUE(control.StartRenderThread([&] {
        for (;;) {
            control.LockRender();
            // The request is read under the lock but acted on after the unlock, so the thread does
            // not end while holding it.
            const bool quit = control.IsQuitRequested();
            ++passes;
            control.UnlockRender();
            if (quit) return;
            std::this_thread::sleep_for(1ms);
        }
    }));
    // A second thread is refused while the first is running.
    EXPECT_FALSE(control.StartRenderThread([] {}));
    control.LockRender();
    control.LockRender();
    EXPECT_TRUE(control.StopRenderThread());
    EXPECT_EQ(control.RenderLock().CountForCurrentThread(), 2);
    EXPECT_GE(passes, 1);
    control.UnlockRender();
    control.UnlockRender();
    // Stopping again, or with no thread, returns at once.
    EXPECT_TRUE(control.StopRenderThread());
}

TEST_F(BaseControlTest, MessageBoxesGiveUpTheRenderLockWhileOpen) {
    std::vector<platform::MessageBoxRequest> shown;
    bool lockFreeDuringBox = false;
    // Answers in place of a user. While it runs the box counts as open, which is the moment to ask
    // whether another thread could take the lock.
    platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& r) {
        shown.push_back(r);
        lockFreeDuringBox = FreeForAnotherThread(control.RenderLock());
        return platform::MessageAnswer::Ok;
    });
    control.LockRender();
    control.LockRender();
    control.ShowResourceMessageModal(260);
    EXPECT_TRUE(lockFreeDuringBox);
    EXPECT_EQ(control.RenderLock().CountForCurrentThread(), 2);
    // Cleared again, so that the second box has to prove the same by itself.
    lockFreeDuringBox = false;
    control.ShowResourceMessage(276, "Duplication Failed");
    EXPECT_TRUE(lockFreeDuringBox);
    EXPECT_EQ(control.RenderLock().CountForCurrentThread(), 2);
    control.UnlockRender();
    control.UnlockRender();
    // The responder refers to local variables of this test, so it must be removed before they go.
    platform::SetMessageBoxResponder(nullptr);

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "There is currently no image to resize");
    EXPECT_EQ(shown[0].caption, "Message");
    EXPECT_EQ(shown[0].buttons, platform::MessageButtons::Ok);
    EXPECT_EQ(shown[1].text, "Couldn't duplicate one or more selected objects");
    EXPECT_EQ(shown[1].caption, "Duplication Failed");
    EXPECT_EQ(shown[1].icon, platform::MessageIcon::Information);
    EXPECT_TRUE(shown[1].systemModal);
    EXPECT_EQ(shown[1].owner, nullptr);
}

TEST_F(BaseControlTest, ResourceStringsAreCopiesOfTheirOwn) {
    // Both strings are kept at the same time: with a shared buffer the second load would overwrite
    // the first.
    const std::string a = control.LoadResourceString(293);
    const std::string b = control.LoadResourceString(294);
    EXPECT_EQ(a, "Save file before loading new scene?");
    // With start position 0, rfind can match at the very beginning alone, which makes this a
    // prefix test.
    EXPECT_EQ(b.rfind("A plan merge cannot be undone.", 0), 0u);
    EXPECT_EQ(control.LoadResourceString(1), "");

    char small[5];
    // Five bytes leave room for four characters and the terminator, so the text is cut to "Save"
    // and 4 is returned.
    EXPECT_EQ(control.LoadResourceStringTo(293, small, sizeof small), 4u);
    EXPECT_STREQ(small, "Save");
    // Starts with text in it, to show that an id without a string empties the buffer and does not
    // leave it as it was.
    char missing[8] = "x";
    EXPECT_EQ(control.LoadResourceStringTo(1, missing, sizeof missing), 0u);
    EXPECT_STREQ(missing, "");
}

TEST_F(BaseControlTest, ConstructionPublishesTheControlAndSetsItsDefaults) {
    EXPECT_EQ(theControl(), &control);
    EXPECT_EQ(control.globalState.GetInteger(2), 150);
    EXPECT_EQ(control.globalState.GetInteger(3), 21);
    EXPECT_NE(control.GetTessellator(), nullptr);
    EXPECT_NE(control.GetQuadric(), nullptr);
    EXPECT_NE(control.GetWindowList(), nullptr);
    EXPECT_TRUE(control.statusBar.IsSetUp());
    EXPECT_FALSE(control.IsRunning());
    // Scheme 1's first colour and scheme 5's last.
    EXPECT_FLOAT_EQ(control.blueprintColors[8][2], 162 / 255.0f);
    // With eight colours to a scheme, counted from 0, scheme 1 starts at 1 * 8 = 8 and scheme 5
    // ends at 5 * 8 + 7 = 47.
    EXPECT_FLOAT_EQ(control.blueprintColors[47][0], 1.0f);
    EXPECT_FLOAT_EQ(control.blueprintColors[47][3], 1.0f);
}

TEST(BaseControlLifeTest, ASecondControlIsRefusedByTheFactory) {
    ScopedProgramFolder folder;
    auto make = [] { return static_cast<BaseControl*>(new TestControl); };
    BaseControl* first = nullptr;
    ASSERT_EQ(BaseControl::CreateProcessControl(make, &first), platform::S_OK);
    ASSERT_NE(first, nullptr);

    // A non-null start value that is not dereferenced: the null check below then shows that the
    // factory itself cleared it on failure.
    BaseControl* second = reinterpret_cast<BaseControl*>(1);
    EXPECT_EQ(BaseControl::CreateProcessControl(make, &second), platform::E_FAIL);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(theControl(), first);

    // Two made at once: one wins, the other is undone.
    delete first;
    // Destroying the control clears the global pointer, which makes room for the two attempts that
    // follow.
    EXPECT_EQ(theControl(), nullptr);
    BaseControl* made[2] = {};
    HRESULT results[2] = {};
    // Each thread writes to its own array slot, and the slots are read after both joins, so they
    // need no lock.
    std::thread a([&] { results[0] = BaseControl::CreateProcessControl(make, &made[0]); });
    std::thread b([&] { results[1] = BaseControl::CreateProcessControl(make, &made[1]); });
    a.join();
    b.join();
    // The two results add up as 0 or 1 each, so a sum of 1 means one success, whichever thread it
    // was.
    EXPECT_EQ(platform::Succeeded(results[0]) + platform::Succeeded(results[1]), 1);
    BaseControl* winner = made[0] ? made[0] : made[1];
    EXPECT_EQ(theControl(), winner);
    delete winner;
}

TEST(BaseControlLifeTest, WorkersAreCancelledAndJoinedBeforeTheControlGoes) {
    ScopedProgramFolder folder;
    std::atomic<int> finished{0};
    auto* control = new TestControl;
    for (int i = 0; i < 3; ++i) {
        // The control pointer is copied, while the counter is captured by reference. The counter
        // outlives the workers because deleting the control waits for them.
        control->StartWorker([&, control](const std::atomic<bool>& cancel) {
            while (!cancel) std::this_thread::sleep_for(1ms);
            // Still safe to use the control, its lock and its lists.
            control->LockRender();
            control->BeginUndoGroup();
            control->EndUndoGroup();
            control->UnlockRender();
            ++finished;
        });
    }
    // The destroying thread holds the render lock, as the window's teardown does.
    control->LockRender();
    // The workers need the render lock to finish, and this thread holds it. The destructor has to
    // give it up while it waits, or neither side could go on.
    delete control;
    EXPECT_EQ(finished, 3);
}

TEST(BaseControlLifeTest, UpdateScriptRunsOnceWhenTheControlGoes) {
    ScopedProgramFolder folder;
    {
        // Without the script nothing happens.
        TestControl control;
    }
    std::filesystem::create_directories(folder.ProgramFolder());
    const std::string marker = folder.ProgramFolder() + "ran.txt";
    // The script appends, so a second run would add a second line and fail the exact comparison at
    // the end. The temporary stream closes with this statement, so the script is complete on disk
    // before the control exists.
    std::ofstream(folder.ProgramFolder() + "Update.bat") << "echo ran >> '" << marker << "'\n";
    {
        TestControl control;
        // A refused second control does not run it.
        BaseControl* second = nullptr;
        BaseControl::CreateProcessControl([] { return new TestControl; }, &second);
        // Gives a script started too early time to write its marker, since an immediate check
        // could miss it.
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    std::string text;
    // The script may still be running when the destructor has returned, so its output is polled
    // for up to 500 * 10 ms = 5 s, ending as soon as there is text.
    for (int i = 0; i < 500 && text.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        std::stringstream s;
        s << std::ifstream(marker).rdbuf();
        text = s.str();
    }
    // Waits a little more, so that a second run would have time to show itself.
    std::this_thread::sleep_for(100ms);
    std::stringstream s;
    s << std::ifstream(marker).rdbuf();
    EXPECT_EQ(s.str(), "ran\n");
}

// An installer component that counts its calls.
struct FakeInstaller : IKVRInstaller {
    // Static, because the factory creates the objects out of the test's reach. Back at 0, live
    // shows that the references taken were given back.
    static inline int live = 0;
    static inline int uninstalls = 0;
    // What the next uninstall answers; the test sets it to a failure and back.
    static inline HRESULT result = platform::S_OK;
    FakeInstaller() { ++live; }
    ~FakeInstaller() override { --live; }
    HRESULT QueryInterface(const platform::Guid& iid, void** out) override {
        if (iid != IKVRInstaller::kIid && iid != platform::IUnknown::kIid) {
            *out = nullptr;
            return platform::E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<IKVRInstaller*>(this);
        return platform::S_OK;
    }
    uint32_t AddRef() override { return refs.Increment(); }
    uint32_t Release() override {
        // The count is copied out before the delete, because the member is gone afterwards.
        const uint32_t left = refs.Decrement();
        if (left == 0) delete this;
        return left;
    }
    HRESULT InstallAllComponents() override { return platform::S_OK; }
    HRESULT UninstallAllComponents() override {
        ++uninstalls;
        return result;
    }
    HRESULT UpdateAllComponents() override { return platform::S_OK; }
    HRESULT get_InstallationIsComplete(int32_t* c) override {
        *c = 1;
        return platform::S_OK;
    }
    HRESULT SetDomain(platform::BSTR) override { return platform::S_OK; }
    HRESULT QuietlyUninstallAllComponents() override { return platform::S_OK; }
    platform::RefCount refs;
};

TEST_F(BaseControlTest, UninstallCreatesTheInstallerByItsClassAndReleasesIt) {
    control.Uninstall();  // no installer registered: nothing happens
    EXPECT_EQ(FakeInstaller::uninstalls, 0);

    auto factory = platform::MakeClassFactory([](const platform::Guid& iid, void** out) {
        auto* installer = new FakeInstaller;
        const HRESULT hr = installer->QueryInterface(iid, out);
        // Gives up the creator's own reference. After a successful query the caller's reference
        // keeps the object alive; after a failed one the object is destroyed here.
        installer->Release();
        return hr;
    });
    ASSERT_EQ(platform::RegisterClassFactory(kKVRInstallerClassId, factory.Get()), platform::S_OK);
    control.Uninstall();
    // A failing uninstall must release the installer just as a successful one does, which the live
    // count of 0 below covers for both calls.
    FakeInstaller::result = platform::E_FAIL;
    control.Uninstall();
    FakeInstaller::result = platform::S_OK;
    EXPECT_EQ(FakeInstaller::uninstalls, 2);
    EXPECT_EQ(FakeInstaller::live, 0);
    // The registration would outlast this test, and a later one might find the factory.
    platform::RevokeClassFactory(kKVRInstallerClassId);
}

// Replays check that they run under the render lock.
struct LockCheckingRecord : BaseTransaction {
    // Entries go into the test's vector by reference, so that vector must live for as long as
    // replays can happen.
    explicit LockCheckingRecord(std::vector<std::string>& log) : log(log) {}
    int GetTransactionType() const override { return kObjectTransactionType; }
    void Apply(bool undo) override {
        // Asks whether the replaying thread itself holds the lock; a hold by some other thread
        // would not count.
        const bool locked = theControl()->RenderLock().IsHeldByCurrentThread();
        log.push_back(std::string(undo ? "undo" : "redo") + (locked ? " locked" : " unlocked"));
    }
    std::vector<std::string>& log;
};

TEST_F(BaseControlTest, UndoAndRedoReplayUnderTheRenderLock) {
    std::vector<std::string> log;
    control.BeginUndoGroup();
    control.PushTransaction(new LockCheckingRecord(log));
    control.EndUndoGroup();
    EXPECT_TRUE(control.Undo());
    EXPECT_TRUE(control.Redo());
    EXPECT_TRUE(control.Redo());  // nothing left: still true
    // Two entries for three calls: the second Redo answered true without replaying anything.
    EXPECT_EQ(log, (std::vector<std::string>{"undo locked", "redo locked"}));
    EXPECT_FALSE(control.RenderLock().IsHeld());
}

// The process's standard error goes to this file in the test below's own process.
constexpr const char* kFaultOutput = "KIVORA_LOCK_FAULT_OUTPUT";

// A wait for another thread while holding the scene list's lock is said on the standard
// error with its stack, whoever runs the program: a test process ends there, the program
// a person runs goes on (the end-to-end scenarios, which drive it, fail on the line).
TEST(BaseControlLifeTest, ALockOrderFaultIsSaidOnTheStandardErrorAndEndsOnlyATestProcess) {
    // An empty KIVORA_TESTING stands for a program run by a person, where the fault is reported
    // and the process carries on.
    const struct {
        const char* testing;
        bool ends;
    } cases[] = {{"1", true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("KIVORA_TESTING=") + c.testing);
        TempFolder folder;
        const std::string output = folder.Path() + "/stderr.txt";
        int status = 0;
        // The inner test is chosen by its full name, so renaming it means changing this string
        // too.
        RunTestInOwnProcess("BaseControlTest.Inner_WaitsHoldingTheSceneList",
                            {std::string(kFaultOutput) + "=" + output,
                             std::string("KIVORA_TESTING=") + c.testing},
                            &status);
        // An ending by signal or by a nonzero code both count as ended. In the other case, exit
        // code 0 also means that the inner test's own checks passed.
        if (c.ends)
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test process went on";
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("Lock order fault: A wait for a download while this thread "
                                  "holds the scene list\n"),
                  std::string::npos)
            << text.str();
        // The stack follows the line.
        EXPECT_NE(text.str().find("WaitsWithOtherLocks"), std::string::npos) << text.str();
    }
}

// Run by the test above in a process of its own.
TEST_F(BaseControlTest, Inner_WaitsHoldingTheSceneList) {
    // In an ordinary run of the whole suite the variable is not set, and the test skips itself
    // before it can cause the fault.
    const char* output = std::getenv(kFaultOutput);
    if (!output) GTEST_SKIP() << "run by the test above";
    const int file = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    // From here on, descriptor 2 is the file, so whatever this process writes to standard error
    // lands there. The first descriptor is then no longer needed.
    ASSERT_EQ(dup2(file, 2), 2);
    close(file);
    // Holding the scene list's lock is what turns the question below into a fault.
    platform::LockHolder hold(control.scene.GetLock());
    // With KIVORA_TESTING set to 1 the process is expected to end inside this call, so the checks
    // of the answer and the fault count serve the other case.
    EXPECT_TRUE(BaseControl::WaitsWithOtherLocks(&control, "A wait for a download"));
    EXPECT_EQ(BaseControl::LockFaultsFound(), 1);
}

}  // namespace
