#include "platform/CabinetArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Files.h"

namespace platform {
namespace {

// Cabinet layout: a 36-byte header (optionally followed by a reserved area and the names
// of the cabinets before and after it in a set), an 8-byte entry per folder (plus its
// reserved bytes), a 16-byte entry plus the terminated name per member, then each
// folder's data blocks: an 8-byte head (checksum, packed and unpacked sizes, plus the
// reserved bytes) and at most 32768 bytes of the folder's stream, with MSZIP as "CK"
// followed by one deflate stream that may refer back to the block before.
constexpr size_t kHeaderSize = 36;
constexpr size_t kFolderEntrySize = 8;
constexpr size_t kMemberEntrySize = 16;
constexpr size_t kBlockHeadSize = 8;
constexpr size_t kBlockSize = 32768;
constexpr uint16_t kCompressNone = 0;
constexpr uint16_t kCompressMszip = 1;
constexpr uint16_t kCompressionMask = 0x000F;
constexpr uint16_t kNameIsUtf8 = 0x80;
constexpr uint16_t kFlagPreviousCabinet = 0x0001;
constexpr uint16_t kFlagNextCabinet = 0x0002;
constexpr uint16_t kFlagReserve = 0x0004;
// Members whose folder index says they continue from or into another cabinet.
constexpr uint16_t kFirstContinuedFolder = 0xFFFD;
// An MSZIP folder holds at most 65535 data blocks of 32768 bytes.
constexpr uint64_t kMaxFolderBytes = 65535ull * 32768ull;

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

std::string ErrnoText(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes at `offset`; false at the end of the file or an error.
bool ReadAt(int fd, uint64_t offset, uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// The cabinet checksum: the data XORed as little-endian 32-bit words, the 1 to 3 bytes left
// over taken most significant first.
uint32_t Checksum(const uint8_t* data, size_t size, uint32_t seed) {
    uint32_t sum = seed;
    size_t i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; i + 4 <= size; i += 4) {
        uint32_t word;
        std::memcpy(&word, data + i, 4);
        sum ^= word;
    }
#endif
    for (; i + 4 <= size; i += 4) sum ^= Get32(data + i);
    uint32_t tail = 0;
    for (; i < size; ++i) tail = (tail << 8) | data[i];
    return sum ^ tail;
}

// A block's checksum covers its data, then its two size fields.
uint32_t BlockChecksum(const uint8_t* sizes, const uint8_t* data, size_t size) {
    return Checksum(sizes, 4, Checksum(data, size, 0));
}

// ---- Reading ------------------------------------------------------------------------

struct FolderInfo {
    uint32_t dataOffset = 0;
    uint16_t blocks = 0;
    uint16_t compression = 0;
};

struct MemberInfo {
    CabinetEntry entry;
    uint32_t offset = 0;  // where the member starts in its folder's stream
};

// An open cabinet with its directory read and checked.
class CabinetReader {
public:
    ~CabinetReader() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool Open(const std::string& path, std::string* error) {
        path_ = path;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return Fail(error, ErrnoText("cannot open the cabinet", path));
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return Fail(error, "not a cabinet: " + path);
        size_ = static_cast<uint64_t>(st.st_size);

        uint8_t head[kHeaderSize + 4];
        if (size_ < kHeaderSize || !ReadAt(fd_, 0, head, kHeaderSize) ||
            std::memcmp(head, "MSCF", 4) != 0)
            return Fail(error, "not a cabinet: " + path);
        const uint32_t membersOffset = Get32(head + 16);
        const uint16_t folderCount = Get16(head + 26);
        const uint16_t memberCount = Get16(head + 28);
        const uint16_t flags = Get16(head + 30);
        uint64_t position = kHeaderSize;
        size_t folderReserve = 0;
        if (flags & kFlagReserve) {
            if (!ReadAt(fd_, position, head, 4)) return Fail(error, "cabinet header cut short");
            position += 4 + Get16(head);
            folderReserve = head[2];
            blockReserve_ = head[3];
        }
        // The names of the neighbouring cabinets of a set are passed over.
        const int names = ((flags & kFlagPreviousCabinet) ? 2 : 0) + ((flags & kFlagNextCabinet) ? 2 : 0);
        for (int i = 0; i < names; ++i)
            if (!SkipText(&position)) return Fail(error, "cabinet header cut short");

        for (uint16_t i = 0; i < folderCount; ++i) {
            uint8_t entry[kFolderEntrySize];
            if (!ReadAt(fd_, position, entry, sizeof entry))
                return Fail(error, "cabinet folders cut short");
            position += kFolderEntrySize + folderReserve;
            FolderInfo folder;
            folder.dataOffset = Get32(entry);
            folder.blocks = Get16(entry + 4);
            folder.compression = Get16(entry + 6) & kCompressionMask;
            folders_.push_back(folder);
        }

        // The members' entries and names, read in one piece.
        if (membersOffset > size_) return Fail(error, "cabinet members cut short");
        const size_t most = static_cast<size_t>(std::min<uint64_t>(
            size_ - membersOffset, static_cast<uint64_t>(memberCount) * (kMemberEntrySize + 257)));
        std::vector<uint8_t> table(most);
        if (most && !ReadAt(fd_, membersOffset, table.data(), most))
            return Fail(error, "cabinet members cut short");
        size_t at = 0;
        for (uint16_t i = 0; i < memberCount; ++i) {
            if (at + kMemberEntrySize > table.size()) return Fail(error, "cabinet members cut short");
            const uint8_t* e = table.data() + at;
            MemberInfo member;
            member.entry.size = Get32(e);
            member.offset = Get32(e + 4);
            const uint16_t folder = Get16(e + 8);
            member.entry.time.date = Get16(e + 10);
            member.entry.time.time = Get16(e + 12);
            member.entry.attributes = Get16(e + 14);
            at += kMemberEntrySize;
            const auto* end = static_cast<const uint8_t*>(
                std::memchr(table.data() + at, 0, table.size() - at));
            if (!end) return Fail(error, "cabinet member name cut short");
            member.entry.name.assign(reinterpret_cast<const char*>(table.data() + at),
                                     static_cast<size_t>(end - (table.data() + at)));
            at = static_cast<size_t>(end - table.data()) + 1;
            if (folder >= kFirstContinuedFolder)
                return Fail(error, "member continued in another cabinet: " + member.entry.name);
            if (folder >= folders_.size())
                return Fail(error, "member of a folder the cabinet lacks: " + member.entry.name);
            if (static_cast<uint64_t>(member.offset) + member.entry.size > kMaxFolderBytes)
                return Fail(error, "member beyond its folder: " + member.entry.name);
            member.entry.folder = folder;
            members_.push_back(std::move(member));
        }
        return true;
    }

    const std::vector<MemberInfo>& Members() const { return members_; }
    const std::vector<FolderInfo>& Folders() const { return folders_; }

    // Unpacks the folder's stream from its start up to `end` bytes and hands it on in
    // pieces in order: `sink(position, data, size)`, which answers false to stop.
    template <typename Sink>
    bool UnpackFolder(size_t index, uint64_t end, Sink sink, std::string* error) {
        const FolderInfo& folder = folders_[index];
        if (folder.compression != kCompressNone && folder.compression != kCompressMszip)
            return Fail(error, "cabinet compression not supported (only MSZIP)");
        Inflater inflater;
        if (folder.compression == kCompressMszip && !inflater.Start())
            return Fail(error, "cannot start decompression");
        // Blocks are read in large pieces: a block head, its reserved bytes and its data.
        std::unique_ptr<uint8_t[]> input(new uint8_t[kReadSize]);
        size_t held = 0, used = 0;
        uint64_t fileOffset = folder.dataOffset;
        uint64_t position = 0;
        const size_t headSize = kBlockHeadSize + blockReserve_;
        for (uint32_t block = 0; block < folder.blocks && position < end; ++block) {
            // Makes `n` bytes of the file available at input + used.
            auto have = [&](size_t n) {
                if (held - used >= n) return true;
                std::memmove(input.get(), input.get() + used, held - used);
                held -= used;
                used = 0;
                while (held < n) {
                    const uint64_t left = size_ > fileOffset ? size_ - fileOffset : 0;
                    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadSize - held, left));
                    if (want == 0 || !ReadAt(fd_, fileOffset, input.get() + held, want)) return false;
                    held += want;
                    fileOffset += want;
                }
                return true;
            };
            if (!have(headSize)) return Fail(error, "cabinet data cut short");
            const uint8_t* head = input.get() + used;
            const uint32_t sum = Get32(head);
            const size_t packed = Get16(head + 4);
            const size_t unpacked = Get16(head + 6);
            if (unpacked > kBlockSize) return Fail(error, "cabinet data block too large");
            if (!have(headSize + packed)) return Fail(error, "cabinet data cut short");
            head = input.get() + used;
            const uint8_t* data = head + headSize;
            // A checksum of 0 means none was supplied.
            if (sum != 0 && BlockChecksum(head + 4, data, packed) != sum)
                return Fail(error, "incorrect checksum detected");
            const uint8_t* out = data;
            if (folder.compression == kCompressMszip) {
                out = inflater.Block(data, packed, unpacked);
                if (!out) return Fail(error, "cabinet data block does not decompress");
            } else if (packed != unpacked) {
                return Fail(error, "stored cabinet block of a wrong size");
            }
            used += headSize + packed;
            if (unpacked && !sink(position, out, unpacked)) return false;
            position += unpacked;
        }
        if (position < end) return Fail(error, "cabinet data ends before its members do");
        return true;
    }

private:
    static constexpr size_t kReadSize = 512 * 1024;

    // MSZIP blocks: each "CK" and a deflate stream whose back references may reach into
    // the block before, which is handed in as the dictionary.
    class Inflater {
    public:
        ~Inflater() {
            if (started_) inflateEnd(&z_);
        }
        bool Start() {
            started_ = inflateInit2(&z_, -15) == Z_OK;
            return started_;
        }
        // The block's bytes (in a buffer of the inflater's own), or null when it is damaged.
        const uint8_t* Block(const uint8_t* data, size_t size, size_t unpacked) {
            if (size < 2 || data[0] != 'C' || data[1] != 'K') return nullptr;
            if (inflateReset(&z_) != Z_OK) return nullptr;
            uint8_t* out = buffers_[current_ ^= 1];
            if (previousSize_ &&
                inflateSetDictionary(&z_, buffers_[current_ ^ 1], static_cast<uInt>(previousSize_)) != Z_OK)
                return nullptr;
            z_.next_in = const_cast<uint8_t*>(data + 2);
            z_.avail_in = static_cast<uInt>(size - 2);
            z_.next_out = out;
            z_.avail_out = static_cast<uInt>(kBlockSize);
            const int result = inflate(&z_, Z_FINISH);
            const size_t made = kBlockSize - z_.avail_out;
            // A block must give exactly its stated size; its stream may end without the
            // final mark when every input byte was used.
            if (made != unpacked ||
                !(result == Z_STREAM_END || ((result == Z_OK || result == Z_BUF_ERROR) && z_.avail_in == 0)))
                return nullptr;
            previousSize_ = made;
            return out;
        }

    private:
        z_stream z_{};
        bool started_ = false;
        std::unique_ptr<uint8_t[][kBlockSize]> buffers_{new uint8_t[2][kBlockSize]};
        int current_ = 0;
        size_t previousSize_ = 0;
    };

    bool Fail(std::string* error, const std::string& text) {
        SetError(error, text);
        return false;
    }

    bool SkipText(uint64_t* position) {
        uint8_t c;
        for (int i = 0; i < 256; ++i) {
            if (!ReadAt(fd_, (*position)++, &c, 1)) return false;
            if (c == 0) return true;
        }
        return false;
    }

    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
    size_t blockReserve_ = 0;
    std::vector<FolderInfo> folders_;
    std::vector<MemberInfo> members_;
};

// ---- Writing ------------------------------------------------------------------------

// Compresses blocks, several at a time on threads of their own when the machine has
// them. Every block is a deflate stream of its own (no back references into the block
// before), so that blocks compress independently. A batch is packed in the background
// while the caller gathers the next one; the threads stay for the packer's life.
class BlockPacker {
public:
    BlockPacker() {
        const unsigned cores = std::thread::hardware_concurrency();
        workers_ = std::clamp<unsigned>(cores, 1, 8);
    }
    ~BlockPacker() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : pool_) thread.join();
    }
    BlockPacker(const BlockPacker&) = delete;
    BlockPacker& operator=(const BlockPacker&) = delete;

    // Starts packing every block of `blocks` (taken over) into "CK" and its deflate
    // stream. The batch started before must have been finished and released.
    void Start(std::vector<std::vector<uint8_t>>&& blocks) {
        blocks_ = std::move(blocks);
        packed_.assign(blocks_.size(), {});
        if (workers_ <= 1 || blocks_.size() <= 1) {
            failed_ = !PackHere();
            return;
        }
        while (pool_.size() < workers_) pool_.emplace_back([this] { Work(); });
        {
            std::lock_guard<std::mutex> hold(mutex_);
            count_ = blocks_.size();
            next_ = 0;
            remaining_ = blocks_.size();
            failed_ = false;
        }
        wake_.notify_all();
    }

    // Whether a batch was started and not yet released.
    bool Busy() const { return !blocks_.empty(); }

    // Waits for the batch; false when a block could not be packed. The blocks and their
    // packed forms stay readable until Release.
    bool Finish() {
        std::unique_lock<std::mutex> hold(mutex_);
        done_.wait(hold, [this] { return remaining_ == 0; });
        return !failed_;
    }
    const std::vector<std::vector<uint8_t>>& Blocks() const { return blocks_; }
    const std::vector<std::vector<uint8_t>>& Packed() const { return packed_; }
    // Lets the finished batch go; the blocks' buffers are handed back for reuse.
    void Release(std::vector<std::vector<uint8_t>>& spare) {
        for (auto& block : blocks_) spare.push_back(std::move(block));
        blocks_.clear();
    }

private:
    static bool Init(z_stream& z) {
        return deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }

    bool PackOne(z_stream& z, size_t i) {
        const std::vector<uint8_t>& in = blocks_[i];
        std::vector<uint8_t>& out = packed_[i];
        out.resize(2 + deflateBound(&z, in.size()));
        out[0] = 'C';
        out[1] = 'K';
        bool ok = deflateReset(&z) == Z_OK;
        z.next_in = const_cast<uint8_t*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.data() + 2;
        z.avail_out = static_cast<uInt>(out.size() - 2);
        ok = ok && deflate(&z, Z_FINISH) == Z_STREAM_END;
        out.resize(2 + z.total_out);
        return ok;
    }

    bool PackHere() {
        z_stream z{};
        if (!Init(z)) return false;
        bool ok = true;
        for (size_t i = 0; ok && i < blocks_.size(); ++i) ok = PackOne(z, i);
        deflateEnd(&z);
        return ok;
    }

    // A worker takes the next block of the batch under the lock and packs it outside;
    // the batch's vectors stay put until every block taken is done.
    void Work() {
        z_stream z{};
        const bool ready = Init(z);
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            wake_.wait(hold, [this] { return stop_ || next_ < count_; });
            if (stop_) break;
            const size_t i = next_++;
            hold.unlock();
            const bool ok = ready && PackOne(z, i);
            hold.lock();
            if (!ok) failed_ = true;
            if (--remaining_ == 0) done_.notify_all();
        }
        if (ready) deflateEnd(&z);
    }

    unsigned workers_;
    std::vector<std::vector<uint8_t>> blocks_;
    std::vector<std::vector<uint8_t>> packed_;
    std::vector<std::thread> pool_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    size_t count_ = 0;
    size_t next_ = 0;
    size_t remaining_ = 0;
    bool failed_ = false;
    bool stop_ = false;
};

// Writes a cabinet: room for its directory first, then each folder's blocks as its bytes
// come, then the directory at the start, and the file put in place.
class CabinetWriter {
public:
    CabinetWriter(const std::string& target, std::string* error) : target_(target), error_(error) {}

    bool Write(const std::vector<std::vector<CabinetSource>>& folders, uint16_t setId) {
        std::vector<const std::vector<CabinetSource>*> used;
        for (const auto& f : folders)
            if (!f.empty()) used.push_back(&f);
        size_t memberCount = 0;
        for (const auto* f : used) memberCount += f->size();
        if (used.empty()) return Fail("no file to pack");
        if (used.size() > 0xFFFF || memberCount > 0xFFFF) return Fail("too many files to pack");

        // The directory: every member with the size it has now.
        std::vector<uint8_t> members;
        std::vector<std::vector<uint64_t>> sizes;
        for (size_t i = 0; i < used.size(); ++i) {
            uint64_t offset = 0;
            sizes.emplace_back();
            for (const CabinetSource& source : *used[i]) {
                FileStamp stamp;
                if (!ReadFileStamp(source.path, &stamp))
                    return Fail(ErrnoText("cannot read", source.path));
                if (source.name.empty() || source.name.size() > 255)
                    return Fail("no fitting member name for " + source.path);
                if (offset + stamp.size > kMaxFolderBytes)
                    return Fail("too much data for one cabinet folder: " + source.path);
                PutMember(members, source.name, stamp.size, offset, static_cast<uint16_t>(i),
                          source.time, source.attributes);
                sizes.back().push_back(stamp.size);
                offset += stamp.size;
            }
        }

        if (!Start(used.size(), members.size())) return false;
        for (size_t i = 0; i < used.size(); ++i) {
            StartFolder();
            for (size_t m = 0; m < used[i]->size(); ++m)
                if (!AddFile((*used[i])[m].path, sizes[i][m])) return false;
            if (!EndFolder()) return false;
        }
        return Finish(setId, memberCount, members);
    }

    // ---- One member whose bytes come in pieces ----

    bool BeginSingle(const std::string& name) {
        if (name.empty() || name.size() > 255) return Fail("no fitting member name for " + target_);
        singleName_ = name;
        // The member's entry has a fixed size: room for it is left now, its sizes come
        // at the end.
        if (!Start(1, kMemberEntrySize + name.size() + 1)) return false;
        StartFolder();
        return true;
    }

    bool AddBytes(const uint8_t* data, size_t size) {
        if (failed_) return false;
        singleSize_ += size;
        if (singleSize_ > kMaxFolderBytes) return Fail("too much data for one cabinet folder");
        while (size > 0) {
            const size_t want = std::min(kBlockSize - pending_.size(), size);
            pending_.insert(pending_.end(), data, data + want);
            data += want;
            size -= want;
            if (pending_.size() == kBlockSize && !EmitBlock()) return false;
        }
        return true;
    }

    int Descriptor() const { return file_.Descriptor(); }

    bool FinishSingle(DosDateTime time, uint16_t attributes, uint16_t setId) {
        if (failed_ || !EndFolder()) return false;
        std::vector<uint8_t> members;
        PutMember(members, singleName_, singleSize_, 0, 0, time, attributes);
        return Finish(setId, 1, members);
    }

private:
    // Blocks are packed this many at a time.
    static constexpr size_t kQueuedBlocks = 32;

    bool Fail(const std::string& text) {
        SetError(error_, text);
        failed_ = true;
        return false;
    }

    static void PutMember(std::vector<uint8_t>& members, const std::string& name, uint64_t size,
                          uint64_t offset, uint16_t folder, DosDateTime time, uint16_t attributes) {
        for (unsigned char c : name)
            if (c >= 0x80) attributes |= kNameIsUtf8;
        Put32(members, static_cast<uint32_t>(size));
        Put32(members, static_cast<uint32_t>(offset));
        Put16(members, folder);
        Put16(members, time.date);
        Put16(members, time.time);
        Put16(members, attributes);
        members.insert(members.end(), name.begin(), name.end());
        members.push_back(0);
    }

    // Opens the file that is to replace the target and leaves room for the directory.
    bool Start(size_t folderCount, size_t membersSize) {
        if (!file_.Begin(target_, error_)) {
            failed_ = true;
            return false;
        }
        folderCount_ = folderCount;
        directorySize_ = kHeaderSize + folderCount * kFolderEntrySize;
        position_ = directorySize_ + membersSize;
        if (::lseek(file_.Descriptor(), static_cast<off_t>(position_), SEEK_SET) < 0)
            return Fail(ErrnoText("cannot seek in", file_.TemporaryPath()));
        return true;
    }

    void StartFolder() {
        folderStart_ = position_;
        blocks_ = 0;
        pending_.clear();
        pending_.reserve(kBlockSize);
    }

    bool EndFolder() {
        if (!pending_.empty() && !EmitBlock()) return false;
        if (!PackQueued() || !WritePacked()) return false;
        Put32(folderTable_, static_cast<uint32_t>(folderStart_));
        Put16(folderTable_, static_cast<uint16_t>(blocks_));
        Put16(folderTable_, kCompressMszip);
        return true;
    }

    // Writes the directory at the start and puts the file in place.
    bool Finish(uint16_t setId, size_t memberCount, const std::vector<uint8_t>& members) {
        if (position_ > UINT32_MAX) return Fail("the cabinet would exceed 4 GB");
        std::vector<uint8_t> head;
        head.insert(head.end(), {'M', 'S', 'C', 'F'});
        Put32(head, 0);
        Put32(head, static_cast<uint32_t>(position_));
        Put32(head, 0);
        Put32(head, static_cast<uint32_t>(directorySize_));
        Put32(head, 0);
        head.push_back(3);  // format 1.3
        head.push_back(1);
        Put16(head, static_cast<uint16_t>(folderCount_));
        Put16(head, static_cast<uint16_t>(memberCount));
        Put16(head, 0);  // no reserved area, no previous or next cabinet
        Put16(head, setId);
        Put16(head, 0);  // first cabinet of its set
        head.insert(head.end(), folderTable_.begin(), folderTable_.end());
        head.insert(head.end(), members.begin(), members.end());
        if (::lseek(file_.Descriptor(), 0, SEEK_SET) < 0 ||
            !WriteAll(file_.Descriptor(), head.data(), head.size()))
            return Fail(ErrnoText("cannot write", file_.TemporaryPath()));
        if (!file_.Commit(error_)) {
            failed_ = true;
            return false;
        }
        return true;
    }

    // Appends exactly `size` bytes of the file at `path` to the folder's stream.
    bool AddFile(const std::string& path, uint64_t size) {
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return Fail(ErrnoText("cannot open", path));
        uint64_t left = size;
        bool ok = true;
        while (ok && left > 0) {
            const size_t room = kBlockSize - pending_.size();
            const size_t want = static_cast<size_t>(std::min<uint64_t>(room, left));
            const size_t had = pending_.size();
            pending_.resize(had + want);
            const ssize_t n = ::read(in, pending_.data() + had, want);
            if (n < 0 && errno == EINTR) {
                pending_.resize(had);
                continue;
            }
            if (n <= 0) {
                ok = Fail(n < 0 ? ErrnoText("cannot read", path)
                                : "file shrank while packed: " + path);
                break;
            }
            pending_.resize(had + static_cast<size_t>(n));
            left -= static_cast<uint64_t>(n);
            if (pending_.size() == kBlockSize) ok = EmitBlock();
        }
        ::close(in);
        return ok;
    }

    // Queues the pending bytes as the folder's next block.
    bool EmitBlock() {
        if (blocks_ == 0xFFFF) return Fail("too much data for one cabinet folder");
        queued_.push_back(std::move(pending_));
        if (!spare_.empty()) {
            pending_ = std::move(spare_.back());
            spare_.pop_back();
            pending_.clear();
        } else {
            pending_ = {};
            pending_.reserve(kBlockSize);
        }
        ++blocks_;
        return queued_.size() < kQueuedBlocks || PackQueued();
    }

    // Writes the batch packed before (if any) and starts packing the queued blocks.
    bool PackQueued() {
        if (!WritePacked()) return false;
        if (queued_.empty()) return true;
        packer_.Start(std::move(queued_));
        queued_.clear();
        return true;
    }

    // Waits for the batch being packed and writes its blocks in order.
    bool WritePacked() {
        if (!packer_.Busy()) return true;
        if (!packer_.Finish()) return Fail("compression failed");
        const auto& blocks = packer_.Blocks();
        const auto& packed = packer_.Packed();
        out_.clear();
        for (size_t i = 0; i < packed.size(); ++i) {
            uint8_t sizesField[4] = {
                static_cast<uint8_t>(packed[i].size()), static_cast<uint8_t>(packed[i].size() >> 8),
                static_cast<uint8_t>(blocks[i].size()), static_cast<uint8_t>(blocks[i].size() >> 8)};
            const uint32_t sum = BlockChecksum(sizesField, packed[i].data(), packed[i].size());
            Put32(out_, sum);
            out_.insert(out_.end(), sizesField, sizesField + 4);
            out_.insert(out_.end(), packed[i].begin(), packed[i].end());
        }
        packer_.Release(spare_);
        if (!WriteAll(file_.Descriptor(), out_.data(), out_.size()))
            return Fail(ErrnoText("cannot write", file_.TemporaryPath()));
        position_ += out_.size();
        return true;
    }

    std::string target_;
    std::string* error_;
    FileReplacement file_;
    BlockPacker packer_;
    bool failed_ = false;
    size_t folderCount_ = 0;
    size_t directorySize_ = 0;
    std::vector<uint8_t> folderTable_;
    uint64_t folderStart_ = 0;
    uint64_t position_ = 0;
    unsigned blocks_ = 0;
    std::vector<uint8_t> pending_;
    std::vector<std::vector<uint8_t>> queued_;
    std::vector<std::vector<uint8_t>> spare_;
    std::vector<uint8_t> out_;
    std::string singleName_;
    uint64_t singleSize_ = 0;
};

// A fresh hidden file beside `target`, to be renamed over it once whole; -1 on failure.
int CreateTemporaryBeside(const std::string& target, std::string* temp) {
    const size_t slash = target.rfind('/');
    *temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
            ".kivora-XXXXXX";
    return ::mkostemp(temp->data(), O_CLOEXEC);
}

}  // namespace

DosDateTime DosDateTimeFromTime(time_t t) {
    struct tm local {};
    DosDateTime stamp;
    if (!localtime_r(&t, &local)) return stamp;
    int year = local.tm_year + 1900;
    if (year < 1980) {
        stamp.date = (1 << 5) | 1;  // 1 January 1980
        return stamp;
    }
    if (year > 2107) year = 2107;
    stamp.date =
        static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    stamp.time =
        static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    return stamp;
}

time_t TimeFromDosDateTime(DosDateTime stamp) {
    struct tm local {};
    local.tm_year = 80 + (stamp.date >> 9);
    local.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
    local.tm_mday = stamp.date & 0x1F;
    local.tm_hour = stamp.time >> 11;
    local.tm_min = (stamp.time >> 5) & 0x3F;
    local.tm_sec = (stamp.time & 0x1F) * 2;
    local.tm_isdst = -1;
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_hour > 23 ||
        local.tm_min > 59 || local.tm_sec > 59)
        return -1;
    return mktime(&local);
}

bool ReadFileStamp(const std::string& path, FileStamp* stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) != 0)
        return false;
    stamp->time = DosDateTimeFromTime(st.st_mtime);
    stamp->size = static_cast<uint64_t>(st.st_size);
    stamp->attributes = kCabinetArchive;
    if (!(st.st_mode & S_IWUSR)) stamp->attributes |= kCabinetReadOnly;
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (start < path.size() && path[start] == '.') stamp->attributes |= kCabinetHidden;
    return true;
}

bool WriteCabinet(const std::string& cabinetPath,
                  const std::vector<std::vector<CabinetSource>>& folders, uint16_t setId,
                  std::string* error) {
    CabinetWriter writer(cabinetPath, error);
    return writer.Write(folders, setId);
}

struct CabinetStreamWriter::State {
    State(const std::string& target, std::string* error) : writer(target, error) {}
    CabinetWriter writer;
};

CabinetStreamWriter::CabinetStreamWriter() = default;
CabinetStreamWriter::~CabinetStreamWriter() = default;

bool CabinetStreamWriter::Begin(const std::string& cabinetPath, const std::string& memberName) {
    error_.clear();
    state_ = std::make_unique<State>(cabinetPath, &error_);
    if (state_->writer.BeginSingle(memberName)) return true;
    state_.reset();
    return false;
}

int CabinetStreamWriter::Descriptor() const {
    return state_ ? state_->writer.Descriptor() : -1;
}

bool CabinetStreamWriter::Write(const void* data, size_t size) {
    return state_ && state_->writer.AddBytes(static_cast<const uint8_t*>(data), size);
}

bool CabinetStreamWriter::Commit(DosDateTime time, uint16_t attributes, uint16_t setId) {
    if (!state_) return false;
    const bool done = state_->writer.FinishSingle(time, attributes, setId);
    state_.reset();
    return done;
}

void CabinetStreamWriter::Abandon() {
    state_.reset();
}

bool ReadOnlyMember(const std::string& cabinetPath, const CabinetExtractOptions& options,
                    uint64_t maxBytes, std::string* name, std::string* bytes) {
    CabinetReader cabinet;
    if (!cabinet.Open(cabinetPath, nullptr) || cabinet.Members().size() != 1) return false;
    const MemberInfo& member = cabinet.Members().front();
    if (!IsPlainMemberName(member.entry.name) || member.entry.size > options.maxTotalBytes ||
        member.entry.size > maxBytes)
        return false;
    bytes->clear();
    bytes->reserve(member.entry.size);
    const uint64_t from = member.offset;
    const uint64_t end = from + member.entry.size;
    if (member.entry.size > 0) {
        auto sink = [&](uint64_t position, const uint8_t* data, size_t size) {
            const uint64_t stop = position + size;
            const uint64_t a = std::max(position, from);
            const uint64_t b = std::min(stop, end);
            if (a < b)
                bytes->append(reinterpret_cast<const char*>(data + (a - position)),
                              static_cast<size_t>(b - a));
            return true;
        };
        if (!cabinet.UnpackFolder(static_cast<size_t>(member.entry.folder), end, sink, nullptr) ||
            bytes->size() != member.entry.size)
            return false;
    }
    *name = member.entry.name;
    return true;
}

bool ListCabinet(const std::string& cabinetPath, std::vector<CabinetEntry>* entries,
                 std::string* error) {
    entries->clear();
    CabinetReader cabinet;
    if (!cabinet.Open(cabinetPath, error)) return false;
    for (const MemberInfo& member : cabinet.Members()) entries->push_back(member.entry);
    return true;
}

bool IsPlainMemberName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

bool ExtractCabinet(const std::string& cabinetPath, const std::string& folder,
                    const CabinetExtractOptions& options, std::vector<std::string>* written,
                    std::string* error) {
    written->clear();
    CabinetReader cabinet;
    if (!cabinet.Open(cabinetPath, error)) return false;
    const std::vector<MemberInfo>& members = cabinet.Members();

    // Every name and the total size are checked before anything is written.
    if (members.empty()) {
        SetError(error, "the cabinet has no member");
        return false;
    }
    uint64_t total = 0;
    for (const MemberInfo& member : members) {
        if (!IsPlainMemberName(member.entry.name)) {
            SetError(error, "member name not allowed: \"" + member.entry.name + "\"");
            return false;
        }
        total += member.entry.size;
    }
    if (total > options.maxTotalBytes) {
        SetError(error, "the cabinet's members exceed the size allowed");
        return false;
    }

    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    // Each member goes to a hidden file of its own beside its target, open only while
    // its bytes come; the files are renamed into place when every member is whole.
    struct Output {
        std::string temp;
        std::string target;
        int fd = -1;
    };
    std::vector<Output> outputs(members.size());
    auto discard = [&] {
        for (Output& out : outputs) {
            if (out.fd >= 0) ::close(out.fd);
            if (!out.temp.empty()) ::unlink(out.temp.c_str());
        }
    };
    auto create = [&](Output& out) {
        out.fd = CreateTemporaryBeside(out.target, &out.temp);
        if (out.fd >= 0) return true;
        out.temp.clear();
        SetError(error, ErrnoText("cannot create a file beside", out.target));
        return false;
    };
    for (size_t i = 0; i < members.size(); ++i) outputs[i].target = base + members[i].entry.name;

    for (size_t f = 0; f < cabinet.Folders().size(); ++f) {
        // The folder's members in stream order.
        std::vector<size_t> order;
        uint64_t end = 0;
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i].entry.folder != static_cast<int>(f) || members[i].entry.size == 0)
                continue;
            order.push_back(i);
            end = std::max<uint64_t>(end, uint64_t{members[i].offset} + members[i].entry.size);
        }
        if (order.empty()) continue;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return members[a].offset < members[b].offset; });
        size_t first = 0;  // the first member of `order` not yet written whole
        bool failed = false;
        auto sink = [&](uint64_t position, const uint8_t* data, size_t size) {
            const uint64_t stop = position + size;
            while (first < order.size() && uint64_t{members[order[first]].offset} +
                                                   members[order[first]].entry.size <=
                                               position)
                ++first;
            for (size_t k = first; k < order.size(); ++k) {
                const MemberInfo& member = members[order[k]];
                if (member.offset >= stop) break;
                const uint64_t memberEnd = uint64_t{member.offset} + member.entry.size;
                const uint64_t from = std::max<uint64_t>(position, member.offset);
                const uint64_t to = std::min<uint64_t>(stop, memberEnd);
                if (from >= to) continue;
                Output& out = outputs[order[k]];
                if (out.fd < 0 && (!out.temp.empty() || !create(out))) {
                    if (!out.temp.empty()) SetError(error, "cabinet members overlap: " + out.target);
                    failed = true;
                    return false;
                }
                if (!WriteAll(out.fd, data + (from - position), static_cast<size_t>(to - from))) {
                    SetError(error, ErrnoText("cannot write", out.target));
                    failed = true;
                    return false;
                }
                if (to == memberEnd) {
                    const bool closed = ::close(out.fd) == 0;
                    out.fd = -1;
                    if (!closed) {
                        SetError(error, ErrnoText("cannot write", out.target));
                        failed = true;
                        return false;
                    }
                }
            }
            return true;
        };
        if (!cabinet.UnpackFolder(f, end, sink, error) || failed) {
            discard();
            return false;
        }
    }

    // rename() replaces a symbolic link at the target instead of following it.
    for (size_t i = 0; i < members.size(); ++i) {
        Output& out = outputs[i];
        if (out.temp.empty()) {
            // An empty member has no bytes to come.
            if (!create(out)) {
                discard();
                return false;
            }
        }
        if (out.fd >= 0) {
            ::close(out.fd);
            out.fd = -1;
        }
        const time_t when = TimeFromDosDateTime(members[i].entry.time);
        if (when != -1) {
            const struct timespec times[2] = {{when, 0}, {when, 0}};
            ::utimensat(AT_FDCWD, out.temp.c_str(), times, 0);
        }
        const uint16_t attributes = members[i].entry.attributes & options.attributeMask;
        ::chmod(out.temp.c_str(), (attributes & kCabinetReadOnly) ? 0444 : 0644);
        if (::rename(out.temp.c_str(), out.target.c_str()) != 0) {
            SetError(error, ErrnoText("cannot write", out.target));
            discard();
            return false;
        }
        out.temp.clear();
        written->push_back(out.target);
    }
    return true;
}

}  // namespace platform
