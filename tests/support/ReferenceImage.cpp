/*
 * Compares bottom-up RGBA frames with an expected picture and leaves PNG files behind for a failed
 * comparison. Both public functions end in `Matches`: one feeds it three-byte pixels decoded from
 * a PNG, the other four-byte pixels of a second rendering. An empty expected vector means there is
 * nothing to compare with, which counts as a mismatch for a picture that has pixels.
 */
#include "support/ReferenceImage.h"

#include <cstdlib>
#include <fstream>

#include "render/PNGparse.h"
#include "support/KeptOnFailure.h"
#include "support/PngWriter.h"

namespace {

// Writes a picture of `width` x `height` pixels of `channels` bytes each, rows from the
// bottom, as an RGB PNG file.
void WritePicture(const std::vector<uint8_t>& pixels, int channels, int width, int height,
                  const std::string& path) {
    PngImage image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.colourType = 2;
    // PNG stores the top row first, so a picture 3 high is written as rows 2, 1, 0. A fourth byte
    // per pixel is skipped, not blended.
    for (int row = height - 1; row >= 0; --row)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image.rows.push_back(pixels[(static_cast<size_t>(row) * width + x) * channels + c]);
    const std::vector<uint8_t> file = WritePng(image);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

// `expected` holds RGB pixels of `channels` bytes each, rows from the bottom, or nothing
// when there is no picture to compare with. The comparison is noted (`what`, the expected
// picture first) for the case that the test fails.
bool Matches(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& expected, int channels,
             int width, int height, const std::string& base, int* differing, int tolerance,
             const std::string& what) {
    const size_t pixels = static_cast<size_t>(width) * height;
    // `rgba` may be longer than the picture, but `expected` must fit exactly, since its size is
    // what tells a usable picture from none.
    const bool comparable = rgba.size() >= pixels * 4 && expected.size() == pixels * channels;
    int count = comparable ? 0 : static_cast<int>(pixels);
    for (size_t p = 0; p < pixels && comparable; ++p)
        for (int c = 0; c < 3; ++c)
            if (std::abs(rgba[p * 4 + c] - expected[p * channels + c]) > tolerance) {
                ++count;
                // A pixel counts once, however many of its components are off.
                break;
            }
    if (differing) *differing = count;
    // Integer division rounds the allowance down: 96 x 72 is 6912 pixels, so 69 may differ, while
    // a picture under 100 pixels allows none.
    const bool matches = comparable && count <= static_cast<int>(pixels / 100);
    kept::Picture reference;
    if (expected.size() == pixels * channels) {
        reference = {width, height, std::vector<uint8_t>(pixels * 3)};
        // The noted picture has its top row first, so y = 0 takes row height - 1 of `expected`.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    reference.rgb[(size_t(y) * width + x) * 3 + c] =
                        expected[(size_t(height - 1 - y) * width + x) * channels + c];
    }
    kept::NoteComparison(what, reference, kept::FromRowsUp(rgba, width, height), tolerance,
                         !matches);
    // `WritePicture` indexes without bounds checks, so a frame too short for its size is not
    // written.
    if (!matches && rgba.size() >= pixels * 4)
        WritePicture(rgba, 4, width, height, base + ".out.png");
    return matches;
}

}  // namespace

bool MatchesReferenceImage(const std::vector<uint8_t>& rgba, int width, int height,
                           const std::string& base, int* differing, int tolerance) {
    PNGparse reader;
    std::vector<uint8_t> expected;
    // An unreadable file or another size leaves `expected` empty, and `Matches` then reports every
    // pixel as differing.
    if (reader.Open((base + ".png").c_str()) == 0 && static_cast<int>(reader.Width()) == width &&
        static_cast<int>(reader.Height()) == height) {
        reader.FlipRows();
        reader.ConvertToRGB(false);
        expected = reader.TakePixels();
    }
    return Matches(rgba, expected, 3, width, height, base, differing, tolerance,
                   "against " + base + ".png");
}

bool MatchesImage(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& expected, int width,
                  int height, const std::string& base, int* differing, int tolerance) {
    const size_t pixels = static_cast<size_t>(width) * height;
    const std::vector<uint8_t> none;
    const bool matches = Matches(rgba, expected.size() == pixels * 4 ? expected : none, 4, width,
                                 height, base, differing, tolerance,
                                 "against the frame expected for " + base);
    if (!matches && expected.size() == pixels * 4)
        WritePicture(expected, 4, width, height, base + ".expected.out.png");
    return matches;
}
