// The sparse linear system of the harmonic map. For interior vertex i with
// neighbours j and edge weights w(i, j):
//   A(i, i) = sum of w(i, j) over all neighbours, A(i, j) = -w(i, j) for an
//   interior neighbour j, B(i, j) = +w(i, j) for a boundary neighbour j,
// rows and columns being the Vertex::index numbers; A x = B b for each
// coordinate, b holding the boundary values.
#pragma once

#include <functional>

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include "mesh/mesh.h"
#include "mesh/parallel_chunks.h"

namespace diskmap {

// The weight of row v's entry for its neighbour across e, an edge of v; it
// may differ from the weight of the other end's row for the same edge.
using DirectedWeight = double (*)(const Vertex* v, const Edge* e);

// The vertices whose uv is given: the columns of B. The others are the
// unknowns, the rows of A; each kind is numbered from 0 by Vertex::index.
// Where a function takes one, an empty FixedVertex fixes the boundary
// vertices (Vertex::boundary).
using FixedVertex = std::function<bool(const Vertex*)>;

// Whether v is fixed: fixed(v), or Vertex::boundary when fixed is empty.
inline bool isFixed(const FixedVertex& fixed, const Vertex* v) { return fixed ? fixed(v) : v->boundary; }

// How the walk below weighs the entries and which vertices it fixes.
struct SystemWalk {
    DirectedWeight weight = nullptr;  // nullptr: Edge::weight, the same at both ends
    FixedVertex fixed;                // empty: the boundary vertices
};

// One entry of A or B as the walk meets it.
struct SystemEntry {
    int row;
    int column;
    double value;
    bool ofB;  // an entry of B (a fixed neighbour); of A otherwise
};

// Walks the vertices that are not fixed of a finished, numbered, weighted
// mesh in Mesh::vertices order, each the row Vertex::index; for each, its
// neighbours in VertexNeighbourIterator order, the weight being that of the
// edge of the walk's halfedge (of Mesh::edgeBetween where that halfedge
// does not join the two). Per row, visit hears one entry per neighbour, in
// the neighbour's column: +weight in B for a fixed neighbour, -weight in A
// otherwise; then A's diagonal, the sum of all the row's weights added in
// walk order. A boundary vertex that is not fixed thus gets the row of its
// whole fan (a natural boundary). Weights are used whatever their sign or
// value. A neighbour the walk meets twice (only where the mesh is not
// manifold) gives two entries.
void visitSystemEntries(Mesh& mesh, const SystemWalk& walk,
                        const std::function<void(const SystemEntry&)>& visit);

struct HarmonicMatrices {
    Eigen::SparseMatrix<double> interior;  // A: unknowns x unknowns
    Eigen::SparseMatrix<double> boundary;  // B: unknowns x fixed vertices
};

// Which entries of A are stored. lowerTriangle (diagonal included) is what a
// solver that reads the lower triangle needs: with a symmetric A, its
// product and diagonal see the same entries in the same order as with the
// whole A, so results are the same to the last bit, in about 40% less memory,
// and each product reads no entry above the diagonal.
enum class StoredPart { whole, lowerTriangle };

// A (unknownCount x unknownCount, the part asked for) and B (unknownCount x
// fixedCount) of the entries of visitSystemEntries, written straight into
// compressed column storage by two walks, one counting each column's entries
// and one filling them: nothing is allocated beyond the two matrices.
// Entries of equal row and column are summed in walk order, every column's
// rows ascend and both matrices are compressed: bit for bit the matrices
// Eigen's setFromTriplets makes of the entries in walk order. Needs the rows
// numbered 0 .. unknownCount - 1 in Mesh::vertices order (as
// HarmonicParameterizer and numberForFreeHoles number them) and the fixed
// vertices 0 .. fixedCount - 1.
// On a large mesh the rows are walked in chunks of the vertex list on a few
// threads (mesh/parallel_chunks.h, split), to the same bits; walk's
// functions are then called on several threads at once.
HarmonicMatrices buildHarmonicMatrices(Mesh& mesh, int unknownCount, int fixedCount, StoredPart part,
                                       const SystemWalk& walk = {}, const ChunkThreads& split = {});

// b for one coordinate: entry Vertex::index of every fixed vertex is
// component `component` (0 for u, 1 for v) of its Vertex::uv.
Eigen::VectorXd boundaryValues(const Mesh& mesh, int fixedCount, int component,
                               const FixedVertex& fixed = {});

// b of both coordinates, one column each (u, then v).
Eigen::MatrixXd fixedUv(const Mesh& mesh, int fixedCount, const FixedVertex& fixed = {});

// The right-hand sides B b of both coordinates, one column each (u, then v),
// for b as fixedUv gives it.
Eigen::MatrixXd boundaryRightHandSides(const HarmonicMatrices& system, const Eigen::MatrixXd& fixedValues);
Eigen::MatrixXd boundaryRightHandSides(const HarmonicMatrices& system, const Mesh& mesh, int fixedCount,
                                       const FixedVertex& fixed = {});

// Writes entry Vertex::index of x into component `component` of Vertex::uv
// of every vertex that is not fixed; x holds one entry per such vertex.
void storeInteriorValues(Mesh& mesh, const Eigen::Ref<const Eigen::VectorXd>& x, int component,
                         const FixedVertex& fixed = {});

}  // namespace diskmap
