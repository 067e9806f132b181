#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "control/dialogs/Dialog.h"
#include "foundation/Registry.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Print.h"
#include "support/ControlLife.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"

// Where the file dialogs of the File menu start: a plan without a folder of its own
// proposes its files among the person's documents, a saved plan beside itself.
namespace file_dialog_start_gl_test {
namespace {

class FileDialogStartGlTest : public ::testing::Test {
protected:
    FileDialogStartGlTest()
        : temporary_("TMPDIR", folder.Path()),
          documents_("XDG_DOCUMENTS_DIR", folder.Path() + "documents") {
        RegistrySetDouble("webKeys", "TipStartup", 1.0);
        platform::SetMessageBoxResponder(
            [](const platform::MessageBoxRequest&) { return platform::MessageAnswer::No; });
    }
    ~FileDialogStartGlTest() override {
        platform::SetMessageBoxResponder(nullptr);
        platform::SetFileDialogResponder(nullptr);
        platform::SetPrintDialogResponder(nullptr);
    }

    // What Save As, Open, Export Photo and Print propose, each cancelled.
    std::vector<std::string> Proposed() {
        std::vector<std::string> proposed;
        platform::SetFileDialogResponder([&](const platform::FileDialogRequest& r, std::string*) {
            proposed.push_back(r.initialPath);
            return false;
        });
        platform::SetPrintDialogResponder([&](platform::PrinterSettings& printer) {
            proposed.push_back(printer.outputFile);
            return false;
        });
        for (uint32_t command : {131u, 103u, 143u, 142u}) life.control->HandleCommand(command);
        return proposed;
    }

    TempFolder folder;
    ScopedRegistry registry;
    ScopedProgramFolder program;
    ControlLife<> life;

private:
    ScopedEnv temporary_;
    ScopedEnv documents_;
};

TEST_F(FileDialogStartGlTest, ANewPlansFilesGoAmongTheDocumentsASavedPlansBesideIt) {
    ASSERT_EQ(mkdir((folder.Path() + "documents").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder.Path() + "plans").c_str(), 0700), 0);
    ASSERT_TRUE(life.Start("", 160, 120));
    ASSERT_TRUE(life.PumpUntilRunning());
    // A new plan, behind the wait screen until the view shows it.
    ASSERT_TRUE(life.control->OpenNewPlan() == platform::S_OK);
    ASSERT_TRUE(life.PumpUntilRunning());

    const std::string documents = folder.Path() + "documents/";
    EXPECT_EQ(Proposed(),
              (std::vector<std::string>{documents + "Untitled", documents + "Untitled",
                                        documents + "Untitled.bmp", documents + "Untitled.pdf"}));

    // Saved into a folder of its own, the plan's files are proposed beside it.
    const std::string plans = folder.Path() + "plans/";
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest&, std::string* chosen) {
        *chosen = plans + "house";
        return true;
    });
    life.control->HandleCommand(131);
    ASSERT_STREQ(life.control->planName, (plans + "house.kvp").c_str());
    EXPECT_EQ(Proposed(), (std::vector<std::string>{plans + "house.kvp", plans + "house.kvp",
                                                    plans + "house.bmp", plans + "house.pdf"}));
}

}  // namespace
}  // namespace file_dialog_start_gl_test
