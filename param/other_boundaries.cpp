/*
 * Counts the vertices on every boundary loop after the first, and the vertices that no chain of
 * edges joins to the first. Each edge merges the sets of its two ends in a union-find; a vertex
 * whose root then differs from that of one vertex on the first loop is unconnected. A separate
 * function words the counts as warnings.
 */
#include "param/other_boundaries.h"

#include <array>
#include <numeric>
#include <utility>
#include <vector>

#include "mesh/navigation.h"

namespace diskmap {
namespace {

// Union-find over every vertex, keyed by Vertex::index with the boundary
// vertices after the interior ones.
class Parts {
public:
    Parts(int interiorCount, int boundaryCount)
        : interiorCount_(interiorCount), parent_(static_cast<std::size_t>(interiorCount + boundaryCount)) {
        std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    }

    // Each step points entry i at its grandparent and moves there, which shortens later searches:
    // on the chain 3 -> 2 -> 1 -> 0, a search from 3 leaves 3 pointing at 1.
    std::size_t find(const Vertex* v) {
        // With 5 interior vertices, boundary vertex 2 takes slot 7 and interior vertex 2 slot 2;
        // without the offset the two would share one.
        std::size_t i = static_cast<std::size_t>(v->boundary ? interiorCount_ + v->index : v->index);
        while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
        return i;
    }

    void join(const Vertex* a, const Vertex* b) { parent_[find(a)] = find(b); }

private:
    int interiorCount_;
    std::vector<std::size_t> parent_;
};

}  // namespace

OtherBoundaries findOtherBoundaries(const HarmonicParameterizer& parameterizer) {
    OtherBoundaries other;
    const auto& loops = parameterizer.boundaryLoops.loops;
    // The search for the root below needs a first loop.
    if (loops.empty()) return other;
    for (std::size_t i = 1; i < loops.size(); ++i) {
        ++other.loops;
        other.loopVertices += loops[i]->halfedges.size();
    }
    Parts parts(parameterizer.interiorCount, parameterizer.boundaryCount);
    // The parts do not depend on the order of the joins: the end points of
    // a batch of edges are read first, each edge on its own, so that their
    // reads of memory overlap, then joined.
    constexpr std::size_t kBatch = 64;
    std::array<std::pair<const Vertex*, const Vertex*>, kBatch> ends;
    const auto& edges = parameterizer.mesh->edges;
    for (auto e = edges.begin(); e != edges.end();) {
        std::size_t n = 0;
        for (; e != edges.end() && n < kBatch; ++e) {
            const Halfedge* h = (*e)->halfedges[0];
            ends[n++] = {source(h), target(h)};
        }
        for (std::size_t k = 0; k < n; ++k) {
            __builtin_prefetch(ends[k].first);
            __builtin_prefetch(&ends[k].first->index);
            __builtin_prefetch(ends[k].second);
            __builtin_prefetch(&ends[k].second->index);
        }
        for (std::size_t k = 0; k < n; ++k) parts.join(ends[k].first, ends[k].second);
    }
    // Read only after the last join, since any join can change a set's root.
    const std::size_t longest = parts.find(target(loops.front()->halfedges.front()));
    for (const Vertex* v : parameterizer.mesh->vertices)
        if (parts.find(v) != longest) ++other.unconnectedVertices;
    return other;
}

void warnAboutOtherBoundaries(const OtherBoundaries& other, std::ostream& out) {
    // A vertex counts in both warnings when its loop lies on a separate part.
    if (other.loops > 0) {
        out << "warning: " << other.loopVertices << " boundary vertices on " << other.loops
            << " other boundary loops are held at (0, 0); the map folds over them\n";
    }
    if (other.unconnectedVertices > 0) {
        out << "warning: " << other.unconnectedVertices
            << " vertices are not connected to the longest boundary loop; split the mesh into its parts and "
               "map "
               "each on its own\n";
    }
    out.flush();
}

}  // namespace diskmap
