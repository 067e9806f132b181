// Words as the program's bars write them, and whether a picture shows them.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/GLContext.h"
#include "platform/GLFont.h"
#include "support/E2EPictures.h"

namespace e2e {

namespace {

// Pixels that are ink or not, rows from the top.
struct Ink {
    int width = 0;
    int height = 0;
    std::vector<char> on;
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && on[size_t(y) * width + x];
    }
};

// The words as the bars' font draws them: each character's glyph rendered in black and
// white, its box set by its bearings from a pen that moves by the glyph's advance (a
// bitmap lands at the whole pixel below its place). Cropped to the ink.
Ink WordsInk(const std::string& words) {
    Ink ink;
    // The bars' font: the dialog face at 10 points.
    const std::unique_ptr<platform::Font> font =
        platform::Font::Create("MS Shell Dlg 2", platform::LogicalPixelsY() * 10 / 72);
    if (!font) return ink;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return ink;
    FT_Face face = nullptr;
    if (FT_New_Face(library, font->FilePath().c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font->PixelSize())) != 0) {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
        return ink;
    }
    struct Glyph {
        int left = 0, top = 0, width = 0, rows = 0;
        std::vector<char> on;
    };
    std::vector<Glyph> glyphs;
    double pen = 0.0;
    for (const char c : words) {
        // The font has the first 128 characters; any other shows as '?'.
        const unsigned char code = static_cast<unsigned char>(c) < 128 ? c : '?';
        if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Glyph g;
        g.left = static_cast<int>(std::floor(pen)) + slot->bitmap_left;
        g.top = -slot->bitmap_top;
        g.width = static_cast<int>(bitmap.width);
        g.rows = static_cast<int>(bitmap.rows);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            g.on.assign(size_t(g.width) * g.rows, 0);
            for (int y = 0; y < g.rows; ++y)
                for (int x = 0; x < g.width; ++x)
                    g.on[size_t(y) * g.width + x] =
                        (bitmap.buffer[y * bitmap.pitch + x / 8] >> (7 - x % 8)) & 1;
            glyphs.push_back(std::move(g));
        }
        pen += slot->advance.x / 64.0;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
    for (const Glyph& g : glyphs)
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.on[size_t(y) * g.width + x]) {
                    x0 = std::min(x0, g.left + x);
                    x1 = std::max(x1, g.left + x);
                    y0 = std::min(y0, g.top + y);
                    y1 = std::max(y1, g.top + y);
                }
    if (x1 < x0) return ink;
    ink.width = x1 - x0 + 1;
    ink.height = y1 - y0 + 1;
    ink.on.assign(size_t(ink.width) * ink.height, 0);
    for (const Glyph& g : glyphs)
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.on[size_t(y) * g.width + x])
                    ink.on[size_t(g.top + y - y0) * ink.width + (g.left + x - x0)] = 1;
    return ink;
}

// The black pixels of a picture, cropped to them.
Ink BlackInk(const Image& picture) {
    Ink ink;
    auto black = [&](int x, int y) {
        const uint8_t* p = picture.At(x, y);
        return p[0] < 80 && p[1] < 80 && p[2] < 80;
    };
    int x0 = picture.width, y0 = picture.height, x1 = -1, y1 = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (black(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < x0) return ink;
    ink.width = x1 - x0 + 1;
    ink.height = y1 - y0 + 1;
    ink.on.assign(size_t(ink.width) * ink.height, 0);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) ink.on[size_t(y - y0) * ink.width + (x - x0)] = black(x, y);
    return ink;
}

}  // namespace

bool ShowsWords(const Image& picture, const std::string& words) {
    const Ink wanted = WordsInk(words);
    const Ink seen = BlackInk(picture);
    if (wanted.on.empty() || seen.on.empty()) return false;
    if (std::abs(wanted.width - seen.width) > 1 || std::abs(wanted.height - seen.height) > 1)
        return false;
    long inked = 0;
    for (const char on : wanted.on) inked += on;
    // The pixels that differ, with the two laid one over the other a pixel either way.
    long fewest = inked;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            long differ = 0;
            const int w = std::max(wanted.width, seen.width) + 1;
            const int h = std::max(wanted.height, seen.height) + 1;
            for (int y = -1; y < h; ++y)
                for (int x = -1; x < w; ++x) differ += wanted.At(x, y) != seen.At(x + dx, y + dy);
            fewest = std::min(fewest, differ);
        }
    return fewest * 50 <= inked;
}

}  // namespace e2e
