// The maps solved from a system detached from its mesh, the mesh destroyed
// first: the same uv to the last bit as the solves on the mesh itself.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "param/cholesky_map.h"
#include "param/detached_system.h"
#include "param/harmonic_parameterizer.h"
#include "param/harmonic_system.h"
#include "param/sparse_cholesky.h"
#include "param/weighted_map.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

using test::build;
using test::MeshSpec;

struct Shape {
    const char* name;
    MeshSpec meshSpec;
};

// The shapes range from a single triangle, which has no interior vertex to solve for, to
// boundaries of one, two and three loops.
std::vector<Shape> shapes() {
    test::RingDisk holed;
    holed.rings = 6;
    holed.hole = 2;
    test::RingDisk disk;
    disk.rings = 7;
    disk.jitter = 0.6;
    MeshSpec twoHoles = test::grid(7, 6);
    // Two cells' triangles left out: two inner loops besides the outer one.
    twoHoles.faces.erase(twoHoles.faces.begin() + 16, twoHoles.faces.begin() + 18);
    // The first erase moved later faces down by two, so 40 is triangle 42 of the full grid. With
    // 12 triangles per row of cells that is row 3, cell 3, while 16 was row 1, cell 2. The two
    // cells share no vertex and do not touch the outer boundary, so the loops stay separate.
    twoHoles.faces.erase(twoHoles.faces.begin() + 40, twoHoles.faces.begin() + 42);
    // In the reordered grid, vertex 1 is the old vertex 7, an interior one at (2, 1), and the old
    // corner 1 becomes vertex 2, so boundary and interior ids are mixed differently from the plain
    // grid.
    return {{"one triangle", test::oneTriangle()},
            {"square of four", test::squareOfFour()},
            {"jittered disk", test::ringDisk(disk)},
            {"disk with a hole", test::ringDisk(holed)},
            {"grid with two holes", twoHoles},
            {"reordered grid", test::reordered(test::grid(4, 5), {7,  1,  20, 3,  4,  5,  6,  2,  9,  10,
                                                                  11, 12, 13, 14, 15, 16, 17, 18, 19, 8})}};
}

std::vector<Vector2> uvOf(const Mesh& mesh) {
    std::vector<Vector2> uv;
    for (const Vertex* v : mesh.vertices) uv.push_back(v->uv);
    return uv;
}

// Results are matched by position, so both lists must follow the order of mesh.vertices. The sizes
// are asserted first because the loop indexes want by the size of got.
void expectSameBits(const std::vector<Vector2>& got, const std::vector<Vector2>& want,
                    const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k) {
        // Comparing bit patterns tells 0.0 from -0.0, which == takes as equal, and accepts
        // identical NaNs, which == rejects.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[k].u), std::bit_cast<std::uint64_t>(want[k].u))
            << what << ", vertex " << k;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[k].v), std::bit_cast<std::uint64_t>(want[k].v))
            << what << ", vertex " << k;
    }
}

// The Cholesky map on the mesh itself, composed of its parts: placement,
// the lower triangle, one factorisation, the solution stored by index.
std::vector<Vector2> choleskyOnTheMesh(const MeshSpec& meshSpec) {
    Mesh mesh;
    build(mesh, meshSpec);
    HarmonicParameterizer p(mesh);
    // Runs before the counts are read and the matrices and right-hand sides are built from p and
    // the mesh; the later steps rely on the placement.
    p.placeBoundary();
    const HarmonicMatrices system =
        buildHarmonicMatrices(mesh, p.interiorCount, p.boundaryCount, StoredPart::lowerTriangle);
    const CholeskySolution s = solveCholesky(
        system.interior, boundaryRightHandSides(system, mesh, p.boundaryCount), CholeskyOrdering::amd);
    // An EXPECT, since ASSERT returns without a value and cannot be used in a function that
    // returns one.
    EXPECT_EQ(s.failure, "");
    for (int c = 0; c < 2; ++c) storeInteriorValues(mesh, s.x.col(c), c);
    return uvOf(mesh);
}

struct Recipe {
    const char* name;
    MapWeights weights;
    MapBoundary boundary;
};

// Each pair of shape and recipe is solved twice from separately built meshes: in place on kept,
// and detached after the second mesh is destroyed. A refusal is a valid outcome as long as both
// ways give the same text.
TEST(DetachedSystem, SolvedAfterItsMeshIsGoneGivesTheSameUvAsTheSolveOnTheMesh) {
    const Recipe recipes[] = {{"cotan, circle", MapWeights::cotan, MapBoundary::circle},
                              {"uniform, circle", MapWeights::uniform, MapBoundary::circle},
                              {"mean-value, circle", MapWeights::meanValue, MapBoundary::circle},
                              {"cotan, square", MapWeights::cotan, MapBoundary::square}};
    for (const Shape& shape : shapes()) {
        for (const Recipe& recipe : recipes) {
            const std::string what = std::string(shape.name) + ", " + recipe.name;
            Mesh kept;
            build(kept, shape.meshSpec);
            HarmonicParameterizer onMesh(kept);
            // Not asserted empty here, because a recipe may be refused for a shape; the text is
            // compared with the detached outcome below.
            const std::string failure =
                mapWithRecipe(onMesh, recipe.weights, recipe.boundary, CholeskyOrdering::amd);

            auto mesh = std::make_unique<Mesh>();
            build(*mesh, shape.meshSpec);
            auto p = std::make_unique<HarmonicParameterizer>(*mesh);
            std::string refusal;
            std::optional<DetachedSystem> detached =
                detachRecipe(*p, recipe.weights, recipe.boundary, refusal);
            // The parameterizer was built on the mesh, so it goes first. Both are gone before the
            // solve, so a pointer kept into either would dangle and could show up, above all under
            // a sanitizer.
            p.reset();
            mesh.reset();
            if (!detached) {
                EXPECT_NE(refusal, "") << what;
                EXPECT_EQ(refusal, failure) << what;
                continue;
            }
            ASSERT_EQ(solveDetachedSystem(*detached, CholeskyOrdering::amd), failure) << what;
            // The line before also passes when both ways fail alike. Once detaching has succeeded,
            // the solve has to succeed too.
            ASSERT_EQ(failure, "") << what;
            expectSameBits(detached->uv, uvOf(kept), what);
            // choleskyOnTheMesh sets neither weights nor a boundary shape, so its result is
            // comparable with this one recipe only.
            if (recipe.weights == MapWeights::cotan && recipe.boundary == MapBoundary::circle)
                expectSameBits(detached->uv, choleskyOnTheMesh(shape.meshSpec),
                               what + ", composed on the mesh");
        }
    }
}

TEST(DetachedSystem, FreeOtherLoopsAreSolvedAsOnTheMesh) {
    for (const Shape& shape : shapes()) {
        Mesh kept;
        build(kept, shape.meshSpec);
        HarmonicParameterizer onMesh(kept);
        ASSERT_EQ(mapByCholesky(onMesh, CholeskyOrdering::amd, {}, OtherLoops::free), "") << shape.name;

        auto mesh = std::make_unique<Mesh>();
        build(*mesh, shape.meshSpec);
        auto p = std::make_unique<HarmonicParameterizer>(*mesh);
        // One list collects the steps of both calls below, so its order covers the whole path from
        // placement to solve. The callbacks hold it by reference.
        std::vector<std::string> steps;
        DetachedSystem detached = detachCholeskyMap(
            *p, [&steps](const char* step) { steps.emplace_back(step); }, OtherLoops::free);
        p.reset();
        mesh.reset();
        ASSERT_EQ(solveDetachedSystem(detached, CholeskyOrdering::amd,
                                      [&steps](const char* step) { steps.emplace_back(step); }),
                  "")
            << shape.name;
        expectSameBits(detached.uv, uvOf(kept), shape.name);
        // A detached system therefore serves a single solve; another solve needs a new detach.
        EXPECT_EQ(detached.system.interior.size(), 0) << "the matrices are released after a solve";
        // Without rows there is nothing to factorise, so the list of steps is checked for the
        // other shapes only. The uv have been compared by now in either case.
        if (detached.rowIds.empty()) continue;
        EXPECT_EQ(steps, (std::vector<std::string>{"placement", "assembly + matrices", "analysis",
                                                   "factorisation", "solve"}))
            << shape.name;
    }
}

TEST(DetachedSystem, ConjugateGradientIsComputeMapToTheLastBitAndLine) {
    for (const Shape& shape : shapes()) {
        Mesh kept;
        build(kept, shape.meshSpec);
        HarmonicParameterizer onMesh(kept);
        std::ostringstream wanted;
        onMesh.computeMap(wanted);

        auto mesh = std::make_unique<Mesh>();
        build(*mesh, shape.meshSpec);
        auto p = std::make_unique<HarmonicParameterizer>(*mesh);
        DetachedSystem detached = detachCholeskyMap(*p);
        p.reset();
        mesh.reset();
        std::ostringstream got;
        // Starts at -1, which is no possible count, so an entry left unwritten differs from a
        // solve of 0 iterations.
        long iterations[2] = {-1, -1};
        solveDetachedByConjugateGradient(detached, got, iterations);
        // The whole log is compared as text, so the numbers printed in it must agree as well as
        // the final uv.
        EXPECT_EQ(got.str(), wanted.str()) << shape.name;
        EXPECT_EQ(iterations[0], onMesh.solveIterations[0]) << shape.name;
        EXPECT_EQ(iterations[1], onMesh.solveIterations[1]) << shape.name;
        expectSameBits(detached.uv, uvOf(kept), shape.name);
    }
}

TEST(DetachedSystem, TheJobBesideTheAnalysisRunsOnceBeforeTheSolveReturnsAndItsFailureIsThrown) {
    test::RingDisk disk;
    disk.rings = 5;
    for (const Shape& shape :
         {Shape{"disk", test::ringDisk(disk)}, Shape{"one triangle", test::oneTriangle()}}) {
        Mesh mesh;
        build(mesh, shape.meshSpec);
        HarmonicParameterizer p(mesh);
        DetachedSystem detached = detachCholeskyMap(p);
        // A copy taken before the solve writes its results into detached.uv; it holds the
        // placement alone.
        const std::vector<Vector2> placed = detached.uv;
        int runs = 0;
        EXPECT_EQ(solveDetachedSystem(detached, CholeskyOrdering::amd, {}, [&runs] { ++runs; }), "")
            << shape.name;
        // Holds for the single triangle too: the job has to run even where there is no interior
        // vertex to solve for.
        EXPECT_EQ(runs, 1) << shape.name;

        // Detached anew from the same parameterizer, because the first solve released its
        // matrices. The placement must come out the same for the last comparison to hold.
        DetachedSystem again = detachCholeskyMap(p);
        EXPECT_THROW((void)solveDetachedSystem(again, CholeskyOrdering::amd, {},
                                               [] { throw std::runtime_error("beside"); }),
                     std::runtime_error)
            << shape.name;
        expectSameBits(again.uv, placed, std::string(shape.name) + ": nothing solved after the throw");
    }
}

}  // namespace
}  // namespace diskmap
