#include "param/free_border.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include <Eigen/SparseCore>

#include "mesh/navigation.h"

namespace diskmap {
namespace {

// The vertex of the longest loop farthest in 3D from p (the first on a tie).
Vertex* farthestOnLoop(const BoundaryLoop& loop, const Vertex* p) {
    Vertex* best = nullptr;
    double bestDistance = -1.0;
    for (const Halfedge* h : loop.halfedges) {
        const double d = (target(h)->point - p->point).norm();
        if (d > bestDistance) {
            bestDistance = d;
            best = target(h);
        }
    }
    return best;
}

// Marks every vertex with a path of edges to the longest loop by Vertex::index
// 0, every other one by -1.
void markJoined(Mesh& mesh, const BoundaryLoop& loop) {
    for (Vertex* v : mesh.vertices) v->index = -1;
    std::vector<Vertex*> pending;
    for (const Halfedge* h : loop.halfedges) {
        if (target(h)->index == 0) continue;
        target(h)->index = 0;
        pending.push_back(target(h));
    }
    while (!pending.empty()) {
        Vertex* v = pending.back();
        pending.pop_back();
        for (VertexNeighbourIterator it(v); !it.finished(); it.advance()) {
            Vertex* w = it.neighbour();
            if (w->index == 0) continue;
            w->index = 0;
            pending.push_back(w);
        }
    }
}

}  // namespace

void FreeBorderSystem::setSolution(const Eigen::MatrixXd& x) {
    assert(x.rows() == 2 * static_cast<Eigen::Index>(solved) && x.cols() == 1);
    Vector2 low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    Vector2 high{-low.u, -low.v};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] == -1) continue;
        if (rows[k] >= 0) uv[k] = {x(rows[k], 0), x(rows[k] + solved, 0)};
        low = {std::min(low.u, uv[k].u), std::min(low.v, uv[k].v)};
        high = {std::max(high.u, uv[k].u), std::max(high.v, uv[k].v)};
    }
    const double side = std::max(high.u - low.u, high.v - low.v);
    if (!(side > 0.0)) return;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] == -1) continue;
        uv[k] = {(uv[k].u - low.u) / side, (uv[k].v - low.v) / side};
    }
}

FreeBorderSystem detachFreeBorderSystem(HarmonicParameterizer& parameterizer) {
    Mesh& mesh = *parameterizer.mesh;
    const BoundaryLoop& loop = *parameterizer.boundaryLoops.loops.front();
    Vertex* first = farthestOnLoop(loop, target(loop.halfedges.back()));
    Vertex* second = farthestOnLoop(loop, first);
    first->uv = {0.0, 0.0};
    second->uv = {(second->point - first->point).norm(), 0.0};

    // Rows in Mesh::vertices order; a pinned vertex is marked -2.
    markJoined(mesh, loop);
    first->index = second->index = -2;
    FreeBorderSystem detached;
    detached.rows.reserve(mesh.vertices.size());
    detached.uv.reserve(mesh.vertices.size());
    for (Vertex* v : mesh.vertices) {
        if (v->index == 0) {
            v->index = detached.solved++;
            detached.rowIds.push_back(v->id);
        }
        detached.rows.push_back(v->index);
        detached.uv.push_back(v->uv);
    }
    const int n = detached.solved;
    detached.rowIds.resize(2 * static_cast<std::size_t>(n));
    std::copy_n(detached.rowIds.begin(), n, detached.rowIds.begin() + n);

    // The entries of Q in its lower triangle, and the right-hand side of the
    // pinned neighbours: row i of the u block gets w u_j + S(i, j) v_j, of
    // the v block w v_j - S(i, j) u_j.
    std::vector<Eigen::Triplet<double>> entries;
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(2 * static_cast<Eigen::Index>(n));
    const auto couple = [&](const Vertex* a, const Vertex* b, double w, double s) {
        // The terms of row a for its neighbour b: L(a, b) = -w, S(a, b) = s.
        if (a->index < 0) return;
        const int i = a->index;
        if (b->index >= 0) {
            const int j = b->index;
            if (i >= j && w != 0.0) {
                entries.emplace_back(i, j, -w);
                entries.emplace_back(i + n, j + n, -w);
            }
            if (s != 0.0) entries.emplace_back(i + n, j, s);
        } else if (b->index == -2) {
            rhs(i) += w * b->uv.u + s * b->uv.v;
            rhs(i + n) += w * b->uv.v - s * b->uv.u;
        }
    };
    for (const Edge* e : mesh.edges) {
        const Halfedge* h = e->halfedges[0];
        Vertex* a = source(h);
        Vertex* b = target(h);
        const double w = e->weight;
        // A boundary edge runs from source to target along the map's border.
        const double s = e->halfedges[1] == nullptr ? 1.0 : 0.0;
        couple(a, b, w, s);
        couple(b, a, w, -s);
        for (const Vertex* v : {a, b}) {
            if (v->index >= 0) {
                entries.emplace_back(v->index, v->index, w);
                entries.emplace_back(v->index + n, v->index + n, w);
            }
        }
    }
    Eigen::SparseMatrix<double>& a = detached.system.interior;
    a.resize(2 * n, 2 * n);
    a.setFromTriplets(entries.begin(), entries.end());
    a.makeCompressed();
    detached.rhs = rhs;
    return detached;
}

}  // namespace diskmap
