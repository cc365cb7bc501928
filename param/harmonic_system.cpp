#include "param/harmonic_system.h"

#include "mesh/navigation.h"

namespace diskmap {

HarmonicTriplets assembleHarmonicTriplets(Mesh& mesh) {
    HarmonicTriplets triplets;
    // Every interior entry is one end of an edge or a diagonal.
    triplets.interior.reserve(2 * mesh.edges.size() + mesh.vertices.size());
    for (Vertex* v : mesh.vertices) {
        if (v->boundary) continue;
        const int i = v->index;
        double sum = 0.0;
        for (VertexNeighbourIterator it(v); !it.finished(); it.advance()) {
            Vertex* w = it.neighbour();
            const double wt = Mesh::edgeBetween(v, w)->weight;
            if (w->boundary) {
                triplets.boundary.emplace_back(i, w->index, wt);
            } else {
                triplets.interior.emplace_back(i, w->index, -wt);
            }
            sum = sum + wt;
        }
        triplets.interior.emplace_back(i, i, sum);
    }
    return triplets;
}

HarmonicMatrices buildHarmonicMatrices(const HarmonicTriplets& triplets, int interiorCount,
                                       int boundaryCount) {
    HarmonicMatrices m{Eigen::SparseMatrix<double>(interiorCount, interiorCount),
                       Eigen::SparseMatrix<double>(interiorCount, boundaryCount)};
    m.interior.setFromTriplets(triplets.interior.begin(), triplets.interior.end());
    m.boundary.setFromTriplets(triplets.boundary.begin(), triplets.boundary.end());
    return m;
}

Eigen::VectorXd boundaryValues(const Mesh& mesh, int boundaryCount, int component) {
    Eigen::VectorXd b(boundaryCount);
    for (const Vertex* v : mesh.vertices) {
        if (v->boundary) b[v->index] = v->uv[component];
    }
    return b;
}

void storeInteriorValues(Mesh& mesh, const Eigen::Ref<const Eigen::VectorXd>& x, int component) {
    for (Vertex* v : mesh.vertices) {
        if (!v->boundary) v->uv[component] = x[v->index];
    }
}

}  // namespace diskmap
