// A harmonic system detached from its mesh: the matrices, the fixed values
// and where each vertex's uv comes from, so that the mesh can be destroyed
// before the factorisation and the map written from this alone.
#pragma once

#include <vector>

#include <Eigen/Core>

#include "mesh/mesh.h"
#include "param/harmonic_system.h"

namespace diskmap {

struct DetachedSystem {
    HarmonicMatrices system;  // A (the part stored, below) and B
    StoredPart part = StoredPart::lowerTriangle;
    Eigen::MatrixXd fixedValues;  // b: one row per fixed vertex (its Vertex::index); columns u, v
    std::vector<int> rows;        // per vertex in Mesh::vertices order: its row of A; -1 when fixed
    std::vector<int> rowIds;      // per row of A: the id of its vertex
    std::vector<Vector2> uv;      // per vertex in Mesh::vertices order: the fixed ones' as placed,
                                  // the others' once solved (as they were until then)

    // B b, one column per coordinate (u, then v), as boundaryRightHandSides
    // computes it.
    Eigen::MatrixXd rightHandSides() const;
    // Sets the uv of every vertex that is not fixed from x, one row per row
    // of A and one column per coordinate.
    void setSolution(const Eigen::MatrixXd& x);
};

// The system buildHarmonicMatrices builds of a finished, numbered, weighted
// mesh with this walk, with the fixed vertices' uv (placed by the caller),
// every vertex's row and the ids of the rows' vertices. The mesh is not
// changed; nothing of the result refers to it.
DetachedSystem detachHarmonicSystem(Mesh& mesh, int unknownCount, int fixedCount, StoredPart part,
                                    const SystemWalk& walk = {});

// Writes detached uv, one per vertex in Mesh::vertices order (a detached
// system's uv), into the vertices of the mesh it was detached from
// (unchanged since).
void storeDetachedUv(const std::vector<Vector2>& uv, Mesh& mesh);

}  // namespace diskmap
