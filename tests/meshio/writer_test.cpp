#include <algorithm>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace diskmap
