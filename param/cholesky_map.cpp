#include "param/cholesky_map.h"

#include <unordered_set>
#include <utility>

#include "mesh/navigation.h"
#include "param/harmonic_system.h"

namespace diskmap {
namespace {

const Vertex* unknownVertex(const Mesh& mesh, int index, const FixedVertex& fixed) {
    for (const Vertex* v : mesh.vertices)
        if (!fixed(v) && v->index == index) return v;
    return nullptr;
}

// Solves for the vertices that are not fixed, numbered 0 .. unknownCount - 1
// by Vertex::index, the fixed ones 0 .. fixedCount - 1.
std::string solveByCholesky(Mesh& mesh, HarmonicTriplets triplets, int unknownCount, int fixedCount,
                            const FixedVertex& fixed, CholeskyOrdering ordering,
                            const CholeskyStepDone& stepDone) {
    CholeskySolution solution;
    {
        // The triplets go as soon as the matrices are built.
        const HarmonicMatrices system =
            buildHarmonicMatrices(std::exchange(triplets, {}), unknownCount, fixedCount);
        const Eigen::MatrixXd rhs = boundaryRightHandSides(system, mesh, fixedCount, fixed);
        if (stepDone) stepDone("assembly + matrices");
        solution = solveCholesky(system.interior, rhs, ordering, stepDone);
    }
    if (!solution.failure.empty()) {
        const Vertex* at = unknownVertex(mesh, solution.failedColumn, fixed);
        return at == nullptr ? solution.failure
                             : solution.failure + " (found at vertex " + std::to_string(at->id) + ")";
    }
    for (int c = 0; c < 2; ++c) storeInteriorValues(mesh, solution.x.col(c), c, fixed);
    if (stepDone) stepDone("solve");
    return {};
}

bool isBoundary(const Vertex* v) { return v->boundary; }

}  // namespace

std::string solveInteriorByCholesky(HarmonicParameterizer& parameterizer, HarmonicTriplets triplets,
                                    CholeskyOrdering ordering, const CholeskyStepDone& stepDone) {
    return solveByCholesky(*parameterizer.mesh, std::move(triplets), parameterizer.interiorCount,
                           parameterizer.boundaryCount, isBoundary, ordering, stepDone);
}

std::string mapByCholesky(HarmonicParameterizer& parameterizer, CholeskyOrdering ordering,
                          const CholeskyStepDone& stepDone, OtherLoops otherLoops) {
    Mesh& mesh = *parameterizer.mesh;
    parameterizer.placeBoundary();
    if (stepDone) stepDone("placement");
    if (otherLoops == OtherLoops::pinned || parameterizer.boundaryLoops.loops.empty())
        return solveInteriorByCholesky(parameterizer, assembleHarmonicTriplets(mesh), ordering, stepDone);
    std::unordered_set<const Vertex*> longestLoop;
    for (const Halfedge* h : parameterizer.boundaryLoops.loops.front()->halfedges)
        longestLoop.insert(target(h));
    const FixedVertex fixed = [&longestLoop](const Vertex* v) {
        return v->boundary && longestLoop.count(v) > 0;
    };
    int unknownCount = 0, fixedCount = 0;
    for (Vertex* v : mesh.vertices) v->index = fixed(v) ? fixedCount++ : unknownCount++;
    return solveByCholesky(mesh, assembleHarmonicTriplets(mesh, fixed), unknownCount, fixedCount, fixed,
                           ordering, stepDone);
}

}  // namespace diskmap
