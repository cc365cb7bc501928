// The uv of a map at each face corner: its vertex's Vertex::uv, or on a seam,
// where one vertex has a uv per side, the corner's own. Every measure of a
// map reads a corner's uv through CornerUvs::at.
#pragma once

#include <cstddef>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/mesh.h"

namespace diskmap {

// Whether two uv are the same numbers exactly.
inline bool sameUv(const Vector2& a, const Vector2& b) { return a.u == b.u && a.v == b.v; }

class CornerUvs {
public:
    // No corner of its own: every corner takes its vertex's uv.
    CornerUvs() = default;

    // Gives the corner (the halfedge whose target is the corner, in its face)
    // the uv uv instead of its vertex's; a corner given twice keeps the
    // last. Corners keep the order they were first given in.
    void set(Halfedge* corner, const Vector2& uv);

    // The uv of h's face at h's target: the corner's own, or its vertex's.
    const Vector2& at(const Halfedge* h) const {
        if (index_.empty()) return h->vertex->uv;
        const auto found = index_.find(h);
        return found == index_.end() ? h->vertex->uv : own_[found->second].second;
    }

    // The corners with a uv of their own, in the order they were given.
    std::span<const std::pair<Halfedge*, Vector2>> own() const { return own_; }
    bool empty() const { return own_.empty(); }

private:
    std::vector<std::pair<Halfedge*, Vector2>> own_;
    std::unordered_map<const Halfedge*, std::size_t> index_;
};

// The table without corners of their own, for measures of a map whose uv
// are the vertices' alone.
const CornerUvs& vertexUvsOnly();

// Whether e is a seam: an edge of two faces whose sides have different uv
// (by CornerUvs::at) at one end or both.
bool isSeam(const Edge* e, const CornerUvs& uvs);

// A map's seams (isSeam): how many and their total 3D length.
struct SeamSummary {
    std::size_t edges = 0;
    double length = 0.0;
};
SeamSummary summariseSeams(const Mesh& mesh, const CornerUvs& uvs);

}  // namespace diskmap
