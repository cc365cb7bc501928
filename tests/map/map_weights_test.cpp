// The maps by direct solve with other weights than the cotangent ones,
// against a dense solve of the same system built independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <numbers>
#include <tuple>
#include <utility>

#include <Eigen/Dense>

#include "map/map_road.h"
#include "mesh/face_ring.h"
#include "mesh/mesh.h"
#include "mesh/navigation.h"
#include "meshio/reader.h"
#include "param/quality/flipped_faces.h"
#include "param/quality/quality_report.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::build;
using test::MeshSpec;

Eigen::Vector3d at(const Vertex* v) { return {v->point.x, v->point.y, v->point.z}; }

// The corner of a face at a, between its sides to b and c.
double corner(const Vertex* a, const Vertex* b, const Vertex* c) {
    const Eigen::Vector3d x = at(b) - at(a), y = at(c) - at(a);
    return std::atan2(x.cross(y).norm(), x.dot(y));
}

// Interior uv by a dense LU of the mean-value system, from the boundary uv
// already placed: row i is sum_j w_ij (x_i - x_j) = 0, with w_ij the sum over
// the faces on edge ij of tan(corner at i / 2), over |x_i - x_j|.
std::map<const Vertex*, Vector2> denseMeanValueMap(const Mesh& mesh) {
    std::map<const Vertex*, int> row;
    for (const Vertex* v : mesh.vertices)
        if (!v->boundary) row.emplace(v, static_cast<int>(row.size()));
    const int n = static_cast<int>(row.size());
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
    Eigen::MatrixXd b = Eigen::MatrixXd::Zero(n, 2);
    for (const Face* f : mesh.faces) {
        const auto k = triangleCorners(f);
        for (int c = 0; c < 3; ++c) {
            const Vertex* i = k[c];
            if (i->boundary) continue;
            const double half = std::tan(corner(i, k[(c + 1) % 3], k[(c + 2) % 3]) / 2.0);
            for (const Vertex* j : {k[(c + 1) % 3], k[(c + 2) % 3]}) {
                const double w = half / (at(i) - at(j)).norm();
                a(row[i], row[i]) += w;
                if (j->boundary) {
                    b(row[i], 0) += w * j->uv.u;
                    b(row[i], 1) += w * j->uv.v;
                } else {
                    a(row[i], row[j]) -= w;
                }
            }
        }
    }
    const Eigen::MatrixXd x = a.fullPivLu().solve(b);
    std::map<const Vertex*, Vector2> uv;
    for (const auto& [v, i] : row) uv[v] = {x(i, 0), x(i, 1)};
    return uv;
}

TEST(MeanValueMap, AgreesWithADenseSolveOfTheSameSystem) {
    test::RingDisk shape;
    shape.rings = 4;
    shape.jitter = 0.6;
    MeshSpec meshSpec = test::ringDisk(shape);
    // Off the plane, so that the corners are those of a curved surface.
    for (Vector3& p : meshSpec.points) p.z = 0.3 * std::sin(3.0 * p.x) * std::cos(2.0 * p.y);
    for (MapBoundary boundary : {MapBoundary::circle, MapBoundary::square}) {
        SCOPED_TRACE(nameOf(boundary));
        Mesh mesh;
        build(mesh, meshSpec);
        MapPlan plan;
        plan.weights = MapWeights::meanValue;
        plan.boundary = boundary;
        StreamListener quiet(std::cerr);
        const MapOutcome outcome = mapMesh(mesh, plan, quiet);
        ASSERT_TRUE(outcome.mapped()) << outcome.why;
        EXPECT_EQ(outcome.solved, MapOutcome::Solved::lu);
        const std::map<const Vertex*, Vector2> expected = denseMeanValueMap(mesh);
        ASSERT_EQ(expected.size(), outcome.interiorVertices);
        double largest = 0.0;
        for (const auto& [v, uv] : expected)
            largest = std::max({largest, std::abs(v->uv.u - uv.u), std::abs(v->uv.v - uv.v)});
        EXPECT_LT(largest, 1e-12);
    }
}

TEST(UniformMap, PutsEachVertexAtItsNeighboursMean) {
    test::RingDisk shape;
    shape.rings = 5;
    shape.jitter = 0.6;
    Mesh second;
    build(second, test::ringDisk(shape));
    MapPlan plan;
    plan.weights = MapWeights::uniform;
    plan.ordering = CholeskyOrdering::amd;
    StreamListener quiet(std::cerr);
    ASSERT_TRUE(mapMesh(second, plan, quiet).mapped());
    for (Vertex* v : second.vertices) {
        if (v->boundary) continue;
        Vector2 sum;
        int n = 0;
        for (VertexNeighbourIterator it(v); !it.finished(); it.advance(), ++n) {
            sum.u += it.neighbour()->uv.u;
            sum.v += it.neighbour()->uv.v;
        }
        EXPECT_NEAR(v->uv.u, sum.u / n, 1e-13) << "vertex " << v->id;
        EXPECT_NEAR(v->uv.v, sum.v / n, 1e-13) << "vertex " << v->id;
    }
}

// The square border with positive weights: no face turned over or flat but
// those the placement counts as flattened, which are none where four corners
// part every interior edge between two vertices of the loop. The fixtures'
// corners at quarter lengths left such an edge on one side; dog.m, a closed
// surface cut open, has five places that each need a corner of their own
// (three ears and two clusters of such edges), so one ear stays flat.
TEST(SquareMap, FoldsNowhereButWhereTheBorderFlattensFaces) {
    struct Case {
        const char* name;
        MeshSpec meshSpec;
        std::size_t flattened;
    };
    const std::vector<Case> fixtures = {
        {"an ear in the middle of a side", test::earedGrid(1), 0},
        {"ears on two sides", test::earedGrid(2), 0},
        {"a flap of two triangles", test::flappedGrid(), 0},
        {"five ears", test::earedGrid(3), 1},
    };
    const std::filesystem::path dog = test::sharedMeshesFolder() / "dog.m";
    const bool withDog = std::filesystem::exists(dog);
    for (std::size_t k = 0; k < fixtures.size() + (withDog ? 1 : 0); ++k) {
        for (MapWeights weights : {MapWeights::meanValue, MapWeights::uniform}) {
            SCOPED_TRACE((k < fixtures.size() ? fixtures[k].name : "dog.m") + std::string(", ") +
                         nameOf(weights));
            Mesh mesh;
            if (k < fixtures.size())
                build(mesh, fixtures[k].meshSpec);
            else
                ASSERT_TRUE(readMesh(mesh, dog.c_str()).ok());
            MapPlan plan;
            plan.weights = weights;
            plan.boundary = MapBoundary::square;
            StreamListener quiet(std::cerr);
            const MapOutcome outcome = mapMesh(mesh, plan, quiet);
            ASSERT_TRUE(outcome.mapped()) << outcome.why;
            EXPECT_EQ(outcome.flattenedFaces, k < fixtures.size() ? fixtures[k].flattened : 1u);
            EXPECT_EQ(countFlippedFaces(mesh), outcome.flattenedFaces);
        }
    }
    if (!withDog) GTEST_SKIP() << "no " << dog << " (the DISKMAP_SHARED_MESHES cache path)";
}

// The map of meshSpec, built into mesh, on the free border.
MapOutcome mapOnTheFreeBorder(Mesh& mesh, const MeshSpec& meshSpec) {
    build(mesh, meshSpec);
    MapPlan plan;
    plan.boundary = MapBoundary::free;
    StreamListener quiet(std::cerr);
    return mapMesh(mesh, plan, quiet);
}

// A flat mesh has a conformal map without any distortion, itself: the free
// border finds it, up to a similarity, scaled into the unit square with its
// longer side 1; on a round disk as on an L-shaped one, which the circle and
// the square distort.
TEST(FreeBorderMap, AFlatMeshKeepsItsShapeScaledIntoTheUnitSquare) {
    test::RingDisk round;
    round.rings = 5;
    MeshSpec lShaped = test::grid(6, 6);
    std::erase_if(lShaped.faces, [&](const std::vector<int>& f) {
        // The cells of x and y from 2 on.
        return std::all_of(f.begin(), f.end(), [](int id) { return (id - 1) % 6 >= 2 && (id - 1) / 6 >= 2; });
    });
    for (const auto& [name, meshSpec] :
         {std::pair{"jittered ring disk", test::ringDisk(round)}, std::pair{"L-shaped grid", lShaped}}) {
        SCOPED_TRACE(name);
        Mesh mesh;
        const MapOutcome outcome = mapOnTheFreeBorder(mesh, meshSpec);
        ASSERT_TRUE(outcome.mapped()) << outcome.why;
        EXPECT_EQ(outcome.solved, MapOutcome::Solved::cholesky);
        // The similarity z -> a z + b of the complex plane that takes two
        // vertices' points to their uv, applied to every other one.
        const Vertex* p = mesh.vertices.front();
        const Vertex* q = mesh.vertices.back();
        const std::complex<double> zp(p->point.x, p->point.y), zq(q->point.x, q->point.y);
        const std::complex<double> wp(p->uv.u, p->uv.v), wq(q->uv.u, q->uv.v);
        const std::complex<double> a = (wq - wp) / (zq - zp), b = wp - a * zp;
        Vector2 low{1, 1}, high{0, 0};
        for (const Vertex* v : mesh.vertices) {
            const std::complex<double> w = a * std::complex<double>(v->point.x, v->point.y) + b;
            EXPECT_NEAR(v->uv.u, w.real(), 1e-10) << "vertex " << v->id;
            EXPECT_NEAR(v->uv.v, w.imag(), 1e-10) << "vertex " << v->id;
            low = {std::min(low.u, v->uv.u), std::min(low.v, v->uv.v)};
            high = {std::max(high.u, v->uv.u), std::max(high.v, v->uv.v)};
        }
        EXPECT_EQ(low.u, 0.0);
        EXPECT_EQ(low.v, 0.0);
        EXPECT_EQ(std::max(high.u, high.v), 1.0);
        EXPECT_LE(std::min(high.u, high.v), 1.0);
        EXPECT_EQ(countFlippedFaces(mesh), 0u);
    }
}

// A strip around the z axis, radii 1 to 2, of one and a half turns rising
// slowly: nearly flat, so its conformal map is nearly the plane's sector of
// 540 degrees, which lies over itself.
MeshSpec risingStrip() {
    MeshSpec strip;
    const int across = 4, along = 90;
    for (int i = 0; i <= along; ++i) {
        const double theta = 3.0 * std::numbers::pi * i / along;
        for (int j = 0; j <= across; ++j) {
            const double r = 1.0 + static_cast<double>(j) / across;
            strip.points.push_back({r * std::cos(theta), r * std::sin(theta), 0.05 * theta});
        }
    }
    const auto id = [&](int i, int j) { return 1 + i * (across + 1) + j; };
    for (int i = 0; i < along; ++i) {
        for (int j = 0; j < across; ++j) {
            strip.faces.push_back({id(i, j), id(i, j + 1), id(i + 1, j + 1)});
            strip.faces.push_back({id(i, j), id(i + 1, j + 1), id(i + 1, j)});
        }
    }
    return strip;
}

// A border that lies over itself is mapped, and counted for the warning;
// a border that does not is not.
TEST(FreeBorderMap, ABorderThatCrossesItselfIsCounted) {
    test::RingDisk round;
    round.rings = 5;
    for (const auto& [name, meshSpec, crosses] : {std::tuple{"ring disk", test::ringDisk(round), false},
                                                  std::tuple{"rising strip", risingStrip(), true}}) {
        SCOPED_TRACE(name);
        Mesh mesh;
        const MapOutcome outcome = mapOnTheFreeBorder(mesh, meshSpec);
        ASSERT_TRUE(outcome.mapped()) << outcome.why;
        EXPECT_EQ(outcome.borderCrossings > 0, crosses) << outcome.borderCrossings;
        EXPECT_EQ(countFlippedFaces(mesh), 0u);
    }
}

// The quality report of the map of a shared scan with the plan's border.
QualityReport measureScan(const std::filesystem::path& in, MapBoundary boundary) {
    Mesh mesh;
    EXPECT_TRUE(readMesh(mesh, in.string().c_str()).ok());
    MapPlan plan;
    plan.boundary = boundary;
    StreamListener quiet(std::cerr);
    const MapOutcome outcome = mapMesh(mesh, plan, quiet);
    EXPECT_TRUE(outcome.mapped()) << outcome.why;
    EXPECT_EQ(outcome.boundaryLoops, 1u);
    return measureQuality(mesh);
}

// On every single-loop scan of the shared folder the free border folds no
// more faces and distorts angles no more than the circle. The spread of the
// log area ratio is the scan's own on most of them (its curvature: no
// conformal map takes it out); where the circle's border adds to it, the
// free border removes that part.
TEST(FreeBorderMap, BeatsTheCircleOnTheSharedDiskScans) {
    const std::filesystem::path shared = test::sharedMeshesFolder();
    if (!std::filesystem::is_directory(shared))
        GTEST_SKIP() << "no shared meshes in " << shared << " (the DISKMAP_SHARED_MESHES cache path)";
    struct Scan {
        const char* name;
        double spreadGain;  // the circle's standard deviation of the log area ratio over the free border's,
                            // at least
    };
    const Scan scans[] = {
        {"nefertiti.m", 0.97},       {"camelhead.m", 0.97},   {"face.m", 0.97},   {"mannequin-devil.m", 0.97},
        {"synth-bumpy-10k.m", 1.05}, {"three_peaks.m", 0.97}, {"camel_b.m", 1.5}, {"dog.m", 1.5}};
    for (const Scan& scan : scans) {
        const std::filesystem::path in = shared / scan.name;
        if (!std::filesystem::exists(in)) continue;
        SCOPED_TRACE(scan.name);
        const QualityReport circle = measureScan(in, MapBoundary::circle);
        const QualityReport free = measureScan(in, MapBoundary::free);
        EXPECT_LE(free.flippedFaces, circle.flippedFaces);
        EXPECT_LE(free.angleDistortion.mean, circle.angleDistortion.mean);
        EXPECT_GE(circle.areaDistortion.standardDeviation / free.areaDistortion.standardDeviation,
                  scan.spreadGain)
            << circle.areaDistortion.standardDeviation << " " << free.areaDistortion.standardDeviation;
    }
}

// The free border solves the vertices of every loop and leaves none off it;
// a part apart keeps its uv.
TEST(FreeBorderMap, HolesAreSolvedForAndPartsApartKeepTheirUv) {
    MeshSpec meshSpec = test::annulus();
    const int apart = static_cast<int>(meshSpec.points.size()) + 1;
    meshSpec.points.insert(meshSpec.points.end(), {{10, 10, 0}, {11, 10, 0}, {10, 11, 0}});
    meshSpec.faces.push_back({apart, apart + 1, apart + 2});
    Mesh mesh;
    const MapOutcome outcome = mapOnTheFreeBorder(mesh, meshSpec);
    ASSERT_TRUE(outcome.mapped()) << outcome.why;
    EXPECT_EQ(outcome.other.loops, 0u);
    EXPECT_EQ(outcome.other.unconnectedVertices, 3u);
    for (int id = apart; id < apart + 3; ++id) {
        EXPECT_EQ(test::vertex(mesh, id)->uv.u, 0.0);
        EXPECT_EQ(test::vertex(mesh, id)->uv.v, 0.0);
    }
    // The hole's corners 6, 7, 10, 11 keep the flat grid's shape too.
    const auto at = [&](int id) {
        return std::complex<double>(test::vertex(mesh, id)->uv.u, test::vertex(mesh, id)->uv.v);
    };
    EXPECT_NEAR(std::abs(at(7) - at(6)), std::abs(at(11) - at(10)), 1e-12);
    EXPECT_NEAR(std::abs(at(7) - at(6)), std::abs(at(10) - at(6)), 1e-12);
    EXPECT_GT(std::abs(at(7) - at(6)), 0.1);
}

}  // namespace
}  // namespace diskmap
