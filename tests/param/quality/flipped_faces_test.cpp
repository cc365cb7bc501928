// countFlippedFaces against the quality report's count, on every mesh the
// tests have: the orientation decided by the longest loop either way round,
// by the faces' total when the loop encloses nothing, and the harmonic map;
// the count from a survey of the mesh and its uv alone the same.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <list>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/face_ring.h"
#include "mesh/navigation.h"
#include "meshio/reader.h"
#include "param/boundary_loops.h"
#include "param/harmonic_parameterizer.h"
#include "param/quality/flipped_faces.h"
#include "param/quality/quality_report.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/awkward_meshes.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_process.h"

namespace diskmap {
namespace {

// The count from the mesh's survey and its vertices' uv, as a caller counts
// once the mesh is gone.
std::size_t countBySurvey(const Mesh& mesh) {
    std::vector<Vector2> uv;
    for (const Vertex* v : mesh.vertices) uv.push_back(v->uv);
    return countFlippedFaces(surveyFlips(mesh), uv);
}

// The count of every overload, the one given the longest loop of
// BoundaryLoops, and the report's.
void expectCountsAgree(Mesh& mesh, const std::string& what) {
    SCOPED_TRACE(what);
    const BoundaryLoops loops(&mesh);
    const std::list<Halfedge*> noLoop;
    const std::size_t byLoop =
        countFlippedFaces(mesh, loops.loops.empty() ? noLoop : loops.loops.front()->halfedges);
    const std::size_t alone = countFlippedFaces(mesh);
    const std::size_t reported = measureQuality(mesh).flippedFaces;
    EXPECT_EQ(alone, reported);
    EXPECT_EQ(byLoop, reported);
    EXPECT_EQ(countBySurvey(mesh), reported);
}

// The meshes of more vertices are not mapped: their conjugate gradient is
// slow, and the maps of the smaller ones already cover the harmonic case.
constexpr std::size_t kMappedVerticesAtMost = 50000;

// Counts under uv that are not a map (random, its mirror image, the longest
// loop then moved onto one point) and under the harmonic map, where the
// parameterizer takes the mesh; the parameterizer's own loop is what
// libdiskmap passes.
void expectCountsAgreeUnderMaps(Mesh& mesh, const std::string& name) {
    SCOPED_TRACE(name);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (Vertex* v : mesh.vertices) v->uv = {unit(random), unit(random)};
    expectCountsAgree(mesh, "random uv");
    for (Vertex* v : mesh.vertices) std::swap(v->uv.u, v->uv.v);
    expectCountsAgree(mesh, "random uv mirrored");
    {
        const BoundaryLoops loops(&mesh);
        if (!loops.loops.empty())
            for (const Halfedge* h : loops.loops.front()->halfedges) target(h)->uv = {0.5, 0.5};
    }
    expectCountsAgree(mesh, "longest loop on one point");

    if (mesh.vertices.size() > kMappedVerticesAtMost) return;
    HarmonicParameterizer parameterizer(mesh);
    if (!parameterizer.refusal().empty()) return;
    std::ostringstream progress;
    parameterizer.computeMap(progress);
    expectCountsAgree(mesh, "harmonic map");
    EXPECT_EQ(countFlippedFaces(mesh, parameterizer.boundaryLoops.loops.front()->halfedges),
              measureQuality(mesh).flippedFaces)
        << "harmonic map, the parameterizer's loop";
}

bool allTriangles(const Mesh& mesh) {
    for (const Face* f : mesh.faces)
        if (cornerCount(f) != 3) return false;
    return true;
}

TEST(FlippedFaces, CountAsTheReportOnTheFixturesAndGeneratedMeshes) {
    std::vector<std::pair<std::string, test::MeshSpec>> shapes = {
        {"one triangle", test::oneTriangle()},
        {"square of four", test::squareOfFour()},
        {"hexagon fan", test::hexagonFan()},
        {"strip", test::strip()},
        {"annulus", test::annulus()},
        {"tetrahedron", test::tetrahedron()},
        {"grid", test::grid(9, 7)},
        {"ring disk", test::ringDisk({})},
        {"ring disk with a hole", test::ringDisk({.rings = 20, .hole = 5})},
    };
    std::vector<int> backwards;
    for (int id = 9 * 7; id >= 1; --id) backwards.push_back(id);
    shapes.push_back({"grid created backwards", test::reordered(test::grid(9, 7), backwards)});
    for (const auto& [name, meshSpec] : shapes) {
        Mesh mesh;
        test::build(mesh, meshSpec);
        expectCountsAgreeUnderMaps(mesh, name);
    }

    for (const test::AwkwardMesh& awkward : test::awkwardMeshes()) {
        Mesh mesh;
        std::istringstream in(awkward.text);
        std::ostringstream messages, output;
        ASSERT_TRUE(readMesh(mesh, in, "in.m", messages, output)) << awkward.name;
        expectCountsAgreeUnderMaps(mesh, awkward.name);
    }

    test::TempDir dir;
    const std::string generated = (dir / "holes.m").string();
    ASSERT_EQ(test::runProcess(test::generatorExecutable(), "diskmap-generate",
                               {"--vertices", "3000", "--holes", "2", "--shuffle", generated})
                  .exitStatus,
              0);
    Mesh mesh;
    ASSERT_TRUE(readMesh(mesh, generated.c_str()).ok());
    expectCountsAgreeUnderMaps(mesh, "generated with holes");
}

TEST(FlippedFaces, CountAsTheReportOnTheSharedMeshes) {
    const std::filesystem::path shared = test::sharedMeshesFolder();
    if (!std::filesystem::is_directory(shared)) {
        GTEST_SKIP() << "no shared meshes in " << shared << " (the DISKMAP_SHARED_MESHES cache path)";
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(shared)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".m") || name.ends_with(".m.gz")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << shared;
    for (const std::filesystem::path& file : files) {
        Mesh mesh;
        std::ostringstream messages, output;
        ASSERT_TRUE(readMesh(mesh, file.c_str(), messages, output).ok()) << file;
        // The report measures triangle meshes only.
        if (!allTriangles(mesh)) continue;
        expectCountsAgreeUnderMaps(mesh, file.filename().string());
    }
}

// Counts worked out by hand: the flipped faces, and which way round the map
// is taken, from the loop or, when the loop encloses nothing, the total.
TEST(FlippedFaces, CountsTheFacesTurnedAgainstTheOrientation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto plane = [](const Vertex* v) { return Vector2{v->point.x, v->point.y}; };
    auto mirrored = [](const Vertex* v) { return Vector2{v->point.y, v->point.x}; };
    struct Case {
        std::string what;
        test::MeshSpec meshSpec;
        std::function<Vector2(const Vertex*)> uv;
        std::size_t flipped;
    };
    const Case cases[] = {
        {"the plane", test::hexagonFan(), plane, 0},
        {"its mirror image: the loop turns the orientation round", test::hexagonFan(), mirrored, 0},
        // The centre beyond the rim edges on either side of vertex 2.
        {"centre outside the rim", test::hexagonFan(),
         [&](const Vertex* v) {
             return v->id == 1 ? Vector2{2, 0} : plane(v);
         },
         2},
        {"centre outside the rim, mirrored", test::hexagonFan(),
         [&](const Vertex* v) {
             return v->id == 1 ? Vector2{0, 2} : mirrored(v);
         },
         2},
        // A rim vertex without a number: the loop decides nothing, the total
        // is no number either, so +1; its two faces are neither way round.
        {"rim vertex not a number", test::hexagonFan(),
         [&](const Vertex* v) {
             return v->id == 2 ? Vector2{nan, nan} : plane(v);
         },
         0},
        {"rim vertex not a number, mirrored", test::hexagonFan(),
         [&](const Vertex* v) {
             return v->id == 2 ? Vector2{nan, nan} : mirrored(v);
         },
         4},
        {"every vertex on one point", test::squareOfFour(), [](const Vertex*) { return Vector2{}; }, 4},
        // A triangle of no area in 3D between vertex 5, at vertex 2's point,
        // and its neighbours (as map --cut leaves between points it made
        // one): nothing to turn over, whatever its uv.
        {"a face of no area in 3D",
         {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}}, {{1, 2, 3}, {1, 3, 4}, {1, 5, 2}}},
         [](const Vertex* v) {
             return Vector2{v->point.x, v->point.y + (v->id == 5 ? 1.0 : 0.0)};
         },
         0},
        // No loop; the projected faces sum to zero, so +1: the bottom face
        // and the two seen edge-on.
        {"closed surface", test::tetrahedron(), plane, 3},
        // The outer loop flattened onto v = 0 encloses nothing; the hole's
        // loop leaves a total of -1, so -1: 6 faces of positive area and 6
        // of none are flipped, 4 of negative area are not.
        {"outer loop on a line, the hole's decides", test::annulus(),
         [](const Vertex* v) {
             const bool outer = v->point.x == 0 || v->point.x == 3 || v->point.y == 0 || v->point.y == 3;
             return Vector2{v->point.x, outer ? 0.0 : v->point.y};
         },
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh mesh;
        test::build(mesh, c.meshSpec);
        for (Vertex* v : mesh.vertices) v->uv = c.uv(v);
        EXPECT_EQ(countFlippedFaces(mesh), c.flipped);
        EXPECT_EQ(countBySurvey(mesh), c.flipped);
        EXPECT_EQ(measureQuality(mesh).flippedFaces, c.flipped);
    }
}

}  // namespace
}  // namespace diskmap
