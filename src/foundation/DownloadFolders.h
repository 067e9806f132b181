#pragma once

#include <string>

// Where downloaded cabinets are unpacked. A process unpacks into one folder of its own in
// the temporary folder ("kvdl-" and a unique suffix), which it holds for as long as it
// lives; a start removes the folders of processes that are gone. A cabinet is unpacked
// once in a process: every object that downloads it again reads the same files, which
// stay until the process ends.
namespace download_folders {

// The prefix of the folders' names.
inline constexpr const char* kPrefix = "kvdl-";

// Removes the download folders in the temporary folder whose process is gone; answers
// how many went.
int RemoveStale();

// Unpacks the cabinet `cacheFile`, downloaded from `address`, unless this process has
// unpacked that very file already; `extracted` gets the path of its last member. False
// (with `extracted` empty) when it does not unpack.
bool Unpack(const std::string& address, const std::string& cacheFile, std::string& extracted);

// The file this process last unpacked from `address`, while it is still there; empty
// when there is none.
std::string UnpackedFile(const std::string& address);

// This process's folder in the current temporary folder (made, and the folders of gone
// processes removed, when it is first asked for); empty when none can be made.
std::string ProcessFolder();

// Removes this process's folder now (it goes at a normal exit too); later unpacks make a
// new one.
void RemoveProcessFolder();

}  // namespace download_folders
