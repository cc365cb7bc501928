// Floater's mean-value weights: for vertex v and its neighbour across edge
// e, (tan(a/2) + tan(b/2)) / |e|, a and b being the corners at v of the one
// or two faces on e. Positive for every non-degenerate triangle, so that the
// map onto a convex border has no fold; the weight at one end of an edge
// differs in general from the weight at the other, and the matrix is not
// symmetric.
#pragma once

#include "mesh/mesh.h"

namespace diskmap {

// Needs Edge::length and Halfedge::angle of e's faces (computeEdgeLengths,
// then computeCornerAngles); e is an edge of v. A zero-length edge gives an
// infinite or not-a-number weight, stored as it comes out.
double meanValueWeight(const Vertex* v, const Edge* e);

}  // namespace diskmap
