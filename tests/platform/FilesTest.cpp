#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Files.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

// Folders of processes that are gone go; those a living owner holds, those of other
// names, and one just being made stay.
TEST(FilesTest, AbandonedFoldersGoAndHeldOnesStay) {
    TempFolder parent;
    platform::OwnedFolder held;
    ASSERT_TRUE(held.Make(parent.Path(), "kvdl-"));
    EXPECT_EQ(held.Path().rfind(parent.Path() + "kvdl-", 0), 0u) << held.Path();
    std::ofstream(held.Path() + "door.geo") << "in use";

    std::string gone;
    {
        // Its owner let go of it without removing it: as a process that was killed.
        platform::OwnedFolder ended;
        ASSERT_TRUE(ended.Make(parent.Path(), "kvdl-"));
        gone = ended.Path();
        std::ofstream(gone + "window.geo") << "left behind";
    }
    // Left by a program that did not hold its folders.
    const std::string unmarked = parent.Path() + "kvdl-Ab12Cd";
    fs::create_directories(unmarked + "/sub");
    // Half made by a killed process long ago, and by a process making one now.
    const std::string hiddenOld = parent.Path() + ".kvdl-Zz99Yy";
    const std::string hiddenNew = parent.Path() + ".kvdl-Xx88Ww";
    fs::create_directories(hiddenOld);
    fs::create_directories(hiddenNew);
    const utimbuf longAgo{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    ASSERT_EQ(utime(hiddenOld.c_str(), &longAgo), 0);
    const std::string other = parent.Path() + "kivora-plan";
    fs::create_directories(other);

    EXPECT_EQ(platform::RemoveAbandonedFolders(parent.Path(), "kvdl-"), 3);
    EXPECT_TRUE(IsFolder(held.Path()));
    EXPECT_TRUE(fs::exists(held.Path() + "door.geo"));
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(unmarked));
    EXPECT_FALSE(fs::exists(hiddenOld));
    EXPECT_TRUE(IsFolder(hiddenNew));
    EXPECT_TRUE(IsFolder(other));

    // Removing its own folder lets go of it.
    const std::string own = held.Path();
    held.Remove();
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(held.Path().empty());
}

}  // namespace
