// Hostile input files against the real executable: one table row per class,
// each with the exit status, the stream and the words a user is told. None
// may crash or hang; a refused or unreadable mesh writes nothing.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

using test::kMemoryBounded;

// The shift by 20 turns megabytes into bytes, so 8 gives 8,388,608. With 0, or where
// kMemoryBounded is false, the limits keep their defaults.
test::ProcessLimits memoryLimit(long megabytes) {
    test::ProcessLimits limits;
    if (kMemoryBounded && megabytes > 0) limits.dataBytes = megabytes << 20;
    return limits;
}

enum class Stream { out, err };

struct Expect {
    Stream stream;
    std::string text;  // must appear in that stream
};

// One row of the table. The last two fields have defaults, so a refused row can stop after
// expects; a row that sets dataLimitMb must give outputHolds too, if only as "", because the
// fields are filled by position.
struct HostileCase {
    const char* name;
    std::string input;
    int status;
    std::vector<Expect> expects;   // stdout must be empty unless one names it
    std::string outputHolds = {};  // with status 0: text the written file holds
    long dataLimitMb = 0;          // when memory is bounded: heap the run must do with
};

std::string vertexLine(long long id, double x, double y, double z = 0) {
    return "Vertex " + std::to_string(id) + ' ' + std::to_string(x) + ' ' + std::to_string(y) + ' ' +
           std::to_string(z) + '\n';
}

// Each line ends in a newline, so rows can append to it directly. Its first line is 15 characters
// with the newline, and the 10 MB row relies on that: substr(15) drops Vertex 1, leaving only the
// one with the huge attribute.
const std::string kTriangleVertices = "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\n";
// Four lines in all, hence messages about lines appended to it start at ":5:". It must stay below
// kTriangleVertices, because globals of one source file are initialised in the order they are
// written.
const std::string kTriangle = kTriangleVertices + "Face 1 1 2 3\n";

// The square of four triangles around centre id + 1, scaled and shifted.
std::string squareOfFour(int firstId, double scale, double shift = 0) {
    // Centre first, then the ring counterclockwise from the bottom; only x is shifted. With
    // firstId 11, scale 1 and shift 10, i = 1 writes vertex 12 at (10, -1), the line the row of
    // two disks looks for.
    const double points[5][2] = {{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    std::string text;
    for (int i = 0; i < 5; ++i) {
        text += vertexLine(firstId + i, shift + scale * points[i][0], scale * points[i][1]);
    }
    for (int k = 0; k < 4; ++k) {
        // The modulo closes the ring: for firstId 1 the corners are 1 2 3, 1 3 4, 1 4 5 and, at k
        // = 3, 1 5 2. Face ids also count from firstId, so squares at 1 and 11 can share a file
        // without a clash.
        text += "Face " + std::to_string(firstId + k) + ' ' + std::to_string(firstId) + ' ' +
                std::to_string(firstId + 1 + k) + ' ' + std::to_string(firstId + 1 + (k + 1) % 4) + '\n';
    }
    return text;
}

// A 3 x 3 grid of unit cells (vertex id 1 + x + 4y) with the listed cells
// (cx + 3cy) left out; every cell is split along its rising diagonal.
std::string gridWithout(const std::vector<int>& missingCells) {
    std::string text;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) text += vertexLine(1 + x + 4 * y, x, y);
    }
    int face = 1;
    for (int cell = 0; cell < 9; ++cell) {
        if (std::find(missingCells.begin(), missingCells.end(), cell) != missingCells.end()) continue;
        // Lower left corner of the cell. Cell 4 gives a = 1 + 1 + 4 = 6 and so c = 11, and cell 8
        // gives a = 1 + 2 + 8 = 11: leaving both out makes two gaps that meet only at vertex 11,
        // the one named in that row's message.
        const int a = 1 + cell % 3 + 4 * (cell / 3);
        const int b = a + 1, c = a + 5, d = a + 4;
        // The two halves run along the diagonal in opposite directions, c to a here and a to c in
        // the next, so orientation is not what gets the mesh refused.
        text += "Face " + std::to_string(face++) + ' ' + std::to_string(a) + ' ' + std::to_string(b) + ' ' +
                std::to_string(c) + '\n';
        text += "Face " + std::to_string(face++) + ' ' + std::to_string(a) + ' ' + std::to_string(c) + ' ' +
                std::to_string(d) + '\n';
    }
    return text;
}

std::string bigFace(int corners) {
    std::string text;
    for (int i = 1; i <= corners; ++i) {
        const double angle = 2 * M_PI * i / corners;
        text += vertexLine(i, std::cos(angle), std::sin(angle));
    }
    text += "Face 1";
    for (int i = 1; i <= corners; ++i) text += ' ' + std::to_string(i);
    return text + '\n';
}

std::string garbage(std::size_t size) {
    // The fixed seed gives the same bytes on each run, and the standard fixes the output of
    // mt19937, so a failure can be repeated elsewhere.
    std::mt19937 random(6);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

using test::kProgress;
const std::string kNoLoop = "the mesh has no boundary loop (it is closed or empty)";
const std::string kTenMegabytes(10 << 20, 'k');

std::vector<HostileCase> hostileCases() {
    // Each of the six edges is run once in each direction, for example 1 to 3 in face 1 and 3 to 1
    // in face 3, so the lack of a boundary is all there is to refuse.
    const std::string tetrahedron =
        "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 0 0 1\n"
        "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n";
    // A written face starts at its last input corner: the first row gives 2147483647 -2147483648 0
    // and expects 0 2147483647 -2147483648. Rows with status 0 may still expect messages, since a
    // skipped line does not fail the run. The coordinates 3e38 and 1e39 lie on either side of the
    // largest float, about 3.4e38.
    return {
        {"ids at the limits of a 32-bit int",
         "Vertex 2147483647 0 0 0\nVertex -2147483648 1 0 0\nVertex 0 0 1 0\nFace 2147483647 2147483647 "
         "-2147483648 0\n",
         0,
         {},
         "Face 2147483647 0 2147483647 -2147483648\n"},
        {"ids past the limits",
         kTriangle + "Vertex 2147483648 0 0 0\nFace -2147483649 1 2 3\nFace 2 1 2 4294967299\n",
         0,
         {{Stream::err, ":5: Vertex line: vertex id \"2147483648\" is out of range; line skipped\n"},
          {Stream::err, ":6: Face line: face id \"-2147483649\" is out of range; line skipped\n"},
          {Stream::err, ":7: Face 2: vertex id \"4294967299\" is out of range; line skipped\n"}}},
        {"negative and zero ids",
         "Vertex 0 0 0 0\nVertex -1 1 0 0\nVertex -7 0 1 0\nFace 0 0 -1 -7\nEdge -1 0 {sharp}\nCorner -7 0 "
         "{c}\n",
         0,
         {},
         "Edge 0 -1 {sharp}\nCorner -7 0 {c}\n"},
        {"sparse ids never allocate by the largest",
         "Vertex 1 0 0 0\nVertex 1000000 1 0 0\nVertex 2000000000 0 1 0\nFace 2000000000 1 1000000 "
         "2000000000\n",
         0,
         {},
         "Face 2000000000 2000000000 1 1000000\n",
         8},
        {"a face of 10000 vertex ids",
         bigFace(10000),
         1,
         {{Stream::err, "face 1 has 10000 corners; only triangle meshes can be mapped\n"}}},
        {"a face that repeats a vertex",
         kTriangleVertices + "Face 1 1 1 2\n",
         1,
         {{Stream::err, "face 1 repeats vertex 1\n"}}},
        {"a face of one corner",
         kTriangle + "Face 2 1\n",
         1,
         {{Stream::err, "face 2 has 1 corner; only triangle meshes can be mapped\n"}}},
        {"a face of two corners: its two sides are one edge, already on face 1",
         kTriangle + "Face 2 2 3\n",
         1,
         {{Stream::out, "Illegal Face Construction 2\n"},
          {Stream::err, "face 2 has 2 corners; only triangle meshes can be mapped\n"}}},
        {"NaN, inf and 1e39 coordinates",
         "Vertex 1 nan 0 0\nVertex 2 1 -inf 0\nVertex 3 0 1 1e39\nFace 1 1 2 3\n",
         1,
         {{Stream::err, ":1: Vertex 1: x coordinate \"nan\" is not a number; line skipped\n"},
          {Stream::err, ":2: Vertex 2: y coordinate \"-inf\" is not a number; line skipped\n"},
          {Stream::err, ":3: Vertex 3: z coordinate \"1e39\" is out of range; line skipped\n"},
          {Stream::err, ":4: Face 1: vertex 1 is not defined by an earlier Vertex line; line skipped\n"},
          {Stream::err, kNoLoop}}},
        {"the largest finite coordinates", squareOfFour(1, 3e38), 0, {}, "Vertex 1 0 0 0 {uv=(0.5 0.5)}\n"},
        {"10 MB lines: a comment and a vertex attribute",
         "# " + kTenMegabytes + "\nVertex 1 0 0 0 {" + kTenMegabytes + "}\n" + kTriangle.substr(15),
         0,
         {},
         "Vertex 1 0 0 0 {" + kTenMegabytes + " uv=(",
         100},
        {"64 lines of 1 MB attributes that name an unknown vertex: read a few at a time",
         [] {
             // The square takes nine lines, so the 64 edge lines are 10 to 73 and the expected
             // message is the one for the last. The attributes alone come to 64 MB against a limit
             // of 32, so where memory is bounded a reader that kept them all would fail.
             std::string text = squareOfFour(1, 1);
             for (int i = 0; i < 64; ++i) text += "Edge 1 99 {" + std::string(1 << 20, 'e') + "}\n";
             return text;
         }(),
         0,
         {{Stream::err,
           ":73: Edge 1 99: vertex 99 is not defined by an earlier Vertex line; line skipped\n"}},
         "",
         32},
        {"NUL bytes and invalid UTF-8",
         std::string("Vertex 1 0 0 0 {a") + '\0' + "b}\nVert" + '\0' + "ex 9 0 0 0\n" +
             "Vertex 2 1 0 0 {\xff\xfe=(\xc3)}\nVertex 3 0 1 0\nFace 1 1 2 3 {\xe2\x82}\n",
         0,
         {},
         "Vertex 1 0 0 0 {uv=("},
        {"binary garbage", garbage(1 << 16), 1, {{Stream::err, kNoLoop}}},
        {"an empty file", "", 1, {{Stream::err, kNoLoop}}},
        {"a file of comments only", "# a mesh\n#\n   # indented\n", 1, {{Stream::err, kNoLoop}}},
        {"an edge shared by three faces",
         kTriangle + "Vertex 4 1 1 0\nVertex 5 0 -1 0\nFace 2 2 1 5\nFace 3 1 2 4\n",
         1,
         {{Stream::out, "Illegal Face Construction 3\n"},
          {Stream::err,
           "face 2 is one of more than two faces on the edge from vertex 2 to vertex 1; "
           "an edge joins at most two faces\n"}}},
        {"two faces of opposite orientation",
         kTriangle + "Vertex 4 1 1 0\nFace 2 2 3 4\n",
         1,
         {{Stream::err,
           "face 1 and face 2 run the same way along the edge from vertex 2 to vertex 3; "
           "their orientations disagree\n"}}},
        {"a bow-tie vertex",
         kTriangle + "Vertex 4 -1 0 0\nVertex 5 0 -1 0\nFace 2 1 4 5\n",
         1,
         {{Stream::err, "the boundary is not manifold at vertex 1\n"}}},
        {"two boundary chains touching at one vertex",
         gridWithout({4, 8}),
         1,
         {{Stream::err, "not manifold at vertex 11"}}},
        {"a closed mesh", tetrahedron, 1, {{Stream::err, kNoLoop}}},
        {"two disconnected disks: the second one is mapped like a hole, to (0, 0)",
         squareOfFour(1, 2) + squareOfFour(11, 1, 10),
         0,
         {},
         "Vertex 12 10 -1 0 {uv=(0 0)}\n"},
    };
}

TEST(HostileInput, EveryClassEndsAsTheTableSays) {
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto in = dir / "in.m";
        const auto out = dir / "out.m";
        writeFile(in, c.input);
        const auto result = test::runDiskmap(in.string(), out.string(), memoryLimit(c.dataLimitMb));
        // ASSERT leaves the whole test, not just this row, so the rows after a wrong status are
        // not run. The checks below use EXPECT and report every mismatch of a row.
        ASSERT_EQ(result.exitStatus, c.status) << result.err.substr(0, 2000);
        bool stdoutNamed = false;
        for (const Expect& e : c.expects) {
            const std::string& stream = e.stream == Stream::out ? result.out : result.err;
            stdoutNamed = stdoutNamed || e.stream == Stream::out;
            EXPECT_NE(stream.find(e.text), std::string::npos) << e.text << "\nnot in:\n"
                                                              << stream.substr(0, 2000);
        }
        if (!stdoutNamed) {
            EXPECT_EQ(result.out, "");
        }
        // A refused mesh has no output file, so this branch checks that and moves on before
        // readFile. "Eigen" in stderr is taken as the sign that the solve was reached.
        if (c.status != 0) {
            EXPECT_FALSE(std::filesystem::exists(out));
            EXPECT_EQ(result.err.find("Eigen"), std::string::npos) << "refused before the solve";
            continue;
        }
        EXPECT_NE(result.err.find(kProgress), std::string::npos) << result.err.substr(0, 2000);
        const std::string written = readFile(out);
        // An empty outputHolds is found at position 0 of whatever was written, so rows without one
        // ask nothing of the content.
        EXPECT_NE(written.find(c.outputHolds), std::string::npos) << written.substr(0, 2000);
    }
}

// Lines that name what no face created are skipped one by one, each with its
// message, and nothing of them is kept: the run does with the heap of a
// triangle however many such lines follow.
TEST(HostileInput, AMillionUnresolvedEdgeLinesAccumulateNothing) {
    constexpr int kLines = 1'000'000;
    TempDir dir;
    {
        // The enclosing block closes the stream, and so flushes it, before the child process reads
        // the file. Vertex 4 is defined but belongs to no face, so Edge 1 4 names two known
        // vertices and fails only for want of an edge.
        std::ofstream in(dir / "in.m", std::ios::binary);
        in << kTriangle << "Vertex 4 1 1 0\n";
        for (int i = 0; i < kLines; ++i) in << "Edge 1 4 {sharp}\n";
    }
    // The input is 17 MB; holding 8 bytes per line would not fit.
    const auto result = test::runDiskmap((dir / "in.m").string(), (dir / "out.m").string(), memoryLimit(8));
    EXPECT_EQ(result.exitStatus, 0) << result.err.substr(result.err.size() -
                                                         std::min<std::size_t>(result.err.size(), 500));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'),
              kLines + 4);  // progress and two warnings
    std::string last = std::to_string(kLines + 4);
    last.insert(0, 1, ':');
    last += ": Edge 1 4: no face joins vertices 1 and 4; line skipped\n";
    EXPECT_NE(result.err.find(last), std::string::npos);
    EXPECT_EQ(readFile(dir / "out.m").find("Edge"), std::string::npos);
}

// An input that fails with a read error after a whole mappable mesh: the
// prefix is not mapped, nothing is written, exit 1 after the reader's line.
TEST(HostileInput, ReadErrorMidwayWritesNothing) {
    TempDir dir;
    const auto out = dir / "out.m";
    // A whole mesh that would map by itself, so a reader that took the error for the end of the
    // file would exit 0 and write out.m.
    const std::string prefix = squareOfFour(1, 1);
    const auto result =
        test::runOnFailingInput(test::diskmapExecutable(), "diskmap", {"-harmonic_map", "IN", out.string()},
                                prefix, 30, {out.string()});
    if (result.exitStatus == -1) GTEST_SKIP() << "no pseudo-terminal here";
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const std::size_t lines = std::count(prefix.begin(), prefix.end(), '\n');
    std::string line = std::to_string(lines + 1);
    line.insert(0, 1, ':');
    line += ": read error; this line and the rest of the file are not read\n";
    EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Eigen"), std::string::npos) << "stopped before the solve";
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace diskmap
