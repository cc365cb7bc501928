#include "cut/cut_to_disks.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <queue>
#include <unordered_map>
#include <utility>

namespace diskmap {
namespace {

constexpr std::size_t kNone = kNoVertex;

// Union-find over 0..n-1 whose sets are named by their smallest member, so
// that the names do not depend on the order of the unions.
class MinUnionFind {
public:
    explicit MinUnionFind(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }

    std::size_t find(std::size_t x) {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }

    // Returns false when a and b were in one set already.
    bool unite(std::size_t a, std::size_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return false;
        if (b < a) std::swap(a, b);
        parent_[b] = a;
        return true;
    }

private:
    std::vector<std::size_t> parent_;
};

double distance(const Vector3& a, const Vector3& b) {
    return Vector3{b.x - a.x, b.y - a.y, b.z - a.z}.norm();
}

// Halfedge h = 3t + k runs from corner k of triangle t to corner k + 1.
std::size_t startCorner(std::size_t h) { return h; }
std::size_t endCorner(std::size_t h) { return h - h % 3 + (h % 3 + 1) % 3; }

struct Soup {
    std::vector<std::size_t> cornerPoint;  // after the merge of step 1
    std::vector<bool> kept;
    std::vector<std::size_t> twin;  // per halfedge: the one it is glued to, or kNone (a border)
    std::vector<double> length;     // per halfedge
};

// Steps 1 and 2: the merged points, the triangles kept and the halfedges
// glued in pairs.
Soup glueSoup(std::span<const Vector3> points, std::span<const SoupTriangle> triangles, DiskCut& cut) {
    const std::size_t m = triangles.size();
    MinUnionFind same(points.size());
    for (const SoupTriangle& t : triangles) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t a = t[k];
            const std::size_t b = t[(k + 1) % 3];
            if (distance(points[a], points[b]) == 0.0 && same.unite(a, b)) ++cut.mergedPoints;
        }
    }
    Soup soup;
    soup.cornerPoint.resize(3 * m);
    soup.kept.resize(m);
    soup.length.resize(3 * m);
    for (std::size_t t = 0; t < m; ++t) {
        for (std::size_t k = 0; k < 3; ++k) soup.cornerPoint[3 * t + k] = same.find(triangles[t][k]);
        const std::size_t* c = &soup.cornerPoint[3 * t];
        soup.kept[t] = c[0] != c[1] && c[1] != c[2] && c[2] != c[0];
        if (!soup.kept[t]) ++cut.droppedTriangles;
        for (std::size_t k = 0; k < 3; ++k)
            soup.length[3 * t + k] = distance(points[triangles[t][k]], points[triangles[t][(k + 1) % 3]]);
    }

    // The halfedges of kept triangles, sorted by their unordered end points.
    struct Key {
        std::size_t low, high, halfedge;
        bool forward;
    };
    std::vector<Key> keys;
    keys.reserve(3 * m);
    for (std::size_t h = 0; h < 3 * m; ++h) {
        if (!soup.kept[h / 3]) continue;
        const std::size_t a = soup.cornerPoint[startCorner(h)];
        const std::size_t b = soup.cornerPoint[endCorner(h)];
        keys.push_back({std::min(a, b), std::max(a, b), h, a < b});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
        return std::tie(x.low, x.high, x.halfedge) < std::tie(y.low, y.high, y.halfedge);
    });
    soup.twin.assign(3 * m, kNone);
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && keys[j].low == keys[i].low && keys[j].high == keys[i].high) ++j;
        if (j - i == 2 && keys[i].forward != keys[i + 1].forward) {
            soup.twin[keys[i].halfedge] = keys[i + 1].halfedge;
            soup.twin[keys[i + 1].halfedge] = keys[i].halfedge;
        } else if (j - i > 1) {
            ++cut.nonManifoldEdges;
        }
        i = j;
    }
    return soup;
}

// The corners' vertices: corners of one point joined across the glued
// halfedges for which isCut is false. Returns the vertex of every corner
// (kNone for corners of triangles left out), numbered in corner order.
template <class IsCut>
std::vector<std::size_t> cornerVertices(const Soup& soup, IsCut isCut, std::size_t& vertexCount) {
    const std::size_t corners = soup.cornerPoint.size();
    MinUnionFind fans(corners);
    for (std::size_t h = 0; h < corners; ++h) {
        const std::size_t g = soup.twin[h];
        if (g == kNone || g < h || isCut(h)) continue;
        fans.unite(startCorner(h), endCorner(g));
        fans.unite(endCorner(h), startCorner(g));
    }
    std::vector<std::size_t> vertex(corners, kNone);
    vertexCount = 0;
    for (std::size_t c = 0; c < corners; ++c) {
        if (!soup.kept[c / 3]) continue;
        const std::size_t root = fans.find(c);
        if (vertex[root] == kNone) vertex[root] = vertexCount++;
        vertex[c] = vertex[root];
    }
    return vertex;
}

// The vertices of every kept triangle's corner, a graph of the glued
// halfedges between them that may be cut, for the searches of step 4.
struct VertexGraph {
    std::vector<std::size_t> first;     // per vertex, into halfedges
    std::vector<std::size_t> halfedge;  // glued halfedges leaving the vertex
};

template <class MayCut>
VertexGraph vertexGraph(const Soup& soup, const std::vector<std::size_t>& vertex, std::size_t vertexCount,
                        MayCut mayCut) {
    VertexGraph graph;
    graph.first.assign(vertexCount + 1, 0);
    for (std::size_t h = 0; h < soup.twin.size(); ++h)
        if (soup.twin[h] != kNone && mayCut(h)) ++graph.first[vertex[startCorner(h)] + 1];
    std::partial_sum(graph.first.begin(), graph.first.end(), graph.first.begin());
    graph.halfedge.resize(graph.first.back());
    std::vector<std::size_t> next(graph.first.begin(), graph.first.end() - 1);
    for (std::size_t h = 0; h < soup.twin.size(); ++h)
        if (soup.twin[h] != kNone && mayCut(h)) graph.halfedge[next[vertex[startCorner(h)]]++] = h;
    return graph;
}

// Dijkstra from source over the graph; gives the farthest vertex reached
// and, through arrivedBy, the halfedge of each vertex's shortest path. The
// search touches only the part of source: its arrays are kept from one
// search to the next, and only what the last search reached is reset, so
// that the searches of many small parts cost what the parts hold.
class FarthestSearch {
public:
    explicit FarthestSearch(std::size_t vertexCount)
        : reached_(vertexCount, std::numeric_limits<double>::infinity()), arrivedBy_(vertexCount, kNone) {}

    std::size_t farthestVertex(const Soup& soup, const VertexGraph& graph,
                               const std::vector<std::size_t>& vertex, std::size_t source) {
        for (const std::size_t v : touched_) {
            reached_[v] = std::numeric_limits<double>::infinity();
            arrivedBy_[v] = kNone;
        }
        touched_.clear();
        using Entry = std::pair<double, std::size_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        reached_[source] = 0.0;
        touched_.push_back(source);
        queue.push({0.0, source});
        std::size_t farthest = source;
        while (!queue.empty()) {
            const auto [d, v] = queue.top();
            queue.pop();
            if (d > reached_[v]) continue;
            if (d > reached_[farthest] || (d == reached_[farthest] && v < farthest)) farthest = v;
            for (std::size_t i = graph.first[v]; i < graph.first[v + 1]; ++i) {
                const std::size_t h = graph.halfedge[i];
                const std::size_t w = vertex[endCorner(h)];
                const double dw = d + soup.length[h];
                if (dw < reached_[w]) {
                    if (reached_[w] == std::numeric_limits<double>::infinity()) touched_.push_back(w);
                    reached_[w] = dw;
                    arrivedBy_[w] = h;
                    queue.push({dw, w});
                }
            }
        }
        return farthest;
    }

    // Per vertex, the halfedge it was reached by in the last search.
    const std::vector<std::size_t>& arrivedBy() const { return arrivedBy_; }

private:
    std::vector<double> reached_;
    std::vector<std::size_t> arrivedBy_;
    std::vector<std::size_t> touched_;  // the vertices the last search reached
};

}  // namespace

// Step 3's first part: in every part with more than one border loop, each
// other loop (a hole) is joined to the longest loop (by 3D length) by a
// shortest path of edges that may be cut, growing from the longest loop
// and from every hole and path joined so far, nearest hole first. Returns
// the halfedges of those paths, both sides of each edge.
std::vector<bool> holePaths(const Soup& soup, const std::vector<std::size_t>& partOfTriangle,
                            const std::vector<std::size_t>& sheetVertex, std::size_t vertexCount,
                            const VertexGraph& graph) {
    const std::size_t halfedges = soup.twin.size();
    std::vector<bool> onPath(halfedges, false);
    // The border loops at the vertices of step 2: each vertex's outgoing
    // border halfedge, followed round.
    std::vector<std::size_t> borderOut(vertexCount, kNone);
    for (std::size_t h = 0; h < halfedges; ++h) {
        if (!soup.kept[h / 3] || soup.twin[h] != kNone) continue;
        std::size_t& out = borderOut[sheetVertex[startCorner(h)]];
        if (out == kNone) out = h;
    }
    std::vector<std::size_t> loopOf(vertexCount, kNone);
    std::vector<std::vector<std::size_t>> loopVertices;
    std::vector<double> loopLength;
    std::vector<std::size_t> loopPart;
    for (std::size_t start = 0; start < vertexCount; ++start) {
        if (borderOut[start] == kNone || loopOf[start] != kNone) continue;
        const std::size_t loop = loopVertices.size();
        loopVertices.emplace_back();
        loopLength.push_back(0.0);
        loopPart.push_back(partOfTriangle[borderOut[start] / 3]);
        for (std::size_t v = start; v != kNone && loopOf[v] == kNone;) {
            loopOf[v] = loop;
            loopVertices[loop].push_back(v);
            const std::size_t h = borderOut[v];
            loopLength[loop] += soup.length[h];
            v = sheetVertex[endCorner(h)];
            if (borderOut[v] == kNone) break;
        }
    }
    // The longest loop of every part, and whether any part has a hole.
    std::unordered_map<std::size_t, std::size_t> longest;
    for (std::size_t loop = 0; loop < loopVertices.size(); ++loop) {
        const auto [it, added] = longest.emplace(loopPart[loop], loop);
        if (!added && loopLength[loop] > loopLength[it->second]) it->second = loop;
    }
    if (longest.size() == loopVertices.size()) return onPath;

    std::vector<bool> joined(loopVertices.size(), false);
    std::vector<double> reached(vertexCount, std::numeric_limits<double>::infinity());
    std::vector<std::size_t> arrivedBy(vertexCount, kNone);
    using Entry = std::pair<double, std::size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    const auto addSource = [&](std::size_t v) {
        reached[v] = 0.0;
        arrivedBy[v] = kNone;
        queue.push({0.0, v});
    };
    for (const auto& [part, loop] : longest) {
        joined[loop] = true;
        for (const std::size_t v : loopVertices[loop]) addSource(v);
    }
    while (!queue.empty()) {
        const auto [d, v] = queue.top();
        queue.pop();
        if (d > reached[v]) continue;
        const std::size_t loop = loopOf[v];
        if (loop != kNone && !joined[loop]) {
            // The nearest hole: its path back to what is joined is cut, and
            // the hole and the path grow the sources.
            joined[loop] = true;
            std::vector<std::size_t> path;
            for (std::size_t w = v; arrivedBy[w] != kNone; w = sheetVertex[startCorner(arrivedBy[w])]) {
                const std::size_t h = arrivedBy[w];
                onPath[h] = onPath[soup.twin[h]] = true;
                path.push_back(sheetVertex[startCorner(h)]);
            }
            for (const std::size_t w : path) addSource(w);
            for (const std::size_t w : loopVertices[loop]) addSource(w);
            continue;
        }
        for (std::size_t i = graph.first[v]; i < graph.first[v + 1]; ++i) {
            const std::size_t h = graph.halfedge[i];
            const std::size_t w = sheetVertex[endCorner(h)];
            const double dw = d + soup.length[h];
            if (dw < reached[w]) {
                reached[w] = dw;
                arrivedBy[w] = h;
                queue.push({dw, w});
            }
        }
    }
    return onPath;
}

// Steps 3 and 4 on the soup's glued halfedges, in the parts of
// partOfTriangle (each named by its smallest triangle): the halfedges to
// cut, and the number of parts without a border.
std::vector<bool> cutHalfedges(const Soup& soup, std::span<const std::size_t> groups,
                               const std::vector<std::size_t>& partOfTriangle, std::size_t& closedParts) {
    const std::size_t m = soup.kept.size();
    const std::size_t halfedges = 3 * m;
    closedParts = 0;
    auto insidePolygon = [&](std::size_t h) {
        return !groups.empty() && groups[h / 3] == groups[soup.twin[h] / 3];
    };
    std::size_t vertexCount = 0;
    const std::vector<std::size_t> sheetVertex = cornerVertices(
        soup, [](std::size_t) { return false; }, vertexCount);
    const VertexGraph graph =
        vertexGraph(soup, sheetVertex, vertexCount, [&](std::size_t h) { return !insidePolygon(h); });
    const std::vector<bool> joinsAHole = holePaths(soup, partOfTriangle, sheetVertex, vertexCount, graph);

    // Step 3: a spanning tree of the glued adjacency but the holes' paths,
    // gluing the edges inside a polygon first and then across the longest
    // edges; the glued halfedges off the tree are cut.
    std::vector<std::size_t> glued;
    for (std::size_t h = 0; h < halfedges; ++h)
        if (soup.twin[h] != kNone && h < soup.twin[h]) glued.push_back(h);
    std::sort(glued.begin(), glued.end(), [&](std::size_t a, std::size_t b) {
        const bool insideA = insidePolygon(a);
        if (insideA != insidePolygon(b)) return insideA;
        return soup.length[a] != soup.length[b] ? soup.length[a] > soup.length[b] : a < b;
    });
    MinUnionFind tree(m);
    std::vector<bool> isCut(halfedges, false);
    for (const std::size_t h : glued) {
        if (joinsAHole[h] || !tree.unite(h / 3, soup.twin[h] / 3)) isCut[h] = isCut[soup.twin[h]] = true;
    }
    // Glue back every cut edge with an end of no other cut or border edge,
    // at the vertices of step 2, until none is left; the holes' paths stay.
    std::vector<std::size_t> degree(vertexCount, 0);
    std::vector<std::vector<std::size_t>> cutAt(vertexCount);
    for (std::size_t h = 0; h < halfedges; ++h) {
        if (!soup.kept[h / 3]) continue;
        const bool border = soup.twin[h] == kNone;
        if (!border && !(isCut[h] && h < soup.twin[h])) continue;
        for (const std::size_t v : {sheetVertex[startCorner(h)], sheetVertex[endCorner(h)]}) {
            ++degree[v];
            if (!border) cutAt[v].push_back(h);
        }
    }
    std::vector<std::size_t> loose;
    for (std::size_t v = 0; v < vertexCount; ++v)
        if (degree[v] == 1 && !cutAt[v].empty()) loose.push_back(v);
    while (!loose.empty()) {
        const std::size_t v = loose.back();
        loose.pop_back();
        if (degree[v] != 1) continue;
        for (const std::size_t h : cutAt[v]) {
            if (!isCut[h] || joinsAHole[h]) continue;
            isCut[h] = isCut[soup.twin[h]] = false;
            for (const std::size_t w : {sheetVertex[startCorner(h)], sheetVertex[endCorner(h)]}) {
                if (--degree[w] == 1) loose.push_back(w);
            }
            break;
        }
    }

    // Step 4: the parts with neither a border nor a cut edge left are
    // spheres; each is cut along a shortest path between far vertices.
    std::vector<bool> hasBorder(m, false);
    std::vector<bool> hasCut(m, false);
    for (std::size_t h = 0; h < halfedges; ++h) {
        if (!soup.kept[h / 3]) continue;
        if (soup.twin[h] == kNone) hasBorder[partOfTriangle[h / 3]] = true;
        if (isCut[h]) hasCut[partOfTriangle[h / 3]] = true;
    }
    FarthestSearch search(vertexCount);
    const std::vector<std::size_t>& arrivedBy = search.arrivedBy();
    // The graph of every glued edge, inside polygons too, for a sphere that
    // lies inside one polygon (a polygon whose corners coincide can close
    // on itself once its points are merged): made when first needed.
    std::optional<VertexGraph> everyEdge;
    for (std::size_t t = 0; t < m; ++t) {
        if (!soup.kept[t] || partOfTriangle[t] != t || hasBorder[t]) continue;
        ++closedParts;
        if (hasCut[t]) continue;
        const VertexGraph* paths = &graph;
        std::size_t start = search.farthestVertex(soup, *paths, sheetVertex, sheetVertex[3 * t]);
        if (start == sheetVertex[3 * t]) {
            if (!everyEdge)
                everyEdge = vertexGraph(soup, sheetVertex, vertexCount, [](std::size_t) { return true; });
            paths = &*everyEdge;
            start = search.farthestVertex(soup, *paths, sheetVertex, sheetVertex[3 * t]);
        }
        const std::size_t end = search.farthestVertex(soup, *paths, sheetVertex, start);
        std::size_t steps = 0;
        for (std::size_t v = end; v != start; ++steps) {
            const std::size_t h = arrivedBy[v];
            isCut[h] = isCut[soup.twin[h]] = true;
            v = sheetVertex[startCorner(h)];
        }
        if (steps == 1) {
            // A slit of one edge would leave its two sides on the same two
            // vertices; it goes on by one more edge from its end.
            for (std::size_t i = paths->first[end]; i < paths->first[end + 1]; ++i) {
                const std::size_t h = paths->halfedge[i];
                if (sheetVertex[endCorner(h)] == start) continue;
                isCut[h] = isCut[soup.twin[h]] = true;
                break;
            }
        }
    }

    return isCut;
}

// The border halfedges whose two ends, at the vertices of the glued
// soup, are the ends of another border halfedge in the other direction: a
// mesh of those vertices would join the two, so they are glued (and then cut,
// or not, as any other pair). Returns whether it glued any.
bool glueBordersOfOneEdge(Soup& soup) {
    std::size_t vertexCount = 0;
    const std::vector<std::size_t> vertex = cornerVertices(
        soup, [](std::size_t) { return false; }, vertexCount);
    struct End {
        std::size_t from, to, halfedge;
    };
    std::vector<End> borders;
    for (std::size_t h = 0; h < soup.twin.size(); ++h) {
        if (soup.kept[h / 3] && soup.twin[h] == kNone)
            borders.push_back({vertex[startCorner(h)], vertex[endCorner(h)], h});
    }
    const auto byEnds = [](const End& x, const End& y) {
        return std::tie(x.from, x.to, x.halfedge) < std::tie(y.from, y.to, y.halfedge);
    };
    std::sort(borders.begin(), borders.end(), byEnds);
    bool glued = false;
    for (const End& e : borders) {
        if (soup.twin[e.halfedge] != kNone) continue;
        auto other = std::lower_bound(borders.begin(), borders.end(), End{e.to, e.from, 0}, byEnds);
        for (; other != borders.end() && other->from == e.to && other->to == e.from; ++other) {
            if (soup.twin[other->halfedge] != kNone) continue;
            soup.twin[e.halfedge] = other->halfedge;
            soup.twin[other->halfedge] = e.halfedge;
            glued = true;
            break;
        }
    }
    return glued;
}

DiskCut cutToDisks(std::span<const Vector3> points, std::span<const SoupTriangle> triangles,
                   std::span<const std::size_t> groups) {
    DiskCut cut;
    Soup soup = glueSoup(points, triangles, cut);
    const std::size_t m = triangles.size();
    const std::size_t halfedges = 3 * m;

    // Borders that the vertices would join again are glued, until none is
    // left (a round or two: each joins what an edge of more than two faces
    // had kept apart), then the soup is cut.
    for (int round = 0;; ++round) {
        if (round == 8 || !glueBordersOfOneEdge(soup)) break;
    }
    // The parts: triangles joined by glued edges, each named by its smallest.
    std::vector<std::size_t> partOfTriangle(m);
    {
        MinUnionFind parts(m);
        for (std::size_t h = 0; h < halfedges; ++h)
            if (soup.twin[h] != kNone) parts.unite(h / 3, soup.twin[h] / 3);
        for (std::size_t t = 0; t < m; ++t) partOfTriangle[t] = parts.find(t);
    }
    const std::vector<bool> isCut = cutHalfedges(soup, groups, partOfTriangle, cut.closedParts);

    for (std::size_t h = 0; h < halfedges; ++h) {
        if (isCut[h] && h < soup.twin[h]) {
            ++cut.seamEdges;
            cut.seamLength += soup.length[h];
        }
    }

    // The vertices of the cut, numbered in order of their point and then of
    // their first corner, with their points and parts.
    std::size_t vertexCount = 0;
    const std::vector<std::size_t> cornerOrder = cornerVertices(
        soup, [&](std::size_t h) { return static_cast<bool>(isCut[h]); }, vertexCount);
    std::vector<std::size_t> pointOfVertex(vertexCount, kNone);
    std::vector<std::size_t> triangleOfVertex(vertexCount, kNone);
    for (std::size_t c = 0; c < 3 * m; ++c) {
        const std::size_t v = cornerOrder[c];
        if (v != kNone && pointOfVertex[v] == kNone) {
            pointOfVertex[v] = soup.cornerPoint[c];
            triangleOfVertex[v] = c / 3;
        }
    }
    std::vector<std::size_t> byPoint(vertexCount);
    std::iota(byPoint.begin(), byPoint.end(), 0);
    std::stable_sort(byPoint.begin(), byPoint.end(),
                     [&](std::size_t a, std::size_t b) { return pointOfVertex[a] < pointOfVertex[b]; });
    std::vector<std::size_t> renumbered(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) renumbered[byPoint[i]] = i;

    cut.vertexPoint.resize(vertexCount);
    cut.vertexPart.resize(vertexCount);
    std::vector<std::size_t> partNumber(m, kNone);
    std::vector<std::size_t> firstVertexOfPoint(points.size(), kNone);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        const std::size_t p = pointOfVertex[byPoint[i]];
        cut.vertexPoint[i] = p;
        if (firstVertexOfPoint[p] == kNone)
            firstVertexOfPoint[p] = i;
        else if (firstVertexOfPoint[p] == i - 1)  // the second vertex of the point
            ++cut.splitPoints;
        std::size_t& part = partNumber[partOfTriangle[triangleOfVertex[byPoint[i]]]];
        if (part == kNone) part = cut.parts++;
        cut.vertexPart[i] = part;
    }
    cut.kept = soup.kept;
    cut.corners.resize(m);
    for (std::size_t t = 0; t < m; ++t) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t c = 3 * t + k;
            cut.corners[t][k] =
                soup.kept[t] ? renumbered[cornerOrder[c]] : firstVertexOfPoint[soup.cornerPoint[c]];
        }
    }
    cut.pointVertex.assign(points.size(), kNone);
    for (std::size_t t = 0; t < m; ++t) {
        for (std::size_t k = 0; k < 3; ++k) {
            std::size_t& first = cut.pointVertex[triangles[t][k]];
            if (first == kNone) first = cut.corners[t][k];
        }
    }
    return cut;
}

}  // namespace diskmap
