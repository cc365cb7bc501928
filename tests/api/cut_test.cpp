// The library's cut, parts and free border: the map of a closed mesh on the
// uv rows of its cut without a flipped triangle, a disk mapped as without
// the cut, every part on its own disk, and the choices by their names.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diskmap/diskmap.h>

#include "tests/support/run_process.h"

namespace diskmap {
namespace {

// Four alternate corners of a cube, three coordinates per vertex.
const std::vector<double> kTetrahedron = {1, 1, 1, 1, -1, -1, -1, 1, -1, -1, -1, 1};
// Every edge occurs once in each direction, so the surface is closed and consistently oriented: 0
// to 1 in the first triangle, 1 to 0 in the second.
const std::vector<std::int64_t> kTetrahedronTriangles = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
// Vertex 0 is the centre and 1 to 4 run counterclockwise around it, each triangle starting at the
// centre.
const std::vector<double> kSquare = {0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0};
const std::vector<std::int64_t> kSquareTriangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};

// The signed uv area of triangle j, its corners' uv taken from rows.
double uvArea(const std::vector<double>& rows, const std::vector<std::int64_t>& corners, std::size_t j) {
    // Coordinate c (0 is u, 1 is v) of corner k: corners names the row, and a row is two
    // consecutive values.
    const auto at = [&](std::size_t k, std::size_t c) {
        return rows[2 * static_cast<std::size_t>(corners[3 * j + k]) + c];
    };
    // The cross product is twice the area, 1 for (0,0), (1,0), (0,1); the caller tests only its
    // sign, which turns negative when a triangle is flipped.
    return (at(1, 0) - at(0, 0)) * (at(2, 1) - at(0, 1)) - (at(2, 0) - at(0, 0)) * (at(1, 1) - at(0, 1));
}

TEST(MapToDiskCut, AClosedMeshMapsOnItsUvRowsWithoutAFlippedTriangle) {
    for (const char* weights : {"cotan", "mean-value", "uniform"}) {
        SCOPED_TRACE(weights);
        MapOptions options;
        options.cut = true;
        setOption(options, "weights", weights);
        const MapResult result = mapToDisk(kTetrahedron, kTetrahedronTriangles, options);
        // The loops below index triangleUvRows by corner, so a wrong size must end the test here.
        ASSERT_EQ(result.triangleUvRows.size(), kTetrahedronTriangles.size());
        // Four vertices without a seam would take 8 values; more means that some vertex has
        // several rows.
        EXPECT_GT(result.uvRows.size(), 2 * 4u) << "no seam";
        EXPECT_GT(result.report.seamEdges, 0u);
        EXPECT_GT(result.report.seamLength, 0.0);
        EXPECT_EQ(result.report.flippedFaces, 0u);
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_GT(uvArea(result.uvRows, result.triangleUvRows, j), 0.0) << j;
        // uv: each vertex's first corner, in triangle order.
        std::vector<bool> seen(4, false);
        // The corners compared are 0, 1, 2 and 4, where vertices 0, 1, 2 and 3 first occur.
        // Equality is exact, as both places must hold the same value.
        for (std::size_t c = 0; c < kTetrahedronTriangles.size(); ++c) {
            const auto v = static_cast<std::size_t>(kTetrahedronTriangles[c]);
            if (seen[v]) continue;
            seen[v] = true;
            const auto row = static_cast<std::size_t>(result.triangleUvRows[c]);
            EXPECT_EQ(result.uv[2 * v], result.uvRows[2 * row]);
            EXPECT_EQ(result.uv[2 * v + 1], result.uvRows[2 * row + 1]);
        }
    }
}

TEST(MapToDiskCut, ADiskMapsAsWithoutTheCut) {
    MapOptions cut;
    cut.cut = true;
    const MapResult plain = mapToDisk(kSquare, kSquareTriangles);
    const MapResult result = mapToDisk(kSquare, kSquareTriangles, cut);
    // Nothing is cut on a mesh that already has a border, so the results agree bit for bit, and
    // with one row per vertex the row indices are the vertex indices.
    EXPECT_EQ(result.uv, plain.uv);
    EXPECT_EQ(result.uvRows, plain.uv);
    EXPECT_EQ(result.triangleUvRows, kSquareTriangles);
    EXPECT_EQ(result.report.seamEdges, 0u);
    EXPECT_TRUE(plain.uvRows.empty() && plain.triangleUvRows.empty());
}

TEST(MapToDiskCut, EveryPartOnItsOwnDiskAndTheFreeBorderByName) {
    // The square twice, the second copy moved aside: two parts.
    std::vector<double> two = kSquare;
    // Only x (i % 3 == 0) moves by 5: the copies span -1 to 1 and 4 to 6. The copy's indices move
    // by 5 as well, one for each vertex of the first square.
    for (std::size_t i = 0; i < kSquare.size(); ++i) two.push_back(kSquare[i] + (i % 3 == 0 ? 5.0 : 0.0));
    std::vector<std::int64_t> twoTriangles = kSquareTriangles;
    for (const std::int64_t v : kSquareTriangles) twoTriangles.push_back(v + 5);
    MapOptions each;
    setOption(each, "parts", "each");
    const MapResult parts = mapToDisk(two, twoTriangles, each);
    EXPECT_EQ(parts.report.parts, 2u);
    EXPECT_EQ(parts.report.flippedFaces, 0u);
    for (const double x : parts.uv) {
        EXPECT_TRUE(std::isfinite(x));
        EXPECT_TRUE(x >= 0.0 && x <= 1.0) << x;
    }
    // The centres are vertices 0 and 5, whose uv begin at 0 and 2 * 5 = 10.
    EXPECT_TRUE(parts.uv[0] != parts.uv[10] || parts.uv[1] != parts.uv[11])
        << "the parts' centres share a place";

    MapOptions free;
    setOption(free, "boundary", "free");
    EXPECT_EQ(free.boundary, Boundary::free);
    const MapResult conformal = mapToDisk(kSquare, kSquareTriangles, free);
    EXPECT_EQ(conformal.report.flippedFaces, 0u);
    // The free border may leave the unit square by rounding error, which the check on the parts
    // above does not grant.
    for (const double x : conformal.uv) EXPECT_TRUE(x >= -1e-12 && x <= 1.0 + 1e-12) << x;
}

TEST(MapToDiskCut, RefusedWhereItCannotServe) {
    MapOptions cut;
    cut.cut = true;
    // The triangle repeats vertex 1, and asking for a cut must not let it through.
    EXPECT_THROW(mapToDisk(kSquare, std::vector<std::int64_t>{0, 1, 1}, cut), std::invalid_argument);
    test::TempDir dir;
    const std::string in = (dir / "in.m").string();
    // A well-formed single triangle, so that the input itself gives no reason for the refusal.
    test::writeFile(dir / "in.m", "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\n");
    EXPECT_THROW(mapFile(in, (dir / "out.m").string(), cut), std::invalid_argument);
}

}  // namespace
}  // namespace diskmap
