/*
 * Holds pictures, comparisons and file names in one process-wide store while a GoogleTest test
 * runs, then writes them out or drops them. A test listener drives this: it empties the store at
 * the start, empties it again when the test passed, and on failure has the store written to a
 * folder and a summary printed. The noting functions may be called from different threads, since
 * each takes the store's mutex. Writing first moves the contents out under that mutex, so the slow
 * file work runs unlocked and leaves the store empty.
 */
#include "support/KeptOnFailure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "foundation/Trace.h"
#include "support/PngWriter.h"

namespace kept {

namespace {

namespace fs = std::filesystem;

// The comparisons kept: the last ones are those nearest the failure; those known to
// have failed, up to a bound.
constexpr size_t kComparisons = 3;
// Counted apart from the plain comparisons, so a run of later matching ones cannot push a failed
// one out.
constexpr size_t kUnmatched = 8;

struct Comparison {
    std::string what;
    Picture a;
    Picture b;
    int tolerance = 0;
    bool unmatched = false;
};

// The mutex guards the three containers, and callers lock it themselves. It is not recursive:
// holding it while calling Clear or WriteNoted would deadlock.
struct Notes {
    std::mutex mutex;
    std::deque<Comparison> comparisons;
    std::map<std::string, Picture> pictures;
    std::map<std::string, std::string> files;
    void Clear() {
        std::lock_guard<std::mutex> hold(mutex);
        comparisons.clear();
        pictures.clear();
        files.clear();
    }
};

// Made on first use and never deleted, so code that still notes something while the process shuts
// down finds a live object.
Notes& TheNotes() {
    static Notes* const notes = new Notes;
    return *notes;
}

// `at` is the index of the pixel's first byte, not the pixel's number. The limit itself still
// counts as equal: with a tolerance of 12, channels 100 and 112 match and 100 and 113 do not.
bool Apart(const Picture& a, const Picture& b, size_t at, int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a.rgb[at + c]) - int(b.rgb[at + c])) > tolerance) return true;
    return false;
}

// Must hold before DifferenceMask or the pixel loop of DescribeDifference runs: both index the two
// buffers by the first picture's size. Empty pictures are refused too.
bool Comparable(const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.width > 0 && a.height > 0 &&
           a.rgb.size() == size_t(a.width) * a.height * 3 && b.rgb.size() == a.rgb.size();
}

// The first picture, dimmed, with the pixels that differ from the second in red.
Picture DifferenceMask(const Picture& a, const Picture& b, int tolerance) {
    Picture mask = a;
    for (size_t at = 0; at < mask.rgb.size(); at += 3) {
        if (Apart(a, b, at, tolerance)) {
            mask.rgb[at] = 255;
            mask.rgb[at + 1] = 0;
            mask.rgb[at + 2] = 0;
        } else {
            // Dimming maps 0..255 to 64..127, so an unchanged pixel stays grey enough that even a
            // bright red one cannot be taken for a difference.
            for (int c = 0; c < 3; ++c) mask.rgb[at + c] = uint8_t(64 + a.rgb[at + c] / 4);
        }
    }
    return mask;
}

// Refuses a picture whose bytes do not fill its size exactly. WriteNoted ignores the answer, so
// such a picture is simply absent from the folder.
bool Write(const Picture& picture, const std::string& path) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != size_t(picture.width) * picture.height * 3)
        return false;
    PngImage png;
    png.width = uint32_t(picture.width);
    png.height = uint32_t(picture.height);
    // In PNG, colour type 2 is RGB without alpha, which fits the three bytes a pixel held here.
    png.colourType = 2;
    png.rows = picture.rgb;
    const std::vector<uint8_t> file = WritePng(png);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

// A name that is safe as a file name.
std::string FileName(std::string name) {
    // The cast matters because isalnum is undefined for negative char values. A parameterised name
    // such as "Rooms/Walls.Open/2" becomes "Rooms-Walls.Open-2", so its slashes make no
    // subfolders.
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'))
            c = '-';
    return name;
}

// Copies a file; with `untilNul`, only up to its first NUL (the open trace log keeps
// room past its last line, filled with NULs).
void Copy(const std::string& from, const std::string& to, bool untilNul = false) {
    std::ifstream in(from, std::ios::binary);
    // A source that cannot be opened is skipped, and no empty file is left at the target.
    if (!in) return;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string all = bytes.str();
    // With no NUL, find answers npos, the largest size_t, and min then keeps the full length.
    if (untilNul) all.resize(std::min(all.size(), all.find('\0')));
    std::ofstream(to, std::ios::binary) << all;
}

// The process's trace log, through its own open file: a test may have removed the
// folder it lies in (its temporary folder) by the time the test has ended.
std::string TraceLog() {
    std::error_code error;
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        // A separate error code, so that one descriptor whose link cannot be read does not end the
        // loop.
        std::error_code unreadable;
        const fs::path target = fs::read_symlink(it->path(), unreadable);
        // Searched for anywhere in the target, because Linux appends " (deleted)" to the link of a
        // removed file. The descriptor's own path is returned, since opening that still reaches
        // the contents.
        if (!unreadable && target.string().find("Kivora_Trace.txt") != std::string::npos)
            return it->path().string();
    }
    // Without an open log the path the trace reports is used; an empty answer makes OnTestEnd
    // leave out trace.txt.
    const char* path = theTrace().TracePath();
    return path ? path : "";
}

// Writes a failed test's notes into its folder and says where in the test's output.
class KeepWhenFailed : public ::testing::EmptyTestEventListener {
    // Drops what was noted outside a test, so it is not reported as part of this one.
    void OnTestStart(const ::testing::TestInfo&) override { TheNotes().Clear(); }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (!test.result()->Failed()) {
            TheNotes().Clear();
            return;
        }
        {
            // The lock ends with this block because WriteNoted takes the same mutex. With nothing
            // noted the method returns before remove_all, so no folder is touched and no trace is
            // copied.
            Notes& notes = TheNotes();
            std::lock_guard<std::mutex> hold(notes.mutex);
            if (notes.comparisons.empty() && notes.pictures.empty() && notes.files.empty()) return;
        }
        const std::string folder = FailureFolder();
        std::error_code error;
        // Clears the pictures of an earlier failure; with fewer comparisons this time, old
        // numbered files would otherwise stay among the new ones.
        fs::remove_all(folder, error);
        // Comes before the trace is copied, because it creates the folder that trace.txt goes
        // into.
        const std::string lines = WriteNoted(folder);
        if (const std::string trace = TraceLog(); !trace.empty())
            Copy(trace, folder + "/trace.txt", true);
        std::printf("What the test compared is kept in %s\n%s", folder.c_str(), lines.c_str());
        std::fflush(stdout);
    }
};

// Installed in every test program that links this file (before the tests run).
[[maybe_unused]] const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new KeepWhenFailed);
    // The value is unused; initialising the constant is what runs the lambda. GoogleTest owns the
    // appended listener and deletes it.
    return true;
}();

}  // namespace

// Flips the rows and drops the fourth byte: with a height of 3, row 0 of the result comes from row
// 2 of the input. A buffer too short for the size gives an empty picture.
Picture FromRowsUp(const std::vector<uint8_t>& rgba, int width, int height) {
    Picture picture;
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * height * 4) return picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                picture.rgb[(size_t(y) * width + x) * 3 + c] =
                    rgba[(size_t(height - 1 - y) * width + x) * 4 + c];
    return picture;
}

void NoteComparison(const std::string& what, const Picture& a, const Picture& b, int tolerance,
                    bool unmatched) {
    Notes& notes = TheNotes();
    std::lock_guard<std::mutex> hold(notes.mutex);
    notes.comparisons.push_back({what, a, b, tolerance, unmatched});
    // Beyond its bound, the oldest of its kind goes.
    const auto sameKind = [&](const Comparison& c) { return c.unmatched == unmatched; };
    auto& list = notes.comparisons;
    // Each call adds one entry, so removing one is enough to keep the bound: a fourth plain
    // comparison drops the first plain one and leaves the unmatched ones alone.
    if (size_t(std::count_if(list.begin(), list.end(), sameKind)) >
        (unmatched ? kUnmatched : kComparisons))
        list.erase(std::find_if(list.begin(), list.end(), sameKind));
}

void NotePicture(const std::string& name, const Picture& picture) {
    Notes& notes = TheNotes();
    std::lock_guard<std::mutex> hold(notes.mutex);
    notes.pictures[name] = picture;
}

// Only the path is held, so a file that is gone by the time of writing is left out.
void NoteFile(const std::string& name, const std::string& path) {
    Notes& notes = TheNotes();
    std::lock_guard<std::mutex> hold(notes.mutex);
    notes.files[name] = path;
}

std::string DescribeDifference(const Picture& a, const Picture& b, int tolerance) {
    std::ostringstream out;
    if (!Comparable(a, b)) {
        out << "the sizes differ: " << a.width << "x" << a.height << " and " << b.width << "x"
            << b.height;
        return out.str();
    }
    long count = 0;
    // An inverted box that the first differing pixel sets on all sides. Pixels (3,5) and (7,2)
    // give x 3..7, y 2..5, both ends included.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!Apart(a, b, (size_t(y) * a.width + x) * 3, tolerance)) continue;
            ++count;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    const long all = long(a.width) * a.height;
    out << count << " of " << all << " pixels (" << a.width << "x" << a.height
        << ") differ by more than " << tolerance;
    if (count > 0)
        out << ", within x " << left << ".." << right << ", y " << top << ".." << bottom
            << " from the top left";
    return out.str();
}

std::string WriteNoted(const std::string& folder) {
    Notes& notes = TheNotes();
    std::deque<Comparison> comparisons;
    std::map<std::string, Picture> pictures;
    std::map<std::string, std::string> files;
    {
        // Swapping with empty containers takes the notes and clears the store in one step.
        std::lock_guard<std::mutex> hold(notes.mutex);
        comparisons.swap(notes.comparisons);
        pictures.swap(notes.pictures);
        files.swap(notes.files);
    }
    if (comparisons.empty() && pictures.empty() && files.empty()) return {};
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string lines;
    int n = 0;
    for (const Comparison& c : comparisons) {
        const std::string stem = base + "compared-" + std::to_string(++n) + "-";
        Write(c.a, stem + "a.png");
        Write(c.b, stem + "b.png");
        // The mask reads both buffers at the same offsets, so pictures of different sizes get only
        // their two files and the line below.
        if (Comparable(c.a, c.b)) Write(DifferenceMask(c.a, c.b, c.tolerance), stem + "differ.png");
        lines += "  compared " + std::to_string(n) + " (" + c.what +
                 (c.unmatched ? ", failed" : "") +
                 "): " + DescribeDifference(c.a, c.b, c.tolerance) + "\n";
    }
    for (const auto& [name, picture] : pictures) Write(picture, base + FileName(name) + ".png");
    // No extension is added here, unlike for pictures: the noted name is the whole file name.
    for (const auto& [name, path] : files) Copy(path, base + FileName(name));
    return lines;
}

std::string FailureFolder() {
    std::string build = ".";
    char self[4096] = {};
    // readlink writes no terminating NUL, so the string is built from the returned length. On
    // failure the folder falls under the current directory.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) build = fs::path(std::string(self, size_t(n))).parent_path().string();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        test ? FileName(std::string(test->test_suite_name()) + "." + test->name()) : "test";
    // A gui test runs once on a display without a window manager and once with one.
    const char* display = std::getenv("DISPLAY");
    const char* headless = std::getenv("KIVORA_HEADLESS");
    // KIVORA_HEADLESS counts as off when unset, empty or "0"; with another value the name gets no
    // suffix even if DISPLAY is set.
    if (display && *display && !(headless && *headless && std::strcmp(headless, "0") != 0)) {
        // The suffix keeps the two runs apart; sharing a folder, the second failure would delete
        // the first one's pictures. Anything but exactly "nowm" counts as "-wm".
        const char* wm = std::getenv("OWN_DISPLAY_WM");
        name += wm && std::strcmp(wm, "nowm") == 0 ? "-nowm" : "-wm";
    }
    return build + "/failures/" + name;
}

}  // namespace kept
