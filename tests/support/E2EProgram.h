#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The programs of an end-to-end scenario as the main job runs them (scripts/run): the
// project's content server, the setup, and the real Kivora program started from the
// program folder the setup filled, each a process of its own with the per-user state
// of one folder (settings store, program files, XDG folders, caches, temporary and
// runtime folders). Nothing of the program runs in the test's process.
namespace e2e {

// Where the built programs and the site are (given by the build).
struct Built {
    std::string site;          // the content server's site
    std::string server;        // kivora-content-server
    std::string setup;         // kivora-setup
    std::string work;          // a folder of the build tree for states and failures
    static Built FromBuild();  // the build's own
};

// The per-user state of one person: every folder the program writes to, under one
// folder, laid out as scripts/run lays out build/kivora-state.
class State {
public:
    explicit State(std::string folder);
    const std::string& Folder() const { return folder_; }
    std::string ProgramFolder() const { return folder_ + "programs/Kivora/Duzazododiza"; }
    std::string Documents() const { return folder_ + "documents"; }
    std::string Temporary() const { return folder_ + "tmp"; }
    // The program's download cache: a file for each address fetched.
    std::string UrlCache() const { return folder_ + "cache"; }
    // The file the download cache keeps an address's copy in.
    std::string CachedCopy(const std::string& address) const;
    std::string Runtime() const;
    // The environment of a program of this state: the process's own, with the state's
    // folders in place of the user's.
    std::vector<std::string> Environment() const;
    // Empties the folder and makes its sub-folders.
    bool Reset() const;
    // Copies the whole state to `to` (emptied first), or fills it from `from`: a copy of
    // another person's folder, whose settings are moved to name this folder instead.
    bool CopyTo(const std::string& to) const;
    bool CopyFrom(const std::string& from) const;

private:
    // Makes the settings store and the desktop's files that name paths of `origin` name
    // those of this folder.
    bool Relocate(const std::string& origin) const;

    std::string folder_;  // ends with '/'
};

// A child process with its output in a file; ended (and waited for) when the object
// goes.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
               const std::string& outputFile);
    // The process's id (also once it ended).
    int Pid() const { return pid_; }
    bool Running();
    // Waits for the end within the time; true with the exit code (a signal gives 128 +
    // its number) when it ended.
    bool Wait(std::chrono::milliseconds timeout, int* exitCode = nullptr);
    // Ends the process: SIGTERM, then SIGKILL when it does not go within a few seconds.
    void Stop();
    // The exit code once it ended (-1 before).
    int ExitCode() const { return exitCode_; }

private:
    int pid_ = 0;
    bool running_ = false;
    int exitCode_ = -1;
};

// The project's content server on a free port of 127.0.0.1, serving the built site: a
// copy of the test program's own (its files linked, not copied), to which a scenario may
// add files. One serves every scenario of a test program (started on first use).
class Site {
public:
    static Site& Shared();
    bool Running();
    const std::string& Address() const { return address_; }  // "127.0.0.1:<port>"
    // Puts a copy of a file into the site at `sitePath` ("plans/porch.kvp"); answers its
    // address ("http://127.0.0.1:<port>/plans/porch.kvp"), empty when it was not copied.
    std::string Put(const std::string& file, const std::string& sitePath);
    const std::string& Uploads() const { return uploads_; }
    // How many uploads of a kind ("probe", "log", ...) the server keeps.
    int UploadCount(const std::string& kind) const;
    // Stops the server (SIGSTOP), which then holds every answer as a hung or far server
    // does, or lets it go on (SIGCONT).
    void Pause(bool paused);
    ~Site();

private:
    Site() = default;
    bool Start();
    Process process_;
    std::string folder_;
    std::string served_;
    std::string uploads_;
    std::string address_;
    bool tried_ = false;
};

// Stops the site (SIGSTOP) the moment the download cache of a program gets an address's
// copy (the cache renames a file into its place once it has come whole): whatever the
// program asks for after that waits, as it does of a server that stops answering. It
// watches from its making, on a thread of its own, and stops the site once.
class StopSiteOnArrival {
public:
    StopSiteOnArrival(Site& site, const std::string& copy);
    ~StopSiteOnArrival();
    StopSiteOnArrival(const StopSiteOnArrival&) = delete;
    StopSiteOnArrival& operator=(const StopSiteOnArrival&) = delete;
    // Waits until it stopped the site; false when the copy did not come within the time
    // (or was there before the watch began).
    bool Wait(std::chrono::milliseconds timeout);

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

// Held while it lives: of the processes that run scenarios from one build tree side by
// side, one at a time makes what they share (the prepared state, the empty plan).
class TreeLock {
public:
    explicit TreeLock(const std::string& path);
    ~TreeLock();
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;

private:
    int fd_ = -1;
};

// Runs the setup for a state (puts the program and its updater in place); true when it
// succeeded.
bool RunSetup(const State& state, const Site& site, std::string* output = nullptr);

// The Kivora program of a state, started as scripts/run starts it: from the program
// folder, with "-d" and the site's address, then the arguments. Its output goes to the
// state's output file; a "Lock order fault" the program wrote there (a thread that waited
// for another while holding what that one needed, which the program says but lives
// through) fails the scenario, with the stack that follows it, when the program is
// stopped or let go, or when asked.
class Program {
public:
    Program(const State& state, const Site& site) : state_(state), site_(site) {}
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool Start(const std::vector<std::string>& arguments = {});
    int Pid() const { return process_.Pid(); }
    bool Running() { return process_.Running(); }
    bool Wait(std::chrono::milliseconds timeout, int* exitCode = nullptr) {
        return process_.Wait(timeout, exitCode);
    }
    void Stop() { process_.Stop(); }
    int ExitCode() const { return process_.ExitCode(); }
    std::string OutputFile() const { return state_.Folder() + "program-output.txt"; }
    // Fails the scenario for each lock order fault the program wrote since the last look;
    // true when there was none.
    bool NoLockFaults();

private:
    const State& state_;
    const Site& site_;
    Process process_;
    // Where this start's output begins in the output file, and how far it was looked at.
    size_t outputLooked_ = 0;
};

// Reading saved plans with the project's own loader.
struct PlanFile {
    bool read = false;                 // a whole plan stream was read
    std::map<std::string, int> kinds;  // top-level elements by name ("Wall": 4, ...)
    std::vector<std::string> stream;   // every value as "path=value", ids aside
    int Count(const std::string& kind) const {
        auto it = kinds.find(kind);
        return it == kinds.end() ? 0 : it->second;
    }
};
PlanFile ReadPlan(const std::string& path);
// The scene objects of a plan by kind: the elements that are not states, the sky, the
// terrain or lights.
std::map<std::string, int> SceneObjects(const PlanFile& plan);

// What the house of a saved plan is made of.
struct House {
    bool read = false;
    int walls = 0;
    // Walls whose both ends name another wall of the plan by its id.
    int linkedWalls = 0;
    int floors = 0;
    int roofGroups = 0;
    int roofPlanes = 0;
    int models = 0;
};
House HouseOf(const std::string& path);

// Text of a file (empty when it does not open).
std::string ReadText(const std::string& path);
bool FileExists(const std::string& path);
// The files of a folder whose names end with `suffix`.
std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix);

}  // namespace e2e
