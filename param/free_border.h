// The free border: a conformal map that places the border where the mesh's
// own shape puts it instead of on a given curve.
//
// On a mesh whose vertices joined to the longest loop have no other loop (a
// disk), the map is the conformal one of least area distortion: its log
// scale factor u (the map multiplies lengths near a vertex by exp(u)) is 0
// on the border and takes the curvature out of the interior. With the
// cotangent Laplacian L (weights (cot a + cot b) / 2) and the angle defect
// K(i) = 2 pi - (the corner angles at i) of every interior vertex, a flat
// metric e^(2u) g needs K + L u = 0 there, so u solves L u = -K, u = 0 on
// the loop. The same equation gives each loop vertex its turning angle in
// the plane: k(i) + (L u)(i), k(i) = pi - (its corner angles); they add up
// to 2 pi (Gauss-Bonnet). The border is the polygon of those turning angles
// whose edges keep their 3D lengths (exp((u_i + u_j) / 2) = 1), the lengths
// corrected by the least change sum (l - l3D)^2 / l3D that closes it; the
// interior is its harmonic extension, the cotangent system of a fixed border
// with that border. Both solves share one factorisation of A = 2 L (the
// interior block of the cotangent system: Edge::weight is cot a + cot b).
//
// On any other mesh it is the least-squares conformal map: it minimises the
// conformal energy, the Dirichlet energy of u and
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

#include <cstddef>
#include <ostream>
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

// The free border of a disk detached from its mesh. Rows of A are the
// interior vertices joined to the longest loop; columns of B the loop's
// vertices in loop order (vertex k the target of the loop's halfedge k in
// walking order).
struct ConformalBorderSystem {
    HarmonicMatrices system;          // A (lower triangle) and B of the cotangent weights
    Eigen::VectorXd defects;          // per row of A: the angle defect K of its vertex
    std::vector<double> turning;      // per loop vertex: k, pi less its corner angles
    std::vector<double> lengths;      // per loop vertex: the 3D length of the loop's edge to the next
    Eigen::MatrixXd fixedValues;      // per loop vertex: its uv (columns u, v) once placeBorder ran
    std::vector<int> rows;            // per vertex in Mesh::vertices order: its row of A; -2 - k for
                                      // loop vertex k; -1 when not joined to the loop (kept)
    std::vector<int> rowIds;          // per row of A: the id of its vertex
    std::vector<Vector2> uv;          // per vertex in Mesh::vertices order: as they were, then the map's
    std::size_t borderCrossings = 0;  // pairs of border edges that meet other than at a shared end

    // -2 K, one column: the right-hand side of A u = -2 K, the log scale
    // factor's system.
    Eigen::MatrixXd scaleFactorRightHandSide() const;
    // Places the border from the log scale factor u (one column, a value per
    // row of A): each loop vertex's turning angle k - (B^T u) / 2, the
    // polygon of those angles and the closed lengths, its first vertex at
    // (0, 0) and its first edge along +u; counts borderCrossings.
    void placeBorder(const Eigen::MatrixXd& logScale);
    // B times the border's uv, one column per coordinate.
    Eigen::MatrixXd rightHandSides() const;
    // Sets the uv of every row's vertex from x (one row per row of A, columns
    // u and v) and of every loop vertex from the border, and scales them into
    // the unit square as FreeBorderSystem::setSolution does.
    void setSolution(const Eigen::MatrixXd& x);
};

// The disk's system of a parameterizer whose refusal() is empty and whose
// longest loop is the only one joined to its vertices (findOtherBoundaries
// finds no other loop). Vertex::index is renumbered; nothing else of the
// mesh changes, and nothing of the result refers to it.
ConformalBorderSystem detachConformalBorderSystem(HarmonicParameterizer& parameterizer);

// The warning of a free border that crosses itself, on out, when crossings
// (ConformalBorderSystem::borderCrossings) is not 0:
//   "warning: the free border crosses itself (<n> pairs of its edges meet);
//    the map overlaps itself there"
void warnAboutBorderCrossings(std::size_t crossings, std::ostream& out);

// Pairs of segments of a closed polygon (point k to point k + 1, the last
// to the first) that meet other than where two neighbours share their end:
// 0 for a simple polygon.
std::size_t countPolygonCrossings(const std::vector<Vector2>& points);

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
