#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/mesh.h"
#include "mesh/navigation.h"
#include "param/harmonic_parameterizer.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

using test::build;
using test::MeshSpec;
using test::vertex;

void expectUv(const Vertex* v, double u, double w) {
    EXPECT_NEAR(v->uv.u, u, 1e-15) << "vertex " << v->id;
    EXPECT_NEAR(v->uv.v, w, 1e-15) << "vertex " << v->id;
}

TEST(HarmonicParameterizer, NumbersInteriorAndBoundaryVerticesSeparately) {
    // A 4 x 3 grid (interior vertices 6 and 7) created boundary, interior,
    // boundary, interior, then the remaining boundary vertices.
    Mesh mesh;
    build(mesh, test::reordered(test::grid(4, 3), {1, 6, 2, 7, 3, 4, 5, 8, 9, 10, 11, 12}));
    HarmonicParameterizer p(mesh);
    EXPECT_EQ(p.refusal(), "");
    EXPECT_EQ(p.interiorCount, 2);
    EXPECT_EQ(p.boundaryCount, 10);
    std::vector<std::pair<bool, int>> numbering;
    for (const Vertex* v : mesh.vertices) numbering.emplace_back(v->boundary, v->index);
    const std::vector<std::pair<bool, int>> expected = {{true, 0}, {false, 0}, {true, 1}, {false, 1},
                                                        {true, 2}, {true, 3},  {true, 4}, {true, 5},
                                                        {true, 6}, {true, 7},  {true, 8}, {true, 9}};
    EXPECT_EQ(numbering, expected);
    // The geometry passes have run: sides opposite two 45-degree corners
    // weigh 2 (1 on the boundary), diagonals nearly 0.
    for (const Edge* e : mesh.edges) {
        const double expected = e->length > 1.0 ? 0.0 : (e->halfedges[1] ? 2.0 : 1.0);
        EXPECT_NEAR(e->weight, expected, 1e-15);
    }
}

TEST(HarmonicParameterizer, SquareOfFourCornersQuarterTurnApartInLoopOrder) {
    Mesh mesh;
    build(mesh, test::squareOfFour());
    HarmonicParameterizer p(mesh);
    ASSERT_EQ(p.refusal(), "");
    p.placeBoundary();
    std::vector<int> loopOrder;
    for (const Halfedge* h : p.boundaryLoops.loops[0]->halfedges) loopOrder.push_back(target(h)->id);
    EXPECT_EQ(loopOrder, (std::vector<int>{4, 5, 2, 3}));
    expectUv(vertex(mesh, 4), 0.5, 1.0);
    expectUv(vertex(mesh, 5), 0.0, 0.5);
    expectUv(vertex(mesh, 2), 0.5, 0.0);
    expectUv(vertex(mesh, 3), 1.0, 0.5);
    EXPECT_EQ(vertex(mesh, 1)->uv.u, 0.0);
    EXPECT_EQ(vertex(mesh, 1)->uv.v, 0.0);
    EXPECT_EQ(vertex(mesh, 1)->index, 0);
    for (int id = 2; id <= 5; ++id) EXPECT_EQ(vertex(mesh, id)->index, id - 2);
}

TEST(HarmonicParameterizer, PlacesByArcLengthNotByPosition) {
    // Sides 3, 5, 4 in loop order from vertex 1: vertex 2 at a quarter turn,
    // vertex 3 at two thirds of a turn, vertex 1 at the full turn.
    Mesh mesh;
    build(mesh, {{{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, {{1, 2, 3}}});
    HarmonicParameterizer p(mesh);
    p.placeBoundary();
    expectUv(vertex(mesh, 2), 0.5, 1.0);
    expectUv(vertex(mesh, 3), 0.25, 0.5 - std::sqrt(3.0) / 4);
    expectUv(vertex(mesh, 1), 1.0, 0.5);
}

TEST(HarmonicParameterizer, OnlyTheLongestLoopIsPlaced) {
    struct Case {
        const char* name;
        MeshSpec meshSpec;
        std::vector<int> placed, untouched;
    };
    const Case cases[] = {
        {"annulus", test::annulus(), {1, 2, 3, 4, 5, 8, 9, 12, 13, 14, 15, 16}, {6, 7, 10, 11}},
        {"two equal triangles, the one found first",
         {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{4, 5, 6}, {1, 2, 3}}},
         {4, 5, 6},
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        build(mesh, c.meshSpec);
        HarmonicParameterizer p(mesh);
        ASSERT_EQ(p.refusal(), "");
        p.placeBoundary();
        for (int id : c.placed) {
            const Vertex* v = vertex(mesh, id);
            EXPECT_NEAR(std::hypot(v->uv.u - 0.5, v->uv.v - 0.5), 0.5, 1e-15) << "vertex " << id;
        }
        for (int id : c.untouched) {
            EXPECT_EQ(vertex(mesh, id)->uv.u, 0.0) << "vertex " << id;
            EXPECT_EQ(vertex(mesh, id)->uv.v, 0.0) << "vertex " << id;
        }
    }
}

TEST(HarmonicParameterizer, RefusesWhatCannotBeMappedWithOneLine) {
    const std::vector<Vector3> bowTie = {{0, 0, 0},    {1, -0.5, 0},  {1, 0.5, 0},
                                         {-1, 0.5, 0}, {-1, -0.5, 0}, {2, 0, 0}};
    MeshSpec closedFanOnOneSide = test::hexagonFan();
    closedFanOnOneSide.points.insert(closedFanOnOneSide.points.end(), {{0.2, 0.1, 1}, {-0.1, 0.2, 1}});
    closedFanOnOneSide.faces.insert(closedFanOnOneSide.faces.begin(), {1, 8, 9});
    // A square pyramid, closed, its base quad listed last: the face is named,
    // not the missing boundary.
    const MeshSpec pyramid{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}},
                           {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 1, 5}, {1, 4, 3, 2}}};
    MeshSpec centreOnCorner = test::squareOfFour();
    centreOnCorner.points[0] = centreOnCorner.points[2];
    // Vertex 3 halfway along the side from 1 to 2, so face 3 is flat.
    const MeshSpec collinear{{{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 3, 4}, {3, 2, 4}, {1, 2, 3}}};
    // The square of four with vertex 2 nearly on the spoke from 1 to 3: the
    // corner at 3 is too small for its cosine to differ from 1 at d = 1e-9;
    // at 1e-5 the face is thin but its weights are finite.
    const auto thin = [](double d) {
        MeshSpec m = test::squareOfFour();
        m.points[1] = {0.5, -d, 0};
        return m;
    };
    // The collinear mesh far from the origin, where single precision reads
    // numbers in steps of 0.5.
    MeshSpec farAway = collinear;
    for (Vector3& p : farAway.points) p = {p.x * 0.5 + 4300000, p.y, 0};
    // Corners on one line through the origin, at 0, p and 3p: the cross
    // product vanishes exactly, but the lengths round, so that no corner is
    // flat enough for its cotangent to stop being a finite number.
    const MeshSpec collinearFiniteWeights{{{0, 0, 0}, {1, 3, 3}, {3, 9, 9}}, {{1, 2, 3}}};
    // A closed tetrahedron listed before the disk, its vertex 1 being the
    // disk's vertex apex: the apex's faces form two fans, and the apex is
    // anchored on the disk's.
    const auto withConeAt = [](MeshSpec disk, int apex) {
        const MeshSpec cone = test::tetrahedron();
        const int firstId = static_cast<int>(disk.points.size()) + 1;
        const Vector3 top = disk.points[static_cast<std::size_t>(apex - 1)];
        for (std::size_t k = 1; k < cone.points.size(); ++k) {
            const Vector3& p = cone.points[k];
            disk.points.push_back({top.x + p.x, top.y + p.y, top.z + p.z + 1});
        }
        std::vector<std::vector<int>> faces;
        for (const std::vector<int>& f : cone.faces) {
            std::vector<int> corners;
            for (int id : f) corners.push_back(id == 1 ? apex : firstId + id - 2);
            faces.push_back(corners);
        }
        disk.faces.insert(disk.faces.begin(), faces.begin(), faces.end());
        return disk;
    };
    const std::string apart = "; remove the face or move its corners apart";
    const std::string twoFans = ": its faces do not form one fan around it";
    const std::string nonManifold = "the boundary is not manifold at vertex 1";
    const std::string noLoop = "the mesh has no boundary loop (it is closed or empty)";
    struct Case {
        const char* name;
        MeshSpec meshSpec;
        std::string refusal;
    };
    const Case cases[] = {
        {"a disk", test::squareOfFour(), ""},
        {"closed mesh", test::tetrahedron(), noLoop},
        {"empty mesh", {}, noLoop},
        {"bow-tie", {bowTie, {{1, 2, 3}, {1, 4, 5}}}, nonManifold},
        {"bow-tie, one side's loop found first", {bowTie, {{2, 6, 3}, {1, 4, 5}, {1, 2, 3}}}, nonManifold},
        {"vertex whose fan is closed on one side", closedFanOnOneSide, nonManifold},
        {"a quad",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3, 4}}},
         "face 1 has 4 corners; only triangle meshes can be mapped"},
        {"closed mesh with a quad", pyramid, "face 5 has 4 corners; only triangle meshes can be mapped"},
        {"interior vertex on a corner", centreOnCorner, "face 1 (vertices 1, 2 and 3) has zero area" + apart},
        {"three coincident vertices",
         {{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {{1, 2, 3}}},
         "face 1 (vertices 1, 2 and 3) has zero area" + apart},
        {"collinear corners", collinear, "face 3 (vertices 1, 2 and 3) has zero area" + apart},
        {"a corner too small for its cotangent", thin(1e-9),
         "face 1 (vertices 1, 2 and 3) is too thin: the cotangent of its corner at vertex 3 is not a finite "
         "number" +
             apart},
        {"a thin face with finite weights", thin(1e-5), ""},
        {"collinear corners whose cotangents are finite", collinearFiniteWeights,
         "face 1 (vertices 1, 2 and 3) has zero area" + apart},
        {"interior vertex whose faces form two fans", withConeAt(test::squareOfFour(), 1),
         "the mesh is not manifold at vertex 1" + twoFans},
        {"boundary vertex whose faces form two fans", withConeAt(test::squareOfFour(), 3),
         "the mesh is not manifold at vertex 3" + twoFans},
        // Two problems: the one of the earlier check is named.
        {"a face that repeats a vertex, then a quad",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}}, {{5, 5, 6}, {1, 2, 3, 4}}},
         "face 2 has 4 corners; only triangle meshes can be mapped"},
        {"a face listed twice, then one that repeats a vertex",
         {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}}, {{1, 2, 3}, {1, 2, 3}, {4, 4, 5}}},
         "face 3 repeats vertex 4"},
        {"two fans at a vertex of a face of zero area", withConeAt(centreOnCorner, 1),
         "the mesh is not manifold at vertex 1" + twoFans},
        {"collinear corners far from the origin", farAway,
         "face 3 (vertices 1, 2 and 3) has zero area at single precision: coordinates as large as 4.3e+06 "
         "are "
         "read in steps of 0.5, too coarse for this face; move the mesh near the origin"},
    };
    // On one thread, and with the passes and the face survey in chunks of a
    // record or two.
    for (const ChunkThreads split : {ChunkThreads{}, ChunkThreads{3, 1}, ChunkThreads{4, 2}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", chunks of " << split.recordsPerThread);
            Mesh mesh;
            build(mesh, c.meshSpec);
            HarmonicParameterizer p(mesh, split);
            EXPECT_EQ(p.refusal(), c.refusal);
        }
    }
}

}  // namespace
}  // namespace diskmap
