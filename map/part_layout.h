// The disks of a mesh's parts laid side by side in the unit square, each
// scaled by the square root of its area in 3D, so that the parts keep their
// sizes relative to each other: a shelf packing.
#pragma once

#include <span>
#include <vector>

#include "mesh/records.h"

namespace diskmap {

// One part's map as the road made it: the uv of its vertices, on its own
// disk (or square), and its area in 3D.
struct PartMap {
    std::vector<Vector2> uv;
    double area = 0.0;
};

// Moves every part's uv into its place in the unit square [0, 1]^2:
// - each part's box (the bounds of its uv) is scaled by sqrt(area), so the
//   map of a part four times the area of another is twice as wide;
// - the boxes are laid in rows from (0, 0) on, the tallest first (in part
//   order among equal heights), each row as wide as the square root of the
//   boxes' total area or the widest box, with a gap of a fiftieth of the
//   largest side between boxes and rows;
// - the whole is then scaled uniformly to fit the unit square.
// A part's map is only moved and scaled, so it keeps its shape and
// orientation. Needs parts of positive area and finite uv.
void layOutParts(std::span<PartMap> parts);

}  // namespace diskmap
