#include "param/weighted_map.h"

#include "param/cholesky_map.h"
#include "param/harmonic_system.h"
#include "param/mean_value_weights.h"
#include "param/sparse_lu.h"
#include "param/square_boundary.h"
#include "param/uniform_weights.h"

namespace diskmap {
namespace {

std::string solveInteriorByLu(HarmonicParameterizer& parameterizer, DirectedWeight weight) {
    Mesh& mesh = *parameterizer.mesh;
    LuSolution solution;
    {
        const HarmonicMatrices system = buildHarmonicMatrices(
            mesh, parameterizer.interiorCount, parameterizer.boundaryCount, StoredPart::whole, {weight, {}});
        solution =
            solveSparseLu(system.interior, boundaryRightHandSides(system, mesh, parameterizer.boundaryCount));
    }
    if (!solution.failure.empty()) return solution.failure;
    for (int c = 0; c < 2; ++c) storeInteriorValues(mesh, solution.x.col(c), c);
    return {};
}

}  // namespace

std::string mapWithRecipe(HarmonicParameterizer& parameterizer, MapWeights weights, MapBoundary boundary,
                          CholeskyOrdering ordering) {
    if (weights == MapWeights::cotan && boundary == MapBoundary::circle)
        return mapByCholesky(parameterizer, ordering);
    if (boundary == MapBoundary::square) {
        const std::string refusal = placeSquareBoundary(*parameterizer.boundaryLoops.loops.front());
        if (!refusal.empty()) return refusal;
    } else {
        parameterizer.placeBoundary();
    }
    switch (weights) {
        case MapWeights::meanValue:
            return solveInteriorByLu(parameterizer, meanValueWeight);
        case MapWeights::uniform:
            return solveInteriorByCholesky(parameterizer, uniformWeight, ordering);
        default:
            return solveInteriorByCholesky(parameterizer, nullptr, ordering);
    }
}

}  // namespace diskmap
