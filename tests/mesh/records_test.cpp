#include <cmath>

#include <gtest/gtest.h>

#include "mesh/mesh.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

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
    for (const auto& meshSpec : {test::oneTriangle(), test::squareOfFour(), test::hexagonFan(), test::strip(),
                                 test::annulus(), test::tetrahedron()}) {
        Mesh mesh;
        test::build(mesh, meshSpec);
    }
    Mesh unfinished;
    Vertex* a = unfinished.createVertex(1);
    Vertex* b = unfinished.createVertex(2);
    unfinished.createFace({a, b, a}, 1);
    unfinished.createVertex(3);  // never used, never finished
}

}  // namespace
}  // namespace diskmap
