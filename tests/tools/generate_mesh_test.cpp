// Runs diskmap-generate (found through DISKMAP_GENERATE) into a temporary
// folder and checks the files it writes with a small parser of their own,
// independent of the project's reader.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_process.h"

namespace diskmap {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::readFile;
using test::runProcess;
using test::TempDir;

struct Point {
    double x = 0;
    double y = 0;
    double z = 0;
};

// The id, corners and text of one face share an index in faceIds, faces and faceLines, in file
// order. vertices is sorted by id instead, so the order of the Vertex lines survives only in
// vertexLines.
struct GeneratedFile {
    std::string bytes;
    std::vector<std::string> vertexLines;
    std::vector<std::string> faceLines;
    std::map<long long, Point> vertices;
    std::vector<long long> faceIds;
    std::vector<std::vector<long long>> faces;  // vertex ids, as listed
    bool vertexAfterFace = false;
};

GeneratedFile parse(const fs::path& path) {
    GeneratedFile file;
    file.bytes = readFile(path);
    std::istringstream lines(file.bytes);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string keyword;
        long long id = 0;
        fields >> keyword >> id;
        if (keyword == "Vertex") {
            Point p;
            fields >> p.x >> p.y >> p.z;
            // A repeated id is reported and the first point kept; parsing goes on, so one run
            // shows further faults too.
            EXPECT_TRUE(file.vertices.emplace(id, p).second) << "vertex id " << id << " twice";
            file.vertexLines.push_back(line);
            // Once set this stays set: a single Vertex line after the first Face line is enough.
            file.vertexAfterFace = file.vertexAfterFace || !file.faceLines.empty();
        } else {
            // Any other keyword, a blank line included, fails the test here but is still recorded
            // as a face.
            EXPECT_EQ(keyword, "Face") << line;
            std::vector<long long> corners;
            // Takes as many corners as the line has; analyse later rejects a count other than
            // three.
            for (long long v; fields >> v;) corners.push_back(v);
            file.faceIds.push_back(id);
            file.faces.push_back(corners);
            file.faceLines.push_back(line);
        }
    }
    return file;
}

// What the connectivity of a file amounts to, with the faults found.
struct Topology {
    std::vector<std::string> faults;
    std::vector<std::vector<long long>> loops;  // boundary vertex ids in walking order
    long long euler = 0;
};

// Twice the signed area of the triangle projected on the xy plane, positive when a, b, c turn
// counter-clockwise seen from +z. For (0,0), (1,0), (0,1) it is 1; with two corners swapped it is
// -1.
double ccwArea(const Point& a, const Point& b, const Point& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Builds a table of directed halfedges from the valid faces, then derives everything else from it:
// halfedges without an opposite form the boundary, turning around each vertex checks its fan, and
// following the boundary gives the loops. Faults are collected, not thrown, so that the caller can
// report them together.
Topology analyse(const GeneratedFile& file) {
    Topology topology;
    auto fault = [&](std::string what) {
        // The cap keeps the report of a badly broken mesh short; it hides no failure, because one
        // entry is enough to fail the test.
        if (topology.faults.size() < 10) topology.faults.push_back(std::move(what));
    };
    std::map<std::pair<long long, long long>, long long> third;  // halfedge a->b to the face's third corner
    std::map<long long, int> outDegree;
    for (std::size_t f = 0; f < file.faces.size(); ++f) {
        const std::vector<long long>& c = file.faces[f];
        const std::string face = "face " + std::to_string(file.faceIds[f]);
        if (c.size() != 3) {
            fault(face + " has " + std::to_string(c.size()) + " corners");
            // A face skipped here or below adds no halfedges, so its neighbours appear to have a
            // boundary there.
            continue;
        }
        bool defined = true;
        for (long long v : c) defined = defined && file.vertices.count(v) == 1;
        if (!defined) {
            fault(face + " names an undefined vertex");
            continue;
        }
        // Written as a negated comparison so that a NaN area is caught along with zero and
        // negative ones.
        if (!(ccwArea(file.vertices.at(c[0]), file.vertices.at(c[1]), file.vertices.at(c[2])) > 0.0))
            fault(face + " is not counter-clockwise seen from +z");
        // Face 1 2 3 stores 1->2 with 3, 2->3 with 1 and 3->1 with 2. Neighbours of the same
        // orientation run along their common edge in opposite directions, so a repeated key means
        // a flipped face or an edge with too many faces.
        for (int k = 0; k < 3; ++k) {
            if (!third.emplace(std::pair{c[k], c[(k + 1) % 3]}, c[(k + 2) % 3]).second)
                fault(face + ": halfedge " + std::to_string(c[k]) + "->" + std::to_string(c[(k + 1) % 3]) +
                      " in two faces");
            ++outDegree[c[k]];
        }
    }

    std::map<long long, long long> boundaryNext;  // boundary halfedge a->b, by a
    for (const auto& [h, c] : third) {
        // An interior edge has both directions in the table; a halfedge whose reverse is absent
        // lies on the boundary.
        if (third.count({h.second, h.first}) == 1) continue;
        // The key is the start vertex, so a vertex can have one outgoing boundary halfedge; a
        // second one means that the mesh touches itself there.
        if (!boundaryNext.emplace(h.first, h.second).second)
            fault("vertex " + std::to_string(h.first) + " is where two boundary chains touch");
    }
    for (const auto& [id, p] : file.vertices)
        if (outDegree.count(id) == 0) fault("vertex " + std::to_string(id) + " is used by no face");

    // Turning counter-clockwise around a vertex must reach every face on it.
    for (const auto& [a, degree] : outDegree) {
        const auto b = boundaryNext.find(a);
        // A boundary vertex must start at its outgoing boundary halfedge, which has no face on its
        // clockwise side; from elsewhere the turn would miss faces. An interior vertex may start
        // anywhere, and lower_bound finds its first halfedge.
        const std::pair<long long, long long> start = b != boundaryNext.end()
                                                          ? std::pair{b->first, b->second}
                                                          : third.lower_bound({a, LLONG_MIN})->first;
        int reached = 0;
        for (std::pair<long long, long long> h = start;;) {
            ++reached;
            // The third corner of the current face is the end of the next halfedge out of a. With
            // faces 1 2 3 and 1 3 4, vertex 1 goes from 1->2 to 1->3 to 1->4, which no face has,
            // so two faces are reached, matching its degree of 2.
            h = {a, third.at(h)};
            if (h == start || third.count(h) == 0) break;
        }
        if (reached != degree)
            fault("the faces around vertex " + std::to_string(a) + " form more than one fan");
    }

    std::set<long long> walked;
    for (const auto& [startVertex, unused] : boundaryNext) {
        if (walked.count(startVertex) == 1) continue;
        std::vector<long long> loop;
        // insert both marks the vertex and ends the walk when it comes back to one already seen.
        for (long long v = startVertex; walked.insert(v).second; v = boundaryNext.at(v)) loop.push_back(v);
        topology.loops.push_back(loop);
    }
    const long long halfedges = static_cast<long long>(third.size());
    // Interior edges have two halfedges and boundary edges one, so adding the boundary count makes
    // each edge count twice. A square of two triangles has (6 + 4) / 2 = 5 edges and an Euler
    // number of 4 - 5 + 2 = 1.
    const long long edges = (halfedges + static_cast<long long>(boundaryNext.size())) / 2;
    topology.euler =
        static_cast<long long>(outDegree.size()) - edges + static_cast<long long>(file.faces.size());
    return topology;
}

// Words of a command line written with single spaces.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

class GenerateMeshTest : public ::testing::Test {
protected:
    void SetUp() override { generator = test::generatorExecutable(); }

    ProcessResult run(std::vector<std::string> arguments) {
        return runProcess(generator, "diskmap-generate", arguments);
    }

    // Generates into name with the options and parses the result.
    GeneratedFile generate(const std::string& options, const std::string& name = "mesh.m") {
        std::vector<std::string> arguments = words(options);
        arguments.push_back((folder / name).string());
        const ProcessResult result = run(arguments);
        // A fatal assertion cannot be used in a function that returns a value. After a failed run
        // parse therefore still goes ahead, and a file that was not written gives an empty result.
        EXPECT_EQ(result.exitStatus, 0) << options << "\n" << result.err;
        return parse(folder / name);
    }

    std::string generator;
    TempDir folder;
};

// requested, holes and stride repeat what args says and must be kept in step with it; the tests
// compare against these fields and do not read args. stride is 1 where args gives none.
struct ShapeCase {
    const char* name;
    const char* args;
    long long requested;
    int holes;
    long long stride;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.args; }

class GeneratedShape : public GenerateMeshTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(GeneratedShape, IsAnOrientedManifoldDiskWithTheRequestedHoles) {
    const ShapeCase& c = GetParam();
    const GeneratedFile file = generate(c.args);
    ASSERT_FALSE(file.vertices.empty());
    EXPECT_FALSE(file.vertexAfterFace) << "every Vertex line must come before the Face lines";

    const Topology topology = analyse(file);
    for (const std::string& fault : topology.faults) ADD_FAILURE() << fault;
    // One loop for the outer boundary and one for each hole. The Euler number of a disk is 1 and
    // each hole takes one away, so three holes mean four loops and -2.
    EXPECT_EQ(topology.loops.size(), static_cast<std::size_t>(1 + c.holes));
    EXPECT_EQ(topology.euler, 1 - c.holes);

    std::vector<long long> vertexIds;
    for (const auto& [id, p] : file.vertices) vertexIds.push_back(id);
    std::vector<long long> faceIds = file.faceIds;
    std::sort(faceIds.begin(), faceIds.end());
    // Sorted, the ids must be 1, 1 + stride, 1 + 2 * stride and so on, which rules out gaps and
    // repeats: stride 7 gives 1, 8, 15. The map already sorts the vertex ids; face ids come in
    // file order, which shuffling changes.
    for (const std::vector<long long>* ids : {&vertexIds, &faceIds})
        for (std::size_t i = 0; i < ids->size(); ++i)
            ASSERT_EQ((*ids)[i], 1 + static_cast<long long>(i) * c.stride);

    // The vertex count is checked only without holes. For 2000 requested the slack is sqrt(6000) +
    // 6, about 83.5, so 1917 to 2083 vertices pass.
    if (c.holes == 0) {
        const double slack = std::sqrt(3.0 * static_cast<double>(c.requested)) + 6.0;
        EXPECT_LE(std::abs(static_cast<double>(file.vertices.size()) - static_cast<double>(c.requested)),
                  slack);
    }
}

// The name of a case becomes the end of its test's name, so it must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratedShape,
    ::testing::Values(
        ShapeCase{"Default", "--vertices 2000", 2000, 0, 1}, ShapeCase{"Smallest", "--vertices 1", 1, 0, 1},
        ShapeCase{"MostJitter", "--vertices 5000 --seed 3 --jitter 0.3", 5000, 0, 1},
        ShapeCase{"NoJitterFlat", "--vertices 300 --jitter 0 --flat", 300, 0, 1},
        ShapeCase{"OneHole", "--vertices 3000 --seed 5 --holes 1", 3000, 1, 1},
        ShapeCase{"ThreeHolesShuffled", "--vertices 4000 --seed 9 --holes 3 --shuffle", 4000, 3, 1},
        ShapeCase{"ManyHolesMostJitter", "--vertices 20000 --seed 2 --holes 12 --jitter 0.3", 20000, 12, 1},
        ShapeCase{"FlatHolesStride", "--vertices 3000 --flat --holes 2 --ids-stride 7", 3000, 2, 7},
        ShapeCase{"IrregularMostJitter", "--vertices 20000 --seed 4 --irregular --jitter 0.3", 20000, 0, 1},
        ShapeCase{"IrregularHolesShuffled", "--vertices 8000 --irregular --holes 3 --shuffle", 8000, 3, 1}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST_F(GenerateMeshTest, SameSeedSameBytesOtherSeedOtherBytes) {
    const std::string args = "--vertices 1500 --holes 2 --shuffle --seed 11";
    const GeneratedFile first = generate(args, "first.m");
    const GeneratedFile again = generate(args, "again.m");
    const GeneratedFile other = generate("--vertices 1500 --holes 2 --shuffle --seed 12", "other.m");
    // Comparing inside EXPECT_TRUE keeps two whole files out of the failure message. The equal
    // runs differ in the output name, which must therefore not affect the content.
    EXPECT_TRUE(first.bytes == again.bytes);
    EXPECT_FALSE(first.bytes == other.bytes);
}

TEST_F(GenerateMeshTest, ShuffleReordersTheSameLines) {
    const GeneratedFile plain = generate("--vertices 1500 --holes 1 --seed 4 --ids-stride 3", "plain.m");
    const GeneratedFile shuffled =
        generate("--vertices 1500 --holes 1 --seed 4 --ids-stride 3 --shuffle", "shuffled.m");
    EXPECT_FALSE(shuffled.vertexAfterFace);
    // The pairs hold copies, so sorting leaves the parsed files as they were. Unsorted the lists
    // must differ and sorted they must match, so every line keeps its id together with its
    // coordinates or corners.
    for (auto lines : {std::pair{plain.vertexLines, shuffled.vertexLines},
                       std::pair{plain.faceLines, shuffled.faceLines}}) {
        EXPECT_NE(lines.first, lines.second) << "the order did not change";
        std::sort(lines.first.begin(), lines.first.end());
        std::sort(lines.second.begin(), lines.second.end());
        EXPECT_EQ(lines.first, lines.second);
    }
}

// Angle of p in [0, 2 pi).
double angleOf(const Point& p) {
    const double a = std::atan2(p.y, p.x);
    // atan2 gives values down to -pi; the point (0, -1) comes as -pi/2 and leaves as 3 pi/2.
    return a < 0 ? a + 2 * std::numbers::pi : a;
}

TEST_F(GenerateMeshTest, FlatBoundaryIsEvenlySpacedOnTheUnitCircleFromAngleZero) {
    const GeneratedFile file = generate("--vertices 5000 --flat --seed 8");
    const Topology topology = analyse(file);
    ASSERT_EQ(topology.loops.size(), 1u);
    const std::vector<long long>& loop = topology.loops.front();
    const double step = 2 * std::numbers::pi / static_cast<double>(loop.size());
    bool atZero = false;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Point& p = file.vertices.at(loop[i]);
        const Point& next = file.vertices.at(loop[(i + 1) % loop.size()]);
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-7) << "vertex " << loop[i];
        // remainder brings the difference into [-pi, pi], so the step across angle 0 looks like
        // the others: from 350 to 0 degrees it turns -350 into 10. The sign matters too, as a loop
        // walked clockwise would give negative turns.
        const double turn = std::remainder(angleOf(next) - angleOf(p), 2 * std::numbers::pi);
        EXPECT_NEAR(turn, step, 1e-7) << "from vertex " << loop[i];
        atZero = atZero || (std::abs(p.x - 1.0) < 1e-9 && std::abs(p.y) < 1e-9);
    }
    EXPECT_TRUE(atZero) << "no boundary vertex at angle 0";
    for (const auto& [id, p] : file.vertices) ASSERT_EQ(p.z, 0.0) << "vertex " << id;
}

// Fewer vertices of six triangles, the valence of the regular strips.
TEST_F(GenerateMeshTest, IrregularTrianglesVaryTheValences) {
    // Gives the share of vertices with exactly six faces, counted by how often each id occurs as a
    // corner. Boundary vertices are in the total as well.
    const auto sixShare = [](const GeneratedFile& file) {
        std::map<long long, int> faces;
        for (const std::vector<long long>& c : file.faces)
            for (long long id : c) ++faces[id];
        int six = 0;
        for (const auto& [id, count] : faces) six += count == 6 ? 1 : 0;
        return static_cast<double>(six) / static_cast<double>(faces.size());
    };
    const double regular = sixShare(generate("--vertices 10000 --seed 5", "regular.m"));
    const double irregular = sixShare(generate("--vertices 10000 --seed 5 --irregular", "irregular.m"));
    // The margin is absolute: if 0.9 of the regular mesh's vertices have six faces, the irregular
    // one must stay below 0.8. Size and seed are the same in both runs, so only the option
    // differs.
    EXPECT_LT(irregular, regular - 0.1) << regular << " against " << irregular;
}

TEST_F(GenerateMeshTest, DefaultMeshIsBumpyAndHasObtuseCorners) {
    const GeneratedFile file = generate("--vertices 2000");
    double lowest = 0;
    double highest = 0;
    for (const auto& [id, p] : file.vertices) {
        lowest = std::min(lowest, p.z);
        highest = std::max(highest, p.z);
    }
    EXPECT_GT(highest - lowest, 0.1);

    int obtuse = 0;
    for (const std::vector<long long>& c : file.faces)
        for (int k = 0; k < 3; ++k) {
            const Point& a = file.vertices.at(c[k]);
            const Point& b = file.vertices.at(c[(k + 1) % 3]);
            const Point& d = file.vertices.at(c[(k + 2) % 3]);
            // Dot product of the two edges leaving corner a, in all three dimensions; it is
            // negative exactly when the angle there exceeds 90 degrees.
            const double dot =
                (b.x - a.x) * (d.x - a.x) + (b.y - a.y) * (d.y - a.y) + (b.z - a.z) * (d.z - a.z);
            if (dot < 0) ++obtuse;
        }
    // A triangle has at most one obtuse corner, so this counts faces: more than one in twenty must
    // have one, over 200 of 4000.
    EXPECT_GT(obtuse, static_cast<int>(file.faces.size()) / 20);
}

TEST_F(GenerateMeshTest, WrongCommandLinePrintsUsageAndExits2) {
    const std::string out = (folder / "out.m").string();
    // Several cases sit just beyond an accepted value, such as jitter 0.31 next to the 0.3 used
    // above. Others fail only in combination: five holes are too many for 100 vertices, although
    // larger meshes above take twelve.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {out},
        {"--vertices", "100"},
        {"--vertices", out},
        {"--vertices", "0", out},
        {"--vertices", "12abc", out},
        {"--vertices", "60000000", out},
        {"--vertices", "100", "--seed", "-1", out},
        {"--vertices", "100", "--jitter", "0.31", out},
        {"--vertices", "100", "--jitter", "-0.1", out},
        {"--vertices", "100", "--holes", "-1", out},
        {"--vertices", "100", "--ids-stride", "0", out},
        {"--vertices", "100", "--frobnicate", out},
        {"--vertices", "100", out, "second.m"},
        {"--vertices", "100", "--holes", "5", out},
        {"--vertices", "30000", "--ids-stride", "100000", out},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string line;
        for (const std::string& a : arguments) line += a + " ";
        SCOPED_TRACE(line);
        const ProcessResult result = run(arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.err.find("usage: diskmap-generate --vertices N"), std::string::npos) << result.err;
        // The arguments must be rejected before the output is opened. The cases share one path, so
        // a file left by one would make the following ones fail as well.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(GenerateMeshTest, HelpPrintsUsageOnStandardOutputAndExits0) {
    const std::string out = (folder / "out.m").string();
    // The last case is a complete command line with --help added: help must win, and no mesh may
    // be written.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"--vertices", "100", "--help", out}}) {
        SCOPED_TRACE(arguments.front());
        const ProcessResult result = run(arguments);
        EXPECT_EQ(result.exitStatus, 0);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // output begins with the usage text.
        EXPECT_EQ(result.out.rfind("usage: diskmap-generate --vertices N", 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(GenerateMeshTest, UnwritableOutputExits1) {
    // The parent folder does not exist, so the output cannot be opened. Status 1 sets this apart
    // from the 2 of a wrong command line.
    const ProcessResult missing = run({"--vertices", "100", (folder / "missing" / "out.m").string()});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("missing/out.m"), std::string::npos) << missing.err;

    const fs::path full = folder / "full";
    // Making a device node usually needs root; elsewhere the test is skipped here, after the check
    // above has run.
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a full device here";
    // A full device opens normally and fails only when bytes are written to it, so this run covers
    // a failure that the missing folder cannot produce.
    const ProcessResult written = run({"--vertices", "100", full.string()});
    EXPECT_EQ(written.exitStatus, 1);
    EXPECT_NE(written.err.find("cannot write"), std::string::npos) << written.err;
}

}  // namespace
}  // namespace diskmap
