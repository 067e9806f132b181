/*
 * Finds things in pictures by plain scans over their pixels. InkBands groups the rows that hold
 * ink; FindRegion sums up the pixels that pass a test, and FindColour hands it a test of colour
 * such as IsWallColour or IsBrick. ChangedSpot compares two pictures and settles on one pixel that
 * did change. Nothing is kept between calls.
 */
#include "support/E2EPictures.h"

#include <algorithm>
#include <cstdlib>

namespace e2e {

std::vector<std::pair<int, int>> InkBands(const Image& picture, int margin, int paper) {
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < picture.height; ++y) {
        bool ink = false;
        for (int x = margin; x < picture.width - margin && !ink; ++x) {
            const uint8_t* p = picture.At(x, y);
            ink = p[0] < paper || p[1] < paper || p[2] < paper;
        }
        if (!ink) continue;
        // A band grows only while rows follow each other: ink in rows 3, 4 and 7 gives (3, 4) and
        // (7, 7).
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    return bands;
}

Region FindRegion(const Image& image, const std::function<bool(int, int)>& test) {
    Region r;
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    long sx = 0, sy = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (!test(x, y)) continue;
            ++r.count;
            sx += x;
            sy += y;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    if (r.count == 0) return r;
    // Both ends belong to the box, hence the 1: columns 4 to 6 make a width of 3.
    r.box = Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    r.x = static_cast<int>(sx / r.count);
    r.y = static_cast<int>(sy / r.count);
    return r;
}

Region FindColour(const Image& image, bool (*colour)(const uint8_t*)) {
    return FindRegion(image, [&](int x, int y) { return colour(image.At(x, y)); });
}

bool IsWallColour(const uint8_t* p) {
    // Green must lie more than 50 below the weaker of the other two: (200, 100, 180) passes, (200,
    // 140, 180) does not.
    return p[0] > 70 && p[2] > 70 && p[1] + 50 < std::min(p[0], p[2]);
}

bool IsBrick(const uint8_t* p) {
    return p[0] > p[1] + 50 && p[0] > p[2] + 50 && p[1] < 90;
}

bool ChangedSpot(const Image& before, const Image& after, int* x, int* y, long least,
                 const std::function<bool(const uint8_t*)>& only) {
    auto differs = [&](int px, int py) {
        const uint8_t* a = before.At(px, py);
        const uint8_t* b = after.At(px, py);
        if (only && !only(b)) return false;
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
    };
    long sx = 0, sy = 0, changed = 0;
    for (int py = 0; py < after.height; ++py)
        for (int px = 0; px < after.width; ++px)
            if (differs(px, py)) {
                sx += px;
                sy += py;
                ++changed;
            }
    if (changed < least) return false;
    const long mx = sx / changed, my = sy / changed;
    long best = -1;
    for (int py = 0; py < after.height; ++py)
        for (int px = 0; px < after.width; ++px) {
            // The mean may fall on an unchanged pixel, as inside a ring, so a second pass takes
            // the changed pixel at the least squared distance. The first in row order wins a tie.
            const long d = (px - mx) * (px - mx) + (py - my) * (py - my);
            if (differs(px, py) && (best < 0 || d < best)) {
                best = d;
                *x = px;
                *y = py;
            }
        }
    return true;
}

}  // namespace e2e
