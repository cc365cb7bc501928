#include "param/cotangent_weights.h"

#include <cmath>

#include "mesh/face_ring.h"
#include "mesh/navigation.h"

namespace diskmap {

namespace {

double cornerAngle(double a, double b, double c) {
    return std::acos(((a * a + b * b) - c * c) / ((a + a) * b));
}

}  // namespace

double cornerCotangent(const Halfedge* h) { return std::cos(h->angle) / std::sin(h->angle); }

void computeEdgeLengths(Mesh& mesh) {
    for (Edge* e : mesh.edges) {
        const Halfedge* h = e->halfedges[0];
        e->length = (source(h)->point - target(h)->point).norm();
    }
}

void computeCornerAngles(Mesh& mesh) {
    for (Face* f : mesh.faces) {
        if (f->halfedge == nullptr) continue;
        const auto [h1, h2, h3] = triangleHalfedges(f);
        const double l1 = h1->edge->length;
        const double l2 = h2->edge->length;
        const double l3 = h3->edge->length;
        h1->angle = cornerAngle(l1, l2, l3);
        h2->angle = cornerAngle(l2, l3, l1);
        h3->angle = cornerAngle(l3, l1, l2);
    }
}

bool computeEdgeWeights(Mesh& mesh) {
    bool finite = true;
    for (Edge* e : mesh.edges) {
        const Halfedge* h = e->halfedges[0];
        double w = cornerCotangent(h->next);
        if (const Halfedge* t = twin(h)) w = w + cornerCotangent(t->next);
        e->weight = w;
        finite = finite && std::isfinite(w);
    }
    return finite;
}

}  // namespace diskmap
