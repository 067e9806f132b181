#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <vector>

// The bytes of geometry files read while a plan loads, shared by every model that reads
// the same file: a plan of many copies of one catalogue item reads its file once. The
// bytes are never changed once read; each model still builds its own parts from them,
// so editing one model's geometry leaves the others alone.
//
// Files are only kept while a Hold exists (a plan load holds one); they go when the last
// hold ends. A kept file is used again only while its path names the same file with the
// same size, modification and status-change times (a change of its permissions too reads
// it anew). At most 64 MiB are kept: beyond, the files kept earliest go first. Safe on any
// thread.
namespace GeometryFileCache {

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

// Keeps what is read while it lives; holds nest.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Whether a hold lives.
bool Holding();
// The bytes kept for `path` when `info` (the path's stat) still describes the file they
// were read from; null otherwise, and always without a hold.
Bytes Find(const char* path, const struct stat& info);
// Keeps `bytes` as the contents of `path` described by `info` while a hold lives.
void Keep(const char* path, const struct stat& info, Bytes bytes);
// How many files are kept.
size_t KeptCount();

}  // namespace GeometryFileCache
