#include "param/square_boundary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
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

// The loop walked from one of its vertices: ring[k] arrives at walk vertex
// k + 1, the last one at the start, vertex 0; arc[k] is the length from the
// start to vertex k, total the loop's.
struct Walk {
    std::vector<const Halfedge*> ring;
    std::vector<Vertex*> vertices;
    std::vector<double> arc;
    double total = 0.0;
};

// The walk whose vertex 0 is the target of ring[last], ring turned to start
// after it.
Walk walkAfter(std::vector<const Halfedge*> ring, std::size_t last) {
    Walk walk;
    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>((last + 1) % ring.size()),
                ring.end());
    walk.ring = std::move(ring);
    walk.vertices.reserve(walk.ring.size());
    walk.arc.reserve(walk.ring.size());
    walk.vertices.push_back(target(walk.ring.back()));
    walk.arc.push_back(0.0);
    double s = 0.0;
    for (std::size_t k = 0; k < walk.ring.size(); ++k) {
        s = s + walk.ring[k]->edge->length;
        if (k + 1 == walk.ring.size()) break;
        walk.vertices.push_back(target(walk.ring[k]));
        walk.arc.push_back(s);
    }
    walk.total = s;
    return walk;
}

// corner[k]: the walk index of corner k; corner[4] = n closes the loop.
using Corners = std::array<std::size_t, 5>;

// The corners at the vertices nearest to a quarter, a half and three
// quarters of the loop's length from vertex 0, the first corner.
Corners quarterCorners(const Walk& walk) {
    const std::size_t n = walk.vertices.size();
    Corners corner{0, 0, 0, 0, n};
    for (std::size_t k = 1; k < 4; ++k) {
        const double wanted = walk.total * static_cast<double>(k) / 4.0;
        std::size_t best = corner[k - 1] + 1;
        const std::size_t last = n - (4 - k);
        for (std::size_t i = best + 1; i <= last; ++i)
            if (std::fabs(walk.arc[i] - wanted) < std::fabs(walk.arc[best] - wanted)) best = i;
        corner[k] = best;
    }
    return corner;
}

// An interior edge between walk vertices i < j that are not neighbours on
// the loop.
struct Chord {
    std::size_t i;
    std::size_t j;
    const Edge* edge;
};

// Every chord of the walk, each once: an edge is listed by its owner only.
std::vector<Chord> chordsOf(const Walk& walk) {
    std::unordered_map<const Vertex*, std::size_t> index;
    const std::size_t n = walk.vertices.size();
    for (std::size_t k = 0; k < n; ++k) index.emplace(walk.vertices[k], k);
    std::vector<Chord> chords;
    for (const Vertex* v : walk.vertices) {
        for (const Edge* e : v->edges) {
            const Halfedge* h = e->halfedges[0];
            if (e->halfedges[1] == nullptr || h == nullptr) continue;
            const auto a = index.find(target(h)), b = index.find(source(h));
            if (a == index.end() || b == index.end()) continue;
            const std::size_t i = std::min(a->second, b->second), j = std::max(a->second, b->second);
            if (j - i == 1 || j - i == n - 1) continue;
            chords.push_back({i, j, e});
        }
    }
    return chords;
}

// Whether the corners part the chord's ends: one corner lies strictly
// inside each of the loop's two arcs between them.
bool parted(const Chord& chord, const Corners& corner) {
    bool inside = false, outside = false;
    for (std::size_t k = 0; k < 4; ++k) {
        inside = inside || (corner[k] > chord.i && corner[k] < chord.j);
        outside = outside || corner[k] < chord.i || corner[k] > chord.j;
    }
    return inside && outside;
}

// The corners that part the chords, as placeSquareBoundary describes them,
// sorted by walk index.
Corners partingCorners(const Walk& walk, const std::vector<Chord>& chords) {
    const std::size_t n = walk.vertices.size();
    // Each chord's shorter arc, open: the vertices start + 1 .. start + span - 1
    // (modulo n).
    struct Arc {
        std::size_t start;
        std::size_t span;
    };
    std::vector<Arc> arcs;
    arcs.reserve(chords.size());
    std::vector<int> depth(n + 1, 0);  // how many arcs hold each vertex, as differences
    for (const Chord& c : chords) {
        const Arc arc = c.j - c.i <= n - (c.j - c.i) ? Arc{c.i, c.j - c.i} : Arc{c.j, n - (c.j - c.i)};
        arcs.push_back(arc);
        const std::size_t first = (arc.start + 1) % n, end = first + arc.span - 1;
        ++depth[first];
        --depth[std::min(end, n)];
        if (end > n) {
            ++depth[0];
            --depth[end - n];
        }
    }
    // Counted from a vertex inside no arc, no arc wraps.
    std::size_t cut = 0;
    for (int held = 0; cut < n; ++cut) {
        held += depth[cut];
        if (held == 0) break;
    }
    if (cut == n) cut = 0;
    for (Arc& arc : arcs) arc.start = (arc.start + n - cut) % n;
    std::sort(arcs.begin(), arcs.end(), [](const Arc& a, const Arc& b) {
        return a.start + a.span < b.start + b.span ||
               (a.start + a.span == b.start + b.span && a.start > b.start);
    });
    // The fewest vertices inside every arc, the last vertex of the arc that
    // ends first; each with the most vertices of an arc it is the first for.
    std::vector<std::size_t> points;
    for (const Arc& arc : arcs) {
        if (!points.empty() && points.back() > arc.start) continue;
        points.push_back(arc.start + arc.span - 1);
    }
    std::vector<std::size_t> held(points.size(), 0);
    for (const Arc& arc : arcs) {
        const auto p = std::upper_bound(points.begin(), points.end(), arc.start) - points.begin();
        held[static_cast<std::size_t>(p)] = std::max(held[static_cast<std::size_t>(p)], arc.span - 1);
    }
    std::vector<std::size_t> kept(points.size());
    for (std::size_t k = 0; k < kept.size(); ++k) kept[k] = k;
    std::stable_sort(kept.begin(), kept.end(),
                     [&](std::size_t a, std::size_t b) { return held[a] > held[b]; });
    kept.resize(std::min<std::size_t>(kept.size(), 4));
    std::vector<std::size_t> chosen;
    for (std::size_t k : kept) chosen.push_back((points[k] + cut) % n);
    std::sort(chosen.begin(), chosen.end());

    // The sides left to fill: the longest split at its middle vertex.
    while (chosen.size() < 4) {
        std::size_t bestFrom = 0;
        double bestLength = -1.0;
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            const std::size_t from = chosen[k], to = k + 1 < chosen.size() ? chosen[k + 1] : chosen[0] + n;
            const double length = (to < n ? walk.arc[to] : walk.arc[to - n] + walk.total) - walk.arc[from];
            if (to - from >= 2 && length > bestLength) {
                bestLength = length;
                bestFrom = k;
            }
        }
        const std::size_t from = chosen[bestFrom];
        const std::size_t to = bestFrom + 1 < chosen.size() ? chosen[bestFrom + 1] : chosen[0] + n;
        const auto along = [&](std::size_t i) { return i < n ? walk.arc[i] : walk.arc[i - n] + walk.total; };
        const double middle = walk.arc[from] + bestLength / 2.0;
        std::size_t best = from + 1;
        for (std::size_t i = from + 2; i < to; ++i)
            if (std::fabs(along(i) - middle) < std::fabs(along(best) - middle)) best = i;
        chosen.push_back(best % n);
        std::sort(chosen.begin(), chosen.end());
    }
    return {chosen[0], chosen[1], chosen[2], chosen[3], n};
}

// The faces cut off by the chords that the corners do not part: each such
// chord's part on the side of its arc without a corner, whose loop edges
// run along that arc and which reaches the rest only through the chord. A
// chord whose part reaches the loop elsewhere (a mesh that is no disk) cuts
// nothing off.
std::size_t flattenedFaces(const Walk& walk, std::vector<Chord> chords, const Corners& corner) {
    const std::size_t n = walk.vertices.size();
    std::unordered_map<const Vertex*, std::size_t> index;
    for (std::size_t k = 0; k < n; ++k) index.emplace(walk.vertices[k], k);
    // Whether the arc without a corner is the one from i to j, and how many
    // vertices that arc spans.
    const auto insideArc = [&](const Chord& c) {
        return std::none_of(corner.begin(), corner.begin() + 4,
                            [&](std::size_t k) { return k > c.i && k < c.j; });
    };
    const auto flatSpan = [&](const Chord& c) { return insideArc(c) ? c.j - c.i : n - (c.j - c.i); };
    // The part of the longer arc first, so that the parts inside it are found in it.
    std::erase_if(chords, [&](const Chord& c) { return parted(c, corner); });
    std::stable_sort(chords.begin(), chords.end(),
                     [&](const Chord& a, const Chord& b) { return flatSpan(a) > flatSpan(b); });
    std::unordered_set<const Face*> flat;
    for (const Chord& c : chords) {
        const bool inside = insideArc(c);
        // The loop runs along its faces, so the part beside the arc from a
        // to b holds the chord's halfedge from b to a.
        const Vertex* a = walk.vertices[inside ? c.i : c.j];
        const Vertex* b = walk.vertices[inside ? c.j : c.i];
        const Halfedge* h = c.edge->halfedges[0];
        if (target(h) != a) h = c.edge->halfedges[1];
        if (target(h) != a || source(h) != b || flat.contains(h->face)) continue;
        const auto onArc = [&](std::size_t k) {
            return inside ? k >= c.i && k <= c.j : k <= c.i || k >= c.j;
        };
        std::unordered_set<const Face*> part{h->face};
        std::vector<const Face*> pending{h->face};
        bool closed = true;
        while (closed && !pending.empty()) {
            const Face* f = pending.back();
            pending.pop_back();
            for (const Halfedge* g : faceHalfedges(f)) {
                const auto k = index.find(target(g));
                if (k != index.end() && !onArc(k->second)) closed = false;
                const Halfedge* across = twin(g);
                if (g->edge == c.edge || across == nullptr || across->face == nullptr) continue;
                if (part.insert(across->face).second) pending.push_back(across->face);
            }
        }
        if (closed) flat.insert(part.begin(), part.end());
    }
    return flat.size();
}

}  // namespace

SquarePlacement placeSquareBoundary(const BoundaryLoop& loop) {
    // The walk from the sharpest vertex.
    const std::unordered_map<const Vertex*, double> corners = cornerSums(*loop.mesh);
    std::vector<const Halfedge*> ring(loop.halfedges.begin(), loop.halfedges.end());
    std::size_t sharpest = ring.size() - 1;
    for (std::size_t k = 0; k < ring.size(); ++k)
        if (corners.at(target(ring[k])) < corners.at(target(ring[sharpest]))) sharpest = k;
    Walk walk = walkAfter(std::move(ring), sharpest);
    const std::size_t n = walk.vertices.size();
    if (n < 4) {
        return {"the boundary loop has " + std::to_string(n) +
                " vertices; a square border needs at least 4 (one per corner)"};
    }
    Corners corner = quarterCorners(walk);
    std::vector<Chord> chords = chordsOf(walk);
    if (!std::all_of(chords.begin(), chords.end(), [&](const Chord& c) { return parted(c, corner); })) {
        corner = partingCorners(walk, chords);
        if (corner[0] != 0) {
            // The walk from the first corner; the chords and corners follow it.
            const std::size_t shift = corner[0];
            walk = walkAfter(std::move(walk.ring), shift - 1);
            for (std::size_t k = 0; k < 4; ++k) corner[k] -= shift;
            chords = chordsOf(walk);
        }
    }
    SquarePlacement placement;
    placement.flattenedFaces = flattenedFaces(walk, std::move(chords), corner);
    for (int k = 0; k < 4; ++k) {
        const std::size_t from = corner[static_cast<std::size_t>(k)];
        const std::size_t to = corner[static_cast<std::size_t>(k) + 1];
        const double start = walk.arc[from], end = to == n ? walk.total : walk.arc[to];
        walk.vertices[from]->uv = onSide(k, 0.0);
        for (std::size_t i = from + 1; i < to; ++i) {
            const double t = end > start ? (walk.arc[i] - start) / (end - start) : 0.0;
            walk.vertices[i]->uv = onSide(k, t);
        }
    }
    return placement;
}

void warnAboutFlattenedFaces(std::size_t flattenedFaces, std::ostream& out) {
    if (flattenedFaces == 0) return;
    out << "warning: the square border flattens " << flattenedFaces
        << (flattenedFaces == 1 ? " face" : " faces")
        << " (an interior edge joins two vertices of one side in more places than four corners can part)\n";
    out.flush();
}

}  // namespace diskmap
