#include <algorithm>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meshio/attributes.h"
#include "meshio/reader.h"
#include "meshio/writer.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

void readText(Mesh& mesh, const std::string& text) {
    std::istringstream in(text);
    std::ostringstream messages;
    EXPECT_TRUE(readMesh(mesh, in, "t.m", messages));
    EXPECT_EQ(messages.str(), "");
}

std::string written(Mesh& mesh) {
    std::ostringstream out;
    writeMesh(mesh, out);
    EXPECT_TRUE(out.good());
    return out.str();
}

// Two triangles 9-2-5 and 9-5-7 sharing the interior edge 5-9; vertex 8 is
// isolated and dropped on reading.
const char* const kGoldenInput =
    "Vertex 9 0.5 0.25 0 {rgb=(1 0 0)   uv=(7 7)}\n"
    "Vertex 2 -0 1e-05 123456789\n"
    "Vertex 5 0.1 0.333333333 2 {p q=}\n"
    "Vertex 7 -1.5 1e20 -2.5e-7\n"
    "Vertex 8 3 3 3\n"
    "Face 4 9 2 5 {mat=1}\n"
    "Face 6 9 5 7\n"
    "Edge 9 5 {crease sharp}\n"
    "Edge 2 9 {b}\n"
    "Corner 2 4 {c=(1)}\n"
    "Corner 7 6 {k}\n"
    "Corner 9 6 {m}\n";

TEST(WriteMesh, GoldenFile) {
    Mesh mesh;
    readText(mesh, kGoldenInput);
    test::vertex(mesh, 9)->uv = Vector2{0.5, 0.5};
    test::vertex(mesh, 2)->uv = Vector2{1.0 / 3, 1e-05};
    EXPECT_EQ(written(mesh),
              "Vertex 9 0.5 0.25 0 {rgb=(1 0 0) uv=(0.5 0.5)}\n"
              "Vertex 2 -0 1e-05 1.23457e+08 {uv=(0.333333 1e-05)}\n"
              "Vertex 5 0.1 0.333333 2 {p uv=(0 0)}\n"
              "Vertex 7 -1.5 1e+20 -2.5e-07 {uv=(0 0)}\n"
              "Face 4 5 9 2 {mat=1}\n"     // rotated: starts at the last corner
              "Face 6 7 9 5\n"             // no attributes, no braces
              "Edge 5 9 {crease sharp}\n"  // interior: lower id first
              "Edge 9 2 {b}\n"             // boundary: in the direction of its face
              "Corner 2 4 {c=(1)}\n"
              "Corner 7 6 {k}\n"
              "Corner 9 6 {m}\n");
    EXPECT_EQ(test::vertex(mesh, 9)->attributes, "rgb=(1 0 0) uv=(0.5 0.5)");
}

TEST(WriteMesh, EmptyMeshGivesEmptyOutput) {
    Mesh mesh;
    readText(mesh, "Vertex 1 0 0 0\n");
    EXPECT_EQ(written(mesh), "");
}

// A grid of n x n points with scattered coordinates and attributes on some
// faces, edges and corners; large enough to be written in several chunks.
std::string gridText(int n) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::ostringstream out;
    out.precision(12);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            out << "Vertex " << 1 + x + n * y << ' ' << x + jitter(random) << ' ' << y + jitter(random) << ' '
                << jitter(random) * 1e-3;
            if ((x + y) % 7 == 0) out << " {w=(" << x << ")   tag uv=(1 1)}";
            out << '\n';
        }
    }
    int face = 1;
    for (int y = 0; y + 1 < n; ++y) {
        for (int x = 0; x + 1 < n; ++x) {
            const int a = 1 + x + n * y;
            out << "Face " << face++ << ' ' << a << ' ' << a + 1 << ' ' << a + n + 1
                << (x % 5 == 0 ? " {f=2}" : "") << '\n';
            out << "Face " << face++ << ' ' << a << ' ' << a + n + 1 << ' ' << a + n << '\n';
            if (x % 3 == 0) out << "Edge " << a + n + 1 << ' ' << a << " {sharp}\n";
            if (y % 4 == 0) out << "Corner " << a + n << ' ' << face - 1 << " {c}\n";
        }
    }
    return out.str();
}

// "" when a and b are equal, else their first differing lines (a diff of
// the whole text would be far too slow).
std::string firstDifference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    std::istringstream as(a), bs(b);
    std::string lineA, lineB;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(as, lineA));
        const bool moreB = static_cast<bool>(std::getline(bs, lineB));
        if (!moreA || !moreB || lineA != lineB) {
            return "line " + std::to_string(line) + ": \"" + (moreA ? lineA : "<end>") + "\" vs \"" +
                   (moreB ? lineB : "<end>") + "\"";
        }
    }
}

// text with the vertex ids of every Face line turned one place, the last
// first: what one more read and write does to a face.
std::string withFacesTurned(const std::string& text) {
    std::istringstream in(text);
    std::string result, line;
    while (std::getline(in, line)) {
        if (line.rfind("Face ", 0) == 0) {
            const std::size_t idsStart = line.find(' ', 5) + 1;
            const std::size_t idsEnd = std::min(line.find(" {"), line.size());
            const std::size_t lastStart = line.rfind(' ', idsEnd - 1) + 1;
            line = line.substr(0, idsStart) + line.substr(lastStart, idsEnd - lastStart) + " " +
                   line.substr(idsStart, lastStart - 1 - idsStart) + line.substr(idsEnd);
        }
        result += line;
        result += '\n';
    }
    return result;
}

TEST(WriteMesh, RoundTripKeepsEverythingButTheFaceStart) {
    Mesh first;
    readText(first, gridText(150));
    const std::string once = written(first);
    ASSERT_GT(once.size(), 2u << 20);
    Mesh second;
    readText(second, once);
    EXPECT_EQ(second.vertices.size(), first.vertices.size());
    EXPECT_EQ(second.faces.size(), first.faces.size());
    // Every face starts at its last corner, so each read and write turns it
    // by one place; everything else comes back byte for byte.
    EXPECT_EQ(firstDifference(written(second), withFacesTurned(once)), "");
}

// Vertex attribute strings of every kind updateUvAttribute rewrites, on
// meshes with face, edge and corner attributes and a quad, and the grid that
// writeMesh writes in several chunks.
std::vector<std::pair<std::string, std::string>> preparedMeshCases() {
    const std::string square =
        "Face 1 1 2 3 {f=(1)}\n"
        "Face 2 1 3 4\n"
        "Edge 1 2 {sharp}\n"
        "Edge 3 1 {crease  x}\n"
        "Corner 3 1 {c=(0 1)}\n"
        "Corner 4 2 {k}\n";
    return {
        {"no attributes", "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\n" + square},
        {"empty braces and uv entries",
         "Vertex 1 0 0 0 {}\nVertex 2 1 0 0 {uv=(0.5 0.5)}\nVertex 3 1 1 0 {uv}\n"
         "Vertex 4 0 1 0 {uv=(1 2) uv=(3 4)}\n" +
             square},
        {"uv in the middle, an open value, spaces",
         "Vertex 1 0 0 0 {rgb=(1 0 0)   uv=(7 7) tail}\nVertex 2 1 0 0 {a=(1}\n"
         "Vertex 3 1 1 0 {   many   spaces   }\nVertex 4 0 1 0 {p q= k a=xyz m=(1) a=(}\n" +
             square},
        {"a quad beside a triangle",
         "Vertex 1 0 0 0 {w=(2)}\nVertex 2 1 0 0\nVertex 3 1 1 0 {uv=(1 1) t}\nVertex 4 0 1 0\n"
         "Vertex 5 2 0.5 0 {=(1)}\n"
         "Face 1 1 2 3 4 {quad}\nFace 2 2 5 3\nEdge 2 5 {sharp}\nCorner 5 2 {c}\nCorner 1 1 {d}\n"},
        {"grid in several chunks", gridText(150)},
    };
}

// prepareMeshText made before the uv are set, filled with them, gives what
// writeMesh then writes, and leaves the attribute strings as they were.
TEST(PrepareMeshText, FilledWithTheUvGivesWriteMeshBytes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Vector2> awkward = {
        {-0.0, 1e-300},           {1e300, nan},         {-nan, inf}, {-inf, 0.5},
        {1.0 / 3, -1.23456e-308}, {123456789, 4.9e-324}};
    for (const auto& [name, text] : preparedMeshCases()) {
        SCOPED_TRACE(name);
        Mesh mesh;
        readText(mesh, text);
        std::vector<std::string> attributes;
        for (const Vertex* vertex : mesh.vertices) attributes.push_back(vertex->attributes);

        const PendingText pending = prepareMeshText(mesh);
        std::vector<std::string> attributesAfter;
        for (const Vertex* vertex : mesh.vertices) attributesAfter.push_back(vertex->attributes);
        EXPECT_EQ(attributesAfter, attributes);
        ASSERT_EQ(pending.holes.size(), mesh.vertices.size());

        std::vector<Vector2> uvs;
        for (Vertex* vertex : mesh.vertices) {
            vertex->uv = awkward[uvs.size() % awkward.size()];
            uvs.push_back(vertex->uv);
        }
        std::string filled;
        appendFilled(filled, pending,
                     [&uvs](std::string& out, std::size_t k) { appendUvNumbers(out, uvs[k]); });
        EXPECT_EQ(firstDifference(filled, written(mesh)), "");
    }
}

}  // namespace
}  // namespace diskmap
