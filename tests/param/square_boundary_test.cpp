#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mesh/mesh.h"
#include "mesh/navigation.h"
#include "param/cotangent_weights.h"
#include "param/harmonic_parameterizer.h"
#include "param/square_boundary.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

using test::build;
using test::MeshSpec;
using test::vertex;

// The position along the square's border, counter-clockwise from (0, 0),
// in [0, 4); -1 when uv is not on the border.
double perimeterPosition(const Vector2& uv) {
    // Each side includes its starting corner and excludes its end, so a corner has exactly one
    // position: (0, 0) is 0, (1, 0) is 1, (1, 1) is 2 and (0, 1) is 3. Between them, (0.25, 1)
    // gives 2.75. The comparisons are exact, so a vertex that is off the border by one rounding
    // error gives -1.
    if (uv.v == 0.0 && uv.u >= 0.0 && uv.u < 1.0) return uv.u;
    if (uv.u == 1.0 && uv.v >= 0.0 && uv.v < 1.0) return 1.0 + uv.v;
    if (uv.v == 1.0 && uv.u > 0.0 && uv.u <= 1.0) return 3.0 - uv.u;
    if (uv.u == 0.0 && uv.v > 0.0 && uv.v <= 1.0) return 4.0 - uv.v;
    return -1.0;
}

// The walk vertices of the longest loop from the vertex placed at (0, 0).
std::vector<const Vertex*> fromOrigin(const BoundaryLoop& loop) {
    std::vector<const Vertex*> walk;
    for (const Halfedge* h : loop.halfedges) walk.push_back(target(h));
    const auto origin = std::find_if(walk.begin(), walk.end(),
                                     [](const Vertex* v) { return v->uv.u == 0.0 && v->uv.v == 0.0; });
    // Not fatal: without a vertex at exactly (0, 0) the test is marked as failed and the walk is
    // returned unrotated.
    EXPECT_NE(origin, walk.end());
    if (origin != walk.end()) std::rotate(walk.begin(), origin, walk.end());
    return walk;
}

TEST(SquareBoundary, EveryLoopVertexIsOnTheBorderCounterClockwiseWithExactCorners) {
    test::RingDisk round;
    round.rings = 4;
    const std::vector<std::pair<const char*, MeshSpec>> meshes = {
        {"jittered ring disk (a round border)", test::ringDisk(round)},
        {"5 x 4 grid (a border with corners)", test::grid(5, 4)},
        {"square of four (four boundary vertices)", test::squareOfFour()},
    };
    for (const auto& [name, meshSpec] : meshes) {
        SCOPED_TRACE(name);
        Mesh mesh;
        build(mesh, meshSpec);
        HarmonicParameterizer parameterizer(mesh);
        ASSERT_EQ(parameterizer.refusal(), "");
        ASSERT_EQ(placeSquareBoundary(*parameterizer.boundaryLoops.loops.front()).refusal, "");
        const std::vector<const Vertex*> walk = fromOrigin(*parameterizer.boundaryLoops.loops.front());
        std::vector<Vector2> corners;
        double last = -1.0;
        for (const Vertex* v : walk) {
            const double t = perimeterPosition(v->uv);
            ASSERT_GE(t, 0.0) << "vertex " << v->id << " at (" << v->uv.u << ", " << v->uv.v << ")";
            EXPECT_GT(t, last) << "vertex " << v->id;
            last = t;
            if (t == std::floor(t)) corners.push_back(v->uv);
        }
        ASSERT_EQ(corners.size(), 4u);
        const Vector2 expected[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(corners[k].u, expected[k].u) << "corner " << k;
            EXPECT_EQ(corners[k].v, expected[k].v) << "corner " << k;
        }
    }
}

TEST(SquareBoundary, ASquareMeshKeepsItsCornersAsTheCorners) {
    // A 5 x 5 grid: its corners 1, 5, 21 and 25 are the sharpest boundary
    // vertices (90 degrees; 180 elsewhere) and a quarter of the loop apart.
    Mesh mesh;
    build(mesh, test::grid(5, 5));
    HarmonicParameterizer parameterizer(mesh);
    ASSERT_EQ(placeSquareBoundary(*parameterizer.boundaryLoops.loops.front()).refusal, "");
    for (int id : {1, 5, 21, 25}) {
        const Vector2 uv = vertex(mesh, id)->uv;
        EXPECT_TRUE((uv.u == 0.0 || uv.u == 1.0) && (uv.v == 0.0 || uv.v == 1.0))
            << "vertex " << id << " at (" << uv.u << ", " << uv.v << ")";
    }
    // The sides keep the grid's even spacing.
    for (int id : {2, 3, 4}) {
        const Vector2 uv = vertex(mesh, id)->uv;
        const double along = uv.u == 0.0 || uv.u == 1.0 ? uv.v : uv.u;
        EXPECT_NEAR(along * 4.0, std::round(along * 4.0), 1e-12) << "vertex " << id;
    }
}

TEST(SquareBoundary, RefusesALoopOfThreeVertices) {
    Mesh mesh;
    build(mesh, test::oneTriangle());
    HarmonicParameterizer parameterizer(mesh);
    const Vector2 before = vertex(mesh, 2)->uv;
    EXPECT_EQ(placeSquareBoundary(*parameterizer.boundaryLoops.loops.front()).refusal,
              "the boundary loop has 3 vertices; a square border needs at least 4 (one per corner)");
    EXPECT_EQ(vertex(mesh, 2)->uv.u, before.u);
    EXPECT_EQ(vertex(mesh, 2)->uv.v, before.v);
}

// Whether uv lies at one of the square's corners.
bool atACorner(const Vector2& uv) { return (uv.u == 0.0 || uv.u == 1.0) && (uv.v == 0.0 || uv.v == 1.0); }

// The interior edges whose two ends are boundary vertices on one side of the square.
int edgesAlongASide(const Mesh& mesh) {
    int along = 0;
    for (const Edge* e : mesh.edges) {
        const Vertex* ends[2] = {target(e->halfedges[0]), source(e->halfedges[0])};
        if (e->halfedges[1] == nullptr || !ends[0]->boundary || !ends[1]->boundary) continue;
        const Vector2 a = ends[0]->uv, b = ends[1]->uv;
        for (const double side : {0.0, 1.0})
            if ((a.u == side && b.u == side) || (a.v == side && b.v == side)) ++along;
    }
    return along;
}

// Meshes whose interior edges join two vertices of the loop that the corners
// at quarter lengths from the sharpest vertex leave on one side: the corners
// move to part them, and where more places need a corner of their own than
// four, the faces left flat are counted.
TEST(SquareBoundary, CornersPartInteriorEdgesBetweenTwoBorderVerticesWhereFourCan) {
    struct Case {
        const char* name;
        MeshSpec meshSpec;
        std::vector<int> corners;  // vertices that must be corners
        std::size_t flattened;     // faces left without area
        int alongASide;            // interior edges with both ends on one side
    };
    // The grid's own corners 4 and 13 are ears: each has one face, whose
    // third edge joins two vertices of the loop.
    const std::vector<Case> cases = {
        {"an ear in the middle of a side", test::earedGrid(1), {4, 13, 17}, 0, 0},
        {"ears on two sides", test::earedGrid(2), {4, 13, 17, 18}, 0, 0},
        {"a flap of two triangles", test::flappedGrid(), {4, 13, 18}, 0, 0},
        {"a strip: every vertex on the loop", test::strip(), {5, 6}, 0, 0},
        {"five ears: one stays flat", test::earedGrid(3), {}, 1, 1},
        {"seven ears, one beside a corner: two stay flat", test::earedGrid(5), {}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        build(mesh, c.meshSpec);
        HarmonicParameterizer parameterizer(mesh);
        ASSERT_EQ(parameterizer.refusal(), "");
        const SquarePlacement placed = placeSquareBoundary(*parameterizer.boundaryLoops.loops.front());
        ASSERT_EQ(placed.refusal, "");
        EXPECT_EQ(placed.flattenedFaces, c.flattened);
        EXPECT_EQ(edgesAlongASide(mesh), c.alongASide);
        for (int id : c.corners) EXPECT_TRUE(atACorner(vertex(mesh, id)->uv)) << "vertex " << id;
        // Still every loop vertex on the border in order, one at each corner.
        const std::vector<const Vertex*> walk = fromOrigin(*parameterizer.boundaryLoops.loops.front());
        double last = -1.0;
        int atCorners = 0;
        for (const Vertex* v : walk) {
            const double t = perimeterPosition(v->uv);
            EXPECT_GT(t, last) << "vertex " << v->id;
            last = t;
            atCorners += atACorner(v->uv) ? 1 : 0;
        }
        EXPECT_EQ(atCorners, 4);
    }
}

}  // namespace
}  // namespace diskmap
