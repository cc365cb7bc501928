/*
 * Checks the linear system behind the harmonic map and the map solved from it, on small meshes
 * worked out by hand and on generated disks. Constructing a HarmonicParameterizer leaves the edge
 * weights, boundary flags and vertex indices on the mesh itself, so it has to come before any walk
 * of the entries or any matrix build. The system reads A x = B x_fixed: A couples the unknown
 * vertices to each other and B couples them to the fixed ones, whose uv are given. The first tests
 * look at entries and matrices, comparing the direct build with a plain triplet build of the same
 * walk; the later ones run computeMap and check the uv and the progress text.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/mesh.h"
#include "mesh/navigation.h"
#include "param/harmonic_parameterizer.h"
#include "param/harmonic_system.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::build;
using test::MeshSpec;
using test::vertex;

using test::kProgress;
using test::kWarning;

// computeMap, returning what it wrote on its progress stream.
std::string computeMapProgress(HarmonicParameterizer& p) {
    std::ostringstream progress;
    p.computeMap(progress);
    return progress.str();
}

// Vertices of meshSpec placed at an offset, appended to mesh meshSpec `into`.
void append(MeshSpec& into, const MeshSpec& meshSpec, double dx) {
    // Ids count from 1, so the first appended point gets id base + 1 and adding base to an id is
    // the whole translation. The size has to be read before any point is pushed.
    const int base = static_cast<int>(into.points.size());
    for (Vector3 p : meshSpec.points) into.points.push_back({p.x + dx, p.y, p.z});
    // The face is taken by value because its ids are rewritten before it is stored.
    for (auto face : meshSpec.faces) {
        for (int& id : face) id += base;
        into.faces.push_back(face);
    }
}

// Each spoke faces two 45-degree corners of cotangent 1, so it weighs 1 + 1 = 2. The centre's row
// is then 4 x 2 = 8 on the diagonal of A and 2 in each column of B. The corners lie a quarter turn
// apart on the uv circle, so the solved centre is their mean, (0.5, 0.5).
TEST(HarmonicSolve, SquareOfFourSystemAndCentre) {
    Mesh mesh;
    build(mesh, test::squareOfFour());
    HarmonicParameterizer p(mesh);
    const HarmonicMatrices m =
        buildHarmonicMatrices(mesh, p.interiorCount, p.boundaryCount, StoredPart::whole);
    ASSERT_EQ(m.interior.rows(), 1);
    ASSERT_EQ(m.interior.cols(), 1);
    EXPECT_NEAR(m.interior.coeff(0, 0), 8.0, 1e-14);
    ASSERT_EQ(m.boundary.rows(), 1);
    ASSERT_EQ(m.boundary.cols(), 4);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.boundary.coeff(0, j), 2.0, 1e-14);

    // Exact equality also shows that no warning followed the progress text.
    EXPECT_EQ(computeMapProgress(p), kProgress);
    EXPECT_NEAR(vertex(mesh, 1)->uv.u, 0.5, 1e-15);
    EXPECT_NEAR(vertex(mesh, 1)->uv.v, 0.5, 1e-15);
}

TEST(HarmonicSolve, EntriesOfAVertexWithThreeInteriorAndTwoBoundaryNeighbours) {
    // 4 x 4 grid with the lower-left cell split the other way: vertex 6, the
    // first interior one, then has neighbours 2, 5 (boundary), 7, 10, 11.
    MeshSpec meshSpec = test::grid(4, 4);
    // These two faces replace the cell's diagonal 1-6 by 2-5, which removes vertex 1 from the
    // neighbours of vertex 6 and leaves it exactly five.
    meshSpec.faces[0] = {1, 2, 5};
    meshSpec.faces[1] = {2, 6, 5};
    Mesh mesh;
    build(mesh, meshSpec);
    HarmonicParameterizer p(mesh);
    std::vector<SystemEntry> entries;
    visitSystemEntries(mesh, {}, [&entries](const SystemEntry& e) { entries.push_back(e); });
    const int row = vertex(mesh, 6)->index;
    ASSERT_EQ(row, 0);
    auto weight = [&](int id) { return Mesh::edgeBetween(vertex(mesh, 6), vertex(mesh, id))->weight; };

    std::vector<SystemEntry> interiorRow, boundaryRow;
    for (const auto& e : entries)
        if (e.row == row) (e.ofB ? boundaryRow : interiorRow).push_back(e);
    // Three interior neighbours and the diagonal make four entries of A; the two boundary
    // neighbours go to B.
    ASSERT_EQ(interiorRow.size(), 4u);
    ASSERT_EQ(boundaryRow.size(), 2u);
    std::map<int, double> offDiagonal, boundary;
    // Keyed by column, so the order in which the walk meets the neighbours does not matter; only
    // the diagonal's place, last, is relied on.
    for (std::size_t k = 0; k < 3; ++k) offDiagonal[interiorRow[k].column] = interiorRow[k].value;
    for (const auto& e : boundaryRow) boundary[e.column] = e.value;
    // Entries of A are negated weights and entries of B plain ones, because B stands on the
    // right-hand side. They are single weights copied without arithmetic, so they compare exactly;
    // the diagonal is a sum and needs a tolerance.
    EXPECT_EQ(offDiagonal, (std::map<int, double>{{vertex(mesh, 7)->index, -weight(7)},
                                                  {vertex(mesh, 10)->index, -weight(10)},
                                                  {vertex(mesh, 11)->index, -weight(11)}}));
    EXPECT_EQ(boundary, (std::map<int, double>{{vertex(mesh, 2)->index, weight(2)},
                                               {vertex(mesh, 5)->index, weight(5)}}));
    EXPECT_EQ(interiorRow[3].column, row);
    EXPECT_NEAR(interiorRow[3].value, weight(2) + weight(5) + weight(7) + weight(10) + weight(11), 1e-14);
    // The row's entries come first, its diagonal last.
    ASSERT_GT(entries.size(), 5u);
    // The five neighbour entries, three of A and two of B, fill places 0 to 4.
    EXPECT_EQ(entries[5].row, row);
    EXPECT_EQ(entries[5].column, row);
    EXPECT_FALSE(entries[5].ofB);
}

// Both rows of an edge take the same stored weight, so A equals its transpose exactly. Each
// diagonal is the sum of the weights around its vertex, so the row sum of A is what goes to fixed
// neighbours, the row sum of B. It follows that equal uv at all fixed vertices would solve to that
// same uv everywhere.
TEST(HarmonicSolve, SystemIsSymmetricAndAnnihilatesConstants) {
    Mesh mesh;
    build(mesh, test::ringDisk({.rings = 6}));
    HarmonicParameterizer p(mesh);
    const HarmonicMatrices m =
        buildHarmonicMatrices(mesh, p.interiorCount, p.boundaryCount, StoredPart::whole);
    const Eigen::MatrixXd a = Eigen::MatrixXd(m.interior);
    const Eigen::MatrixXd b = Eigen::MatrixXd(m.boundary);
    EXPECT_EQ(a, a.transpose());
    const Eigen::VectorXd rowSums = a.rowwise().sum() - b.rowwise().sum();
    EXPECT_LT(rowSums.cwiseAbs().maxCoeff(), 1e-12);
}

// The stored part concerns A alone: B must come out whole in both builds.
TEST(HarmonicSolve, SolveMatricesHoldTheLowerTriangleOfA) {
    Mesh mesh;
    build(mesh, test::ringDisk({.rings = 6}));
    HarmonicParameterizer p(mesh);
    const HarmonicMatrices full =
        buildHarmonicMatrices(mesh, p.interiorCount, p.boundaryCount, StoredPart::whole);
    const HarmonicMatrices solve =
        buildHarmonicMatrices(mesh, p.interiorCount, p.boundaryCount, StoredPart::lowerTriangle);
    const Eigen::MatrixXd a = Eigen::MatrixXd(full.interior);
    EXPECT_EQ(Eigen::MatrixXd(solve.interior), Eigen::MatrixXd(a.triangularView<Eigen::Lower>()));
    EXPECT_EQ(Eigen::MatrixXd(solve.boundary), Eigen::MatrixXd(full.boundary));
}

// A and B as Eigen's setFromTriplets makes them of the walk's entries (with
// A's entries above the diagonal left out for the lower triangle).
HarmonicMatrices fromTriplets(Mesh& mesh, int unknownCount, int fixedCount, StoredPart part,
                              const SystemWalk& walk) {
    // Triplets that share a row and column are summed by setFromTriplets, which is how a neighbour
    // met twice ends up as one stored entry.
    std::vector<Eigen::Triplet<double>> a, b;
    visitSystemEntries(mesh, walk, [&](const SystemEntry& e) {
        if (e.ofB) {
            b.emplace_back(e.row, e.column, e.value);
        } else if (part == StoredPart::whole || e.row >= e.column) {
            a.emplace_back(e.row, e.column, e.value);
        }
    });
    HarmonicMatrices m{Eigen::SparseMatrix<double>(unknownCount, unknownCount),
                       Eigen::SparseMatrix<double>(unknownCount, fixedCount)};
    m.interior.setFromTriplets(a.begin(), a.end());
    m.boundary.setFromTriplets(b.begin(), b.end());
    return m;
}

// The same storage: sizes, compression, column starts, row indices, and
// values to the last bit.
void expectSameStorage(const Eigen::SparseMatrix<double>& built,
                       const Eigen::SparseMatrix<double>& reference) {
    ASSERT_EQ(built.rows(), reference.rows());
    ASSERT_EQ(built.cols(), reference.cols());
    // The raw arrays read below are contiguous, and bounded by the nonzero count, only in
    // compressed form. The asserts therefore come before any pointer is used.
    ASSERT_TRUE(built.isCompressed());
    ASSERT_TRUE(reference.isCompressed());
    ASSERT_EQ(built.nonZeros(), reference.nonZeros());
    const auto n = static_cast<std::size_t>(built.nonZeros());
    // One more than the columns: the last start is the end of the last column.
    const auto columns = static_cast<std::size_t>(built.cols()) + 1;
    EXPECT_EQ(std::vector<int>(built.outerIndexPtr(), built.outerIndexPtr() + columns),
              std::vector<int>(reference.outerIndexPtr(), reference.outerIndexPtr() + columns));
    EXPECT_EQ(std::vector<int>(built.innerIndexPtr(), built.innerIndexPtr() + n),
              std::vector<int>(reference.innerIndexPtr(), reference.innerIndexPtr() + n));
    // Comparing bits tells 0.0 from -0.0 and reveals a sum taken in another order, which a
    // tolerance would hide.
    const auto sameBits = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    EXPECT_TRUE(std::equal(built.valuePtr(), built.valuePtr() + n, reference.valuePtr(), sameBits));
}

// Grid vertices 7 and 10 meet some of their neighbours twice: with a third
// face on the edge 10-11, or with the same face listed twice.
MeshSpec gridWithFaces(const std::vector<std::vector<int>>& faces) {
    MeshSpec meshSpec = test::grid(4, 4);
    for (const auto& f : faces) meshSpec.faces.push_back(f);
    return meshSpec;
}

// Row v's weight differs from the other end's: an A that is not symmetric.
double lopsidedWeight(const Vertex* v, const Edge* e) { return e->weight * (1.0 + 0.25 * (v->id % 3)); }

TEST(HarmonicSolve, MatricesAreThoseOfSetFromTripletsOnTheSameWalk) {
    const struct {
        const char* name;
        MeshSpec meshSpec;
        bool repeats;  // some walk meets a neighbour twice (the face listed twice: in A, its lower triangle
                       // and B)
    } meshes[] = {
        {"ring disk", test::ringDisk({.rings = 6}), false},
        {"ring disk with a hole", test::ringDisk({.rings = 8, .hole = 3}), false},
        {"annulus", test::annulus(), false},
        {"grid created out of order",
         test::reordered(test::grid(5, 4),
                         {20, 3, 11, 1, 17, 8, 14, 5, 19, 2, 12, 16, 7, 10, 4, 18, 6, 13, 9, 15}),
         false},
        {"third face on an edge", gridWithFaces({{10, 11, 7}}), true},
        {"face listed twice", gridWithFaces({{7, 10, 14}, {7, 10, 14}}), true},
    };
    // Pinned: every boundary vertex fixed; free: only those with an odd id,
    // so that boundary vertices are rows too (a natural boundary).
    const FixedVertex oddBoundary = [](const Vertex* v) { return v->boundary && v->id % 2 == 1; };
    // A walk is a weight function and a fixed-vertex test; leaving either empty gives the edge's
    // own weight or the boundary vertices. With lopsidedWeight the edge between vertices 6 and 7
    // counts 1 times its weight in row 6 and 1.25 times in row 7, so swapping row and column would
    // show.
    const struct {
        const char* name;
        SystemWalk walk;
    } walks[] = {
        {"cotan", {}},
        {"directed weights", {lopsidedWeight, {}}},
        {"odd boundary vertices fixed", {nullptr, oddBoundary}},
        {"directed weights, odd boundary vertices fixed", {lopsidedWeight, oddBoundary}},
    };
    for (const auto& m : meshes) {
        Mesh mesh;
        std::ostringstream illegalFaces;
        build(mesh, m.meshSpec, illegalFaces);
        // Built for what it leaves on the mesh, the weights and boundary flags; p itself is not
        // used again.
        HarmonicParameterizer p(mesh);
        bool repeated = false;
        for (const auto& w : walks) {
            const FixedVertex& fixed = w.walk.fixed;
            int unknownCount = 0, fixedCount = 0;
            // The fixed set changes with the walk, so the constructor's numbering is replaced.
            // Unknown and fixed vertices count separately from 0, giving rows of A and columns of
            // B. In a plain 4 x 4 grid, fixing the odd boundary ids leaves 6 fixed vertices and 10
            // rows, instead of 12 and 4.
            for (Vertex* v : mesh.vertices) v->index = isFixed(fixed, v) ? fixedCount++ : unknownCount++;
            long entries = 0;
            visitSystemEntries(mesh, w.walk, [&entries](const SystemEntry&) { ++entries; });
            for (StoredPart part : {StoredPart::whole, StoredPart::lowerTriangle}) {
                const bool whole = part == StoredPart::whole;
                SCOPED_TRACE(std::string(m.name) + ", " + w.name +
                             (whole ? ", whole A" : ", lower triangle"));
                const HarmonicMatrices reference = fromTriplets(mesh, unknownCount, fixedCount, part, w.walk);
                // One walk, and chunks of the vertex list on threads.
                for (const ChunkThreads split : {ChunkThreads{}, ChunkThreads{3, 1}, ChunkThreads{4, 5}}) {
                    SCOPED_TRACE(testing::Message() << split.threads << " chunks of at least "
                                                    << split.recordsPerThread << " vertices");
                    const HarmonicMatrices chunked =
                        buildHarmonicMatrices(mesh, unknownCount, fixedCount, part, w.walk, split);
                    expectSameStorage(chunked.interior, reference.interior);
                    expectSameStorage(chunked.boundary, reference.boundary);
                }
                const HarmonicMatrices built =
                    buildHarmonicMatrices(mesh, unknownCount, fixedCount, part, w.walk);
                // More entries walked than stored means some were summed. Only the whole A can
                // tell, as the lower triangle stores fewer entries than the walk visits even
                // without repeats.
                if (whole)
                    repeated = repeated || entries > built.interior.nonZeros() + built.boundary.nonZeros();
            }
        }
        // Guards the test data: a mesh meant to exercise summing must really do so, and the others
        // must not.
        EXPECT_EQ(repeated, m.repeats) << m.name;
    }
}

// With no unknowns there is nothing to solve, so the result must equal, bit for bit, that of a
// second mesh on which only placeBoundary ran.
TEST(HarmonicSolve, MeshWithoutInteriorVerticesWarnsTwiceAndKeepsThePlacement) {
    for (const MeshSpec& meshSpec : {test::oneTriangle(), test::strip()}) {
        Mesh mapped, placed;
        build(mapped, meshSpec);
        build(placed, meshSpec);
        HarmonicParameterizer p(mapped);
        HarmonicParameterizer q(placed);
        ASSERT_EQ(p.interiorCount, 0);
        EXPECT_EQ(computeMapProgress(p), kProgress + kWarning + kWarning);
        q.placeBoundary();
        // Both meshes come from the same description, so their vertex lists have equal length and
        // order and can be walked in step.
        auto v = mapped.vertices.begin();
        for (const Vertex* w : placed.vertices) {
            EXPECT_EQ((*v)->uv.u, w->uv.u) << "vertex " << w->id;
            EXPECT_EQ((*v)->uv.v, w->uv.v) << "vertex " << w->id;
            ++v;
        }
    }
}

TEST(HarmonicSolve, ZeroRightHandSideCountsAsFailure) {
    // The longest loop is a lone triangle; the square's centre is interior
    // but all its boundary neighbours stay at (0, 0).
    MeshSpec meshSpec{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{1, 2, 3}}};
    // The triangle's perimeter is about 34.1 against the square's 5.7, so only the triangle's loop
    // is placed. The shift of 20 keeps the two apart, and the square's centre, id 1, becomes id 4.
    append(meshSpec, test::squareOfFour(), 20.0);
    Mesh mesh;
    build(mesh, meshSpec);
    HarmonicParameterizer p(mesh);
    ASSERT_EQ(p.refusal(), "");
    ASSERT_EQ(p.interiorCount, 1);
    // The centre's uv would be (0, 0) either way, so the two warnings are what show the failure.
    EXPECT_EQ(computeMapProgress(p), kProgress + kWarning + kWarning);
    EXPECT_EQ(vertex(mesh, 4)->uv.u, 0.0);
    EXPECT_EQ(vertex(mesh, 4)->uv.v, 0.0);
}

// On a flat mesh the cotangent Laplacian reproduces linear functions. The
// boundary of this disk is evenly spaced on a circle, so its arc-length
// placement is a similarity of the positions; the interior, jittered, must
// follow the same similarity.
TEST(HarmonicSolve, FlatDiskMapsBySimilarity) {
    const test::RingDisk shape;
    Mesh mesh;
    build(mesh, test::ringDisk(shape));
    test::expectValidConnectivity(mesh);
    ASSERT_GT(mesh.vertices.size(), 2500u);
    HarmonicParameterizer p(mesh);
    ASSERT_EQ(p.refusal(), "");
    const std::string err = computeMapProgress(p);
    EXPECT_EQ(err.substr(0, kProgress.size()), kProgress);

    // Arc length is measured from this vertex, so it lands at angle 0, uv (1, 0.5). Turning the
    // disk by -phi about its centre and scaling its radius to 0.5 gives the expected similarity;
    // for the start vertex itself the formulas below yield exactly that point.
    const Vector3 start = source(p.boundaryLoops.loops[0]->halfedges.front())->point;
    const double phi = std::atan2(start.y - shape.cy, start.x - shape.cx);
    const double scale = 0.5 / shape.radius;
    int checked = 0;
    for (const Vertex* v : mesh.vertices) {
        const double x = v->point.x - shape.cx, y = v->point.y - shape.cy;
        const double u = 0.5 + scale * (std::cos(phi) * x + std::sin(phi) * y);
        const double w = 0.5 + scale * (-std::sin(phi) * x + std::cos(phi) * y);
        // Boundary uv are computed directly from arc length, while interior ones come from an
        // iterative solve that stops at a finite residual.
        const double tolerance = v->boundary ? 1e-12 : 1e-5;
        EXPECT_NEAR(v->uv.u, u, tolerance) << "vertex " << v->id;
        EXPECT_NEAR(v->uv.v, w, tolerance) << "vertex " << v->id;
        // Once something has failed, stops after about fifty vertices rather than reporting
        // thousands.
        if (++checked > 50 && ::testing::Test::HasFailure()) break;
    }
}

// The hole's loop is shorter than the outer one, so it is never placed, yet its vertices count as
// fixed and enter the system at (0, 0). Distance from the uv origin should therefore grow with
// distance from the hole.
TEST(HarmonicSolve, HoleStaysAtOriginAndPullsItsNeighbours) {
    const test::RingDisk shape{.rings = 12, .hole = 4};
    Mesh mesh;
    build(mesh, test::ringDisk(shape));
    HarmonicParameterizer p(mesh);
    ASSERT_EQ(p.refusal(), "");
    computeMapProgress(p);
    const double spacing = shape.radius / shape.rings;
    std::map<long, std::pair<double, int>> distanceByRing;  // sum of |uv|, count
    for (const Vertex* v : mesh.vertices) {
        // Rounding to the nearest multiple of the spacing recovers the ring of a vertex whose
        // position is jittered.
        const long ring = std::lround(std::hypot(v->point.x - shape.cx, v->point.y - shape.cy) / spacing);
        if (ring == shape.hole) {
            EXPECT_EQ(v->uv.u, 0.0) << "vertex " << v->id;
            EXPECT_EQ(v->uv.v, 0.0) << "vertex " << v->id;
            continue;
        }
        EXPECT_TRUE(std::isfinite(v->uv.u) && std::isfinite(v->uv.v)) << "vertex " << v->id;
        auto& [sum, count] = distanceByRing[ring];
        sum += std::hypot(v->uv.u, v->uv.v);
        ++count;
    }
    // Rings 5 to 12 remain once ring 4, the hole's edge, is skipped.
    ASSERT_EQ(distanceByRing.size(), 8u);
    double before = 0.0;
    // The map iterates by ascending ring, so each mean is compared with that of the ring just
    // inside it, and ring 5 with the hole's 0.
    for (const auto& [ring, total] : distanceByRing) {
        const double mean = total.first / total.second;
        EXPECT_GT(mean, before) << "ring " << ring;
        before = mean;
    }
}

}  // namespace
}  // namespace diskmap
