/*
 * Builds small meshes and checks the walks over their halfedges: the fan around a vertex, the
 * loops of the boundary, and the lookups of an edge between two vertices and of a corner in a
 * face. Expected halfedges are named by the ids of their two ends, so they rest on the face lists
 * of the fixtures. A vertex's anchor, Vertex::halfedge, is state the walks share: it sets where a
 * walk starts, and a walk can move it at a boundary vertex. The last test therefore builds each
 * mesh twice, once for walks made one at a time and once for walkSideBySide.
 */
#include <array>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/mesh.h"
#include "mesh/navigation.h"
#include "mesh/side_by_side.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

using test::build;
using test::expectValidConnectivity;
using test::halfedgeBetween;
using test::vertex;

// Collects the ids in the order the iterator meets them, so that a test checks the start and
// direction of the walk along with the set of neighbours.
std::vector<int> neighbourIds(Vertex* centre) {
    std::vector<int> ids;
    for (VertexNeighbourIterator it(centre); !it.finished(); it.advance()) {
        ids.push_back(it.neighbour()->id);
        // A walk that never finishes stops here with 1001 ids, so the comparison in the test fails
        // instead of the test hanging.
        if (ids.size() > 1000) break;
    }
    return ids;
}

TEST(Navigation, OneTriangleAroundVertexOne) {
    Mesh mesh;
    build(mesh, test::oneTriangle());
    Vertex* v1 = vertex(mesh, 1);
    EXPECT_EQ(Mesh::firstOutHalfedge(v1), halfedgeBetween(mesh, 1, 2));
    EXPECT_EQ(Mesh::lastOutHalfedge(v1), halfedgeBetween(mesh, 1, 2));
    EXPECT_EQ(Mesh::lastInHalfedge(v1), halfedgeBetween(mesh, 3, 1));
    // Vertex 1 has one outgoing halfedge, 1 -> 2, but two neighbours: 3 is reached only through
    // the incoming halfedge 3 -> 1, and the iterator must still list it, last.
    EXPECT_EQ(neighbourIds(v1), (std::vector<int>{2, 3}));

    Halfedge* h = halfedgeBetween(mesh, 1, 2);
    // With a single face no edge has a second side, so the twin is null and each step across an
    // edge to the next halfedge around a vertex answers null.
    EXPECT_EQ(twin(h), nullptr);
    EXPECT_EQ(nextOutCcw(h), nullptr);
    EXPECT_EQ(nextOutCw(h), nullptr);
    EXPECT_EQ(nextInCcw(h), nullptr);
    Halfedge* step = Mesh::nextBoundaryHalfedge(h);
    EXPECT_EQ(step, halfedgeBetween(mesh, 2, 3));
    step = Mesh::nextBoundaryHalfedge(step);
    EXPECT_EQ(step, halfedgeBetween(mesh, 3, 1));
    EXPECT_EQ(Mesh::nextBoundaryHalfedge(step), h);
}

TEST(Navigation, ClosedFanOfSixVisitsEachNeighbourOnceAnchorSourceLast) {
    Mesh mesh;
    build(mesh, test::hexagonFan());
    expectValidConnectivity(mesh);
    Vertex* centre = vertex(mesh, 1);
    ASSERT_FALSE(centre->boundary);
    // Anchored in the last face created, (1, 7, 2): the anchor runs 2 -> 1.
    EXPECT_EQ(centre->halfedge, halfedgeBetween(mesh, 2, 1));
    // The walk begins one step past the anchor's source 2 and comes round to it at the end. The
    // halfedges below agree: the last one out is 1 -> 2, and one step counterclockwise from it
    // wraps to the first, 1 -> 3.
    EXPECT_EQ(neighbourIds(centre), (std::vector<int>{3, 4, 5, 6, 7, 2}));
    Halfedge* lastOut = Mesh::lastOutHalfedge(centre);
    EXPECT_EQ(lastOut, halfedgeBetween(mesh, 1, 2));
    EXPECT_EQ(Mesh::firstOutHalfedge(centre), nextOutCcw(lastOut));
    EXPECT_EQ(nextOutCw(nextOutCcw(lastOut)), lastOut);
    EXPECT_EQ(nextInCcw(halfedgeBetween(mesh, 2, 1)), halfedgeBetween(mesh, 3, 1));
    EXPECT_EQ(Mesh::lastInHalfedge(centre), centre->halfedge);
}

// Open fan of five around centre 1: the hexagon fan without face (1, 7, 2).
test::MeshSpec openFan() {
    test::MeshSpec meshSpec = test::hexagonFan();
    meshSpec.faces.pop_back();
    return meshSpec;
}

// Five faces give six neighbours here, because the two ends of an open fan are distinct vertices.
// The anchor is then set by hand to the middle of the fan, to show that the walks find the ends
// from any face and which of them moves the anchor.
TEST(Navigation, BoundaryVertexAnchoredMidFan) {
    Mesh mesh;
    build(mesh, openFan());
    expectValidConnectivity(mesh);
    Vertex* centre = vertex(mesh, 1);
    ASSERT_TRUE(centre->boundary);
    EXPECT_EQ(centre->halfedge, halfedgeBetween(mesh, 7, 1));
    EXPECT_EQ(neighbourIds(centre), (std::vector<int>{2, 3, 4, 5, 6, 7}));

    Halfedge* middle = halfedgeBetween(mesh, 5, 1);
    centre->halfedge = middle;
    EXPECT_EQ(Mesh::firstOutHalfedge(centre), halfedgeBetween(mesh, 1, 2));
    EXPECT_EQ(Mesh::lastOutHalfedge(centre), halfedgeBetween(mesh, 1, 6));
    // Must be checked before lastInHalfedge is called: firstOutHalfedge and lastOutHalfedge leave
    // the anchor in place, while lastInHalfedge moves it to the halfedge it returns, 7 -> 1.
    EXPECT_EQ(centre->halfedge, middle);
    EXPECT_EQ(Mesh::lastInHalfedge(centre), halfedgeBetween(mesh, 7, 1));
    EXPECT_EQ(centre->halfedge, halfedgeBetween(mesh, 7, 1));
}

TEST(Navigation, BoundaryWalkOfTheAnnulusFollowsEachLoop) {
    Mesh mesh;
    build(mesh, test::annulus());
    Halfedge* outer = halfedgeBetween(mesh, 1, 2);
    std::vector<int> visited;
    Halfedge* h = outer;
    do {
        visited.push_back(target(h)->id);
        h = Mesh::nextBoundaryHalfedge(h);
    } while (h != outer && visited.size() < 100);
    // Targets are recorded, so the start vertex 1 comes last. The outer loop has 12 vertices; the
    // inner one below has 4 and runs the other way round, since a boundary halfedge keeps its face
    // on the same side.
    EXPECT_EQ(visited, (std::vector<int>{2, 3, 4, 8, 12, 16, 15, 14, 13, 9, 5, 1}));

    Halfedge* inner = halfedgeBetween(mesh, 7, 6);
    visited.clear();
    h = inner;
    do {
        visited.push_back(target(h)->id);
        h = Mesh::nextBoundaryHalfedge(h);
    } while (h != inner && visited.size() < 100);
    EXPECT_EQ(visited, (std::vector<int>{6, 10, 11, 7}));
}

TEST(Navigation, EdgeBetweenIsSymmetricAndFindsOppositeOrientation) {
    Mesh mesh;
    build(mesh, test::squareOfFour());
    Vertex* a = vertex(mesh, 1);
    Vertex* b = vertex(mesh, 3);
    ASSERT_NE(Mesh::edgeBetween(a, b), nullptr);
    EXPECT_EQ(Mesh::edgeBetween(a, b), Mesh::edgeBetween(b, a));
    // Vertices 2 and 4 are opposite corners with no edge between them; the diagonal of the square
    // joins 1 and 3.
    EXPECT_EQ(Mesh::edgeBetween(vertex(mesh, 2), vertex(mesh, 4)), nullptr);

    Mesh flipped;
    // Both faces run along their common edge as 3 -> 1, so neither has it as 1 -> 3. The edge must
    // be found all the same, whichever end is passed first.
    build(flipped, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 4, 3}}});
    Edge* e = Mesh::edgeBetween(vertex(flipped, 3), vertex(flipped, 1));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, Mesh::edgeBetween(vertex(flipped, 1), vertex(flipped, 3)));
}

// An edge is listed at one end only, and the ids of the ends decide which end is searched. When
// the ids are equal the argument order decides, so the symmetry checked in the test before does
// not hold here.
TEST(Navigation, EdgeBetweenEqualIdsSearchesTheSecondVertex) {
    Mesh mesh;
    Vertex* a = mesh.createVertex(5);
    Vertex* b = mesh.createVertex(5);
    Vertex* c = mesh.createVertex(6);
    // The edge of corner 1 is looked up as (b, a): its owner is a, passed second.
    mesh.createFace({a, b, c}, 1);
    EXPECT_NE(Mesh::edgeBetween(b, a), nullptr);
    EXPECT_EQ(Mesh::edgeBetween(a, b), nullptr);
}

TEST(Navigation, FaceCornerFindsTheCornerOrNoneAfterOneTurn) {
    Mesh mesh;
    build(mesh, test::squareOfFour());
    Face* f = test::face(mesh, 1);  // (1, 2, 3)
    // The corner at a vertex is the halfedge of the face that ends there, so vertex 2 gives 1 -> 2
    // and not 2 -> 3.
    EXPECT_EQ(Mesh::faceCorner(f, vertex(mesh, 2)), halfedgeBetween(mesh, 1, 2));
    EXPECT_EQ(Mesh::faceCorner(f, vertex(mesh, 4)), nullptr);
}

// A closed hexagon fan and a lone triangle (1, 8, 9) share vertex 1, which
// is flagged boundary by the triangle. Whichever fan holds the anchor, every
// walk around vertex 1 ends and stays at vertex 1.
TEST(Navigation, WalksEndAtANonManifoldVertex) {
    for (bool triangleFirst : {true, false}) {
        SCOPED_TRACE(triangleFirst ? "anchor in the closed fan" : "anchor in the open fan");
        test::MeshSpec meshSpec = test::hexagonFan();
        meshSpec.points.push_back({3, 3, 0});
        meshSpec.points.push_back({3, 4, 0});
        if (triangleFirst) {
            // The anchor lies in the last face created. With the triangle first, that is a face of
            // the closed fan, where a walk looking for a boundary edge meets none and has to stop
            // by other means.
            meshSpec.faces.insert(meshSpec.faces.begin(), {1, 8, 9});
        } else {
            meshSpec.faces.push_back({1, 8, 9});
        }
        Mesh mesh;
        build(mesh, meshSpec);
        Vertex* centre = vertex(mesh, 1);
        ASSERT_TRUE(centre->boundary);
        EXPECT_EQ(target(Mesh::lastInHalfedge(centre)), centre);
        EXPECT_EQ(source(Mesh::lastOutHalfedge(centre)), centre);
        EXPECT_EQ(source(Mesh::firstOutHalfedge(centre)), centre);
        const std::vector<int> ids = neighbourIds(centre);
        // Going round the closed fan more than once would give more than its six neighbours. The
        // bounds leave open which neighbours are listed when the anchor is in that fan; the other
        // case is exact.
        EXPECT_LE(ids.size(), 6u);
        EXPECT_GE(ids.size(), 2u);
        if (!triangleFirst) {
            EXPECT_EQ(ids, (std::vector<int>{8, 9}));
        }
    }
}

// What a walk meets, named by ids so that two meshes built alike compare:
// the halfedge's face, source and target, and the neighbour.
using NamedStep = std::array<int, 4>;

// Reads through the halfedge's face, so h must be non-null and belong to a face. The test below
// also uses it for anchors, with the vertex itself in the neighbour's place.
NamedStep nameOf(const Halfedge* h, const Vertex* neighbour) {
    return {h->face->id, source(h)->id, target(h)->id, neighbour->id};
}

// Side by side (mesh/side_by_side.h), every neighbour walk takes the steps
// it takes on its own, the walks come back in list order, and boundary
// vertices end on the anchors the walks alone leave them on: on meshes
// created out of order, with holes, closed, with a flap, with a vertex of
// two fans and with a third face on an edge, each vertex or every other
// one walked.
TEST(Navigation, WalksSideBySideTakeTheStepsOfWalksAlone) {
    test::MeshSpec twoFans = test::hexagonFan();
    twoFans.points.push_back({3, 3, 0});
    twoFans.points.push_back({3, 4, 0});
    twoFans.faces.insert(twoFans.faces.begin(), {1, 8, 9});
    test::MeshSpec thirdFace = test::grid(4, 4);
    thirdFace.faces.push_back({10, 11, 7});
    std::vector<int> order;
    // 7 and 20 have no common factor, so this gives each of 1 to 20 once: 8, 15, 2 and so on up to
    // 1.
    for (int id = 1; id <= 20; ++id) order.push_back((id * 7) % 20 + 1);
    const struct {
        const char* name;
        test::MeshSpec meshSpec;
    } cases[] = {
        {"grid created out of order", test::reordered(test::grid(5, 4), order)},
        {"ring disk with a hole", test::ringDisk({.rings = 8, .hole = 3})},
        {"annulus", test::annulus()},
        {"tetrahedron", test::tetrahedron()},
        {"flapped grid", test::flappedGrid()},
        {"vertex of two fans", twoFans},
        {"third face on an edge", thirdFace},
    };
    for (const auto& c : cases) {
        for (const bool everyOther : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (everyOther ? ", every other vertex" : ", every vertex"));
            Mesh alone, together;
            std::ostringstream illegal;
            build(alone, c.meshSpec, illegal);
            build(together, c.meshSpec, illegal);
            std::vector<std::pair<int, std::vector<NamedStep>>> expected, walked;
            bool skip = false;
            for (Vertex* v : alone.vertices) {
                // When every other vertex is walked the flag turns true first, so the first vertex
                // is skipped and the second walked; otherwise it stays false.
                skip = everyOther && !skip;
                if (skip) continue;
                std::vector<NamedStep> steps;
                for (VertexNeighbourIterator it(v); !it.finished(); it.advance())
                    steps.push_back(nameOf(it.halfedge(), it.neighbour()));
                expected.emplace_back(v->id, steps);
            }
            // Starts the pattern again, so that the callback below, asked about the vertices in
            // list order, picks the same ones as the loop above.
            skip = false;
            walkSideBySide<NeighbourWalk>(
                together.vertices.begin(), together.vertices.end(),
                [&](Vertex* v, NeighbourWalk& walk) {
                    skip = everyOther && !skip;
                    // Returning false leaves the vertex without a walk, and the second callback
                    // must not report it, or walked would hold an entry that expected lacks.
                    if (skip) return false;
                    walk.start(v);
                    return true;
                },
                [&](Vertex* v, const NeighbourWalk& walk) {
                    std::vector<NamedStep> steps;
                    for (const NeighbourStep& step : walk.steps())
                        steps.push_back(nameOf(step.halfedge, step.neighbour));
                    walked.emplace_back(v->id, steps);
                });
            EXPECT_EQ(walked, expected);
            auto w = together.vertices.begin();
            for (const Vertex* v : alone.vertices) {
                // Compares the anchors of all vertices, the skipped ones included. The two lists
                // can be stepped through together because both meshes were built from the same
                // spec.
                EXPECT_EQ(nameOf((*w)->halfedge, *w), nameOf(v->halfedge, v)) << "vertex " << v->id;
                ++w;
            }
        }
    }
}

}  // namespace
}  // namespace diskmap
