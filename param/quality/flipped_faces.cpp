#include "param/quality/flipped_faces.h"

#include <cmath>
#include <unordered_map>

#include "mesh/face_ring.h"
#include "mesh/navigation.h"
#include "param/boundary_loops.h"

namespace diskmap {
namespace {

// The shoelace term of a segment from p to q.
double shoelaceTerm(const Vector2& p, const Vector2& q) { return p.u * q.v - q.u * p.v; }

// Twice the signed uv area enclosed by a loop: the shoelace sum over its
// halfedges, added in walking order, each end's uv that of the halfedge's face.
template <class Halfedges>
double loopUvArea(const Halfedges& loop, const CornerUvs& uvs) {
    double area = 0.0;
    for (const Halfedge* h : loop) area += shoelaceTerm(uvs.at(h->prev), uvs.at(h));
    return area;
}

// The orientation the loop's area gives, or 0 when it encloses no area or
// not a finite one.
int orientationOfLoop(double loopArea) {
    if (loopArea == 0.0 || !std::isfinite(loopArea)) return 0;
    return loopArea > 0.0 ? 1 : -1;
}

// The orientation the sum of all faces' signed uv areas gives, +1 for zero.
int orientationOfTotal(double totalUvArea) { return totalUvArea < 0.0 ? -1 : 1; }

// The orientation the longest loop gives, or 0 to leave it to the total: on a
// map with seams a loop of the mesh need not be the map's border, and where a
// seam crosses it its uv do not close, so its area means nothing.
template <class Halfedges>
int orientationOfLongestLoop(const Halfedges& longestLoop, const CornerUvs& uvs) {
    return uvs.empty() ? orientationOfLoop(loopUvArea(longestLoop, uvs)) : 0;
}

}  // namespace

int mapOrientation(const Mesh& mesh, const std::vector<const Halfedge*>& longestLoop, const CornerUvs& uvs) {
    if (const int byLoop = orientationOfLongestLoop(longestLoop, uvs)) return byLoop;
    double total = 0.0;
    for (const Face* f : mesh.faces) total += signedUvArea(f, uvs);
    return orientationOfTotal(total);
}

namespace {

// One walk of the faces counts the flipped faces of either orientation and
// adds the total that decides it when the loop does not: with orientation
// +1 a face is flipped when its area is not positive, with -1 when it is
// not negative (a NaN area is neither).
class OrientedCounts {
public:
    // The next face, of signed uv area area; noArea tells whether it has
    // no area in 3D, asked only when area is a number.
    template <class NoArea>
    void add(double area, NoArea&& noArea) {
        total_ += area;
        // A face of no area in 3D is never flipped (isFlipped).
        if (!std::isnan(area) && noArea()) return;
        notPositive_ += area <= 0.0 ? 1 : 0;
        notNegative_ += area >= 0.0 ? 1 : 0;
    }
    // The flipped faces, byLoop being the orientation the longest loop gives
    // (0 to leave it to the total).
    std::size_t flipped(int byLoop) const {
        const int orientation = byLoop != 0 ? byLoop : orientationOfTotal(total_);
        return orientation > 0 ? notPositive_ : notNegative_;
    }

private:
    std::size_t notPositive_ = 0, notNegative_ = 0;
    double total_ = 0.0;
};

std::size_t countFlipped(const Mesh& mesh, const std::list<Halfedge*>& longestLoop, const CornerUvs& uvs) {
    OrientedCounts counts;
    for (const Face* f : mesh.faces) counts.add(signedUvArea(f, uvs), [f] { return area3d(f) == 0.0; });
    return counts.flipped(orientationOfLongestLoop(longestLoop, uvs));
}

}  // namespace

std::size_t countFlippedFaces(Mesh& mesh, const CornerUvs& uvs) {
    const BoundaryLoops loops(&mesh);
    const std::list<Halfedge*> noLoop;
    return countFlipped(mesh, loops.loops.empty() ? noLoop : loops.loops.front()->halfedges, uvs);
}

std::size_t countFlippedFaces(const Mesh& mesh, const std::list<Halfedge*>& longestLoop) {
    return countFlipped(mesh, longestLoop, vertexUvsOnly());
}

FlipSurvey surveyFlips(const Mesh& mesh) {
    std::unordered_map<const Vertex*, std::uint32_t> position;
    position.reserve(mesh.vertices.size());
    for (const Vertex* v : mesh.vertices) position.emplace(v, static_cast<std::uint32_t>(position.size()));
    FlipSurvey survey;
    survey.corners.reserve(mesh.faces.size());
    survey.noArea.reserve(mesh.faces.size());
    for (const Face* f : mesh.faces) {
        const auto [a, b, c] = triangleCorners(f);
        survey.corners.push_back({position.at(a), position.at(b), position.at(c)});
        survey.noArea.push_back(area3d(f) == 0.0);
    }
    // BoundaryLoops only reads the mesh.
    const BoundaryLoops loops(const_cast<Mesh*>(&mesh));
    if (!loops.loops.empty()) {
        for (const Halfedge* h : loops.loops.front()->halfedges)
            survey.longestLoop.push_back({position.at(h->prev->vertex), position.at(h->vertex)});
    }
    return survey;
}

std::size_t countFlippedFaces(const FlipSurvey& survey, std::span<const Vector2> uv) {
    OrientedCounts counts;
    for (std::size_t i = 0; i < survey.corners.size(); ++i) {
        const auto [a, b, c] = survey.corners[i];
        counts.add(signedUvArea(uv[a], uv[b], uv[c]), [&survey, i] { return survey.noArea[i]; });
    }
    double loopArea = 0.0;
    for (const auto [source, target] : survey.longestLoop) loopArea += shoelaceTerm(uv[source], uv[target]);
    return counts.flipped(orientationOfLoop(loopArea));
}

}  // namespace diskmap
