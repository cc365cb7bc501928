// diskmap-tools map against diskmap itself: the same files but for the last
// digit of uv numbers, the conjugate-gradient roads byte for byte, the
// fallback, and the factorisation on small matrices.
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
#include "param/cholesky_map.h"
#include "param/other_boundaries.h"
#include "param/sparse_cholesky.h"
#include "tests/support/awkward_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap::companion::test {
namespace {

using diskmap::test::ProcessResult;
using diskmap::test::runDiskmap;
using diskmap::test::runProcess;

std::vector<std::string> linesOf(const std::string& text) {
    // The line feeds are dropped, so a text with and one without a final line feed give the same
    // lines. An empty text gives none.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Numbers as the writers print them (six significant digits) that differ
// by at most one unit in the sixth digit of the larger.
bool sameButLastDigit(const std::string& a, const std::string& b) {
    if (a == b) return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA);
    const double y = std::strtod(b.c_str(), &endB);
    if (*endA != '\0' || *endB != '\0' || !std::isfinite(x) || !std::isfinite(y)) return false;
    // The unit follows from the larger number: for 0.123456 the logarithm rounds down to -1, so
    // the unit is 10^-6. Two zeros spelled differently, such as 0 and -0, give a unit of 0 and a
    // difference of 0, and still count as the same.
    const double unit = std::pow(10.0, std::floor(std::log10(std::max(std::abs(x), std::abs(y)))) - 5);
    // The small factor absorbs binary rounding: 0.123457 - 0.123456 may come out slightly above
    // 10^-6 and must still pass.
    return std::abs(x - y) <= unit * (1 + 1e-9);
}

// The uv numbers of a line and the text around them: after "uv=(" up to ")"
// in a mesh file, after "vt " in an OBJ file. False when the line has none.
bool splitUv(const std::string& line, std::string& around, std::vector<std::string>& numbers) {
    // A mesh line "Vertex 1 0 0 0 {uv=(0.5 0.5)}" gives the surroundings "Vertex 1 0 0 0 {uv=(|)}"
    // and two numbers. For a vt line the end is the end of the line, so the surroundings are just
    // "vt |".
    std::size_t begin = line.find("uv=(");
    std::size_t end = std::string::npos;
    if (begin != std::string::npos) {
        begin += 4;
        end = line.find(')', begin);
    } else if (line.rfind("vt ", 0) == 0) {
        begin = 3;
        end = line.size();
    }
    // An opening "uv=(" without a closing parenthesis also ends here, with both outputs left as
    // they were.
    if (begin == std::string::npos || end == std::string::npos) return false;
    around = line.substr(0, begin);
    around.append("|").append(line, end);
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
        // The order matters: the surroundings are compared only after both splits have filled
        // them, and the equal counts let the loop below index both lists with k.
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
        if (keyword != "v" && keyword != "vt") {
            out += line + '\n';
            continue;
        }
        out += keyword;
        // Reading as double and printing with %g turns 0.10000000149011612 into 0.1. The loop
        // stops at the first word that is not a number, and the rest of that line is left out.
        for (double x; in >> x;) {
            char number[32];
            std::snprintf(number, sizeof number, " %g", x);
            out += number;
        }
        out += '\n';
    }
    return out;
}

TEST(MapCompare, OnlyTheLastDigitOfAUvNumberMayDiffer) {
    // The comparison is itself tested, since the map tests below rely on it. From 0.123456 a step
    // to 0.123457 or 0.123455 is one unit and passes, 0.123458 is two and fails. A changed
    // position, a changed corner order or a missing face fails whatever its size.
    const std::string base = "Vertex 1 0 0 0 {uv=(0.123456 0.5)}\nFace 1 1 2 3\n";
    struct Case {
        std::string actual;
        bool same;
    };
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
    // The pair straddles a power of ten: the larger number sets the unit to 10^-6, and the
    // difference is only 10^-7.
    EXPECT_TRUE(sameButLastDigit("0.1", "0.0999999"));
    EXPECT_TRUE(firstDifference("vt 0.25 0.5\n", "vt 0.250001 0.5\n").empty());
    EXPECT_EQ(withSixDigits("v 0.10000000149011612 -2e-7 3\nvt 0.1234564 1\nf 1/1 2/2 3/3\n"),
              "v 0.1 -2e-07 3\nvt 0.123456 1\nf 1/1 2/2 3/3\n");
}

std::string generate(const TempDir& dir, const std::string& name, const std::vector<std::string>& options) {
    const std::string exe = diskmap::test::generatorExecutable();
    std::vector<std::string> arguments = options;
    // The output path goes last, after the options.
    arguments.push_back(pathIn(dir, name));
    const ProcessResult r = runProcess(exe, "diskmap-generate", arguments);
    // An ASSERT cannot be used in a function that returns a value, so a failed run is recorded
    // here and the path is returned all the same.
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    return pathIn(dir, name);
}

TEST(Map, WritesWhatDiskmapWritesButForTheLastDigitOfUvNumbers) {
    TempDir dir;
    // The number is how many warning lines the tool must print before its summary: one for the
    // mesh with holes, none for the others.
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
        // The OBJ reference is made from diskmap's mesh file through export, because the same
        // result is needed in both formats map can write.
        ASSERT_EQ(runTool(dir, "export " + quoted(dir, "diskmap.m") + " " + quoted(dir, "export.obj")).status,
                  0);
        const std::string expectedObj = readFile(pathIn(dir, "export.obj"));
        // An ordering changes only the sequence in which unknowns are eliminated, so both must
        // reach the same solution up to rounding.
        for (const char* ordering : {"amd", "metis"}) {
            SCOPED_TRACE(ordering);
            const std::string options = std::string(" --ordering ") + ordering;
            RunResult r = runTool(dir, "map '" + in + "' " + quoted(dir, "map.m") + options);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("(sparse Cholesky)\n"), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1 + warnings) << r.err;
            EXPECT_EQ(r.err.rfind("warning: ", 0) == 0, warnings > 0) << r.err;
            EXPECT_EQ(firstDifference(expected, readFile(pathIn(dir, "map.m"))), "");
            r = runTool(dir, "map '" + in + "' " + quoted(dir, "map.obj") + options);
            ASSERT_EQ(r.status, 0) << r.err;
            // The reference passed through a mesh file and its six digits, while map.obj is
            // written straight from the solution. Both are rounded alike first, or the additional
            // digits would count as differences.
            EXPECT_EQ(
                firstDifference(withSixDigits(expectedObj), withSixDigits(readFile(pathIn(dir, "map.obj")))),
                "");
        }
    }
}

TEST(Map, ImportedInputIsMappedAsImportThenDiskmapWouldMapIt) {
    TempDir dir;
    const MappedSpec disk = similarityDisk(4);
    std::ostringstream off;
    off << "OFF\n" << disk.points.size() << ' ' << disk.faces.size() << " 0\n";
    // Adding x * y to the height bends the disk, so the mesh to be mapped is no longer the plain
    // one that similarityDisk gave.
    for (const Vector3& p : disk.points) off << p.x << ' ' << p.y << ' ' << p.z + p.x * p.y << '\n';
    // OFF counts vertices from zero and the disk's faces count from one. This holds as long as the
    // ids follow the order of the points.
    for (const std::vector<int>& f : disk.faces)
        off << "3 " << f[0] - 1 << ' ' << f[1] - 1 << ' ' << f[2] - 1 << '\n';
    writeFile(pathIn(dir, "disk.off"), off.str());
    ASSERT_EQ(runTool(dir, "import " + quoted(dir, "disk.off") + " " + quoted(dir, "imported.m")).status, 0);
    ASSERT_EQ(runDiskmap(pathIn(dir, "imported.m"), pathIn(dir, "diskmap.m")).exitStatus, 0);
    // Both roads start from the same disk.off, so whatever the stream rounded off the coordinates
    // is lost to both and cannot show as a difference.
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

TEST(Map, ConjugateGradientRoadsWriteExactlyWhatDiskmapWrites) {
    TempDir dir;
    writeFile(pathIn(dir, "bad.m"), kDiskBesideClosedMesh);
    // In a singular Laplacian block the pivot vanishes only at the last of its vertices to be
    // eliminated. That is why the message names a vertex of the tetrahedron, 14, and none of the
    // disk.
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " " + c.options);
        const ProcessResult d = runDiskmap(c.in, pathIn(dir, "diskmap.m"));
        ASSERT_EQ(d.exitStatus, 0) << d.err;
        const RunResult r = runTool(dir, "map '" + c.in + "' " + quoted(dir, "map.m") + " " + c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        // Standard error must begin with the fallback line, if one is due, and then repeat
        // diskmap's own lines exactly. What the tool adds of its own comes after them.
        EXPECT_EQ(r.err.substr(0, c.firstLine.size() + d.err.size()), c.firstLine + d.err);
        // Without the minimum, a standard error shorter than the expected ending would wrap the
        // unsigned difference around and substr would throw instead of the test failing.
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), c.summaryEnd.size())), c.summaryEnd);
        // Here the files are compared whole, with no allowance for a last digit: the same
        // iteration has to give the same bytes.
        EXPECT_EQ(readFile(pathIn(dir, "map.m")), readFile(pathIn(dir, "diskmap.m")));
    }
}

TEST(Map, FailedRunsAreOneLineWithoutOutput) {
    struct Case {
        const char* input;  // written when not empty
        std::string arguments;
        int status;
        const char* message;
    };
    // The four vertices are 11 to 14, the closed tetrahedron. The string has to outlive the cases,
    // which keep a pointer into it.
    const std::string parts =
        "4 vertices are not connected to the longest boundary loop, so --holes free cannot "
        "place them; split the mesh into its parts and map each on its own";
    // Status 1 stands for input that was read or sought and could not be mapped, status 2 for
    // options that are wrong or do not go together. The same mesh gives either, depending on the
    // options alone.
    const std::vector<Case> cases = {
        {kDiskBesideClosedMesh, "--no-fallback", 1,
         "the sparse Cholesky factorisation failed: the matrix is not positive definite (found at vertex "
         "14); "
         "nothing written (--no-fallback)"},
        {kDiskBesideClosedMesh, "--holes free", 1, parts.c_str()},
        {kDiskBesideClosedMesh, "--holes free --solver cg", 2, "--holes: free needs --solver cholmod"},
        {kDiskBesideClosedMesh, "--holes free --weights uniform", 2,
         "--holes free maps with cotan weights onto the circle only; leave out --weights and --boundary"},
        {kDiskBesideClosedMesh, "--holes fixed", 2, "--holes"},
        {"Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\nFace 1 1 2 3 4\n", "", 1,
         "face 1 has 4 corners; only triangle meshes can be mapped"},
        {"", "", 1, "in.m: cannot open"},
        {kDiskBesideClosedMesh, "--threads -1", 2, "--threads"},
        {kDiskBesideClosedMesh, "--solver lu", 2, "--solver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments + " " + c.message);
        TempDir dir;
        // The case with an empty input leaves in.m absent, which is what brings about "cannot
        // open".
        if (*c.input != '\0') writeFile(pathIn(dir, "in.m"), c.input);
        const RunResult r =
            runTool(dir, "map " + quoted(dir, "in.m") + " " + quoted(dir, "out.m") + " " + c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The one-line rule is checked for failed runs only; for a wrong command line the test
        // asks just that the message is contained.
        if (c.status == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fileExists(pathIn(dir, "out.m")));
    }
    // The refused output format needs a run of its own, as the loop above always writes to out.m.
    TempDir dir;
    writeFile(pathIn(dir, "in.m"), kDiskBesideClosedMesh);
    const RunResult r = runTool(dir, "map " + quoted(dir, "in.m") + " " + quoted(dir, "out.ply"));
    EXPECT_EQ(r.status, 1);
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
            // Such a mesh may be one that diskmap maps with a warning, pinning the part that is
            // apart. With free holes that part has nothing to hold it, so the same mesh must be
            // refused.
            const bool parts = m.message.find("not connected") != std::string::npos;
            const RunResult r =
                runTool(dir, "map " + quoted(dir, "in.m") + " " + quoted(dir, "out.m") + " --holes " + holes);
            EXPECT_TRUE(r.out.empty()) << r.out;
            if (m.status != 0 || (holes == "free" && parts)) {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
                // The exact text is compared only where diskmap refuses too. A refusal that comes
                // from free holes alone has other wording, and m.message then holds the warning
                // for pin.
                if (m.status != 0) {
                    EXPECT_EQ(r.err, "diskmap-tools: " + in + ": " + m.message);
                }
                EXPECT_FALSE(fileExists(pathIn(dir, "out.m")));
                continue;
            }
            EXPECT_EQ(r.status, 0) << r.err;
            // With pin the expected warning is diskmap's message, possibly empty; with free it is
            // always empty, so the summary must be the only line.
            const std::string warning = holes == "pin" ? m.message : "";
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

// Free holes: every vertex but those of the longest loop is solved for, so
// the Laplacian vanishes at each of them over its whole fan (the natural
// boundary), and the hole lies inside the disk without a fold; pinned, the
// hole is at (0, 0).
TEST(CholeskyMap, FreeHolesSolveTheWholeFanOfEveryVertexOffTheCircle) {
    for (const OtherLoops otherLoops : {OtherLoops::free, OtherLoops::pinned}) {
        Mesh mesh;
        diskmap::test::build(mesh, diskmap::test::annulus());
        HarmonicParameterizer p(mesh);
        ASSERT_EQ(p.refusal(), "");
        // An empty string means success, for the refusal above as well as for the mapping.
        ASSERT_EQ(mapByCholesky(p, CholeskyOrdering::amd, {}, otherLoops), "");
        for (int id : {6, 7, 10, 11}) {
            Vertex* v = diskmap::test::vertex(mesh, id);
            SCOPED_TRACE("hole vertex " + std::to_string(id));
            // Pinned vertices are given their position and not solved for, so exact equality is
            // right here, where the free ones need a tolerance.
            if (otherLoops == OtherLoops::pinned) {
                EXPECT_EQ(v->uv.u, 0.0);
                EXPECT_EQ(v->uv.v, 0.0);
                continue;
            }
            // These sums are the vertex's row of the Laplacian applied to u and v. They are zero
            // when the vertex lies at the weighted mean of its neighbours, so a neighbour left out
            // of the solve would show up here.
            double lu = 0.0, lv = 0.0;
            for (VertexNeighbourIterator it(v); !it.finished(); it.advance()) {
                Vertex* w = it.neighbour();
                const double weight = Mesh::edgeBetween(v, w)->weight;
                lu += weight * (v->uv.u - w->uv.u);
                lv += weight * (v->uv.v - w->uv.v);
            }
            EXPECT_NEAR(lu, 0.0, 1e-12);
            EXPECT_NEAR(lv, 0.0, 1e-12);
            // A hole left at (0, 0) would be about 0.71 from (0.5, 0.5) and fail this bound.
            EXPECT_LT(std::hypot(v->uv.u - 0.5, v->uv.v - 0.5), 0.45);
        }
        // Pinning puts the whole hole at one point, so a triangle with two corners on it has area
        // zero and would fail the orientation check below.
        if (otherLoops == OtherLoops::pinned) continue;
        for (const Face* f : mesh.faces) {
            const auto k = triangleCorners(f);
            const Vector2 a = k[0]->uv, b = k[1]->uv, c = k[2]->uv;
            // Twice the signed area: (0, 0), (1, 0), (0, 1) gives 1, and swapping the last two
            // gives -1. A folded triangle is therefore negative and a collapsed one zero.
            EXPECT_GT((b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u), 0.0) << "face " << f->id;
        }
    }
}

// Zeros of the dense matrix are not stored, so a matrix with its upper half zeroed reaches the
// solver with no entries there.
Eigen::SparseMatrix<double> sparse(const Eigen::MatrixXd& dense) { return dense.sparseView(); }

TEST(SparseCholesky, SolvesAllColumnsAndReportsWhatItCannotFactorise) {
    Eigen::MatrixXd spd(3, 3);
    // Each diagonal entry, 4, exceeds the sum of the sizes of the others in its row, at most 2,
    // which makes this symmetric matrix positive definite.
    spd << 4, -1, 0, -1, 4, -1, 0, -1, 4;
    Eigen::MatrixXd rhs(3, 2);
    rhs << 1, 0, 2, 1, 3, 5;
    for (CholeskyOrdering ordering :
         {CholeskyOrdering::automatic, CholeskyOrdering::amd, CholeskyOrdering::metis}) {
        const CholeskySolution s = solveCholesky(sparse(spd), rhs, ordering);
        ASSERT_EQ(s.failure, "");
        ASSERT_EQ(s.x.rows(), 3);
        ASSERT_EQ(s.x.cols(), 2);
        EXPECT_LT((spd * s.x - rhs).norm(), 1e-14);
    }
    // Only the lower triangle is read.
    Eigen::MatrixXd lower = spd.triangularView<Eigen::Lower>();
    // The residual is taken with the full matrix although only its lower half was passed in. It is
    // small only if the solver supplies the upper half by symmetry.
    EXPECT_LT((spd * solveCholesky(sparse(lower), rhs, CholeskyOrdering::amd).x - rhs).norm(), 1e-14);

    Eigen::MatrixXd indefinite(2, 2);
    // The first pivot is 1 and the second 1 - 2 * 2 = -3. Which column comes second depends on the
    // ordering, so the check below accepts either.
    indefinite << 1, 2, 2, 1;
    const CholeskySolution s =
        solveCholesky(sparse(indefinite), Eigen::MatrixXd::Ones(2, 2), CholeskyOrdering::amd);
    EXPECT_EQ(s.failure, "the matrix is not positive definite");
    EXPECT_TRUE(s.failedColumn == 0 || s.failedColumn == 1) << s.failedColumn;
    // A failed factorisation leaves no partial solution that a caller could take for a result.
    EXPECT_EQ(s.x.size(), 0);

    Eigen::MatrixXd notANumber = spd;
    // A NaN gets a message of its own, so that bad input is not reported as a matrix that is
    // merely not positive definite.
    notANumber(1, 1) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(solveCholesky(sparse(notANumber), rhs, CholeskyOrdering::amd).failure,
              "the matrix has entries that are not finite numbers");

    // A system without unknowns, as when no vertex is left to solve for, is a success with an
    // empty solution.
    const CholeskySolution empty =
        solveCholesky(Eigen::SparseMatrix<double>(0, 0), Eigen::MatrixXd(0, 2), CholeskyOrdering::automatic);
    EXPECT_EQ(empty.failure, "");
    EXPECT_EQ(empty.x.size(), 0);
}

// The steps a timing caller hears: only those that succeeded, in order.
TEST(SparseCholesky, ReportsEachStepThatSucceeded) {
    Eigen::MatrixXd spd(2, 2), indefinite(2, 2), notANumber(2, 2);
    spd << 2, -1, -1, 2;
    indefinite << 1, 2, 2, 1;
    notANumber << 2, 0, 0, std::numeric_limits<double>::infinity();
    // The analysis looks only at where the entries are, so the indefinite matrix passes it and
    // fails in the factorisation. The infinite entry is found before the analysis, and no step is
    // heard.
    const struct {
        Eigen::MatrixXd a;
        std::vector<std::string> steps;
    } cases[] = {
        {spd, {"analysis", "factorisation"}},
        {indefinite, {"analysis"}},
        {notANumber, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> heard;
        // The solution is ignored here; the callback copies each step's name into heard, which is
        // new for each case so that steps do not carry over.
        solveCholesky(sparse(c.a), Eigen::MatrixXd::Ones(2, 2), CholeskyOrdering::amd,
                      [&heard](const char* step) { heard.emplace_back(step); });
        EXPECT_EQ(heard, c.steps) << c.a;
    }
}

}  // namespace
}  // namespace diskmap::companion::test
