// The three geometry passes behind the harmonic map: edge lengths, corner
// angles and cotangent edge weights. Run them in this order on a finished
// mesh; each reads what the one before it wrote.
//
// Nothing is validated or reported. Obtuse corners give negative cotangents;
// a zero-length side or rounding outside [-1, 1] gives not-a-number angles,
// and a flat corner an infinite or huge cotangent. Such values are stored as
// they come out.
//
// Each pass runs on a few threads when the mesh is large (forEachChunk of
// mesh/parallel_chunks.h; split says how, by default as that header
// decides): a pass writes only its own records, an edge's or a face's ring's,
// and reads what earlier passes wrote, so every value is the same to the last
// bit on any number of threads.
#pragma once

#include "mesh/mesh.h"
#include "mesh/parallel_chunks.h"

namespace diskmap {

// Edge::length of every edge: the norm of source minus target of its slot-0
// halfedge, (dx*dx + dy*dy) + dz*dz under the root.
void computeEdgeLengths(Mesh& mesh, const ChunkThreads& split = {});

// Halfedge::angle of h1 = next of Face::halfedge, h2 = next of h1 and
// h3 = next of h2 in every face, by the law of cosines from the lengths of
// their edges: for X with side a, following side b and preceding side c,
// acos(((a*a + b*b) - c*c) / ((a + a) * b)), not clamped. The angle at X is
// the face's corner at target(X), opposite the edge of prev(X). Only the
// first three halfedges of a larger face get an angle.
void computeCornerAngles(Mesh& mesh, const ChunkThreads& split = {});

// cos/sin of Halfedge::angle: the cotangent of the face's corner at the
// target of h, the part of the weight of the edge of prev(h) that h's face gives.
double cornerCotangent(const Halfedge* h);

// Edge::weight of every edge: cornerCotangent of next of its slot-0
// halfedge, plus the same for its twin if it has one (cot a + cot b inside,
// a single cotangent on the boundary; no factor one half). Returns whether
// every weight is a finite number; since a sum is finite only when both its
// terms are, a true also means that every cotangent it added was finite.
bool computeEdgeWeights(Mesh& mesh, const ChunkThreads& split = {});

}  // namespace diskmap
