/*
 * Keeps the uv given to single corners in a vector, with a hash map from halfedge to position, and
 * compares the two sides of an edge at both ends to find seams and total their 3D length.
 */
#include "param/quality/corner_uv.h"

#include "mesh/navigation.h"

namespace diskmap {

void CornerUvs::set(Halfedge* corner, const Vector2& uv) {
    // The size is read before the append, so it is the position a new corner is about to take.
    const auto [found, added] = index_.try_emplace(corner, own_.size());
    if (added)
        own_.emplace_back(corner, uv);
    else
        own_[found->second].second = uv;
}

const CornerUvs& vertexUvsOnly() {
    static const CornerUvs none;
    return none;
}

namespace {}  // namespace

bool isSeam(const Edge* e, const CornerUvs& uvs) {
    const Halfedge* h = e->halfedges[0];
    const Halfedge* g = e->halfedges[1];
    if (uvs.empty() || g == nullptr) return false;
    // h runs from a to b in its face, g from b to a in the other.
    return !sameUv(uvs.at(h->prev), uvs.at(g)) || !sameUv(uvs.at(h), uvs.at(g->prev));
}

SeamSummary summariseSeams(const Mesh& mesh, const CornerUvs& uvs) {
    SeamSummary seams;
    if (uvs.empty()) return seams;
    for (const Edge* e : mesh.edges) {
        if (!isSeam(e, uvs)) continue;
        const Halfedge* h = e->halfedges[0];
        ++seams.edges;
        seams.length += (target(h)->point - source(h)->point).norm();
    }
    return seams;
}

}  // namespace diskmap
