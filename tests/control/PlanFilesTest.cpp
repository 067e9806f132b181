#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "building/Terrain.h"
#include "control/Duzazododiza.h"
#include "control/PlanFiles.h"
#include "foundation/Cabinet.h"
#include "foundation/KeyDataList.h"
#include "interaction/TraceImageModel.h"
#include "model/Group.h"
#include "model/Model.h"
#include "platform/FileDialog.h"
#include "platform/Files.h"
#include "platform/Menu.h"
#include "platform/MessageBox.h"
#include "render/LightSource.h"
#include "render/Sky.h"
#include "render/Window.h"
#include "support/GeometryFile.h"
#include "support/PlanStreams.h"
#include "support/RecordingControl.h"
#include "support/SceneFixtures.h"
#include "support/TempFolder.h"
#include "support/TestControl.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Waits for the plan-load thread to finish its load, then joins it.
void WaitForLoad(BaseControl& control) {
    for (int i = 0; i < 500 && !control.loadFinished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    control.CancelAndJoinWorkers();
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The permission bits of a file; 0 when it is missing.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The names in a folder.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Sets the process's umask for a scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }

private:
    mode_t old_;
};

// A plan stream of the given members, closed with the end byte unless told otherwise.
std::string StreamOf(const KeyDataList& list, bool closed = true) {
    FILE* file = std::tmpfile();
    list.WriteBinary(file);
    if (closed) std::fputc(kPlanStreamEnd, file);
    std::string bytes(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

bool ReadStream(const std::string& bytes, KeyDataList& out) {
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    const bool whole = ReadPlanStream(file, out);
    std::fclose(file);
    return whole;
}

class PlanFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        control.mainWindow = control.activeWindow = control.currentWindow = &window;
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& box) {
            boxes.push_back(box.caption + ": " + box.text);
            return answer;
        });
    }
    void TearDown() override {
        platform::SetMessageBoxResponder(nullptr);
        platform::SetFileDialogResponder(nullptr);
        control.mainWindow = control.activeWindow = control.currentWindow = nullptr;
    }

    // Saves the scene to `name` in the folder; answers the path the buffer ends with.
    std::string Save(const std::string& name, bool* saved = nullptr) {
        char path[BaseControl::kPathSize];
        std::snprintf(path, sizeof path, "%s%s", folder.Path().c_str(), name.c_str());
        const bool ok = control.WriteSceneGraphFile(path, sizeof path, false);
        if (saved) *saved = ok;
        return path;
    }

    // A trace image whose picture exists, as the main window's.
    TraceImageModel* AddTraceImage() {
        picture = folder.Path() + "plan.png";
        WriteAll(picture, "png");
        window.traceImage = new TraceImageModel(picture.c_str());
        return window.traceImage;
    }

    ScopedRegistry registry;
    TempFolder folder;
    TestControl control;
    Window window;
    std::string picture;
    std::vector<std::string> boxes;
    platform::MessageAnswer answer = platform::MessageAnswer::Yes;
};

TEST_F(PlanFilesTest, SavedPlanOpensAgainWithItsStatesAndTraceImage) {
    const TransactionId imageId = AddTraceImage()->GetObjectId();
    control.globalState.SetBoolean(0, true);
    control.fogState.SetDouble(0, 0.25);
    control.floorState.SetDouble(9, 24.0);
    window.camera.SetDouble(0, 42.5);
    control.sceneStates[4].initialised = 1;

    const std::string path = Save("House.KVP");
    EXPECT_EQ(path, folder.Path() + "House.KVP") << "the buffer keeps the plan's name";
    EXPECT_FALSE(Exists(folder.Path() + "House.kvu")) << "the stream is removed";
    EXPECT_FALSE(Exists(folder.Path() + "House.KVP.saving"));
    EXPECT_FALSE(control.globalState.GetBoolean(0)) << "saving clears the modified flag";
    EXPECT_EQ(control.globalState.GetString(0), "House");
    EXPECT_TRUE(boxes.empty());

    // One member, the stream under the plan's name with the "kvu" extension.
    TempFolder unpacked;
    char member[kCabinetPathSize];
    ASSERT_TRUE(DecompressCabinet(path.c_str(), unpacked.Path().c_str(), member));
    EXPECT_EQ(std::string(member), unpacked.Path() + "House.kvu");
    const std::string stream = ReadAll(member);
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(stream.back(), kPlanStreamEnd);

    // Everything changed after the save comes back from the file.
    control.fogState.SetDouble(0, 0.5);
    control.floorState.SetDouble(9, 0.0);
    window.camera.SetDouble(0, 60.0);
    control.sceneStates[4].initialised = 0;
    window.DeleteTraceImage();
    control.LoadPlanFile(path.c_str(), false);
    EXPECT_DOUBLE_EQ(control.fogState.GetDouble(0), 0.25);
    EXPECT_DOUBLE_EQ(control.floorState.GetDouble(9), 24.0);
    EXPECT_DOUBLE_EQ(window.camera.GetDouble(0), 42.5);
    EXPECT_EQ(control.sceneStates[4].initialised, 1);
    ASSERT_NE(window.traceImage, nullptr);
    EXPECT_EQ(window.traceImage->GetObjectId(), imageId);
    EXPECT_STREQ(window.traceImage->GetImageURL(), picture.c_str());
    EXPECT_TRUE(control.loadFinished);
    EXPECT_FALSE(Exists(platform::TemporaryFolder() + "House.kvu")) << "extracted stream removed";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PlanFilesTest, OtherExtensionsAndKvuPaths) {
    // No "kvp": the plain stream at the path itself.
    const std::string plain = Save("notes");
    EXPECT_EQ(plain, folder.Path() + "notes");
    KeyDataList read;
    EXPECT_TRUE(ReadStream(ReadAll(plain), read));
    EXPECT_NE(read.FindByName("globalState"), nullptr);

    // A "kvu" path is packed into the "kvp" file beside it, which the buffer then names.
    const std::string packed = Save("draft.kvu");
    EXPECT_EQ(packed, folder.Path() + "draft.kvp");
    EXPECT_FALSE(Exists(folder.Path() + "draft.kvu"));
    TempFolder unpacked;
    char member[kCabinetPathSize];
    EXPECT_TRUE(DecompressCabinet(packed.c_str(), unpacked.Path().c_str(), member));
}

TEST_F(PlanFilesTest, FailedSaveKeepsTheOldPlanAndTellsTheUser) {
    const std::string path = folder.Path() + "plan.kvp";
    WriteAll(path, "the plan saved before");
    control.globalState.SetBoolean(0, true);

    // The new plan cannot be written whole: the file size limit stands in for a full disk.
    bool saved = true;
    {
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        const struct rlimit small {64, limit.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        Save("plan.kvp", &saved);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(path), "the plan saved before");
    EXPECT_TRUE(control.globalState.GetBoolean(0)) << "the plan is still unsaved";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Save failed: File could not be saved.");
    EXPECT_FALSE(control.RenderLock().IsHeld());

    // The auto-recovery file reports nothing to the user.
    boxes.clear();
    char missing[BaseControl::kPathSize];
    std::snprintf(missing, sizeof missing, "%sno/such/folder/restore.kvp", folder.Path().c_str());
    EXPECT_FALSE(control.WriteSceneGraphFile(missing, sizeof missing, true));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PlanFilesTest, SavedPlansTakeTheUmasksModeOrKeepTheirOwn) {
    ScopedUmask mask(027);
    const struct {
        const char* name;
        mode_t existing;  // 0: no file before the save
        mode_t expected;
    } cases[] = {
        {"new.kvp", 0, 0640},     {"new notes", 0, 0640},  {"old.kvp", 0644, 0644},
        {"old notes", 0644, 0644}, {"shared.kvp", 0664, 0664}, {"draft.kvu", 0, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder.Path() + c.name;
        if (c.existing) {
            WriteAll(path, "the plan before");
            ASSERT_EQ(chmod(path.c_str(), c.existing), 0);
        }
        bool saved = false;
        path = Save(c.name, &saved);
        ASSERT_TRUE(saved);
        EXPECT_EQ(ModeOf(path), c.expected);
        EXPECT_NE(ReadAll(path), "the plan before");
    }
}

TEST_F(PlanFilesTest, SavingThroughASymbolicLinkWritesTheFileItNames) {
    namespace fs = std::filesystem;
    const std::string real = folder.Path() + "real/";
    ASSERT_TRUE(platform::MakeFolders(real));
    WriteAll(real + "house.kvp", "the plan before");
    ASSERT_EQ(chmod((real + "house.kvp").c_str(), 0644), 0);
    const struct {
        const char* link;
        const char* points;  // relative to the link's folder
        const char* file;
    } cases[] = {
        {"house.kvp", "real/house.kvp", "house.kvp"},
        {"fresh.kvp", "real/fresh.kvp", "fresh.kvp"},  // the file does not exist yet
        {"notes", "real/notes.txt", "notes.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.points, folder.Path() + c.link);
        bool saved = false;
        const std::string path = Save(c.link, &saved);
        ASSERT_TRUE(saved);
        EXPECT_EQ(path, folder.Path() + c.link);
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::read_symlink(path).string(), c.points);
        KeyDataList read;
        if (PlanExtension(c.link) == "kvp") {
            TempFolder unpacked;
            char member[kCabinetPathSize];
            EXPECT_TRUE(DecompressCabinet((real + c.file).c_str(), unpacked.Path().c_str(), member));
            EXPECT_TRUE(ReadStream(ReadAll(member), read));
        } else {
            EXPECT_TRUE(ReadStream(ReadAll(real + c.file), read));
        }
        EXPECT_NE(read.FindByName("globalState"), nullptr);
    }
    EXPECT_EQ(ModeOf(real + "house.kvp"), 0644u);
    EXPECT_EQ(NamesIn(real), (std::set<std::string>{"house.kvp", "fresh.kvp", "notes.txt"}));
}

TEST_F(PlanFilesTest, SaveKilledPartWayKeepsTheOldPlanAndItsLeftoversGoAtTheNextSave) {
    AddTraceImage();
    for (int i = 0; i < 100; ++i)
        window.traceImage->SetInformationValue("note" + std::to_string(i), std::string(500, 'n'));
    // A plan's cabinet and a plain stream both go to the hidden file that is to replace
    // the plan.
    const struct {
        const char* name;
        const char* leftover;  // what the killed save leaves, six letters at the end
    } cases[] = {{"plan.kvp", ".plan.kvp.kivora-??????"}, {"notes", ".notes.kivora-??????"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        control.fogState.SetDouble(0, 0.25);
        const std::string path = Save(c.name);
        const std::string before = ReadAll(path);
        const size_t streamSize = before.size();
        const std::set<std::string> kept = NamesIn(folder.Path());

        // A file size limit in the middle of the file kills the save there.
        control.fogState.SetDouble(0, 0.75);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const struct rlimit noCore {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            const struct rlimit half {streamSize / 2, streamSize / 2};
            setrlimit(RLIMIT_FSIZE, &half);
            std::signal(SIGXFSZ, SIG_DFL);
            Save(c.name);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save was to be killed part-way";
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        EXPECT_EQ(ReadAll(path), before) << "the previous plan is whole";
        std::set<std::string> left;
        for (const std::string& name : NamesIn(folder.Path()))
            if (!kept.count(name)) left.insert(name);
        ASSERT_EQ(left.size(), 1u);
        const std::string pattern = c.leftover;
        EXPECT_EQ(left.begin()->size(), pattern.size());
        EXPECT_EQ(left.begin()->substr(0, pattern.find('?')), pattern.substr(0, pattern.find('?')));

        // A replacement file that a killed save left is removed at the next save too; one
        // that a save still running holds stays.
        const std::string stale = folder.Path() + "." + c.name + ".kivora-stale1";
        WriteAll(stale, "partial");
        const std::string held = folder.Path() + "." + c.name + ".kivora-inuse1";
        const int fd = open(held.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        bool saved = false;
        Save(c.name, &saved);
        EXPECT_TRUE(saved);
        close(fd);
        std::set<std::string> expected = kept;
        expected.insert(held.substr(folder.Path().size()));
        EXPECT_EQ(NamesIn(folder.Path()), expected);
        platform::DeleteFile(held.c_str());

        // The plan saved after the kill is whole and new.
        KeyDataList read;
        if (PlanExtension(c.name) == "kvp") {
            TempFolder unpacked;
            char member[kCabinetPathSize];
            ASSERT_TRUE(DecompressCabinet(path.c_str(), unpacked.Path().c_str(), member));
            EXPECT_TRUE(ReadStream(ReadAll(member), read));
        } else {
            EXPECT_TRUE(ReadStream(ReadAll(path), read));
        }
        EXPECT_NE(ReadAll(path), before);
    }
}

TEST_F(PlanFilesTest, AutoRecoveryFileIsWrittenOnlyForAModifiedPlan) {
    ScopedEnv tmp("TMPDIR", folder.Path());
    const std::string restore = folder.Path() + "restore.kvp";
    EXPECT_FALSE(control.WriteAutoRecoveryFile());
    EXPECT_FALSE(Exists(restore));
    control.globalState.SetBoolean(0, true);
    EXPECT_TRUE(control.WriteAutoRecoveryFile());
    EXPECT_TRUE(Exists(restore));
    EXPECT_TRUE(control.globalState.GetBoolean(0)) << "the plan itself is still unsaved";
    EXPECT_TRUE(ReadRecentFiles()[0].empty()) << "not a recent file";
}

// A start offers the auto-recovery file only when it is a whole plan and the newest
// state of its plan, whose name it keeps.
TEST_F(PlanFilesTest, AutoRecoveryFileIsOfferedOnlyWholeAndNewerThanItsPlansSave) {
    ScopedEnv tmp("TMPDIR", folder.Path());
    const std::string restore = folder.Path() + "restore.kvp";
    const std::string plan = folder.Path() + "house.kvp";
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest&, std::string* chosen) {
        *chosen = plan;
        return true;
    });
    // Sets the file's time `seconds` from the other file's.
    auto timeFrom = [](const std::string& path, const std::string& other, int seconds) {
        struct stat info {};
        ASSERT_EQ(stat(other.c_str(), &info), 0);
        struct timespec times[2] = {info.st_mtim, info.st_mtim};
        times[0].tv_sec += seconds;
        times[1].tv_sec += seconds;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    auto autoSave = [&](bool named) {
        std::remove(plan.c_str());
        if (named) {
            control.SavePlanAs();
            ASSERT_STREQ(control.planName, plan.c_str());
        } else {
            std::snprintf(control.planName, sizeof control.planName, "%s", "Untitled");
        }
        control.globalState.SetBoolean(0, true);
        ASSERT_TRUE(control.WriteAutoRecoveryFile());
        if (named) timeFrom(plan, restore, -10);
    };
    const struct {
        const char* name;
        std::function<void()> leave;
        bool offered;
        std::string planName;
    } cases[] = {
        {"no file", [] {}, false, "Untitled"},
        {"an empty file", [&] { WriteAll(restore, ""); }, false, "Untitled"},
        {"a file cut short",
         [&] {
             autoSave(true);
             const std::string bytes = ReadAll(restore);
             WriteAll(restore, bytes.substr(0, bytes.size() / 2));
         },
         false, "Untitled"},
        {"a stream without its end",
         [&] {
             KeyDataList list;
             list.AddSublist("FogState")->AddString("doubles0", "0.5");
             const std::string stream = folder.Path() + "restore.kvu";
             WriteAll(stream, StreamOf(list, false));
             const char* files[] = {stream.c_str()};
             ASSERT_TRUE(CreateCabinet(1, files, restore.c_str()));
             std::remove(stream.c_str());
         },
         false, "Untitled"},
        {"a plan saved nowhere", [&] { autoSave(false); }, true, "Untitled"},
        {"a plan saved before it", [&] { autoSave(true); }, true, plan},
        {"a plan whose file is gone",
         [&] {
             autoSave(true);
             std::remove(plan.c_str());
         },
         true, plan},
        {"a plan saved after it",
         [&] {
             autoSave(true);
             timeFrom(restore, plan, -10);
         },
         false, plan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(restore.c_str());
        c.leave();
        const BaseControl::AutoRecoveryCheck found = BaseControl::ExamineAutoRecoveryFile();
        EXPECT_EQ(found.offer, c.offered);
        EXPECT_EQ(found.planName, c.planName);
    }
}

// The auto-save of a plan whose name changed, ended part-way: the file before stays whole,
// under the name of its own plan; the next auto-save replaces it and leaves nothing beside.
TEST_F(PlanFilesTest, AutoSaveKilledPartWayLeavesTheFileBeforeWholeUnderItsOwnName) {
    ScopedEnv tmp("TMPDIR", folder.Path());
    AddTraceImage();
    for (int i = 0; i < 100; ++i)
        window.traceImage->SetInformationValue("note" + std::to_string(i), std::string(500, 'n'));
    std::string reply;
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest&, std::string* chosen) {
        *chosen = reply;
        return true;
    });
    auto saveAs = [&](const char* name) {
        reply = folder.Path() + name;
        control.SavePlanAs();
        control.globalState.SetBoolean(0, true);  // changed since
    };
    const std::string restore = folder.Path() + "restore.kvp";
    saveAs("first.kvp");
    ASSERT_TRUE(control.WriteAutoRecoveryFile());
    const std::string before = ReadAll(restore);
    const std::set<std::string> kept = NamesIn(folder.Path());

    saveAs("second.kvp");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit noCore {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const struct rlimit half {before.size() / 2, before.size() / 2};
        setrlimit(RLIMIT_FSIZE, &half);
        std::signal(SIGXFSZ, SIG_DFL);
        control.WriteAutoRecoveryFile();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the auto-save was to be killed part-way";
    EXPECT_EQ(ReadAll(restore), before);
    BaseControl::AutoRecoveryCheck found = BaseControl::ExamineAutoRecoveryFile();
    EXPECT_TRUE(found.offer);
    EXPECT_EQ(found.planName, folder.Path() + "first.kvp");

    ASSERT_TRUE(control.WriteAutoRecoveryFile());
    found = BaseControl::ExamineAutoRecoveryFile();
    EXPECT_TRUE(found.offer);
    EXPECT_EQ(found.planName, folder.Path() + "second.kvp");
    std::set<std::string> expected = kept;
    expected.insert("second.kvp");
    EXPECT_EQ(NamesIn(folder.Path()), expected);
}

// How a child that this process traces ended.
enum class TracedEnd { kKilled, kFinished, kFailed };

// Whether a system call may change a file or folder (what a program killed leaves on the
// disk changes only at these).
bool ChangesFiles(uint64_t number) {
    static constexpr long kChanging[] = {
        SYS_write,     SYS_pwrite64, SYS_writev,    SYS_pwritev,         SYS_pwritev2,
        SYS_open,      SYS_openat,   SYS_creat,     SYS_truncate,        SYS_ftruncate,
        SYS_fallocate, SYS_fsync,    SYS_fdatasync, SYS_sync_file_range, SYS_msync,
        SYS_rename,    SYS_renameat, SYS_renameat2, SYS_unlink,          SYS_unlinkat,
        SYS_link,      SYS_linkat,   SYS_symlink,   SYS_symlinkat,       SYS_mkdir,
        SYS_mkdirat,   SYS_rmdir,    SYS_chmod,     SYS_fchmod,          SYS_fchmodat,
        SYS_chown,     SYS_fchown,   SYS_fchownat,  SYS_lchown,          SYS_utimensat};
    return std::find(std::begin(kChanging), std::end(kChanging), static_cast<long>(number)) !=
           std::end(kChanging);
}

// Runs `work` in a child process that this one traces, and kills the child as it is
// about to make its system call number `call` (counted from 0) of those that may change
// a file: every change before it was made, none after. kFinished when the work and the
// child ended first.
TracedEnd RunKilledAtCall(long call, const std::function<void()>& work) {
    // What this process has yet to write is its own, not the child's too.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return TracedEnd::kFailed;
    if (child == 0) {
        const struct rlimit noCore { 0, 0 };
        setrlimit(RLIMIT_CORE, &noCore);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
        raise(SIGSTOP);
        work();
        _exit(0);
    }
    auto end = [child](TracedEnd how) {
        int status = 0;
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) == child && !WIFEXITED(status) && !WIFSIGNALED(status)) {
        }
        return how;
    };
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return end(TracedEnd::kFailed);
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
        return end(TracedEnd::kFailed);
    long made = 0;
    int pass = 0;  // the first resume swallows the child's own stop
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, pass) != 0) return end(TracedEnd::kFailed);
        pass = 0;
        if (waitpid(child, &status, 0) != child) return end(TracedEnd::kFailed);
        if (WIFEXITED(status))
            return WEXITSTATUS(status) == 0 ? TracedEnd::kFinished : TracedEnd::kFailed;
        if (WIFSIGNALED(status)) return TracedEnd::kFailed;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass = WSTOPSIG(status);  // a signal for the child: delivered
            continue;
        }
        struct __ptrace_syscall_info info {};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <=
            0)
            return end(TracedEnd::kFailed);
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY && ChangesFiles(info.entry.nr) && made++ == call)
            return end(TracedEnd::kKilled);
    }
}

// A save killed at each of its points in turn (just before each of its system calls that
// may change a file, so after each change it made on the disk), until one runs whole: the first
// save of an untitled plan, a Save As to a new name and a plain save, each with an auto-recovery
// file of the plan's earlier state beside. The plan's three states are told apart by
// the content each file holds (the fog's density). Whatever a kill left, a start offers
// the auto-recovery file only when no plan file holds a later state, and whenever none
// does (an auto-saved state is never lost); every plan file is whole, and the recent
// files are those of before the save or of after it.
TEST_F(PlanFilesTest, ASaveKilledAtAnyPointLeavesNoOlderStateOffered) {
    ScopedEnv tmp("TMPDIR", folder.Path());
    // As a start that found nothing to offer leaves it: saves remove the recovery file.
    control.recoveryOffer = BaseControl::RecoveryOffer::kSettled;
    const std::string restore = folder.Path() + "restore.kvp";
    const std::string first = folder.Path() + "first.kvp";
    const std::string second = folder.Path() + "second.kvp";
    std::string chosen;
    platform::SetFileDialogResponder([&](const platform::FileDialogRequest&, std::string* path) {
        *path = chosen;
        return true;
    });
    auto reach = [&](int state) {
        control.fogState.SetDouble(0, 0.1 * state);
        control.globalState.SetBoolean(0, true);
    };
    // The state a file holds: 0 when there is no file, -1 when it is not a whole plan.
    auto stateIn = [](const std::string& path) {
        if (!Exists(path)) return 0;
        KeyDataList plan;
        double density = 0.0;
        const BaseKeyDataElement* fog = nullptr;
        if (!plan_streams::ReadPlan(path, plan) || !(fog = plan.FindByName("FogState")) ||
            fog->IsElement() ||
            !static_cast<const KeyDataSublist*>(fog)->GetChildren()->GetDouble("doubles0", density))
            return -1;
        return static_cast<int>(std::lround(density * 10.0));
    };
    const struct {
        const char* name;
        bool titled;     // saved as "first" (state 1) before
        bool saveAs;     // File > Save As (else File > Save)
        std::string to;  // where the save writes
    } cases[] = {
        {"first save of an untitled plan", false, false, second},
        {"Save As to a new name", true, true, second},
        {"plain save", true, false, first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& path : {first, second, restore}) std::remove(path.c_str());
        if (c.titled) {
            reach(1);
            chosen = first;
            control.SavePlanAs();
            ASSERT_STREQ(control.planName, first.c_str());
        } else {
            control.SetPlanName("\\Untitled");
            std::snprintf(control.planName, sizeof control.planName, "%s", kUntitledName);
        }
        reach(2);
        ASSERT_TRUE(control.WriteAutoRecoveryFile());
        reach(3);
        // What each kill starts from: put back as it was, the plan's file first.
        const std::string planBytes = c.titled ? ReadAll(first) : std::string();
        const std::string restoreBytes = ReadAll(restore);
        const std::vector<std::string> recentBefore = ReadRecentFiles();
        std::vector<std::string> recentAfter = recentBefore;
        UpdateRecentFiles(recentAfter, c.to.c_str());
        // Kills by what a start finds after them, and those after which it finds a fault.
        int kills = 0, offered = 0, withheld = 0, removed = 0;
        std::vector<std::string> faults;
        for (long call = 0;; ++call) {
            for (const std::string& path : {first, second, restore}) {
                std::remove(path.c_str());
                platform::RemoveStaleReplacements(path);
            }
            if (c.titled) WriteAll(first, planBytes);
            WriteAll(restore, restoreBytes);
            WriteRecentFiles(recentBefore);
            BaseControl::ForgetSaveNote();

            chosen = c.to;
            const TracedEnd end = RunKilledAtCall(call, [&] {
                if (c.saveAs)
                    control.SavePlanAs();
                else
                    control.SavePlan();
            });
            ASSERT_NE(end, TracedEnd::kFailed) << "the save could not be traced and killed";

            const int inRestore = stateIn(restore);
            const int newestPlan = std::max(stateIn(first), stateIn(second));
            const BaseControl::AutoRecoveryCheck found = BaseControl::ExamineAutoRecoveryFile();
            const std::vector<std::string> recent = ReadRecentFiles();
            std::string fault;
            if (stateIn(first) < 0 || stateIn(second) < 0 || inRestore < 0)
                fault = "a file cut";
            else if (recent != recentBefore && recent != recentAfter)
                fault = "the recent files cut";
            else if (found.offer && inRestore < newestPlan)
                fault = "state " + std::to_string(inRestore) + " offered over a plan of state " +
                        std::to_string(newestPlan);
            else if (!found.offer && inRestore > newestPlan)
                fault = "auto-saved state " + std::to_string(inRestore) + " not offered";
            else if (end == TracedEnd::kFinished && (newestPlan != 3 || inRestore != 0))
                fault = "the save did not put its plan in place and remove the auto-recovery file";
            if (!fault.empty())
                faults.push_back(
                    std::string(end == TracedEnd::kKilled ? "killed before call " : "whole, ") +
                    std::to_string(call) + ": " + fault);
            if (end == TracedEnd::kFinished) break;
            ++kills;
            ++(found.offer ? offered : inRestore > 0 ? withheld : removed);
        }
        std::printf(
            "%s: %d kills; after them the auto-recovery file was offered %d times, "
            "kept from the offer %d times (older than the plan saved), gone %d times; %zu faults\n",
            c.name, kills, offered, withheld, removed, faults.size());
        EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
    }
}

TEST_F(PlanFilesTest, DamagedPlansLoadNothingAndKeepTheirFile) {
    control.fogState.SetDouble(0, 0.25);
    const std::string good = Save("good.kvp");
    const std::string bytes = ReadAll(good);

    // A cabinet whose stream was cut before its closing byte.
    KeyDataList partial;
    partial.AddSublist("FogState")->AddString("doubles0", "0.125");
    const std::string cutStream = folder.Path() + "cut.kvu";
    WriteAll(cutStream, StreamOf(partial, false));
    const std::string cutPlan = folder.Path() + "cut.kvp";
    const char* files[] = {cutStream.c_str()};
    ASSERT_TRUE(CreateCabinet(1, files, cutPlan.c_str()));

    struct Case {
        const char* name;
        std::string path;
        std::string bytes;
    };
    const Case cases[] = {
        {"not a cabinet", folder.Path() + "text.kvp", "just some text"},
        {"cabinet cut short", folder.Path() + "short.kvp", bytes.substr(0, bytes.size() / 2)},
        {"stream without its end", cutPlan, ReadAll(cutPlan)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(c.path, c.bytes);
        std::snprintf(control.planName, sizeof control.planName, "%s", c.path.c_str());
        control.fogState.SetDouble(0, 0.5);
        boxes.clear();
        control.loadFinished = false;
        EXPECT_EQ(control.LoadPlanFile(c.path.c_str(), false), nullptr);
        EXPECT_DOUBLE_EQ(control.fogState.GetDouble(0), 0.5) << "nothing of it is read";
        EXPECT_TRUE(control.loadFinished);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Open failed: ", 0), 0u);
        EXPECT_EQ(ReadAll(c.path), c.bytes) << "the file is left as it was";
        EXPECT_STREQ(control.planName, "") << "a save must not go over the damaged file";
    }
}

// An open unpacks into a folder made for it alone and removes that folder whole, also
// when the plan is damaged: members named like files of the temporary folder (the
// running trace log's, another program's) never reach those files.
TEST_F(PlanFilesTest, OpeningUnpacksIntoAFolderOfItsOwnAndLeavesTheTemporaryFolderAlone) {
    TempFolder tmp;
    ScopedEnv tmpEnv("TMPDIR", tmp.Path());
    const std::string traceName = "Kivora_Trace.txt";
    WriteAll(tmp.Path() + traceName, "the running log\n");
    WriteAll(tmp.Path() + "session.tmp", "another program's file");
    const std::set<std::string> before = NamesIn(tmp.Path());

    KeyDataList fog;
    fog.AddSublist("FogState")->AddString("doubles0", "0.125");
    const struct {
        const char* name;
        bool closed;
    } cases[] = {{"whole", true}, {"damaged", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = folder.Path() + c.name + "/";
        ASSERT_TRUE(platform::MakeFolders(source));
        WriteAll(source + traceName, "a member that would replace the log");
        WriteAll(source + "session.tmp", "a member that would replace the file");
        WriteAll(source + "house.kvu", StreamOf(fog, c.closed));
        const std::string plan = folder.Path() + c.name + std::string(".kvp");
        const std::string members[] = {source + traceName, source + "session.tmp",
                                       source + "house.kvu"};
        const char* files[] = {members[0].c_str(), members[1].c_str(), members[2].c_str()};
        ASSERT_TRUE(CreateCabinet(3, files, plan.c_str()));

        control.fogState.SetDouble(0, 0.5);
        boxes.clear();
        control.LoadPlanFile(plan.c_str(), false);
        EXPECT_TRUE(control.loadFinished);
        EXPECT_DOUBLE_EQ(control.fogState.GetDouble(0), c.closed ? 0.125 : 0.5);
        EXPECT_EQ(boxes.size(), c.closed ? 0u : 1u);
        EXPECT_EQ(ReadAll(tmp.Path() + traceName), "the running log\n");
        EXPECT_EQ(ReadAll(tmp.Path() + "session.tmp"), "another program's file");
        EXPECT_EQ(NamesIn(tmp.Path()), before) << "the open's own folder is gone";
    }
}

// Objects left out for values they cannot be made with are told once, with their
// number, and the plan counts as changed.
TEST_F(PlanFilesTest, PlanOpenedInPartSaysHowManyObjectsWereLeftOut) {
    KeyDataList plan;
    plan.AddSublist("FogState")->AddString("doubles0", "0.125");
    plan.AddSublist("Wall")->AddString("thickness", "nonsense");
    plan.AddSublist("Floor")->AddString("height", "1");
    plan.AddSublist("Stairs")->AddString("width", "-1");
    const std::string stream = folder.Path() + "part.kvu";
    WriteAll(stream, StreamOf(plan));
    const std::string path = folder.Path() + "part.kvp";
    const char* files[] = {stream.c_str()};
    ASSERT_TRUE(CreateCabinet(1, files, path.c_str()));

    control.LoadPlanFile(path.c_str(), false);
    EXPECT_DOUBLE_EQ(control.fogState.GetDouble(0), 0.125) << "the rest is read";
    EXPECT_EQ(control.scene.GetCount(), 0u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Plan opened in part: 3 objects of this plan could not be read and were left out.  "
              "Saving the plan now writes it without them.");
    EXPECT_TRUE(control.globalState.GetBoolean(0)) << "saving over it is a decision";

    // The next whole plan says nothing and is not changed.
    boxes.clear();
    const std::string whole = Save("whole.kvp");
    control.LoadPlanFile(whole.c_str(), false);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(control.globalState.GetBoolean(0));
}

TEST(PlanStreamTest, OnlyAWholeStreamReads) {
    KeyDataList plan;
    plan.AddSublist("Wall")->AddString("name", "north");
    plan.AddSublist("FloorState")->AddDouble("doubles4", 1.0);
    const std::string whole = StreamOf(plan);
    struct Case {
        const char* name;
        std::string bytes;
        bool whole;
    };
    const Case cases[] = {
        {"whole", whole, true},
        {"no closing byte", StreamOf(plan, false), false},
        {"cut inside a text", whole.substr(0, 9), false},
        {"empty", "", false},
        {"closing byte alone", std::string(1, '\x03'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDataList read;
        EXPECT_EQ(ReadStream(c.bytes, read), c.whole);
    }
}

TEST(PlanStreamTest, DownloadsAndDroppedPlanContentsAreCounted) {
    KeyDataList plan;
    KeyDataList* model = plan.AddSublist("Model");
    model->AddString("modelURL", "/models/chair.kvm");
    model->AddString("textureUrl", "");  // empty: no download
    model->AddSublist("part")->AddString("url", "/tex/oak.png");
    model->AddSublist("ObjectInformation")->AddString("vendorURL", "http://shop");
    plan.AddSublist("LightSource")->AddString("URL", "/lights/lamp.kvl");
    plan.AddString("planURL", "/not/in/a/sublist");
    EXPECT_EQ(BaseControl::CountDownloads(plan), 4);

    KeyDataList group;
    group.AddSublist("Group")->AddString("a", "1");
    group.AddSublist("LightSource")->AddString("a", "1");
    group.AddSublist("FogState")->AddString("a", "1");
    group.AddSublist("Terrain")->AddString("a", "1");
    group.AddSublist("Dome")->AddString("a", "1");
    const PlanContents merged = CountPlanContents(group);
    EXPECT_EQ(merged.counted, 1);
    EXPECT_TRUE(merged.hasGroup);

    KeyDataList walls;
    walls.AddSublist("Wall")->AddString("a", "1");
    walls.AddSublist("Wall")->AddString("a", "2");
    EXPECT_EQ(CountPlanContents(walls).counted, 2);
    EXPECT_FALSE(CountPlanContents(walls).hasGroup);
}

TEST(RecentFilesTest, ListKeepsNinePlansNewestFirst) {
    using List = std::vector<std::string>;
    struct Case {
        const char* name;
        List before;
        const char* path;
        List after;
    };
    const Case cases[] = {
        {"added first", {"/a.kvp", "/b.kvp"}, "/c.kvp", {"/c.kvp", "/a.kvp", "/b.kvp"}},
        {"known path moves up",
         {"/a.kvp", "/b.kvp", "/c.kvp"},
         "/B.KVP",
         {"/B.KVP", "/a.kvp", "/c.kvp"}},
        {"other file leaves the list",
         {"/a.kvp", "/x.txt", "/c.kvp"},
         "/X.TXT",
         {"/a.kvp", "/c.kvp"}},
        {"other file not added", {"/a.kvp"}, "/notes.txt", {"/a.kvp"}},
        {"oldest drops off",
         {"/1.kvp", "/2.kvp", "/3.kvp", "/4.kvp", "/5.kvp", "/6.kvp", "/7.kvp", "/8.kvp", "/9.kvp"},
         "/new.kvp",
         {"/new.kvp", "/1.kvp", "/2.kvp", "/3.kvp", "/4.kvp", "/5.kvp", "/6.kvp", "/7.kvp",
          "/8.kvp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List entries = c.before;
        UpdateRecentFiles(entries, c.path);
        List expected = c.after;
        expected.resize(kRecentFileCount);
        EXPECT_EQ(entries, expected);
    }
}

// The list is written as one change: a program killed at any moment while it writes
// leaves the list before or the new one, whole.
TEST(RecentFilesTest, AListKilledWhileWrittenIsTheOneBeforeOrTheNewOne) {
    ScopedRegistry registry;
    using List = std::vector<std::string>;
    List first, second;
    for (int i = 0; i < kRecentFileCount; ++i) {
        first.push_back("/plans/first" + std::to_string(i) + ".kvp");
        second.push_back("/plans/second" + std::to_string(i) + ".kvp");
    }
    WriteRecentFiles(first);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const List before = ReadRecentFiles();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                WriteRecentFiles(second);
                WriteRecentFiles(first);
            }
        }
        // Killed once its writing shows, a little later in each round.
        const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < patience) {
            writing = ReadRecentFiles() != before;
            if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(writing) << "the list was not written";
        const List read = ReadRecentFiles();
        EXPECT_TRUE(read == first || read == second) << read[0] << " ... " << read[8];
    }
}

TEST_F(PlanFilesTest, PlanNameGoesToTheRecentFilesAndTheirMenu) {
    control.SetPlanName("/plans/first.kvp");
    control.SetPlanName("/plans/Second[2].kvp");
    control.SetPlanName("/plans/first.kvp");
    const std::vector<std::string> entries = ReadRecentFiles();
    EXPECT_EQ(entries[0], "/plans/first.kvp");
    EXPECT_EQ(entries[1], "/plans/Second[2].kvp");
    EXPECT_TRUE(entries[2].empty());
    EXPECT_EQ(control.globalState.GetString(0), "first");

    platform::Menu* menu = control.GetRecentFilesMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemCount(), 2u);
    EXPECT_EQ(menu->GetItem(0).id, 111u);
    EXPECT_EQ(menu->GetItem(1).text, "Second");
    EXPECT_EQ(menu->GetItem(1).id, 112u);
}

// A dropped plan is judged before it loads: one of more than one object asks first
// whether to save a scene of objects, unless that scene is the plan itself, unchanged;
// one of a single group merges. Its load asks nothing itself: it takes the place of a
// scene of objects only once the question was answered.
TEST_F(PlanFilesTest, ADroppedPlanReplacesASceneOfObjectsOnlyOnceTheQuestionWasAnswered) {
    KeyDataList walls;
    walls.AddSublist("Wall")->AddString("a", "1");
    walls.AddSublist("Wall")->AddString("a", "2");
    const std::string plan = folder.Path() + "walls.kvp";
    ASSERT_TRUE(plan_streams::WritePlan(walls, plan));
    KeyDataList group;
    group.AddSublist("Group")->AddString("a", "1");
    group.AddSublist("LightSource")->AddString("a", "1");
    const std::string groupPlan = folder.Path() + "group.kvp";
    ASSERT_TRUE(plan_streams::WritePlan(group, groupPlan));
    WriteAll(folder.Path() + "bad.kvp", "garbage");
    control.scene.Append(new TestItem);

    // The current plan dropped again while unmodified: nothing happens.
    std::snprintf(control.planName, sizeof control.planName, "%s", plan.c_str());
    EXPECT_TRUE(control.JudgeDroppedPlan(plan.c_str()).replaces);
    EXPECT_FALSE(control.JudgeDroppedPlan(plan.c_str()).asksFirst);
    EXPECT_EQ(control.LoadPlanFile(plan.c_str(), true), nullptr);
    EXPECT_EQ(control.scene.GetCount(), 1u);

    std::snprintf(control.planName, sizeof control.planName, "%s", "/plans/mine.kvp");
    EXPECT_TRUE(control.JudgeDroppedPlan(plan.c_str()).asksFirst);
    EXPECT_FALSE(control.JudgeDroppedPlan(groupPlan.c_str()).replaces);
    EXPECT_FALSE(control.JudgeDroppedPlan(groupPlan.c_str()).asksFirst);
    EXPECT_FALSE(control.JudgeDroppedPlan((folder.Path() + "bad.kvp").c_str()).asksFirst);

    // Not answered: the scene and the plan's name stay.
    control.LoadPlanFile(plan.c_str(), true);
    EXPECT_EQ(control.scene.GetCount(), 1u);
    EXPECT_STREQ(control.planName, "/plans/mine.kvp");
    EXPECT_TRUE(boxes.empty()) << boxes[0];

    // Answered: the scene is replaced and the dropped plan becomes the plan.
    ASSERT_TRUE(control.TakePlanLoadTurn(false));
    bool ended = false;
    ASSERT_TRUE(
        control.StartDroppedPlanLoad(plan, true, [&](SerializableObject*) { ended = true; }));
    control.CancelAndJoinWorkers();
    EXPECT_TRUE(ended);
    EXPECT_EQ(control.scene.GetCount(), 0u);
    EXPECT_STREQ(control.planName, plan.c_str());
    EXPECT_EQ(ReadRecentFiles()[0], plan);
}

// A dropped plan that goes into the scene instead of replacing it (one group, or lights
// alone) is a change of the plan shown: that plan keeps its name, title and recent place,
// and counts as changed, so that a save writes it where it belongs and closing asks.
TEST_F(PlanFilesTest, ADroppedPlanAddedToTheSceneLeavesThePlanItsName) {
    const std::string own = Save("own.kvp");
    std::snprintf(control.planName, sizeof control.planName, "%s", own.c_str());
    ASSERT_EQ(ReadRecentFiles()[0], own);
    struct Case {
        const char* name;
        const char* kind;
    } const cases[] = {{"group.kvp", "Group"}, {"lights.kvp", "LightSource"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDataList dropped;
        dropped.AddSublist(c.kind)->AddString("a", "1");
        const std::string path = folder.Path() + c.name;
        ASSERT_TRUE(plan_streams::WritePlan(dropped, path));
        control.scene.Append(new TestItem);
        control.globalState.SetBoolean(0, false);
        const uint32_t before = control.scene.GetCount();
        control.LoadPlanFile(path.c_str(), true);
        EXPECT_GT(control.scene.GetCount(), before);
        EXPECT_STREQ(control.planName, own.c_str());
        EXPECT_EQ(control.globalState.GetString(0), "own");
        EXPECT_EQ(ReadRecentFiles()[0], own);
        EXPECT_TRUE(control.globalState.GetBoolean(0));
    }
}

TEST_F(PlanFilesTest, MergeKeepsTheSceneAndGivesTakenIdsAFreshOne) {
    auto* existing = new TestItem;
    control.scene.Append(existing);
    AddTraceImage()->SetObjectId(existing->GetObjectId());
    const std::string plan = Save("merge.kvp");
    window.DeleteTraceImage();

    control.loadKind = BaseControl::kLoadMerge;
    control.LoadPlanFile(plan.c_str(), false);
    EXPECT_EQ(control.loadKind, BaseControl::kLoadOpen);
    ASSERT_EQ(control.scene.GetCount(), 1u);
    EXPECT_EQ(control.scene.GetHead(), existing) << "the set-aside scene comes back";
    ASSERT_NE(window.traceImage, nullptr);
    EXPECT_NE(window.traceImage->GetObjectId(), existing->GetObjectId());
    EXPECT_EQ(control.mergeSetAside, nullptr);

    // A merge of a damaged file loses nothing of the scene either.
    WriteAll(folder.Path() + "bad.kvp", "garbage");
    control.loadKind = BaseControl::kLoadMerge;
    control.LoadPlanFile((folder.Path() + "bad.kvp").c_str(), false);
    ASSERT_EQ(control.scene.GetCount(), 1u);
    EXPECT_EQ(control.scene.GetHead(), existing);
    EXPECT_EQ(control.loadKind, BaseControl::kLoadOpen);
}

TEST_F(PlanFilesTest, MissingTraceImageIsReportedAndNotKept) {
    KeyDataSublist element("TraceImageModel");
    element.GetChildren()->AddString("TraceImageURL", folder.Path() + "gone.png");
    EXPECT_EQ(control.LoadPlanObjects(element), nullptr);
    EXPECT_EQ(window.traceImage, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "File not found: The file at " + folder.Path() +
                            "gone.png does not exist or has been moved");

    // Unknown kinds and empty elements make nothing.
    KeyDataSublist other("Spaceship");
    other.GetChildren()->AddString("a", "1");
    EXPECT_EQ(control.LoadPlanObjects(other), nullptr);
    EXPECT_EQ(control.LoadPlanObjects(KeyDataSublist("FogState")), nullptr);
    KeyDataSublist badState("SceneState12");
    badState.GetChildren()->AddString("initialized", "1");
    EXPECT_EQ(control.LoadPlanObjects(badState), nullptr);
}

TEST_F(PlanFilesTest, SaveAsAndOpenGoThroughTheFileDialog) {
    std::vector<platform::FileDialogRequest> asked;
    std::string reply = folder.Path() + "chosen";
    platform::SetFileDialogResponder(
        [&](const platform::FileDialogRequest& request, std::string* chosen) {
            asked.push_back(request);
            *chosen = reply;
            return true;
        });
    std::snprintf(control.planName, sizeof control.planName, "%s", "/web/plan.kvr?x=1");
    EXPECT_EQ(control.SavePlanAs(), platform::S_OK);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].initialPath, "/web/plan.kvp");
    EXPECT_EQ(asked[0].filterPattern, "*.kvp");
    const std::string saved = folder.Path() + "chosen.kvp";
    EXPECT_STREQ(control.planName, saved.c_str()) << "the default extension is added";
    EXPECT_TRUE(Exists(saved));

    // Opening: the scene goes, the plan loads on its thread.
    control.fogState.SetDouble(0, 0.25);
    ASSERT_EQ(control.SavePlan(), platform::S_OK);
    control.fogState.SetDouble(0, 0.5);
    control.scene.Append(new TestItem);
    reply = saved;
    control.loadFinished = false;
    EXPECT_EQ(control.LoadPlan(), platform::S_OK);
    WaitForLoad(control);
    EXPECT_TRUE(control.loadFinished);
    EXPECT_EQ(control.scene.GetCount(), 0u);
    EXPECT_DOUBLE_EQ(control.fogState.GetDouble(0), 0.25);
}

TEST(LocalPlanTest, LoadStartsOnlyForAnExistingFileOnceTheControlRuns) {
    ScopedRegistry registry;
    TempFolder folder;
    auto* control = new CDuzazododiza;  // its one reference is ours
    const std::string plan = folder.Path() + "local.kvp";

    platform::ScopedBstr empty("");
    platform::ScopedBstr name(plan.c_str());
    EXPECT_EQ(control->LoadLocalPlan(empty.Get()), platform::S_FALSE);
    EXPECT_EQ(control->LoadLocalPlan(nullptr), platform::S_FALSE);
    // Not running yet: the name is kept for the start-up to open.
    EXPECT_EQ(control->LoadLocalPlan(name.Get()), platform::S_FALSE);
    EXPECT_STREQ(control->planName, plan.c_str());

    control->initialised = 1;
    EXPECT_EQ(control->LoadLocalPlan(name.Get()), platform::S_FALSE) << "no such file";
    EXPECT_FALSE(control->loading);

    WriteAll(plan, "");
    EXPECT_EQ(control->LoadLocalPlan(name.Get()), platform::S_OK);
    EXPECT_TRUE(control->loading) << "the wait screen is up";
    WaitForLoad(*control);
    EXPECT_TRUE(control->loadFinished);
    control->Release();
}

// ---- Every kind of scene object through a plan and through undo ----------------------

// The ground as far as plans see it: a height per grid node, written and read back.
class PlanTerrain : public Terrain {
public:
    void Render() override {}
    void Translate(const Vector&) override {}
    void WriteKeyData() override {
        delete element;
        element = new KeyDataSublist("Terrain");
        element->GetChildren()->AddString("transactionObjectId", std::to_string(GetObjectId()));
        element->GetChildren()->AddString("Heights", heights);
    }
    bool ReadKeyData(KeyDataList& keys) override {
        if (const char* read = keys.GetString("Heights")) heights = read;
        return true;
    }
    std::string heights;
};

// An editor as a plan sees it: the central object (whose progress bar ends a load's
// count) with its main window, sky and terrain.
struct Editor {
    Editor() {
        control.mainWindow = control.activeWindow = control.currentWindow = &window;
        window.ResetViewOptions();
        control.sky = new EnvironmentObject(EnvironmentObject::kSkyDome);
        KeyDataList sky;
        Vector(2.0, 2.0, 2.0).WriteChild(sky, "Scale");
        control.sky->ReadKeyData(sky);
        control.terrain = &terrain;
    }
    ~Editor() {
        control.scene.DeleteAll();
        control.deletedObjects.DeleteAll();
        control.undoList.Clear();
        window.DeleteTraceImage();
        delete control.sky;
        control.sky = nullptr;
        control.terrain = nullptr;
        control.mainWindow = control.activeWindow = control.currentWindow = nullptr;
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    std::string Save(const std::string& path) {
        char buffer[BaseControl::kPathSize];
        std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
        EXPECT_TRUE(control.WriteSceneGraphFile(buffer, sizeof buffer, false));
        return buffer;
    }

    RecordingControl control;
    Window window;
    PlanTerrain terrain;
};

// The tree as text, members in order, without the object ids.
std::string TreeText(const KeyDataList& list) {
    std::string out;
    for (auto* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
        if (m->IsElement()) {
            if (m->Name() == "objectId" || m->Name() == "transactionObjectId") continue;
            out += m->Name() + "=" + static_cast<const KeyDataElement*>(m)->Value() + ";";
        } else {
            out += m->Name() + "{" +
                   TreeText(*static_cast<const KeyDataSublist*>(m)->GetChildren()) + "}\n";
        }
    }
    return out;
}

// The first line where two texts differ, with its number, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t line = 1, start = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) {
            const size_t endA = a.find('\n', start), endB = b.find('\n', start);
            return "line " + std::to_string(line) + ":\n  " + a.substr(start, endA - start) +
                   "\n  " + b.substr(start, endB - start);
        }
        if (a[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    return a.size() == b.size() ? "" : "one ends at line " + std::to_string(line);
}

std::string PlanText(const std::string& plan) {
    TempFolder unpacked;
    char member[kCabinetPathSize];
    if (!DecompressCabinet(plan.c_str(), unpacked.Path().c_str(), member)) return "";
    KeyDataList read;
    FILE* file = std::fopen(member, "rb");
    const bool whole = file && ReadPlanStream(file, read);
    if (file) std::fclose(file);
    return whole ? TreeText(read) : "";
}

std::string ElementText(UndoableObject& object) {
    object.WriteKeyData();
    std::unique_ptr<KeyDataSublist> element(object.TakeWrittenElement());
    return element ? element->Name() + "{" + TreeText(*element->GetChildren()) + "}" : "";
}

// A catalogue model read from a geometry file of one triangle, placed, turned, scaled,
// locked to its own materials and named.
Model* MakeModel(const std::string& folder, const char* name, double x) {
    const std::string geometry = folder + name + ".geo";
    GeometryFile g;
    g.Triangle().PartEnd().End();
    g.Save(geometry);
    KeyDataList keys;
    keys.AddString("URL", std::string("http://content.example/") + name + ".3c_");
    keys.AddString("DecompressedFile", geometry);
    keys.AddSublist("lockCodes")->AddString("code", "oak");
    Vector(-10.0, 0.0, -5.0).WriteChild(keys, "BoundingBoxMin");
    Vector(10.0, 30.0, 5.0).WriteChild(keys, "BoundingBoxMax");
    auto* model = new Model;
    model->LoadDecompressedFile(keys, true);
    model->SetPosition(Vector(x, 0.0, 12.0));
    model->RotateAboutAxis(1, 30.0);
    model->SetScaleVector(Vector(1.5, 2.0, 1.0));
    model->SetInformationValue("name", name);
    return model;
}

// A light as a plan holds it: a spot light with its own angle and size, or the main
// light with its direction.
LightSource* MakeLight(bool spot, double x) {
    KeyDataList keys;
    Vector(x, 90.0, 10.0).WriteChild(keys, "Position");
    KeyDataList* colour = keys.AddSublist("Color");
    colour->AddDouble("Red", 0.5);
    colour->AddDouble("Green", 0.6);
    colour->AddDouble("Blue", 0.7);
    if (spot) {
        KeyDataList* positional = keys.AddSublist("Positional");
        positional->AddDouble("SpotAngle", 40.0);
        positional->AddDouble("SpotIntensity", 0.25);
        positional->AddDouble("DepthMapWidth", 128.0);
        positional->AddDouble("DepthMapHeight", 64.0);
        positional->AddDouble("LightBitmapFalloff", 3.0);
    } else {
        Vector(0.2, -1.0, 0.3).WriteChild(*keys.AddSublist("Directional"), "Direction");
    }
    auto* light = new LightSource;
    light->ReadKeyData(keys);
    return light;
}

// Groups are made from the selection, as the editor makes them.
Group* GroupSelected(BaseControl& control, std::initializer_list<RenderableObject*> members) {
    control.SelectAll(false);
    for (RenderableObject* member : members) member->SetSelected(true);
    auto* group = new Group;
    return Group::CreateGroup(group) ? group : nullptr;
}

// One of every kind of object the editor has: a model, a group holding a model and a
// nested group of two, a spot light and the main light, the sky, the terrain and a
// trace image.
void FillWithEveryKind(Editor& editor, const std::string& folder) {
    BaseControl& control = editor.control;
    control.scene.Append(MakeModel(folder, "chair", 0.0));
    Model* a = MakeModel(folder, "lamp", 100.0);
    Model* b = MakeModel(folder, "table", 150.0);
    Model* c = MakeModel(folder, "sofa", 250.0);
    for (Model* m : {a, b, c}) control.scene.Append(m);
    Group* inner = GroupSelected(control, {a, b});
    ASSERT_NE(inner, nullptr);
    Group* outer = GroupSelected(control, {inner, c});
    ASSERT_NE(outer, nullptr);
    outer->RotateAboutAxis(1, 45.0);
    control.scene.Prepend(MakeLight(true, 40.0));
    control.scene.Prepend(MakeLight(false, 0.0));
    control.SelectAll(false);
    editor.terrain.heights = "0,1,2,3";
    const std::string picture = folder + "trace.png";
    WriteAll(picture, "png");
    editor.window.traceImage = new TraceImageModel(picture.c_str());
}

class PlanKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMessageBoxResponder([](const platform::MessageBoxRequest&) {
            return platform::MessageAnswer::Yes;
        });
    }
    void TearDown() override { platform::SetMessageBoxResponder(nullptr); }

    ScopedRegistry registry;
    ScopedProgramFolder programFolder;
    TempFolder folder;
};

TEST_F(PlanKindsTest, EveryKindComesBackFromThePlanInAFreshEditor) {
    std::string written;
    {
        Editor first;
        FillWithEveryKind(first, folder.Path());
        // Saved twice, so that the plan holds its own name, as a reopened plan does.
        first.Save(folder.Path() + "every.kvp");
        written = PlanText(first.Save(folder.Path() + "every.kvp"));
    }
    ASSERT_FALSE(written.empty());
    for (const char* kind : {"Model{", "Group{", "GroupObjects{", "LightSource{", "Positional{",
                             "Directional{", "Dome{", "Terrain{", "TraceImageModel{"})
        EXPECT_NE(written.find(kind), std::string::npos) << kind << " is written";

    Editor second;
    second.terrain.heights.clear();
    second.control.LoadPlanFile((folder.Path() + "every.kvp").c_str(), false);
    // The render loop's turn after the load hides the progress bar, which ends the count.
    second.control.ShowMainProgress(false, second.control.progressOwner);
    EXPECT_EQ(second.control.scene.GetCount(), 4u) << "two lights, a model and a group";
    EXPECT_EQ(second.terrain.heights, "0,1,2,3");
    // Saved over the same file: the status line names it.
    const std::string again = PlanText(second.Save(folder.Path() + "every.kvp"));
    EXPECT_EQ(FirstDifference(written, again), "");
}

TEST_F(PlanKindsTest, EveryDeletedKindComesBackWithItsKeysOnUndo) {
    Editor editor;
    FillWithEveryKind(editor, folder.Path());
    BaseControl& control = editor.control;
    std::vector<UndoableObject*> objects;
    for (LinkedListObject* node = control.scene.GetHead(); node; node = node->GetNext())
        objects.push_back(dynamic_cast<UndoableObject*>(node));
    objects.push_back(editor.window.traceImage);

    for (UndoableObject* object : objects) {
        ASSERT_NE(object, nullptr);
        const TransactionId id = object->GetObjectId();
        const std::string keys = ElementText(*object);
        SCOPED_TRACE(keys.substr(0, keys.find('{')));
        control.SelectAll(false);
        object->SetSelected(true);
        control.DeleteSelectedObjects();
        ASSERT_EQ(FindObjectByTransactionId(control.scene, id), nullptr);

        control.Undo();
        UndoableObject* again = FindObjectByTransactionId(control.scene, id);
        ASSERT_NE(again, nullptr) << "the undo brings it back";
        EXPECT_EQ(FirstDifference(keys, ElementText(*again)), "");
        EXPECT_TRUE(again->IsSelected());
    }
    EXPECT_EQ(control.scene.GetCount(), 4u);
}

}  // namespace
