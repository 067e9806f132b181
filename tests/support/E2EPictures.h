#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/E2EScreen.h"

// Reading pictures of the screen as a person's eye does: bands of ink on a pane, the
// pixels of a colour, what changed between two pictures. Points are the picture's own
// (from its top left) unless a function says otherwise.
namespace e2e {

// The rows of a picture that hold ink (texts, pictures, buttons: a pixel with a channel
// below `paper`, `margin` pixels or more from the sides), as bands (first row, last row)
// from the top.
std::vector<std::pair<int, int>> InkBands(const Image& picture, int margin = 6, int paper = 225);

// The pixels of a picture that pass a test: how many, their box and their middle.
struct Region {
    int count = 0;
    Rect box;
    int x = 0;
    int y = 0;
};
Region FindRegion(const Image& image, const std::function<bool(int, int)>& test);
// The pixels whose colour passes the test.
Region FindColour(const Image& image, bool (*colour)(const uint8_t*));

// The magenta the scenarios give a wall they write into a plan, found again on the screen
// by its hue.
bool IsWallColour(const uint8_t* p);
// The red of a brick wall's bricks (not their light joints).
bool IsBrick(const uint8_t* p);

// The changed pixel nearest the middle of those that changed (channels apart by more than
// 60 in all, and, with `only`, whose new colour it takes) between two pictures of one
// size: on the object that came or went, even where it is not convex. False when fewer
// than `least` pixels changed.
bool ChangedSpot(const Image& before, const Image& after, int* x, int* y, long least = 50,
                 const std::function<bool(const uint8_t*)>& only = {});

// Whether the picture shows these words in black, as the program's bars write them (the
// dialog face's glyphs in black and white, set one after another by their advances), and
// no other black: its black pixels and the words' agree, wherever the words stand in it,
// but for a few pixels.
bool ShowsWords(const Image& picture, const std::string& words);

}  // namespace e2e
