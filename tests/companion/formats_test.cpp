// Inputs of every kind through both executables: gzip-compressed files,
// other formats passed where a mesh file is expected, binary OFF, files whose
// headers claim more than they hold, FIFOs, and a terrain tile far from the
// origin read at full precision.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "companion_test_support.h"
#include "meshio/gzip_compress.h"
#include "meshio/input_file.h"

namespace diskmap::companion::test {
namespace {

using diskmap::test::kMemoryBounded;
using diskmap::test::ProcessLimits;
using diskmap::test::ProcessResult;
using diskmap::test::runDiskmap;
using diskmap::test::runProcess;

// Seventeen significant digits are enough for any finite double to read back unchanged, which the
// exact comparisons of the precision test rely on. The longest such text, like
// -1.7976931348623157e+308, takes 24 characters and fits the buffer.
std::string number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// With uv, each corner is written as v/v, the same number twice, so the mesh needs one uv per
// vertex in the order of its points. For the face {1, 2, 3} the line is "f 1/1 2/2 3/3", or "f 1 2
// 3" without uv.
std::string objText(const MappedSpec& mesh, bool withUv) {
    std::string text = "# a disk\n";
    for (const Vector3& p : mesh.points)
        text += "v " + number(p.x) + ' ' + number(p.y) + ' ' + number(p.z) + '\n';
    if (withUv)
        for (const Vector2& uv : mesh.uvs) text += "vt " + number(uv.u) + ' ' + number(uv.v) + '\n';
    for (const std::vector<int>& f : mesh.faces) {
        text += 'f';
        for (int v : f) text += ' ' + std::to_string(v) + (withUv ? '/' + std::to_string(v) : "");
        text += '\n';
    }
    return text;
}

// Takes the mesh by value, since clearing the uv must not reach the caller's copy, which is still
// used for the OBJ with uv.
std::string plainMeshText(MappedSpec mesh) {
    mesh.uvs.clear();
    return mappedMeshText(mesh);
}

// Adds the four bytes of word in the order asked for, whatever the byte order of the machine. For
// 0x01020304 the shifts 0, 8, 16, 24 give 04 03 02 01, and 24, 16, 8, 0 give 01 02 03 04. The
// shift binds tighter than the mask, so each step keeps one byte.
void appendWord(std::string& out, std::uint32_t word, bool littleEndian) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(word >> (littleEndian ? 8 * i : 24 - 8 * i) & 0xff);
}

// Binary OFF, big-endian with a colour count after every face as the format
// says, or little-endian without colour counts as some tools write it.
std::string binaryOff(const MappedSpec& mesh, bool littleEndian) {
    std::string out = "OFF BINARY\n";
    appendWord(out, static_cast<std::uint32_t>(mesh.points.size()), littleEndian);
    appendWord(out, static_cast<std::uint32_t>(mesh.faces.size()), littleEndian);
    // The third count of an OFF header is the number of edges, written here as 0.
    appendWord(out, 0, littleEndian);
    for (const Vector3& p : mesh.points) {
        for (double x : {p.x, p.y, p.z}) {
            // Coordinates are stored as single-precision bit patterns. Copying the bits into an
            // integer lets appendWord lay them out in either byte order.
            const float f = static_cast<float>(x);
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            appendWord(out, bits, littleEndian);
        }
    }
    for (const std::vector<int>& f : mesh.faces) {
        appendWord(out, static_cast<std::uint32_t>(f.size()), littleEndian);
        // OFF counts vertices from 0 while the faces of a MappedSpec count from 1, hence v - 1.
        for (int v : f) appendWord(out, static_cast<std::uint32_t>(v - 1), littleEndian);
        // A colour count of 0 means no colour values follow. A triangle thus takes five words in
        // the big-endian form and four in the little-endian one, so a reader has to find out which
        // layout it has.
        if (!littleEndian) appendWord(out, 0, littleEndian);
    }
    return out;
}

// Writes a corner count of 3 for each face and uses its first three entries, so the mesh must
// consist of triangles. Indices are moved from counting from 1 to counting from 0.
std::string asciiPly(const MappedSpec& mesh) {
    std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(mesh.points.size()) +
                       "\nproperty double x\nproperty double y\nproperty double z\nelement face " +
                       std::to_string(mesh.faces.size()) +
                       "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const Vector3& p : mesh.points) text += number(p.x) + ' ' + number(p.y) + ' ' + number(p.z) + '\n';
    for (const std::vector<int>& f : mesh.faces)
        text += "3 " + std::to_string(f[0] - 1) + ' ' + std::to_string(f[1] - 1) + ' ' +
                std::to_string(f[2] - 1) + '\n';
    return text;
}

// STL has no vertex list: the position of a corner is repeated in each triangle that uses it. The
// table below still expects the vertex count of the disk, so the reader has to join equal
// positions again, and number() writes equal positions as equal text.
std::string asciiStl(const MappedSpec& mesh) {
    std::string text = "solid disk\n";
    for (const std::vector<int>& f : mesh.faces) {
        text += "facet normal 0 0 1\nouter loop\n";
        for (int v : f) {
            const Vector3& p = mesh.points[static_cast<std::size_t>(v - 1)];
            text += "vertex " + number(p.x) + ' ' + number(p.y) + ' ' + number(p.z) + '\n';
        }
        text += "endloop\nendfacet\n";
    }
    return text + "endsolid disk\n";
}

// Binary STL of the mesh's triangles, with the 80 bytes of header given
// (padded with spaces).
std::string binaryStl(const MappedSpec& mesh, const std::string& header) {
    // The header may have at most 80 bytes. With more, the unsigned subtraction would wrap round
    // to a huge padding length.
    std::string out = header + std::string(80 - header.size(), ' ');
    appendWord(out, static_cast<std::uint32_t>(mesh.faces.size()), true);
    for (const std::vector<int>& f : mesh.faces) {
        // One triangle record has 50 bytes: 12 for a normal left at zero, 36 for nine
        // single-precision coordinates and 2 for the attribute count at the end.
        out += std::string(12, '\0');
        for (int v : f) {
            const Vector3& p = mesh.points[static_cast<std::size_t>(v - 1)];
            for (double x : {p.x, p.y, p.z}) {
                const float single = static_cast<float>(x);
                std::uint32_t bits;
                std::memcpy(&bits, &single, sizeof bits);
                appendWord(out, bits, true);
            }
        }
        out += std::string(2, '\0');
    }
    return out;
}

// Counts newline characters, so a last line without one is not counted. The tests that ask for one
// line thereby also ask that it be finished.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Passes the arguments as separate strings, and repacks the result as a RunResult so that runs of
// both executables can go through the same checks. Without limits given, the defaults of
// ProcessLimits hold.
RunResult runToolWith(const std::vector<std::string>& arguments, const ProcessLimits& limits = {}) {
    const ProcessResult p = runProcess(DISKMAP_TOOLS_EXE, "diskmap-tools", arguments, limits);
    return {p.exitStatus, p.out, p.err};
}

// The content of a file as the tools read it: decompressed when gzip.
std::string contentOf(const std::string& path) {
    // Reading is tried only after a successful open, and a failure is reported with the file's own
    // error text. The check does not stop the test; the caller then compares whatever text was
    // read.
    InputFile file;
    std::string text;
    EXPECT_TRUE(file.open(path.c_str()) && file.readAll(text)) << path << ": " << file.error();
    return text;
}

// One row of the table: the bytes, the file name they are stored under, and what each executable
// must do with them. Name and content are separate on purpose, because some rows store one format
// under the name of another.
struct InputCase {
    const char* name;
    const char* file;
    std::string bytes;
    int diskmapStatus;
    std::string diskmapLine;  // part of diskmap's standard error, when not empty
    int mapStatus;
    std::string mapLine;
    bool asPlainMesh = false;  // both outputs are those of the plain mesh file
};

// Runs each row through diskmap and through diskmap-tools map. Rows that hold a mesh file in some
// gzip wrapping must give the same output bytes as the plain file; rows in other formats are
// refused by diskmap with a hint and mapped by the tools.
TEST(Inputs, EveryKindEndsAsTheTableSaysInBothExecutables) {
    const MappedSpec disk = similarityDisk(6);
    const std::string text = plainMeshText(disk);
    const std::string gz = gzipCompressed(text);
    const std::string obj = objText(disk, true);
    const std::string plyGz = gzipCompressed(asciiPly(disk));
    const std::string hint =
        " file: map it with diskmap-tools map, or convert it with diskmap-tools import\n";
    // The vertex count is part of the expected summary, so an input read in part, or an STL whose
    // corners were not joined, does not match.
    const std::string summary = "map: " + std::to_string(disk.points.size()) + " vertices";
    // The row with two gzip members splits the text at byte 1000, wherever in a line that falls,
    // so the reader has to join the members before it looks for lines.
    const std::vector<InputCase> cases = {
        {"gzip mesh file", "disk.m.gz", gz, 0, "", 0, summary, true},
        {"two gzip members, told by the magic bytes", "disk.m",
         gzipCompressed(text.substr(0, 1000)) + gzipCompressed(text.substr(1000)), 0, "", 0, summary, true},
        // As gzip -d takes them: zero bytes after the members in silence,
        // other bytes with a warning.
        {"gzip padded with zeros", "padded.m.gz", gz + std::string(4096, '\0'), 0, "", 0, summary, true},
        {"gzip and other bytes", "trailing.m.gz", gz + std::string(100, '\0') + "junk", 0,
         "trailing.m.gz: trailing garbage after the gzip data ignored\n", 0,
         "trailing.m.gz: trailing garbage after the gzip data ignored\n", true},
        {"gzip cut short", "cut.m.gz", gz.substr(0, gz.size() / 2), 1,
         "cut.m.gz: the gzip data ends early; the file is cut short\n", 1, "the gzip data ends early"},
        {"not gzip data after the magic bytes", "bad.m.gz", "\x1f\x8b garbage", 1, "not valid gzip data", 1,
         "not valid gzip data"},
        {"OBJ passed as a mesh file", "disk.m", obj, 1, "no Vertex or Face line; it looks like an OBJ" + hint,
         0, summary},
        {"OBJ", "disk.obj", obj, 1, "it looks like an OBJ" + hint, 0, summary},
        {"gzip OBJ", "disk.obj.gz", gzipCompressed(obj), 1, "it looks like an OBJ" + hint, 0, summary},
        {"binary OFF", "disk.off", binaryOff(disk, false), 1, "it looks like an OFF" + hint, 0, summary},
        {"binary OFF, little-endian without colour counts", "disk.off", binaryOff(disk, true), 1,
         "it looks like an OFF" + hint, 0, summary},
        {"ASCII PLY", "disk.ply", asciiPly(disk), 1, "it looks like a PLY" + hint, 0, summary},
        {"ASCII STL", "disk.stl", asciiStl(disk), 1, "it looks like an STL" + hint, 0, summary},
        {"gzip PLY", "disk.ply.gz", plyGz, 1, "it looks like a PLY" + hint, 0, summary},
        {"gzip PLY cut short", "cut.ply.gz", plyGz.substr(0, plyGz.size() / 2), 1,
         "cut.ply.gz: the gzip data ends early; the file is cut short\n", 1,
         "cut.ply.gz: the gzip data ends early; the file is cut short\n"},
        {"gzip STL and other bytes", "trailing.stl.gz", gzipCompressed(asciiStl(disk)) + "junk", 1,
         "it looks like an STL" + hint, 0, "trailing.stl.gz: trailing garbage after the gzip data ignored\n"},
        // Read as ASCII first, then again from the start as binary.
        {"binary STL whose header begins as an ASCII one", "solid.stl", binaryStl(disk, "solid disk"), 1, "",
         0, summary},
        {"gzip binary STL whose header begins as an ASCII one", "solid.stl.gz",
         gzipCompressed(binaryStl(disk, "solid disk")), 1, "", 0, summary},
    };
    TempDir dir;
    // The plain mesh file is mapped once by each executable before the loop. The ASSERTs make sure
    // there is a good output to compare with.
    writeFile(pathIn(dir, "plain.m"), text);
    ASSERT_EQ(runDiskmap(pathIn(dir, "plain.m"), pathIn(dir, "plain-diskmap.m")).exitStatus, 0);
    ASSERT_EQ(runToolWith({"map", pathIn(dir, "plain.m"), pathIn(dir, "plain-map.m")}).status, 0);
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = pathIn(dir, c.file);
        writeFile(in, c.bytes);
        const std::string diskmapOut = pathIn(dir, "diskmap.m"), mapOut = pathIn(dir, "map.m");
        // One run's status, message and output, or no output after a failure.
        auto check = [&](const char* who, const RunResult& r, int status, const std::string& line,
                         const std::string& out, const std::string& plainOut) {
            SCOPED_TRACE(who);
            EXPECT_EQ(r.status, status) << r.err;
            // An empty expected line is found at position 0 of any text, so rows that leave it
            // empty check the status alone.
            EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
            if (r.status != 0) {
                // A failed run must leave no output file, not even an incomplete one. The return
                // skips the checks that would read it.
                EXPECT_FALSE(fileExists(out));
                return;
            }
            // Coordinates that were not numbers would show up as "nan" in the text, even where the
            // run reports success.
            EXPECT_EQ(readFile(out).find("nan"), std::string::npos);
            if (c.asPlainMesh) {
                EXPECT_EQ(readFile(out), readFile(plainOut));
            }
        };
        const ProcessResult d = runDiskmap(in, diskmapOut);
        check("diskmap", {d.exitStatus, d.out, d.err}, c.diskmapStatus, c.diskmapLine, diskmapOut,
              pathIn(dir, "plain-diskmap.m"));
        check("map", runToolWith({"map", in, mapOut}), c.mapStatus, c.mapLine, mapOut,
              pathIn(dir, "plain-map.m"));
        // Rows share input names such as disk.m and disk.off, and the output names are the same
        // for each row. An output left over from a good row would make the next refused row look
        // as if it had written one. Removing a file that does not exist is not an error here.
        std::filesystem::remove(in);
        std::filesystem::remove(diskmapOut);
        std::filesystem::remove(mapOut);
    }
}

std::string bigEndianWords(std::initializer_list<std::uint32_t> words) {
    std::string out;
    for (std::uint32_t w : words) appendWord(out, w, false);
    return out;
}

// Header for three single-precision vertices and one face whose corner count is a single byte.
// Callers exchange parts of this text through replaced(), so its wording matters: "uchar" and
// "face 1" must stay findable.
std::string binaryPlyHeader(const char* format) {
    return std::string("ply\nformat ") + format +
           " 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
           "property list uchar int vertex_indices\nend_header\n";
}

// Writes the corners 0, 1 and last, so that -1 gives a bad index and 2 a good triangle. Numbers
// are copied from memory as they are, which agrees with the little-endian header on a
// little-endian machine.
std::string binaryPlyTriangle(std::int32_t last) {
    std::string out = binaryPlyHeader("binary_little_endian");
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    out.append(reinterpret_cast<const char*>(points), sizeof points);
    const std::int32_t corners[3] = {0, 1, last};
    // The body is 36 bytes of points, this count byte and 12 bytes of indices. Cutting the last 12
    // bytes, as cut-binary.ply does, leaves a face that claims 3 entries with 0 bytes behind it.
    out += '\3';
    out.append(reinterpret_cast<const char*>(corners), sizeof corners);
    return out;
}

// text with its first from replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // from must occur in text: otherwise find gives npos and replace throws std::out_of_range.
    return text.replace(text.find(from), from.size(), to);
}

// A binary PLY triangle whose face claims corners entries as a uint count.
std::string binaryPlyCorners(std::uint32_t corners) {
    // A uchar count ends at 255, so the header is changed to uint to make room for a claim such as
    // 4000000000. Three real indices, 12 bytes, follow the count, and the error message has to
    // name those 12 bytes.
    std::string out = replaced(binaryPlyHeader("binary_little_endian"), "uchar", "uint");
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    out.append(reinterpret_cast<const char*>(points), sizeof points);
    out.append(reinterpret_cast<const char*>(&corners), sizeof corners);
    const std::int32_t indices[3] = {0, 1, 2};
    out.append(reinterpret_cast<const char*>(indices), sizeof indices);
    return out;
}

// A file that must be refused. The extension in its name tells the tools which format to expect,
// and the message is searched for in standard error.
struct RefusedCase {
    const char* file;
    std::string bytes;
    std::string message;  // part of the one line
};

// Small files that name indices a face cannot use, or whose counts claim far
// more than the file holds: one line, exit 1, nothing written, and no
// reservation by the claimed count (the runs have 64 MB of heap).
TEST(Inputs, BadIndicesAndHugeCountsAreOneLineWithinLittleMemory) {
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const std::string offTriangle = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n";
    const std::string plyHeader =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n";
    // 0x3f800000 is 1.0 in single precision, so the nine words are the points (0, 0, 0), (1, 0, 0)
    // and (0, 1, 0).
    const std::string binaryPoints = bigEndianWords({0, 0, 0, 0x3f800000, 0, 0, 0, 0x3f800000, 0});
    // Begins with the format line because it takes that line's place in the PLY header. The loop
    // then grows it past 80 * 2^20 bytes, while the heap limit is 64 * 2^20, so a reader that kept
    // the whole header would run out of memory. Compressed, the repeated line takes little room on
    // disk.
    std::string longHeader = "format ascii 1.0\n";
    while (longHeader.size() < (std::size_t{80} << 20))
        longHeader += "obj_info a line the reader passes over\n";
    // The byte counts in the messages follow from the input. After "4000000000" the text " 0 1 2"
    // and its newline make 7 bytes. In faces-binary.ply the 36 zero bytes are used up by three
    // vertices of 12 bytes, so 0 are left for the 9 faces. In before-first.obj, -3 would be the
    // first of the three vertices, and -4 lies before it.
    const std::vector<RefusedCase> cases = {
        {"minus-two.ply", plyHeader + "3 0 1 -2\n",
         "face 1 uses vertex index -2 but the file has 3 vertices"},
        {"minus-one.ply", binaryPlyTriangle(-1), "face 1 uses vertex index -1 but the file has 3 vertices"},
        {"zero.obj", triangle + "f 0 1 2\n", "zero.obj:4: face 1: vertex index 0 is not valid"},
        {"huge-index.obj", triangle + "f 1 2 99999999999999999999\n",
         "face 1: vertex index \"99999999999999999999\" is too large to read"},
        {"before-first.obj", triangle + "f -4 -3 -2\n",
         "face 1 uses vertex index -4 but only 3 vertices come before it"},
        {"past-last.off", offTriangle + "3 0 1 3\n",
         "face 1 uses vertex index 3 but the file has 3 vertices"},
        {"corners.off", offTriangle + "1000000000 0 1 2\n",
         "face 1 has 1000000000 corners but its line lists 3"},
        {"vertices.off", "OFF\n2000000000 2000000000 0\n0 0 0\n",
         "the file ends after 1 of 2000000000 vertices"},
        {"corners-binary.off",
         "OFF BINARY\n" + bigEndianWords({3, 1, 0}) + binaryPoints + bigEndianWords({2000000000, 0, 1, 2, 0}),
         "face 1 has 2000000000 corners, more than the rest of the file holds"},
        {"counts-binary.off", "OFF BINARY\n" + bigEndianWords({2000000000, 2000000000, 0}) + binaryPoints,
         "the header counts 2000000000 vertices and 2000000000 faces, more than the"},
        {"colours-binary.off", "COFF BINARY\n" + bigEndianWords({3, 1, 0}),
         "convert the file to ASCII OFF or to PLY"},
        {"vertices.ply",
         "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\nproperty "
         "float z\n"
         "element face 2000000000\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n",
         "not a readable PLY file"},
        {"corners.ply", replaced(plyHeader, "uchar", "uint") + "4000000000 0 1 2\n",
         "element face, item 1: list vertex_indices claims 4000000000 entries, more than the 7 bytes"},
        // 80 MB of header lines the reader passes over, more than the heap
        // holds: the count is found as the file streams by.
        {"corners-after-header.ply.gz",
         gzipCompressed(replaced(replaced(plyHeader, "uchar", "uint"), "format ascii 1.0\n", longHeader) +
                        "4000000000 0 1 2\n"),
         "element face, item 1: list vertex_indices claims 4000000000 entries, more than the 7 bytes"},
        {"negative.ply", replaced(plyHeader, "uchar", "int") + "-1 0 1 2\n",
         "element face, item 1: list vertex_indices has the negative count -1"},
        {"corners-binary.ply", binaryPlyCorners(4000000000u),
         "element face, item 1: list vertex_indices claims 4000000000 entries, more than the 12 bytes"},
        {"cut-binary.ply", binaryPlyTriangle(2).substr(0, binaryPlyTriangle(2).size() - 12),
         "element face, item 1: list vertex_indices claims 3 entries, more than the 0 bytes"},
        {"faces-binary.ply",
         replaced(binaryPlyHeader("binary_big_endian"), "face 1", "face 9") + std::string(36, '\0'),
         "element face: 9 items are more than the 0 bytes left in the file hold"},
        {"triangles.stl", std::string(80, 'x') + "\xff\xff\xff\x7f" + std::string(50, '\0'),
         "not a readable STL file"},
    };
    ProcessLimits limits;
    // The limit is set just where the build can run under one; elsewhere the messages and the exit
    // status are still checked.
    if (kMemoryBounded) limits.dataBytes = 64ll << 20;
    // OpenBLAS starts its threads when it is loaded, each with its own
    // buffers; one thread keeps them within the bound.
    ::setenv("OPENBLAS_NUM_THREADS", "1", 1);
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const std::string in = pathIn(dir, c.file), out = pathIn(dir, "out.m");
        writeFile(in, c.bytes);
        // import and map must refuse a file alike, and share the output name: neither may create
        // it.
        for (const char* command : {"import", "map"}) {
            SCOPED_TRACE(command);
            const RunResult r = runToolWith({command, in, out}, limits);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(lineCount(r.err), 1u) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_FALSE(fileExists(out));
        }
    }
}

// Writes bytes into the FIFO at path once a reader has opened it; gives up
// after ten seconds without one.
std::thread startProducer(const std::string& path, const std::string& bytes) {
    // Path and bytes are captured by value because the thread outlives this call. The caller must
    // join the thread, as destroying a std::thread that is still joinable ends the program.
    return std::thread([path, bytes] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int fd = -1;
        // Opening a FIFO for writing with O_NONBLOCK fails while nobody reads it, where a plain
        // open would wait without end. Trying again every 5 ms gives the tool time to start and
        // still keeps to the deadline.
        while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // O_NONBLOCK is cleared by now, so write waits when the pipe is full instead of failing. A
        // call may still take only part of the bytes, hence the loop from the current position.
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
}

struct FifoCase {
    const char* command;  // "diskmap", or a diskmap-tools subcommand
    const char* input;    // the FIFO's name, telling the format
    const char* output;
    std::string bytes;
};

// A FIFO input, larger than a pipe holds at once, gives what the same bytes
// in a regular file give: the whole mesh, uv kept, never a prefix.
TEST(Inputs, FifoInputIsReadWholeOnce) {
    const MappedSpec disk = similarityDisk(30);
    const std::string text = plainMeshText(disk);
    const std::string obj = objText(disk, true);
    // A Linux pipe holds 64 KiB by default, and 1 << 17 is twice that. The OBJ therefore cannot
    // sit in the pipe as a whole, and the tool has to read while the producer writes.
    ASSERT_GT(obj.size(), 1u << 17);
    const std::vector<FifoCase> cases = {
        {"diskmap", "disk.m", "out.m", text},
        {"map", "disk.m", "out.m", text},
        {"map", "disk.m.gz", "out.m", gzipCompressed(text)},
        {"map", "disk.obj", "out.obj", obj},
        {"import", "disk.obj", "out.m", obj},
    };
    for (const FifoCase& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.input);
        TempDir dir;
        // The regular file keeps the FIFO's name after a prefix, as in file-disk.m.gz, so both
        // runs see the same extension.
        const std::string file = pathIn(dir, std::string("file-") + c.input), fifo = pathIn(dir, c.input);
        writeFile(file, c.bytes);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        auto run = [&c](const std::string& in, const std::string& out) {
            if (std::string(c.command) == "diskmap") {
                const ProcessResult d = runDiskmap(in, out);
                return RunResult{d.exitStatus, d.out, d.err};
            }
            return runToolWith({c.command, in, out});
        };
        const RunResult fromFile = run(file, pathIn(dir, std::string("file-") + c.output));
        // This ASSERT has to come before the producer starts: returning from the test with an
        // unjoined thread would end the whole test program.
        ASSERT_EQ(fromFile.status, 0) << fromFile.err;
        // The producer runs beside the test because run() does not return until the tool has
        // finished, and the tool waits for a writer on the FIFO.
        std::thread producer = startProducer(fifo, c.bytes);
        const RunResult fromFifo = run(fifo, pathIn(dir, c.output));
        // Joining right after the run, before any check, ends the thread on each path. If the tool
        // did not open the FIFO at all, this waits until the producer gives up.
        producer.join();
        EXPECT_EQ(fromFifo.status, 0) << fromFifo.err;
        EXPECT_EQ(readFile(pathIn(dir, c.output)), readFile(pathIn(dir, std::string("file-") + c.output)));
        // Equal outputs would not show that uv had been dropped from both runs, so the message of
        // import is checked as well.
        if (std::string(c.command) == "import") {
            EXPECT_NE(fromFifo.err.find("uv kept"), std::string::npos) << fromFifo.err;
        }
    }
}

// Each ".gz" output is the gzip of what the plain name gets, and the tools
// read it back.
TEST(Outputs, GzipNamesAreWrittenCompressed) {
    TempDir dir;
    const MappedSpec disk = similarityDisk(4);
    writeFile(pathIn(dir, "disk.obj"), objText(disk, false));
    // The order counts: export reads mapped.m.gz, which the second row writes as its compressed
    // output. That row also covers a compressed file as input.
    const std::vector<std::vector<std::string>> commands = {
        {"import", "disk.obj", "imported.m"},
        {"map", "disk.obj", "mapped.m"},
        {"map", "disk.obj", "mapped.obj"},
        {"export", "mapped.m.gz", "exported.obj"},
    };
    for (const std::vector<std::string>& words : commands) {
        SCOPED_TRACE(words[0] + " " + words[2]);
        const std::string in = pathIn(dir, words[1]);
        const RunResult plain = runToolWith({words[0], in, pathIn(dir, words[2])});
        const RunResult gzip = runToolWith({words[0], in, pathIn(dir, words[2] + ".gz")});
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_EQ(gzip.status, 0) << gzip.err;
        const std::string packed = readFile(pathIn(dir, words[2] + ".gz"));
        ASSERT_GE(packed.size(), 2u);
        // The first two bytes are the gzip magic number. Without this check a file written
        // uncompressed under the .gz name could pass, since contentOf also reads plain files.
        EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
        EXPECT_EQ(contentOf(pathIn(dir, words[2] + ".gz")), readFile(pathIn(dir, words[2])));
    }
}

// A 100 m terrain tile: a 24 x 24 grid with uneven spacing and a hill,
// shifted by (east, north).
MappedSpec terrainTile(double east, double north) {
    // Gives 25 * 25 = 625 points and 2 * 24 * 24 = 1152 triangles.
    constexpr int n = 24;
    MappedSpec tile;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            // Grid lines are 100 / 24, about 4.17, apart. The shifts of at most 0.7 in x and 0.6
            // in y bring neighbours in a row or column closer by at most 1.4 and 1.2, so they keep
            // their order.
            const double x = 100.0 * i / n + 0.7 * std::sin(1.3 * i * j),
                         y = 100.0 * j / n + 0.6 * std::cos(0.7 * i + j);
            const double z =
                350 + 12 * std::exp(-((x - 50) * (x - 50) + (y - 40) * (y - 40)) / 600) + 0.3 * std::sin(x);
            // East and north are added last, after the height was worked out from the unshifted x
            // and y. Tiles at different places therefore have the same heights and differ by the
            // shift alone, up to rounding in double precision.
            tile.points.push_back({east + x, north + y, z});
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Corners of a grid cell, counted from 1. For i = j = 0 they are a = 1, b = 2, c = 27
            // and d = 26, which gives the triangles 1 2 27 and 1 27 26, both turning the same way.
            const int a = 1 + i + (n + 1) * j, b = a + 1, c = a + n + 2, d = a + n + 1;
            tile.faces.push_back({a, b, c});
            tile.faces.push_back({a, c, d});
        }
    }
    return tile;
}

// The Vertex lines' coordinates of a mesh file, read as doubles.
std::vector<Vector3> meshFilePoints(const std::string& text) {
    std::vector<Vector3> points;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 can match at the start of the line alone, so this is a test for
        // the prefix. Face and other lines are passed over.
        if (line.rfind("Vertex ", 0) != 0) continue;
        std::istringstream fields(line.substr(7));
        std::string id, x, y, z;
        // Fields are taken as words and converted by strtod, so no step goes through single
        // precision. Anything after z, such as a uv entry, is left unread.
        fields >> id >> x >> y >> z;
        points.push_back({std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr),
                          std::strtod(z.c_str(), nullptr)});
    }
    return points;
}

// In UTM coordinates a single-precision float is 0.25 m apart at 4300 km,
// so only a full-precision read maps the tile as the same tile at the origin,
// and only a file of every digit keeps it.
TEST(Precision, TileInUtmCoordinatesMapsAsTheTileAtTheOrigin) {
    TempDir dir;
    // Both tiles have the same shape. The second is moved to coordinates where neighbouring
    // doubles are still about 1e-9 apart, so the shift itself costs next to nothing.
    const MappedSpec origin = terrainTile(0, 0), utm = terrainTile(512000, 4300000);
    writeFile(pathIn(dir, "origin.obj"), objText(origin, false));
    writeFile(pathIn(dir, "utm.obj"), objText(utm, false));
    for (const char* name : {"origin", "utm"}) {
        const RunResult r = runToolWith(
            {"map", pathIn(dir, std::string(name) + ".obj"), pathIn(dir, std::string(name) + "-uv.obj")});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const ObjMesh a = readObj(readFile(pathIn(dir, "origin-uv.obj")));
    const ObjMesh b = readObj(readFile(pathIn(dir, "utm-uv.obj")));
    // The sizes are asserted first because the loop below uses one index for both lists.
    ASSERT_EQ(a.uvs.size(), origin.points.size());
    ASSERT_EQ(b.uvs.size(), utm.points.size());
    EXPECT_EQ(flippedFaces(a), flippedFaces(b));
    double largest = 0;
    // Keeps the largest difference in u or v over the tile, so a failure reports a single number
    // that tells how far the maps are apart.
    for (std::size_t i = 0; i < a.uvs.size(); ++i)
        largest = std::max({largest, std::abs(a.uvs[i].u - b.uvs[i].u), std::abs(a.uvs[i].v - b.uvs[i].v)});
    EXPECT_LE(largest, 1e-6);
    // Import warns where diskmap's single-precision read of its file moves
    // the coordinates by much of an edge, and only there.
    const RunResult quiet = runToolWith({"import", pathIn(dir, "origin.obj"), pathIn(dir, "origin.m")});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    // A quiet import prints its summary line and nothing else. For the shifted tile the count is
    // 2, the warning and the summary.
    EXPECT_EQ(lineCount(quiet.err), 1u) << quiet.err;
    const RunResult warned = runToolWith({"import", pathIn(dir, "utm.obj"), pathIn(dir, "utm.m")});
    ASSERT_EQ(warned.status, 0) << warned.err;
    EXPECT_EQ(lineCount(warned.err), 2u) << warned.err;
    // The largest coordinate is near 4300000 + 100, printed as 4.3001e+06. Between 2^22 and 2^23
    // single-precision numbers lie 0.5 apart, so rounding moves a value by at most 0.25, and
    // 0.249634 is the worst case in this tile.
    EXPECT_NE(
        warned.err.find(pathIn(dir, "utm.obj") + ": warning: coordinates as large as 4.3001e+06 move by "
                                                 "up to 0.249634 when read at single precision"),
        std::string::npos)
        << warned.err;
    const RunResult mapped = runToolWith({"map", pathIn(dir, "utm.obj"), pathIn(dir, "utm-uv.m")});
    ASSERT_EQ(mapped.status, 0) << mapped.err;
    // Every coordinate is written so that it reads back to the double read,
    // by map in both formats and by import.
    for (const char* written : {"utm-uv.obj", "utm.m", "utm-uv.m"}) {
        SCOPED_TRACE(written);
        const std::string text = readFile(pathIn(dir, written));
        const std::vector<Vector3> points =
            std::string(written).ends_with(".obj") ? readObj(text).points : meshFilePoints(text);
        ASSERT_EQ(points.size(), utm.points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Exact equality is intended. objText wrote the input with 17 digits, so the tool read
            // the very doubles held in utm.points, and a written file that loses one digit too
            // many fails here. ASSERT stops at the first wrong point instead of reporting
            // hundreds.
            ASSERT_EQ(points[i].x, utm.points[i].x) << i;
            ASSERT_EQ(points[i].y, utm.points[i].y) << i;
            ASSERT_EQ(points[i].z, utm.points[i].z) << i;
        }
    }
}

// report, draw and export read the OBJ of map as its mesh file, and refuse
// a file of another format or an OBJ without one vt per vertex.
TEST(MappedInputs, MapsObjIsReadAsItsMeshFileAndOtherFilesAreRefused) {
    TempDir dir;
    // A bent grid of coordinates exact at single precision, so that the mesh
    // file, read as diskmap reads it, holds the OBJ's points.
    std::string grid;
    // A 5 by 5 grid, raised to 0.25 where x * y leaves 1 when divided by 3, for example at (1, 1)
    // and (2, 2).
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x)
            grid += "v " + std::to_string(x) + " " + std::to_string(y) + " " +
                    (x * y % 3 == 1 ? "0.25" : "0") + "\n";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Rows are 5 vertices long, so the vertex above a is a + 5. The first cell gives the
            // faces 1 2 7 and 1 7 6.
            const int a = 1 + x + 5 * y;
            grid += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 6) +
                    "\nf " + std::to_string(a) + " " + std::to_string(a + 6) + " " + std::to_string(a + 5) +
                    "\n";
        }
    writeFile(pathIn(dir, "tile.obj"), grid);
    for (const char* output : {"uv.m", "uv.obj"})
        ASSERT_EQ(
            runToolWith({"map", "--weights", "uniform", pathIn(dir, "tile.obj"), pathIn(dir, output)}).status,
            0);
    for (const char* command : {"report", "export"}) {
        SCOPED_TRACE(command);
        // Holds the run on uv.m first and the run on uv.obj second; the comparisons below depend
        // on that order.
        std::vector<RunResult> runs;
        for (const char* input : {"uv.m", "uv.obj"}) {
            std::vector<std::string> arguments = {command, pathIn(dir, input)};
            // export needs a file to write to, and gets uv.m.obj or uv.obj.obj. report prints to
            // standard output, so its text is compared directly.
            if (std::string(command) == "export")
                arguments.push_back(pathIn(dir, std::string(input) + ".obj"));
            runs.push_back(runToolWith(arguments));
            ASSERT_EQ(runs.back().status, 0) << runs.back().err;
        }
        if (std::string(command) == "report") {
            EXPECT_EQ(runs[0].out, runs[1].out);  // the weights recorded in the OBJ too
            // The uniform weights were chosen on the command line of map. Finding them here shows
            // that the OBJ carries the choice along and that report does not fall back on some
            // other text in both runs.
            EXPECT_NE(runs[1].out.find("uniform weights, circle border"), std::string::npos) << runs[1].out;
        } else {
            // Comparing inside EXPECT_TRUE keeps both file texts out of the failure message.
            EXPECT_TRUE(readFile(pathIn(dir, "uv.m.obj")) == readFile(pathIn(dir, "uv.obj.obj")));
        }
    }
    struct Refused {
        const char* file;
        const char* message;
    };
    for (const Refused& r :
         {Refused{"tile.obj", "no uv map: not every face corner names a texture coordinate (vt)"},
          Refused{"tile.off", "a off file holds no uv map"}}) {
        // tile.obj is already in the folder from the start of the test and has no vt lines; the
        // OFF file is made here.
        if (std::string(r.file) == "tile.off")
            writeFile(pathIn(dir, r.file), "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
        const RunResult run = runToolWith({"report", pathIn(dir, r.file)});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    }
}

// ../shared/realworld, when present: every sample imports, or is refused
// with one line naming it.
TEST(Inputs, RealWorldSamplesImportOrAreRefusedWithOneLine) {
    const std::filesystem::path folder = diskmap::test::sharedMeshesFolder() / ".." / "realworld";
    // The samples are optional: without the folder the test is reported as skipped, not as passed
    // or failed.
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no real-world samples in " << folder;
    TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string in = entry.path().string();
        if (entry.path().extension() == ".md") continue;
        SCOPED_TRACE(in);
        const RunResult r = runToolWith({"import", in, pathIn(dir, "out.m")});
        // Either outcome is accepted, since the samples are not known to the test. A crash or
        // another exit status is not.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
        // One line is demanded on success as well. A sample that imports with its summary and a
        // warning besides, as the shifted tile above does, would fail here.
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        if (r.status == 1) {
            EXPECT_NE(r.err.find(in), std::string::npos) << r.err;
        }
        // The next sample must not find the output of this one. After a refusal there may be
        // nothing to remove, which is fine.
        std::filesystem::remove(pathIn(dir, "out.m"));
    }
}

}  // namespace
}  // namespace diskmap::companion::test
