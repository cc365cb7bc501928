// The uv of a corner of its own on a seam: every measure takes it where a
// corner has one, and the seams are the edges whose sides it sets apart.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/face_ring.h"
#include "param/quality/corner_uv.h"
#include "param/quality/face_measures.h"
#include "param/quality/flipped_faces.h"
#include "param/quality/quality_report.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

using test::build;
using test::face;
using test::squareOfFour;

// The proper uv of a point of squareOfFour: a similarity of its plane.
Vector2 properUv(const Vector3& p) { return {0.5 + 0.5 * p.x, 0.5 + 0.5 * p.y}; }

// Gives every corner of face id of mesh its own uv: uvOf of the proper uv of its vertex.
void ownCornersOfFace(const Mesh& mesh, CornerUvs& uvs, int id, const std::function<Vector2(Vector2)>& uvOf) {
    for (Halfedge* h : faceHalfedges(face(mesh, id))) uvs.set(h, uvOf(properUv(h->vertex->point)));
}

TEST(CornerUvs, EveryMeasureTakesTheCornersOwnUv) {
    // squareOfFour: faces (1,2,3) (1,3,4) (1,4,5) (1,5,2); its spokes have length 1.
    struct Case {
        const char* name;
        // Sets the vertices' uv (all proper before) and the corners' own.
        std::function<void(Mesh&, CornerUvs&)> set;
        std::size_t flippedByVertices;
        std::size_t flippedByCorners;
        std::size_t seams;  // each of length 1
        // Of the longest loop, whose corners in face 4 are its own there.
        double squareDistance;
    };
    const std::vector<Case> cases = {
        {"no corner of its own", [](Mesh&, CornerUvs&) {}, 0, 0, 0, 0.0},
        {"face 4 apart, moved aside",
         [](Mesh& mesh, CornerUvs& uvs) {
             ownCornersOfFace(mesh, uvs, 4, [](Vector2 uv) { return Vector2{uv.u + 2.0, uv.v}; });
         },
         0, 0, 2, 1.5},
        {"face 4 apart, mirrored",
         [](Mesh& mesh, CornerUvs& uvs) {
             ownCornersOfFace(mesh, uvs, 4, [](Vector2 uv) { return Vector2{-uv.u, uv.v}; });
         },
         0, 1, 2, 0.5},
        {"vertex 5 mirrored, faces 3 and 4 keep its place",
         [](Mesh& mesh, CornerUvs& uvs) {
             Vertex* v = test::vertex(mesh, 5);
             v->uv = {1.0 - v->uv.u, v->uv.v};
             for (int id : {3, 4}) ownCornersOfFace(mesh, uvs, id, [](Vector2 uv) { return uv; });
         },
         2, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        build(mesh, squareOfFour());
        for (Vertex* v : mesh.vertices) v->uv = properUv(v->point);
        CornerUvs uvs;
        c.set(mesh, uvs);
        EXPECT_EQ(countFlippedFaces(mesh), c.flippedByVertices);
        EXPECT_EQ(countFlippedFaces(mesh, uvs), c.flippedByCorners);
        const QualityReport report = measureQuality(mesh, uvs);
        EXPECT_EQ(report.flippedFaces, c.flippedByCorners);
        EXPECT_EQ(report.seams.edges, c.seams);
        EXPECT_DOUBLE_EQ(report.seams.length, static_cast<double>(c.seams));
        EXPECT_NEAR(report.maxBoundaryDistanceFromSquare, c.squareDistance, 1e-12);
        if (c.flippedByCorners > 0) continue;
        // A similarity at every face: no distortion, the uv area a quarter of the 3D one.
        EXPECT_NEAR(report.angleDistortion.max, 1.0, 1e-12);
        EXPECT_NEAR(report.areaDistortion.max, 0.0, 1e-12);
        EXPECT_NEAR(areaTotals(mesh, uvs).uv, 0.25 * areaTotals(mesh, uvs).space, 1e-12);
        for (const Face* f : mesh.faces) EXPECT_NEAR(angleDistortion(f, uvs), 1.0, 1e-12);
    }
}

TEST(CornerUvs, ACornerGivenTwiceKeepsItsFirstPlaceAndLastUv) {
    Mesh mesh;
    build(mesh, squareOfFour());
    CornerUvs uvs;
    const auto corners = triangleHalfedges(face(mesh, 1));
    uvs.set(corners[0], {1, 1});
    uvs.set(corners[1], {2, 2});
    uvs.set(corners[0], {3, 3});
    ASSERT_EQ(uvs.own().size(), 2U);
    EXPECT_EQ(uvs.own()[0].first, corners[0]);
    EXPECT_EQ(uvs.at(corners[0]).u, 3.0);
    EXPECT_EQ(uvs.at(corners[1]).u, 2.0);
    corners[2]->vertex->uv = {4, 4};
    EXPECT_EQ(uvs.at(corners[2]).u, 4.0);  // its vertex's
}

}  // namespace
}  // namespace diskmap
