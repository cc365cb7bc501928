// report, draw and export of a map with seams (map --cut): the uv of a
// seam's other side, on the Corner lines of a mesh file or in the vt of an
// OBJ's corner, is the uv of that corner in every measure, picture and
// export, and the report counts the seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "companion/formats/mapped_mesh.h"
#include "companion_test_support.h"
#include "mesh/face_ring.h"

namespace diskmap::companion::test {
namespace {

// Every face corner's uv as read: (face id, vertex id) to its uv.
std::map<std::pair<int, int>, Vector2> cornerUvsOf(const std::string& path) {
    Mesh mesh;
    CornerUvs corners;
    readMappedMesh(mesh, corners, path);
    std::map<std::pair<int, int>, Vector2> uvs;
    for (const Face* f : mesh.faces)
        for (const Halfedge* h : faceHalfedges(f)) uvs[{f->id, h->vertex->id}] = corners.at(h);
    return uvs;
}

void expectSameCornerUvs(const std::string& a, const std::string& b) {
    SCOPED_TRACE(a + " against " + b);
    const auto first = cornerUvsOf(a), second = cornerUvsOf(b);
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [corner, uv] : first) {
        const auto other = second.find(corner);
        ASSERT_NE(other, second.end()) << "face " << corner.first << ", vertex " << corner.second;
        EXPECT_NEAR(uv.u, other->second.u, 1e-9) << "face " << corner.first << ", vertex " << corner.second;
        EXPECT_NEAR(uv.v, other->second.v, 1e-9) << "face " << corner.first << ", vertex " << corner.second;
    }
}

// The "seams" entry of a JSON report, or empty.
std::string seamsOf(const std::string& json) {
    const std::size_t at = json.find("\"seams\": {");
    return at == std::string::npos ? "" : json.substr(at, json.find('}', at) - at + 1);
}

constexpr const char* kTetrahedron =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
    "f 1 3 2\nf 1 2 4\nf 2 3 4\nf 3 1 4\n";
constexpr const char* kCube =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

TEST(Seams, ClosedMeshesMappedWithCutsReadTheSameFromTheMeshFileAndTheObj) {
    struct Case {
        const char* name;
        const char* obj;
    };
    for (const Case& c : {Case{"tetrahedron", kTetrahedron}, Case{"cube", kCube}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(pathIn(dir, "in.obj"), c.obj);
        for (const char* out : {"cut.m", "cut.obj"}) {
            const RunResult r = runTool(
                dir, "map --cut --weights mean-value " + quoted(dir, "in.obj") + " " + quoted(dir, out));
            ASSERT_EQ(r.status, 0) << r.err;
        }
        // The mesh file holds the other sides on Corner lines.
        ASSERT_NE(readFile(pathIn(dir, "cut.m")).find("\nCorner "), std::string::npos);

        std::vector<std::string> seams;
        for (const char* mapped : {"cut.m", "cut.obj"}) {
            SCOPED_TRACE(mapped);
            const RunResult json = runTool(dir, "report --json " + quoted(dir, mapped));
            ASSERT_EQ(json.status, 0) << json.err;
            EXPECT_NE(json.out.find("\"flippedFaces\": 0,"), std::string::npos) << json.out;
            seams.push_back(seamsOf(json.out));
            EXPECT_FALSE(seams.back().empty()) << json.out;
            const RunResult text = runTool(dir, "report " + quoted(dir, mapped));
            ASSERT_EQ(text.status, 0) << text.err;
            EXPECT_NE(text.out.find("flipped faces               0\n"), std::string::npos) << text.out;
            EXPECT_NE(text.out.find("\nseams "), std::string::npos) << text.out;
        }
        EXPECT_EQ(seams[0], seams[1]);
        EXPECT_EQ(seams[0].find("\"edges\": 0"), std::string::npos) << seams[0];

        // export of the mesh file gives each corner the uv of map's OBJ.
        const RunResult exported =
            runTool(dir, "export " + quoted(dir, "cut.m") + " " + quoted(dir, "out.obj"));
        ASSERT_EQ(exported.status, 0) << exported.err;
        expectSameCornerUvs(pathIn(dir, "out.obj"), pathIn(dir, "cut.obj"));
        expectSameCornerUvs(pathIn(dir, "cut.m"), pathIn(dir, "cut.obj"));

        // The two files draw the same picture (too small for the title that
        // names them), with no face flipped.
        std::vector<std::string> pictures;
        for (const char* mapped : {"cut.m", "cut.obj"}) {
            const std::string png = std::string(mapped) + ".png";
            const RunResult r =
                runTool(dir, "draw --size 200 " + quoted(dir, mapped) + " " + quoted(dir, png));
            ASSERT_EQ(r.status, 0) << r.err;
            pictures.push_back(readFile(pathIn(dir, png)));
            int w = 0, h = 0;
            const std::vector<unsigned> pixels = readPng(pathIn(dir, png), w, h);
            int red = 0;  // left of the legend, whose swatch is red
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w - w / 8; ++x) red += pixels[y * w + x] == 0xFFFF0000U ? 1 : 0;
            EXPECT_EQ(red, 0) << mapped;
            const RunResult checker = runTool(dir, "draw --mode checker --size 200 " + quoted(dir, mapped) +
                                                       " " + quoted(dir, "checker.png"));
            EXPECT_EQ(checker.status, 0) << checker.err;
        }
        EXPECT_EQ(pictures[0], pictures[1]);
    }
}

}  // namespace
}  // namespace diskmap::companion::test
