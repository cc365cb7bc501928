// The border of the unit square [0, 1]^2 as the place of a boundary loop,
// for texture atlases: the alternative to the circle of
// HarmonicParameterizer::placeBoundary.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "param/boundary_loops.h"

namespace diskmap {

struct SquarePlacement {
    // Why nothing was placed, one line without end of line; empty when placed.
    std::string refusal;
    // The faces that the border leaves without area, whatever the weights:
    // those cut off from the rest by an interior edge whose two ends lie on
    // one side (an ear, a triangle with two edges on the loop, is one). All
    // the corners of such a part lie on that side's line, and so, with
    // positive weights, does every vertex inside it. Zero when the corners
    // part every such edge, and then positive weights (mean-value, uniform)
    // give a map without a fold.
    std::size_t flattenedFaces = 0;
};

// Places the vertices of loop (closed, with the mesh's edge lengths and
// corner angles set) on the square's border counter-clockwise in loop order.
// The first corner, (0, 0), goes to the loop's sharpest vertex: the one whose
// faces' corner angles add up to the least (the first from the start of the
// loop on a tie; the start is the target of the loop's last halfedge), so
// that a border with corners keeps one of them as a corner. The corners
// (1, 0), (1, 1) and (0, 1) go to the vertices nearest to a quarter, a half
// and three quarters of the loop's length from there (each after the one
// before, keeping at least one vertex for every later corner).
//
// Where an interior edge then joins two vertices of one side (a chord of the
// loop), the corners are chosen again, so that each chord has a corner on
// both of the loop's arcs between its ends: the fewest corners that do so for
// the shorter arcs, innermost first (of more than four, the four whose
// arcs hold the most vertices), the sides left to fill split at the vertex
// nearest the middle of the longest, by arc length. The first of them in
// loop order from the sharpest vertex goes to (0, 0).
//
// Corners are exact; the vertices between two corners spread along that side
// by arc length. The placement, or, when the loop has fewer than 4 vertices
// and nothing is placed, the refusal.
SquarePlacement placeSquareBoundary(const BoundaryLoop& loop);

// The warning of a map whose square border flattens faces, on out:
//   "warning: the square border flattens <n> faces (an interior edge joins
//    two vertices of one side in more places than four corners can part)"
// on one line; nothing when n is 0.
void warnAboutFlattenedFaces(std::size_t flattenedFaces, std::ostream& out);

}  // namespace diskmap
