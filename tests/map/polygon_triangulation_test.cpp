// Polygons cut into triangles: every cut is a triangulation of the polygon
// in its plane (each edge once, each diagonal once each way, every triangle
// of positive area, the areas adding up to the polygon's), on convex,
// concave, warped and collinear cases; the mesh of a polygon mesh keeps its
// vertices and face ids.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <utility>

#include "map/polygon_triangulation.h"
#include "mesh/face_ring.h"
#include "mesh/vector_ops.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

// Newell's vector area of a polygon: its normal, twice its area long.
Vector3 vectorArea(const std::vector<Vector3>& p) {
    Vector3 n;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vector3 c = cross(p[i], p[(i + 1) % p.size()]);
        n = Vector3{n.x + c.x, n.y + c.y, n.z + c.z};
    }
    return n;
}

std::vector<Vector3> flat(const std::vector<std::pair<double, double>>& xy) {
    std::vector<Vector3> p;
    for (const auto& [x, y] : xy) p.push_back({x, y, 0.0});
    return p;
}

struct Case {
    const char* name;
    std::vector<Vector3> corners;
};

std::vector<Case> cases() {
    std::vector<Vector3> star;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 1.0 : 0.35, a = i * std::numbers::pi / 5;
        star.push_back({r * std::cos(a), r * std::sin(a), 0.0});
    }
    std::vector<Vector3> tilted = flat({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    for (Vector3& p : tilted) p = Vector3{p.x, 0.6 * p.y, 0.8 * p.y + 0.3 * p.x};
    return {
        {"square", flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}})},
        {"concave quad, dent at 2", flat({{0, 0}, {2, 0}, {0.5, 0.5}, {0, 2}})},
        {"concave quad, dent at 1", flat({{0, 0}, {0.5, 0.5}, {2, 0}, {0, 2}})},
        {"quad with three corners on a line", flat({{0, 0}, {1, 0}, {2, 0}, {1, 1}})},
        {"warped quad", {{0, 0, 0}, {1, 0, 0.2}, {1, 1, 0}, {0, 1, 0.2}}},
        {"L-shaped hexagon, tilted", tilted},
        {"rectangle with corners on its sides",
         flat({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {1.5, 1}, {0, 1}})},
        {"triangle with a corner in each side", flat({{0, 0}, {1, 0}, {2, 0}, {1.5, 1}, {1, 2}, {0.5, 1}})},
        {"ten-pointed star", star},
        {"comb", flat({{0, 0},
                       {5, 0},
                       {5, 3},
                       {4, 3},
                       {4, 1},
                       {3, 1},
                       {3, 3},
                       {2, 3},
                       {2, 1},
                       {1, 1},
                       {1, 3},
                       {0, 3}})},
    };
}

TEST(PolygonTriangulation, EveryCutIsATriangulationOfPositiveTriangles) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Vector3>& p = c.corners;
        const std::size_t n = p.size();
        const auto triangles = triangulatePolygon(p);
        ASSERT_EQ(triangles.size(), n - 2);
        const Vector3 normal = vectorArea(p);
        const double polygonArea = normal.norm();
        double sum = 0.0;
        std::map<std::pair<std::size_t, std::size_t>, int> directed;
        for (const auto& t : triangles) {
            for (std::size_t k = 0; k < 3; ++k) {
                ASSERT_LT(t[k], n);
                ++directed[{t[k], t[(k + 1) % 3]}];
            }
            // Its area as seen along the polygon's normal: positive, so it
            // keeps the polygon's orientation and is no sliver of zero area.
            const double seen = dot(cross(p[t[1]] - p[t[0]], p[t[2]] - p[t[0]]), normal) / polygonArea;
            EXPECT_GT(seen, 1e-9 * polygonArea) << t[0] << " " << t[1] << " " << t[2];
            sum += seen;
        }
        EXPECT_NEAR(sum, polygonArea, 1e-9 * polygonArea);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ((directed[{i, (i + 1) % n}]), 1) << "edge " << i;
        for (const auto& [edge, count] : directed) {
            EXPECT_EQ(count, 1);
            const bool side = edge.second == (edge.first + 1) % n;
            if (!side) {
                EXPECT_EQ((directed.count({edge.second, edge.first})), 1u) << "diagonal " << edge.first;
            }
        }
    }
}

TEST(PolygonTriangulation, AQuadIsCutAlongItsBetterDiagonal) {
    using Cut = std::vector<std::array<std::size_t, 3>>;
    // Rhombi: the short diagonal gives two fat triangles, the long one two
    // slivers; the square ties and takes 0-2.
    EXPECT_EQ(triangulatePolygon(flat({{0, -1}, {2, 0}, {0, 1}, {-2, 0}})), (Cut{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(triangulatePolygon(flat({{0, 0}, {2, -1}, {4, 0}, {2, 1}})), (Cut{{1, 2, 3}, {1, 3, 0}}));
    EXPECT_EQ(triangulatePolygon(flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}})), (Cut{{0, 1, 2}, {0, 2, 3}}));
}

TEST(PolygonTriangulation, DegeneratePolygonsStillGetTheirTriangles) {
    for (const std::vector<Vector3>& p :
         {flat({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}), flat({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {-1, 1}}),
          std::vector<Vector3>(6, Vector3{1, 2, 3})}) {
        const auto triangles = triangulatePolygon(p);
        ASSERT_EQ(triangles.size(), p.size() - 2);
        for (const auto& t : triangles)
            for (std::size_t k : t) EXPECT_LT(k, p.size());
    }
}

TEST(PolygonTriangulation, TheMeshOfAPolygonMeshKeepsVerticesAndFaceIds) {
    // A concave pentagon (face 7) beside a quad (face 3) and a triangle (face 5).
    test::MeshSpec meshSpec;
    meshSpec.points = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 0.5, 0},
                       {0, 2, 0}, {3, 0, 0}, {3, 2, 0}, {2, 3, 0}};
    meshSpec.faces = {{1, 2, 3, 4, 5}, {2, 6, 7, 3}, {3, 7, 8}};
    Mesh polygons;
    for (std::size_t i = 0; i < meshSpec.points.size(); ++i)
        polygons.createVertex(static_cast<int>(i + 1))->point = meshSpec.points[i];
    const int ids[3] = {7, 3, 5};
    for (std::size_t f = 0; f < meshSpec.faces.size(); ++f) {
        std::vector<Vertex*> corners;
        for (int id : meshSpec.faces[f]) corners.push_back(polygons.vertexById.at(id));
        polygons.createFace(corners, ids[f]);
    }
    polygons.finishConstruction();
    EXPECT_EQ(polygonCount(polygons), 2u);

    Mesh triangles;
    std::ostringstream illegal;
    EXPECT_EQ(triangulateMesh(polygons, triangles, illegal), 2u);
    EXPECT_EQ(illegal.str(), "");
    test::expectValidConnectivity(triangles);
    std::vector<int> vertexIds, faceIds;
    for (const Vertex* v : triangles.vertices) vertexIds.push_back(v->id);
    for (const Face* f : triangles.faces) {
        faceIds.push_back(f->id);
        EXPECT_EQ(cornerCount(f), 3);
    }
    EXPECT_EQ(vertexIds, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(faceIds, (std::vector<int>{7, 7, 7, 3, 3, 5}));
    // The triangle keeps its listed order.
    const std::array<Vertex*, 3> last = triangleCorners(triangles.faces.back());
    EXPECT_EQ(last[0]->id, 3);
    EXPECT_EQ(last[2]->id, 8);
}

}  // namespace
}  // namespace diskmap
