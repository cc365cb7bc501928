#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include <gtest/gtest.h>

#include "mesh/mesh.h"
#include "param/cotangent_weights.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

using test::build;
using test::face;
using test::MeshSpec;
using test::vertex;

void weigh(Mesh& mesh) {
    computeEdgeLengths(mesh);
    computeCornerAngles(mesh);
    computeEdgeWeights(mesh);
}

double angleAt(const Mesh& mesh, int faceId, int vertexId) {
    return Mesh::faceCorner(face(mesh, faceId), vertex(mesh, vertexId))->angle;
}

double weightOf(const Mesh& mesh, int a, int b) {
    return Mesh::edgeBetween(vertex(mesh, a), vertex(mesh, b))->weight;
}

const double kCot60 = 1.0 / std::sqrt(3.0);

TEST(CotangentWeights, EquilateralTriangle) {
    Mesh mesh;
    build(mesh, {{{0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}}, {{1, 2, 3}}});
    weigh(mesh);
    for (int v = 1; v <= 3; ++v) EXPECT_NEAR(angleAt(mesh, 1, v), std::numbers::pi / 3, 1e-15);
    for (const Edge* e : mesh.edges) {
        EXPECT_NEAR(e->length, 1.0, 1e-15);
        EXPECT_NEAR(e->weight, kCot60, 1e-15);
    }
}

TEST(CotangentWeights, UnitSquareOnItsDiagonal) {
    Mesh mesh;
    build(mesh, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}}});
    weigh(mesh);
    const std::pair<int, int> sides[] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}};
    for (auto [a, b] : sides) EXPECT_NEAR(weightOf(mesh, a, b), 1.0, 1e-15);
    EXPECT_EQ(Mesh::edgeBetween(vertex(mesh, 1), vertex(mesh, 3))->length, std::sqrt(2.0));
    EXPECT_NEAR(weightOf(mesh, 1, 3), 0.0, 1e-15);
}

TEST(CotangentWeights, ObtuseCornersGiveNegativeWeights) {
    // A corner of 120 degrees at vertex 1, opposite the boundary edge 2-3.
    Mesh wide;
    build(wide, {{{0, 0, 0}, {1, 0, 0}, {-0.5, std::sqrt(3.0) / 2, 0}}, {{1, 2, 3}}});
    weigh(wide);
    EXPECT_NEAR(angleAt(wide, 1, 1), 2 * std::numbers::pi / 3, 1e-15);
    EXPECT_NEAR(weightOf(wide, 2, 3), -kCot60, 1e-15);

    // A flat rhombus: both corners opposite the long diagonal 1-2 are obtuse,
    // of 2 atan(1 / 0.3), whose cotangent is (0.3^2 - 1) / (2 * 0.3).
    Mesh flat;
    build(flat, {{{-1, 0, 0}, {1, 0, 0}, {0, 0.3, 0}, {0, -0.3, 0}}, {{1, 2, 3}, {2, 1, 4}}});
    weigh(flat);
    EXPECT_NEAR(weightOf(flat, 1, 2), 2 * (0.09 - 1) / 0.6, 1e-14);
}

TEST(CotangentWeights, WeightDoesNotDependOnTheSlotOrder) {
    // Slot 0 of an inner edge runs from the lower id to the higher, so
    // exchanging the ids of the ends of edge 1-2 puts the other face's
    // halfedge into slot 0.
    const MeshSpec meshSpec{{{-1, 0, 0}, {1, 0, 0}, {0.1, 1.5, 0}, {0.3, -1.2, 0}}, {{1, 2, 3}, {2, 1, 4}}};
    Mesh mesh, swapped;
    build(mesh, meshSpec);
    build(swapped, test::reordered(meshSpec, {2, 1, 3, 4}));
    weigh(mesh);
    weigh(swapped);
    const Edge* e = Mesh::edgeBetween(vertex(mesh, 1), vertex(mesh, 2));
    const Edge* f = Mesh::edgeBetween(vertex(swapped, 1), vertex(swapped, 2));
    ASSERT_NE(e->halfedges[0]->face->id, f->halfedges[0]->face->id);
    EXPECT_EQ(e->weight, f->weight);
}

TEST(CotangentWeights, CoincidentVerticesGiveNotANumberAndInfinity) {
    Mesh mesh;
    build(mesh, {{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {{1, 2, 3}}});
    weigh(mesh);
    EXPECT_TRUE(std::isnan(angleAt(mesh, 1, 1)));
    EXPECT_TRUE(std::isnan(angleAt(mesh, 1, 2)));
    EXPECT_EQ(angleAt(mesh, 1, 3), 0.0);
    EXPECT_EQ(weightOf(mesh, 1, 2), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(weightOf(mesh, 2, 3)));
    EXPECT_TRUE(std::isnan(weightOf(mesh, 3, 1)));
}

}  // namespace
}  // namespace diskmap
