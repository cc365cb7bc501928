/*
 * Copies out of a mesh what a solve needs, then works from the copy alone. detachHarmonicSystem
 * fills the matrices and per-vertex arrays, setSolution overwrites the solved uv, and
 * storeDetachedUv writes them back by position, so Mesh::vertices must keep its order meanwhile.
 */
#include "param/detached_system.h"

#include <cassert>

namespace diskmap {

Eigen::MatrixXd DetachedSystem::rightHandSides() const { return boundaryRightHandSides(system, fixedValues); }

void DetachedSystem::setSolution(const Eigen::MatrixXd& x) {
    assert(x.rows() == static_cast<Eigen::Index>(rowIds.size()) && x.cols() == 2);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Fixed vertices have no row in x and keep their placed uv.
        if (rows[k] < 0) continue;
        uv[k] = {x(rows[k], 0), x(rows[k], 1)};
    }
}

DetachedSystem detachHarmonicSystem(Mesh& mesh, int unknownCount, int fixedCount, StoredPart part,
                                    const SystemWalk& walk) {
    DetachedSystem detached;
    detached.system = buildHarmonicMatrices(mesh, unknownCount, fixedCount, part, walk);
    detached.part = part;
    // One walk gives the fixed values (as fixedUv would), the rows and the uv.
    detached.fixedValues.resize(fixedCount, 2);
    detached.rows.reserve(mesh.vertices.size());
    detached.uv.reserve(mesh.vertices.size());
    detached.rowIds.resize(static_cast<std::size_t>(unknownCount));
    for (const Vertex* v : mesh.vertices) {
        const bool fixed = isFixed(walk.fixed, v);
        // Fixed and unknown vertices are numbered separately, each from 0: a fixed vertex with
        // index 3 gets -1 here and fills row 3 of fixedValues, while an unknown one with index 3
        // owns row 3 of A.
        detached.rows.push_back(fixed ? -1 : v->index);
        detached.uv.push_back(v->uv);
        if (fixed) {
            assert(v->index >= 0 && v->index < fixedCount);
            detached.fixedValues(v->index, 0) = v->uv.u;
            detached.fixedValues(v->index, 1) = v->uv.v;
        } else {
            detached.rowIds[static_cast<std::size_t>(v->index)] = v->id;
        }
    }
    return detached;
}

void storeDetachedUv(const std::vector<Vector2>& uv, Mesh& mesh) {
    assert(uv.size() == mesh.vertices.size());
    auto next = uv.begin();
    for (Vertex* v : mesh.vertices) v->uv = *next++;
}

}  // namespace diskmap
