/*
 * Keeps a tree of keys with typed values in an SQLite file. ForCurrentUser hands out the process's
 * shared store; opening checks the file, and a damaged one is moved aside for a fresh one. Lookups
 * use a lower-case, backslash-joined path, while names keep their first spelling for listing.
 * Changes run through Write, which holds the store's mutex for the body and reports a failure
 * after releasing it; all but DeleteValue wrap their work in Begin and Commit, with Abandon on
 * failure. Troubles reach the program as report lines and as notices that can be taken once.
 */
#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>

#include "LazyLibrary.h"
#include "platform/Clock.h"

namespace platform {
namespace {

// The database library is loaded when the first store is opened, not at every process
// start.
#define KIVORA_SQLITE_ENTRIES(X) \
    X(sqlite3_bind_blob, bind_blob) \
    X(sqlite3_bind_int, bind_int) \
    X(sqlite3_bind_text, bind_text) \
    X(sqlite3_bind_zeroblob, bind_zeroblob) \
    X(sqlite3_busy_timeout, busy_timeout) \
    X(sqlite3_changes, changes) \
    X(sqlite3_close, close) \
    X(sqlite3_close_v2, close_v2) \
    X(sqlite3_column_blob, column_blob) \
    X(sqlite3_column_bytes, column_bytes) \
    X(sqlite3_column_int, column_int) \
    X(sqlite3_column_text, column_text) \
    X(sqlite3_db_readonly, db_readonly) \
    X(sqlite3_errcode, errcode) \
    X(sqlite3_errmsg, errmsg) \
    X(sqlite3_errstr, errstr) \
    X(sqlite3_exec, exec) \
    X(sqlite3_finalize, finalize) \
    X(sqlite3_get_autocommit, get_autocommit) \
    X(sqlite3_open_v2, open_v2) \
    X(sqlite3_prepare_v2, prepare_v2) \
    X(sqlite3_step, step) \
    X(sqlite3_system_errno, system_errno)
KIVORA_LAZY_TABLE(SqliteLibrary, KIVORA_SQLITE_ENTRIES)

const SqliteLibrary& Sql() {
    return LoadedOnce<SqliteLibrary>(
        "the database library", {"libsqlite3.so.0", "libsqlite3.so"},
        [](LazyLibrary& from, SqliteLibrary& into) { KIVORA_SQLITE_ENTRIES(KIVORA_LAZY_BIND) });
}


// Counted in bytes, not characters, since names are measured by their string size.
constexpr size_t kMaxValueNameLength = 16383;
// How long a statement waits for another connection's lock before it fails as busy.
constexpr int kBusyTimeoutMs = 10000;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Folds A to Z alone, so the bytes of UTF-8 letters pass unchanged and the result does not depend
// on the locale. Keys that differ in the case of other letters stay distinct.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

// The names of a key path; nullopt when one is too long.
std::optional<std::vector<std::string_view>> SplitKeyPath(std::string_view path) {
    // The names are views into path and must not outlive it. Runs of separators and those at
    // either end yield no empty names, so "\Software//App\" gives "Software" and "App".
    std::vector<std::string_view> names;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && IsSeparator(path[i])) ++i;
        size_t j = i;
        while (j < path.size() && !IsSeparator(path[j])) ++j;
        if (j > i) {
            if (j - i > kMaxNameLength) return std::nullopt;
            names.push_back(path.substr(i, j - i));
        }
        i = j;
    }
    return names;
}

// Joins the first count names. For "Software" and "App", a count of 2 gives "software\app", 1
// gives "software", and 0 gives the empty path that serves as parent of the top-level keys.
std::string JoinLower(const std::vector<std::string_view>& names, size_t count) {
    std::string out;
    for (size_t k = 0; k < count; ++k) {
        if (k) out += '\\';
        out += Lower(names[k]);
    }
    return out;
}

bool ValidValueName(std::string_view name) {
    return name.size() <= kMaxValueNameLength;
}

// A prepared statement that finalises itself.
class Statement {
public:
    // With a null db, or SQL that does not compile, stmt_ stays null: Ok() then says false and
    // Step() returns SQLITE_ERROR.
    Statement(sqlite3* db, const char* sql) {
        if (db) Sql().prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~Statement() {
        if (stmt_) Sql().finalize(stmt_);
    }
    // A copy would finalise the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    Statement& Int(int index, int value) {
        Sql().bind_int(stmt_, index, value);
        return *this;
    }
    Statement& Text(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes. Callers bind temporaries such as
        // Lower(name), which in GetValue are gone by the time the statement is stepped.
        Sql().bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Blob(int index, const void* data, size_t size) {
        // Binding a null pointer as a blob would store NULL, which the data column refuses, so
        // empty data is bound as a blob of length zero.
        if (size == 0 || !data)
            Sql().bind_zeroblob(stmt_, index, 0);
        else
            Sql().bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return stmt_ ? Sql().step(stmt_) : SQLITE_ERROR; }
    // For statements that return no rows: a row counts as failure here just as an error does.
    bool Run() { return Step() == SQLITE_DONE; }

    std::string ColumnText(int column) const {
        // The text is fetched before its length, because column_bytes then counts the UTF-8 form
        // just made. Using the length keeps zero bytes inside the text.
        const unsigned char* t = Sql().column_text(stmt_, column);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<size_t>(Sql().column_bytes(stmt_, column)))
                 : std::string();
    }
    int ColumnInt(int column) const { return Sql().column_int(stmt_, column); }
    std::vector<unsigned char> ColumnBlob(int column) const {
        const void* b = Sql().column_blob(stmt_, column);
        const int n = Sql().column_bytes(stmt_, column);
        // SQLite gives a null pointer for an empty blob.
        if (!b || n <= 0) return {};
        const auto* p = static_cast<const unsigned char*>(b);
        return std::vector<unsigned char>(p, p + n);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Expects the columns name, type, data in that order; the queries of GetValue and ListValues must
// keep to it.
RegistryValue ReadValueRow(const Statement& s) {
    RegistryValue v;
    v.name = s.ColumnText(0);
    v.type = static_cast<RegistryType>(s.ColumnInt(1));
    v.data = s.ColumnBlob(2);
    return v;
}

std::string WithTrailingSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// An object made on first use in static storage and never destroyed, so that it serves
// until the very end of the process. Unlike a leaked heap object it goes with the
// library that holds this code when that library is unloaded.
template <class T>
T& Immortal() {
    // Raw storage has no destructor to run at exit, and the initialisation of the static pointer
    // lets just one thread construct the object.
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* const object = new (storage) T();
    return *object;
}

// --- Reports --------------------------------------------------------------------------

constexpr size_t kKeptReports = 16;

// What the stores of this process have to tell. The mutex guards all fields; the receiver is
// copied out and called without it.
struct Reports {
    std::mutex mutex;
    std::function<void(const std::string&)> receiver;
    // Lines reported while no receiver is set, oldest first.
    std::vector<std::string> pending;
    // Where the damaged file was moved, until TakeRegistryResetNotice fetches it.
    std::optional<std::string> resetNotice;
    // The path of the store whose writes failed, until TakeRegistryUnwritableNotice fetches it.
    std::optional<std::string> unwritableNotice;
    // Stores whose failed writes were already told.
    std::set<std::string> unwritable;
};

Reports& TheReports() {
    return Immortal<Reports>();
}

// Hands a line to the receiver, or keeps it until there is one.
void Report(const std::string& line) {
    Reports& reports = TheReports();
    std::function<void(const std::string&)> receiver;
    {
        std::lock_guard<std::mutex> guard(reports.mutex);
        if (!reports.receiver) {
            reports.pending.push_back(line);
            // The oldest line goes when there are too many: the 17th pushes out the first.
            if (reports.pending.size() > kKeptReports) reports.pending.erase(reports.pending.begin());
            return;
        }
        receiver = reports.receiver;
    }
    // Called without the mutex, which is not recursive, so that the receiver may report something
    // or set another receiver itself.
    receiver(line);
}

// SQLite's own words for a failure, with the system's where it has some.
std::string Describe(sqlite3* db, int code) {
    // The connection's message says more than the general text for the code, which serves when
    // there is no connection.
    std::string text = db ? Sql().errmsg(db) : Sql().errstr(code);
    const int system = db ? Sql().system_errno(db) : 0;
    if (system != 0) text += std::string(" (") + std::strerror(system) + ")";
    return text;
}

// Just these two codes lead to the file being moved aside. A busy, unreadable or otherwise failing
// store stays where it is.
bool IsDamage(int code) {
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// The tables every store holds from the moment it exists.
const char* const kSchema[] = {
    "CREATE TABLE keys(root INTEGER NOT NULL, path TEXT NOT NULL, parent TEXT NOT NULL, name "
    "TEXT NOT NULL, PRIMARY KEY(root, path)) WITHOUT ROWID",
    "CREATE INDEX keys_parent ON keys(root, parent, path)",
    "CREATE TABLE vals(root INTEGER NOT NULL, path TEXT NOT NULL, lname TEXT NOT NULL, name TEXT "
    "NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(root, path, lname)) "
    "WITHOUT ROWID",
};

}  // namespace

// Sets the receiver and passes it the lines kept so far. An empty receiver turns delivery off, and
// later lines are kept again.
void SetRegistryStoreReporter(std::function<void(const std::string& line)> receiver) {
    Reports& reports = TheReports();
    std::vector<std::string> held;
    {
        std::lock_guard<std::mutex> guard(reports.mutex);
        reports.receiver = std::move(receiver);
        if (reports.receiver) held.swap(reports.pending);
    }
    // Sent after the mutex is released, since Report locks it too.
    for (const std::string& line : held) Report(line);
}

std::optional<std::string> TakeRegistryResetNotice() {
    Reports& reports = TheReports();
    std::lock_guard<std::mutex> guard(reports.mutex);
    std::optional<std::string> notice;
    // The swap empties the stored notice, so a second call returns nullopt until the next reset.
    notice.swap(reports.resetNotice);
    return notice;
}

std::optional<std::string> TakeRegistryUnwritableNotice() {
    Reports& reports = TheReports();
    std::lock_guard<std::mutex> guard(reports.mutex);
    std::optional<std::string> notice;
    notice.swap(reports.unwritableNotice);
    return notice;
}

// Gives the one form under which a key is stored and looked up: "Software/App\" becomes
// "software\app". An empty path is valid and names the root itself; nullopt means that a name is
// too long.
std::optional<std::string> CanonicalKeyPath(std::string_view path) {
    auto names = SplitKeyPath(path);
    if (!names) return std::nullopt;
    return JoinLower(*names, names->size());
}

// The result ends in a slash, so callers append a file name directly. The first variable names the
// folder itself, while the other two get a subfolder added. XDG_CONFIG_HOME is passed over unless
// it is absolute. The last resort carries the user id, as in "/tmp/kivora-1000/", to keep users
// apart.
std::string RegistryFolder() {
    if (const char* dir = std::getenv("KIVORA_REGISTRY_DIR"); dir && *dir)
        return WithTrailingSlash(dir);
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return WithTrailingSlash(xdg) + "kivora/";
    if (const char* home = std::getenv("HOME"); home && *home)
        return WithTrailingSlash(home) + ".config/kivora/";
    return "/tmp/kivora-" + std::to_string(getuid()) + "/";
}

// Does not report failure by a return value: the object then has no connection, and problem_ holds
// the reason.
RegistryStore::RegistryStore(const std::string& path) : path_(path) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            problem_ = "its folder " + folder.string() + " cannot be made: " + ec.message();
            return;
        }
        // Only a folder made here is closed to other users; the mode of one that was already there
        // is left alone.
        chmod(folder.c_str(), 0700);
    }
    const int code = Open();
    // Success leaves here too, as does any failure that does not mean damage.
    if (!IsDamage(code)) return;
    const std::string damage = problem_;
    if (!MoveAside()) {
        problem_ = damage + "; the damaged file cannot be moved aside: " + std::strerror(errno);
        return;
    }
    Report("The registry store " + path_ + " was damaged (" + damage + "); it was moved to " +
           movedAside_ + " and a fresh store started");
    // The path is free now, so this makes a fresh store. If that fails as well, problem_ says why.
    Open();
}

RegistryStore::~RegistryStore() {
    Close();
}

// Opens the store at path_, making it first when there is none. Returns an SQLite code that lets
// the constructor tell damage from other failures, with the reason in problem_.
int RegistryStore::Open() {
    problem_.clear();
    if (const std::string& missing = Sql().error; !missing.empty()) {
        problem_ = missing;
        return SQLITE_CANTOPEN;
    }
    // A store that is not there is made whole beside its place and linked in, so that a
    // file at the store's path always holds the tables: one that is empty or holds none
    // lost them.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat info {};
        if (stat(path_.c_str(), &info) == 0) return OpenExisting(info);
        if (errno != ENOENT) {
            problem_ = std::string("it cannot be looked at: ") + std::strerror(errno);
            return SQLITE_CANTOPEN;
        }
        const int code = CreateFresh();
        // A fresh store is not used directly: the next turn finds it with stat() and opens it
        // through the same checks as any other. The turns are limited in case the file is removed
        // again each time.
        if (code != SQLITE_OK) return code;
    }
    problem_ = "it keeps vanishing while it is opened";
    return SQLITE_CANTOPEN;
}

// Builds a complete store under a temporary name and links it to path_. A link fails when the name
// is taken, where a rename would replace a store that another process has just put there.
int RegistryStore::CreateFresh() {
    std::string temporary = path_ + ".new-XXXXXX";
    // The temporary file lies in the store's own folder because a hard link cannot cross file
    // systems. mkstemp makes it readable and writable by its owner alone.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        problem_ = std::string("a fresh store cannot be made: ") + std::strerror(errno);
        return SQLITE_CANTOPEN;
    }
    // Just the name is needed. Closing a descriptor after SQLite has opened the file would drop
    // the POSIX locks this process holds on it.
    close(fd);
    sqlite3* db = nullptr;
    int code = Sql().open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (code == SQLITE_OK)
        code = Sql().exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) code = Sql().exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const char* sql : kSchema)
        if (code == SQLITE_OK) code = Sql().exec(db, sql, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) code = Sql().exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Read before the close below, which ends the connection that holds the message.
    if (code != SQLITE_OK) problem_ = "a fresh store cannot be made: " + Describe(db, code);
    // The last connection folds its journal into the file and removes it.
    if (Sql().close(db) != SQLITE_OK && code == SQLITE_OK) {
        code = SQLITE_IOERR;
        problem_ = "a fresh store cannot be made: it did not close";
    }
    // Another process may have put its own in place meanwhile: that one is used.
    if (code == SQLITE_OK && link(temporary.c_str(), path_.c_str()) != 0 && errno != EEXIST) {
        problem_ = std::string("a fresh store cannot be put in place: ") + std::strerror(errno);
        code = SQLITE_CANTOPEN;
    }
    // Removes the temporary name in every outcome, along with what may lie beside it. The empty
    // suffix is the file itself, whose content lives on under path_ if it was linked.
    for (const char* side : {"", "-wal", "-shm", "-journal"}) unlink((temporary + side).c_str());
    return code;
}

// Opens a file that is there and checks it before use: first its size, then its pages, then its
// tables. On success db_ is set; on failure it is null. SQLITE_CORRUPT or SQLITE_NOTADB makes the
// constructor replace the file.
int RegistryStore::OpenExisting(const struct stat& info) {
    // SQLite would take an empty file for a new database, and drop a journal beside it.
    if (S_ISREG(info.st_mode) && info.st_size == 0) {
        problem_ = "the file is empty";
        return SQLITE_CORRUPT;
    }
    // Without the create flag, a file that vanished since the stat() is an error and not silently
    // a new, empty database. FULLMUTEX lets several threads use the connection.
    int code = Sql().open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                               nullptr);
    auto fail = [&](int failure) {
        // The message is taken before Close() gives the connection up.
        problem_ = Describe(db_, failure);
        Close();
        return failure;
    };
    if (code != SQLITE_OK) return fail(code);
    // Set before the checks, because they too may meet a lock of another process.
    Sql().busy_timeout(db_, kBusyTimeoutMs);

    // A file that is no database, or one whose pages do not hold together, is damaged.
    {
        Statement check(db_, "PRAGMA quick_check(1)");
        if (!check.Ok()) return fail(Sql().errcode(db_));
        code = check.Step();
        // The check returns its findings as rows: a single "ok", or here at most one problem.
        if (code != SQLITE_ROW) return fail(code);
        const std::string answer = check.ColumnText(0);
        if (answer != "ok") {
            // The statement itself succeeded, so the connection has no error to describe; the
            // row's text is the reason.
            problem_ = answer;
            Close();
            return SQLITE_CORRUPT;
        }
    }
    // So is a database without the store's tables.
    {
        Statement tables(db_,
                         "SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                         "('keys','vals')");
        if (!tables.Ok()) return fail(Sql().errcode(db_));
        code = tables.Step();
        if (code != SQLITE_ROW) return fail(code);
        // Both tables have to be there; a count of 1 is damage as well.
        if (tables.ColumnInt(0) != 2) {
            problem_ = "it holds no settings tables";
            Close();
            return SQLITE_CORRUPT;
        }
    }
    // A file the user may not write is read all the same; writes to it fail and say so.
    if (Sql().db_readonly(db_, "main") == 1) return SQLITE_OK;
    // WAL lets readers and a writer of other processes work at once; FULL makes
    // every commit reach the disk before the call returns.
    for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
        // The journal mode stays in the file, but synchronous belongs to the connection and has to
        // be set at each opening.
        code = Sql().exec(db_, sql, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) return fail(code);
    }
    return SQLITE_OK;
}

// Tells of failed writes once per store path and process, so that a full disk does not bring a
// line for each setting. The notice is set even for a store that never opened.
void RegistryStore::WriteFailed(const std::string& why) {
    Reports& reports = TheReports();
    {
        std::lock_guard<std::mutex> guard(reports.mutex);
        if (!reports.unwritable.insert(path_).second) return;
        reports.unwritableNotice = path_;
    }
    // A store that could not be opened was reported with its reason then.
    if (!db_) return;
    Report("The registry store " + path_ + " cannot be written (" + why +
           "); settings are not kept");
}

// Runs body under the store's mutex and returns its result. A body that fails sets writeError_
// through Abandon(). It must not call methods that lock mutex_ themselves, such as KeyExists or
// GetValue, since the mutex is not recursive.
template <class Body>
bool RegistryStore::Write(Body body) {
    std::string why;
    bool ok;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        writeError_.clear();
        ok = body();
        // Copied under the lock, as the next writer clears it.
        if (!ok) why = writeError_;
    }
    // Told without the store's lock: the receiver may write a log that reads settings.
    if (!ok) WriteFailed(why);
    return ok;
}

// Ends a failed write. The error is read before the rollback, whose own success would replace it
// in the connection. It returns false so that bodies can end with "return Abandon()".
bool RegistryStore::Abandon() {
    writeError_ = db_ ? Describe(db_, Sql().errcode(db_)) : problem_;
    Rollback();
    return false;
}

void RegistryStore::Close() {
    // A statement still alive (a failed check) is finalised later: the connection goes
    // then.
    if (db_) Sql().close_v2(db_);
    db_ = nullptr;
}

// Renames the file to a name with the local time in it, closing the connection first. On false
// nothing was moved. The journal files are optional, so their renames are not checked.
bool RegistryStore::MoveAside() {
    Close();
    const LocalTime t = GetLocalTime();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    const std::string base = path_ + ".damaged-" + stamp;
    std::string target = base;
    std::error_code ec;
    // A name already taken within the same second gets "-2", then "-3" and so on.
    for (int n = 2; std::filesystem::exists(target, ec); ++n) target = base + "-" + std::to_string(n);
    if (std::rename(path_.c_str(), target.c_str()) != 0) return false;
    // The journal files belong to the damaged file: they go with it, so that the fresh
    // store does not take them for its own.
    for (const char* side : {"-wal", "-shm"})
        std::rename((path_ + side).c_str(), (target + side).c_str());
    movedAside_ = target;
    return true;
}

// Returns the store shared by the process, never null but possibly not open. A new one is made
// when the path from the environment has changed, after a fork, or while the last attempt had
// failed. Callers that still hold an earlier store keep it alive.
std::shared_ptr<RegistryStore> RegistryStore::ForCurrentUser() {
    static std::mutex mutex;
    static std::shared_ptr<RegistryStore> current;
    static pid_t owner = 0;
    // The last reason reported for a store that could not be opened; empty while open.
    static std::string reported;
    // Connections inherited over fork() must not be used (nor closed) by the child;
    // they are kept here, unused.
    auto& abandoned = Immortal<std::vector<std::shared_ptr<RegistryStore>>>();

    const std::string path = RegistryFolder() + "registry.sqlite";
    std::lock_guard<std::mutex> guard(mutex);
    const pid_t pid = getpid();
    // The move leaves current null, so the child goes on to open a connection of its own.
    if (current && owner != pid) abandoned.push_back(std::move(current));
    // A store that could not be opened is tried again: its reason may have passed.
    if (current && current->Path() == path && current->IsOpen()) return current;

    current = std::make_shared<RegistryStore>(path);
    owner = pid;
    if (!current->IsOpen()) {
        const std::string problem = path + ": " + current->Problem();
        // Each call tries again, so the same reason is told once and a different one is told anew.
        if (problem != reported) {
            reported = problem;
            Report("The registry store " + path + " cannot be opened: " + current->Problem() +
                   "; settings are not kept until it can");
        }
        return current;
    }
    if (!reported.empty()) {
        reported.clear();
        Report("The registry store " + path + " is open again");
    }
    if (!current->MovedAside().empty()) {
        Reports& reports = TheReports();
        std::lock_guard<std::mutex> hold(reports.mutex);
        reports.resetNotice = current->MovedAside();
    }
    return current;
}

// False without a connection, so Begin() on a store that is not open fails here and Abandon()
// takes its reason from problem_.
bool RegistryStore::Exec(const char* sql) {
    return db_ && Sql().exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool RegistryStore::Begin() {
    // IMMEDIATE takes the write lock at the start. Waiting for another writer then happens here,
    // before anything is changed, and not halfway through.
    return Exec("BEGIN IMMEDIATE") || Abandon();
}

bool RegistryStore::Commit() {
    // A commit that fails may leave the transaction open, so it is rolled back and the next BEGIN
    // can succeed.
    return Exec("COMMIT") || Abandon();
}

void RegistryStore::Rollback() {
    // Autocommit is on when no transaction is open, as after a failed BEGIN or an error on which
    // SQLite already rolled back. A ROLLBACK would then be an error itself.
    if (db_ && !Sql().get_autocommit(db_)) Exec("ROLLBACK");
}

// Adds a key and the ones above it. "Software\App" adds "software" with an empty parent, then
// "software\app" with parent "software". Rows already there are ignored and keep their spelling.
// It runs inside the caller's transaction, so a failure partway leaves nothing behind.
bool RegistryStore::InsertKeyChain(int root, const std::string& canonical, std::string_view path) {
    // The root itself has no row.
    if (canonical.empty()) return true;
    auto names = SplitKeyPath(path);
    if (!names) return false;
    for (size_t k = 1; k <= names->size(); ++k) {
        Statement s(db_, "INSERT OR IGNORE INTO keys(root, path, parent, name) VALUES(?,?,?,?)");
        if (!s.Int(1, root)
                 .Text(2, JoinLower(*names, k))
                 .Text(3, JoinLower(*names, k - 1))
                 .Text(4, (*names)[k - 1])
                 .Run())
            return false;
    }
    return true;
}

bool RegistryStore::CreateKey(RegistryRoot root, std::string_view path) {
    const auto canonical = CanonicalKeyPath(path);
    if (!canonical) return false;
    // An existing key needs no write, so this succeeds on a read-only store too. The check takes
    // mutex_ itself and so has to stand outside Write(). A key made by another process in between
    // is harmless, as its insert is ignored.
    if (KeyExists(root, path)) return true;
    return Write([&] {
        if (!Begin()) return false;
        if (!InsertKeyChain(static_cast<int>(root), *canonical, path)) return Abandon();
        return Commit();
    });
}

bool RegistryStore::KeyExists(RegistryRoot root, std::string_view path) {
    const auto canonical = CanonicalKeyPath(path);
    if (!canonical || !db_) return false;
    // The root exists in any open store.
    if (canonical->empty()) return true;
    std::lock_guard<std::mutex> guard(mutex_);
    Statement s(db_, "SELECT 1 FROM keys WHERE root=? AND path=?");
    return s.Int(1, static_cast<int>(root)).Text(2, *canonical).Step() == SQLITE_ROW;
}

// Deletes a key with all keys and values below it, in one transaction. The root is refused.
// Deleting a key that is not there succeeds.
bool RegistryStore::DeleteKey(RegistryRoot root, std::string_view path) {
    const auto canonical = CanonicalKeyPath(path);
    if (!canonical || canonical->empty()) return false;
    // Every path below the key lies between "key\" and "key]" (']' follows '\').
    const std::string low = *canonical + '\\';
    // For "a\b" the range takes in "a\b\c" but neither "a\bc" nor "a\b-x", which a plain prefix
    // match would delete as well.
    const std::string high = *canonical + ']';
    return Write([&] {
        if (!Begin()) return false;
        Statement keys(db_,
                       "DELETE FROM keys WHERE root=?1 AND (path=?2 OR (path>=?3 AND path<?4))");
        Statement vals(db_,
                       "DELETE FROM vals WHERE root=?1 AND (path=?2 OR (path>=?3 AND path<?4))");
        const int r = static_cast<int>(root);
        if (!keys.Int(1, r).Text(2, *canonical).Text(3, low).Text(4, high).Run() ||
            !vals.Int(1, r).Text(2, *canonical).Text(3, low).Text(4, high).Run())
            return Abandon();
        return Commit();
    });
}

std::vector<std::string> RegistryStore::ListSubkeys(RegistryRoot root, std::string_view path) {
    std::vector<std::string> out;
    const auto canonical = CanonicalKeyPath(path);
    if (!canonical) return out;
    std::lock_guard<std::mutex> guard(mutex_);
    // Matching the parent column gives direct children only, and an empty path lists the top-level
    // keys. The order is that of the lower-case paths, while the names come back as first written.
    Statement s(db_, "SELECT name FROM keys WHERE root=? AND parent=? ORDER BY path");
    s.Int(1, static_cast<int>(root)).Text(2, *canonical);
    while (s.Step() == SQLITE_ROW) out.push_back(s.ColumnText(0));
    return out;
}

// Writes one value and makes its key first where needed. Bad arguments return false before
// anything is written and are not reported as a failed write.
bool RegistryStore::SetValue(RegistryRoot root, std::string_view path, std::string_view name,
                             RegistryType type, const void* data, size_t size) {
    const auto canonical = CanonicalKeyPath(path);
    if (!canonical || !ValidValueName(name)) return false;
    if (type == RegistryType::Number32 && size != 4) return false;
    if (size > 0 && !data) return false;
    // The shift binds first: up to 1 GiB is accepted. That also keeps the size within the int that
    // Blob() casts it to.
    if (size > static_cast<size_t>(1) << 30) return false;
    return Write([&] {
        if (!Begin()) return false;
        // A value that exists under the same lower-case name gets the new type and data but keeps
        // the spelling it was first given.
        Statement s(db_,
                    "INSERT INTO vals(root, path, lname, name, type, data) VALUES(?,?,?,?,?,?) "
                    "ON CONFLICT(root, path, lname) DO UPDATE SET type=excluded.type, "
                    "data=excluded.data");
        const int r = static_cast<int>(root);
        // Key and value go into one transaction, so a value is not left without its key.
        if (!InsertKeyChain(r, *canonical, path) || !s.Int(1, r)
                                                         .Text(2, *canonical)
                                                         .Text(3, Lower(name))
                                                         .Text(4, name)
                                                         .Int(5, static_cast<int>(type))
                                                         .Blob(6, data, size)
                                                         .Run())
            return Abandon();
        return Commit();
    });
}

std::optional<RegistryValue> RegistryStore::GetValue(RegistryRoot root, std::string_view path,
                                                     std::string_view name) {
    const auto canonical = CanonicalKeyPath(path);
    if (!canonical || !ValidValueName(name)) return std::nullopt;
    std::lock_guard<std::mutex> guard(mutex_);
    // The lower-case name finds the value; the name column returns its stored spelling.
    Statement s(db_, "SELECT name, type, data FROM vals WHERE root=? AND path=? AND lname=?");
    s.Int(1, static_cast<int>(root)).Text(2, *canonical).Text(3, Lower(name));
    if (s.Step() != SQLITE_ROW) return std::nullopt;
    return ReadValueRow(s);
}

// Returns true only if a value was removed. A missing one gives false without counting as a failed
// write. The single statement is its own transaction, so there is no Begin() or Commit().
bool RegistryStore::DeleteValue(RegistryRoot root, std::string_view path, std::string_view name) {
    const auto canonical = CanonicalKeyPath(path);
    if (!canonical || !ValidValueName(name)) return false;
    int changes = 0;
    const bool ran = Write([&] {
        Statement s(db_, "DELETE FROM vals WHERE root=? AND path=? AND lname=?");
        if (!s.Int(1, static_cast<int>(root)).Text(2, *canonical).Text(3, Lower(name)).Run())
            return Abandon();
        // Read within the body, while the mutex keeps other writes on this connection from
        // changing the count.
        changes = Sql().changes(db_);
        return true;
    });
    return ran && changes > 0;
}

// Makes the key hold exactly the given values; an empty list clears it. All values are checked
// before the first change, and the single transaction means that other connections see the old set
// or the new one.
bool RegistryStore::ReplaceValues(RegistryRoot root, std::string_view path,
                                  const std::vector<RegistryValue>& values) {
    const auto canonical = CanonicalKeyPath(path);
    if (!canonical) return false;
    for (const RegistryValue& v : values) {
        if (!ValidValueName(v.name)) return false;
        if (v.type == RegistryType::Number32 && v.data.size() != 4) return false;
        if (v.data.size() > static_cast<size_t>(1) << 30) return false;
    }
    return Write([&] {
        if (!Begin()) return false;
        const int r = static_cast<int>(root);
        Statement clear(db_, "DELETE FROM vals WHERE root=? AND path=?");
        if (!InsertKeyChain(r, *canonical, path) || !clear.Int(1, r).Text(2, *canonical).Run())
            return Abandon();
        for (const RegistryValue& v : values) {
            // Names that differ just in case share a row: "Size" followed by "SIZE" leaves one
            // value spelled "Size" with the data of the second.
            Statement s(db_,
                        "INSERT INTO vals(root, path, lname, name, type, data) VALUES(?,?,?,?,?,?) "
                        "ON CONFLICT(root, path, lname) DO UPDATE SET type=excluded.type, "
                        "data=excluded.data");
            if (!s.Int(1, r)
                     .Text(2, *canonical)
                     .Text(3, Lower(v.name))
                     .Text(4, v.name)
                     .Int(5, static_cast<int>(v.type))
                     .Blob(6, v.data.data(), v.data.size())
                     .Run())
                return Abandon();
        }
        return Commit();
    });
}

std::vector<RegistryValue> RegistryStore::ListValues(RegistryRoot root, std::string_view path) {
    std::vector<RegistryValue> out;
    const auto canonical = CanonicalKeyPath(path);
    if (!canonical) return out;
    std::lock_guard<std::mutex> guard(mutex_);
    Statement s(db_, "SELECT name, type, data FROM vals WHERE root=? AND path=? ORDER BY lname");
    s.Int(1, static_cast<int>(root)).Text(2, *canonical);
    while (s.Step() == SQLITE_ROW) out.push_back(ReadValueRow(s));
    return out;
}

bool RegistryStore::SetString(RegistryRoot root, std::string_view path, std::string_view name,
                              std::string_view text) {
    // The text is stored without a terminating zero.
    return SetValue(root, path, name, RegistryType::String, text.data(), text.size());
}

bool RegistryStore::SetNumber32(RegistryRoot root, std::string_view path, std::string_view name,
                                uint32_t number) {
    // Lowest byte first on any machine: 0x12345678 is stored as 78 56 34 12.
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
        static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
    return SetValue(root, path, name, RegistryType::Number32, bytes, sizeof bytes);
}

std::optional<std::string> RegistryStore::GetString(RegistryRoot root, std::string_view path,
                                                    std::string_view name) {
    auto v = GetValue(root, path, name);
    if (!v || v->type != RegistryType::String) return std::nullopt;
    std::string text(v->data.begin(), v->data.end());
    // Text is cut at its first zero byte, so data stored with a terminator reads the same as data
    // without.
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return text;
}

std::optional<uint32_t> RegistryStore::GetNumber32(RegistryRoot root, std::string_view path,
                                                   std::string_view name) {
    auto v = GetValue(root, path, name);
    // A value of another type, or one whose data is not four bytes long, counts as absent; nothing
    // is converted.
    if (!v || v->type != RegistryType::Number32 || v->data.size() != 4) return std::nullopt;
    // Reverses the byte order of SetNumber32. Each byte is widened before its shift, because a
    // byte of 128 or more moved up by 24 would not fit a signed int.
    return static_cast<uint32_t>(v->data[0]) | static_cast<uint32_t>(v->data[1]) << 8 |
           static_cast<uint32_t>(v->data[2]) << 16 | static_cast<uint32_t>(v->data[3]) << 24;
}

}  // namespace platform
