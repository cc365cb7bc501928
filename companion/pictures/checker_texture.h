// The checkerboard picture that shows a uv map on a textured mesh.
#pragma once

#include <string>

#include <cairo.h>

namespace diskmap::companion {

// The two colours of the board, as RGB in [0, 1].
struct CheckerColours {
    double light[3] = {0.93, 0.93, 0.90};
    double dark[3] = {0.16, 0.36, 0.55};
};

// A repeating pattern of squares x squares cells over the unit uv square:
// cell (i, j) covers [i/squares, (i+1)/squares) x [j/squares, (j+1)/squares),
// dark when i + j is even. The caller sets the pattern's matrix to map user
// space to uv and destroys the pattern. Needs squares >= 1.
cairo_pattern_t* createCheckerPattern(int squares, const CheckerColours& colours = {});

// PNG of pixels x pixels showing the board of squares x squares cells with v
// upwards (row 0 of the image is v = 1), as texture images are read.
std::string checkerTexturePng(int pixels, int squares);

}  // namespace diskmap::companion
