// map --weights and --boundary: fold-free maps where the cotangent map
// folds, the record of the choice in the output, and report reading it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "companion_test_support.h"
#include "map/map_road.h"
#include "meshio/reader.h"
#include "param/quality/flipped_faces.h"
#include "tests/param/generated_meshes.h"

namespace diskmap::companion::test {
namespace {

// Keeps a path with spaces together as one argument of the command; the path itself must hold no
// single quote.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A 4 x 4 grid over the unit square, its four interior vertices jittered
// and raised into steep, obtuse triangles: the cotangent map folds face 9.
const char* const kFoldsWithCotan =
    "Vertex 1 0 0 0\nVertex 2 0.333333 0 0\nVertex 3 0.666667 0 0\nVertex 4 1 0 0\n"
    "Vertex 5 0 0.333333 0\nVertex 6 0.263457 0.345128 1.109865\nVertex 7 0.694379 0.366859 0.196587\n"
    "Vertex 8 1 0.333333 0\nVertex 9 0 0.666667 0\nVertex 10 0.203511 0.756658 0.778062\n"
    "Vertex 11 0.595822 0.798839 1.410791\nVertex 12 1 0.666667 0\nVertex 13 0 1 0\n"
    "Vertex 14 0.333333 1 0\nVertex 15 0.666667 1 0\nVertex 16 1 1 0\n"
    "Face 1 1 2 6\nFace 2 1 6 5\nFace 3 2 3 7\nFace 4 2 7 6\nFace 5 3 4 8\nFace 6 3 8 7\n"
    "Face 7 5 6 10\nFace 8 5 10 9\nFace 9 6 7 11\nFace 10 6 11 10\nFace 11 7 8 12\nFace 12 7 12 11\n"
    "Face 13 9 10 14\nFace 14 9 14 13\nFace 15 10 11 15\nFace 16 10 15 14\nFace 17 11 12 16\n"
    "Face 18 11 16 15\n";

// The flipped faces that report counts in the map of in with options.
std::string flippedIn(const TempDir& dir, const std::string& in, const std::string& options) {
    // Every call writes the same out.m, so a later map replaces the earlier one in that folder.
    const std::string out = pathIn(dir, "out.m");
    const RunResult m = runTool(dir, "map " + quoted(in) + " " + quoted(out) + " " + options);
    EXPECT_EQ(m.status, 0) << m.err;
    const RunResult r = runTool(dir, "report " + quoted(out));
    EXPECT_EQ(r.status, 0) << r.err;
    // From "report: 7 faces, 1 flipped in ..." this takes the text after the comma and before "
    // flipped", here "1". If either mark is missing the whole message is returned, which cannot
    // equal "0" and shows up in the failure.
    const std::size_t comma = r.err.find(", "), flipped = r.err.find(" flipped");
    return comma == std::string::npos || flipped == std::string::npos
               ? r.err
               : r.err.substr(comma + 2, flipped - comma - 2);
}

TEST(MapWeights, MeanValueAndUniformDoNotFoldWhereCotanDoes) {
    TempDir dir;
    writeFile(pathIn(dir, "folds.m"), kFoldsWithCotan);
    // Guards the fixture: if the cotangent map had no fold, the zeros below would say nothing
    // about the other weights.
    EXPECT_NE(flippedIn(dir, pathIn(dir, "folds.m"), ""), "0") << "the fixture must fold with cotan weights";
    for (const char* options :
         {"--weights mean-value", "--weights uniform", "--weights mean-value --boundary square",
          "--weights uniform --boundary square"}) {
        EXPECT_EQ(flippedIn(dir, pathIn(dir, "folds.m"), options), "0") << options;
    }
}

// Every disk scan of the shared folder (one boundary loop; the map of a mesh
// with holes leaves the holes' vertices where they are).
TEST(MapWeights, MeanValueAndUniformDoNotFoldOnTheSharedDiskScans) {
    const std::filesystem::path shared = diskmap::test::sharedMeshesFolder();
    if (!std::filesystem::is_directory(shared)) {
        GTEST_SKIP() << "no shared meshes in " << shared << " (the DISKMAP_SHARED_MESHES cache path)";
    }
    const char* const scans[] = {"nefertiti.m",
                                 "three_peaks.m",
                                 "camel_b.m",
                                 "camelhead.m",
                                 "mannequin-devil.m",
                                 "face.m",
                                 "dog.m",
                                 "synth-flat-disk-1k.m",
                                 "synth-bumpy-10k.m",
                                 "synth-bumpy-10k-shuffled.m"};
    for (const char* scan : scans) {
        const std::filesystem::path in = shared / scan;
        if (!std::filesystem::exists(in)) continue;
        // In the file as written, which holds the map as computed.
        TempDir dir;
        for (const char* weights : {"mean-value", "uniform"}) {
            SCOPED_TRACE(std::string(scan) + " " + weights);
            EXPECT_EQ(flippedIn(dir, in.string(), std::string("--weights ") + weights), "0");
        }
    }
}

// Makes three maps of one mesh, with default options, with both options and with the weights
// alone, then follows the record from the files into the plain, compared and JSON reports.
TEST(MapWeights, TheOutputRecordsTheChoiceAndReportReadsIt) {
    TempDir dir;
    writeFile(pathIn(dir, "in.m"), kFoldsWithCotan);
    const std::string in = quoted(pathIn(dir, "in.m"));
    ASSERT_EQ(runTool(dir, "map " + in + " " + quoted(pathIn(dir, "cotan.m"))).status, 0);
    RunResult r = runTool(
        dir, "map " + in + " " + quoted(pathIn(dir, "mv.m")) + " --weights mean-value --boundary square");
    ASSERT_EQ(r.status, 0) << r.err;
    // Mean-value weights differ between the two directions of an edge, so the linear system is not
    // symmetric and Cholesky does not apply; the summary names LU instead.
    EXPECT_NE(r.err.find("(sparse LU, mean-value weights, square border)\n"), std::string::npos) << r.err;
    ASSERT_EQ(runTool(dir, "map " + in + " " + quoted(pathIn(dir, "u.obj")) + " --weights uniform").status,
              0);

    // Seven characters are enough to show that the file starts with its first vertex and no
    // comment line.
    EXPECT_EQ(readFile(pathIn(dir, "cotan.m")).substr(0, 7), "Vertex ") << "the default output has no record";
    // The record takes 59 characters with its newline, and the sixtieth is the V of the first
    // vertex, so nothing stands between them.
    EXPECT_EQ(readFile(pathIn(dir, "mv.m")).substr(0, 60),
              "# diskmap-tools map --weights mean-value --boundary square\nV");
    // The border is recorded too, although the command gave the weights alone. A line that starts
    // with # is a comment in OBJ files, so readers skip it.
    EXPECT_EQ(readFile(pathIn(dir, "u.obj")).substr(0, 56),
              "# diskmap-tools map --weights uniform --boundary circle\n");

    struct Case {
        std::string file;
        std::string line;
    };
    // The report tells a recorded choice from an assumed one: without a record it takes cotan
    // weights and the circle and says so.
    const std::vector<Case> cases = {
        {"mv.m", "map                         mean-value weights, square border (recorded by map)\n"},
        {"cotan.m",
         "map                         cotan weights, circle border (assumed: not recorded, as in "
         "diskmap's files)\n"},
    };
    for (const Case& c : cases) {
        r = runTool(dir, "report " + quoted(pathIn(dir, c.file)));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    }

    r = runTool(dir,
                "report --compare " + quoted(pathIn(dir, "cotan.m")) + " " + quoted(pathIn(dir, "mv.m")));
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string header, line;
    std::getline(lines, header);
    EXPECT_NE(header.find(pathIn(dir, "cotan.m")), std::string::npos) << header;
    // The columns follow the order of the arguments, cotan.m before mv.m; the weights row below is
    // held to the same order.
    EXPECT_LT(header.find(pathIn(dir, "cotan.m")), header.find(pathIn(dir, "mv.m"))) << header;
    // Without this flag the test would pass when the table has no weights row, since the loop
    // would then check nothing.
    bool weightsSeen = false;
    while (std::getline(lines, line)) {
        // rfind from position 0 matches at the start of the line only, and the space keeps out
        // longer words that begin the same way.
        if (line.rfind("weights ", 0) != 0) continue;
        weightsSeen = true;
        EXPECT_LT(line.find("cotan"), line.find("mean-value")) << line;
    }
    EXPECT_TRUE(weightsSeen) << r.out;
    EXPECT_NE(r.out.find("flipped faces"), std::string::npos) << r.out;

    r = runTool(
        dir, "report --json --compare " + quoted(pathIn(dir, "cotan.m")) + " " + quoted(pathIn(dir, "mv.m")));
    ASSERT_EQ(r.status, 0) << r.err;
    // Two reports come as one array of two objects, so the text starts with "[{" and ends with
    // "}]" and a newline.
    EXPECT_EQ(r.out.substr(0, 2), "[{") << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "}]\n") << r.out;
    // The first object closes with its recorded field, false for cotan.m, and the square border
    // has to come after it, in the object for mv.m.
    EXPECT_LT(r.out.find("\"recorded\": false}, {"), r.out.find("\"boundary\": \"square\"")) << r.out;
}

// Opens the named pipe at path for writing once a reader has opened it, and
// writes text into it; false when no reader comes within a minute or the
// reader does not take the text.
bool feedFifo(const std::string& path, const std::string& text) {
    int fd = -1;
    for (int i = 0; i < 6000 && fd < 0; ++i) {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0 && errno != ENXIO) return false;
        if (fd < 0) ::usleep(10000);
    }
    if (fd < 0) return false;
    ::fcntl(fd, F_SETFL, 0);
    // A reader that ends early gives EPIPE rather than the signal.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::write(fd, text.data() + sent, text.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::signal(SIGPIPE, previous);
    ::close(fd);
    return sent == text.size();
}

// The record is taken from the one read of the mesh: a named pipe can be
// read only once, and a compressed file holds it in its content.
TEST(MapWeights, ReportFindsTheRecordInANamedPipeAndACompressedFile) {
    TempDir dir;
    writeFile(pathIn(dir, "in.m"), kFoldsWithCotan);
    for (const char* out : {"mv.m", "mv.m.gz"}) {
        const RunResult m = runTool(dir, "map " + quoted(pathIn(dir, "in.m")) + " " +
                                             quoted(pathIn(dir, out)) + " --weights mean-value");
        ASSERT_EQ(m.status, 0) << m.err;
    }
    const std::string recorded = "mean-value weights, circle border (recorded by map)\n";
    const RunResult gz = runTool(dir, "report " + quoted(pathIn(dir, "mv.m.gz")));
    EXPECT_EQ(gz.status, 0) << gz.err;
    EXPECT_NE(gz.out.find(recorded), std::string::npos) << gz.out;

    const std::string fifo = pathIn(dir, "pipe.m");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const std::filesystem::path folder = dir / "run";
    std::filesystem::create_directory(folder);
    const int pid = diskmap::test::startProcess(DISKMAP_TOOLS_EXE, "diskmap-tools", {"report", fifo}, folder);
    ASSERT_GT(pid, 0);
    const bool fed = feedFifo(fifo, readFile(pathIn(dir, "mv.m")));
    if (!fed) {
        // Opens the pipe for the reader's sake, so that it cannot wait for a writer.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    const int status = diskmap::test::waitProcess(pid, 120);
    EXPECT_TRUE(fed);
    EXPECT_NE(status, 128 + SIGKILL) << "report waited for a second open of the pipe";
    EXPECT_EQ(status, 0) << readFile(folder / "stderr");
    EXPECT_NE(readFile(folder / "stdout").find(recorded), std::string::npos) << readFile(folder / "stdout");
}

// The square border moves its corners to part every interior edge between two
// vertices of the loop; where four cannot (the grid's corners 4 and 13 are
// ears, and three more ears make five places that need a corner), map says
// how many faces it leaves flat, in one warning line, and still writes the
// map.
TEST(MapWeights, TheSquareBorderSaysHowManyFacesItFlattens) {
    struct Case {
        int ears;
        const char* options;
        std::string warning;
    };
    const std::string flattens =
        "warning: the square border flattens 1 face (an interior edge joins two vertices "
        "of one side in more places than four corners can part)\n";
    const std::vector<Case> cases = {
        {2, "--weights uniform --boundary square", ""},
        {3, "--weights uniform --boundary square", flattens},
        {3, "--weights mean-value --boundary square", flattens},
        {3, "--weights mean-value", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ears) + " ears, " + c.options);
        TempDir dir;
        writeFile(pathIn(dir, "in.m"), diskmap::test::meshFileText(diskmap::test::earedGrid(c.ears)));
        const RunResult r = runTool(
            dir, "map " + quoted(pathIn(dir, "in.m")) + " " + quoted(pathIn(dir, "out.m")) + " " + c.options);
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.warning.empty()) {
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("warning"), r.err.rfind("warning")) << r.err;
        }
        EXPECT_EQ(flippedIn(dir, pathIn(dir, "in.m"), c.options), c.warning.empty() ? "0" : "1");
    }
}

TEST(MapWeights, WrongCombinationsAreRefusedWithoutOutput) {
    struct Case {
        std::string mesh;
        std::string options;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {kFoldsWithCotan, "--weights mean-value --solver cg", 2,
         "--solver cg maps with cotan weights only; leave it out for --weights mean-value"},
        {kFoldsWithCotan, "--boundary square --solver cg", 2,
         "--solver cg maps onto the circle only; leave it out for --boundary square"},
        {kFoldsWithCotan, "--boundary free --weights uniform", 2,
         "--boundary free minimises the conformal energy and takes no weights; leave out --weights uniform"},
        {kFoldsWithCotan, "--weights harmonic", 2, "--weights"},
        {kFoldsWithCotan, "--boundary disk", 2, "--boundary"},
        {"Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\n", "--boundary square", 1,
         "the boundary loop has 3 vertices; a square border needs at least 4 (one per corner); nothing "
         "written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir dir;
        writeFile(pathIn(dir, "in.m"), c.mesh);
        const RunResult r = runTool(
            dir, "map " + quoted(pathIn(dir, "in.m")) + " " + quoted(pathIn(dir, "out.m")) + " " + c.options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("factorisation failed"), std::string::npos) << r.err;  // none was tried
        EXPECT_FALSE(fileExists(pathIn(dir, "out.m")));
    }
}

}  // namespace
}  // namespace diskmap::companion::test
