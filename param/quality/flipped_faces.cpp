#include "param/quality/flipped_faces.h"

#include <cmath>

#include "mesh/navigation.h"
#include "param/boundary_loops.h"

namespace diskmap {
namespace {

// Twice the signed uv area enclosed by a loop: the shoelace sum over its
// halfedges, added in walking order, each end's uv that of the halfedge's face.
template <class Halfedges>
double loopUvArea(const Halfedges& loop, const CornerUvs& uvs) {
    double area = 0.0;
    for (const Halfedge* h : loop) {
        const Vector2& p = uvs.at(h->prev);
        const Vector2& q = uvs.at(h);
        area += p.u * q.v - q.u * p.v;
    }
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

std::size_t countFlipped(const Mesh& mesh, const std::list<Halfedge*>& longestLoop, const CornerUvs& uvs) {
    // One walk of the faces counts the flipped faces of either orientation
    // and adds the total that decides it when the loop does not: with
    // orientation +1 a face is flipped when its area is not positive, with
    // -1 when it is not negative (a NaN area is neither).
    std::size_t notPositive = 0, notNegative = 0;
    double total = 0.0;
    for (const Face* f : mesh.faces) {
        const double area = signedUvArea(f, uvs);
        total += area;
        // A face of no area in 3D is never flipped (isFlipped).
        if (!std::isnan(area) && area3d(f) == 0.0) continue;
        notPositive += area <= 0.0 ? 1 : 0;
        notNegative += area >= 0.0 ? 1 : 0;
    }
    const int byLoop = orientationOfLongestLoop(longestLoop, uvs);
    const int orientation = byLoop != 0 ? byLoop : orientationOfTotal(total);
    return orientation > 0 ? notPositive : notNegative;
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

}  // namespace diskmap
