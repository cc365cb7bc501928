// Faces of more than three corners: map cuts them for its solve and writes
// them as they were, without a flipped face where the weights are fold-free;
// import --triangulate cuts them the same way; report and draw read them.
#include <gtest/gtest.h>

#include <sstream>

#include "companion_test_support.h"

namespace diskmap::companion::test {
namespace {

// A 5 x 5 grid of cells over [0, 5]^2, lifted into warped quads (z a
// multiple of 1/8, exact in every format), whose cells (1..3, 1..3) but
// the one at (2, 3) form one U-shaped face of 14 corners, five of them on
// its straight sides; its two inner grid points are used by no face.
// Faces: 17 quads, then the U. One boundary loop: a disk.
std::string quadsAroundAConcaveFace() {
    std::ostringstream obj;
    for (int y = 0; y <= 5; ++y)
        for (int x = 0; x <= 5; ++x) obj << "v " << x << ' ' << y << ' ' << ((x * y) % 3) * 0.125 << '\n';
    const auto id = [](int x, int y) { return 1 + x + 6 * y; };
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inU = x >= 1 && x <= 3 && y >= 1 && y <= 3 && !(x == 2 && y == 3);
            if (inU) continue;
            obj << "f " << id(x, y) << ' ' << id(x + 1, y) << ' ' << id(x + 1, y + 1) << ' ' << id(x, y + 1)
                << '\n';
        }
    const int u[14][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}, {4, 4},
                          {3, 4}, {3, 3}, {2, 3}, {2, 4}, {1, 4}, {1, 3}, {1, 2}};
    obj << 'f';
    for (const auto& p : u) obj << ' ' << id(p[0], p[1]);
    obj << '\n';
    return obj.str();
}

std::vector<std::string> linesStarting(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) lines.push_back(line);
    return lines;
}

std::string reportJson(const TempDir& dir, const std::string& path) {
    const RunResult r = runTool(dir, "report --json '" + path + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(MapPolygons, QuadsAndAConcaveFaceMapWithoutFlipsAndAreWrittenAsTheyWere) {
    TempDir dir;
    writeFile(pathIn(dir, "u.obj"), quadsAroundAConcaveFace());
    for (const char* output : {"u-uv.m", "u-uv.obj"}) {
        SCOPED_TRACE(output);
        const RunResult m =
            runTool(dir, "map --weights mean-value " + quoted(dir, "u.obj") + " " + quoted(dir, output));
        ASSERT_EQ(m.status, 0) << m.err;
        EXPECT_EQ(std::count(m.err.begin(), m.err.end(), '\n'), 1) << m.err;
        EXPECT_NE(m.err.find("34 vertices, 18 faces"), std::string::npos) << m.err;
        EXPECT_NE(m.err.find("18 polygons cut into 46 triangles"), std::string::npos) << m.err;
        const std::string written = readFile(pathIn(dir, output));
        const bool obj = std::string(output).ends_with(".obj");
        const std::vector<std::string> faces = linesStarting(written, obj ? "f " : "Face ");
        ASSERT_EQ(faces.size(), 18u);
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const std::size_t corners = std::count(faces[f].begin(), faces[f].end(), ' ') - (obj ? 0 : 1);
            EXPECT_EQ(corners, f < 17 ? 4u : 14u) << faces[f];
        }
        EXPECT_EQ(linesStarting(written, obj ? "vt " : "Vertex ").size(), 34u);
        const std::string report = reportJson(dir, pathIn(dir, output));
        EXPECT_NE(report.find("\"faces\": 46,"), std::string::npos) << report;
        EXPECT_NE(report.find("\"flippedFaces\": 0,"), std::string::npos) << report;
        const RunResult d = runTool(dir, "draw " + quoted(dir, output) + " " + quoted(dir, "u.png"));
        EXPECT_EQ(d.status, 0) << d.err;
    }
}

TEST(MapPolygons, ImportCutsAsMapDoesAndSaysWhenItKeepsPolygons) {
    TempDir dir;
    writeFile(pathIn(dir, "u.obj"), quadsAroundAConcaveFace());
    const RunResult kept = runTool(dir, "import " + quoted(dir, "u.obj") + " " + quoted(dir, "kept.m"));
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(kept.err.find("18 polygons kept"), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find("--triangulate"), std::string::npos) << kept.err;
    const RunResult cut =
        runTool(dir, "import --triangulate " + quoted(dir, "u.obj") + " " + quoted(dir, "cut.m"));
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(cut.err.find("18 polygons triangulated"), std::string::npos) << cut.err;
    EXPECT_EQ(linesStarting(readFile(pathIn(dir, "cut.m")), "Face ").size(), 46u);

    // The same triangles in the same order give the same uv, to the bit.
    for (const char* in : {"u.obj", "kept.m", "cut.m"}) {
        const RunResult m = runTool(
            dir, std::string("map ") + quoted(dir, in) + " " + quoted(dir, std::string(in) + "-uv.obj"));
        ASSERT_EQ(m.status, 0) << in << ": " << m.err;
    }
    const std::vector<std::string> fromPolygons = linesStarting(readFile(pathIn(dir, "u.obj-uv.obj")), "vt ");
    EXPECT_EQ(linesStarting(readFile(pathIn(dir, "kept.m-uv.obj")), "vt "), fromPolygons);
    EXPECT_EQ(linesStarting(readFile(pathIn(dir, "cut.m-uv.obj")), "vt "), fromPolygons);
}

}  // namespace
}  // namespace diskmap::companion::test
