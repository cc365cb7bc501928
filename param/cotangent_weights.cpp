/*
 * Turns vertex positions into cotangent edge weights in three passes, with lengths kept on the
 * edges and angles on the halfedges in between. Each pass hands forEachChunk a loop over a range
 * of edges or faces.
 */
#include "param/cotangent_weights.h"

#include <atomic>
#include <cmath>

#include "mesh/face_ring.h"
#include "mesh/navigation.h"

namespace diskmap {

namespace {

// The angle between sides a and b, facing c: sides 3, 4 and 5 give (9 + 16 - 25) / 24 = 0, a right
// angle.
double cornerAngle(double a, double b, double c) {
    return std::acos(((a * a + b * b) - c * c) / ((a + a) * b));
}

}  // namespace

double cornerCotangent(const Halfedge* h) { return std::cos(h->angle) / std::sin(h->angle); }

void computeEdgeLengths(Mesh& mesh, const ChunkThreads& split) {
    forEachChunk(
        mesh.edges,
        [](auto first, auto last) {
            for (; first != last; ++first) {
                Edge* e = *first;
                const Halfedge* h = e->halfedges[0];
                e->length = (source(h)->point - target(h)->point).norm();
            }
        },
        split);
}

void computeCornerAngles(Mesh& mesh, const ChunkThreads& split) {
    forEachChunk(
        mesh.faces,
        [](auto first, auto last) {
            for (; first != last; ++first) {
                const Face* f = *first;
                if (f->halfedge == nullptr) continue;
                const auto [h1, h2, h3] = triangleHalfedges(f);
                const double l1 = h1->edge->length;
                const double l2 = h2->edge->length;
                const double l3 = h3->edge->length;
                // The corner at target(h1) lies between h1 and h2, so l3 is the side facing it.
                h1->angle = cornerAngle(l1, l2, l3);
                h2->angle = cornerAngle(l2, l3, l1);
                h3->angle = cornerAngle(l3, l1, l2);
            }
        },
        split);
}

bool computeEdgeWeights(Mesh& mesh, const ChunkThreads& split) {
    std::atomic<bool> finite{true};
    forEachChunk(
        mesh.edges,
        [&finite](auto first, auto last) {
            bool chunkFinite = true;
            for (; first != last; ++first) {
                Edge* e = *first;
                const Halfedge* h = e->halfedges[0];
                // In a triangle the corner at the target of h->next faces h. Two equilateral faces
                // give 0.577 + 0.577, about 1.155.
                double w = cornerCotangent(h->next);
                if (const Halfedge* t = twin(h)) w = w + cornerCotangent(t->next);
                e->weight = w;
                chunkFinite = chunkFinite && std::isfinite(w);
            }
            // Chunks only ever lower the flag, so their order does not matter.
            if (!chunkFinite) finite.store(false, std::memory_order_relaxed);
        },
        split);
    return finite.load(std::memory_order_relaxed);
}

}  // namespace diskmap
