#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a test compared, kept for the case that it fails. The pictures a test compares
// (xdriver::Difference, e2e::Image::Difference, MatchesReferenceImage note theirs
// themselves) and the pictures and files it names are held while it runs; when it
// fails they are written, with the process's trace log, into a folder of the build tree
// named after the test, and the log says where and how the compared pictures differ.
// A test that passes leaves nothing behind. A scenario writes them into its own folder
// of pictures and logs (WriteNoted).
namespace kept {

// A picture: width x height pixels of three bytes, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
// From four-byte pixels with rows from the bottom, as OpenGL reads them.
Picture FromRowsUp(const std::vector<uint8_t>& rgba, int width, int height);

// A comparison of two pictures, pixels apart when a channel differs by more than
// `tolerance`: the last few of a test are kept, and those found `unmatched` (by a check
// that knows its limit) whatever follows them.
void NoteComparison(const std::string& what, const Picture& a, const Picture& b, int tolerance,
                    bool unmatched = false);
// A picture kept under `name` (.png added); a later one of the same name replaces it.
void NotePicture(const std::string& name, const Picture& picture);
// A file copied under `name` when the test fails (as it is then).
void NoteFile(const std::string& name, const std::string& path);

// How two pictures differ, in one line: how many pixels and the box they lie in.
std::string DescribeDifference(const Picture& a, const Picture& b, int tolerance);

// Writes what the running test noted into `folder` (made when missing) and forgets it;
// answers one line per comparison, saying how its pictures differ (empty when nothing
// was noted).
std::string WriteNoted(const std::string& folder);

// The folder under the build tree where the running test's are kept when it fails:
// <build>/tests/failures/<suite>.<test>, with -wm or -nowm on a display.
std::string FailureFolder();

}  // namespace kept
