#include "param/cholesky_map.h"

#include <unordered_set>

#include "mesh/navigation.h"
#include "param/harmonic_system.h"

namespace diskmap {
namespace {

const Vertex* unknownVertex(const Mesh& mesh, int index, const FixedVertex& fixed) {
    for (const Vertex* v : mesh.vertices)
        if (!isFixed(fixed, v) && v->index == index) return v;
    return nullptr;
}

// Solves for the vertices that are not fixed, numbered 0 .. unknownCount - 1
// by Vertex::index, the fixed ones 0 .. fixedCount - 1.
std::string solveByCholesky(Mesh& mesh, int unknownCount, int fixedCount, const SystemWalk& walk,
                            CholeskyOrdering ordering, const CholeskyStepDone& stepDone) {
    CholeskySolution solution;
    {
        // A and B live only as long as the solve.
        const HarmonicMatrices system =
            buildHarmonicMatrices(mesh, unknownCount, fixedCount, StoredPart::lowerTriangle, walk);
        const Eigen::MatrixXd rhs = boundaryRightHandSides(system, mesh, fixedCount, walk.fixed);
        if (stepDone) stepDone("assembly + matrices");
        solution = solveCholesky(system.interior, rhs, ordering, stepDone);
    }
    if (!solution.failure.empty()) {
        const Vertex* at = unknownVertex(mesh, solution.failedColumn, walk.fixed);
        return at == nullptr ? solution.failure
                             : solution.failure + " (found at vertex " + std::to_string(at->id) + ")";
    }
    for (int c = 0; c < 2; ++c) storeInteriorValues(mesh, solution.x.col(c), c, walk.fixed);
    if (stepDone) stepDone("solve");
    return {};
}

}  // namespace

std::string solveInteriorByCholesky(HarmonicParameterizer& parameterizer, DirectedWeight weight,
                                    CholeskyOrdering ordering, const CholeskyStepDone& stepDone) {
    return solveByCholesky(*parameterizer.mesh, parameterizer.interiorCount, parameterizer.boundaryCount,
                           SystemWalk{weight, {}}, ordering, stepDone);
}

std::string mapByCholesky(HarmonicParameterizer& parameterizer, CholeskyOrdering ordering,
                          const CholeskyStepDone& stepDone, OtherLoops otherLoops) {
    Mesh& mesh = *parameterizer.mesh;
    parameterizer.placeBoundary();
    if (stepDone) stepDone("placement");
    if (otherLoops == OtherLoops::pinned || parameterizer.boundaryLoops.loops.empty())
        return solveInteriorByCholesky(parameterizer, nullptr, ordering, stepDone);
    std::unordered_set<const Vertex*> longestLoop;
    for (const Halfedge* h : parameterizer.boundaryLoops.loops.front()->halfedges)
        longestLoop.insert(target(h));
    const FixedVertex fixed = [&longestLoop](const Vertex* v) {
        return v->boundary && longestLoop.count(v) > 0;
    };
    int unknownCount = 0, fixedCount = 0;
    for (Vertex* v : mesh.vertices) v->index = fixed(v) ? fixedCount++ : unknownCount++;
    return solveByCholesky(mesh, unknownCount, fixedCount, SystemWalk{nullptr, fixed}, ordering, stepDone);
}

}  // namespace diskmap
