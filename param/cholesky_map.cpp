#include "param/cholesky_map.h"

#include <utility>

#include "param/harmonic_system.h"

namespace diskmap {
namespace {

const Vertex* interiorVertex(const Mesh& mesh, int index) {
    for (const Vertex* v : mesh.vertices)
        if (!v->boundary && v->index == index) return v;
    return nullptr;
}

}  // namespace

std::string solveInteriorByCholesky(HarmonicParameterizer& parameterizer, HarmonicTriplets triplets,
                                    CholeskyOrdering ordering, const CholeskyStepDone& stepDone) {
    Mesh& mesh = *parameterizer.mesh;
    CholeskySolution solution;
    {
        // The triplets go as soon as the matrices are built.
        const HarmonicMatrices system = buildHarmonicMatrices(
            std::exchange(triplets, {}), parameterizer.interiorCount, parameterizer.boundaryCount);
        const Eigen::MatrixXd rhs = boundaryRightHandSides(system, mesh, parameterizer.boundaryCount);
        if (stepDone) stepDone("assembly + matrices");
        solution = solveCholesky(system.interior, rhs, ordering, stepDone);
    }
    if (!solution.failure.empty()) {
        const Vertex* at = interiorVertex(mesh, solution.failedColumn);
        return at == nullptr ? solution.failure
                             : solution.failure + " (found at vertex " + std::to_string(at->id) + ")";
    }
    for (int c = 0; c < 2; ++c) storeInteriorValues(mesh, solution.x.col(c), c);
    if (stepDone) stepDone("solve");
    return {};
}

std::string mapByCholesky(HarmonicParameterizer& parameterizer, CholeskyOrdering ordering,
                          const CholeskyStepDone& stepDone) {
    parameterizer.placeBoundary();
    if (stepDone) stepDone("placement");
    return solveInteriorByCholesky(parameterizer, assembleHarmonicTriplets(*parameterizer.mesh), ordering,
                                   stepDone);
}

}  // namespace diskmap
