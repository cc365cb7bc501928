/*
 * Solves the harmonic map by direct factorisation in three stages. The boundary is placed on the
 * mesh and the equations are copied into a DetachedSystem; that system is solved for both
 * coordinates at once, by Cholesky or LU according to which part of A it stores; last, the uv go
 * back into the mesh. Failures travel up as text, and an empty string means success.
 */
#include "param/cholesky_map.h"

#include <unordered_set>

#include "mesh/navigation.h"
#include "param/harmonic_system.h"
#include "param/sparse_lu.h"

namespace diskmap {
namespace {

// Numbers the vertices for free other loops: the longest loop's vertices
// among themselves, all others among themselves. Returns the walk that
// fixes the longest loop, and the counts.
SystemWalk freeOtherLoops(HarmonicParameterizer& parameterizer, int& unknownCount, int& fixedCount) {
    std::unordered_set<const Vertex*> longestLoop;
    for (const Halfedge* h : parameterizer.boundaryLoops.loops.front()->halfedges)
        longestLoop.insert(target(h));
    // The set is moved into the lambda because the returned walk still needs it after this
    // function ends. Testing boundary first spares interior vertices the hash lookup.
    const FixedVertex fixed = [longestLoop = std::move(longestLoop)](const Vertex* v) {
        return v->boundary && longestLoop.count(v) > 0;
    };
    unknownCount = 0;
    fixedCount = 0;
    // Both counters start at 0, so each group gets gapless indices. With 10 interior vertices, a
    // longest loop of 4 and a separate loop of 3, fixedCount ends at 4 and unknownCount at 13.
    for (Vertex* v : parameterizer.mesh->vertices) v->index = fixed(v) ? fixedCount++ : unknownCount++;
    return SystemWalk{nullptr, fixed};
}

}  // namespace

DetachedSystem detachCholeskyMap(HarmonicParameterizer& parameterizer, const CholeskyStepDone& stepDone,
                                 OtherLoops otherLoops) {
    Mesh& mesh = *parameterizer.mesh;
    parameterizer.placeBoundary();
    if (stepDone) stepDone("placement");
    int unknownCount = parameterizer.interiorCount, fixedCount = parameterizer.boundaryCount;
    SystemWalk walk;
    // freeOtherLoops takes the front of the loop list, so an empty list must not reach it.
    if (otherLoops == OtherLoops::free && !parameterizer.boundaryLoops.loops.empty())
        walk = freeOtherLoops(parameterizer, unknownCount, fixedCount);
    DetachedSystem detached =
        detachHarmonicSystem(mesh, unknownCount, fixedCount, StoredPart::lowerTriangle, walk);
    if (stepDone) stepDone("assembly + matrices");
    return detached;
}

std::string solveDetachedSystem(DetachedSystem& detached, CholeskyOrdering ordering,
                                const CholeskyStepDone& stepDone,
                                const std::function<void()>& besideAnalysis) {
    Eigen::MatrixXd x;
    if (detached.part == StoredPart::whole) {
        if (besideAnalysis) besideAnalysis();
        LuSolution solution = solveSparseLu(detached.system.interior, detached.rightHandSides());
        if (!solution.failure.empty()) return solution.failure;
        x = std::move(solution.x);
    } else {
        CholeskySolution solution = solveCholesky(detached.system.interior, detached.rightHandSides(),
                                                  ordering, stepDone, besideAnalysis);
        if (!solution.failure.empty()) {
            const int column = solution.failedColumn;
            // Column k of A belongs to the unknown of row k, so rowIds gives its vertex; a column
            // outside that range leaves the message without one.
            if (column < 0 || column >= static_cast<int>(detached.rowIds.size())) return solution.failure;
            return solution.failure + " (found at vertex " +
                   std::to_string(detached.rowIds[static_cast<std::size_t>(column)]) + ")";
        }
        x = std::move(solution.x);
    }
    detached.setSolution(x);
    // Released only after success, so a solved system cannot be solved a second time.
    detached.system = {};
    if (stepDone) stepDone("solve");
    return {};
}

std::string solveDetachedIntoMesh(DetachedSystem& detached, Mesh& mesh, CholeskyOrdering ordering,
                                  const CholeskyStepDone& stepDone) {
    const std::string failure = solveDetachedSystem(detached, ordering, stepDone);
    if (failure.empty()) storeDetachedUv(detached, mesh);
    return failure;
}

std::string mapByCholesky(HarmonicParameterizer& parameterizer, CholeskyOrdering ordering,
                          const CholeskyStepDone& stepDone, OtherLoops otherLoops) {
    DetachedSystem detached = detachCholeskyMap(parameterizer, stepDone, otherLoops);
    return solveDetachedIntoMesh(detached, *parameterizer.mesh, ordering, stepDone);
}

}  // namespace diskmap
