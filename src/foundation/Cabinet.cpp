/*
 * Packs files into cabinets and unpacks them, adding argument checks, size limits and traces
 * around the platform layer's archive code. Packing from disk gathers and checks the whole member
 * list before one call writes the cabinet; unpacking lists the members first, then extracts them.
 * CabinetStream instead lets a caller print into a FILE whose buffered output goes through a
 * callback to a cabinet writer. Its calls run Begin, writes through File(), then Commit, and the
 * FILE must be closed while the writer still exists, because the callback holds a plain pointer to
 * it.
 */
#include "foundation/Cabinet.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Trace.h"
#include "platform/CabinetArchive.h"

namespace {

// A folder is closed once it holds this many bytes; the next file starts a new one.
constexpr uint64_t kFolderThreshold = 900000;
constexpr uint16_t kCabinetSetId = 12345;
constexpr uint16_t kKeptAttributes = platform::kCabinetReadOnly | platform::kCabinetHidden |
                                     platform::kCabinetSystem | platform::kCabinetArchive;
// Longest destination folder accepted.
constexpr size_t kMaxFolderLength = 255;
// Most bytes one cabinet may extract to: room for the stream of a plan of well over
// 100,000 objects, while a cabinet crafted to fill the disk stops early.
constexpr uint64_t kMaxExtractedBytes = 1024ull << 20;

// Both separators count: "a\b/c.txt" gives "c.txt". A path that ends in a separator gives an empty
// name.
std::string NameOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void TraceCabinetFailure(const char* what, const char* path, const std::string& why) {
    TraceWrite((std::string(what) + path + " : " + why).c_str());
}

}  // namespace

void StripFolder(const char* path, char* out, size_t outSize) {
    if (!PRECONDITION(path && out && outSize > 0, "StripFolder needs a path and a buffer")) return;
    const std::string name = NameOf(path);
    // One byte is kept back for the terminator: with outSize 8 a ten-character name is cut to 7.
    const size_t n = std::min(name.size(), outSize - 1);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

bool CreateCabinet(int count, const char* const* files, const char* cabinetPath) {
    if (!PRECONDITION(count > 0 && files && cabinetPath && *cabinetPath,
                      "CreateCabinet needs files and a cabinet path"))
        return false;
    // The list starts with one open folder, so back() is valid from the first entry on.
    std::vector<std::vector<platform::CabinetSource>> folders(1);
    uint64_t folderBytes = 0;
    for (int i = 0; i < count; ++i) {
        const char* path = files[i];
        if (!PRECONDITION(path != nullptr, "CreateCabinet file entry is NULL")) return false;
        if (std::strcmp(path, "+") == 0) {
            // A leading or repeated "+" finds the current folder still empty and adds no other.
            if (!folders.back().empty()) folders.emplace_back();
            folderBytes = 0;
            continue;
        }
        platform::FileStamp stamp;
        if (!platform::ReadFileStamp(path, &stamp)) {
            TraceCabinetFailure("Cannot read file for cabinet ", path, "missing or unreadable");
            return false;
        }
        platform::CabinetSource source;
        source.path = path;
        source.name = NameOf(path);
        source.time = stamp.time;
        source.attributes = stamp.attributes & kKeptAttributes;
        if (!platform::IsPlainMemberName(source.name)) {
            TraceCabinetFailure("No member name for ", path, "the path names a folder");
            return false;
        }
        // The total is tested before the file is added, so a folder can pass the threshold by its
        // last file: sizes 500000, 500000 and 10 put the first two together (1000000 bytes) and
        // the third in a new folder.
        if (folderBytes >= kFolderThreshold) {
            folders.emplace_back();
            folderBytes = 0;
        }
        folders.back().push_back(std::move(source));
        folderBytes += stamp.size;
    }
    std::string error;
    // Nothing has been written up to here, so a bad entry anywhere in the list returns without
    // touching the cabinet path.
    if (!platform::WriteCabinet(cabinetPath, folders, kCabinetSetId, &error)) {
        TraceCabinetFailure("Cabinet not written ", cabinetPath, error);
        return false;
    }
    return true;
}

bool DecompressCabinet(const char* cabinetPath, const char* folder, char* outPath, size_t outSize) {
    if (!PRECONDITION(cabinetPath && *cabinetPath && folder && outPath && outSize > 0,
                      "DecompressCabinet needs a cabinet, a folder and a buffer"))
        return false;
    std::string base = folder;
    if (base.size() > kMaxFolderLength) {
        TraceCabinetFailure("Extraction folder too long for ", cabinetPath, base);
        return false;
    }
    // An empty folder stays empty: adding the slash would turn a relative destination into the
    // root directory.
    if (!base.empty() && base.back() != '/') base += '/';

    // The path handed back must fit the caller's buffer before anything is written.
    std::vector<platform::CabinetEntry> entries;
    std::string error;
    if (!platform::ListCabinet(cabinetPath, &entries, &error)) {
        TraceCabinetFailure("Cannot read cabinet ", cabinetPath, error);
        return false;
    }
    // The comparison is >= because the terminator needs a byte too: with a buffer of 260, a path
    // of 259 characters passes and one of 260 is refused.
    if (!entries.empty() && base.size() + entries.back().name.size() >= outSize) {
        TraceCabinetFailure("Extracted path too long for ", cabinetPath, entries.back().name);
        return false;
    }

    platform::CabinetExtractOptions options;
    options.maxTotalBytes = kMaxExtractedBytes;
    options.attributeMask = kKeptAttributes;
    std::vector<std::string> written;
    if (!platform::ExtractCabinet(cabinetPath, base, options, &written, &error)) {
        TraceCabinetFailure("Cannot extract cabinet ", cabinetPath, error);
        return false;
    }
    // The cabinet may have changed since it was listed: the copy is checked again.
    if (written.empty() || written.back().size() >= outSize) return false;
    const std::string& last = written.back();
    std::memcpy(outPath, last.c_str(), last.size() + 1);
    return true;
}

CabinetStream::CabinetStream() = default;

CabinetStream::~CabinetStream() {
    Abandon();
}

// Closing the FILE flushes what is still buffered through the callback, so the writer may be
// released only afterwards. With nothing open this does nothing, which lets Begin, the destructor
// and a failed Commit all call it.
void CabinetStream::Abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    writer_.reset();
}

bool CabinetStream::Begin(const char* cabinetPath, const char* memberPath) {
    Abandon();
    if (!PRECONDITION(cabinetPath && *cabinetPath && memberPath,
                      "CabinetStream needs a cabinet and a member path"))
        return false;
    cabinetPath_ = cabinetPath;
    name_ = NameOf(memberPath);
    if (!platform::IsPlainMemberName(name_)) {
        TraceCabinetFailure("No member name for ", memberPath, "the path names a folder");
        return false;
    }
    auto writer = std::make_unique<platform::CabinetStreamWriter>();
    if (!writer->Begin(cabinetPath_, name_)) {
        // Tracing may itself change errno, so the writer's error code is put back for the caller.
        const int why = errno;
        TraceCabinetFailure("Cabinet not written ", cabinetPath, writer->Error());
        errno = why;
        return false;
    }
    cookie_io_functions_t io{};
    // stdio takes a return of 0 from this callback as a write error. EIO fills in when the writer
    // set no errno, so a caller who looks at errno finds a reason.
    io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        if (static_cast<platform::CabinetStreamWriter*>(cookie)->Write(data, size))
            return static_cast<ssize_t>(size);
        if (errno == 0) errno = EIO;
        return 0;
    };
    // The callback gets the writer's raw address. If no FILE can be made, the local pointer
    // destroys the writer on return and the members stay null.
    file_ = fopencookie(writer.get(), "w", io);
    if (!file_) return false;
    // The stream's writers hand over large pieces of their own.
    std::setvbuf(file_, nullptr, _IOFBF, 64 * 1024);
    // Moving the unique_ptr does not move the writer itself, so the address held by the FILE
    // remains valid.
    writer_ = std::move(writer);
    return true;
}

int CabinetStream::Descriptor() const {
    return writer_ ? writer_->Descriptor() : -1;
}

bool CabinetStream::Commit() {
    if (!file_ || !writer_) return false;
    // The last buffered bytes reach the writer only in this fclose, so it has to come before the
    // writer's Commit, and its result counts as a write result. The FILE is gone even when fclose
    // fails, hence the null before the check.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
        const int why = errno;
        Abandon();
        errno = why;
        return false;
    }
    // As CreateCabinet stamps the file it packs: written now, archived, hidden when its
    // name starts with a dot.
    uint16_t attributes = platform::kCabinetArchive;
    if (name_[0] == '.') attributes |= platform::kCabinetHidden;
    const bool done = writer_->Commit(platform::DosDateTimeFromTime(std::time(nullptr)),
                                      attributes & kKeptAttributes, kCabinetSetId);
    if (!done) TraceCabinetFailure("Cabinet not written ", cabinetPath_.c_str(), writer_->Error());
    // The writer is dropped on success and failure alike: a second Commit answers false and
    // Descriptor() goes back to -1.
    writer_.reset();
    return done;
}

// Two limits apply: the total that DecompressCabinet also uses, and the caller's own maxBytes for
// the member. Failure is not traced here, since the caller can still turn to DecompressCabinet.
// The member's name is read but dropped.
bool ReadCabinetMember(const char* cabinetPath, size_t maxBytes, std::string& bytes) {
    if (!cabinetPath || !*cabinetPath) return false;
    platform::CabinetExtractOptions options;
    options.maxTotalBytes = kMaxExtractedBytes;
    options.attributeMask = kKeptAttributes;
    std::string name;
    return platform::ReadOnlyMember(cabinetPath, options, maxBytes, &name, &bytes);
}
