#pragma once

#include <cstdint>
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

}  // namespace e2e
