/*
 * Checks the settings store, a registry-like tree of keys and typed values kept in an SQLite file.
 * The first tests open a RegistryStore on a path of their own and cover names, types, deletion,
 * replacement and sharing between processes. The ForCurrentUser tests go through the one store
 * shared by the process, whose folder they redirect. The last ones damage, block or write-protect
 * the file and follow what the store says about it, through a reporter for lines of text and
 * through notices that are handed out once.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/RegistryStore.h"
#include "support/TempFolder.h"

using platform::RegistryRoot;
using platform::RegistryStore;
using platform::RegistryType;

namespace {

constexpr auto kUser = RegistryRoot::CurrentUser;

// Gives each test a database file of its own. The folder is declared first because the path is
// built from it and members are initialised in the order of declaration.
class RegistryStoreTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string dbPath = folder.Path() + "reg.sqlite";
};

// Runs `body` in a child process; answers the child's exit code.
template <class F>
int RunInChild(F body) {
    const pid_t pid = fork();
    // _exit ends the child at once, without running the parent's exit handlers or flushing its
    // copied output buffers a second time.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code; -1 cannot be mistaken for one, as those run from
    // 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RegistryStoreTest, NamesMatchInAnyCaseAndKeepTheirFirstSpelling) {
    RegistryStore store(dbPath);
    ASSERT_TRUE(store.IsOpen());
    ASSERT_TRUE(store.SetString(kUser, "Software\\Kivora\\Defaults", "WallHeight", "96"));
    EXPECT_EQ(store.GetString(kUser, "SOFTWARE\\kivora\\defaults", "wallheight"), "96");
    // Doubled, leading and trailing separators (either kind) name the same key.
    EXPECT_EQ(store.GetString(kUser, "\\software\\\\KIVORA/defaults\\", "WALLHEIGHT"), "96");

    ASSERT_TRUE(store.SetString(kUser, "software\\KIVORA\\defaults", "WALLHEIGHT", "120"));
    const auto values = store.ListValues(kUser, "Software\\Kivora\\Defaults");
    ASSERT_EQ(values.size(), 1u) << "a write in other case replaces the value";
    EXPECT_EQ(values[0].name, "WallHeight");
    EXPECT_EQ(store.ListSubkeys(kUser, "Software"), std::vector<std::string>{"Kivora"});
    EXPECT_EQ(store.ListSubkeys(kUser, "software\\kivora"), std::vector<std::string>{"Defaults"});
}

TEST_F(RegistryStoreTest, TypedValuesRoundTripAndStayApartPerRoot) {
    RegistryStore store(dbPath);
    // Zeros at both ends would be lost if the bytes were handled as text anywhere on the way.
    const unsigned char blob[] = {0, 1, 0xFF, 0};
    ASSERT_TRUE(store.SetValue(kUser, "k", "bin", RegistryType::Binary, blob, sizeof blob));
    ASSERT_TRUE(store.SetValue(kUser, "k", "empty", RegistryType::Binary, nullptr, 0));
    ASSERT_TRUE(store.SetNumber32(kUser, "k", "num", 0xA1B2C3D4u));
    ASSERT_TRUE(store.SetString(kUser, "k", "text", std::string_view("ab\0cd", 5)));

    auto bin = store.GetValue(kUser, "k", "bin");
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->type, RegistryType::Binary);
    EXPECT_EQ(bin->data, std::vector<unsigned char>(blob, blob + 4));
    EXPECT_TRUE(store.GetValue(kUser, "k", "empty")->data.empty());
    EXPECT_EQ(store.GetNumber32(kUser, "k", "num"), 0xA1B2C3D4u);
    // The number 0xA1B2C3D4 is stored lowest byte first, so D4 leads.
    EXPECT_EQ(store.GetValue(kUser, "k", "num")->data,
              (std::vector<unsigned char>{0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_EQ(store.GetValue(kUser, "k", "text")->data.size(), 5u) << "bytes are kept as given";
    EXPECT_EQ(store.GetString(kUser, "k", "text"), "ab") << "text ends at its first zero";

    // Typed readers refuse other types; a number must be 4 bytes.
    EXPECT_FALSE(store.GetString(kUser, "k", "bin"));
    EXPECT_FALSE(store.GetNumber32(kUser, "k", "text"));
    // Three bytes are refused for a 32-bit number, and the refusal must leave the old value in
    // place, as the next line checks.
    EXPECT_FALSE(store.SetValue(kUser, "k", "num", RegistryType::Number32, blob, 3));
    EXPECT_EQ(store.GetNumber32(kUser, "k", "num"), 0xA1B2C3D4u);

    EXPECT_FALSE(store.GetValue(RegistryRoot::LocalMachine, "k", "num"));
    EXPECT_FALSE(store.KeyExists(RegistryRoot::Classes, "k"));
    ASSERT_TRUE(store.SetNumber32(RegistryRoot::Classes, "k", "num", 7));
    EXPECT_EQ(store.GetNumber32(kUser, "k", "num"), 0xA1B2C3D4u);

    EXPECT_TRUE(store.DeleteValue(kUser, "k", "NUM"));
    EXPECT_FALSE(store.DeleteValue(kUser, "k", "num"));
    // Four values were written under this key, and with the number deleted, bin, empty and text
    // are left.
    EXPECT_EQ(store.ListValues(kUser, "k").size(), 3u);
}

TEST_F(RegistryStoreTest, DeleteKeyRemovesTheWholeSubtreeOnly) {
    RegistryStore store(dbPath);
    ASSERT_TRUE(store.SetNumber32(kUser, "p\\defaults", "v", 1));
    ASSERT_TRUE(store.SetNumber32(kUser, "p\\defaults\\wall", "v", 2));
    // Names just the deepest key; the ones between come into being with it, so the delete has to
    // find keys that were not created by name.
    ASSERT_TRUE(store.CreateKey(kUser, "p\\defaults\\floor\\deep\\deeper"));
    // Names that share the prefix, or sort right after it, are not below the key.
    ASSERT_TRUE(store.SetNumber32(kUser, "p\\defaultsX", "v", 3));
    // In ASCII ']' comes directly after the backslash, so a delete by a range of names that
    // reached one character too far would take this key as well.
    ASSERT_TRUE(store.SetNumber32(kUser, "p\\defaults]", "v", 4));
    ASSERT_TRUE(store.SetNumber32(RegistryRoot::LocalMachine, "p\\defaults\\wall", "v", 5));

    ASSERT_TRUE(store.DeleteKey(kUser, "P\\DEFAULTS"));
    EXPECT_FALSE(store.KeyExists(kUser, "p\\defaults"));
    EXPECT_FALSE(store.KeyExists(kUser, "p\\defaults\\floor\\deep"));
    EXPECT_FALSE(store.GetValue(kUser, "p\\defaults\\wall", "v"));
    EXPECT_EQ(store.GetNumber32(kUser, "p\\defaultsX", "v"), 3u);
    EXPECT_EQ(store.GetNumber32(kUser, "p\\defaults]", "v"), 4u);
    EXPECT_EQ(store.GetNumber32(RegistryRoot::LocalMachine, "p\\defaults\\wall", "v"), 5u);
    // ']' is 0x5D, between 'X' (0x58) and 'x' (0x78). Coming before defaultsX, it shows the list
    // ordered by lower-case names and not by the bytes as spelt.
    EXPECT_EQ(store.ListSubkeys(kUser, "p"), (std::vector<std::string>{"defaults]", "defaultsX"}));

    EXPECT_TRUE(store.DeleteKey(kUser, "p\\missing")) << "nothing to delete is not a failure";
    // A lone separator leaves an empty path, which stands for the root itself.
    EXPECT_FALSE(store.DeleteKey(kUser, "\\")) << "the root stays";
}

TEST_F(RegistryStoreTest, ReplacingValuesLeavesTheKeyWithThoseAloneOrUnchanged) {
    RegistryStore store(dbPath);
    ASSERT_TRUE(store.SetString(kUser, "p\\recent", "old 0", "a"));
    ASSERT_TRUE(store.SetString(kUser, "p\\recent", "Kept", "b"));
    ASSERT_TRUE(store.SetNumber32(kUser, "p\\recent\\sub", "v", 7));
    // Builds a string value from exactly the characters given, with no closing zero added.
    auto text = [](const std::string& name, const std::string& value) {
        return platform::RegistryValue{name, RegistryType::String, {value.begin(), value.end()}};
    };

    ASSERT_TRUE(store.ReplaceValues(kUser, "P\\Recent", {text("kept", "c"), text("new 1", "d")}));
    const auto values = store.ListValues(kUser, "p\\recent");
    ASSERT_EQ(values.size(), 2u);
    // The name now has the spelling of the new list: replacing drops the old value, whereas
    // SetString on an existing name keeps the first spelling.
    EXPECT_EQ(values[0].name, "kept");
    EXPECT_EQ(store.GetString(kUser, "p\\recent", "KEPT"), "c");
    EXPECT_EQ(store.GetString(kUser, "p\\recent", "new 1"), "d");
    EXPECT_EQ(store.GetNumber32(kUser, "p\\recent\\sub", "v"), 7u) << "subkeys stay";

    // A value refused refuses the whole change.
    const platform::RegistryValue shortNumber{"n", RegistryType::Number32, {1, 2}};
    // The good value stands before the bad one, so a store that wrote as it went would be caught
    // with a changed key.
    EXPECT_FALSE(store.ReplaceValues(kUser, "p\\recent", {text("other", "e"), shortNumber}));
    EXPECT_EQ(store.ListValues(kUser, "p\\recent").size(), 2u);
    // An empty list empties the key, which is made when missing.
    EXPECT_TRUE(store.ReplaceValues(kUser, "p\\recent", {}));
    EXPECT_TRUE(store.ListValues(kUser, "p\\recent").empty());
    EXPECT_TRUE(store.ReplaceValues(kUser, "p\\fresh", {text("x", "y")}));
    EXPECT_EQ(store.GetString(kUser, "p\\fresh", "x"), "y");
}

TEST_F(RegistryStoreTest, OverlongNamesAreRefused) {
    RegistryStore store(dbPath);
    const std::string longName(platform::kMaxNameLength + 1, 'n');
    EXPECT_FALSE(store.CreateKey(kUser, "a\\" + longName));
    EXPECT_FALSE(store.SetNumber32(kUser, longName, "v", 1));
    // The refused key had a valid parent, "a", and even that must not have been left behind.
    EXPECT_TRUE(store.ListSubkeys(kUser, "").empty());
    // Exactly the longest permitted length still passes, which pins the limit from both sides.
    EXPECT_TRUE(store.CreateKey(kUser, std::string(platform::kMaxNameLength, 'n')));
}

TEST_F(RegistryStoreTest, ValuesSurviveReopenAndAreSharedWithAnotherProcess) {
    {
        // This store is closed by the end of the block, before the fork, because an SQLite
        // connection must not be carried into a child process.
        RegistryStore store(dbPath);
        ASSERT_TRUE(store.SetString(kUser, "shared", "fromParent", "p"));
    }
    // A child writes with a connection of its own; the parent sees it after the
    // child is gone, and the child saw the parent's earlier write.
    const int code = RunInChild([&] {
        // Each failure has its own exit code, 2 for not seeing the parent's value and 3 for a
        // failed write, since the child's results reach the parent by that number alone.
        RegistryStore store(dbPath);
        if (store.GetString(kUser, "shared", "fromParent") != "p") return 2;
        return store.SetString(kUser, "Shared", "FromChild", "c") ? 0 : 3;
    });
    ASSERT_EQ(code, 0);
    RegistryStore store(dbPath);
    EXPECT_EQ(store.GetString(kUser, "shared", "fromchild"), "c");
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    RegistryStore parent(dbPath);
    ASSERT_TRUE(parent.CreateKey(kUser, "busy"));
    constexpr int kEach = 60;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child opens a connection of its own and leaves the inherited one untouched; _exit
        // then ends it without running the destructor of the parent's store.
        RegistryStore child(dbPath);
        bool ok = true;
        // The write stands before "&& ok", so one failure does not skip the writes after it.
        for (int i = 0; i < kEach; ++i)
            ok = child.SetNumber32(kUser, "busy", "child" + std::to_string(i), i) && ok;
        _exit(ok ? 0 : 1);
    }
    bool ok = true;
    for (int i = 0; i < kEach; ++i)
        ok = parent.SetNumber32(kUser, "busy", "parent" + std::to_string(i), i) && ok;
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(ok);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The names differ by process and number, so 2 * 60 = 120 values must be there; fewer would
    // mean that one process overwrote the other's work.
    EXPECT_EQ(parent.ListValues(kUser, "busy").size(), 2u * kEach);
}

TEST(RegistryStoreForCurrentUser, FollowsTheFolderSetForTheProcess) {
    ScopedRegistry first;
    auto a = RegistryStore::ForCurrentUser();
    ASSERT_TRUE(a->IsOpen());
    EXPECT_EQ(a->Path(), first.Folder() + "registry.sqlite");
    EXPECT_EQ(RegistryStore::ForCurrentUser(), a) << "one store per process";
    ASSERT_TRUE(a->SetNumber32(kUser, "k", "v", 1));
    {
        ScopedRegistry second;
        auto b = RegistryStore::ForCurrentUser();
        // The first store is still held through a, so the new one cannot merely have been given
        // the same address.
        EXPECT_NE(b, a);
        EXPECT_FALSE(b->GetNumber32(kUser, "k", "v"));
    }
    // A child process opens its own connection to the same file.
    EXPECT_EQ(RunInChild([] {
                  // The inner folder setting has ended, so the first folder counts again and the
                  // value 1 written through the parent's store must be found there.
                  auto c = RegistryStore::ForCurrentUser();
                  return c->GetNumber32(kUser, "k", "v") == 1u ? 0 : 1;
              }),
              0);
}

// Lines the store reports, for the time of a test.
class ReportedLines {
public:
    ReportedLines() {
        // The reporter holds a pointer to this object, so the destructor has to take it out before
        // the members go. The mutex covers reports that come from another thread.
        platform::SetRegistryStoreReporter([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(mutex_);
            lines_.push_back(line);
        });
    }
    ~ReportedLines() { platform::SetRegistryStoreReporter(nullptr); }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(mutex_);
        // Answers a copy made under the lock, so a caller can walk through it while further lines
        // arrive.
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(RegistryStoreTest, DamagedStoreIsMovedAsideKeptAndReplacedByAFreshOne) {
    // A fixed clock makes the name of the moved file predictable: 4 March 2026, 05:06:07 gives
    // "20260304-050607".
    platform::SetLocalTimeSource([] {
        platform::LocalTime t;
        t.year = 2026, t.month = 3, t.day = 4, t.hour = 5, t.minute = 6, t.second = 7;
        return t;
    });
    ReportedLines reports;
    // Not a database at all, then a database whose pages were overwritten.
    const std::string garbage(8192, 'x');
    {
        RegistryStore store(dbPath);
        // 200 keys with 100-byte values make the file larger than three blocks of 4096 bytes,
        // which leaves room to spoil the second one.
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(store.SetString(kUser, "k" + std::to_string(i), "v", std::string(100, 'v')));
    }
    std::string torn = ReadAll(dbPath);
    ASSERT_GT(torn.size(), 3u * 4096u);
    // Overwrites bytes 4112 to 8191. The first 4096 stay whole, so the file still begins like a
    // proper SQLite database and the damage lies further in.
    std::fill(torn.begin() + 4096 + 16, torn.begin() + 2 * 4096, '\xff');
    // A sound database, but not the store's: its tables are missing.
    const std::string other = folder.Path() + "other.sqlite";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(x)", nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before its bytes are read below, so that the file on disk is complete.
        sqlite3_close(db);
    }
    const std::string base = dbPath + ".damaged-20260304-050607";
    // All four cases fall in the same fixed second, so the names would collide; from the second
    // case on, a counter from -2 upwards keeps the earlier copies from being overwritten.
    const struct {
        std::string contents;
        std::string movedTo;
    } cases[] = {{garbage, base},
                 {torn, base + "-2"},
                 {"", base + "-3"},  // cut to nothing: SQLite would take it for a new one
                 {ReadAll(other), base + "-4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movedTo);
        // The previous round's store is gone by now, so the file can be overwritten without an
        // open connection to it.
        std::ofstream(dbPath, std::ios::binary | std::ios::trunc) << c.contents;
        RegistryStore store(dbPath);
        ASSERT_TRUE(store.IsOpen()) << store.Problem();
        EXPECT_EQ(store.MovedAside(), c.movedTo);
        EXPECT_EQ(ReadAll(c.movedTo), c.contents) << "the damaged file is kept as it was";
        EXPECT_TRUE(store.ListSubkeys(kUser, "").empty());
        ASSERT_TRUE(store.SetString(kUser, "fresh", "v", "works"));
        EXPECT_EQ(store.GetString(kUser, "fresh", "v"), "works");
    }
    const auto lines = reports.Lines();
    // One line for each of the four resets; making the sound store at the start reported nothing.
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines)
        EXPECT_NE(line.find("was damaged"), std::string::npos) << line;
    EXPECT_NE(lines[0].find(base), std::string::npos) << lines[0];
    platform::SetLocalTimeSource({});
}

TEST(RegistryStoreForCurrentUser, StoreThatCannotOpenSaysWhyOnceAndIsTriedAgain) {
    TempFolder folder;
    ReportedLines reports;
    // A file stands where the store's folder should be made.
    const std::string blocker = folder.Path() + "blocker";
    std::ofstream(blocker) << "not a folder";
    // The folder asked for lies below a regular file, so no permission, not even root's, lets it
    // be made.
    ScopedEnv dir("KIVORA_REGISTRY_DIR", blocker + "/kivora/");
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto store = RegistryStore::ForCurrentUser();
        EXPECT_FALSE(store->IsOpen());
        EXPECT_NE(store->Problem().find("cannot be made"), std::string::npos) << store->Problem();
        EXPECT_FALSE(store->SetNumber32(kUser, "k", "v", 1));
    }
    ASSERT_EQ(reports.Lines().size(), 1u) << "the same reason is told once";
    EXPECT_NE(reports.Lines()[0].find("cannot be opened"), std::string::npos);

    // Once the reason has passed, the next use opens it.
    std::remove(blocker.c_str());
    // A store that failed to open is not kept as the shared one. This call tries afresh, and the
    // success is kept, as the repeated call below shows by answering the same store.
    auto store = RegistryStore::ForCurrentUser();
    ASSERT_TRUE(store->IsOpen()) << store->Problem();
    EXPECT_TRUE(store->SetNumber32(kUser, "k", "v", 1));
    EXPECT_EQ(RegistryStore::ForCurrentUser(), store);
    // The second line tells that the trouble is over, so a reader of the reports sees both its
    // start and its end.
    ASSERT_EQ(reports.Lines().size(), 2u);
    EXPECT_NE(reports.Lines()[1].find("open again"), std::string::npos);
    EXPECT_FALSE(platform::TakeRegistryResetNotice()) << "nothing was reset";
}

TEST(RegistryStoreForCurrentUser, ResetOfTheUsersStoreIsNoticedOnceAndReportsWaitForAReceiver) {
    TempFolder folder;
    ScopedEnv dir("KIVORA_REGISTRY_DIR", folder.Path());
    std::ofstream(folder.Path() + "registry.sqlite") << "garbage";
    auto store = RegistryStore::ForCurrentUser();
    ASSERT_TRUE(store->IsOpen());
    // Taking the notice also clears it, so the path of the moved file is given out once and the
    // next call has nothing.
    const auto notice = platform::TakeRegistryResetNotice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, store->MovedAside());
    EXPECT_FALSE(platform::TakeRegistryResetNotice());
    // Reported before anyone listened: handed over when a receiver comes.
    ReportedLines reports;
    ASSERT_FALSE(reports.Lines().empty());
    // The last line is looked at, since lines left waiting by earlier tests may be delivered ahead
    // of this one.
    EXPECT_NE(reports.Lines().back().find(*notice), std::string::npos);
}

// A store the user may not write is still read; its first failed write is reported
// once, and the program hears of it once. Run in a child that is not the file's owner
// (as root, under another user id; root writes any file).
TEST_F(RegistryStoreTest, ReadOnlyStoreIsReadAndItsFirstFailedWriteIsToldOnce) {
    {
        RegistryStore store(dbPath);
        ASSERT_TRUE(store.SetString(kUser, "k", "v", "kept"));
    }
    ASSERT_EQ(chmod(dbPath.c_str(), 0444), 0);
    // Its journal may be made beside it, as in a folder of the user's own; the folders
    // above it (the test's own) are passed through.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    std::vector<std::pair<std::string, mode_t>> opened;
    // The folder's path ends in a separator, so the first parent_path only strips that and the
    // second one reaches the folder above.
    for (auto p = std::filesystem::path(folder.Path()).parent_path().parent_path();
         p.has_relative_path(); p = p.parent_path()) {
        struct stat info {};
        if (stat(p.c_str(), &info) == 0 && !(info.st_mode & S_IXOTH)) {
            // The old mode is noted before the change, and only for folders that others could not
            // pass through, so the loop after the child puts back just what was altered.
            opened.emplace_back(p.string(), info.st_mode & 07777);
            chmod(p.c_str(), (info.st_mode & 07777) | S_IXOTH);
        }
    }
    const int failed = RunInChild([&] {
        // The group is changed first, because once the user id is given up the process may no
        // longer change its group. Neither can be undone, which is why this runs in a child.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 90;
        const std::string& path = dbPath;
        // Clears a notice the child may have inherited from earlier tests, so that the one taken
        // below belongs to this store.
        platform::TakeRegistryUnwritableNotice();
        ReportedLines reports;
        RegistryStore store(path);
        if (!store.IsOpen()) return 1;
        if (store.GetString(kUser, "k", "v") != "kept") return 2;
        // A refused write answers false, so all three are tried in turn, and together they must
        // still produce a single line.
        if (store.SetString(kUser, "k", "v", "lost") || store.SetNumber32(kUser, "k", "n", 1) ||
            store.DeleteValue(kUser, "k", "v"))
            return 3;
        if (store.GetString(kUser, "k", "v") != "kept") return 4;
        const auto lines = reports.Lines();
        if (lines.size() != 1 || lines[0].find("cannot be written") == std::string::npos ||
            lines[0].find(path) == std::string::npos)
            return 5;
        if (platform::TakeRegistryUnwritableNotice() != path) return 6;
        if (platform::TakeRegistryUnwritableNotice()) return 7;
        return 0;
    });
    // The modes are put back before the result is judged, so they are restored even when the child
    // has failed.
    for (const auto& [path, mode] : opened) chmod(path.c_str(), mode);
    EXPECT_EQ(failed, 0);
    chmod(dbPath.c_str(), 0644);
}

}  // namespace
