#include "ContentServer.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Accounts.h"
#include "BillOfMaterialsPage.h"
#include "HtmlText.h"

namespace {

// Bounds the request path, leading '/' included, and also the Host header that Page copies into
// its text.
constexpr size_t kMaxPathLength = 255;
constexpr int kTipCount = 45;

// The cast to unsigned char matters: tolower on a negative char is undefined.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The site path of a request path: lower case, without the leading '/'; empty when the
// path is not one the site could hold (other characters, hidden or ".." parts, too long).
std::string SitePath(const std::string& requestPath) {
    if (requestPath.empty() || requestPath[0] != '/' || requestPath.size() > kMaxPathLength)
        return {};
    // The site's pages are stored under lower-case paths, so a request finds them however its
    // letters are cased.
    std::string path = Lower(requestPath.substr(1));
    if (path.empty()) return "index.html";
    for (char c : path)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-' &&
            c != '/')
            return {};
    // An empty part comes from "a//b"; a part starting with '.' covers ".", ".." and hidden names.
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part.empty() || part[0] == '.') return {};
    // getline yields no empty last part for "a/", so a trailing '/' needs its own test.
    if (path.back() == '/') return {};
    return path;
}

// Compares case exactly, so callers pass text already in lower case.
bool EndsWith(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Decides both the content type and whether ServeFile fills in the placeholders.
bool IsPage(const std::string& path) {
    return EndsWith(path, ".aspx") || EndsWith(path, ".htm") || EndsWith(path, ".html");
}

const char* ContentType(const std::string& path) {
    if (IsPage(path)) return "text/html; charset=utf-8";
    if (EndsWith(path, ".png")) return "image/png";
    if (EndsWith(path, ".jpg")) return "image/jpeg";
    if (EndsWith(path, ".txt")) return "text/plain";
    if (EndsWith(path, ".xml")) return "text/xml";
    if (EndsWith(path, ".css")) return "text/css";
    if (EndsWith(path, ".js")) return "text/javascript";
    return "application/octet-stream";
}

// Opens by plain path and follows links. It serves the accounts file and the kept bills; site
// files go through ReadSiteFile instead.
bool ReadFile(const std::string& path, std::string* bytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    // An empty file sets the stream's fail bit here, as nothing is inserted, yet s.str() is still
    // the right empty text and the result is true.
    s << in.rdbuf();
    *bytes = s.str();
    return true;
}

// Opens `path` (relative) for reading beneath the folder `root`: no part of it, links
// included, may lead out of that folder.
int OpenBeneath(int root, const std::string& path) {
    // Zeroed because the kernel rejects a mode without O_CREAT.
    open_how how{};
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; ReadOpenFile then turns
    // away what is not a regular file.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // Links that stay inside the folder still work; an absolute path or one that climbs out fails.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
    // Just ENOSYS leads to the fallback. Other errors, such as a missing file, are the answer and
    // come back as -1.
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    // A kernel without openat2: one part at a time, following no link at all.
    int folder = dup(root);
    // For "pages/tips/a.png" the loop opens "pages", then "tips" inside it, both as folders, then
    // the file itself.
    std::stringstream parts(path);
    std::string part;
    std::vector<std::string> names;
    while (std::getline(parts, part, '/')) names.push_back(part);
    // A failed openat leaves folder negative, which ends the loop.
    for (size_t i = 0; folder >= 0 && i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        const int next = openat(
            folder, names[i].c_str(),
            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | (last ? O_NONBLOCK : O_DIRECTORY));
        // The parent is no longer needed once its child has been tried. What is closed first is
        // the duplicate, so the caller keeps its root descriptor.
        close(folder);
        if (last) return next;
        folder = next;
    }
    // Reached with an open folder just when the path had no parts.
    if (folder >= 0) close(folder);
    return -1;
}

// Reads the whole regular file open at `fd`, then closes it.
bool ReadOpenFile(int fd, std::string* bytes) {
    struct stat info {};
    // Accepts a negative fd, so the result of OpenBeneath can be passed straight in. Checking the
    // open descriptor rather than the path means the file tested is the file read.
    bool ok = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        bytes->clear();
        // The size is a hint; the loop reads until end of file, so a file that grows or shrinks
        // meanwhile does no harm.
        bytes->reserve(static_cast<size_t>(info.st_size));
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // A read error gives false, though bytes may already hold the first part.
            if (n < 0) ok = false;
            if (n <= 0) break;
            bytes->append(buffer, static_cast<size_t>(n));
        }
    }
    if (fd >= 0) close(fd);
    return ok;
}

// write may take fewer bytes than asked, so the rest is sent in further rounds. A result of 0
// counts as failure, which keeps the loop from spinning; empty input succeeds at once.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The path with its links and ".." resolved; for a file that does not exist, its
// folder's resolved path and its name.
std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    const std::filesystem::path p(path);
    // A bare file name has an empty parent path, which stands for the current folder.
    if (realpath(p.parent_path().empty() ? "." : p.parent_path().c_str(), resolved))
        return std::string(resolved) + "/" + p.filename().string();
    // When the folder is missing too, the path is tidied as text alone, without resolving links.
    return std::filesystem::absolute(p).lexically_normal().string();
}

// A text as one part of a file name: letters, digits, '.', '_' and '-', at most 64.
std::string FileNamePart(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A '/' becomes '_', so text sent by a client cannot add a folder to the path.
        const bool plain =
            std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        out += plain ? c : '_';
        if (out.size() == 64) break;
    }
    // An empty text becomes "_" and ".x" becomes "_.x", so the part is neither empty nor hidden.
    if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
    return out;
}

// The search resumes after the inserted text, so a replacement containing `from` is not replaced
// again. `from` must not be empty, or the search would match everywhere.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The query of the request line only (a form body's fields do not count as commands).
httplib::Params QueryOf(const httplib::Request& request) {
    httplib::Params params;
    const size_t mark = request.target.find('?');
    if (mark != std::string::npos)
        httplib::detail::parse_query_text(request.target.substr(mark + 1), params);
    return params;
}

// Parameter names match in any case, so "userId" and "userID" are the same; the map's own lookup
// would tell them apart. A missing parameter and an empty one both give an empty text.
std::string Param(const httplib::Params& params, const char* name) {
    for (const auto& [key, value] : params)
        if (strcasecmp(key.c_str(), name) == 0) return value;
    return {};
}

// Tells a parameter without a value from an absent one, which Param cannot; the commands in Query
// are recognised this way.
bool Has(const httplib::Params& params, const char* name) {
    for (const auto& entry : params)
        if (strcasecmp(entry.first.c_str(), name) == 0) return true;
    return false;
}

void Fail(httplib::Response& response, int status, const char* text) {
    response.status = status;
    response.set_content(text, "text/plain");
}

// Tip takes the number of texts from the array's size, so lines can be added or removed as long as
// one remains.
const char* const kTips[] = {
    "Drag a piece of furniture from the directory into the view to place it.",
    "Hold the right mouse button and move the mouse to orbit around the house.",
    "Press Ctrl+Z to undo the last change, and Ctrl+Y to redo it.",
    "Drop a material from the directory on a wall or a floor to paint it.",
    "Double-click a wall to see and change its properties.",
    "The wizards build a whole house from a few answers.",
};

}  // namespace

// "/srv/site/" gives "/srv/site.accounts": beside the folder, not in it, because Start refuses an
// accounts file inside the site.
std::string ContentServer::DefaultAccounts(const std::string& site) {
    std::string folder = site;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + ".accounts";
}

namespace {

BoundedServer::Limits ConnectionLimits(const ContentServer::Limits& limits) {
    BoundedServer::Limits connections = limits.connections;
    // Replaces whatever body cap the caller put into limits.connections.
    connections.maxBodyBytes = ContentServer::kMaxBodyBytes;
    return connections;
}

}  // namespace

ContentServer::ContentServer(std::string site, std::string uploads, std::string accounts)
    : ContentServer(std::move(site), std::move(uploads), std::move(accounts), Limits()) {}

// accounts_ is worked out from the member site_, since the parameter has been moved from. Members
// are initialised in the order the class declares them, so site_ must be declared before
// accounts_.
ContentServer::ContentServer(std::string site, std::string uploads, std::string accounts,
                             const Limits& limits)
    : site_(std::move(site)),
      uploads_(std::move(uploads)),
      accounts_(accounts.empty() ? DefaultAccounts(site_) : std::move(accounts)),
      limits_(limits),
      server_(ConnectionLimits(limits)) {
    // The closing '/' lets later code append names directly. An empty uploads path stays empty,
    // which makes the upload folders relative to the current one.
    if (!site_.empty() && site_.back() != '/') site_ += '/';
    if (!uploads_.empty() && uploads_.back() != '/') uploads_ += '/';
    Route();
}

// The routes hold a pointer to this object, so the server is stopped before the members go.
ContentServer::~ContentServer() {
    Stop();
}

std::string ContentServer::Address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// Counts what this object has kept since it was made; files from earlier runs are not included.
int ContentServer::UploadCount(const std::string& kind) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = counts_.find(kind);
    return found == counts_.end() ? 0 : found->second;
}

bool ContentServer::Start(int port) {
    // A second Start changes nothing, and problem_ keeps its earlier text.
    if (server_.Running()) return false;
    problem_.clear();
    // The passwords' file must not be one the site serves.
    const std::string site = Resolved(site_);
    // Both paths are resolved first, so a link or ".." does not hide that one lies within the
    // other.
    const std::string accounts = Resolved(accounts_);
    // The added '/' matters: "/srv/site.accounts" begins with "/srv/site" but not with
    // "/srv/site/".
    if (accounts.rfind(site + "/", 0) == 0) {
        problem_ = "the accounts file " + accounts_ + " lies inside the site " + site_;
        return false;
    }
    // Opened before the server starts, because a request may need it at once.
    siteFd_ = open(site_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (siteFd_ < 0) {
        problem_ = "the site " + site_ + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    // Tries the wanted port, then port 0, which lets the system choose a free one. The port in use
    // can therefore differ from the one asked for, and is taken from the server afterwards.
    if ((port <= 0 || !server_.Start("127.0.0.1", port)) && !server_.Start("127.0.0.1", 0)) {
        problem_ = "no port of 127.0.0.1 could be bound";
        close(siteFd_);
        siteFd_ = -1;
        return false;
    }
    port_ = server_.Port();
    return true;
}

void ContentServer::Stop() {
    // The server stops before the descriptor closes, as handlers read through it. Setting siteFd_
    // to -1 lets Stop run twice, as when the destructor follows an explicit call.
    server_.Stop();
    if (siteFd_ >= 0) close(siteFd_);
    siteFd_ = -1;
}

bool ContentServer::ReadSiteFile(const std::string& path, std::string* bytes) const {
    return siteFd_ >= 0 && ReadOpenFile(OpenBeneath(siteFd_, path), bytes);
}

void ContentServer::Route() {
    // An exception in a handler becomes a 500 with a fixed text; its own message is not sent.
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            Fail(response, 500, "The server could not answer this request");
        });
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
    });
    // A body is read as it arrives, up to the cap, before the request is answered.
    server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                              const httplib::ContentReader& reader) {
        // The request is const and its body arrives through the reader, so a copy is made to carry
        // the body to Answer.
        httplib::Request whole = request;
        if (server_.ReadBody(reader, &whole.body, response)) Answer(whole, response);
    });
}

void ContentServer::Answer(const httplib::Request& request, httplib::Response& response) {
    // The path is in lower case here, so the names below must be too. A refused path is empty,
    // matches none of them and gets its 400 from ServeFile.
    const std::string path = SitePath(request.path);
    if (path == "kvrqueryentrance.aspx") return Query(request, response);
    if (path == "getuserstatus.aspx") return response.set_content("Active", "text/plain");
    if (path == "billmaterials.aspx") return BillOfMaterials(request, response);
    if (path == "duzazododiza/genericobjectpages/genericobjectpage.aspx")
        return ObjectPage(request, response);
    // rfind at position 0 tests for a prefix.
    if (path.rfind("pages/tips/tips_", 0) == 0) return Tip(request, response);
    ServeFile(request, response);
}

std::string ContentServer::Page(const httplib::Request& request, const std::string& text) const {
    // The client's own name for the server goes into the page, so links work under that name. It
    // is inserted unescaped, hence the narrow set of characters: "localhost:8080" passes, while
    // "[::1]:80" falls back to Address().
    std::string host = request.get_header_value("Host");
    bool plain = !host.empty() && host.size() <= kMaxPathLength;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != ':' && c != '-')
            plain = false;
    if (!plain) host = Address();
    std::string user = Param(QueryOf(request), "userID");
    if (user.empty()) user = "0";
    std::string page = text;
    // The host goes in first, so a user id that contains "{{DOMAIN}}" is not expanded.
    ReplaceAll(page, "{{DOMAIN}}", host);
    ReplaceAll(page, "{{USERID}}", EscapeHtml(user));
    return page;
}

void ContentServer::ServeFile(const httplib::Request& request, httplib::Response& response) {
    const std::string path = SitePath(request.path);
    if (path.empty()) return Fail(response, 400, "Bad path");
    std::string bytes;
    // A missing file, a folder and a path leading out of the site get the same answer.
    if (!ReadSiteFile(path, &bytes)) return Fail(response, 404, "Not found");
    if (IsPage(path)) bytes = Page(request, bytes);
    response.set_content(bytes, ContentType(path));
}

std::string ContentServer::SignIn(const std::string& user, const std::string& password) const {
    // Read afresh at each sign-in, so edits to the accounts count without a restart. An unreadable
    // file gives the same answer as an empty name.
    std::string accounts;
    if (user.empty() || !ReadFile(accounts_, &accounts)) return "Invalid Username";
    return SignInAnswer(accounts, user, password);
}

// Stores one upload as "<number>-<user>-<name>" in the folder of its kind and returns an HTTP
// status: 200 when kept, 507 when the quota would be passed, 500 for other failures.
int ContentServer::Keep(const std::string& kind, const std::string& user, const std::string& name,
                        const std::string& body) {
    const std::string folder = uploads_ + kind;
    std::error_code error;
    // An error here is not reported by itself; the open below then fails and gives 500.
    std::filesystem::create_directories(folder, error);
    // One upload of a folder at a time, so that its quota holds.
    std::lock_guard<std::mutex> guard(mutex_);
    Folder& state = folders_[kind];
    // The folder is scanned once per kind; after that the running totals in memory are used.
    if (!state.counted) {
        // What earlier runs kept: their numbers are not taken again, their bytes count.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            // atol stops at the first '-', so "12-bob-plan.xml" gives 12 and the next number
            // becomes 13. A name without leading digits gives 0.
            const long number = std::atol(entry.path().filename().c_str());
            // LONG_MAX is left out because adding one to it would overflow.
            if (number >= state.next && number < LONG_MAX) state.next = number + 1;
            std::error_code sizeError;
            if (entry.is_regular_file(sizeError)) state.bytes += entry.file_size(sizeError);
        }
        state.counted = true;
    }
    // With a quota of 100 and 90 bytes kept, a body of 10 still fits and one of 11 is refused.
    if (state.bytes + body.size() > limits_.uploadQuota) return 507;
    const std::string tail = "-" + FileNamePart(user) + "-" + FileNamePart(name);
    // O_EXCL makes a taken name fail instead of being overwritten; the number has moved on by
    // then, so the next round tries another.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = folder + "/" + std::to_string(state.next++) + tail;
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return 500;
        const bool written = WriteAll(fd, body);
        // close comes first in the condition so that it runs even after a failed write, and
        // because some write errors show up just there. The partial file is removed and adds
        // nothing to the totals.
        if (close(fd) != 0 || !written) {
            unlink(path.c_str());
            return 500;
        }
        state.bytes += body.size();
        ++counts_[kind];
        return 200;
    }
    return 500;
}

// The commands are tested in order and the first one present in the query wins, whatever its
// value. Those that store something need a POST with a body.
void ContentServer::Query(const httplib::Request& request, httplib::Response& response) {
    const httplib::Params query = QueryOf(request);
    const bool post = request.method == "POST";
    if (Has(query, "getID")) {
        return response.set_content(SignIn(Param(query, "uname"), Param(query, "upw")),
                                    "text/plain");
    }
    if (Has(query, "errPost")) {
        if (!post || request.body.empty()) return Fail(response, 400, "No log sent");
        std::string name = Param(query, "filename");
        if (name.empty()) name = Param(query, "fileName");
        const int kept =
            Keep("logs", Param(query, "userID"), name.empty() ? "log.txt" : name, request.body);
        if (kept == 507) return Fail(response, 507, "The folder of logs is full");
        if (kept != 200) return Fail(response, 500, "The log could not be kept");
        return response.set_content("OK", "text/plain");
    }
    if (Has(query, "billMat")) {
        if (!post || request.body.empty()) return Fail(response, 400, "No bill of materials sent");
        const int kept = Keep("bills", Param(query, "userID"), "plan.xml", request.body);
        if (kept == 507) return Fail(response, 507, "The folder of bills of materials is full");
        if (kept != 200) return Fail(response, 500, "The bill of materials could not be kept");
        return response.set_content("OK", "text/plain");
    }
    if (Has(query, "pcSet")) {
        if (!post || request.body.empty()) return Fail(response, 400, "No findings sent");
        const int kept = Keep("probe", Param(query, "userId"), "settings.txt", request.body);
        if (kept != 200) {
            // The status tells a full folder (507) from another failure (500), while the text is
            // the same for both.
            response.status = kept;
            return response.set_content("FAILED", "text/plain");
        }
        return response.set_content("SUCCESS", "text/plain");
    }
    if (Has(query, "defSettings")) {
        // Shadows follow a drag (their depth maps made again as things move) only where
        // the renderer is not a software one; every renderer draws the light passes and
        // their shadows. The polygon offsets: a depth map's surfaces pushed back (factor
        // 3, units 10), so that a lit surface does not shadow itself; a light pass's
        // drawn towards the eye (factor 0, units -3), so that it lands on the surfaces
        // already drawn rather than behind them.
        const std::string renderer = Lower(Param(query, "cardName"));
        // A missing card name counts as a hardware renderer.
        const bool software = renderer.find("llvmpipe") != std::string::npos ||
                              renderer.find("softpipe") != std::string::npos ||
                              renderer.find("software") != std::string::npos;
        return response.set_content(software ? "S 1 1 0 3 10 0 -3 1024 1024 800 600"
                                             : "S 1 1 1 3 10 0 -3 2048 2048 1024 768",
                                    "text/plain");
    }
    if (Has(query, "getPage")) {
        const std::string name = Lower(Param(query, "pageName"));
        // Without '/' or '.' among the allowed characters, the name can reach just the files
        // directly in "pages". A refused, missing or unknown name gets "No Page" with a normal
        // status.
        if (!name.empty() && name.size() < 64 &&
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos) {
            std::string page;
            if (ReadSiteFile("pages/" + name + ".aspx", &page))
                return response.set_content(Page(request, page), "text/html; charset=utf-8");
        }
        return response.set_content("No Page", "text/plain");
    }
    Fail(response, 400, "Unknown command");
}

void ContentServer::BillOfMaterials(const httplib::Request& request, httplib::Response& response) {
    // The editor names the bill it sent by its user: "?filename=<user id>.xml".
    const httplib::Params query = QueryOf(request);
    std::string named = Param(query, "userID");
    if (named.empty()) {
        named = Param(query, "filename");
        // "bob.xml" becomes "bob"; the test ignores case, so "bob.XML" does too.
        if (EndsWith(Lower(named), ".xml")) named.resize(named.size() - 4);
    }
    // Keep put the user through the same function, so both sides agree on odd characters, and an
    // empty user is "_" in both.
    const std::string user = FileNamePart(named);
    std::string latest;
    int latestNumber = 0;
    std::error_code error;
    // If the folder does not exist yet, the error code makes this an empty loop and the page for
    // no bill is shown.
    for (const auto& entry : std::filesystem::directory_iterator(uploads_ + "bills", error)) {
        const std::string name = entry.path().filename().string();
        const size_t dash = name.find('-');
        // In "12-bob-plan.xml" the text after the first dash is compared with "bob-"; the closing
        // dash keeps user "bo" from matching.
        if (dash == std::string::npos || name.compare(dash + 1, user.size() + 1, user + "-") != 0)
            continue;
        const int number = std::atoi(name.substr(0, dash).c_str());
        // Compared as numbers, since by name "10-" would sort before "9-".
        if (number > latestNumber) {
            latestNumber = number;
            latest = entry.path().string();
        }
    }
    std::string bill;
    if (latest.empty() || !ReadFile(latest, &bill))
        return response.set_content(NoBillOfMaterialsPage(), "text/html; charset=utf-8");
    std::string names;
    // The result is not checked: without the names file the page is built from an empty list of
    // names.
    ReadSiteFile(kCatalogueNamesPath, &names);
    response.set_content(BillOfMaterialsPage(bill, ReadCatalogueNames(names)),
                         "text/html; charset=utf-8");
}

void ContentServer::Tip(const httplib::Request& request, httplib::Response& response) {
    // "pages/tips/tips_" + number + ".aspx"
    const std::string path = SitePath(request.path);
    static const std::string kStart = "pages/tips/tips_";
    // The 5 is the length of ".aspx". "pages/tips/tips_7.aspx" has 22 characters and the start has
    // 16, which leaves "7". The ending itself is checked below.
    const std::string digits = path.size() > kStart.size() + 5
                                   ? path.substr(kStart.size(), path.size() - kStart.size() - 5)
                                   : std::string();
    // At most three digits, so atoi cannot overflow.
    if (!EndsWith(path, ".aspx") || digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return Fail(response, 404, "Not found");
    const int number = std::atoi(digits.c_str());
    if (number < 1 || number > kTipCount) return Fail(response, 404, "Not found");
    const int count = static_cast<int>(sizeof kTips / sizeof kTips[0]);
    // Wraps round: 7 leads to 8, and 45 leads back to 1.
    const int next = number % kTipCount + 1;
    // The next tip takes this one's place in the window's history, so that the window
    // stays one the page may close; "Close", at the window's bottom right corner, closes
    // it (as Escape does).
    const std::string body =
        "<html><head><title>Tip of the Day</title></head><body><h2>Tip " + std::to_string(number) +
        "</h2><p>" + EscapeHtml(kTips[(number - 1) % count]) +
        "</p><p><a href=\"/pages/Tips/Tips_" + std::to_string(next) +
        ".aspx?curnum=" + std::to_string(next) + "&amp;totalnum=" + std::to_string(kTipCount) +
        "\" onclick=\"location.replace(this.href); return false;\">Next tip</a></p>"
        "<button id=\"close\" style=\"position:fixed;right:16px;bottom:16px;width:80px;"
        "height:28px\" onclick=\"window.close()\">Close</button></body></html>";
    response.set_content(body, "text/html; charset=utf-8");
}

void ContentServer::ObjectPage(const httplib::Request& request, httplib::Response& response) {
    // Shows the query's own parameters as a table, with no lookup in the catalogue. Names and
    // values both come from the client, so both are escaped.
    std::string body =
        "<html><head><title>About this object</title></head><body>"
        "<h2>About this object</h2><table>";
    for (const auto& [key, value] : QueryOf(request))
        body += "<tr><th>" + EscapeHtml(key) + "</th><td>" + EscapeHtml(value) + "</td></tr>";
    body += "</table></body></html>";
    response.set_content(body, "text/html; charset=utf-8");
}
