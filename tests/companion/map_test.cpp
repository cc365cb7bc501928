// diskmap-tools map against diskmap itself: the same files but for the last
// digit of uv numbers, the conjugate-gradient roads byte for byte, the
// fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <tuple>

#include "companion_test_support.h"
#include "mesh/face_ring.h"
#include "mesh/navigation.h"
#include "param/other_boundaries.h"
#include "tests/support/awkward_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap::companion::test {
namespace {

using diskmap::test::ProcessResult;
using diskmap::test::runDiskmap;
using diskmap::test::runProcess;

// Splits at line feeds with getline, so a final line feed adds no empty line: "a\n" and "a" both
// give one line, and empty text gives none. Comparisons built on this therefore do not see whether
// a file ends in a line feed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Numbers as the writers print them (six significant digits) that differ
// by at most one unit in the sixth digit of the larger.
bool sameButLastDigit(const std::string& a, const std::string& b) {
    // Equal text passes before it is read as a number, so nan or inf on both sides is the same,
    // while the check below refuses them against anything else.
    if (a == b) return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    // The end pointers must stand at the end of the text, so "0.5x" is no number and differs from
    // "0.5".
    if (*endA != '\0' || *endB != '\0' || !std::isfinite(x) || !std::isfinite(y)) return false;
    // One unit in the sixth significant digit of the larger magnitude. For 0.123457 the logarithm
    // is about -0.91, its floor -1, and -1 - 5 gives a unit of 1e-6. For 0 against -0 the
    // logarithm is minus infinity and the unit 0, which their difference of 0 still meets.
    const double unit = std::pow(10.0, std::floor(std::log10(std::max(std::abs(x), std::abs(y)))) - 5);
    // The small factor takes up the binary rounding of the two decimals: 0.123457 - 0.123456 may
    // come out slightly above 1e-6 and must still count as one unit.
    return std::abs(x - y) <= unit * (1 + 1e-9);
}

// The uv numbers of a line and the text around them: after "uv=(" up to ")"
// in a mesh file, after "vt " in an OBJ file. False when the line has none.
bool splitUv(const std::string& line, std::string& around, std::vector<std::string>& numbers) {
    // The first "uv=(" of the line decides. A "vt " counts only at the start of a line without
    // that token, and its numbers then run to the line's end.
    std::size_t begin = line.find("uv=(");
    std::size_t end = std::string::npos;
    if (begin != std::string::npos) {
        begin += 4;
        end = line.find(')', begin);
    } else if (line.rfind("vt ", 0) == 0) {
        begin = 3;
        end = line.size();
    }
    // Also catches a token without its closing parenthesis. Returning here leaves around and
    // numbers as the caller had them, so they may be read only after a true result.
    if (begin == std::string::npos || end == std::string::npos) return false;
    around = line.substr(0, begin);
    // The bar marks where the numbers stood, so the text before and after cannot run together:
    // "Vertex 1 0 0 0 {uv=(0.1 0.5)}" gives "Vertex 1 0 0 0 {uv=(|)}". withSixDigitUv cuts at this
    // bar to put new numbers in.
    around.append("|").append(line, end);
    // Callers may hand in the same vector for line after line, so the numbers of the line before
    // must go first.
    numbers.clear();
    std::istringstream in(line.substr(begin, end - begin));
    for (std::string n; in >> n;) numbers.push_back(n);
    return true;
}

// Empty when every line of actual is that of expected, or differs only in
// the last digit of its uv numbers; otherwise the first line that differs.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    const std::vector<std::string> e = linesOf(expected), a = linesOf(actual);
    for (std::size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
        const std::string el = i < e.size() ? e[i] : "<none>", al = i < a.size() ? a[i] : "<none>";
        if (el == al) continue;
        std::string aroundE, aroundA;
        std::vector<std::string> numbersE, numbersA;
        // Evaluated left to right: the numbers are compared only once both lines have uv numbers,
        // the text around them is equal byte for byte and there are equally many. The loop below
        // then relies on the equal sizes to index both vectors, and stops at the first pair too
        // far apart.
        bool close = splitUv(el, aroundE, numbersE) && splitUv(al, aroundA, numbersA) && aroundE == aroundA &&
                     numbersE.size() == numbersA.size();
        for (std::size_t k = 0; close && k < numbersE.size(); ++k)
            close = sameButLastDigit(numbersE[k], numbersA[k]);
        if (!close) return "line " + std::to_string(i + 1) + ":\n  diskmap: " + el + "\n  map:     " + al;
    }
    return {};
}

// An OBJ text with the numbers of its v and vt lines in six significant
// digits, as the mesh file holds them.
std::string withSixDigits(const std::string& obj) {
    std::string out;
    for (const std::string& line : linesOf(obj)) {
        std::istringstream in(line);
        std::string keyword;
        in >> keyword;
        // Face lines and other lines are copied as they are, since their numbers are indices and
        // not coordinates. An empty line gives an empty keyword and is copied too.
        if (keyword != "v" && keyword != "vt") {
            out += line + '\n';
            continue;
        }
        out += keyword;
        // Numbers are read until one fails, and each is written after a single space, so the
        // spacing of the input is not kept. %g gives six significant digits and drops trailing
        // zeros: 0.10000000149011612 becomes 0.1.
        for (double x; in >> x;) {
            char number[32];
            std::snprintf(number, sizeof number, " %g", x);
            out += number;
        }
        out += '\n';
    }
    return out;
}

// A mesh file with the numbers of its uv tokens in six significant digits.
std::string withSixDigitUv(const std::string& text) {
    std::string out;
    for (const std::string& line : linesOf(text)) {
        std::string around;
        std::vector<std::string> numbers;
        // Lines without uv numbers stay byte for byte, so a position or a face that differs still
        // shows when the result is compared with diskmap's file.
        if (!splitUv(line, around, numbers)) {
            out += line + '\n';
            continue;
        }
        // Finds the bar splitUv put in, provided that the text before the numbers holds none of
        // its own. What lies before it is written first, then the rounded numbers with one space
        // between them, then the rest.
        const std::size_t bar = around.find('|');
        out += around.substr(0, bar);
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            char number[32];
            std::snprintf(number, sizeof number, "%s%g", k == 0 ? "" : " ",
                          std::strtod(numbers[k].c_str(), nullptr));
            out += number;
        }
        out += around.substr(bar + 1) + '\n';
    }
    return out;
}

// Checks the comparing and rounding functions themselves, since the tests below are only as strict
// as these are.
TEST(MapCompare, OnlyTheLastDigitOfAUvNumberMayDiffer) {
    const std::string base = "Vertex 1 0 0 0 {uv=(0.123456 0.5)}\nFace 1 1 2 3\n";
    struct Case {
        std::string actual;
        bool same;
    };
    // Against 0.123456 the numbers 0.123457 and 0.123455 are one unit off and pass, and 0.123458
    // is two units off and fails. A changed position, swapped face corners and a missing face line
    // fail whatever the uv numbers are.
    const std::vector<Case> cases = {
        {base, true},
        {"Vertex 1 0 0 0 {uv=(0.123457 0.5)}\nFace 1 1 2 3\n", true},
        {"Vertex 1 0 0 0 {uv=(0.123455 0.500001)}\nFace 1 1 2 3\n", true},
        {"Vertex 1 0 0 0 {uv=(0.123458 0.5)}\nFace 1 1 2 3\n", false},
        {"Vertex 1 0 0 1 {uv=(0.123456 0.5)}\nFace 1 1 2 3\n", false},
        {"Vertex 1 0 0 0 {uv=(0.123456 0.5)}\nFace 1 1 3 2\n", false},
        {"Vertex 1 0 0 0 {uv=(0.123456 0.5)}\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(firstDifference(base, c.actual).empty(), c.same) << c.actual;
    // A pair on either side of a power of ten: the larger, 0.1, sets the unit at 1e-6, and the
    // difference is 1e-7.
    EXPECT_TRUE(sameButLastDigit("0.1", "0.0999999"));
    EXPECT_TRUE(firstDifference("vt 0.25 0.5\n", "vt 0.250001 0.5\n").empty());
    // The printed exponent has at least two digits, so -2e-7 comes out as -2e-07, and the face
    // line must come through unchanged.
    EXPECT_EQ(withSixDigits("v 0.10000000149011612 -2e-7 3\nvt 0.1234564 1\nf 1/1 2/2 3/3\n"),
              "v 0.1 -2e-07 3\nvt 0.123456 1\nf 1/1 2/2 3/3\n");
}

// Runs the generator with the output path as its last argument and returns that path, which is
// good for as long as dir lives. A failed run is recorded with EXPECT, because ASSERT cannot be
// used in a function that returns a value; the test then goes on with the path.
std::string generate(const TempDir& dir, const std::string& name, const std::vector<std::string>& options) {
    const std::string exe = diskmap::test::generatorExecutable();
    std::vector<std::string> arguments = options;
    arguments.push_back(pathIn(dir, name));
    const ProcessResult r = runProcess(exe, "diskmap-generate", arguments);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return pathIn(dir, name);
}

// Runs diskmap once for each mesh and holds every ordering of the factorisation against that one
// result, as a mesh file and as an OBJ file.
TEST(Map, WritesWhatDiskmapWritesButForTheLastDigitOfUvNumbers) {
    TempDir dir;
    // The number is how many warning lines map must print before its summary: one for the mesh
    // with holes, none for the others.
    const std::vector<std::tuple<std::string, std::string, int>> meshes = {
        {"example", std::string(DISKMAP_EXAMPLES) + "/bumpy-disk.m", 0},
        {"bumpy", generate(dir, "bumpy.m", {"--vertices", "4000", "--seed", "3"}), 0},
        {"flat with holes, shuffled",
         generate(dir, "flat.m",
                  {"--vertices", "3000", "--flat", "--holes", "2", "--shuffle", "--seed", "5"}),
         1},
    };
    for (const auto& [name, in, warnings] : meshes) {
        SCOPED_TRACE(name);
        const ProcessResult d = runDiskmap(in, pathIn(dir, "diskmap.m"));
        ASSERT_EQ(d.exitStatus, 0) << d.err;
        ASSERT_EQ(d.err.find("Waring"), std::string::npos) << "the conjugate gradient must converge here";
        const std::string expected = readFile(pathIn(dir, "diskmap.m"));
        // diskmap's mesh file is turned into an OBJ by export, which gives the text that map's own
        // OBJ output is held against below.
        ASSERT_EQ(runTool(dir, "export " + quoted(dir, "diskmap.m") + " " + quoted(dir, "export.obj")).status,
                  0);
        const std::string expectedObj = readFile(pathIn(dir, "export.obj"));
        for (const char* ordering : {"amd", "metis", "nested-dissection"}) {
            SCOPED_TRACE(ordering);
            const std::string options = std::string(" --ordering ") + ordering;
            RunResult r = runTool(dir, "map '" + in + "' " + quoted(dir, "map.m") + options);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("(sparse Cholesky)\n"), std::string::npos) << r.err;
            // The summary is one line, so the mesh with holes gives two lines in all and the
            // others one. The next check wants the warning first.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1 + warnings) << r.err;
            EXPECT_EQ(r.err.rfind("warning: ", 0) == 0, warnings > 0) << r.err;
            // map runs without --digits here and may write more digits than diskmap's six. The
            // numbers are compared by value, so a longer number passes when it lies within one
            // unit of diskmap's sixth digit.
            EXPECT_EQ(firstDifference(expected, readFile(pathIn(dir, "map.m"))), "");
            r = runTool(dir, "map '" + in + "' " + quoted(dir, "map.obj") + options);
            ASSERT_EQ(r.status, 0) << r.err;
            // Both sides are rounded to six digits, positions included, because the exported text
            // comes from a six-digit mesh file while map writes its OBJ straight from the input.
            EXPECT_EQ(
                firstDifference(withSixDigits(expectedObj), withSixDigits(readFile(pathIn(dir, "map.obj")))),
                "");
        }
    }
}

// The multigrid solver's map is the Cholesky map to 1e-9 in every uv, with
// every other byte of the file the same, on each plan it takes; a program
// without hypre writes the Cholesky map, saying why.
TEST(Map, MultigridMapsAsCholeskyDoesToTheTolerance) {
    TempDir dir;
    const std::string bumpy = generate(dir, "bumpy.m", {"--vertices", "20000", "--seed", "3"});
    const std::string holes = generate(
        dir, "holes.m", {"--vertices", "3000", "--flat", "--holes", "2", "--shuffle", "--seed", "5"});
    // The options go to both solvers alike, so each case compares two solutions of the same
    // problem: the default weights and boundary, uniform weights on a square, and holes left free.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {bumpy, ""},
        {bumpy, "--weights uniform --boundary square"},
        {holes, "--holes free"},
    };
    for (const auto& [in, options] : cases) {
        SCOPED_TRACE(in + " " + options);
        RunResult r = runTool(dir, "map '" + in + "' " + quoted(dir, "cholesky.m") + " " + options);
        ASSERT_EQ(r.status, 0) << r.err;
        r = runTool(dir, "map '" + in + "' " + quoted(dir, "amg.m") + " --solver amg " + options);
#ifdef DISKMAP_HAVE_HYPRE
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("(multigrid"), std::string::npos) << r.err;
        std::istringstream expected(readFile(pathIn(dir, "cholesky.m"))),
            actual(readFile(pathIn(dir, "amg.m")));
        std::string el, al, aroundE, aroundA;
        std::vector<std::string> numbersE, numbersA;
        double largest = 0.0;
        // Walks both files in step. A line without uv numbers must be equal, and for the others
        // only the numbers may differ; the largest difference over the whole file is kept for one
        // check at the end.
        while (std::getline(expected, el)) {
            ASSERT_TRUE(std::getline(actual, al));
            if (!splitUv(el, aroundE, numbersE)) {
                ASSERT_EQ(al, el);
                continue;
            }
            ASSERT_TRUE(splitUv(al, aroundA, numbersA)) << al;
            ASSERT_EQ(aroundA, aroundE);
            ASSERT_EQ(numbersA.size(), numbersE.size());
            for (std::size_t k = 0; k < numbersE.size(); ++k)
                largest = std::max(largest, std::abs(std::stod(numbersA[k]) - std::stod(numbersE[k])));
        }
        // The loop ends with the expected file, so lines left over in the other one would
        // otherwise go unseen.
        EXPECT_FALSE(std::getline(actual, al));
        EXPECT_LT(largest, 1e-9);
#else
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("built without hypre, which the multigrid solver needs; solving by sparse "
                             "Cholesky factorisation instead"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(readFile(pathIn(dir, "amg.m")), readFile(pathIn(dir, "cholesky.m")));
#endif
    }
}

// Two ways to the same map: import to a mesh file and then diskmap, against map reading the OFF
// file itself.
TEST(Map, ImportedInputIsMappedAsImportThenDiskmapWouldMapIt) {
    TempDir dir;
    const MappedSpec disk = similarityDisk(4);
    std::ostringstream off;
    off << "OFF\n" << disk.points.size() << ' ' << disk.faces.size() << " 0\n";
    // Adding x times y to z bends the points along a saddle, so the mesh to be mapped is not
    // simply the plane disk again.
    for (const Vector3& p : disk.points) off << p.x << ' ' << p.y << ' ' << p.z + p.x * p.y << '\n';
    // The faces of the disk count vertices from 1 and an OFF file counts from 0, hence the
    // subtraction: corners 1 2 3 are written as 0 1 2.
    for (const std::vector<int>& f : disk.faces)
        off << "3 " << f[0] - 1 << ' ' << f[1] - 1 << ' ' << f[2] - 1 << '\n';
    writeFile(pathIn(dir, "disk.off"), off.str());
    ASSERT_EQ(runTool(dir, "import " + quoted(dir, "disk.off") + " " + quoted(dir, "imported.m")).status, 0);
    ASSERT_EQ(runDiskmap(pathIn(dir, "imported.m"), pathIn(dir, "diskmap.m")).exitStatus, 0);
    const RunResult r = runTool(dir, "map " + quoted(dir, "disk.off") + " " + quoted(dir, "map.m"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(firstDifference(readFile(pathIn(dir, "diskmap.m")), readFile(pathIn(dir, "map.m"))), "");
}

// A disk beside a closed tetrahedron: the tetrahedron's rows of A form the
// Laplacian of a closed mesh, which is singular, so A is not positive
// definite.
const char* const kDiskBesideClosedMesh =
    "Vertex 1 0 0 0\nVertex 2 0 -1 0\nVertex 3 1 0 0\nVertex 4 0 1 0\nVertex 5 -1 0 0\n"
    "Face 1 1 2 3\nFace 2 1 3 4\nFace 3 1 4 5\nFace 4 1 5 2\n"
    "Vertex 11 10 0 0\nVertex 12 11 0 0\nVertex 13 10 1 0\nVertex 14 10 0 1\n"
    "Face 11 11 13 12\nFace 12 11 12 14\nFace 13 11 14 13\nFace 14 12 13 14\n";

// Where map solves by conjugate gradient, by choice or after a failed factorisation, its file must
// equal diskmap's byte for byte, with no allowance for a last digit.
TEST(Map, ConjugateGradientRoadsWriteExactlyWhatDiskmapWrites) {
    TempDir dir;
    writeFile(pathIn(dir, "bad.m"), kDiskBesideClosedMesh);
    const std::string fellBack = "diskmap-tools: " + pathIn(dir, "bad.m") +
                                 ": the sparse Cholesky factorisation failed: the matrix is not positive "
                                 "definite (found at vertex 14); "
                                 "solving by conjugate gradient instead\n";
    const std::string bumpy = std::string(DISKMAP_EXAMPLES) + "/bumpy-disk.m";
    struct Case {
        std::string in;
        std::string options;
        std::string firstLine;  // of standard error, before diskmap's own lines
        std::string summaryEnd;
    };
    const std::vector<Case> cases = {
        {bumpy, "--solver cg", "", "(conjugate gradient)\n"},
        {pathIn(dir, "bad.m"), "", fellBack, "(conjugate gradient after the factorisation failed)\n"},
    };
    // Without --digits the uv of the same solve are written whole: the
    // numbers read back to what the six digits of diskmap's file round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " " + c.options);
        const ProcessResult d = runDiskmap(c.in, pathIn(dir, "diskmap.m"));
        ASSERT_EQ(d.exitStatus, 0) << d.err;
        // --digits 6 gives the uv numbers the same length as diskmap's, without which the files
        // could not be equal byte for byte.
        const RunResult r =
            runTool(dir, "map '" + c.in + "' " + quoted(dir, "map.m") + " --digits 6 " + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        // Standard error must start with the reason for falling back, if there is one, followed by
        // all that diskmap itself printed for this mesh, in that order.
        EXPECT_EQ(r.err.substr(0, c.firstLine.size() + d.err.size()), c.firstLine + d.err);
        // The min keeps the start of the substring from wrapping below zero when the output is
        // shorter than the expected ending; the check then fails with the text shown instead of
        // throwing.
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), c.summaryEnd.size())), c.summaryEnd);
        EXPECT_EQ(readFile(pathIn(dir, "map.m")), readFile(pathIn(dir, "diskmap.m")));
        const RunResult whole =
            runTool(dir, "map '" + c.in + "' " + quoted(dir, "whole.m") + " " + c.options);
        ASSERT_EQ(whole.status, 0) << whole.err;
        const std::string written = readFile(pathIn(dir, "whole.m"));
        // The file must really hold longer numbers. The rounding check below would also pass for a
        // file already written with six digits.
        EXPECT_GT(written.size(), readFile(pathIn(dir, "map.m")).size());
        EXPECT_EQ(withSixDigitUv(written), readFile(pathIn(dir, "diskmap.m")));
    }
}

// The OBJ output numbers the vertices from 1 in the input's order; where
// that is not the input's numbering, the summary says why.
TEST(Map, ObjOutputKeepsTheVertexOrderOrSaysWhyNot) {
    // Four triangles round the middle vertex 5 of a square. The other cases use the same shape
    // under other ids or numbers, so one check of the vertex lines serves them all.
    const char* const fan = "Face 1 1 2 5\nFace 2 2 3 5\nFace 3 3 4 5\nFace 4 4 1 5\n";
    const struct {
        const char* name;
        const char* input;  // file name
        std::string text;
        const char* output;
        const char* note;  // after the summary's solver, or "" for none
    } cases[] = {
        {"ids 1 to n", "in.m",
         std::string("Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\n"
                     "Vertex 5 0.5 0.5 0\n") +
             fan,
         "out.obj", ""},
        {"other ids", "in.m",
         "Vertex 10 0 0 0\nVertex 20 1 0 0\nVertex 30 1 1 0\nVertex 40 0 1 0\nVertex 5 0.5 0.5 0\n"
         "Face 1 10 20 5\nFace 2 20 30 5\nFace 3 30 40 5\nFace 4 40 10 5\n",
         "out.obj",
         "; the OBJ numbers the vertices from 1 in the input's order, as OBJ files do, not by the input's "
         "ids "
         "(vertex 10 is number 1)"},
        {"other ids, mesh output", "in.m",
         "Vertex 10 0 0 0\nVertex 20 1 0 0\nVertex 30 1 1 0\nVertex 40 0 1 0\nVertex 5 0.5 0.5 0\n"
         "Face 1 10 20 5\nFace 2 20 30 5\nFace 3 30 40 5\nFace 4 40 10 5\n",
         "out.m", ""},
        {"an unused OBJ vertex", "in.obj",
         "v 9 9 9\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 0\nf 2 3 6\nf 3 4 6\nf 4 5 6\nf 5 2 6\n",
         "out.obj",
         "; 1 input vertices that no face uses are left out, so the OBJ numbers the others from 1 in "
         "their order"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(pathIn(dir, c.input), c.text);
        const RunResult r = runTool(dir, "map " + quoted(dir, c.input) + " " + quoted(dir, c.output));
        ASSERT_EQ(r.status, 0) << r.err;
        // The note must follow the solver directly and end the output, so an empty note also
        // proves that nothing was added to the summary.
        EXPECT_TRUE(r.err.ends_with(std::string("(sparse Cholesky)") + c.note + "\n")) << r.err;
        // The five vertices must stand one after another in the input's order. In the case with an
        // unused vertex, the input's second vertex therefore opens the run.
        if (std::string(c.output) == "out.obj") {
            EXPECT_NE(
                readFile(pathIn(dir, "out.obj")).find("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 0\n"),
                std::string::npos);
        }
    }
}

// Status 1 is a run that fails on its input or in its solve, status 2 a command line that is
// refused. Neither may print on standard output or leave an output file.
TEST(Map, FailedRunsAreOneLineWithoutOutput) {
    struct Case {
        const char* input;  // written when not empty
        std::string arguments;
        int status;
        const char* message;
    };
    // Kept in a variable of its own because the case holds only a pointer to the text, which must
    // live as long as the cases do. The 4 vertices are those of the tetrahedron.
    const std::string parts =
        "4 vertices are not connected to the longest boundary loop, so --holes free cannot "
        "place them; map each part on its own with --parts each";
    const std::vector<Case> cases = {
        {kDiskBesideClosedMesh, "--no-fallback", 1,
         "the sparse Cholesky factorisation failed: the matrix is not positive definite (found at vertex "
         "14); "
         "nothing written (--no-fallback)"},
        {kDiskBesideClosedMesh, "--holes free", 1, parts.c_str()},
        {kDiskBesideClosedMesh, "--holes free --solver cg", 2, "--holes: free needs --solver cholesky"},
        {kDiskBesideClosedMesh, "--holes free --weights uniform", 2,
         "--holes free maps with cotan weights onto the circle only; leave out --weights and --boundary"},
        {kDiskBesideClosedMesh, "--holes fixed", 2, "--holes"},
        // A quad on a line: the refusal of a triangle it is cut into names the face.
        {"Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 2 0 0\nVertex 4 3 0 0\nFace 1 1 2 3 4\n", "", 1,
         "face 1 (vertices 1, 2 and 3) has zero area"},
        {"", "", 1, "in.m: cannot open"},
        {kDiskBesideClosedMesh, "--solver amg --weights mean-value", 2,
         "--solver amg needs symmetric weights; leave it out for --weights mean-value"},
        {kDiskBesideClosedMesh, "--threads -1", 2, "--threads"},
        {kDiskBesideClosedMesh, "--solver lu", 2, "--solver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments + " " + c.message);
        TempDir dir;
        // With empty text no file is written, which is how the case of an input that cannot be
        // opened comes about.
        if (*c.input != '\0') writeFile(pathIn(dir, "in.m"), c.input);
        const RunResult r =
            runTool(dir, "map " + quoted(dir, "in.m") + " " + quoted(dir, "out.m") + " " + c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Only failed runs are held to a single line; a refused command line may print more.
        if (c.status == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fileExists(pathIn(dir, "out.m")));
    }
    // The output name is what is refused here, so this run stands apart from the cases, which all
    // write to out.m.
    TempDir dir;
    writeFile(pathIn(dir, "in.m"), kDiskBesideClosedMesh);
    const RunResult r = runTool(dir, "map " + quoted(dir, "in.m") + " " + quoted(dir, "out.ply"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("map writes mesh files (.m) and OBJ files (.obj) only"), std::string::npos) << r.err;
}

// The classes of awkward meshes as diskmap takes them: with --holes pin the
// same refusal or warning, with free no warning, and parts apart refused.
TEST(Map, AwkwardMeshesMapAsDiskmapDoesOrWithFreeHoles) {
    for (const diskmap::test::AwkwardMesh& m : diskmap::test::awkwardMeshes()) {
        for (const std::string holes : {"pin", "free"}) {
            SCOPED_TRACE(m.name + ", --holes " + holes);
            TempDir dir;
            const std::string in = pathIn(dir, "in.m");
            writeFile(in, m.text);
            // Whether the mesh is in parts is read from diskmap's own message. Such a mesh may map
            // with its holes pinned and still has to fail with them free.
            const bool parts = m.message.find("not connected") != std::string::npos;
            const RunResult r =
                runTool(dir, "map " + quoted(dir, "in.m") + " " + quoted(dir, "out.m") + " --holes " + holes);
            EXPECT_TRUE(r.out.empty()) << r.out;
            if (m.status != 0 || (holes == "free" && parts)) {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
                // The full text is compared only where diskmap refuses the mesh as well. A mesh
                // refused only because its holes are free has just the warning in m.message, not
                // the text of that refusal.
                if (m.status != 0) {
                    EXPECT_EQ(r.err, "diskmap-tools: " + in + ": " + m.message);
                }
                EXPECT_FALSE(fileExists(pathIn(dir, "out.m")));
                continue;
            }
            EXPECT_EQ(r.status, 0) << r.err;
            const std::string warning = holes == "pin" ? m.message : "";
            // With free holes the expected warning is empty and this check holds for any output;
            // the line count below is what shows that no warning came.
            EXPECT_EQ(r.err.substr(0, warning.size()), warning);
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'),
                      std::count(warning.begin(), warning.end(), '\n') + 1)
                << r.err;
            EXPECT_NE(r.err.find(holes == "pin" ? "(sparse Cholesky)\n" : "(sparse Cholesky, holes free)\n"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(diskmap::test::holdsNonFiniteNumber(readFile(pathIn(dir, "out.m"))));
        }
    }
}

}  // namespace
}  // namespace diskmap::companion::test
