#include "param/harmonic_parameterizer.h"

#include <cmath>
#include <numbers>

#include "mesh/navigation.h"
#include "param/cotangent_weights.h"

namespace diskmap {

namespace {

int cornerCount(const Face* f) {
    const Halfedge* h = f->halfedge;
    if (h == nullptr) return 0;
    int n = 0;
    do {
        ++n;
        h = h->next;
    } while (h != f->halfedge);
    return n;
}

std::string findRefusal(const Mesh& mesh, const BoundaryLoops& loops) {
    for (const Face* f : mesh.faces) {
        const int n = cornerCount(f);
        if (n != 3) {
            return "face " + std::to_string(f->id) + " has " + std::to_string(n) +
                   (n == 1 ? " corner" : " corners") + "; only triangle meshes can be mapped";
        }
    }
    if (loops.brokenAt != nullptr) {
        return "the boundary is not manifold at vertex " + std::to_string(loops.brokenAt->id);
    }
    if (loops.loops.empty()) return "the mesh has no boundary loop (it is closed or empty)";
    return {};
}

}  // namespace

HarmonicParameterizer::HarmonicParameterizer(Mesh& mesh) : mesh(&mesh), boundaryLoops(&mesh) {
    for (Vertex* v : mesh.vertices) {
        if (v->boundary) {
            v->index = boundaryCount++;
        } else {
            v->index = interiorCount++;
        }
    }
    computeEdgeLengths(mesh);
    computeCornerAngles(mesh);
    computeEdgeWeights(mesh);
    refusal_ = findRefusal(mesh, boundaryLoops);
}

void HarmonicParameterizer::placeBoundary() {
    if (boundaryLoops.loops.empty()) return;
    const BoundaryLoop& loop = *boundaryLoops.loops.front();
    double total = 0.0;
    for (const Halfedge* h : loop.halfedges) total = total + h->edge->length;
    double s = 0.0;
    for (const Halfedge* h : loop.halfedges) {
        s = s + h->edge->length;
        const double theta = ((s / total) * 2.0) * std::numbers::pi;
        Vertex* v = target(h);
        v->uv.u = (std::cos(theta) + 1.0) * 0.5;
        v->uv.v = (std::sin(theta) + 1.0) * 0.5;
    }
}

}  // namespace diskmap
