// Tutte's barycentric map: every neighbour weighs the same, so each interior
// vertex lands at the mean of its neighbours. The matrix is symmetric and,
// with a convex border, the map has no fold.
#pragma once

#include "mesh/mesh.h"

namespace diskmap {

// 1 for every vertex and edge; a DirectedWeight.
double uniformWeight(const Vertex* v, const Edge* e);

}  // namespace diskmap
