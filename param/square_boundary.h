// The border of the unit square [0, 1]^2 as the place of a boundary loop,
// for texture atlases: the alternative to the circle of
// HarmonicParameterizer::placeBoundary.
#pragma once

#include <string>

#include "param/boundary_loops.h"

namespace diskmap {

// Places the vertices of loop (closed, with the mesh's edge lengths and
// corner angles set) on the square's border counter-clockwise in loop order,
// starting at the loop's sharpest vertex: the one whose faces' corner angles
// add up to the least (the first from the start of the loop on a tie; the
// start is the target of the loop's last halfedge), so that a border with
// corners keeps one of them as a corner. It goes to (0, 0). The corners
// (1, 0), (1, 1) and
// (0, 1) go to the vertices nearest to a quarter, a half and three quarters
// of the loop's length from there (each after the one before, keeping at
// least one vertex for every later corner); corners are exact. The vertices
// between two corners spread along that side by arc length. Returns an empty
// string, or, when the loop has fewer than 4 vertices and nothing is placed,
// why as one line without end of line.
std::string placeSquareBoundary(const BoundaryLoop& loop);

}  // namespace diskmap
