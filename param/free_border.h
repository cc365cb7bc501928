// The free border: a least-squares conformal map, which places the border
// where the mesh's own shape puts it instead of on a given curve.
//
// It minimises the conformal energy of the map, the Dirichlet energy of u and
// of v less the map's signed area (zero exactly where each triangle keeps its
// shape up to a similarity), over every vertex joined to the longest loop by
// a path of edges, two of them pinned. With the cotangent weights (Edge::weight
// = cot a + cot b), four times the energy is x^T Q x for x = (u, v):
//   Q = [ L  -S ]     L: the cotangent Laplacian, L(i, i) = sum of w(i, j),
//       [ S   L ]        L(i, j) = -w(i, j);
//                     S(i, j) = +1, S(j, i) = -1 for every boundary halfedge
//                        from i to j (the map's area is u^T S v / 2).
// The rows of the vertices that are not pinned, A = Q there, lower triangle
// stored, is symmetric positive definite on a disk, and solved by the sparse
// Cholesky factorisation for the one right-hand side -Q(free, pinned) x_pinned.
#pragma once

#include <vector>

#include <Eigen/Core>

#include "param/harmonic_parameterizer.h"
#include "param/harmonic_system.h"

namespace diskmap {

// The system of the free border detached from its mesh, as DetachedSystem is
// for a fixed border: row r of A is the u of the vertex of rowIds[r] for r <
// solved, its v for r >= solved (the same vertex as row r - solved).
struct FreeBorderSystem {
    HarmonicMatrices system;  // A (lower triangle) in interior; boundary empty
    Eigen::MatrixXd rhs;      // one column
    std::vector<int> rows;    // per vertex in Mesh::vertices order: its u row; -1 when not solved
    std::vector<int> rowIds;  // per row of A: the id of its vertex
    std::vector<Vector2> uv;  // per vertex in Mesh::vertices order: the pinned ones' and the
                              // others' as they were, then the solution's
    int solved = 0;           // vertices solved for

    Eigen::MatrixXd rightHandSides() const { return rhs; }
    // Sets the uv of every solved vertex from x (the rows of A, one column)
    // and scales the map into the unit square keeping its aspect: the
    // solved and pinned vertices' bounding box is moved to (0, 0) and scaled
    // by one factor so that its longer side is 1.
    void setSolution(const Eigen::MatrixXd& x);
};

// The free border's system of a parameterizer whose refusal() is empty (edge
// lengths and cotangent weights computed), the pins placed: two vertices of
// the longest loop far apart, the one farthest in 3D from the loop's first
// vertex at (0, 0), the loop vertex farthest from it at (d, 0), d their
// distance (so the map keeps about the mesh's scale until it is scaled into
// the square). Vertices with no path of edges to the longest loop keep
// their uv, unsolved. Vertex::index is renumbered; nothing else of the mesh
// changes, and nothing of the result refers to it.
FreeBorderSystem detachFreeBorderSystem(HarmonicParameterizer& parameterizer);

// The uv go into the mesh through storeDetachedUv (param/detached_system.h).

}  // namespace diskmap
