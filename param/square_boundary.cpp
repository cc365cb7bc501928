#include "param/square_boundary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "mesh/face_ring.h"
#include "mesh/navigation.h"

namespace diskmap {
namespace {

// The point at t in [0, 1] along side k, counter-clockwise from (0, 0).
Vector2 onSide(int k, double t) {
    switch (k) {
        case 0:
            return {t, 0.0};
        case 1:
            return {1.0, t};
        case 2:
            return {1.0 - t, 1.0};
        default:
            return {0.0, 1.0 - t};
    }
}

// The sum of the corner angles of its faces at every boundary vertex: the
// smaller, the sharper the border turns there.
std::unordered_map<const Vertex*, double> cornerSums(const Mesh& mesh) {
    std::unordered_map<const Vertex*, double> sums;
    for (const Face* f : mesh.faces) {
        for (const Halfedge* h : faceHalfedges(f)) {
            if (target(h)->boundary) sums[target(h)] += h->angle;
        }
    }
    return sums;
}

}  // namespace

std::string placeSquareBoundary(const BoundaryLoop& loop) {
    // The loop as a ring of halfedges from the sharpest vertex: ring[k]
    // arrives at walk vertex k + 1, the last one at the start, vertex 0.
    const std::unordered_map<const Vertex*, double> corners = cornerSums(*loop.mesh);
    std::vector<const Halfedge*> ring(loop.halfedges.begin(), loop.halfedges.end());
    std::size_t sharpest = ring.size() - 1;
    for (std::size_t k = 0; k < ring.size(); ++k)
        if (corners.at(target(ring[k])) < corners.at(target(ring[sharpest]))) sharpest = k;
    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>((sharpest + 1) % ring.size()),
                ring.end());

    // Vertex k of the walk and its arc length from the start.
    std::vector<Vertex*> vertices;
    std::vector<double> arc;
    vertices.reserve(ring.size());
    arc.reserve(ring.size());
    vertices.push_back(target(ring.back()));
    arc.push_back(0.0);
    double s = 0.0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        s = s + ring[k]->edge->length;
        if (k + 1 == ring.size()) break;
        vertices.push_back(target(ring[k]));
        arc.push_back(s);
    }
    const double total = s;
    const std::size_t n = vertices.size();
    if (n < 4) {
        return "the boundary loop has " + std::to_string(n) +
               " vertices; a square border needs at least 4 (one per corner)";
    }
    // corner[k]: the walk index of corner k; corner[4] closes the loop.
    std::array<std::size_t, 5> corner{0, 0, 0, 0, n};
    for (std::size_t k = 1; k < 4; ++k) {
        const double wanted = total * static_cast<double>(k) / 4.0;
        std::size_t best = corner[k - 1] + 1;
        const std::size_t last = n - (4 - k);
        for (std::size_t i = best + 1; i <= last; ++i)
            if (std::fabs(arc[i] - wanted) < std::fabs(arc[best] - wanted)) best = i;
        corner[k] = best;
    }
    for (int k = 0; k < 4; ++k) {
        const std::size_t from = corner[static_cast<std::size_t>(k)];
        const std::size_t to = corner[static_cast<std::size_t>(k) + 1];
        const double start = arc[from], end = to == n ? total : arc[to];
        vertices[from]->uv = onSide(k, 0.0);
        for (std::size_t i = from + 1; i < to; ++i) {
            const double t = end > start ? (arc[i] - start) / (end - start) : 0.0;
            vertices[i]->uv = onSide(k, t);
        }
    }
    return {};
}

}  // namespace diskmap
