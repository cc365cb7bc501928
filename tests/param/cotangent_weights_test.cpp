#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "mesh/face_ring.h"
#include "mesh/mesh.h"
#include "param/cotangent_weights.h"
#include "param/harmonic_parameterizer.h"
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

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// The passes split into chunks on several threads give what one thread
// gives, bit for bit, and so the same finiteness and the same refusal.
TEST(CotangentWeights, ChunksOnThreadsGiveTheSerialResults) {
    const ChunkThreads serial{1};
    // Every record may form a chunk of its own: the meshes below split.
    const ChunkThreads four{4, 1};
    // Vertex 12 of a 10 x 10 grid, (1, 1), moved nearly onto the diagonal
    // from 11 to 22 of its cell: the corners of face (11, 12, 22) at 11 and
    // 22 are too small for a finite cotangent. With the first two rows of
    // faces listed last, that face and its edges are in the last chunk.
    MeshSpec thin = test::grid(10, 10);
    thin.points[11] = {0.5, 1.5 - 1e-9, 0};
    std::rotate(thin.faces.begin(), thin.faces.begin() + 20, thin.faces.end());
    MeshSpec collapsed = test::grid(6, 5);
    collapsed.points[26] = collapsed.points[27];
    struct Case {
        const char* name;
        MeshSpec meshSpec;
        ChunkThreads split;
        bool finite;
        bool refused;
    };
    const Case cases[] = {
        {"grid", test::grid(9, 7), four, true, false},
        {"ring disk, three uneven chunks", test::ringDisk({}), {3, 1}, true, false},
        {"ring disk with a hole", test::ringDisk({.rings = 12, .hole = 4}), four, true, false},
        {"reordered grid, two chunks",
         test::reordered(test::grid(4, 3), {12, 1, 6, 2, 7, 3, 4, 5, 8, 9, 10, 11}),
         {2, 1},
         true,
         false},
        {"a corner too small for its cotangent in the last chunk", thin, four, false, true},
        {"coincident vertices", collapsed, four, false, true},
        {"more chunks than records", test::oneTriangle(), {8, 1}, true, false},
        // 52,900 vertices: several chunks of the default size.
        {"grid of the default split", test::grid(230, 230), {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh one, split;
        build(one, c.meshSpec);
        build(split, c.meshSpec);
        const HarmonicParameterizer oneParameterizer(one, serial);
        const HarmonicParameterizer splitParameterizer(split, c.split);
        EXPECT_EQ(splitParameterizer.refusal(), oneParameterizer.refusal());
        EXPECT_EQ(!oneParameterizer.refusal().empty(), c.refused);
        EXPECT_EQ(computeEdgeWeights(one, serial), c.finite);
        EXPECT_EQ(computeEdgeWeights(split, c.split), c.finite);
        if (allowedProcessors() > 1 || c.split.threads > 1) {
            EXPECT_GT(chunkCount(split.edges.size(), c.split), 1);
        }

        ASSERT_EQ(split.edges.size(), one.edges.size());
        for (auto e = one.edges.begin(), f = split.edges.begin(); e != one.edges.end(); ++e, ++f) {
            ASSERT_EQ(bits((*f)->length), bits((*e)->length))
                << "edge " << std::distance(one.edges.begin(), e);
            ASSERT_EQ(bits((*f)->weight), bits((*e)->weight))
                << "edge " << std::distance(one.edges.begin(), e);
        }
        ASSERT_EQ(split.faces.size(), one.faces.size());
        for (auto e = one.faces.begin(), f = split.faces.begin(); e != one.faces.end(); ++e, ++f) {
            const HalfedgeRing oneRing = faceHalfedges(*e);
            const HalfedgeRing splitRing = faceHalfedges(*f);
            for (auto g = oneRing.begin(), h = splitRing.begin(); g != oneRing.end(); ++g, ++h) {
                ASSERT_EQ(bits((*h)->angle), bits((*g)->angle)) << "face " << (*e)->id;
            }
        }
    }
}

}  // namespace
}  // namespace diskmap
