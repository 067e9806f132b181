#include "foundation/DownloadFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/Cabinet.h"
#include "foundation/Trace.h"
#include "platform/Files.h"

namespace download_folders {
namespace {

// A cabinet as it lay in the download cache when it was unpacked: another download of
// the same address that replaced the file is a different one.
struct CabinetId {
    std::string path;
    off_t size = 0;
    int64_t modified = 0;

    bool operator<(const CabinetId& other) const {
        if (path != other.path) return path < other.path;
        if (size != other.size) return size < other.size;
        return modified < other.modified;
    }
};

bool IdOf(const std::string& path, CabinetId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    id.path = path;
    id.size = st.st_size;
    id.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool Exists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

// One unpacking of a cabinet; unpacks of the same cabinet wait for each other.
struct Unpacking {
    std::mutex mutex;
    std::string extracted;
};

struct Folders {
    std::mutex mutex;
    // The folder of this process and the temporary folder it was made in.
    platform::OwnedFolder folder;
    std::string parent;
    std::map<CabinetId, std::shared_ptr<Unpacking>> cabinets;
    std::map<std::string, std::string> byAddress;
};

// Never destroyed: download threads may still unpack while the process ends.
Folders& TheFolders() {
    static Folders* folders = new Folders;
    return *folders;
}

// At a normal exit the folder goes; one that a busy thread holds up is left to the next
// start.
void RemoveAtExit() {
    Folders& f = TheFolders();
    if (!f.mutex.try_lock()) return;
    f.folder.Remove();
    f.mutex.unlock();
}

// Forgets what was unpacked into the folder of `f` and lets it go.
void DropFolder(Folders& f) {
    f.folder.Remove();
    f.parent.clear();
    f.cabinets.clear();
    f.byAddress.clear();
}

// The folder of this process, made when there is none in the temporary folder now (the
// first time, after the folders of gone processes were removed). Called with the mutex.
std::string CurrentFolder(Folders& f) {
    const std::string parent = platform::TemporaryFolder();
    const std::string& held = f.folder.Path();
    if (!held.empty() && parent == f.parent && Exists(held)) return held;
    // Another temporary folder, or the folder went under this process's feet.
    DropFolder(f);
    static bool atExit = false;
    if (!atExit) atExit = std::atexit(RemoveAtExit) == 0;
    const int removed = platform::RemoveAbandonedFolders(parent, kPrefix);
    if (removed > 0) theTrace().WriteFormat("Removed %d download folders of ended runs", removed);
    if (!f.folder.Make(parent, kPrefix)) {
        theTrace().WriteFormat("No download folder in %s", parent.c_str());
        return {};
    }
    f.parent = parent;
    return f.folder.Path();
}

}  // namespace

int RemoveStale() {
    return platform::RemoveAbandonedFolders(platform::TemporaryFolder(), kPrefix);
}

std::string ProcessFolder() {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> hold(f.mutex);
    return CurrentFolder(f);
}

void RemoveProcessFolder() {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> hold(f.mutex);
    DropFolder(f);
}

bool Unpack(const std::string& address, const std::string& cacheFile, std::string& extracted) {
    extracted.clear();
    CabinetId id;
    if (!IdOf(cacheFile, id)) return false;
    Folders& f = TheFolders();
    std::shared_ptr<Unpacking> unpacking;
    std::string root;
    {
        std::lock_guard<std::mutex> hold(f.mutex);
        root = CurrentFolder(f);
        if (root.empty()) return false;
        std::shared_ptr<Unpacking>& slot = f.cabinets[id];
        if (!slot) slot = std::make_shared<Unpacking>();
        unpacking = slot;
    }
    std::lock_guard<std::mutex> one(unpacking->mutex);
    if (!Exists(unpacking->extracted)) {
        // Each cabinet has a folder of its own: members of the same name never meet.
        const std::string folder = platform::MakeUniqueFolder(root, "");
        char member[kCabinetPathSize] = {};
        if (folder.empty() ||
            !DecompressCabinet(cacheFile.c_str(), folder.c_str(), member, sizeof member)) {
            if (!folder.empty()) platform::RemoveFolderTree(folder);
            return false;
        }
        unpacking->extracted = member;
    }
    extracted = unpacking->extracted;
    std::lock_guard<std::mutex> hold(f.mutex);
    // The folder may have been given up meanwhile; what was unpacked into it is not kept.
    if (f.folder.Path() != root) return Exists(extracted);
    if (!address.empty()) f.byAddress[address] = extracted;
    return true;
}

std::string UnpackedFile(const std::string& address) {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> hold(f.mutex);
    auto it = f.byAddress.find(address);
    if (it == f.byAddress.end() || !Exists(it->second)) return {};
    return it->second;
}

}  // namespace download_folders
