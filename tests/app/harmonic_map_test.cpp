/*
 * Runs the diskmap program as a separate process on small, awkward, large and scanned meshes, and
 * judges it by its exit status, its streams and the output file. uvOf reads the written file back
 * as uv pairs, which the tests count and compare with the disk of radius 0.5 around (0.5, 0.5).
 * Failed runs must exit with 1 and leave no new output file. The tests share no state: they make
 * their own temporary folders, so they can run in any order.
 */
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/awkward_meshes.h"
#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

using test::kProgress;
using test::kWarning;

// uv of every Vertex line of a written file, in file order.
std::vector<std::pair<double, double>> uvOf(const std::string& text) {
    std::vector<std::pair<double, double>> uv;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // With start position 0, rfind can match only at the start of the line, so this is a
        // prefix test.
        if (line.rfind("Vertex ", 0) != 0) continue;
        const auto at = line.find("uv=(");
        EXPECT_NE(at, std::string::npos) << line;
        // EXPECT_NE records the failure but does not leave the function. Without this skip, npos +
        // 4 would wrap round to 3 and numbers would be read from the wrong place.
        if (at == std::string::npos) continue;
        std::istringstream numbers(line.substr(at + 4));
        // If u cannot be read, the extraction sets it to 0 and leaves v untouched. The NaN then
        // makes the distance NaN, and the callers' EXPECT_LE fails.
        double u = NAN, v = NAN;
        numbers >> u >> v;
        uv.push_back({u, v});
    }
    return uv;
}

// The square of four triangles around centre 1.
const char* const kSquare =
    "Vertex 1 0 0 0\nVertex 2 0 -1 0\nVertex 3 1 0 0\nVertex 4 0 1 0\nVertex 5 -1 0 0\n"
    "Face 1 1 2 3\nFace 2 1 3 4\nFace 3 1 4 5\nFace 4 1 5 2\n";

TEST(HarmonicMap, GoodMeshPrintsTheTwoProgressLinesAndWritesEveryUv) {
    TempDir dir;
    writeFile(dir / "in.m", kSquare);
    const auto result = test::runDiskmap((dir / "in.m").string(), (dir / "out.m").string());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kProgress);
    const auto uv = uvOf(readFile(dir / "out.m"));
    // Fatal, because uv[0] is read below and must exist.
    ASSERT_EQ(uv.size(), 5u);
    // The square is symmetric about vertex 1, so its image is the middle of the disk.
    EXPECT_NEAR(uv[0].first, 0.5, 1e-6);
    EXPECT_NEAR(uv[0].second, 0.5, 1e-6);
    for (const auto& [u, v] : uv) EXPECT_LE(std::hypot(u - 0.5, v - 0.5), 0.5 + 1e-6);
}

TEST(HarmonicMap, SamePathForInputAndOutputIsReplacedByTheResult) {
    TempDir dir;
    writeFile(dir / "mesh.m", kSquare);
    const auto path = (dir / "mesh.m").string();
    const auto result = test::runDiskmap(path, path);
    EXPECT_EQ(result.exitStatus, 0);
    // The input holds no uv, so five pairs show that the file was rewritten.
    EXPECT_EQ(uvOf(readFile(path)).size(), 5u);
    // A default-constructed directory_iterator is the end, so the distance counts the folder's
    // entries: mesh.m alone, with no temporary file left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(HarmonicMap, MeshWithoutInteriorVerticesWarnsForBothCoordinates) {
    TempDir dir;
    writeFile(dir / "in.m", "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\n");
    const auto result = test::runDiskmap((dir / "in.m").string(), (dir / "out.m").string());
    EXPECT_EQ(result.exitStatus, 0);
    // All three vertices of a lone triangle lie on the boundary, which leaves no unknown to solve
    // for. The warning is expected once for u and once for v.
    EXPECT_EQ(result.err, kProgress + kWarning + kWarning);
    EXPECT_EQ(uvOf(readFile(dir / "out.m")).size(), 3u);
}

struct RefusalCase {
    const char* name;
    std::string input;
    const char* mentions;  // a word the one-line message must hold
};

TEST(HarmonicMap, UnmappableMeshesAreRefusedWithOneLineAndNoOutput) {
    const RefusalCase cases[] = {
        {"closed tetrahedron",
         "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 0 0 1\n"
         "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n",
         "boundary"},
        {"empty file", "", "boundary"},
        {"quadrilateral", "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\nFace 7 1 2 3 4\n",
         "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that an output file from one case cannot upset the
        // existence check of the next.
        TempDir dir;
        writeFile(dir / "in.m", c.input);
        const auto result = test::runDiskmap((dir / "in.m").string(), (dir / "out.m").string());
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        // A single line feed in the whole of standard error also rules out the progress lines: the
        // refusal comes before them.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find(c.mentions), std::string::npos) << result.err;
        // The message must be in the program's own terms and not pass on text that names the Eigen
        // library.
        EXPECT_EQ(result.err.find("Eigen"), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.m"));
    }
}

// Each class either maps, without a NaN, with at most a warning after the
// progress lines, or is refused with one line naming the file, before them.
TEST(HarmonicMap, AwkwardMeshesMapSoundlyOrAreRefusedWithOneLine) {
    for (const test::AwkwardMesh& m : test::awkwardMeshes()) {
        SCOPED_TRACE(m.name);
        TempDir dir;
        const auto in = (dir / "in.m").string();
        writeFile(in, m.text);
        const auto result = test::runDiskmap(in, (dir / "out.m").string());
        EXPECT_EQ(result.exitStatus, m.status);
        EXPECT_EQ(result.out, "");
        if (m.status != 0) {
            EXPECT_EQ(result.err, in + ": " + m.message);
            EXPECT_FALSE(std::filesystem::exists(dir / "out.m"));
            continue;
        }
        EXPECT_EQ(result.err, kProgress + m.message);
        const std::string out = readFile(dir / "out.m");
        // The raw text is searched because uvOf can hide a bad number: a v that cannot be read
        // comes back as 0.
        EXPECT_FALSE(test::holdsNonFiniteNumber(out)) << out;
        // Each capital V counts as one vertex, so a mesh that maps must not hold that letter
        // anywhere but in its Vertex lines.
        EXPECT_EQ(uvOf(out).size(), static_cast<std::size_t>(std::count(m.text.begin(), m.text.end(), 'V')));
    }
}

// Under a small address-space limit (ulimit -v) reading runs out of memory:
// one line naming the file and the step, exit 1, the old output kept.
TEST(HarmonicMap, OutOfMemoryIsOneLineAndLeavesTheOutput) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
    TempDir dir;
    const auto in = (dir / "in.m").string();
    // A grid of 300 cells a side has 301 vertices a side, and 301 * 301 = 90601.
    writeFile(in, test::gridMeshText(300));  // 90601 vertices, about 150 MB once read
    writeFile(dir / "out.m", "old\n");
    test::ProcessLimits limits;
    // 40 MiB: the program must still be able to start and print its message, yet run out well
    // before the mesh is read.
    limits.addressSpaceBytes = 40ll << 20;
    const auto result = test::runDiskmap(in, (dir / "out.m").string(), limits);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, in + ": out of memory while reading\n");
    EXPECT_EQ(readFile(dir / "out.m"), "old\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(HarmonicMap, MissingInputIsReportedAndNothingIsWritten) {
    TempDir dir;
    const auto in = (dir / "missing.m").string();
    const auto result = test::runDiskmap(in, (dir / "out.m").string());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Error in opening file " + in + "\n" + std::strerror(ENOENT) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.m"));
}

// A name with a line feed is printed escaped, so that every message about it
// stays one line: unopenable input and output, a skipped line, a refusal.
TEST(HarmonicMap, NamesWithALineFeedKeepEveryMessageOnOneLine) {
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    // The malformed first line is skipped with a message that gives its line number, 1. The square
    // after it is still complete, so this input maps.
    writeFile(dir / "two\nlines.m", std::string("Vertex 1 x\n") + kSquare);
    writeFile(dir / "quad\n.m",
              "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\nFace 1 1 2 3 4\n");
    // in and out hold real line feeds. err holds the escaped form, a backslash and an n, and is
    // only a part of the expected output.
    const struct {
        std::string in, out, err;
        int status;
    } cases[] = {
        {"missing\n.m", "out.m", "Error in opening file " + folder + "missing\\n.m\n", 1},
        {"quad\n.m", "out.m", folder + "quad\\n.m: face 1 has 4 corners", 1},
        {"two\nlines.m", "no\nfolder/out.m", "Error is opening file " + folder + "no\\nfolder/out.m", 1},
        {"two\nlines.m", "out.m", folder + "two\\nlines.m:1: Vertex 1: ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const auto result = test::runDiskmap(folder + c.in, folder + c.out);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // Each piece is a name cut off just after its real line feed. Finding one would mean that
        // the name was printed unescaped.
        for (const char* broken : {"missing\n", "quad\n", "two\n", "no\n"})
            EXPECT_EQ(result.err.find(broken), std::string::npos) << result.err;
    }
}

TEST(HarmonicMap, OutputInAMissingFolderIsReported) {
    TempDir dir;
    writeFile(dir / "in.m", kSquare);
    const auto out = (dir / "no-such-folder" / "out.m").string();
    const auto result = test::runDiskmap((dir / "in.m").string(), out);
    EXPECT_EQ(result.exitStatus, 1);
    // The progress lines come first, so a bad output path is reported only after them, unlike a
    // bad input.
    EXPECT_EQ(result.err.rfind(kProgress, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("Error is opening file " + out), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
}

// The real scans of the shared folder, when it is there: the disk meshes map
// into the disk, the others are refused.
TEST(HarmonicMap, SharedScansMapIntoTheDiskOrAreRefused) {
    const std::filesystem::path shared = test::sharedMeshesFolder();
    if (!std::filesystem::is_directory(shared)) {
        GTEST_SKIP() << "no shared meshes in " << shared << " (the DISKMAP_SHARED_MESHES cache path)";
    }
    struct Scan {
        const char* file;
        int status;
    };
    const Scan scans[] = {{"nefertiti.m", 0},
                          {"three_peaks.m", 0},
                          {"camel_b.m", 0},
                          {"bunny-closed.m", 1},
                          {"halftunnel-quads.m", 1}};
    for (const auto& scan : scans) {
        SCOPED_TRACE(scan.file);
        const auto in = shared / scan.file;
        // A partial folder is accepted: scans that are not there are passed over without a
        // failure.
        if (!std::filesystem::exists(in)) continue;
        TempDir dir;
        const auto result = test::runDiskmap(in.string(), (dir / "out.m").string());
        EXPECT_EQ(result.exitStatus, scan.status) << result.err;
        if (scan.status != 0) {
            EXPECT_FALSE(std::filesystem::exists(dir / "out.m"));
            continue;
        }
        const auto uv = uvOf(readFile(dir / "out.m"));
        // Keeps the loop below from passing on an empty list.
        EXPECT_GT(uv.size(), 100u);
        for (const auto& [u, v] : uv) EXPECT_LE(std::hypot(u - 0.5, v - 0.5), 0.5 + 1e-5);
    }
}

}  // namespace
}  // namespace diskmap

namespace diskmap {
namespace {

// Standard output on a pipe, named through a link to the process's own
// descriptor (as /dev/stdout is): the mesh goes down the pipe.
TEST(HarmonicMap, OutputThroughALinkToStandardOutputOnAPipe) {
    TempDir dir;
    writeFile(dir / "in.m", kSquare);
    // /proc/self is resolved by the process that opens the link, so it leads to the standard
    // output of diskmap, here the pipe, and not to that of the test.
    std::filesystem::create_symlink("/proc/self/fd/1", dir / "stdout-link");
    std::string command;
    for (const std::string& word : {test::diskmapExecutable(), std::string("-harmonic_map"),
                                    (dir / "in.m").string(), (dir / "stdout-link").string()}) {
        // popen hands the command to a shell. The single quotes keep a path with spaces in one
        // word, but a path must not itself hold a single quote.
        command.append("'").append(word).append("' ");
    }
    command.append("2>/dev/null");
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string piped;
    char buffer[4096];
    // Reads until fread returns 0, at the end of the stream. Closing the pipe earlier could stop
    // the program in the middle of its write.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) piped.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit status: an exit with 1 would arrive as 256.
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto viaFile = test::runDiskmap((dir / "in.m").string(), (dir / "out.m").string());
    ASSERT_EQ(viaFile.exitStatus, 0);
    EXPECT_EQ(piped, readFile(dir / "out.m"));
    // Renaming a finished file onto the target would have replaced the link, so it must still be
    // one after the run.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "stdout-link"));
}

}  // namespace
}  // namespace diskmap
