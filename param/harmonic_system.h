// The sparse linear system of the harmonic map. For interior vertex i with
// neighbours j and edge weights w(i, j):
//   A(i, i) = sum of w(i, j) over all neighbours, A(i, j) = -w(i, j) for an
//   interior neighbour j, B(i, j) = +w(i, j) for a boundary neighbour j,
// rows and columns being the Vertex::index numbers; A x = B b for each
// coordinate, b holding the boundary values.
#pragma once

#include <functional>
#include <vector>

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include "mesh/mesh.h"

namespace diskmap {

struct HarmonicTriplets {
    std::vector<Eigen::Triplet<double>> interior;  // entries of A
    std::vector<Eigen::Triplet<double>> boundary;  // entries of B
};

// Walks the interior vertices of a finished, numbered, weighted mesh in
// Mesh::vertices order; for each, its neighbours in VertexNeighbourIterator
// order, taking each weight from Mesh::edgeBetween. Per vertex the interior
// list gets one entry per interior neighbour, then the diagonal (the sum of
// all its neighbours' weights, added in walk order); the boundary list one
// entry per boundary neighbour. Weights are used whatever their sign or value.
HarmonicTriplets assembleHarmonicTriplets(Mesh& mesh);

// The weight of row v's entry for its neighbour across e, an edge of v; it
// may differ from the weight of the other end's row for the same edge.
using DirectedWeight = double (*)(const Vertex* v, const Edge* e);

// The same walk and the same entries in the same order, each weight being
// weight(v, e) for the row's vertex v instead of Edge::weight: a matrix that
// need not be symmetric.
HarmonicTriplets assembleDirectedTriplets(Mesh& mesh, DirectedWeight weight);

// The vertices whose uv is given: the columns of B. The others are the
// unknowns, the rows of A; each kind is numbered from 0 by Vertex::index.
// The functions without it fix the boundary vertices (Vertex::boundary).
using FixedVertex = std::function<bool(const Vertex*)>;

// As assembleHarmonicTriplets, with the rows of every vertex that is not
// fixed; a boundary
// vertex that is not fixed gets the row of its whole fan (a natural
// boundary).
HarmonicTriplets assembleHarmonicTriplets(Mesh& mesh, const FixedVertex& fixed);

struct HarmonicMatrices {
    Eigen::SparseMatrix<double> interior;  // A: interiorCount x interiorCount
    Eigen::SparseMatrix<double> boundary;  // B: interiorCount x boundaryCount
};

// A and B from their triplets; entries with equal row and column are summed.
HarmonicMatrices buildHarmonicMatrices(const HarmonicTriplets& triplets, int interiorCount,
                                       int boundaryCount);

// The same B, and A with only its lower triangle (diagonal included)
// stored: what a solver that reads the lower triangle needs. Its product and
// diagonal see the same entries in the same order as with the full A, so
// results are the same to the last bit, while A takes about 40% less memory
// and each product reads no entry above the diagonal. The triplets are
// taken by value and thinned in place: move them in to spare a copy.
HarmonicMatrices buildLowerTriangleHarmonicMatrices(HarmonicTriplets triplets, int interiorCount,
                                                    int boundaryCount);

// b for one coordinate: entry Vertex::index of every boundary vertex is
// component `component` (0 for u, 1 for v) of its Vertex::uv.
Eigen::VectorXd boundaryValues(const Mesh& mesh, int boundaryCount, int component);
Eigen::VectorXd boundaryValues(const Mesh& mesh, int boundaryCount, int component, const FixedVertex& fixed);

// The right-hand sides B b of both coordinates, one column each (u, then v).
Eigen::MatrixXd boundaryRightHandSides(const HarmonicMatrices& system, const Mesh& mesh, int boundaryCount);
Eigen::MatrixXd boundaryRightHandSides(const HarmonicMatrices& system, const Mesh& mesh, int boundaryCount,
                                       const FixedVertex& fixed);

// Writes entry Vertex::index of x into component `component` of Vertex::uv
// of every interior vertex; x holds interiorCount entries.
void storeInteriorValues(Mesh& mesh, const Eigen::Ref<const Eigen::VectorXd>& x, int component);
void storeInteriorValues(Mesh& mesh, const Eigen::Ref<const Eigen::VectorXd>& x, int component,
                         const FixedVertex& fixed);

}  // namespace diskmap
