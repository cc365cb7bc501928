// What the harmonic map leaves off the circle: the boundary loops besides
// the longest, and the parts of the mesh that no edge joins to it.
#pragma once

#include <cstddef>
#include <ostream>

#include "param/harmonic_parameterizer.h"

namespace diskmap {

struct OtherBoundaries {
    std::size_t loops = 0;                // boundary loops besides the longest
    std::size_t loopVertices = 0;         // the vertices on them
    std::size_t unconnectedVertices = 0;  // vertices with no path of edges to the longest loop
};

// On a parameterizer whose refusal() is empty, before anything renumbers
// Vertex::index.
OtherBoundaries findOtherBoundaries(const HarmonicParameterizer& parameterizer);

// The warning of a map that holds the other loops at (0, 0), on out:
//   "warning: <n> boundary vertices on <k> other boundary loops are held at
//    (0, 0); the map folds over them"
// when there are other loops, then, when some vertices are not connected to
// the longest loop,
//   "warning: <m> vertices are not connected to the longest boundary loop;
//    split the mesh into its parts and map each on its own"
// each on one line. Nothing for a disk.
void warnAboutOtherBoundaries(const OtherBoundaries& other, std::ostream& out);

}  // namespace diskmap
