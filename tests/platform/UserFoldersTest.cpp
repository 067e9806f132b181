/*
 * Checks which folder counts as the user's documents and that dialogs start there when given no
 * folder of their own. The first test builds a home folder in a temporary place, changes the
 * environment and user-dirs.dirs case by case, and compares the folder answered. The second
 * replaces the file and print dialogs with responders that note the path they are handed and
 * decline, so no real dialog has to be answered.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/FileDialog.h"
#include "platform/Print.h"
#include "platform/UserFolders.h"
#include "support/TempFolder.h"

namespace {

// The documents folder is the first of the desktop's choices that is a folder: the
// variable, the desktop's user-dirs.dirs, ~/Documents, the home folder itself.
TEST(DocumentsFolder, IsTheFirstOfTheDesktopsChoicesThatIsAFolder) {
    TempFolder home;
    // Drops the closing '/', since the folders are expected without one.
    const std::string h = home.Path().substr(0, home.Path().size() - 1);
    for (const char* folder : {"named", "papers", "Documents", ".config"})
        ASSERT_EQ(mkdir((h + "/" + folder).c_str(), 0700), 0);
    ScopedEnv homeEnv("HOME", h);
    ScopedEnv config("XDG_CONFIG_HOME", "");
    {
        std::ofstream dirs(h + "/.config/user-dirs.dirs");
        dirs << "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/papers\"\n";
    }
    // A choice that is no folder passes the question on: "missing" was never created, so papers
    // answers; "gone" in user-dirs.dirs leads on to Documents. "named/" comes back without its
    // slash.
    struct Case {
        const char* variable;
        const char* userDirs;  // null: no user-dirs.dirs
        std::string folder;
    } cases[] = {
        {"named", "papers", h + "/named"},    {"named/", "papers", h + "/named"},
        {"missing", "papers", h + "/papers"}, {"", "papers", h + "/papers"},
        {"", "gone", h + "/Documents"},       {"", nullptr, h + "/Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " " + (c.userDirs ? c.userDirs : "-"));
        ScopedEnv named("XDG_DOCUMENTS_DIR", *c.variable ? h + "/" + c.variable : "");
        if (c.userDirs) {
            // Opening truncates the file, so it holds this case's line alone, and the end of the
            // block closes it before DocumentsFolder runs.
            std::ofstream dirs(h + "/.config/user-dirs.dirs");
            dirs << "XDG_DOCUMENTS_DIR=\"$HOME/" << c.userDirs << "\"\n";
        } else {
            std::remove((h + "/.config/user-dirs.dirs").c_str());
        }
        EXPECT_EQ(platform::DocumentsFolder(), c.folder);
    }
    // This relies on the last case having removed user-dirs.dirs; otherwise papers would still
    // answer before the home folder.
    ASSERT_EQ(rmdir((h + "/Documents").c_str()), 0);
    EXPECT_EQ(platform::DocumentsFolder(), h) << "the home folder comes last";
}

// A file dialog, and the print dialog's file, named without a folder start among the
// documents; a path with its folder starts there.
TEST(DocumentsFolder, DialogsWithoutAFolderStartAmongTheDocuments) {
    TempFolder documents;
    const std::string d = documents.Path().substr(0, documents.Path().size() - 1);
    ScopedEnv named("XDG_DOCUMENTS_DIR", d);
    std::string asked;
    // Captures asked by reference, so the responder is taken out again before the test returns.
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest& r, std::string*) {
        asked = r.initialPath;
        return false;
    });
    const std::pair<std::string, std::string> starts[] = {
        {"Untitled", d + "/Untitled"}, {"", d + "/"}, {"/plans/house.kvp", "/plans/house.kvp"}};
    for (const auto& [initial, start] : starts) {
        platform::FileDialogRequest request;
        request.initialPath = initial;
        std::string chosen;
        EXPECT_FALSE(platform::ShowFileDialog(request, &chosen));
        // The three expected paths differ, so a path left over from the round before would fail
        // here.
        EXPECT_EQ(asked, start) << initial;
    }
    platform::SetFileDialogResponder(nullptr);

    platform::SetPrintDialogResponder([&](platform::PrinterSettings& s) {
        asked = s.outputFile;
        return false;
    });
    platform::PrinterSettings printer;
    printer.outputFile = "Untitled.pdf";
    EXPECT_FALSE(platform::ShowPrintDialog(printer));
    EXPECT_EQ(asked, d + "/Untitled.pdf");
    printer.outputFile = "/plans/house.pdf";
    EXPECT_FALSE(platform::ShowPrintDialog(printer));
    EXPECT_EQ(asked, "/plans/house.pdf");
    platform::SetPrintDialogResponder(nullptr);
}

}  // namespace
