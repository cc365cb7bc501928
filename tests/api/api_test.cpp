// libdiskmap against the executables: the same uv to the printed digits, the
// same refusals, and the checks of the arrays.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include <diskmap/diskmap.h>

#include "tests/support/output_capture.h"
#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::OutputCapture;
using test::readFile;
using test::runProcess;
using test::TempDir;
using test::writeFile;

// A diamond of four faces fanned around vertex 1 at the origin, the only interior vertex. Ids
// start at 1, so id 3 here is row 2 of the two arrays that follow.
const char* const kSquare =
    "Vertex 1 0 0 0\nVertex 2 0 -1 0\nVertex 3 1 0 0\nVertex 4 0 1 0\nVertex 5 -1 0 0\n"
    "Face 1 1 2 3\nFace 2 1 3 4\nFace 3 1 4 5\nFace 4 1 5 2\n";
// Row r occupies values 3r to 3r + 2, so row 4, the last, is values 12 to 14. Small whole numbers
// survive a trip through printed text exactly, which lets the tests compare positions with plain
// equality.
const std::vector<double> kSquarePositions = {0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0};
// The same faces by row, each corner one less than its id: Face 1 1 2 3 becomes 0, 1, 2. The order
// of the corners matters too, since they run counterclockwise in each face and neighbours then
// cross their shared edge in opposite directions.
const std::vector<std::int64_t> kSquareTriangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};

// Tells at run time how the library was built: PLY is listed as readable only in a build with
// CGAL. Expected messages and format counts hang on this answer.
bool hasCgal() {
    const std::vector<std::string> formats = readableFormats();
    return std::find(formats.begin(), formats.end(), "ply") != formats.end();
}

// An ASSERT leaves only this helper, not the test that called it, so after a failure the caller
// goes on with the test already marked as failed.
void writeGzip(const std::filesystem::path& path, const std::string& text) {
    gzFile compressed = gzopen(path.c_str(), "wb");
    ASSERT_NE(compressed, nullptr);
    // gzwrite returns the count of uncompressed bytes it took, so it is compared with the size of
    // the text and not with the size on disk.
    ASSERT_EQ(gzwrite(compressed, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    // Closing flushes what zlib still buffers and ends the stream, so the file is complete for a
    // reader only after this has succeeded.
    ASSERT_EQ(gzclose(compressed), Z_OK);
}

// text with every number one less: a message of the file's ids as the
// arrays' rows name them.
std::string idsAsRows(const std::string& text) {
    // Works on runs of digits: "vertex 12" becomes "vertex 11". A sign or a decimal point is not
    // understood, and a count would be lowered like an id, so this suits only messages whose
    // numbers are all ids.
    std::string rows;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = text.find_first_not_of("0123456789", i);
        // A run that reaches the end of the text finds no later non-digit, so the size of the text
        // stands in for its end. A length of 0 means that the character at i is not a digit, and
        // it is copied as it is.
        const std::size_t length = (end == std::string::npos ? text.size() : end) - i;
        if (length == 0) {
            rows += text[i++];
            continue;
        }
        rows += std::to_string(std::stoll(text.substr(i, length)) - 1);
        i += length;
    }
    return rows;
}

// Changes the solver alone; the other options keep their defaults, so a test that uses this
// compares solvers and nothing else.
MapOptions withSolver(Solver solver) {
    MapOptions options;
    options.solver = solver;
    return options;
}

// "%g" keeps six significant digits, the precision of the mesh files, so two values count as equal
// when they print the same. The longest such text, as in -1.23457e-308, is far below the 32
// characters of the buffer.
std::string printed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The generator takes its output path as the last argument. A failed run marks the test as failed
// but returns only from this helper.
void generate(const std::filesystem::path& out, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = arguments;
    all.push_back(out.string());
    ASSERT_EQ(runProcess(test::generatorExecutable(), "diskmap-generate", all).exitStatus, 0);
}

// diskmap-tools, the executable of the sparse Cholesky solve; empty where
// the companion is not built, and then only the conjugate gradient has an
// executable to compare with.
std::string toolsExecutable() {
#ifdef DISKMAP_TOOLS_EXE
    return DISKMAP_TOOLS_EXE;
#else
    return "";
#endif
}

// The conjugate gradient is always in the list because diskmap itself solves with it; Cholesky
// joins only when the companion executable has a path.
std::vector<Solver> solversWithExecutable() {
    if (toolsExecutable().empty()) return {Solver::conjugateGradient};
    return {Solver::conjugateGradient, Solver::cholesky};
}

// Runs the executable of the solver on input and returns its output file,
// its uv in six digits as the library's mesh files hold them.
std::filesystem::path mapByExecutable(Solver solver, const std::filesystem::path& input, const TempDir& dir) {
    // The name is fixed, so a second call with the same directory overwrites the first result.
    // Callers give each comparison its own directory.
    const std::filesystem::path out = dir / "by-executable.m";
    const auto result = solver == Solver::conjugateGradient
                            ? test::runDiskmap(input.string(), out.string())
                            : runProcess(toolsExecutable(), "diskmap-tools",
                                         {"map", "--digits", "6", input.string(), out.string()});
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a path.
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return out;
}

// mapToDisk on the arrays of input, and mapFile on input, against the
// executable of the solver: the same uv as printed, and mapFile's output
// byte for byte.
void expectSameMapAsExecutable(const std::filesystem::path& input, Solver solver) {
    // Names the mesh and the solver in each failure below, since one test runs this for several
    // pairs of them.
    SCOPED_TRACE(input.filename().string() + (solver == Solver::cholesky ? " cholesky" : " cg"));
    TempDir dir;
    const std::filesystem::path expected = mapByExecutable(solver, input, dir);
    const MeshArrays mapped = readMeshFile(expected.string());
    const MeshArrays arrays = readMeshFile(input.string());
    const MapResult result = mapToDisk(arrays.positions, arrays.triangles, withSolver(solver));
    // The loop indexes both arrays with one counter, so unequal sizes have to end the function
    // here.
    ASSERT_EQ(result.uv.size(), mapped.uv.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < result.uv.size(); ++i) {
        // The order of the two conditions matters: differing grows only where the printed values
        // differ, and it goes on growing after the fifth message. A map that is wrong throughout
        // gives five lines and a full count.
        if (printed(result.uv[i]) != printed(mapped.uv[i]) && differing++ < 5)
            ADD_FAILURE() << "row " << i / 2 << ": " << printed(result.uv[i]) << " vs "
                          << printed(mapped.uv[i]);
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(result.report.unusedVertices, 0u);
    // Flipped faces are ruled out only without other loops: a hole pinned to a single point can
    // fold the faces around it, so a mesh with holes may rightly report some.
    if (result.report.otherBoundaryLoops == 0) {
        EXPECT_EQ(result.report.flippedFaces, 0u);
    }

    // The second road, from file to file. Its output is compared as bytes, which covers the layout
    // and the order of the lines as well as the uv.
    const MapReport report = mapFile(input.string(), (dir / "by-api.m").string(), withSolver(solver));
    EXPECT_EQ(readFile(dir / "by-api.m"), readFile(expected));
    EXPECT_EQ(report.boundaryLoop.size(), result.report.boundaryLoop.size());
}

TEST(MapToDisk, GivesTheExecutablesUvOnGeneratedMeshes) {
    TempDir dir;
    generate(dir / "bumpy.m", {"--vertices", "2000", "--seed", "7"});
    generate(dir / "holes.m", {"--vertices", "2000", "--holes", "2", "--shuffle"});
    for (const char* mesh : {"bumpy.m", "holes.m"}) {
        // Each pair of mesh and solver runs on its own, so a failure with one solver does not keep
        // the other from being compared.
        for (Solver solver : solversWithExecutable()) expectSameMapAsExecutable(dir / mesh, solver);
    }
}

TEST(MapToDisk, GivesTheExecutablesUvOnSharedScans) {
    const std::filesystem::path shared = test::sharedMeshesFolder();
    // The scans are optional data: without the folder the test is skipped, and a single scan that
    // is absent is passed over while the others are still compared.
    if (!std::filesystem::is_directory(shared)) GTEST_SKIP() << "no shared meshes in " << shared;
    for (const char* scan : {"nefertiti.m", "camel_b.m", "elephant-with-holes.m"}) {
        const std::filesystem::path input = shared / scan;
        if (!std::filesystem::exists(input)) continue;
        for (Solver solver : solversWithExecutable()) expectSameMapAsExecutable(input, solver);
    }
}

TEST(MapToDisk, ReportsTheLoopTheHolesTheSolverAndTheUnusedVertices) {
    // The square with an unused vertex (row 5).
    std::vector<double> positions = kSquarePositions;
    // No triangle names row 5, so it has no place in the map, yet it keeps its row in the result.
    positions.insert(positions.end(), {9, 9, 9});
    const MapResult cg = mapToDisk(positions, kSquareTriangles, withSolver(Solver::conjugateGradient));
    // Two values for each of the six rows given, the unused one included, so uv stays aligned with
    // positions.
    ASSERT_EQ(cg.uv.size(), 12u);
    // The single interior vertex lies symmetrically between the four on the border, so it lands in
    // the middle of the disk at (0.5, 0.5).
    EXPECT_EQ(printed(cg.uv[0]), "0.5");
    EXPECT_EQ(printed(cg.uv[1]), "0.5");
    // Values 10 and 11 are the uv of row 5. NaN is unequal to itself, so a comparison by equality
    // would fail even on the right answer.
    EXPECT_TRUE(std::isnan(cg.uv[10]) && std::isnan(cg.uv[11]));
    EXPECT_EQ(cg.report.unusedVertices, 1u);
    // Counts the vertices in use: one interior and four on the border make 5, while the sixth
    // appears only in unusedVertices.
    EXPECT_EQ(cg.report.vertices, 5u);
    EXPECT_EQ(cg.report.interiorVertices, 1u);
    EXPECT_EQ(cg.report.boundaryLoop.size(), 4u);
    // Row 0 is the centre and row 5 is unused, which leaves rows 1 to 4. Where the loop starts and
    // which way it runs is left open here.
    for (std::int64_t row : cg.report.boundaryLoop) EXPECT_TRUE(row >= 1 && row <= 4) << row;
    // Four edges, each from a point such as (0, -1) to one such as (1, 0), have length sqrt(2)
    // apiece, about 5.657 in all.
    EXPECT_NEAR(cg.report.boundaryLength, 4 * std::sqrt(2.0), 1e-12);
    EXPECT_EQ(cg.report.solver, "conjugate gradient");
    EXPECT_TRUE(cg.report.warnings.empty());

    // No options are given, so this also pins down the solver that the defaults lead to on this
    // mesh.
    const MapResult cholesky = mapToDisk(positions, kSquareTriangles);
    EXPECT_EQ(cholesky.report.solver, "sparse Cholesky");
    // Only the names and their order are compared, because the time a step takes changes from run
    // to run.
    std::vector<std::string> steps;
    for (const SolverStep& step : cholesky.report.steps) steps.push_back(step.name);
    EXPECT_EQ(steps, (std::vector<std::string>{"placement", "assembly + matrices", "analysis",
                                               "factorisation", "solve"}));

    TempDir dir;
    generate(dir / "holes.m", {"--vertices", "2000", "--holes", "3"});
    const MeshArrays holes = readMeshFile((dir / "holes.m").string());
    const MapReport report =
        mapToDisk(holes.positions, holes.triangles, withSolver(Solver::conjugateGradient)).report;
    // The longest loop is the border of the map and is not counted, so three holes give exactly
    // three other loops.
    EXPECT_EQ(report.otherBoundaryLoops, 3u);
    // There are two solves with a count each. More than ten iterations in both shows that the
    // numbers come from real work on a mesh of this size.
    EXPECT_GT(report.iterations[0], 10);
    EXPECT_GT(report.iterations[1], 10);
}

// Holes: pinned, the warning diskmap prints; free on a mesh in two parts, its
// refusal; free, the uv of diskmap-tools map --holes free.
TEST(MapToDisk, HolesPinnedOrFreeAsTheExecutableMapsThem) {
    TempDir dir;
    generate(dir / "holes.m", {"--vertices", "2000", "--holes", "2"});
    const MeshArrays holes = readMeshFile((dir / "holes.m").string());

    const MapResult pinned = mapToDisk(holes.positions, holes.triangles);
    // Both holes share one warning, whose text carries their count, so the list holds one entry
    // and not two.
    ASSERT_EQ(pinned.report.warnings.size(), 1u);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the prefix.
    EXPECT_EQ(pinned.report.warnings[0].rfind("warning: ", 0), 0u) << pinned.report.warnings[0];
    EXPECT_NE(pinned.report.warnings[0].find(" on 2 other boundary loops are held at (0, 0)"),
              std::string::npos);

    MapOptions free;
    free.holes = Holes::free;
    const MapResult freed = mapToDisk(holes.positions, holes.triangles, free);
    EXPECT_TRUE(freed.report.warnings.empty());
    // Pinned holes draw the faces around them to one point and flip some. The strict comparison
    // also requires the pinned map to have at least one flipped face.
    EXPECT_LT(freed.report.flippedFaces, pinned.report.flippedFaces);

    // The square beside a separate triangle: that part cannot be placed.
    std::vector<double> apart = kSquarePositions;
    // Rows 5 to 7 share no vertex with the square. The perimeter of this triangle is 2 + sqrt(2),
    // about 3.41, against 5.66 for the square, so the square keeps the longest loop and the three
    // new vertices are the ones left unplaced.
    apart.insert(apart.end(), {5, 5, 0, 6, 5, 0, 5, 6, 0});
    std::vector<std::int64_t> triangles = kSquareTriangles;
    triangles.insert(triangles.end(), {5, 6, 7});
    try {
        mapToDisk(apart, triangles, free);
        ADD_FAILURE() << "accepted";
    } catch (const MapError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "3 vertices are not connected to the longest boundary loop, so holes \"free\" cannot place "
                  "them; map each part on its own with parts \"each\"");
    }

    // Placed after the checks that need only the library, so those have already run when the
    // executable is absent.
    if (toolsExecutable().empty()) GTEST_SKIP() << "diskmap-tools is not built: the free map is not compared";
    const std::filesystem::path out = dir / "free.m";
    // No digits are asked for here, as the comparison below rounds both sides to six digits
    // itself.
    const auto run = runProcess(toolsExecutable(), "diskmap-tools",
                                {"map", (dir / "holes.m").string(), out.string(), "--holes", "free"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const MeshArrays mapped = readMeshFile(out.string());
    ASSERT_EQ(freed.uv.size(), mapped.uv.size());
    std::size_t differing = 0;
    // Each comparison adds 0 or 1, so the sum is the number of coordinates that print differently.
    for (std::size_t i = 0; i < freed.uv.size(); ++i)
        differing += printed(freed.uv[i]) != printed(mapped.uv[i]);
    EXPECT_EQ(differing, 0u);
}

TEST(MapToDisk, WarnsWhereTheExecutableWarnsAndPrintsNothing) {
    // No interior vertex: both conjugate-gradient solves warn.
    const std::vector<double> triangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    TempDir dir;
    // Takes over standard output and standard error for the length of the call, since a library
    // has to hand its warnings to the caller in the report and write neither stream.
    OutputCapture out(1, dir.path());
    OutputCapture err(2, dir.path());
    // The three vertices are all on the border, so the linear systems have no unknown left to
    // solve for.
    const MapResult result =
        mapToDisk(triangle, std::vector<std::int64_t>{0, 1, 2}, withSolver(Solver::conjugateGradient));
    EXPECT_EQ(err.finish(), "");
    EXPECT_EQ(out.finish(), "");
    // Two equal entries, one from each solve. The text is compared letter for letter, spelling
    // included, so rewording the message in the library has to be matched here.
    EXPECT_EQ(result.report.warnings, (std::vector<std::string>(2, "Waring: Eigen decomposition failed")));
}

TEST(MapToDisk, CallsInParallelGiveTheSameMapAsOne) {
    TempDir dir;
    generate(dir / "bumpy.m", {"--vertices", "5000", "--seed", "5"});
    const MeshArrays arrays = readMeshFile((dir / "bumpy.m").string());
    for (Solver solver : {Solver::conjugateGradient, Solver::cholesky}) {
        // The result of a lone call is the reference, made before any thread starts.
        const std::vector<double> alone =
            mapToDisk(arrays.positions, arrays.triangles, withSolver(solver)).uv;
        // Sized before the threads start and never resized afterwards, so the reference each
        // thread holds to its own element stays valid. No two threads write to the same vector.
        std::vector<std::vector<double>> together(4);
        std::vector<std::thread> threads;
        for (std::vector<double>& uv : together) {
            // The mesh is shared by reference and only read, while the solver is copied into each
            // thread. State shared between calls inside the library would show up as a differing
            // result.
            threads.emplace_back([&arrays, &uv, solver] {
                uv = mapToDisk(arrays.positions, arrays.triangles, withSolver(solver)).uv;
            });
        }
        // The results may be read only after every thread has been joined.
        for (std::thread& thread : threads) thread.join();
        // Exact equality and not a tolerance: running side by side must not change even the last
        // bit of a coordinate.
        for (const std::vector<double>& uv : together) EXPECT_EQ(uv, alone);
    }
}

// Meshes the executable refuses: mapToDisk throws MapError with the message
// diskmap prints after the file name, mapFile with the whole line.
TEST(MapToDisk, RefusesWhatTheExecutableRefusesWithItsMessage) {
    struct Case {
        const char* what;
        std::vector<double> positions;
        std::vector<std::int64_t> triangles;
    };
    const std::vector<double> tetrahedron = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Each row breaks one condition of a mappable mesh. The closed tetrahedron has no border.
    // Faces 0 1 2 and 0 3 2 both run from 2 to 0 along their shared edge, so their orientations
    // disagree. In the last case two triangles meet at vertex 0 and nowhere else.
    const Case cases[] = {
        {"closed", tetrahedron, {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}},
        {"empty", {}, {}},
        {"repeated vertex", kSquarePositions, {0, 1, 1, 0, 2, 3}},
        {"three faces on an edge", tetrahedron, {0, 1, 2, 1, 0, 3, 0, 1, 3}},
        {"orientations disagree", kSquarePositions, {0, 1, 2, 0, 3, 2}},
        {"two fans on a vertex", {0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0}, {0, 1, 2, 0, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string text;
        // Writes the arrays out as mesh text so that the executable sees the same mesh, with each
        // id one more than its row.
        for (std::size_t i = 0; i < c.positions.size() / 3; ++i) {
            text += "Vertex " + std::to_string(i + 1) + " " + printed(c.positions[3 * i]) + " " +
                    printed(c.positions[3 * i + 1]) + " " + printed(c.positions[3 * i + 2]) + "\n";
        }
        for (std::size_t j = 0; j < c.triangles.size() / 3; ++j) {
            text += "Face " + std::to_string(j + 1);
            for (int k = 0; k < 3; ++k) text.append(" ").append(std::to_string(c.triangles[3 * j + k] + 1));
            text += "\n";
        }
        const std::string input = (dir / "in.m").string();
        writeFile(input, text);
        const auto executable = test::runDiskmap(input, (dir / "out.m").string());
        // An exit status other than 1 leaves no refusal to compare, so the test ends here.
        ASSERT_EQ(executable.exitStatus, 1);
        // Only the first line of the error output holds the message. If there is no newline, the
        // substring takes the whole text.
        const std::string line = executable.err.substr(0, executable.err.find('\n'));
        // Secures the cut made below: the message starts right after the path and the two
        // characters of ": ".
        ASSERT_EQ(line.rfind(input + ": ", 0), 0u) << line;

        // Starts after the executable has finished, so what it captures on standard output comes
        // from the two library calls alone.
        OutputCapture out(1, dir.path());
        try {
            mapToDisk(c.positions, c.triangles);
            ADD_FAILURE() << "mapped";
        } catch (const MapError& error) {
            // The arrays' message names rows where the file's names ids.
            EXPECT_EQ(error.what(), idsAsRows(line.substr(input.size() + 2)));
        }
        // The same mesh by way of its file: here the ids and the path belong in the message, so it
        // is compared with the executable's line unchanged.
        try {
            mapFile(input, (dir / "api.m").string());
            ADD_FAILURE() << "mapped";
        } catch (const MapError& error) {
            EXPECT_EQ(error.what(), line);
        }
        EXPECT_EQ(out.finish(), "");
        // A refused mesh must not leave an output file behind, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(dir / "api.m"));
    }
}

TEST(MapToDisk, RefusesBadArraysNamingTheRow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> positions;
        std::vector<std::int64_t> triangles;
        MapOptions options;
        const char* message;
    };
    // Free holes need the sparse Cholesky, so asking for them together with the conjugate gradient
    // contradicts itself and is refused.
    MapOptions freeHoles = withSolver(Solver::conjugateGradient);
    freeHoles.holes = Holes::free;
    MapOptions negativeThreads;
    negativeThreads.threads = -1;
    std::vector<double> withNan = kSquarePositions;
    // Value 7 is 3 * 2 + 1, which the message has to name as row 2, coordinate 1.
    withNan[7] = nan;
    std::vector<double> withInf = kSquarePositions;
    // Value 14 is 3 * 4 + 2, the z of the last vertex, so the check has to reach the very end of
    // the array. Infinity is refused just as NaN is.
    withInf[14] = -std::numeric_limits<double>::infinity();
    // The arrays have five rows, so index 5 is the first one past the end and -1 the first one
    // before the start. Both stand in the second triangle, which proves that the message names the
    // right row.
    const Case cases[] = {
        {{0, 0, 0, 1},
         kSquareTriangles,
         {},
         "the vertex positions: 4 values do not make rows of 3 (x, y, z)"},
        {kSquarePositions, {0, 1, 2, 3}, {}, "the triangles: 4 indices do not make rows of 3"},
        {withNan, kSquareTriangles, {}, "row 2 of the vertex positions: coordinate 1 is not a finite number"},
        {withInf, kSquareTriangles, {}, "row 4 of the vertex positions: coordinate 2 is not a finite number"},
        {kSquarePositions, {0, 1, 2, 0, 2, 5}, {}, "row 1 of the triangles: vertex index 5 is out of range"},
        {kSquarePositions,
         {0, 1, 2, -1, 2, 3},
         {},
         "row 1 of the triangles: vertex index -1 is out of range"},
        {kSquarePositions, kSquareTriangles, freeHoles, "holes \"free\" is solved by the sparse Cholesky"},
        {kSquarePositions, kSquareTriangles, negativeThreads, "threads must be 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            mapToDisk(c.positions, c.triangles, c.options);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            // Compares only the beginning, so the messages in the table may stop before the
            // library's full text. The type matters too: a bad argument is std::invalid_argument,
            // where a mesh that cannot be mapped is MapError.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

TEST(MeshFiles, WriteAndReadBackAndNameTheFileThatFails) {
    TempDir dir;
    const std::vector<double> uv = {0.5, 0.5, 0.5, 0, 1, 0.5, 0.5, 1, 0, 0.5};
    writeMeshFile((dir / "square.m").string(), kSquarePositions, kSquareTriangles, uv);
    const MeshArrays back = readMeshFile((dir / "square.m").string());
    EXPECT_EQ(back.positions, kSquarePositions);
    // The writer lists each face from its last corner.
    EXPECT_EQ(back.triangles, (std::vector<std::int64_t>{2, 0, 1, 3, 0, 2, 4, 0, 3, 1, 0, 4}));
    // The coordinates 0, 0.5 and 1 print without loss, so what is read back can be compared
    // exactly.
    EXPECT_EQ(back.uv, uv);
    EXPECT_EQ(back.ids, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

    writeFile(dir / "no-uv.m", kSquare);
    // A file without uv gives an empty array, not rows filled with zeros or NaN, so callers can
    // tell the two kinds of file apart.
    EXPECT_TRUE(readMeshFile((dir / "no-uv.m").string()).uv.empty());
    writeFile(dir / "quad.m",
              "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\nFace 7 1 2 3 4\n");
    // A face with four corners is refused and not split into triangles.
    EXPECT_THROW(readMeshFile((dir / "quad.m").string()), MapError);

    const std::filesystem::path gz = dir / "square.m.gz";
    writeGzip(gz, kSquare);
    EXPECT_EQ(readMeshFile(gz.string()).positions, kSquarePositions);
    // Reading through gzip works for mapping as well, and the four border vertices show that the
    // whole mesh arrived.
    EXPECT_EQ(mapFile(gz.string(), (dir / "from-gz.m").string()).boundaryVertices, 4u);

    const std::string missing = (dir / "missing.m").string();
    const std::string nowhere = (dir / "no-folder" / "out.m").string();
    const std::string ply = (dir / "square.ply").string();
    // A well-formed header with no vertices and no faces. A build with CGAL can parse it and still
    // refuses it for having no faces, while a build without CGAL refuses the format itself.
    writeFile(ply, "ply\nformat ascii 1.0\nelement vertex 0\nend_header\n");
    const std::string notes = (dir / "notes.txt").string();
    writeFile(notes, "a shopping list\n");
    const std::string noFolder = "No such file or directory";
    const std::string emptyPly =
        hasCgal() ? ply + ": not a readable PLY file, or it has no faces"
                  : ply + ": this build reads no PLY files: it was built without CGAL (libcgal-dev)";
    // Holds a call together with all that its FileError must carry. The lambdas refer to local
    // variables by reference, which is sound because the table is used up before those go out of
    // scope.
    struct Failure {
        std::function<void()> call;
        std::string message;
        int errorNumber;
        std::string path;
    };
    // An errorNumber of 0 marks a failure that comes from the content and not from the system. The
    // two wordings tell the direction: "Error in opening" comes from reading and "Error is
    // opening" from writing, so the last row shows a good input with an output that cannot be
    // created.
    const Failure failures[] = {
        {[&] { readMeshFile(missing); }, "Error in opening file " + missing + ": " + noFolder, ENOENT,
         missing},
        {[&] { readMeshFile(dir.path().string()); },
         "Error in opening file " + dir.path().string() + ": Is a directory", EISDIR, dir.path().string()},
        {[&] { readMeshFile(ply); }, emptyPly, 0, ply},
        {[&] { readMeshFile(notes); }, notes + ": no Vertex or Face line; it is not a mesh text file", 0,
         notes},
        {[&] { mapFile(ply, (dir / "out.m").string()); }, emptyPly, 0, ply},
        {[&] { writeMeshFile(nowhere, kSquarePositions, kSquareTriangles, uv); },
         "Error is opening file " + nowhere + ": " + noFolder, ENOENT, nowhere},
        {[&] { mapFile(missing, (dir / "out.m").string()); },
         "Error in opening file " + missing + ": " + noFolder, ENOENT, missing},
        {[&] { mapFile((dir / "no-uv.m").string(), nowhere); },
         "Error is opening file " + nowhere + ": " + noFolder, ENOENT, nowhere},
    };
    for (const Failure& failure : failures) {
        try {
            failure.call();
            ADD_FAILURE() << "no error: " << failure.message;
        } catch (const FileError& error) {
            EXPECT_EQ(error.what(), failure.message);
            EXPECT_EQ(error.errorNumber(), failure.errorNumber) << failure.message;
            EXPECT_EQ(error.path(), failure.path);
            // reason() is the tail of the message, after the last part that names the file, such
            // as "No such file or directory".
            EXPECT_TRUE(failure.message.ends_with(": " + error.reason())) << error.reason();
        }
    }
    // One row of uv for five vertices is a mistake in the arguments, so it has to be caught before
    // the output file is created.
    EXPECT_THROW(writeMeshFile((dir / "bad.m").string(), kSquarePositions, kSquareTriangles,
                               std::vector<double>{0.5, 0.5}),
                 std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.m"));
}

// The square in every format the command line reads (PLY and STL with CGAL).
std::vector<std::pair<std::string, std::string>> squareInFormats() {
    // OBJ counts its vertices from 1 and OFF from 0, so the same first face reads 1 2 3 in one and
    // 0 1 2 in the other. The vertices keep the order of kSquarePositions, which lets one expected
    // array serve each format.
    std::vector<std::pair<std::string, std::string>> files = {
        {"square.obj",
         "# an OBJ\nv 0 0 0\nv 0 -1 0\nv 1 0 0\nv 0 1 0\nv -1 0 0\n"
         "f 1 2 3\nf 1 3 4\nf 1 4 5\nf 1 5 2\n"},
        {"square.off",
         "OFF\n5 4 0\n0 0 0\n0 -1 0\n1 0 0\n0 1 0\n-1 0 0\n3 0 1 2\n3 0 2 3\n3 0 3 4\n3 0 4 1\n"},
    };
    if (!hasCgal()) return files;
    files.emplace_back(
        "square.ply",
        "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\n"
        "property float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n"
        "0 0 0\n0 -1 0\n1 0 0\n0 1 0\n-1 0 0\n3 0 1 2\n3 0 2 3\n3 0 3 4\n3 0 4 1\n");
    // STL has no vertex list and repeats the coordinates at each corner, 12 corners for 5
    // vertices. Read in order, the faces first mention rows 0, 1, 2, 3 and 4 in exactly that
    // order, so merging equal points by first appearance gives back the original rows. Reordering
    // the faces could break this.
    std::string stl = "solid square\n";
    for (std::size_t f = 0; f < 4; ++f) {
        stl += "facet normal 0 0 1\nouter loop\n";
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t row = static_cast<std::size_t>(kSquareTriangles[3 * f + k]);
            stl += "vertex " + printed(kSquarePositions[3 * row]) + " " +
                   printed(kSquarePositions[3 * row + 1]) + " " + printed(kSquarePositions[3 * row + 2]) +
                   "\n";
        }
        stl += "endloop\nendfacet\n";
    }
    files.emplace_back("square.stl", stl + "endsolid square\n");
    return files;
}

TEST(MeshFiles, ReadEveryFormatTheCommandLineReadsAndWriteTheFormatTheirNameSays) {
    TempDir dir;
    // PLY and STL make the difference between three formats and five.
    EXPECT_EQ(readableFormats().size(), hasCgal() ? 5u : 3u);
    for (const auto& [name, text] : squareInFormats()) {
        for (const std::string& file : {name, name + ".gz"}) {
            SCOPED_TRACE(file);
            if (file.ends_with(".gz"))
                writeGzip(dir / file, text);
            else
                writeFile(dir / file, text);
            const MeshArrays arrays = readMeshFile((dir / file).string());
            EXPECT_EQ(arrays.positions, kSquarePositions);
            EXPECT_EQ(arrays.triangles, kSquareTriangles);
            // Ids are 1 to 5 in each of these formats, even for OFF, whose own indices start at 0.
            EXPECT_EQ(arrays.ids, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
            for (const char* output : {"by-api.m", "by-api.obj"}) {
                EXPECT_EQ(mapFile((dir / file).string(), (dir / output).string()).boundaryVertices, 4u);
                // Leaves out only the comparison with the executable; mapFile has already run and
                // been checked at this point.
                if (toolsExecutable().empty()) continue;
                // output + 6 skips the six characters of "by-api" and leaves the extension, so
                // "by-api.obj" is compared with "by-tools.obj". Renaming the outputs means
                // changing this number.
                const std::string expected = (dir / (std::string("by-tools") + (output + 6))).string();
                // The library writes diskmap's six digits into a mesh file, as map --digits 6 does.
                std::vector<std::string> arguments = {"map", (dir / file).string(), expected};
                if (std::string(output).ends_with(".m"))
                    arguments.insert(arguments.begin() + 1, {"--digits", "6"});
                const auto run = runProcess(toolsExecutable(), "diskmap-tools", arguments);
                ASSERT_EQ(run.exitStatus, 0) << run.err;
                EXPECT_EQ(readFile(dir / output), readFile(expected)) << output;
            }
        }
    }

    // Written by name: mesh text, OBJ, either gzip-compressed; other formats refused.
    const std::vector<double> uv = {0.5, 0.5, 0.5, 0, 1, 0.5, 0.5, 1, 0, 0.5};
    // The last name shows that the case of the extension does not matter and that ".gz" is looked
    // through to the format beneath it.
    for (const char* name : {"out.m", "out.m.gz", "out.obj", "out.OBJ.gz"}) {
        SCOPED_TRACE(name);
        writeMeshFile((dir / name).string(), kSquarePositions, kSquareTriangles, uv);
        const MeshArrays back = readMeshFile((dir / name).string());
        EXPECT_EQ(back.positions, kSquarePositions);
        EXPECT_EQ(back.uv, uv);
        // The two bytes 1f 8b open every gzip file. readFile returns the bytes as stored, so this
        // shows that the output is compressed exactly when its name says so.
        EXPECT_EQ(readFile(dir / name).starts_with("\x1f\x8b"), std::string(name).ends_with(".gz"));
    }
    EXPECT_NE(readFile(dir / "out.obj").find("\nvt 0.5 0.5\n"), std::string::npos);
    // OFF is among the formats that can be read, yet none of these three can be written, with or
    // without compression.
    for (const char* name : {"out.ply", "out.off", "out.stl.gz"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(writeMeshFile((dir / name).string(), kSquarePositions, kSquareTriangles, uv),
                     std::invalid_argument);
        // Uses the square.obj that the loop above left in the directory. With a good input, the
        // refusal can only come from the name of the output.
        EXPECT_THROW(mapFile((dir / "square.obj").string(), (dir / name).string()), std::invalid_argument);
        EXPECT_FALSE(std::filesystem::exists(dir / name));
    }
}

// text, a generated mesh file of Vertex and Face lines only, with every
// vertex id (of the corners too) moved up by vertices and every face id by
// faces.
std::string withIdsMoved(const std::string& text, long vertices, long faces) {
    std::istringstream in(text);
    std::string line, moved;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string keyword, rest;
        long id = 0;
        fields >> keyword >> id;
        const bool vertex = keyword == "Vertex";
        moved += keyword;
        moved += ' ';
        // With 700 vertices to move by, "Vertex 3" becomes "Vertex 703"; a face's own id moves by
        // the number of faces instead.
        moved += std::to_string(id + (vertex ? vertices : faces));
        if (vertex) {
            // Takes the rest of the line as text, leading space included, so the coordinates are
            // copied digit for digit and never rounded.
            std::getline(fields, rest);
            moved += rest;
        } else {
            // Corners are vertex ids, so they move by vertices even on a Face line. The loop ends
            // when the line has no further number.
            for (long corner = 0; fields >> corner;) {
                moved += ' ';
                moved += std::to_string(corner + vertices);
            }
        }
        moved += '\n';
    }
    return moved;
}

// Every field of a report but its timings, the loop as given.
auto comparedFields(const MapReport& report, const std::vector<std::int64_t>& loop) {
    // A step carries its time along with its name; only the name is kept, so that two runs can be
    // compared.
    std::vector<std::string> steps;
    for (const SolverStep& step : report.steps) steps.push_back(step.name);
    // The loop comes in as an argument because mapFile names it by ids and mapToDisk by rows, so
    // the caller converts one of them first. The tuple holds copies and does not depend on the
    // report staying alive.
    return std::tuple(report.solver, report.vertices, report.faces, report.interiorVertices,
                      report.boundaryVertices, report.unusedVertices, loop, report.boundaryLength,
                      report.otherBoundaryLoops, report.flippedFaces, report.warnings, report.parts,
                      report.seamEdges, report.seamLength, report.iterations, steps);
}

// mapFile takes the mesh's last look and destroys it before the solve, so
// its output and report come from the uv and what it kept of the faces: on
// files whose ids are their rows + 1 they must be what the arrays' road,
// which keeps the mesh to the end, gives and writes, in every format and
// for every choice.
TEST(MapFile, WritesAndReportsWhatTheArraysRoadDoesInEveryFormatAndChoice) {
    TempDir dir;
    generate(dir / "holes.m", {"--vertices", "2000", "--holes", "2", "--seed", "3"});
    generate(dir / "bumpy.m", {"--vertices", "1500", "--jitter", "0.3", "--irregular", "--seed", "4"});
    generate(dir / "part.m", {"--vertices", "700", "--seed", "5"});
    const MeshArrays part = readMeshFile((dir / "part.m").string());
    const std::string partText = readFile(dir / "part.m");
    // Shifting the second copy by the sizes of the first keeps the ids unique and running on
    // without a gap. The two parts lie on the same points in space but share no vertex, so they
    // are separate parts of the mesh.
    writeFile(dir / "two-parts.m", partText + withIdsMoved(partText, static_cast<long>(part.ids.size()),
                                                           static_cast<long>(part.triangles.size() / 3)));

    MapOptions cg = withSolver(Solver::conjugateGradient), meanValue, uniformSquare, freeBorder, freeHoles,
               each, eachByCg = cg, given;
    meanValue.weights = Weights::meanValue;
    uniformSquare.weights = Weights::uniform;
    uniformSquare.boundary = Boundary::square;
    freeBorder.boundary = Boundary::free;
    freeHoles.holes = Holes::free;
    each.parts = eachByCg.parts = Parts::each;
    // Two values for each vertex, so three places: (0, 0), (1, 0) and (0.2, 0.9). The vertices
    // themselves can be chosen only once the mesh is read, in the loop below.
    given.fixedUv = {0, 0, 1, 0, 0.2, 0.9};
    struct Case {
        const char* what;
        const char* mesh;
        MapOptions options;
    };
    const Case cases[] = {
        {"sparse Cholesky, holes pinned", "holes.m", {}},
        {"conjugate gradient", "holes.m", cg},
        {"mean-value weights, sparse LU", "bumpy.m", meanValue},
        {"uniform weights on the square", "holes.m", uniformSquare},
        {"free border", "bumpy.m", freeBorder},
        {"free holes", "holes.m", freeHoles},
        {"each part on its disk", "two-parts.m", each},
        {"each part by conjugate gradient", "two-parts.m", eachByCg},
        {"three vertices given", "bumpy.m", given},
    };
    std::size_t flipped = 0;
    for (const Case& c : cases) {
        const std::filesystem::path input = dir / c.mesh;
        const MeshArrays arrays = readMeshFile(input.string());
        // Two copies, because the arrays' road takes the fixed vertices as rows and the file road
        // as ids. Without fixed vertices the two are the same.
        MapOptions byRows = c.options, byIds = c.options;
        if (!c.options.fixedUv.empty()) {
            // Three vertices of the longest loop, far apart on it.
            const std::vector<std::int64_t> loop =
                mapToDisk(arrays.positions, arrays.triangles).report.boundaryLoop;
            // Starting at 0, a third and two thirds of the way round: in a loop of 90 vertices
            // these are entries 0, 30 and 60. They follow the order of the loop.
            byRows.fixedVertices = {loop[0], loop[loop.size() / 3], loop[2 * loop.size() / 3]};
            for (const std::int64_t row : byRows.fixedVertices) byIds.fixedVertices.push_back(row + 1);
        }
        // Solved once per case and reused for the four formats, since the format changes only how
        // the result is written.
        const MapResult kept = mapToDisk(arrays.positions, arrays.triangles, byRows);
        for (const char* format : {"m", "obj", "m.gz", "obj.gz"}) {
            SCOPED_TRACE(std::string(c.what) + ", ." + format);
            const std::filesystem::path expected = dir / (std::string("arrays.") + format);
            const std::filesystem::path written = dir / (std::string("file.") + format);
            writeMeshFile(expected.string(), arrays.positions, arrays.triangles, kept.uv);
            const MapReport report = mapFile(input.string(), written.string(), byIds);
            // For the .gz names the compressed bytes themselves are compared, so both roads have
            // to compress in the same way too.
            EXPECT_EQ(readFile(written), readFile(expected));

            std::vector<std::int64_t> loopIds;
            for (const std::int64_t row : kept.report.boundaryLoop) loopIds.push_back(row + 1);
            // The report of the file road is set against that of the arrays with its loop turned
            // into ids, which is the only conversion needed.
            EXPECT_EQ(comparedFields(report, report.boundaryLoop), comparedFields(kept.report, loopIds));
        }
        flipped += kept.report.flippedFaces;
    }
    // The pinned holes fold the map over them: the count is put to the test.
    EXPECT_GT(flipped, 0u);
}

}  // namespace
}  // namespace diskmap

namespace diskmap {
namespace {

TEST(MapOptions, InterruptedEndsTheCallAtAStepOrAnIterationAndSetOptionTakesTheCommandLinesNames) {
    TempDir dir;
    generate(dir / "bumpy.m", {"--vertices", "3000", "--seed", "5"});
    const MeshArrays arrays = readMeshFile((dir / "bumpy.m").string());
    for (Solver solver : {Solver::conjugateGradient, Solver::cholesky}) {
        SCOPED_TRACE(solver == Solver::cholesky ? "cholesky" : "cg");
        // Asked again and again until it says yes: the third time, inside the
        // conjugate gradient's iterations or after a step of the factorisation.
        int asked = 0;
        MapOptions options = withSolver(solver);
        // Counts through a reference and says yes on the third question. The counter is declared
        // outside the options, so it can be read after the call has thrown.
        options.interrupted = [&asked] { return ++asked == 3; };
        EXPECT_THROW(mapToDisk(arrays.positions, arrays.triangles, options), Interrupted);
        // Exactly 3 means that the call stops at the first yes and does not ask again on its way
        // out.
        EXPECT_EQ(asked, 3);
        // The same options serve the next call, whose count has to start again from nothing.
        asked = 0;
        EXPECT_THROW(mapFile((dir / "bumpy.m").string(), (dir / "out.m").string(), options), Interrupted);
        // An interrupted call leaves no output file.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.m"));
        options.interrupted = [] { return false; };
        // Being asked and answering no must not disturb the result, so the uv has to be equal to
        // the last bit.
        EXPECT_EQ(mapToDisk(arrays.positions, arrays.triangles, options).uv,
                  mapToDisk(arrays.positions, arrays.triangles, withSolver(solver)).uv);
    }

    // Reading a file takes the same kind of question as its second argument, and can be ended by
    // it before anything is mapped.
    EXPECT_THROW(readMeshFile((dir / "bumpy.m").string(), [] { return true; }), Interrupted);
    EXPECT_EQ(readMeshFile((dir / "bumpy.m").string(), [] { return false; }).positions, arrays.positions);

    MapOptions options;
    setOption(options, "weights", "mean-value");
    setOption(options, "boundary", "square");
    setOption(options, "holes", "free");
    setOption(options, "solver", "cg");
    EXPECT_EQ(options.weights, Weights::meanValue);
    EXPECT_EQ(options.boundary, Boundary::square);
    EXPECT_EQ(options.holes, Holes::free);
    EXPECT_EQ(options.solver, Solver::conjugateGradient);
    // All three are tried with the value "cot". For a known option the message lists the accepted
    // values, and for an unknown one it lists the options and leaves the value out.
    const std::pair<std::string, std::string> refused[] = {
        {"weights", "weights must be \"cotan\", \"mean-value\" or \"uniform\", not \"cot\""},
        {"solver", "solver must be \"auto\", \"cholesky\", \"cg\" or \"amg\", not \"cot\""},
        {"colour", "no option \"colour\"; the options are solver, weights, boundary, holes and parts"},
    };
    for (const auto& [name, message] : refused) {
        try {
            setOption(options, name, "cot");
            ADD_FAILURE() << name;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    // Undoes the solver and the holes set above, while mean-value weights and the square boundary
    // stay in force.
    setOption(options, "solver", "cholesky");
    setOption(options, "holes", "pin");
    const MapResult square = mapToDisk(arrays.positions, arrays.triangles, options);
    // Mean-value weights differ between the two directions of an edge, so the matrix is not
    // symmetric and Cholesky does not apply. The report therefore names LU although the option
    // says Cholesky.
    EXPECT_EQ(square.report.solver, "sparse LU");

    // The square's loop given where the map put it: the same map, by the
    // rows of the arrays, or by the ids of the file.
    options.fixedVertices = square.report.boundaryLoop;
    // The uv of row r is the pair at 2r and 2r + 1, appended in the order of fixedVertices so that
    // the two lists match entry by entry.
    for (const std::int64_t row : options.fixedVertices) {
        options.fixedUv.push_back(square.uv[2 * static_cast<std::size_t>(row)]);
        options.fixedUv.push_back(square.uv[2 * static_cast<std::size_t>(row) + 1]);
    }
    // With the boundary set back to the circle, the square shape can come only from the given
    // places.
    options.boundary = Boundary::circle;
    const MapResult given = mapToDisk(arrays.positions, arrays.triangles, options);
    ASSERT_EQ(given.uv.size(), square.uv.size());
    for (std::size_t i = 0; i < given.uv.size(); ++i) EXPECT_NEAR(given.uv[i], square.uv[i], 1e-12) << i / 2;
    // The file road looks vertices up by id, so the rows are replaced in place. From here on these
    // options fit mapFile and not the arrays.
    for (std::int64_t& row : options.fixedVertices) row = arrays.ids[static_cast<std::size_t>(row)];
    mapFile((dir / "bumpy.m").string(), (dir / "given.m").string(), options);
    const MeshArrays written = readMeshFile((dir / "given.m").string());
    // The tolerance is wider than above because the file holds only six digits of each value.
    for (std::size_t i = 0; i < given.uv.size(); ++i) EXPECT_NEAR(written.uv[i], given.uv[i], 1e-5) << i / 2;
    // The file road keeps the ids it looks the given vertices up by, and
    // refuses those it does not find or finds twice.
    const std::int64_t first = options.fixedVertices[0];
    // The first id lies far beyond the 3000 vertices of the mesh. The second is already entry 1 of
    // the list, so writing it into entry 0 makes it appear twice.
    const std::pair<std::int64_t, std::string> unmatched[] = {
        {first + 1000000, "vertex " + std::to_string(first + 1000000) +
                              " of the given uv is not a vertex of the mesh's faces"},
        {options.fixedVertices[1], "vertex " + std::to_string(options.fixedVertices[1]) + " is given twice"},
    };
    for (const auto& [id, why] : unmatched) {
        // Changes a copy, so each case starts from options that are right except for one id.
        MapOptions wrong = options;
        wrong.fixedVertices[0] = id;
        try {
            mapFile((dir / "bumpy.m").string(), (dir / "wrong.m").string(), wrong);
            ADD_FAILURE() << id;
        } catch (const MapError& error) {
            // The message begins with the path of the input, because the given vertices are
            // checked against the mesh in that file.
            EXPECT_EQ(error.what(), (dir / "bumpy.m").string() + ": " + why);
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "wrong.m"));
    }
    // Leaves an odd number of values, one short of two for each vertex, which is an error in the
    // arguments and not in the mesh.
    options.fixedUv.pop_back();
    EXPECT_THROW(mapToDisk(arrays.positions, arrays.triangles, options), std::invalid_argument);
}

}  // namespace
}  // namespace diskmap
