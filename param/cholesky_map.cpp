#include "param/cholesky_map.h"

#include "param/harmonic_system.h"

namespace diskmap {
namespace {

const Vertex* interiorVertex(const Mesh& mesh, int index) {
    for (const Vertex* v : mesh.vertices)
        if (!v->boundary && v->index == index) return v;
    return nullptr;
}

}  // namespace

std::string mapByCholesky(HarmonicParameterizer& parameterizer, CholeskyOrdering ordering,
                          const CholeskyStepDone& stepDone) {
    const auto done = [&stepDone](const char* step) {
        if (stepDone) stepDone(step);
    };
    Mesh& mesh = *parameterizer.mesh;
    parameterizer.placeBoundary();
    done("placement");
    CholeskySolution solution;
    {
        const HarmonicMatrices system = buildHarmonicMatrices(
            assembleHarmonicTriplets(mesh), parameterizer.interiorCount, parameterizer.boundaryCount);
        Eigen::MatrixXd b(parameterizer.boundaryCount, 2);
        for (int c = 0; c < 2; ++c) b.col(c) = boundaryValues(mesh, parameterizer.boundaryCount, c);
        const Eigen::MatrixXd rhs = system.boundary * b;
        done("assembly + matrices");
        solution = solveCholesky(system.interior, rhs, ordering, stepDone);
    }
    if (!solution.failure.empty()) {
        const Vertex* at = interiorVertex(mesh, solution.failedColumn);
        return at == nullptr ? solution.failure
                             : solution.failure + " (found at vertex " + std::to_string(at->id) + ")";
    }
    for (int c = 0; c < 2; ++c) storeInteriorValues(mesh, solution.x.col(c), c);
    done("solve");
    return {};
}

}  // namespace diskmap
