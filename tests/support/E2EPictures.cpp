#include "support/E2EPictures.h"

#include <algorithm>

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
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    return bands;
}

}  // namespace e2e
