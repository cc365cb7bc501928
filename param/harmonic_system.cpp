#include "param/harmonic_system.h"

#include <cassert>
#include <vector>

#include "mesh/navigation.h"

namespace diskmap {

namespace {

// The walk of assembleHarmonicTriplets, with the weight of row v's entry for
// the neighbour across edge e given by weightOf(v, e).
template <typename WeightOf>
HarmonicTriplets assembleWith(Mesh& mesh, WeightOf weightOf) {
    HarmonicTriplets triplets;
    // Every interior entry is one end of an edge or a diagonal.
    triplets.interior.reserve(2 * mesh.edges.size() + mesh.vertices.size());
    for (Vertex* v : mesh.vertices) {
        if (v->boundary) continue;
        const int i = v->index;
        double sum = 0.0;
        for (VertexNeighbourIterator it(v); !it.finished(); it.advance()) {
            Vertex* w = it.neighbour();
            // The walk's halfedge leaves v for w, so its edge is the one
            // edge joining them (construction never makes a second).
            const Halfedge* h = it.halfedge();
            const Edge* e = source(h) == v && target(h) == w ? h->edge : Mesh::edgeBetween(v, w);
            const double wt = weightOf(v, e);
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

}  // namespace

HarmonicTriplets assembleHarmonicTriplets(Mesh& mesh) {
    return assembleWith(mesh, [](const Vertex*, const Edge* e) { return e->weight; });
}

HarmonicTriplets assembleDirectedTriplets(Mesh& mesh, DirectedWeight weight) {
    return assembleWith(mesh, weight);
}

HarmonicMatrices buildHarmonicMatrices(const HarmonicTriplets& triplets, int interiorCount,
                                       int boundaryCount) {
    HarmonicMatrices m{Eigen::SparseMatrix<double>(interiorCount, interiorCount),
                       Eigen::SparseMatrix<double>(interiorCount, boundaryCount)};
    m.interior.setFromTriplets(triplets.interior.begin(), triplets.interior.end());
    m.boundary.setFromTriplets(triplets.boundary.begin(), triplets.boundary.end());
    return m;
}

HarmonicMatrices buildLowerTriangleHarmonicMatrices(HarmonicTriplets triplets, int interiorCount,
                                                    int boundaryCount) {
    std::erase_if(triplets.interior, [](const Eigen::Triplet<double>& t) { return t.row() < t.col(); });
    return buildHarmonicMatrices(triplets, interiorCount, boundaryCount);
}

Eigen::VectorXd boundaryValues(const Mesh& mesh, int boundaryCount, int component) {
    Eigen::VectorXd b(boundaryCount);
    for (const Vertex* v : mesh.vertices) {
        if (!v->boundary) continue;
        assert(v->index >= 0 && v->index < boundaryCount);
        b[v->index] = v->uv[component];
    }
    return b;
}

Eigen::MatrixXd boundaryRightHandSides(const HarmonicMatrices& system, const Mesh& mesh, int boundaryCount) {
    Eigen::MatrixXd b(boundaryCount, 2);
    for (int c = 0; c < 2; ++c) b.col(c) = boundaryValues(mesh, boundaryCount, c);
    return system.boundary * b;
}

void storeInteriorValues(Mesh& mesh, const Eigen::Ref<const Eigen::VectorXd>& x, int component) {
    for (Vertex* v : mesh.vertices) {
        if (v->boundary) continue;
        assert(v->index >= 0 && v->index < x.size());
        v->uv[component] = x[v->index];
    }
}

}  // namespace diskmap
