/*
 * Builds small meshes and compares what BoundaryLoops finds on them with known starts, sequences,
 * lengths and orders. expectLoopsCoverBoundary recounts the boundary from mesh.edges,
 * independently of the walk, and serves cases where the walk succeeds and the lengths are finite.
 * The other tests look at the order of the loops, at a mesh without boundary, and at brokenAt, the
 * vertex named when a walk does not come back. Loops hold pointers into the mesh, so the mesh is
 * built first and outlives them.
 */
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/mesh.h"
#include "mesh/navigation.h"
#include "param/boundary_loops.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

using test::build;
using test::halfedgeBetween;
using test::MeshSpec;

std::vector<Halfedge*> listOf(const BoundaryLoop& loop) {
    return {loop.halfedges.begin(), loop.halfedges.end()};
}

// Every loop is a closed chain ending at its start, every boundary halfedge
// is in exactly one loop, and the loop lengths add up to the boundary length.
void expectLoopsCoverBoundary(const Mesh& mesh, const BoundaryLoops& loops) {
    EXPECT_EQ(loops.brokenAt, nullptr);
    // A multiset keeps duplicates, so a halfedge walked twice, within one loop or in two, makes
    // the final comparison fail; a set would hide it.
    std::multiset<const Halfedge*> seen;
    double loopSum = 0.0;
    for (const auto& loop : loops.loops) {
        // The calls to back() and front() below need a non-empty list. A failed ASSERT leaves this
        // helper only; the calling test goes on.
        ASSERT_FALSE(loop->halfedges.empty());
        EXPECT_TRUE(loop->closed);
        EXPECT_EQ(loop->halfedges.back(), loop->start);
        EXPECT_EQ(loop->halfedges.front(), Mesh::nextBoundaryHalfedge(loop->start));
        // Starting from the last halfedge makes the first pass check the closing joint, from the
        // end of the list back to its front.
        const Halfedge* before = loop->halfedges.back();
        for (const Halfedge* h : loop->halfedges) {
            EXPECT_EQ(twin(h), nullptr);
            EXPECT_EQ(target(before), source(h));
            seen.insert(h);
            before = h;
        }
        loopSum += loop->length;
    }
    std::multiset<const Halfedge*> boundary;
    double boundarySum = 0.0;
    for (const Edge* e : mesh.edges) {
        // A filled slot 1 means that two faces share the edge. A boundary edge has its single
        // halfedge in slot 0.
        if (e->halfedges[1] != nullptr) continue;
        const Halfedge* h = e->halfedges[0];
        boundary.insert(h);
        boundarySum += (source(h)->point - target(h)->point).norm();
    }
    EXPECT_EQ(seen, boundary);
    // The two sums add the same lengths in different orders, so they may differ by rounding. The
    // tolerance is relative: for a boundary of length 0 it is 0, and both sums must then be
    // exactly 0.
    EXPECT_NEAR(loopSum, boundarySum, 1e-12 * boundarySum);
}

TEST(BoundaryLoops, OneTriangleFromSuccessorOfStartToStart) {
    Mesh mesh;
    build(mesh, test::oneTriangle());
    BoundaryLoops loops(&mesh);
    ASSERT_EQ(loops.loops.size(), 1u);
    const BoundaryLoop& loop = *loops.loops[0];
    // The face's first halfedge (3 -> 1) is the first boundary halfedge made.
    EXPECT_EQ(loop.start, halfedgeBetween(mesh, 3, 1));
    // The walk lists the start last: from 3 -> 1 it goes on to 1 -> 2, then 2 -> 3, and closes
    // with 3 -> 1.
    EXPECT_EQ(listOf(loop), (std::vector<Halfedge*>{halfedgeBetween(mesh, 1, 2), halfedgeBetween(mesh, 2, 3),
                                                    halfedgeBetween(mesh, 3, 1)}));
    EXPECT_DOUBLE_EQ(loop.length, 2.0 + std::sqrt(2.0));
    expectLoopsCoverBoundary(mesh, loops);
}

TEST(BoundaryLoops, LengthOfSimpleLoops) {
    struct Case {
        const char* name;
        MeshSpec meshSpec;
        double length;
    };
    // Partial sums of 2.5 (5, 7.5, 10) are exact in binary, which allows the exact comparison of
    // lengths below. The diagonal 1-3 is an inner edge and adds nothing.
    const double s = 2.5;
    const Case cases[] = {
        {"flat square of two triangles",
         {{{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}}, {{1, 2, 3}, {1, 3, 4}}},
         4 * s},
        {"three coincident vertices", {{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {{1, 2, 3}}}, 0.0},
        {"strip of eight triangles", test::strip(), 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        build(mesh, c.meshSpec);
        BoundaryLoops loops(&mesh);
        ASSERT_EQ(loops.loops.size(), 1u);
        EXPECT_EQ(loops.loops[0]->length, c.length);
        expectLoopsCoverBoundary(mesh, loops);
    }
}

TEST(BoundaryLoops, AnnulusOuterLoopFirstWhicheverIsFoundFirst) {
    // Face (2, 7, 6) touches only the hole; listed first, the hole's halfedge
    // 7 -> 6 is the first boundary halfedge made and the hole is found first.
    MeshSpec holeFirst = test::annulus();
    for (std::size_t k = 0; k < holeFirst.faces.size(); ++k) {
        if (holeFirst.faces[k] == std::vector<int>{2, 7, 6})
            std::swap(holeFirst.faces[k], holeFirst.faces[0]);
    }
    // Guards the swap above: were the face not in the list, this case would silently repeat the
    // ordinary order.
    ASSERT_EQ(holeFirst.faces[0], (std::vector<int>{2, 7, 6}));

    struct Case {
        const char* name;
        MeshSpec meshSpec;
        std::size_t foundFirst;  // position of the loop found first, after sorting
        int startFrom, startTo;  // its start halfedge
    };
    const Case cases[] = {
        {"outer loop found first", test::annulus(), 0, 1, 2},
        {"hole found first", holeFirst, 1, 7, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        build(mesh, c.meshSpec);
        BoundaryLoops loops(&mesh);
        ASSERT_EQ(loops.loops.size(), 2u);
        EXPECT_EQ(loops.loops[0]->length, 12.0);
        EXPECT_EQ(loops.loops[0]->halfedges.size(), 12u);
        EXPECT_EQ(loops.loops[1]->length, 4.0);
        EXPECT_EQ(loops.loops[1]->halfedges.size(), 4u);
        // Sorting moves the loops but not their starts, so the start still tells which loop was
        // found first: 1 -> 2 on the outer loop at position 0, or 7 -> 6 on the hole at position
        // 1.
        EXPECT_EQ(loops.loops[c.foundFirst]->start, halfedgeBetween(mesh, c.startFrom, c.startTo));
        expectLoopsCoverBoundary(mesh, loops);
    }
}

TEST(BoundaryLoops, SortIsStableLongestFirstAndNeverMovesNotANumber) {
    // Disjoint right triangles of the given side lengths, face i+1 of side
    // sides[i]; a loop is named by the id of its start's face.
    struct Case {
        std::vector<double> sides;
        std::vector<int> faceOrder;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With sides 1, 3, 2, 3 the equal loops of faces 2 and 4 keep the order in which they were
    // found, followed by face 3 (side 2) and face 1. In the last case the length of loop 2 is not
    // a number and compares false both ways, so loop 3 stays behind the shorter loop 1.
    const Case cases[] = {
        {{1, 3, 2, 3}, {2, 4, 3, 1}},
        {{3, 3}, {1, 2}},
        {{1, nan, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        MeshSpec meshSpec;
        for (std::size_t i = 0; i < c.sides.size(); ++i) {
            // Steps of 10 keep triangles with sides of at most 3 apart, so no two of them touch.
            const double x = 10.0 * double(i), s = c.sides[i];
            meshSpec.points.insert(meshSpec.points.end(), {{x, 0, 0}, {x + s, 0, 0}, {x, s, 0}});
            // Three points are added per triangle and ids are 1-based: i = 2 gives the face (7, 8,
            // 9).
            const int a = 3 * int(i) + 1;
            meshSpec.faces.push_back({a, a + 1, a + 2});
        }
        Mesh mesh;
        build(mesh, meshSpec);
        BoundaryLoops loops(&mesh);
        std::vector<int> order;
        for (const auto& loop : loops.loops) order.push_back(loop->start->face->id);
        EXPECT_EQ(order, c.faceOrder);
    }
}

TEST(BoundaryLoops, ClosedMeshHasNone) {
    Mesh mesh;
    build(mesh, test::tetrahedron());
    BoundaryLoops loops(&mesh);
    EXPECT_TRUE(loops.loops.empty());
    // Tells a mesh without boundary from a walk that broke off, which could also leave the list
    // empty.
    EXPECT_EQ(loops.brokenAt, nullptr);
}

TEST(BoundaryLoops, DiskWithHoleOfManyRings) {
    Mesh mesh;
    build(mesh, test::ringDisk({.rings = 12, .hole = 4}));
    BoundaryLoops loops(&mesh);
    ASSERT_EQ(loops.loops.size(), 2u);
    // Ring k holds 6k points: 6 * 12 = 72 on the outer ring and 6 * 4 = 24 around the hole. Jitter
    // moves neither ring.
    EXPECT_EQ(loops.loops[0]->halfedges.size(), 72u);
    EXPECT_EQ(loops.loops[1]->halfedges.size(), 24u);
    expectLoopsCoverBoundary(mesh, loops);
}

// Non-manifold boundaries, all touching at vertex 1. The walk must end and
// name that vertex, whether it loops inside another chain, runs into a loop
// found before, or turns into a closed fan.
TEST(BoundaryLoops, WalkThatDoesNotComeBackEndsAndNamesTheVertex) {
    struct Case {
        const char* name;
        MeshSpec meshSpec;
    };
    MeshSpec closedFanOnOneSide = test::hexagonFan();
    closedFanOnOneSide.points.insert(closedFanOnOneSide.points.end(), {{0.2, 0.1, 1}, {-0.1, 0.2, 1}});
    // Placed first so that its boundary halfedges are made before the fan's. The new triangle
    // shares only vertex 1 with the fan.
    closedFanOnOneSide.faces.insert(closedFanOnOneSide.faces.begin(), {1, 8, 9});
    // The triangles (1, 2, 3) and (1, 4, 5) meet only at vertex 1. Point 6 is used by the second
    // case alone, whose first face hangs on edge 2-3.
    const std::vector<Vector3> bowTie = {{0, 0, 0},    {1, -0.5, 0},  {1, 0.5, 0},
                                         {-1, 0.5, 0}, {-1, -0.5, 0}, {2, 0, 0}};
    const Case cases[] = {
        {"bow-tie, first walk circles the other chain", {bowTie, {{1, 2, 3}, {1, 4, 5}}}},
        {"bow-tie, walk runs into the loop found first", {bowTie, {{2, 6, 3}, {1, 4, 5}, {1, 2, 3}}}},
        {"fan closed on the side the walk turns into", closedFanOnOneSide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        build(mesh, c.meshSpec);
        BoundaryLoops loops(&mesh);
        ASSERT_NE(loops.brokenAt, nullptr);
        EXPECT_EQ(loops.brokenAt->id, 1);
    }
}

}  // namespace
}  // namespace diskmap
