#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>

#include "companion_test_support.h"
#include "meshio/gzip_compress.h"

namespace diskmap::companion::test {
namespace {

// Two triangles over a bent square, as every format below writes it.
const char* const kExpectedMesh =
    "Vertex 1 0 0 0\n"
    "Vertex 2 1 0 0\n"
    "Vertex 3 1 1 0.5\n"
    "Vertex 4 0 1 0\n"
    "Face 1 1 2 3\n"
    "Face 2 1 3 4\n";

// text without its " {...}" attribute fields.
std::string withoutAttributes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The loop's own increment steps past the closing brace, so "Vertex 1 0 0 0 {uv=(0 0)}"
        // becomes "Vertex 1 0 0 0" with no space left behind. A brace that is never closed is
        // copied as ordinary text.
        if (text.compare(i, 2, " {") == 0) {
            const std::size_t close = text.find('}', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string binaryPly() {
    std::string s =
        "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\n"
        "property float y\nproperty float z\nelement face 2\n"
        "property list uchar int vertex_indices\nend_header\n";
    // The bytes are appended in the host's own order, which agrees with the header on a
    // little-endian host with four-byte float and int. The vertices then take 4 * 12 = 48 bytes.
    const float points[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0}};
    for (const auto& p : points) s.append(reinterpret_cast<const char*>(p), sizeof p);
    const int faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& f : faces) {
        // The list length is a single uchar, followed by three ints counted from zero: 13 bytes a
        // face.
        s += '\3';
        s.append(reinterpret_cast<const char*>(f), sizeof f);
    }
    return s;
}

struct FormatCase {
    const char* file;
    std::string content;
};

// text with every line feed replaced by end.
std::string withLineEnds(const std::string& text, const std::string& end) {
    std::string out;
    for (const char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
}

TEST(Import, EveryFormatGivesTheSameMeshFile) {
    // vt and vn, an unused vertex in the middle, negative indices.
    const std::string obj =
        "# test\nv 0 0 0\nv 1 0 0\nv 9 9 9\nv 1 1 0.5\nv 0 1 0\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\ng square\n"
        "f 1/1/1 2/2/1 4/3/1\nf -5/1/1 -2/3/1 -1/4/1\n";
    const std::string off =
        "OFF\n# comment after the header\n4 2 0\n# the points\n0 0 0\n1 0 0\n1 1 0.5\n0 1 0\n"
        "# the faces\n3 0 1 2\n3 0 2 3\n";
    // Lines of three megabytes, longer than the readers' buffers.
    const std::string longText(3 << 20, 'c');
    const std::vector<FormatCase> cases = {
        {"square.obj", obj},
        {"square.off", off},
        // Old Mac line ends, and all three kinds in one file.
        {"carriage-returns.obj", withLineEnds(obj, "\r")},
        {"carriage-returns.off", withLineEnds(off, "\r")},
        {"mixed-ends.obj", "v 0 0 0\r\nv 1 0 0\rv 1 1 0.5\nv 0 1 0\r\rf 1 2\\\r\n3\rf 1 3 4\r"},
        // A long comment continued by a backslash takes the next line with it.
        {"long-comment.obj", "# " + longText + "\\\nv 7 7 7\n" + obj + "vn " + longText + "\n"},
        {"long-comment.off", withLineEnds(off, " # " + longText + "\n")},
        {"square.ply",
         "ply\nformat ascii 1.0\ncomment written by a test\nelement vertex 4\nproperty float x\n"
         "property float y\nproperty float z\nelement face 2\n"
         "property list uchar int vertex_indices\nend_header\n"
         "0 0 0\n1 0 0\n1 1 0.5\n0 1 0\n3 0 1 2\n3 0 2 3\n"},
        {"binary.PLY", binaryPly()},
        // Every facet lists its own corners: shared ones are merged.
        {"square.stl",
         "solid square\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0.5\n"
         "endloop\nendfacet\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 1 0.5\n"
         "vertex 0 1 0\nendloop\nendfacet\nendsolid square\n"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        writeFile(pathIn(dir, c.file), c.content);
        const RunResult r =
            runTool(dir, "import '" + pathIn(dir, c.file) + "' '" + pathIn(dir, "out.m") + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(withoutAttributes(readFile(pathIn(dir, "out.m"))), kExpectedMesh);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("4 vertices, 2 faces"), std::string::npos) << r.err;
    }
}

// Writes head, megabytes blocks of a megabyte each made of line (repeated),
// and tail, as gzip members: a file of a few hundred kilobytes that holds
// hundreds of megabytes.
void writeGzipBlocks(const std::string& path, const std::string& head, const std::string& line, int megabytes,
                     const std::string& tail) {
    std::string block;
    while (block.size() < (std::size_t{1} << 20)) block += line;
    const std::string member = gzipCompressed(block);
    std::ofstream out(path, std::ios::binary);
    out << gzipCompressed(head);
    for (int i = 0; i < megabytes; ++i) out << member;
    out << gzipCompressed(tail);
}

// Import reads every format as it comes: 300 MB of what the readers pass
// over (comments, in one line or in many; a PLY element the mesh does not
// use, binary or ASCII; words between the facets of an ASCII STL; bytes
// after a binary STL's facets, in a file whose header begins as an ASCII one
// does, which is read twice) import within an address space of 512 MB.
TEST(Import, ReadsEveryFormatAsItComesWithinLittleMemory) {
    if (!diskmap::test::kMemoryBounded) GTEST_SKIP() << "no address-space limit under the sanitizer";
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // 64 bytes an item, so that 300 blocks of a megabyte hold 300 * 16384.
    const std::string items = std::to_string(300 * 16384);
    const std::string plyVertices =
        "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
    const std::string plyFace = "element face 1\nproperty list uchar int vertex_indices\n";
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::string binaryPoints(reinterpret_cast<const char*>(points), sizeof points);
    const std::int32_t corners[3] = {0, 1, 2};
    const std::string binaryCorners(reinterpret_cast<const char*>(corners), sizeof corners);
    std::string stlFacet(12, '\0');
    stlFacet += binaryPoints + std::string(2, '\0');
    const std::string number = "0." + std::string(61, '0') + "\n";
    const struct {
        const char* file;
        std::string head, line, tail;
    } cases[] = {
        {"one-comment.obj.gz", triangle + "#", "c", "\nf 1 2 3\n"},
        {"many-comments.obj.gz", triangle, "# a comment line\n", "f 1 2 3\n"},
        {"one-comment.off.gz", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0 #", "c", "\n3 0 1 2\n"},
        {"element.ply.gz",
         "ply\nformat binary_little_endian 1.0\n" + plyVertices + "element junk " + items +
             "\nproperty double a\nproperty double b\nproperty double c\nproperty double d\n"
             "property double e\nproperty double f\nproperty double g\nproperty double h\n" +
             plyFace + "end_header\n" + binaryPoints,
         std::string(64, '\0'), "\3" + binaryCorners},
        {"element-ascii.ply.gz",
         "ply\nformat ascii 1.0\n" + plyVertices + "element junk " + items + "\nproperty double a\n" +
             plyFace + "end_header\n0 0 0\n1 0 0\n0 1 0\n",
         number, "3 0 1 2\n"},
        {"words.stl.gz", "solid t\n", std::string(63, 'w') + "\n",
         "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
         "endsolid t\n"},
        {"solid-header.stl.gz", "solid t" + std::string(73, ' ') + std::string("\1\0\0\0", 4) + stlFacet,
         std::string(63, 'w') + " ", ""},
    };
    diskmap::test::ProcessLimits limits;
    limits.addressSpaceBytes = 512ll << 20;
    limits.environment = {"OPENBLAS_NUM_THREADS=1"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        writeGzipBlocks(pathIn(dir, c.file), c.head, c.line, 300, c.tail);
        const RunResult r =
            runTool(dir, "import " + quoted(dir, c.file) + " " + quoted(dir, "out.m"), limits);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(pathIn(dir, "out.m")),
                  "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\n");
    }
}

// Texture coordinates come in as the uv of each vertex where every corner
// of a vertex has one value, as Corner lines where a vertex has several (a
// seam), through --triangulate too; a file whose corners do not all name one
// keeps none, and the summary says why.
TEST(Import, ObjTextureCoordinatesBecomeUvAndUnusedVerticesAreCounted) {
    const char* const square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const struct {
        const char* name;
        std::string obj;
        const char* options;
        std::string mesh;
        const char* summary;
    } cases[] = {
        {"one per vertex, one unused vertex",
         "v 0 0 0\nv 7 7 7\nv 1 0 0\nv 0 1 0\nvt 0.25 0.5\nvt 0.75 0.5\nvt 0.5 1\nf 1/1 3/2 4/3\n", "",
         "Vertex 1 0 0 0 {uv=(0.25 0.5)}\nVertex 2 1 0 0 {uv=(0.75 0.5)}\n"
         "Vertex 3 0 1 0 {uv=(0.5 1)}\nFace 1 1 2 3\n",
         "; 1 unused vertices dropped; uv kept from the texture coordinates\n"},
        {"a seam at vertex 1",
         std::string(square) + "vt 0 0\nvt 0.5 0\nvt 0.5 0.5\nvt 0 0.5\nvt 1 1\n"
                               "f 1/1 2/2 3/3\nf 1/5 3/3 4/4\n",
         "",
         "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\nFace 1 1 2 3\nFace 2 1 3 4\n"
         "Corner 1 1 {uv=(0 0)}\nCorner 2 1 {uv=(0.5 0)}\nCorner 3 1 {uv=(0.5 0.5)}\n"
         "Corner 1 2 {uv=(1 1)}\nCorner 3 2 {uv=(0.5 0.5)}\nCorner 4 2 {uv=(0 0.5)}\n",
         "; uv kept per corner (Corner lines): a vertex has several texture coordinates\n"},
        {"a seam, triangulated",
         std::string(square) + "v 2 0 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\nf 1/1 2/2 3/3 4/4\n"
                               "f 2/5 5/5 3/5\n",
         "--triangulate",
         "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\nVertex 5 2 0 0\n"
         "Face 1 1 2 3\nFace 2 1 3 4\nFace 3 2 5 3\n"
         "Corner 1 1 {uv=(0 0)}\nCorner 2 1 {uv=(1 0)}\nCorner 3 1 {uv=(1 1)}\n"
         "Corner 1 2 {uv=(0 0)}\nCorner 3 2 {uv=(1 1)}\nCorner 4 2 {uv=(0 1)}\n"
         "Corner 2 3 {uv=(0.5 0.5)}\nCorner 5 3 {uv=(0.5 0.5)}\nCorner 3 3 {uv=(0.5 0.5)}\n",
         "; 1 polygons triangulated; uv kept per corner (Corner lines): a vertex has several texture "
         "coordinates\n"},
        {"corners without", std::string(square) + "vt 0 0\nf 1/1 2/1 3/1\nf 1 3 4\n", "",
         "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\nFace 1 1 2 3\nFace 2 1 3 4\n",
         "; texture coordinates dropped: 3 face corners name no texture coordinate read before them\n"},
        {"an unreadable one", std::string(square) + "vt 0 0\nvt x 0\nf 1/1 2/2 3/1\n", "",
         "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nFace 1 1 2 3\n",
         "; 1 unused vertices dropped; texture coordinates dropped: a vt line holds a value that is not a "
         "finite number\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(pathIn(dir, "in.obj"), c.obj);
        const RunResult r = runTool(dir, std::string("import ") + c.options + " '" + pathIn(dir, "in.obj") +
                                             "' '" + pathIn(dir, "out.m") + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(pathIn(dir, "out.m")), c.mesh);
        EXPECT_TRUE(r.err.ends_with(c.summary)) << r.err;
    }
}

TEST(Import, PolygonsAreKeptUnlessTriangulated) {
    // A pentagon dented at its fourth corner: a fan around the first corner
    // would turn its second triangle over.
    TempDir dir;
    writeFile(pathIn(dir, "dent.off"), "OFF\n5 1 0\n0 0 0\n2 0 0\n2 2 0\n1 0.5 0\n0 2 0\n5 0 1 2 3 4\n");
    RunResult r = runTool(dir, "import '" + pathIn(dir, "dent.off") + "' '" + pathIn(dir, "kept.m") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(pathIn(dir, "kept.m")).find("Face 1 1 2 3 4 5\n"), std::string::npos);
    EXPECT_NE(r.err.find("1 polygons kept"), std::string::npos) << r.err;
    r = runTool(dir, "import --triangulate '" + pathIn(dir, "dent.off") + "' '" + pathIn(dir, "cut.m") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string cut = readFile(pathIn(dir, "cut.m"));
    EXPECT_NE(cut.find("Face 1 2 3 4\nFace 2 4 5 1\nFace 3 1 2 4\n"), std::string::npos) << cut;
}

struct BadInput {
    const char* file;  // written with content unless content is null
    const char* content;
    const char* message;  // part of the one error line
};

TEST(Import, BadInputIsOneLineExitOneAndNoOutput) {
    // Messages count vertices from one whatever the format does: the OFF face 0 1 1 is reported as
    // using vertex 2 twice.
    const std::vector<BadInput> cases = {
        {"missing.obj", nullptr, "cannot open"},
        {"mesh.xyz", "1 2 3\n", "unknown format"},
        {"broken.obj", "v 0 0 zero\nf 1 2 3\n", "not a readable OBJ file"},
        {"past.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "face 1 uses vertex 4"},
        {"twice.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 1\n", "uses vertex 2 twice"},
        {"empty.ply", "", "not a readable PLY file"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        // Null leaves the file absent, while the empty text of empty.ply still creates a file, so
        // the two reach different errors.
        if (c.content) writeFile(pathIn(dir, c.file), c.content);
        const RunResult r =
            runTool(dir, "import '" + pathIn(dir, c.file) + "' '" + pathIn(dir, "out.m") + "'");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fileExists(pathIn(dir, "out.m")));
    }
}

TEST(CommandLine, WrongCommandLinesExitTwoAndHelpExitsZero) {
    TempDir dir;
    // The empty string is a run without a subcommand. None of the named files is created here, so
    // status 2 rather than 1 shows that the arguments were refused before a missing file could
    // matter.
    for (const char* args :
         {"", "frobnicate", "import onlyone.obj", "report a.m --bogus", "draw a.m b.png --size 2",
          "draw a.m b.png --mode sketch", "draw a.m b.png --view 1,2"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(runTool(dir, args).status, 2);
    }
    for (const char* args : {"--help", "import --help", "export --help", "report --help", "draw --help"}) {
        SCOPED_TRACE(args);
        const RunResult r = runTool(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace diskmap::companion::test
