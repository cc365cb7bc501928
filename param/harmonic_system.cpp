#include "param/harmonic_system.h"

#include <cassert>
#include <vector>

#include "mesh/navigation.h"

namespace diskmap {

namespace {

constexpr auto isBoundary = [](const Vertex* v) { return v->boundary; };
constexpr auto edgeWeight = [](const Vertex*, const Edge* e) { return e->weight; };

// The walk of assembleHarmonicTriplets, with the weight of row v's entry for
// the neighbour across edge e given by weightOf(v, e), and the rows of the
// vertices for which fixed does not hold.
template <typename WeightOf, typename Fixed>
HarmonicTriplets assembleWith(Mesh& mesh, WeightOf weightOf, const Fixed& fixed) {
    HarmonicTriplets triplets;
    // Every interior entry is one end of an edge or a diagonal.
    triplets.interior.reserve(2 * mesh.edges.size() + mesh.vertices.size());
    for (Vertex* v : mesh.vertices) {
        if (fixed(v)) continue;
        const int i = v->index;
        double sum = 0.0;
        for (VertexNeighbourIterator it(v); !it.finished(); it.advance()) {
            Vertex* w = it.neighbour();
            // The walk's halfedge leaves v for w, so its edge is the one
            // edge joining them (construction never makes a second).
            const Halfedge* h = it.halfedge();
            const Edge* e = source(h) == v && target(h) == w ? h->edge : Mesh::edgeBetween(v, w);
            const double wt = weightOf(v, e);
            if (fixed(w)) {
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

template <class Fixed>
Eigen::VectorXd fixedValues(const Mesh& mesh, int fixedCount, int component, const Fixed& fixed) {
    Eigen::VectorXd b(fixedCount);
    for (const Vertex* v : mesh.vertices) {
        if (!fixed(v)) continue;
        assert(v->index >= 0 && v->index < fixedCount);
        b[v->index] = v->uv[component];
    }
    return b;
}

template <class Fixed>
void storeValues(Mesh& mesh, const Eigen::Ref<const Eigen::VectorXd>& x, int component, const Fixed& fixed) {
    for (Vertex* v : mesh.vertices) {
        if (fixed(v)) continue;
        assert(v->index >= 0 && v->index < x.size());
        v->uv[component] = x[v->index];
    }
}

}  // namespace

HarmonicTriplets assembleHarmonicTriplets(Mesh& mesh) { return assembleWith(mesh, edgeWeight, isBoundary); }

HarmonicTriplets assembleDirectedTriplets(Mesh& mesh, DirectedWeight weight) {
    return assembleWith(mesh, weight, isBoundary);
}

HarmonicTriplets assembleHarmonicTriplets(Mesh& mesh, const FixedVertex& fixed) {
    return assembleWith(mesh, edgeWeight, fixed);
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
    return fixedValues(mesh, boundaryCount, component, isBoundary);
}

Eigen::VectorXd boundaryValues(const Mesh& mesh, int boundaryCount, int component, const FixedVertex& fixed) {
    return fixedValues(mesh, boundaryCount, component, fixed);
}

Eigen::MatrixXd boundaryRightHandSides(const HarmonicMatrices& system, const Mesh& mesh, int boundaryCount) {
    Eigen::MatrixXd b(boundaryCount, 2);
    for (int c = 0; c < 2; ++c) b.col(c) = boundaryValues(mesh, boundaryCount, c);
    return system.boundary * b;
}

Eigen::MatrixXd boundaryRightHandSides(const HarmonicMatrices& system, const Mesh& mesh, int boundaryCount,
                                       const FixedVertex& fixed) {
    Eigen::MatrixXd b(boundaryCount, 2);
    for (int c = 0; c < 2; ++c) b.col(c) = boundaryValues(mesh, boundaryCount, c, fixed);
    return system.boundary * b;
}

void storeInteriorValues(Mesh& mesh, const Eigen::Ref<const Eigen::VectorXd>& x, int component) {
    storeValues(mesh, x, component, isBoundary);
}

void storeInteriorValues(Mesh& mesh, const Eigen::Ref<const Eigen::VectorXd>& x, int component,
                         const FixedVertex& fixed) {
    storeValues(mesh, x, component, fixed);
}

}  // namespace diskmap
