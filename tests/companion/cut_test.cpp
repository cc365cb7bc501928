// map --cut: meshes that are not disks (closed, holed, of higher genus,
// with zero-length edges) map with mean-value weights without a flipped
// face in the written file, the sides of a seam get their own uv, and the
// mesh file and the OBJ of one map agree corner by corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "companion_test_support.h"

namespace diskmap::companion::test {
namespace {

struct Grid {
    int columns;
    int rows;
    bool closeColumns;
    bool closeRows;
};

// An OBJ of a grid on a torus (both directions closed), a cylinder (one)
// or a square, with the cells listed in skip left out.
std::string gridObj(const Grid& grid, const std::vector<int>& skip = {}) {
    std::ostringstream obj;
    const int pointColumns = grid.closeColumns ? grid.columns : grid.columns + 1;
    const int pointRows = grid.closeRows ? grid.rows : grid.rows + 1;
    for (int j = 0; j < pointRows; ++j) {
        for (int i = 0; i < pointColumns; ++i) {
            const double a = 2 * std::numbers::pi * i / grid.columns;
            const double b = 2 * std::numbers::pi * j / grid.rows;
            if (grid.closeRows)
                obj << "v " << (2 + std::cos(b)) * std::cos(a) << ' ' << (2 + std::cos(b)) * std::sin(a)
                    << ' ' << std::sin(b) << '\n';
            else if (grid.closeColumns)
                obj << "v " << std::cos(a) << ' ' << std::sin(a) << ' ' << 0.5 * j << '\n';
            else
                obj << "v " << i << ' ' << j << ' ' << 0.125 * ((i * j) % 3) << '\n';
        }
    }
    const auto id = [&](int i, int j) { return 1 + (j % pointRows) * pointColumns + i % pointColumns; };
    for (int j = 0; j < grid.rows; ++j) {
        for (int i = 0; i < grid.columns; ++i) {
            if (std::find(skip.begin(), skip.end(), j * grid.columns + i) != skip.end()) continue;
            obj << "f " << id(i, j) << ' ' << id(i + 1, j) << ' ' << id(i + 1, j + 1) << ' ' << id(i, j + 1)
                << '\n';
        }
    }
    return obj.str();
}

// A latitude-longitude sphere as exporters write it: each pole is a ring of
// coincident points, joined by edges of length zero.
std::string uvSphereObj(int segments, int rings) {
    std::ostringstream obj;
    obj.precision(17);
    for (int j = 0; j <= rings; ++j) {
        const double b = std::numbers::pi * j / rings;
        for (int i = 0; i < segments; ++i) {
            const double a = 2 * std::numbers::pi * i / segments;
            const double r = j == 0 || j == rings ? 0.0 : std::sin(b);
            obj << "v " << r * std::cos(a) << ' ' << r * std::sin(a) << ' '
                << (j == 0       ? 1.0
                    : j == rings ? -1.0
                                 : std::cos(b))
                << '\n';
        }
    }
    const auto id = [&](int i, int j) { return 1 + j * segments + i % segments; };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i)
            obj << "f " << id(i, j) << ' ' << id(i, j + 1) << ' ' << id(i + 1, j + 1) << ' ' << id(i + 1, j)
                << '\n';
    return obj.str();
}

RunResult mapCut(const TempDir& dir, const std::string& input, const std::string& output,
                 const std::string& options = "") {
    return runTool(
        dir, "map --cut --weights mean-value " + options + quoted(dir, input) + " " + quoted(dir, output));
}

TEST(MapCut, ShapesThatAreNoDiskMapWithoutAFlippedFace) {
    struct Case {
        const char* name;
        std::string obj;
        const char* told;  // in the summary line
        bool seams = true;
    };
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const Case cases[] = {
        {"two parts", gridObj({8, 6, true, true}) + "v 20 0 0\nv 21 0 0\nv 20 1 0\nf 49 50 51\n", "2 disks"},
        {"a bowtie", square + "v 2 1 0\nv 2 2 0\nf 1 2 3\nf 3 5 6\n", "2 disks", false},
        {"a fin", square + "v 0.5 0.5 1\nf 1 2 3\nf 1 3 4\nf 1 3 5\n", "1 edge of more than two faces split",
         false},
        {"a concave polygon",
         "v 0 0 0\nv 3 0 0\nv 3 3 0\nv 2 3 0\nv 2 1 0\nv 1 1 0\nv 1 3 0\nv 0 3 0\nf 1 2 3 4 5 6 7 8\n",
         "1 polygon cut into triangles", false},
        {"torus", gridObj({16, 8, true, true}), "1 closed part opened"},
        {"cylinder", gridObj({12, 4, true, false}), "seam edges"},
        {"holes", gridObj({9, 9, false, false}, {10, 11, 30, 60, 61, 70}), "seam edges"},
        {"sphere", uvSphereObj(16, 10), "vertices at zero distance merged"},
        {"tetrahedron", "v 1 1 1\nv 1 -1 -1\nv -1 1 -1\nv -1 -1 1\nf 1 2 3\nf 1 4 2\nf 1 3 4\nf 2 4 3\n",
         "1 closed part opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(pathIn(dir, "in.obj"), c.obj);
        const RunResult r = mapCut(dir, "in.obj", "out.obj", "--parts each ");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        const ObjMesh mapped = readObj(readFile(pathIn(dir, "out.obj")));
        EXPECT_EQ(flippedFaces(mapped), 0u);
        if (c.seams) {
            EXPECT_GT(mapped.uvs.size(), mapped.points.size()) << "no seam";
        }
    }
}

// The mesh file and the OBJ of one map: the same faces, each corner of the
// OBJ at the uv of its Corner line in the mesh file or else of its vertex,
// and a Corner uv for exactly the corners whose vt is not their point's (the
// other sides of a seam, at the same point as their vertex, elsewhere in
// the map).
void expectMeshFileAgreesWithObj(const std::string& meshText, const ObjMesh& obj) {
    // The mesh file: Vertex uv, Face corners, Corner uv of the other sides.
    std::map<int, Vector2> vertexUv;
    std::map<int, std::vector<int>> faces;
    std::map<std::pair<int, int>, Vector2> cornerUv;
    std::istringstream in(meshText);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        const std::size_t uv = line.find("uv=(");
        Vector2 value;
        if (uv != std::string::npos) std::istringstream(line.substr(uv + 4)) >> value.u >> value.v;
        if (keyword == "Vertex") {
            int id = 0;
            words >> id;
            ASSERT_NE(uv, std::string::npos) << line;
            vertexUv[id] = value;
        } else if (keyword == "Face") {
            int id = 0;
            words >> id;
            for (std::string corner; words >> corner && corner[0] != '{';)
                faces[id].push_back(std::stoi(corner));
        } else if (keyword == "Corner" && uv != std::string::npos) {
            int v = 0;
            int f = 0;
            words >> v >> f;
            cornerUv[{v, f}] = value;
        }
    }
    ASSERT_FALSE(cornerUv.empty());
    ASSERT_EQ(faces.size(), obj.faces.size());
    std::size_t seamCorners = 0;
    for (std::size_t f = 0; f < obj.faces.size(); ++f) {
        const std::vector<int>& corners = faces[static_cast<int>(f + 1)];
        ASSERT_EQ(corners.size(), obj.faces[f].size());
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const auto [point, texture] = obj.faces[f][k];
            EXPECT_EQ(point + 1, corners[k]);
            const auto own = cornerUv.find({corners[k], static_cast<int>(f + 1)});
            const Vector2 expected = own == cornerUv.end() ? vertexUv[corners[k]] : own->second;
            const Vector2 written = obj.uvs[static_cast<std::size_t>(texture)];
            EXPECT_NEAR(written.u, expected.u, 1e-5) << "face " << f + 1 << " corner " << k;
            EXPECT_NEAR(written.v, expected.v, 1e-5) << "face " << f + 1 << " corner " << k;
            if (texture != point) {
                ++seamCorners;
                // The other side of a seam: the same point, another place in the map.
                const Vector2 side = obj.uvs[static_cast<std::size_t>(point)];
                EXPECT_GT(std::hypot(written.u - side.u, written.v - side.v), 1e-6);
            }
        }
    }
    EXPECT_EQ(seamCorners, cornerUv.size());
}

TEST(MapCut, SeamSidesShareTheirPointAndTheMeshFileAgreesWithTheObj) {
    // Each shape is mapped, and then the mesh file of that map, whose Corner
    // uv belong to the first map: the second writes the corners of its own.
    const struct {
        const char* name;
        std::string obj;
    } shapes[] = {
        {"torus", gridObj({10, 6, true, true})},
        {"tetrahedron", "v 1 1 1\nv 1 -1 -1\nv -1 1 -1\nv -1 -1 1\nf 1 2 3\nf 1 4 2\nf 1 3 4\nf 2 4 3\n"},
    };
    for (const auto& shape : shapes) {
        TempDir dir;
        writeFile(pathIn(dir, "in.obj"), shape.obj);
        const struct {
            const char* input;
            const char* weights;
            const char* output;
        } maps[] = {{"in.obj", "uniform", "first"}, {"first.m", "mean-value", "second"}};
        for (const auto& map : maps) {
            SCOPED_TRACE(std::string(shape.name) + " from " + map.input);
            for (const char* format : {".obj", ".m"}) {
                const RunResult r = runTool(dir, std::string("map --cut --weights ") + map.weights + " " +
                                                     quoted(dir, map.input) + " " +
                                                     quoted(dir, std::string(map.output) + format));
                ASSERT_EQ(r.status, 0) << r.err;
            }
            expectMeshFileAgreesWithObj(readFile(pathIn(dir, std::string(map.output) + ".m")),
                                        readObj(readFile(pathIn(dir, std::string(map.output) + ".obj"))));
        }
    }
}

TEST(MapCut, ADiskMapsAsWithoutTheCut) {
    TempDir dir;
    writeFile(pathIn(dir, "square.obj"), gridObj({6, 5, false, false}));
    for (const char* output : {"plain.m", "plain.obj"}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(
            runTool(dir, "map --weights mean-value " + quoted(dir, "square.obj") + " " + quoted(dir, output))
                .status,
            0);
        ASSERT_EQ(mapCut(dir, "square.obj", std::string("cut-") + output).status, 0);
        EXPECT_EQ(readFile(pathIn(dir, output)), readFile(pathIn(dir, std::string("cut-") + output)));
    }
}

TEST(MapCut, EverySharedMeshAndSampleFileMapsWithoutAFlippedFace) {
    const std::filesystem::path meshes = diskmap::test::sharedMeshesFolder();
    if (!std::filesystem::is_directory(meshes)) GTEST_SKIP() << "no shared meshes in " << meshes;
    std::vector<std::filesystem::path> inputs;
    for (const std::filesystem::path& folder : {meshes, meshes.parent_path() / "realworld"}) {
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename() != "README.md") inputs.push_back(entry.path());
    }
    TempDir dir;
    for (const std::filesystem::path& input : inputs) {
        const std::string name = input.filename().string();
        SCOPED_TRACE(name);
        const RunResult r = runTool(dir, "map --cut --parts each --weights mean-value '" + input.string() +
                                             "' " + quoted(dir, "out.obj"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(flippedFaces(readObj(readFile(pathIn(dir, "out.obj")))), 0u);
    }
}

}  // namespace
}  // namespace diskmap::companion::test
