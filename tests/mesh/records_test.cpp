#include <cmath>

#include <gtest/gtest.h>

#include "mesh/mesh.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

TEST(Records, NewRecordsHaveTheirInitialValues) {
    Vertex v;
    EXPECT_EQ(v.id, 0);
    EXPECT_EQ(v.point.x, 0.0);
    EXPECT_EQ(v.point.y, 0.0);
    EXPECT_EQ(v.point.z, 0.0);
    EXPECT_EQ(v.halfedge, nullptr);
    EXPECT_FALSE(v.boundary);
    EXPECT_TRUE(v.attributes.empty());
    EXPECT_TRUE(v.edges.empty());
    EXPECT_EQ(v.uv[0], 0.0);
    EXPECT_EQ(v.uv[1], 0.0);
    EXPECT_EQ(v.index, 0);

    Halfedge h;
    EXPECT_EQ(h.edge, nullptr);
    EXPECT_EQ(h.face, nullptr);
    EXPECT_EQ(h.vertex, nullptr);
    EXPECT_EQ(h.prev, nullptr);
    EXPECT_EQ(h.next, nullptr);
    EXPECT_TRUE(h.attributes.empty());
    EXPECT_TRUE(std::isnan(h.angle));

    Edge e;
    EXPECT_EQ(e.halfedges[0], nullptr);
    EXPECT_EQ(e.halfedges[1], nullptr);
    EXPECT_TRUE(e.attributes.empty());
    EXPECT_EQ(e.weight, 0.0);
    EXPECT_EQ(e.length, 0.0);
    EXPECT_FALSE(e.sharp);

    Face f;
    EXPECT_EQ(f.id, 0);
    EXPECT_EQ(f.halfedge, nullptr);
    EXPECT_TRUE(f.attributes.empty());

    Mesh m;
    EXPECT_TRUE(m.edges.empty() && m.vertices.empty() && m.faces.empty());
    EXPECT_TRUE(m.vertexById.empty() && m.faceById.empty());
}

TEST(Records, VectorDifferenceAndNorm) {
    const Vector3 d = Vector3{1, 2, 3} - Vector3{0.5, 0, 4};
    EXPECT_EQ(d.x, 0.5);
    EXPECT_EQ(d.y, 2.0);
    EXPECT_EQ(d.z, -1.0);
    EXPECT_EQ((Vector3{3, 4, 12}).norm(), 13.0);

    Vector2 uv;
    uv[0] = 0.25;
    uv[1] = 0.75;
    EXPECT_EQ(uv.u, 0.25);
    EXPECT_EQ(uv.v, 0.75);
}

// The leak checker of the sanitizer build fails this test if the teardown
// misses a record; a wrong order would read freed memory.
TEST(Records, TeardownReleasesEveryRecordOfEveryFixture) {
    for (const auto& meshSpec : {testing::oneTriangle(), testing::squareOfFour(), testing::hexagonFan(),
                             testing::strip(), testing::annulus(), testing::tetrahedron()}) {
        Mesh mesh;
        testing::build(mesh, meshSpec);
    }
    Mesh unfinished;
    Vertex* a = unfinished.createVertex(1);
    Vertex* b = unfinished.createVertex(2);
    unfinished.createFace({a, b, a}, 1);
    unfinished.createVertex(3);  // never used, never finished
}

}  // namespace
}  // namespace diskmap
