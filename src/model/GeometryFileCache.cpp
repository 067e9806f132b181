/*
 * Keeps file contents in one process-wide table keyed by path, with a single mutex around it. Keep
 * stores the bytes together with the stat fields they were read under, and Find hands them out
 * only if a new stat still matches those fields. The count of holds decides whether either does
 * anything, and the last Hold to end empties the table.
 */
#include "model/GeometryFileCache.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace GeometryFileCache {
namespace {

// Files beyond this many bytes in all push the earliest kept ones out.
constexpr size_t kKeptBytesLimit = size_t(64) << 20;

struct Entry {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
    Bytes bytes;
};

// Times are compared to the nanosecond. Device and inode also tell apart a different file that was
// moved onto the same path.
bool Describes(const Entry& entry, const struct stat& info) {
    return entry.device == info.st_dev && entry.inode == info.st_ino &&
           entry.size == info.st_size && entry.modified.tv_sec == info.st_mtim.tv_sec &&
           entry.modified.tv_nsec == info.st_mtim.tv_nsec &&
           entry.changed.tv_sec == info.st_ctim.tv_sec &&
           entry.changed.tv_nsec == info.st_ctim.tv_nsec;
}

struct Cache {
    std::mutex lock;
    int holds = 0;
    // The same count, read without the lock.
    std::atomic<int> holding{0};
    std::unordered_map<std::string, Entry> files;
    // The kept paths, earliest first, and their bytes in all.
    std::deque<std::string> order;
    size_t keptBytes = 0;
};

// Built on first use; the language makes that first call thread-safe.
Cache& TheCache() {
    static Cache cache;
    return cache;
}

}  // namespace

Hold::Hold() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.holding = ++cache.holds;
}

Hold::~Hold() {
    Cache& cache = TheCache();
    std::unordered_map<std::string, Entry> released;
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        cache.holding = --cache.holds;
        if (cache.holds == 0) {
            // Only the cache's share of the bytes goes: a caller that still has a Bytes from Find
            // keeps its contents.
            released.swap(cache.files);
            cache.order.clear();
            cache.keptBytes = 0;
        }
    }
    // The bytes go outside the lock.
}

bool Holding() {
    return TheCache().holding.load() > 0;
}

Bytes Find(const char* path, const struct stat& info) {
    if (!path) return nullptr;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.holds == 0) return nullptr;
    auto found = cache.files.find(path);
    // An entry that no longer matches is left where it is; Keep replaces it once the file has been
    // read again.
    if (found == cache.files.end() || !Describes(found->second, info)) return nullptr;
    return found->second.bytes;
}

void Keep(const char* path, const struct stat& info, Bytes bytes) {
    // A file larger than the whole limit is turned away, as emptying the cache would not make room
    // for it.
    if (!path || !bytes || bytes->size() > kKeptBytesLimit) return;
    Cache& cache = TheCache();
    // Declared before the guard, so it is destroyed after the mutex is released and large buffers
    // are not freed under the lock.
    std::vector<Bytes> released;
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.holds == 0) return;
    auto drop = [&](const std::string& name) {
        auto found = cache.files.find(name);
        if (found == cache.files.end()) return;
        cache.keptBytes -= found->second.bytes->size();
        released.push_back(std::move(found->second.bytes));
        cache.files.erase(found);
    };
    // An earlier entry for the path goes first, or its bytes would be counted twice.
    drop(path);
    // With 60 MiB kept and 10 MiB coming in, files are dropped until at most 54 MiB remain.
    while (!cache.order.empty() && cache.keptBytes + bytes->size() > kKeptBytesLimit) {
        drop(cache.order.front());
        cache.order.pop_front();
    }
    Entry& entry = cache.files[path];
    entry.device = info.st_dev;
    entry.inode = info.st_ino;
    entry.size = info.st_size;
    entry.modified = info.st_mtim;
    entry.changed = info.st_ctim;
    // The size is added before the move below, which leaves bytes null.
    cache.keptBytes += bytes->size();
    entry.bytes = std::move(bytes);
    cache.order.emplace_back(path);
}

size_t KeptCount() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.files.size();
}

}  // namespace GeometryFileCache
