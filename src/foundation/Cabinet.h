#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {
class CabinetStreamWriter;
}

// Size of the path buffers the cabinet functions fill, terminator included.
constexpr size_t kCabinetPathSize = 260;

// Packs `count` files into one cabinet at `cabinetPath`, compressed with MSZIP. An entry
// "+" closes the current folder so that the next files start a new one. Each member is
// named by its file's name without the folders and keeps the file's local time and its
// read-only, hidden, system and archive attributes. True when the whole cabinet was
// written; on any failure (a missing input, a short write, a full disk) the answer is
// false and `cabinetPath` is as it was. A new cabinet gets 0666 less the umask, one that
// replaces a file keeps that file's mode, and a symbolic link at `cabinetPath` is
// followed.
bool CreateCabinet(int count, const char* const* files, const char* cabinetPath);

// Extracts every member of the cabinet at `cabinetPath` into `folder` (at most 255
// characters; a missing trailing '/' is supplied) and puts the path of the last member
// written into `outPath`. Members keep their stored time and read-only attribute. A
// cabinet that does not read, holds no member, names a member outside the folder or
// exceeds the size cap is refused whole: false, nothing written.
bool DecompressCabinet(const char* cabinetPath, const char* folder, char* outPath,
                       size_t outSize = kCabinetPathSize);

// Copies the part of `path` after its last '/' or '\' (the whole path when there is
// none) into `out`, cut to fit `outSize` and always terminated.
void StripFolder(const char* path, char* out, size_t outSize = kCabinetPathSize);

// A cabinet of one member whose bytes are written through File() as they are made (a
// plan's stream), packed as they come into a file that replaces `cabinetPath` only when
// Commit succeeds: the cabinet CreateCabinet makes of a file at `memberPath` written just
// now. A stream given up (destroyed without a Commit, or a failed one) leaves the file at
// `cabinetPath` as it was.
class CabinetStream {
public:
    CabinetStream();
    ~CabinetStream();
    CabinetStream(const CabinetStream&) = delete;
    CabinetStream& operator=(const CabinetStream&) = delete;

    // False (with a trace) when the cabinet cannot be started.
    bool Begin(const char* cabinetPath, const char* memberPath);
    // Null before a successful Begin.
    FILE* File() const { return file_; }
    // The file that Commit puts in place of the cabinet; -1 before a successful Begin.
    int Descriptor() const;
    // Closes File() and puts the cabinet in place; false when anything failed.
    bool Commit();

private:
    void Abandon();

    std::unique_ptr<platform::CabinetStreamWriter> writer_;
    FILE* file_ = nullptr;
    std::string cabinetPath_;
    std::string name_;
};

// Unpacks the only member of the cabinet at `cabinetPath` into `bytes` when the cabinet
// holds exactly one member of at most `maxBytes` that DecompressCabinet would extract.
// False otherwise, `bytes` then meaning nothing: DecompressCabinet decides such cabinets.
bool ReadCabinetMember(const char* cabinetPath, size_t maxBytes, std::string& bytes);
