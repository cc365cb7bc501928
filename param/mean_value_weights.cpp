#include "param/mean_value_weights.h"

#include <cmath>

#include "mesh/navigation.h"

namespace diskmap {

double meanValueWeight(const Vertex* v, const Edge* e) {
    double sum = 0.0;
    for (const Halfedge* h : e->halfedges) {
        if (h == nullptr) continue;
        // Halfedge::angle is the corner at the target; a halfedge leaving v
        // finds v's corner on its predecessor.
        const double corner = target(h) == v ? h->angle : h->prev->angle;
        sum += std::tan(corner / 2.0);
    }
    return sum / e->length;
}

}  // namespace diskmap
