/*
 * Runs the program under test the way a person's machine would, with child processes, a local
 * content server and a folder that stands for one user's settings and files. A State builds the
 * environment that points the program's stores into its folder, Site starts the server and gives
 * its address, and RunSetup and Program spawn their executables with both. Process starts, polls
 * and reaps the children. What a run leaves behind is read back from plan files, uploads and the
 * output log. A State needs its folder, from Reset or CopyFrom, before anything is spawned on it,
 * because the log is opened inside it.
 */
#include "support/E2EProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <tuple>

#include "control/PlanFiles.h"
#include "foundation/Cabinet.h"
#include "foundation/KeyDataList.h"
#include "platform/UrlDownload.h"
#include "support/TempFolder.h"

extern char** environ;
// The test program's undefined-behaviour options (TestProcess.cpp).
extern "C" const char* __ubsan_default_options();

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Made by Reset under the state's folder. The registry folder also serves Reset and CopyFrom as
// the sign that a state is really there.
constexpr const char* kStateFolders[] = {"registry", "programs", "data",    "desktop", "config",
                                         "cache",    "tmp",      "uploads", "documents"};

// Beside a copy of a state: the folder it was copied from.
constexpr const char* kOriginFile = "copied-from.txt";

// Replaces every `from` in `text` by `to`; true when there was one.
bool ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a `to` that contains `from` is not replaced
    // again: turning /a/ into /a/b/ ends after one pass.
    bool any = false;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        any = true;
    }
    return any;
}

// An empty folder stays empty, so that an unset path does not turn into the root folder.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Every value of a tree as "path=value", object ids and links aside (they are new at
// every load).
void Flatten(const KeyDataList& list, const std::string& path, std::vector<std::string>& out) {
    // IsElement() marks a leaf with a value; anything else is a sublist, walked with its name
    // added to the path. A leaf `height` of value 108 in a sublist `size` under "/Wall" comes out
    // as "/Wall/size/height=108".
    for (const BaseKeyDataElement* m = list.GetFirstMember(); m; m = m->GetNextMember()) {
        const std::string name = path + "/" + m->Name();
        if (!m->IsElement()) {
            Flatten(*static_cast<const KeyDataSublist*>(m)->GetChildren(), name, out);
        } else if (m->Name() != "transactionObjectId" && m->Name() != "id" &&
                   m->Name().find("linked") == std::string::npos) {
            out.push_back(name + "=" + static_cast<const KeyDataElement*>(m)->Value());
        }
    }
}

}  // namespace

Built Built::FromBuild() {
    // A field whose macro is not defined is not set here, and Site::Start gives up when the site
    // or the server is empty.
    Built built;
#ifdef KIVORA_CONTENT_SITE
    built.site = KIVORA_CONTENT_SITE;
#endif
#ifdef KIVORA_CONTENT_SERVER_PROGRAM
    built.server = KIVORA_CONTENT_SERVER_PROGRAM;
#endif
#ifdef KIVORA_SETUP_PROGRAM
    built.setup = KIVORA_SETUP_PROGRAM;
#endif
#ifdef KIVORA_E2E_WORK
    built.work = WithSlash(KIVORA_E2E_WORK);
#endif
    return built;
}

// ---- State ----------------------------------------------------------------------------

State::State(std::string folder) : folder_(WithSlash(std::move(folder))) {}

std::string State::Runtime() const {
    // The lock of the running copy and its socket want a short path.
    const std::string path = folder_ + "run";
    // A Unix socket address holds only about a hundred bytes, so a path of more than 40 characters
    // gives way to a short one in /tmp. The user id and a hash of the folder make it, so each call
    // for one state gives the same path and two states hardly meet.
    if (path.size() <= 40) return path;
    return "/tmp/kivora-e2e-" + std::to_string(getuid()) + "-" +
           std::to_string(std::hash<std::string>{}(folder_) % 1000000007u);
}

std::string State::CachedCopy(const std::string& address) const {
    // The cache names a copy by the address alone, whatever its folder.
    const std::string path = platform::UrlCacheFileName(address);
    // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole name is kept.
    return UrlCache() + "/" + path.substr(path.find_last_of('/') + 1);
}

std::vector<std::string> State::Environment() const {
    const std::map<std::string, std::string> own = {
        {"KIVORA_REGISTRY_DIR", folder_ + "registry"},
        {"KIVORA_PROGRAM_FILES", folder_ + "programs"},
        {"XDG_DATA_HOME", folder_ + "data"},
        {"XDG_DESKTOP_DIR", folder_ + "desktop"},
        {"XDG_DOCUMENTS_DIR", folder_ + "documents"},
        {"XDG_CONFIG_HOME", folder_ + "config"},
        {"XDG_CACHE_HOME", folder_ + "cache"},
        {"KIVORA_URL_CACHE", folder_ + "cache/"},
        {"TMPDIR", folder_ + "tmp"},
        {"KIVORA_RUNTIME_DIR", Runtime()},
        // A person's program knows nothing of tests.
        {"KIVORA_TESTING", ""},
        {"KIVORA_HEADLESS", ""},
    };
    std::vector<std::string> env;
    bool sanitizerOptions = false;
    bool checkOptions = false;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // Options the caller has set win: the defaults at the end are added only where the
        // inherited environment has none.
        sanitizerOptions = sanitizerOptions || name == "ASAN_OPTIONS";
        checkOptions = checkOptions || name == "UBSAN_OPTIONS";
        // Inherited entries that `own` names are left out, so no name comes twice. The loop below
        // puts back only those with a value, which leaves KIVORA_TESTING and KIVORA_HEADLESS unset
        // rather than empty.
        if (!own.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : own)
        if (!value.empty()) env.push_back(name + "=" + value);
    // A sanitized build of the program: the display's libraries keep memory to the end,
    // which the leak check would count against an exit that is otherwise clean.
    if (!sanitizerOptions) env.push_back("ASAN_OPTIONS=detect_leaks=0");
    // The test program's own undefined-behaviour options, with the checks they leave out
    // (the program itself has no defaults of its own).
    if (!checkOptions) env.push_back(std::string("UBSAN_OPTIONS=") + __ubsan_default_options());
    return env;
}

bool State::Reset() const {
    std::error_code error;
    fs::remove_all(folder_, error);
    // The runtime folder may lie in /tmp, outside folder_, so it is removed and made again by
    // itself, open to its owner alone.
    fs::remove_all(Runtime(), error);
    for (const char* sub : kStateFolders) fs::create_directories(folder_ + sub, error);
    fs::create_directories(Runtime(), error);
    fs::permissions(Runtime(), fs::perms::owner_all, error);
    return !error && fs::is_directory(folder_ + "registry");
}

bool State::CopyTo(const std::string& to) const {
    std::error_code error;
    // The target is replaced whole, so no file of an earlier copy stays mixed in with this one.
    fs::remove_all(to, error);
    fs::create_directories(to, error);
    fs::copy(folder_, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    // The folder the copy's settings name, for a copy made from it to move them.
    std::ofstream(WithSlash(to) + kOriginFile) << folder_;
    return !error;
}

bool State::CopyFrom(const std::string& from) const {
    // Reset also renews a runtime folder that lies elsewhere. The state's own folder is then
    // removed once more, so that it holds just what `from` holds, without the empty folders Reset
    // made.
    if (!Reset()) return false;
    std::error_code error;
    fs::remove_all(folder_, error);
    fs::copy(from, folder_, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error || !fs::is_directory(folder_ + "registry")) return false;
    const std::string origin = ReadText(folder_ + kOriginFile);
    fs::remove(folder_ + kOriginFile, error);
    // A copy without the note is taken as it is, and one that came from this very folder already
    // names the right paths. Otherwise the old folder's name has to be replaced throughout, or the
    // program would go on using the other state's files.
    return origin.empty() || origin == folder_ || Relocate(origin);
}

// Works in two passes, first over the rows of the settings database and then over the small files.
// A failure in one row or file makes the result false but does not keep the rest from being tried.
bool State::Relocate(const std::string& origin) const {
    // The settings store: every value that names a path of the old folder.
    sqlite3* db = nullptr;
    const std::string store = folder_ + "registry/registry.sqlite";
    bool moved = sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    std::vector<std::tuple<int64_t, std::string, std::string, std::string>> changed;
    sqlite3_stmt* read = nullptr;
    if (moved && sqlite3_prepare_v2(db, "SELECT root, path, lname, data FROM vals", -1, &read,
                                    nullptr) == SQLITE_OK) {
        // Changed rows are gathered first and written after the SELECT is finalized, so the table
        // is not altered under a running read.
        while (sqlite3_step(read) == SQLITE_ROW) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(read, 3));
            // Values are taken by length, as they may hold zero bytes. SQLite gives a null pointer
            // for an empty blob, hence the "".
            std::string data(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(read, 3)));
            // The origin ends in a slash, so only whole folder names match: from /w/a/ to /w/b/,
            // the value /w/a/data/x becomes /w/b/data/x while /w/ab/x stays.
            if (!ReplaceAll(data, origin, folder_)) continue;
            changed.emplace_back(sqlite3_column_int64(read, 0),
                                 reinterpret_cast<const char*>(sqlite3_column_text(read, 1)),
                                 reinterpret_cast<const char*>(sqlite3_column_text(read, 2)), data);
        }
    } else {
        moved = false;
    }
    // Finalizing a null statement does nothing, so a failed open or prepare needs no branch of its
    // own.
    sqlite3_finalize(read);
    sqlite3_stmt* write = nullptr;
    if (moved && sqlite3_prepare_v2(db, "UPDATE vals SET data = ?4 WHERE root = ?1 AND path = ?2 AND lname = ?3",
                                    -1, &write, nullptr) == SQLITE_OK) {
        for (const auto& [root, path, lname, data] : changed) {
            sqlite3_bind_int64(write, 1, root);
            sqlite3_bind_text(write, 2, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(write, 3, lname.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(write, 4, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
            // The step stands before `&& moved` so that it runs for each row, even after one has
            // failed.
            moved = sqlite3_step(write) == SQLITE_DONE && moved;
            sqlite3_reset(write);
        }
    } else {
        moved = false;
    }
    sqlite3_finalize(write);
    sqlite3_close(db);
    // The desktop's entries and other small text files.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder_, error)) {
        // The database was dealt with above, and replacing text of another length in it would
        // break its page layout. Files of more than 1 MiB are passed over.
        if (!entry.is_regular_file() || entry.path() == store || entry.file_size() > (1 << 20))
            continue;
        std::string text = ReadText(entry.path().string());
        if (ReplaceAll(text, origin, folder_))
            moved = static_cast<bool>(std::ofstream(entry.path(), std::ios::binary | std::ios::trunc)
                                      << text) && moved;
    }
    return moved;
}

// ---- Process --------------------------------------------------------------------------

Process::~Process() {
    Stop();
}

bool Process::Start(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& env, const std::string& outputFile) {
    if (running_ || arguments.empty()) return false;
    std::vector<char*> argv, envp;
    // The pointers reach into the caller's strings, which stay alive until posix_spawn has
    // returned.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appending keeps the output of earlier starts, and Program::Start counts on it when it notes
    // the log's present size.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in the order they were added: descriptor 1 must already be the log when 2
    // is made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // argv[0] must be a path, since posix_spawn does not search PATH. It returns the error number
    // itself instead of setting errno.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    pid_ = pid;
    running_ = true;
    exitCode_ = -1;
    return true;
}

bool Process::Running() {
    if (!running_) return false;
    int status = 0;
    // WNOHANG makes this a poll that also reaps. Once the child has been collected, running_ turns
    // false and the pid is not waited for again, as the system may give it to another process.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == 0) return true;
    // Death by a signal is told as shells tell it: SIGKILL, number 9, gives 137. If waitpid fails,
    // the -1 set by Start remains.
    if (done == pid_)
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    running_ = false;
    return false;
}

// The child is looked at before the clock, so a timeout of zero still notices one that has ended.
// On a timeout the child runs on and `exitCode` is left alone. A process that was never started
// counts as ended.
bool Process::Wait(std::chrono::milliseconds timeout, int* exitCode) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (exitCode) *exitCode = exitCode_;
    return true;
}

// Asks with SIGTERM, then forces with SIGKILL, and so may block for about ten seconds. Running()
// comes first so that no signal goes to a pid already reaped.
void Process::Stop() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    if (Wait(std::chrono::seconds(5))) return;
    kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(5));
}

// ---- Site -----------------------------------------------------------------------------

Site& Site::Shared() {
    // Made on first use and not deleted, so the exit handler below can still use it whatever the
    // order in which static objects are destroyed.
    static Site* site = new Site;
    // Stopped when the test program ends.
    static const bool registered = [] {
        // Its folder (the uploads and the address file of this test program) goes too.
        std::atexit([] {
            site->process_.Stop();
            std::error_code error;
            if (!site->folder_.empty()) fs::remove_all(site->folder_, error);
        });
        return true;
    }();
    (void)registered;
    return *site;
}

Site::~Site() = default;

bool Site::Running() {
    if (process_.Running()) return !address_.empty();
    // There is one attempt per test program. Without this, each scenario would wait out a failing
    // start again, up to 30 seconds each time. A server that has ended later is not started again
    // either.
    if (tried_) return false;
    tried_ = true;
    return Start();
}

bool Site::Start() {
    const Built built = Built::FromBuild();
    if (built.site.empty() || built.server.empty()) return false;
    // The process id keeps test programs that run side by side out of each other's folders.
    folder_ = (built.work.empty() ? std::string("/tmp/") : built.work) + "site-" +
              std::to_string(getpid()) + "/";
    std::error_code error;
    fs::remove_all(folder_, error);
    fs::create_directories(folder_ + "uploads", error);
    uploads_ = folder_ + "uploads";
    // The built site's files linked into a folder of this test program's (copied where
    // they cannot be linked); its accounts stay beside the built site, outside what is
    // served.
    served_ = folder_ + "site";
    fs::copy(built.site, served_, fs::copy_options::recursive | fs::copy_options::create_hard_links,
             error);
    if (error) {
        // Hard links cannot cross file systems. What the failed try left is removed first, because
        // a plain copy reports an error at a file that already exists.
        error.clear();
        fs::remove_all(served_, error);
        fs::copy(built.site, served_, fs::copy_options::recursive, error);
    }
    if (error) return false;
    const std::string portFile = folder_ + "address";
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.push_back(*e);
    // With port 0 the system picks a free port, so the address is known only from the file the
    // server writes.
    if (!process_.Start({built.server, "--site", served_, "--accounts", built.site + ".accounts",
                         "--uploads", uploads_, "--port", "0", "--port-file", portFile},
                        env, folder_ + "server-output.txt"))
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends early when the server dies. A missing or still empty file reads as no text and means
    // only that the server is not ready yet.
    while (std::chrono::steady_clock::now() < end && process_.Running()) {
        std::string text = ReadText(portFile);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (!text.empty()) {
            address_ = text;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    process_.Stop();
    return false;
}

void Site::Pause(bool paused) {
    // A pid of 0 or less would address whole groups of processes. While the server is stopped the
    // kernel still takes connections for it, so requests wait rather than fail. A paused server
    // does not act on SIGTERM until continued, so Process::Stop then needs its SIGKILL.
    if (process_.Pid() > 0) kill(process_.Pid(), paused ? SIGSTOP : SIGCONT);
}

std::string Site::Put(const std::string& file, const std::string& sitePath) {
    // An absolute path would replace served_ when joined: served_ / "/x" is just "/x". Failure is
    // told by an empty address.
    if (served_.empty() || sitePath.empty() || sitePath.front() == '/') return {};
    const fs::path to = fs::path(served_) / sitePath;
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    fs::copy_file(file, to, fs::copy_options::overwrite_existing, error);
    if (error) return {};
    return "http://" + address_ + "/" + sitePath;
}

// Shared between the watching thread and the StopSiteOnArrival that owns it. The site, the name
// and the descriptors are set before the thread starts; `stopped` changes later and is guarded by
// `mutex`.
struct StopSiteOnArrival::Watch {
    Site& site;
    std::string name;
    int notify = -1;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;

    Watch(Site& s, std::string n) : site(s), name(std::move(n)) {}

    void Run() {
        // Aligned because the records are read in place as inotify_event structures.
        alignas(inotify_event) char events[4096];
        for (;;) {
            pollfd fds[2] = {{notify, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The wake pipe is looked at before the events, so a busy folder cannot hold up the
            // end of the thread.
            if (fds[1].revents) return;
            const ssize_t got = read(notify, events, sizeof events);
            if (got <= 0) continue;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && name == event->name) {
                    // At once: the next request the program makes waits.
                    site.Pause(true);
                    // The flag is set under the mutex so that Wait cannot test it, miss the
                    // notification and then sleep.
                    std::lock_guard<std::mutex> hold(mutex);
                    stopped = true;
                    changed.notify_all();
                    return;
                }
                // Records differ in length: a header of 16 bytes, then `len` bytes of name with
                // its zero padding. A `len` of 16 moves on by 32.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
};

StopSiteOnArrival::StopSiteOnArrival(Site& site, const std::string& copy) {
    const fs::path path(copy);
    auto watch = std::make_unique<Watch>(site, path.filename().string());
    watch->notify = inotify_init1(IN_CLOEXEC);
    // Renamed into its place, or written there whole.
    const uint32_t came = IN_MOVED_TO | IN_CLOSE_WRITE;
    // The folder is watched, since the file is not there yet. FileExists is asked last, after the
    // watch is in place, so a copy that arrives meanwhile is noticed either way. If it is already
    // there, or a call fails, watch_ stays empty and Wait answers false at once.
    if (watch->notify < 0 || pipe2(watch->wake, O_CLOEXEC) != 0 ||
        inotify_add_watch(watch->notify, path.parent_path().c_str(), came) < 0 || FileExists(copy)) {
        for (int fd : {watch->notify, watch->wake[0], watch->wake[1]})
            if (fd >= 0) close(fd);
        return;
    }
    // The thread keeps a plain pointer. Moving the unique_ptr does not move the Watch itself, and
    // the destructor joins the thread before the Watch is freed.
    watch->thread = std::thread([w = watch.get()] { w->Run(); });
    watch_ = std::move(watch);
}

StopSiteOnArrival::~StopSiteOnArrival() {
    if (!watch_) return;
    // The thread ends at the pipe's first byte.
    const char end = 1;
    const ssize_t sent = write(watch_->wake[1], &end, 1);
    (void)sent;
    // Joined before the descriptors are closed, so the thread cannot poll a number that has been
    // given to another file. A site that was paused stays paused; nothing here continues it.
    watch_->thread.join();
    for (int fd : {watch_->notify, watch_->wake[0], watch_->wake[1]}) close(fd);
}

bool StopSiteOnArrival::Wait(std::chrono::milliseconds timeout) {
    if (!watch_) return false;
    std::unique_lock<std::mutex> hold(watch_->mutex);
    // The result is the flag's value, so an arrival before this call gives true without waiting.
    return watch_->changed.wait_for(hold, timeout, [&] { return watch_->stopped; });
}

int Site::UploadCount(const std::string& kind) const {
    int count = 0;
    std::error_code error;
    // A kind whose folder does not exist counts as 0, as the iterator then starts at its end.
    for (const auto& entry : fs::directory_iterator(uploads_ + "/" + kind, error))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}

// Blocks until other holders, in this process or another, have let go; a signal only restarts the
// wait. O_CLOEXEC keeps a spawned program from inheriting the descriptor and with it the lock.
TreeLock::TreeLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0)
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

TreeLock::~TreeLock() {
    // Closing the descriptor releases the lock. The file stays, for the next holder to open.
    if (fd_ >= 0) close(fd_);
}

bool RunSetup(const State& state, const Site& site, std::string* output) {
    const Built built = Built::FromBuild();
    Process setup;
    const std::string log = state.Folder() + "setup-output.txt";
    if (!setup.Start({built.setup, site.Address()}, state.Environment(), log)) return false;
    int code = -1;
    // After two minutes this gives up, and the destructor of `setup` stops the process. The log is
    // read in either case, so a failed setup can be explained.
    const bool ended = setup.Wait(std::chrono::seconds(120), &code);
    if (output) *output = ReadText(log);
    return ended && code == 0;
}

// ---- Program --------------------------------------------------------------------------

Program::~Program() {
    // Stopped first, so that what the program writes while it ends is searched as well.
    process_.Stop();
    NoLockFaults();
}

bool Program::Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {state_.ProgramFolder() + "/Kivora", "-d", site_.Address()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The output of earlier starts of the state stays theirs.
    outputLooked_ = ReadText(OutputFile()).size();
    return process_.Start(argv, state_.Environment(), OutputFile());
}

bool Program::NoLockFaults() {
    // The program writes the line whole, with its stack after it.
    static constexpr char kFault[] = "Lock order fault";
    constexpr int kStackLines = 40;
    const std::string output = ReadText(OutputFile());
    // The log can be shorter than at the last look, for example after a Reset of the state, so the
    // start is kept within the text.
    const size_t from = std::min(outputLooked_, output.size());
    // The whole text now counts as looked at: a fault is reported once, and of several in one
    // stretch only the first.
    outputLooked_ = output.size();
    size_t at = output.find(kFault, from);
    if (at == std::string::npos) return true;
    // Moves over 41 line ends, the fault's own line and the 40 of its stack, or stops where the
    // log does.
    size_t end = at;
    for (int line = 0; line <= kStackLines && end != std::string::npos; ++line)
        end = output.find('\n', end + 1);
    ADD_FAILURE() << "the program (pid " << Pid() << ") wrote a lock order fault:\n"
                  << output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return false;
}

// ---- Plans ----------------------------------------------------------------------------

PlanFile ReadPlan(const std::string& path) {
    PlanFile plan;
    TempFolder unpacked;
    char member[kCabinetPathSize] = {};
    // A plan file is a cabinet; the path of its unpacked stream comes back in `member`. Whatever
    // fails, the result has `read` false.
    if (!DecompressCabinet(path.c_str(), unpacked.Path().c_str(), member)) return plan;
    FILE* file = std::fopen(member, "rb");
    if (!file) return plan;
    KeyDataList tree;
    plan.read = ReadPlanStream(file, tree);
    std::fclose(file);
    for (const BaseKeyDataElement* m = tree.GetFirstMember(); m; m = m->GetNextMember()) {
        if (m->IsElement()) continue;
        // Only sublists at the top count as objects: two named Wall give kinds["Wall"] of 2, and
        // the values of both stand under "/Wall/" in `stream`, in the plan's order.
        ++plan.kinds[m->Name()];
        Flatten(*static_cast<const KeyDataSublist*>(m)->GetChildren(), "/" + m->Name(),
                plan.stream);
    }
    return plan;
}

std::map<std::string, int> SceneObjects(const PlanFile& plan) {
    std::map<std::string, int> objects;
    for (const auto& [kind, count] : plan.kinds) {
        // A name that merely contains "State" is dropped, the other four must match exactly: Wall
        // 2, CameraState 1 and Dome 1 leave just Wall 2.
        if (kind.find("State") != std::string::npos || kind == "Dome" || kind == "Terrain" ||
            kind == "LightSource" || kind == "TraceImageModel")
            continue;
        objects[kind] = count;
    }
    return objects;
}

House HouseOf(const std::string& path) {
    House house;
    TempFolder unpacked;
    char member[kCabinetPathSize] = {};
    if (!DecompressCabinet(path.c_str(), unpacked.Path().c_str(), member)) return house;
    FILE* file = std::fopen(member, "rb");
    if (!file) return house;
    KeyDataList plan;
    house.read = ReadPlanStream(file, plan);
    std::fclose(file);
    std::map<double, bool> wallIds;
    std::vector<std::pair<double, double>> links;
    for (const BaseKeyDataElement* m = plan.GetFirstMember(); m; m = m->GetNextMember()) {
        if (m->IsElement()) continue;
        const KeyDataList& keys = *static_cast<const KeyDataSublist*>(m)->GetChildren();
        if (m->Name() == "Wall") {
            ++house.walls;
            double id = 0.0, begin = 0.0, end = 0.0;
            keys.GetDouble("id", id);
            keys.GetDouble("linkedBeginId", begin);
            keys.GetDouble("linkedEndId", end);
            wallIds[id] = true;
            links.emplace_back(begin, end);
        } else if (m->Name() == "Floor") {
            ++house.floors;
        } else if (m->Name() == "Model") {
            ++house.models;
        } else if (m->Name() == "RoofGroup") {
            ++house.roofGroups;
            // A group has its planes under subroof0 to subroof3; one that is absent or empty is
            // not counted.
            for (int i = 0; i < 4; ++i) {
                const KeyDataList* plane = keys.GetSublist(("subroof" + std::to_string(i)).c_str());
                if (plane && !plane->IsEmpty()) ++house.roofPlanes;
            }
        }
    }
    // Done after the walk, because a wall may name one that comes later in the plan. An end of 0
    // means no link, and both ends must name walls that exist: four walls in a closed ring give 4,
    // while a wall joined at one end adds nothing.
    for (const auto& [begin, end] : links)
        if (begin != 0.0 && end != 0.0 && wallIds.count(begin) && wallIds.count(end))
            ++house.linkedWalls;
    return house;
}

// A file that cannot be opened reads as empty text. CopyFrom relies on this for a missing note,
// and Site::Start while it waits for the address.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> found;
    std::error_code error;
    // Directory order is not specified, so a caller that needs a certain order has to sort.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The length is compared first, as the subtraction below would wrap around for a name
        // shorter than the suffix.
        if (entry.is_regular_file() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

}  // namespace e2e
