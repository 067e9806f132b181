#pragma once

#include <cmath>

#include "geometry/Matrix.h"
#include "geometry/ViewProjection.h"

// Views of a 200 x 200 viewport, two pixels a unit, for tests that pick and drag walls
// and slabs by pixel: one looking straight down on the plan, one looking at a wall's face.
namespace plan_fixture {

// The viewport with the scene's x across it, its axis `up` (1 for y, 2 for z) up it and
// its other axis into the depth, the origin at its bottom left corner.
inline ViewProjection SquareView(int up, int depth) {
    ViewProjection view;
    view.viewport[2] = 200;
    view.viewport[3] = 200;
    // Column-major: column i holds where the scene's axis i goes.
    double m[16] = {};
    m[0] = 0.02;
    m[4 * up + 1] = 0.02;
    m[4 * depth + 2] = -0.001;
    m[12] = -1.0;
    m[13] = -1.0;
    m[15] = 1.0;
    view.projection = Matrix(m);
    return view;
}

// Looking straight down on the plan: pixel (px, py) lies over (px / 2, y, (199 - py) / 2).
inline ViewProjection TopView() {
    return SquareView(2, 1);
}

// Looking at a wall in the x-y plane from +z: pixel (px, py) lies over
// (px / 2, (199 - py) / 2, z).
inline ViewProjection FrontView() {
    return SquareView(1, 2);
}

// The pixel column over x.
inline int PixelX(double x) {
    return static_cast<int>(std::lround(x * 2));
}

// The pixel row over `up`: z in the top view, y in the front view.
inline int PixelY(double up) {
    return 199 - static_cast<int>(std::lround(up * 2));
}

}  // namespace plan_fixture
