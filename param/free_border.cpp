#include "param/free_border.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <utility>

#include <Eigen/Cholesky>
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

// Moves the bounding box of the uv whose rows are not -1 to (0, 0) and
// scales them by one factor so that its longer side is 1.
void scaleIntoUnitSquare(std::vector<Vector2>& uv, const std::vector<int>& rows) {
    Vector2 low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    Vector2 high{-low.u, -low.v};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] == -1) continue;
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

// The sign of the turn from a to b to c: +1 left, -1 right, 0 on one line.
int turn(const Vector2& a, const Vector2& b, const Vector2& c) {
    const double cross = (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
    return (cross > 0.0) - (cross < 0.0);
}

// Whether the closed segments pq and rs have a point in common.
bool segmentsMeet(const Vector2& p, const Vector2& q, const Vector2& r, const Vector2& s) {
    const int d1 = turn(r, s, p), d2 = turn(r, s, q), d3 = turn(p, q, r), d4 = turn(p, q, s);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    const auto within = [](const Vector2& a, const Vector2& b, const Vector2& c) {
        // c on the line of ab: within its box.
        return std::min(a.u, b.u) <= c.u && c.u <= std::max(a.u, b.u) && std::min(a.v, b.v) <= c.v &&
               c.v <= std::max(a.v, b.v);
    };
    return (d1 == 0 && within(r, s, p)) || (d2 == 0 && within(r, s, q)) || (d3 == 0 && within(p, q, r)) ||
           (d4 == 0 && within(p, q, s));
}

}  // namespace

void FreeBorderSystem::setSolution(const Eigen::MatrixXd& x) {
    assert(x.rows() == 2 * static_cast<Eigen::Index>(solved) && x.cols() == 1);
    for (std::size_t k = 0; k < rows.size(); ++k)
        if (rows[k] >= 0) uv[k] = {x(rows[k], 0), x(rows[k] + solved, 0)};
    scaleIntoUnitSquare(uv, rows);
}

std::size_t countPolygonCrossings(const std::vector<Vector2>& points) {
    const std::size_t n = points.size();
    if (n < 4) return 0;
    // Segments by the least u of their box: a segment meets only those that
    // start (in u) before it ends.
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    const auto end = [&](std::size_t k) { return points[(k + 1) % n]; };
    const auto low = [&](std::size_t k) { return std::min(points[k].u, end(k).u); };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return low(a) < low(b); });
    std::size_t crossings = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = order[i];
        const double high = std::max(points[a].u, end(a).u);
        for (std::size_t j = i + 1; j < n && low(order[j]) <= high; ++j) {
            const std::size_t b = order[j];
            const std::size_t gap = a > b ? a - b : b - a;
            if (gap == 1 || gap == n - 1) continue;  // neighbours share an end
            if (segmentsMeet(points[a], end(a), points[b], end(b))) ++crossings;
        }
    }
    return crossings;
}

void warnAboutBorderCrossings(std::size_t crossings, std::ostream& out) {
    if (crossings == 0) return;
    out << "warning: the free border crosses itself (" << crossings << (crossings == 1 ? " pair" : " pairs")
        << " of its edges meet); the map overlaps itself there\n";
    out.flush();
}

Eigen::MatrixXd ConformalBorderSystem::scaleFactorRightHandSide() const { return -2.0 * defects; }

void ConformalBorderSystem::placeBorder(const Eigen::MatrixXd& logScale) {
    const std::size_t m = turning.size();
    // The turning angles of the flat border, k + L u = k - (B^T u) / 2 (u is
    // 0 on the loop), and the direction of each edge: edge k leaves loop
    // vertex k, after its turn.
    const Eigen::VectorXd flux = system.boundary.transpose() * logScale.col(0);
    std::vector<double> cosines(m), sines(m);
    double direction = 0.0;
    Eigen::Matrix2d normal = Eigen::Matrix2d::Zero();
    Eigen::Vector2d gap = Eigen::Vector2d::Zero();
    for (std::size_t k = 0; k < m; ++k) {
        if (k > 0) direction += turning[k] - 0.5 * flux(static_cast<Eigen::Index>(k));
        cosines[k] = std::cos(direction);
        sines[k] = std::sin(direction);
        const Eigen::Vector2d t(cosines[k], sines[k]);
        normal += lengths[k] * t * t.transpose();
        gap += lengths[k] * t;
    }
    // The least change of the lengths, weighted by 1 / length, that closes
    // the polygon: l = l3D (1 - t . lambda) with sum l t = 0.
    const Eigen::Vector2d lambda = normal.ldlt().solve(gap);
    fixedValues.resize(static_cast<Eigen::Index>(m), 2);
    std::vector<Vector2> points(m);
    Vector2 at{0.0, 0.0};
    for (std::size_t k = 0; k < m; ++k) {
        points[k] = at;
        fixedValues(static_cast<Eigen::Index>(k), 0) = at.u;
        fixedValues(static_cast<Eigen::Index>(k), 1) = at.v;
        const double l = lengths[k] * (1.0 - (cosines[k] * lambda(0) + sines[k] * lambda(1)));
        at = {at.u + l * cosines[k], at.v + l * sines[k]};
    }
    borderCrossings = countPolygonCrossings(points);
}

Eigen::MatrixXd ConformalBorderSystem::rightHandSides() const { return system.boundary * fixedValues; }

void ConformalBorderSystem::setSolution(const Eigen::MatrixXd& x) {
    assert(x.rows() == system.interior.rows() && x.cols() == 2);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int row = rows[k];
        if (row >= 0) uv[k] = {x(row, 0), x(row, 1)};
        if (row <= -2) uv[k] = {fixedValues(-2 - row, 0), fixedValues(-2 - row, 1)};
    }
    scaleIntoUnitSquare(uv, rows);
}

ConformalBorderSystem detachConformalBorderSystem(HarmonicParameterizer& parameterizer) {
    Mesh& mesh = *parameterizer.mesh;
    const BoundaryLoop& loop = *parameterizer.boundaryLoops.loops.front();
    markJoined(mesh, loop);
    ConformalBorderSystem detached;
    // Loop vertex k is the target of the loop's halfedge k; its edge to the
    // next is the halfedge after it.
    int m = 0;
    for (const Halfedge* h : loop.halfedges) target(h)->index = -2 - m++;
    for (auto h = loop.halfedges.begin(); h != loop.halfedges.end(); ++h) {
        const auto next = std::next(h) == loop.halfedges.end() ? loop.halfedges.begin() : std::next(h);
        detached.lengths.push_back((*next)->edge->length);
    }
    int n = 0;
    detached.rows.reserve(mesh.vertices.size());
    detached.uv.reserve(mesh.vertices.size());
    for (Vertex* v : mesh.vertices) {
        if (v->index == 0) {
            v->index = n++;
            detached.rowIds.push_back(v->id);
        }
        detached.rows.push_back(v->index);
        detached.uv.push_back(v->uv);
    }

    // Corner angles summed per vertex in face order.
    Eigen::VectorXd interiorAngles = Eigen::VectorXd::Zero(n);
    std::vector<double> loopAngles(static_cast<std::size_t>(m), 0.0);
    for (const Face* f : mesh.faces) {
        const Halfedge* h = f->halfedge;
        do {
            const int index = target(h)->index;
            if (index >= 0)
                interiorAngles(index) += h->angle;
            else if (index <= -2)
                loopAngles[static_cast<std::size_t>(-2 - index)] += h->angle;
            h = h->next;
        } while (h != f->halfedge);
    }
    detached.defects = Eigen::VectorXd::Constant(n, 2.0 * std::numbers::pi) - interiorAngles;
    detached.turning.reserve(loopAngles.size());
    for (double angles : loopAngles) detached.turning.push_back(std::numbers::pi - angles);

    // A (lower triangle) and B of the cotangent weights, the loop's vertices
    // fixed as columns 0 .. m - 1 in loop order. A vertex not joined to the
    // loop (index -1) is no row and neighbours none.
    for (Vertex* v : mesh.vertices)
        if (v->index <= -2) v->index = -2 - v->index;
    const SystemWalk walk{nullptr, [](const Vertex* v) { return v->boundary || v->index < 0; }};
    detached.system = buildHarmonicMatrices(mesh, n, m, StoredPart::lowerTriangle, walk);
    for (Vertex* v : mesh.vertices)
        if (v->boundary && v->index >= 0) v->index = -2 - v->index;
    return detached;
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
