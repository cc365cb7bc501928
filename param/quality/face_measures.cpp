/*
 * Computes areas, angle distortion and area ratio face by face, reading each corner's uv through
 * the CornerUvs table. The two ratios are NaN for a face they cannot measure, so sums over faces
 * must leave those out. The area ratio needs totals taken beforehand from the same mesh and the
 * same table.
 */
#include "param/quality/face_measures.h"

#include <cmath>
#include <limits>

#include "mesh/face_ring.h"
#include "mesh/vector_ops.h"
#include "param/boundary_loops.h"

namespace diskmap {
namespace {

// A triangle's corners and their uv.
struct Corners {
    const Vertex* a;
    const Vertex* b;
    const Vertex* c;
    // References into the vertices or the table, so a Corners must not be kept across a change to
    // the table.
    const Vector2& ua;
    const Vector2& ub;
    const Vector2& uc;
};

Corners cornersOf(const Face* f, const CornerUvs& uvs) {
    const auto [a, b, c] = triangleHalfedges(f);
    return {a->vertex, b->vertex, c->vertex, uvs.at(a), uvs.at(b), uvs.at(c)};
}

}  // namespace

double signedUvArea(const Vector2& a, const Vector2& b, const Vector2& c) {
    return 0.5 * ((b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u));
}

double signedUvArea(const Face* f, const CornerUvs& uvs) {
    const Corners k = cornersOf(f, uvs);
    return signedUvArea(k.ua, k.ub, k.uc);
}

double area3d(const Face* f) {
    const auto [a, b, c] = triangleCorners(f);
    return 0.5 * cross(b->point - a->point, c->point - a->point).norm();
}

double angleDistortion(const Face* f, const CornerUvs& uvs) {
    const Corners k = cornersOf(f, uvs);
    // The 3D triangle in its own plane: a at the origin, b on the x axis.
    const Vector3 e1 = k.b->point - k.a->point;
    const Vector3 e2 = k.c->point - k.a->point;
    const double l1 = e1.norm();
    // The foot and height of c over the side ab: for a (0, 0, 0), b (2, 0, 0), c (1, 3, 0), l1 is
    // 2, cx 1 and cy 3.
    const double cx = l1 > 0.0 ? dot(e2, e1) / l1 : 0.0;
    const double cy = l1 > 0.0 ? cross(e1, e2).norm() / l1 : 0.0;
    const double det = l1 * cy;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Written as a negation so that a NaN det is caught too.
    if (!(det > 0.0)) return nan;
    // J maps (l1, 0) to d1 and (cx, cy) to d2.
    const double d1u = k.ub.u - k.ua.u, d1v = k.ub.v - k.ua.v;
    const double d2u = k.uc.u - k.ua.u, d2v = k.uc.v - k.ua.v;
    const double p = d1u / l1, r = d1v / l1;
    const double q = (d2u - p * cx) / cy, s = (d2v - r * cx) / cy;
    // Singular values of [[p, q], [r, s]] in closed form.
    const double e = 0.5 * (p + s), g = 0.5 * (p - s), h = 0.5 * (r + q), m = 0.5 * (r - q);
    // For p = 2, s = 1, q = r = 0, big is 1.5 and small 0.5, giving 2 and 1. In a mirrored
    // triangle small exceeds big, hence the fabs below.
    const double big = std::hypot(e, m), small = std::hypot(g, h);
    const double sigmaMax = big + small, sigmaMin = std::fabs(big - small);
    if (!(sigmaMin > 0.0) || !std::isfinite(sigmaMax)) return nan;
    return sigmaMax / sigmaMin;
}

AreaTotals areaTotals(const Mesh& mesh, const CornerUvs& uvs) {
    AreaTotals totals;
    for (const Face* f : mesh.faces) {
        // Absolute, so that flipped faces do not cancel the others.
        totals.uv += std::fabs(signedUvArea(f, uvs));
        totals.space += area3d(f);
    }
    return totals;
}

double logAreaRatio(const Face* f, const AreaTotals& totals, const CornerUvs& uvs) {
    // A face with 0.2 of the uv area and 0.1 of the 3D area has ratio 2, log about 0.69.
    const double ratio = (std::fabs(signedUvArea(f, uvs)) / totals.uv) / (area3d(f) / totals.space);
    return ratio > 0.0 && std::isfinite(ratio) ? std::log(ratio) : std::numeric_limits<double>::quiet_NaN();
}

std::vector<std::vector<const Halfedge*>> boundaryLoopsLongestFirst(Mesh& mesh) {
    BoundaryLoops loops(&mesh);
    std::vector<std::vector<const Halfedge*>> result;
    for (const auto& loop : loops.loops) result.emplace_back(loop->halfedges.begin(), loop->halfedges.end());
    return result;
}

}  // namespace diskmap
