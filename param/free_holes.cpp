/*
 * One predicate both numbers the vertices and goes into the returned walk, so the two agree on
 * which are fixed.
 */
#include "param/free_holes.h"

#include <unordered_set>

#include "mesh/navigation.h"

namespace diskmap {

SystemWalk numberForFreeHoles(HarmonicParameterizer& parameterizer, int& unknownCount, int& fixedCount) {
    std::unordered_set<const Vertex*> longestLoop;
    for (const Halfedge* h : parameterizer.boundaryLoops.loops.front()->halfedges)
        longestLoop.insert(target(h));
    // The closure owns the set, since the returned walk outlives this call.
    const FixedVertex fixed = [longestLoop = std::move(longestLoop)](const Vertex* v) {
        return v->boundary && longestLoop.count(v) > 0;
    };
    unknownCount = 0;
    fixedCount = 0;
    // Indices repeat across the groups: fixed, free, fixed gives 0, 0, 1.
    for (Vertex* v : parameterizer.mesh->vertices) v->index = fixed(v) ? fixedCount++ : unknownCount++;
    return SystemWalk{nullptr, fixed};
}

}  // namespace diskmap
