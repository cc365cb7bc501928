// The harmonic map of a disk-topology triangle mesh onto the disk of centre
// (0.5, 0.5) and radius 0.5, written into Vertex::uv.
#pragma once

#include <iostream>
#include <string>

#include "mesh/mesh.h"
#include "mesh/parallel_chunks.h"
#include "param/boundary_loops.h"
#include "param/map_step.h"

namespace diskmap {

class HarmonicParameterizer {
public:
    Mesh* mesh;                        // not owned; must outlive the parameterizer
    BoundaryLoops boundaryLoops;       // longest first
    int interiorCount = 0;             // vertices whose Vertex::boundary is false
    int boundaryCount = 0;             // vertices whose Vertex::boundary is true
    long solveIterations[2] = {0, 0};  // of computeMap's conjugate gradient, for u and for v

    // On a finished mesh: finds the boundary loops, numbers the interior and
    // the boundary vertices separately from 0 in Mesh::vertices order
    // (Vertex::index), then computes edge lengths, corner angles and edge
    // weights, their passes split across threads by split (see
    // param/cotangent_weights.h). Also decides whether the mesh can be
    // mapped; see refusal().
    explicit HarmonicParameterizer(Mesh& mesh, const ChunkThreads& split = {});
    HarmonicParameterizer(const HarmonicParameterizer&) = delete;
    HarmonicParameterizer& operator=(const HarmonicParameterizer&) = delete;

    // Empty when the mesh can be mapped. Otherwise one line, without end of
    // line, naming the first problem found in this order:
    //   1. the first face in Mesh::faces order without exactly 3 corners:
    //      "face <id> has <n> corners; only triangle meshes can be mapped";
    //   2. the first face that names a vertex twice:
    //      "face <id> repeats vertex <id>";
    //   3. a face on an edge of more than two faces, then an edge whose two
    //      faces run along it the same way:
    //      "face <id> is one of more than two faces on the edge from vertex <a> to vertex <b>; ..."
    //      "face <id> and face <id> run the same way along the edge ...";
    //   4. the first boundary walk that does not come back to its start:
    //      "the boundary is not manifold at vertex <id>";
    //   5. a vertex whose faces form more than one fan (two cones that
    //      share their apex):
    //      "the mesh is not manifold at vertex <id>: ...";
    //   6. no boundary loop at all:
    //      "the mesh has no boundary loop (it is closed or empty)";
    //   7. the first face of zero area, or whose corner has a cotangent that
    //      is not a finite number (which would make an edge weight one):
    //      "face <id> (vertices <a>, <b> and <c>) has zero area; ..." or
    //      "... is too thin: the cotangent of its corner at vertex <id> is not
    //      a finite number; ...", ending in "remove the face or move its
    //      corners apart", or, where the coordinates are floats (as read at
    //      single precision) so far from the origin that their rounding is
    //      coarse for the face, in a hint to move the mesh near the origin.
    // Once the mesh passes, every neighbour of an interior vertex is joined
    // to it by an edge, as computeMap needs, and every edge weight is a
    // finite number.
    const std::string& refusal() const { return refusal_; }

    // Places the vertices of the longest loop on the circle, counter-clockwise
    // in loop order at angles proportional to arc length from the source of
    // the loop's first halfedge: theta = (s / L) * 2 * pi, u = (cos theta + 1)
    // * 0.5, v = (sin theta + 1) * 0.5. Vertices of other loops keep their uv.
    // Does nothing when there is no loop.
    void placeBoundary();

    // placeBoundary, then solves the cotangent Laplace system of the interior
    // vertices for u and for v with one conjugate-gradient solver, writing
    // the result into Vertex::uv of every interior vertex. Writes "Eigen
    // Decomposition" and "Eigen Decomposition Finished" on progress around
    // the preparation, and "Waring: Eigen decomposition failed" after the
    // preparation if it fails and after each solve that does not reach the
    // tolerance or has a zero right-hand side (always so without interior
    // vertices); the last iterate is written all the same. The three texts,
    // "Waring" included, and their stream, standard error, are part of the
    // tool's output contract. stepDone hears "placement", "assembly +
    // matrices" (with the entries of A), then the steps of
    // solveHarmonicByConjugateGradient, which runs on up to solveThreads
    // threads (0: the idle processors) to the same bits. Call once, only
    // when refusal() is empty.
    void computeMap(std::ostream& progress = std::cerr, const StepDone& stepDone = {}, int solveThreads = 0);

private:
    std::string refusal_;
};

}  // namespace diskmap
