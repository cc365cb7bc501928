/*
 * Builds and solves the linear system of a chosen map. The border is placed before the system is
 * assembled, as the fixed border positions enter its right-hand sides; the detached system is then
 * solved and written back to the mesh.
 */
#include "param/weighted_map.h"

#include "param/cholesky_map.h"
#include "param/harmonic_system.h"
#include "param/mean_value_weights.h"
#include "param/square_boundary.h"
#include "param/uniform_weights.h"

namespace diskmap {

std::optional<DetachedSystem> detachRecipe(HarmonicParameterizer& parameterizer, MapWeights weights,
                                           MapBoundary boundary, std::string& refusal) {
    if (weights == MapWeights::cotan && boundary == MapBoundary::circle)
        return detachCholeskyMap(parameterizer);
    if (boundary == MapBoundary::square) {
        refusal = placeSquareBoundary(*parameterizer.boundaryLoops.loops.front());
        if (!refusal.empty()) return std::nullopt;
    } else {
        parameterizer.placeBoundary();
    }
    // Mean-value weights differ between the two directions of an edge, so the matrix is not
    // symmetric: it needs LU and is stored whole.
    const bool lu = weights == MapWeights::meanValue;
    // What is left for the null weight is cotan on the square border, since cotan on the circle
    // has returned above.
    const DirectedWeight weight = lu                               ? meanValueWeight
                                  : weights == MapWeights::uniform ? uniformWeight
                                                                   : DirectedWeight{nullptr};
    return detachHarmonicSystem(*parameterizer.mesh, parameterizer.interiorCount, parameterizer.boundaryCount,
                                lu ? StoredPart::whole : StoredPart::lowerTriangle, SystemWalk{weight, {}});
}

std::string mapWithRecipe(HarmonicParameterizer& parameterizer, MapWeights weights, MapBoundary boundary,
                          CholeskyOrdering ordering) {
    std::string refusal;
    std::optional<DetachedSystem> detached = detachRecipe(parameterizer, weights, boundary, refusal);
    if (!detached) return refusal;
    return solveDetachedIntoMesh(*detached, *parameterizer.mesh, ordering);
}

}  // namespace diskmap
