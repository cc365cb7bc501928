/*
 * Checks the uv export of diskmap-tools from two sides. The command-line tests write a mesh text
 * into a temporary folder, run the executable on it and compare the exit status, the messages and
 * the files left behind. The text tests read a mesh in process, set the uv of its vertices by hand
 * and compare the bytes objText gives with a golden text, then with what prepareObjText and
 * appendTextureLines give in two steps. MappedSpec faces count vertices from 1, so their numbers
 * go into mesh and OBJ text unchanged.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <set>
#include <sstream>

#include "companion/formats/export_obj.h"
#include "companion_test_support.h"
#include "meshio/reader.h"
#include "tests/support/awkward_meshes.h"

namespace diskmap::companion::test {
namespace {

// Position and uv of one vertex. The vertex number is parsed but dropped, so two files are
// compared by the order of their lines.
struct VertexLine {
    double x, y, z, u, v;
};

// The Vertex lines of a mesh file with their uv entries.
std::vector<VertexLine> vertexLines(const std::string& meshText) {
    std::vector<VertexLine> result;
    std::istringstream in(meshText);
    std::string line;
    while (std::getline(in, line)) {
        VertexLine l{};
        int id = 0;
        // sscanf returns the number of conversions made, so 6 means the vertex number, three
        // coordinates and both uv values were read. A Vertex line without a uv entry stops at 4
        // and is left out, which the caller sees as a smaller count.
        if (std::sscanf(line.c_str(), "Vertex %d %lf %lf %lf {uv=(%lf %lf)}", &id, &l.x, &l.y, &l.z, &l.u,
                        &l.v) == 6)
            result.push_back(l);
    }
    return result;
}

TEST(Export, ReimportGivesBackPositionsAndUv) {
    TempDir dir;
    const MappedSpec disk = similarityDisk(3);
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(disk));
    RunResult r = runTool(dir, "export '" + pathIn(dir, "disk.m") + "' '" + pathIn(dir, "disk.obj") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    r = runTool(dir, "import '" + pathIn(dir, "disk.obj") + "' '" + pathIn(dir, "back.m") + "'");
    ASSERT_EQ(r.status, 0) << r.err;

    const std::vector<VertexLine> before = vertexLines(readFile(pathIn(dir, "disk.m")));
    const std::vector<VertexLine> after = vertexLines(readFile(pathIn(dir, "back.m")));
    // The known size has to be checked before the two lists are compared with each other: if
    // nothing had matched, both would be empty and the loop below would pass without one
    // comparison.
    ASSERT_EQ(before.size(), disk.points.size());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_NEAR(after[i].x, before[i].x, 1e-6);
        EXPECT_NEAR(after[i].y, before[i].y, 1e-6);
        EXPECT_NEAR(after[i].z, before[i].z, 1e-6);
        EXPECT_NEAR(after[i].u, before[i].u, 1e-6);
        EXPECT_NEAR(after[i].v, before[i].v, 1e-6);
    }
    // Faces come back with the same corners in the same order.
    const std::string back = readFile(pathIn(dir, "back.m"));
    // The newline ends the match right after the third corner, so a fourth corner, or 31 where 3
    // is expected, does not pass.
    EXPECT_NE(back.find("Face 1 " + std::to_string(disk.faces[0][0]) + " " +
                        std::to_string(disk.faces[0][1]) + " " + std::to_string(disk.faces[0][2]) + "\n"),
              std::string::npos);
}

TEST(Export, FlatWritesThePlanarMeshAndTextureWritesMaterialAndPicture) {
    TempDir dir;
    MappedSpec meshSpec;
    // The heights 1, 1 and 3 differ from 0, so a flat export that kept the positions would fail:
    // each v line must hold the vertex's uv and then 0.
    meshSpec.points = {{0, 0, 1}, {2, 0, 1}, {0, 2, 3}};
    meshSpec.uvs = {{0.25, 0.5}, {0.75, 0.5}, {0.5, 1}};
    meshSpec.faces = {{1, 2, 3}};
    writeFile(pathIn(dir, "t.m"), mappedMeshText(meshSpec));
    const RunResult r =
        runTool(dir, "export --flat --texture '" + pathIn(dir, "t.m") + "' '" + pathIn(dir, "t.obj") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(pathIn(dir, "t.obj")),
              "# uv map written by diskmap-tools export\nmtllib t.mtl\n"
              "v 0.25 0.5 0\nv 0.75 0.5 0\nv 0.5 1 0\n"
              "vt 0.25 0.5\nvt 0.75 0.5\nvt 0.5 1\n"
              "usemtl checker\nf 1/1 2/2 3/3\n");
    // Both side files take their names from the output: t.obj gives t.mtl, and the material names
    // t-checker.png without a folder.
    EXPECT_NE(readFile(pathIn(dir, "t.mtl")).find("map_Kd t-checker.png\n"), std::string::npos);
    int w = 0, h = 0;
    readPng(pathIn(dir, "t-checker.png"), w, h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
}

// export, report and draw refuse the same bad inputs in the same way.
// export --texture makes its material file and picture beside the OBJ; an
// OBJ that goes to a descriptor, or to a named pipe, has no folder of its
// own for them (/dev/stdout.mtl would be made under /dev), so the run is
// refused before anything is written. The links stand in for /dev/stdout
// and are made in the test's own folder; so is the pipe, with a reader.
TEST(Export, TextureBesideADescriptorOrPipeIsRefused) {
    TempDir dir;
    writeFile(pathIn(dir, "t.m"), mappedMeshText(similarityDisk(1)));
    ASSERT_EQ(::symlink("/dev/stdout", pathIn(dir, "stdout").c_str()), 0);
    ASSERT_EQ(::symlink("/proc/self/fd/1", pathIn(dir, "fd.obj").c_str()), 0);
    ASSERT_EQ(::mkfifo(pathIn(dir, "pipe.obj").c_str(), 0600), 0);
    // O_NONBLOCK lets this open return although no writer exists yet. With a reader in place, a
    // tool that did open the pipe for writing would not hang the test, and O_CLOEXEC keeps the
    // descriptor out of the tool's process.
    const int reader = ::open(pathIn(dir, "pipe.obj").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The folder must hold exactly these names after each run, so a stray .mtl or .png beside any
    // of the three outputs fails the test.
    const std::set<std::string> before = {"t.m", "stdout", "fd.obj", "pipe.obj"};
    for (const char* out : {"stdout", "fd.obj", "pipe.obj"}) {
        SCOPED_TRACE(out);
        const RunResult r = runTool(dir, "export --texture " + quoted(dir, "t.m") + " " + quoted(dir, out));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "diskmap-tools: " + pathIn(dir, out) +
                             ": --texture makes the material file and the picture beside the OBJ file, which "
                             "must then be a file, not a descriptor, device or pipe\n");
        EXPECT_EQ(r.out, "");
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.insert(entry.path().filename());
        EXPECT_EQ(names, before);
    }
    char byte;
    // With no writer left, read gives 0 on an empty pipe. It would give 1 if a run had put a byte
    // into the pipe, since the open reader keeps such bytes.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
}

TEST(MappedInput, BadInputIsOneLineExitOneAndNoOutput) {
    MappedSpec noUv = similarityDisk(1);
    // Shortening the uv list leaves the points alone, so the mesh text has seven Vertex lines of
    // which the last four lack a uv entry.
    noUv.uvs.resize(3);  // vertices 4 to 7 have none
    struct Case {
        const char* file;
        std::string content;  // not written when empty
        const char* message;
    };
    const std::vector<Case> cases = {
        {"missing.m", "", "cannot open"},
        {"nouv.m", mappedMeshText(noUv), "4 of 7 vertices have no uv=(u v) entry (vertex 4, 5, 6, 7)"},
        {"binary.m", std::string("\x89PNG\r\n\x1a\n", 8), "no faces"},
        {"nan.m",
         "Vertex 1 0 0 0 {uv=(0 0)}\nVertex 2 1 0 0 {uv=(nan 0)}\nVertex 3 0 1 0 {uv=(0 1)}\nFace 1 1 2 3\n",
         "nan.m: vertex 2: uv=(nan 0) is not two finite numbers"},
        {"nancorner.m",
         "Vertex 1 0 0 0 {uv=(0 0)}\nVertex 2 1 0 0 {uv=(1 0)}\nVertex 3 0 1 0 {uv=(0 1)}\nFace 1 1 2 3\n"
         "Corner 2 1 {uv=(nan 0)}\n",
         "nancorner.m: corner of vertex 2 in face 1: uv=(nan 0) is not two finite numbers"},
        {"partial.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nf 1/1 2/2 3\n",
         "partial.obj: no uv map: not every face corner names a texture coordinate (vt)"},
    };
    // An empty output name marks a command that prints its result instead of writing a file;
    // report then gets the input alone.
    const std::vector<std::pair<std::string, std::string>> commands = {
        {"export", "out.obj"}, {"report", ""}, {"draw", "out.png"}};
    for (const Case& c : cases)
        for (const auto& [command, output] : commands) {
            SCOPED_TRACE(command + " " + c.file);
            // A new folder for each pair of case and command, so that no file from an earlier run
            // can satisfy or upset the checks.
            TempDir dir;
            if (!c.content.empty()) writeFile(pathIn(dir, c.file), c.content);
            const std::string out = output.empty() ? "" : " '" + pathIn(dir, output) + "'";
            const RunResult r = runTool(dir, command + " '" + pathIn(dir, c.file) + "'" + out);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
            if (!output.empty()) {
                EXPECT_FALSE(fileExists(pathIn(dir, output)));
            }
        }
}

// Reads text into mesh and demands that the reader had nothing to say about it. The function
// returns void because ASSERT macros need that; a failed one leaves this helper, not the calling
// test.
void readText(Mesh& mesh, const std::string& text) {
    std::istringstream in(text);
    std::ostringstream messages;
    ASSERT_TRUE(readMesh(mesh, in, "t.m", messages));
    ASSERT_EQ(messages.str(), "");
}

// A quad beside a triangle, with uv that take the shortest forms of doubles
// to their longest, and the options of export and map.
TEST(ObjText, GoldenText) {
    Mesh mesh;
    readText(mesh,
             "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0.1 1 0\nVertex 5 2 0.5 -3\n"
             "Face 1 1 2 3 4\nFace 2 2 5 3\n");
    // One uv for each of the five vertices. The text must keep the sign of -0.0, and must use the
    // fewest digits that read back to the same double: 4.9e-324 is the smallest positive double
    // and comes out as 5e-324.
    const std::vector<Vector2> uvs = {{-0.0, 0.1},
                                      {1e300, 1e-300},
                                      {std::numeric_limits<double>::quiet_NaN(), -2.2250738585072014e-308},
                                      {0.5, 1.0 / 3},
                                      {-1, 4.9e-324}};
    auto uv = uvs.begin();
    for (Vertex* vertex : mesh.vertices) vertex->uv = *uv++;
    ObjOptions options;
    options.materialFile = "t.mtl";
    const std::string vt =
        "vt -0 0.1\nvt 1e+300 1e-300\nvt nan -2.2250738585072014e-308\nvt 0.5 0.3333333333333333\n"
        "vt -1 5e-324\n";
    // The input 0.1 appears as 0.10000000149011612 because the position was held in single
    // precision and is printed as a double.
    EXPECT_EQ(objText(mesh, options),
              "# uv map written by diskmap-tools export\nmtllib t.mtl\n"
              "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0.10000000149011612 1 0\nv 2 0.5 -3\n" +
                  vt + "usemtl checker\nf 1/1 2/2 3/3 4/4\nf 2/2 5/5 3/3\n");
    // Resetting the options clears materialFile, so the second text has neither an mtllib nor a
    // usemtl line.
    options = {};
    options.writerCornerOrder = true;
    EXPECT_EQ(objText(mesh, options),
              "# uv map written by diskmap-tools export\n"
              "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0.10000000149011612 1 0\nv 2 0.5 -3\n" +
                  vt + "f 4/4 1/1 2/2 3/3\nf 3/3 2/2 5/5\n");  // from the last listed corner
}

// prepareObjText made before the uv are set, filled by appendTextureLines
// with them, gives what objText then gives, for every option but flat.
TEST(PrepareObjText, FilledWithTheUvGivesObjTextBytes) {
    // NaN never equals itself, so this test compares text and not numbers.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Vector2> awkward = {
        {-0.0, 1e-300}, {1e300, nan}, {-nan, std::numeric_limits<double>::infinity()}, {1.0 / 3, -1e-5}};
    const std::vector<std::pair<std::string, std::string>> meshes = {
        {"quad and triangle",
         "Vertex 1 0 0 0 {uv=(1 2)}\nVertex 2 1 0 0\nVertex 3 1 1 0\nVertex 4 0 1 0\nVertex 5 2 0.5 0\n"
         "Face 1 1 2 3 4 {quad}\nFace 2 2 5 3\nEdge 2 5 {sharp}\nCorner 5 2 {c}\n"},
        {"grid", diskmap::test::gridMeshText(30)},
    };
    for (const auto& [name, text] : meshes) {
        Mesh mesh;
        readText(mesh, text);
        for (const bool material : {false, true})
            for (const bool writerOrder : {false, true}) {
                SCOPED_TRACE(name + (material ? ", material" : "") + (writerOrder ? ", writer order" : ""));
                ObjOptions options;
                if (material) options.materialFile = "m.mtl";
                options.writerCornerOrder = writerOrder;
                // Clears the uv the mesh text or the previous round left behind. The prepared text
                // therefore cannot contain the right values by accident.
                for (Vertex* vertex : mesh.vertices) vertex->uv = {};
                const PendingText pending = prepareObjText(mesh, options);
                ASSERT_EQ(pending.holes.size(), 1u);

                std::vector<Vector2> uvs;
                for (Vertex* vertex : mesh.vertices) {
                    // uvs.size() is the index of the current vertex until the push below, so the
                    // four values repeat: the fifth vertex gets the first again.
                    vertex->uv = awkward[uvs.size() % awkward.size()];
                    uvs.push_back(vertex->uv);
                }
                // Starting from a string with content shows that appendFilled adds to its target
                // and does not replace it. The filler ignores the hole number, as there is one
                // hole, the vt lines.
                std::string filled = "# first line\n";
                appendFilled(filled, pending,
                             [&uvs](std::string& out, std::size_t) { appendTextureLines(out, uvs); });
                EXPECT_EQ(filled, "# first line\n" + objText(mesh, options));
            }
    }
}

}  // namespace
}  // namespace diskmap::companion::test
