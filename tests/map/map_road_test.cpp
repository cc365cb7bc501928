// The road: every plan gives the same uv bits, lines and steps whether it
// keeps the mesh or releases it; diskmap's map by Cholesky is the composed
// solve on the mesh, by the conjugate gradient computeMap itself; the
// fallback is the conjugate gradient; free holes solve their whole fans.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "map/map_road.h"
#include "mesh/face_ring.h"
#include "mesh/navigation.h"
#include "param/direct/sparse_cholesky.h"
#ifdef DISKMAP_HAVE_HYPRE
#include "param/direct/multigrid_solver.h"
#endif
#include "param/harmonic_parameterizer.h"
#include "param/harmonic_system.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

using test::build;
using test::MeshSpec;

// These tests run one mesh along two roads: mapMesh, which writes the uv into a mesh the caller
// keeps, and mapMeshReleasing, which takes the mesh over and returns the uv in its outcome.
// runKept and runReleased build a fresh mesh for each run and gather the outcome, the uv and what
// the listener heard into a RoadRun. The tests then compare those records with each other, with a
// solve composed from the parts, or with the conjugate gradient. Comparisons are to the bit where
// the arithmetic must be identical, and within a tolerance where another ordering or solver rounds
// differently.
struct Shape {
    const char* name;
    MeshSpec meshSpec;
};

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
    // The first erase has already moved the later faces down by two, so positions 40 and 41 here
    // were 42 and 43 in the full grid. Swapping the two erases without changing the numbers would
    // cut a different second hole.
    twoHoles.faces.erase(twoHoles.faces.begin() + 40, twoHoles.faces.begin() + 42);
    // The shapes include extremes: one triangle has no interior vertex, so its system is empty,
    // though every step is still expected to be reported. The reordered grid's list is a
    // permutation of its 20 vertex ids, so uv stored in the wrong order would show.
    return {{"one triangle", test::oneTriangle()},
            {"square of four", test::squareOfFour()},
            {"jittered disk", test::ringDisk(disk)},
            {"disk with a hole", test::ringDisk(holed)},
            {"grid with two holes", twoHoles},
            {"reordered grid", test::reordered(test::grid(4, 5), {7,  1,  20, 3,  4,  5,  6,  2,  9,  10,
                                                                  11, 12, 13, 14, 15, 16, 17, 18, 19, 8})}};
}

// A disk beside a closed tetrahedron: the tetrahedron's rows of A form the
// Laplacian of a closed mesh, which is singular, so A is not positive
// definite and the Cholesky factorisation fails.
MeshSpec diskBesideClosedMesh() {
    MeshSpec meshSpec = test::squareOfFour();
    const MeshSpec closed = test::tetrahedron();
    // Face ids count from 1, so adding the number of points already present makes them follow on.
    // The square has 5 points, and the tetrahedron's ids 1 to 4 become 6 to 9.
    const int offset = static_cast<int>(meshSpec.points.size());
    // The shift only keeps the two parts from overlapping in space. They are separate because no
    // face uses ids of both.
    for (Vector3 p : closed.points) meshSpec.points.push_back({p.x + 10, p.y, p.z});
    // Each face is taken by value, because its ids are changed before it is appended and closed is
    // const.
    for (std::vector<int> f : closed.faces) {
        for (int& id : f) id += offset;
        meshSpec.faces.push_back(f);
    }
    return meshSpec;
}

// The values are in the order of mesh.vertices. Comparing two runs by index is valid because both
// build their mesh from the same spec.
std::vector<Vector2> uvOf(const Mesh& mesh) {
    std::vector<Vector2> uv;
    for (const Vertex* v : mesh.vertices) uv.push_back(v->uv);
    return uv;
}

// Comparing bit patterns is stricter than comparing doubles: 0.0 and -0.0 count as different,
// while a NaN equals a NaN of the same bits. The size check guards the indexing below, but being
// an ASSERT in a helper it leaves only this function, and the calling test goes on.
void expectSameBits(const std::vector<Vector2>& got, const std::vector<Vector2>& want,
                    const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[k].u), std::bit_cast<std::uint64_t>(want[k].u))
            << what << ", vertex " << k;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[k].v), std::bit_cast<std::uint64_t>(want[k].v))
            << what << ", vertex " << k;
    }
}

// Everything a listener hears.
class HeardListener : public MapListener {
public:
    std::ostream& progress() override { return lines; }
    // The name alone is kept, so two runs can be compared by the sequence of their steps.
    void stepDone(const MapStep& step) override { steps.emplace_back(step.name); }
    void solvingBy(Factorisation factorisation) override { solving.push_back(factorisation); }
    void fallingBack(const std::string& why, const std::string&) override { fellBackFrom.push_back(why); }
    void meshReleased() override { ++releases; }

    std::ostringstream lines;
    std::vector<std::string> steps;
    std::vector<std::string> fellBackFrom;
    std::vector<Factorisation> solving;
    int releases = 0;
};

// Both roads fill the same record, so a test need not know where the uv came from. looks stays 0
// in a kept run, which has no last look.
struct RoadRun {
    MapOutcome outcome;
    std::vector<Vector2> uv;
    std::string lines;
    std::vector<std::string> steps;
    std::vector<std::string> fellBackFrom;
    std::vector<Factorisation> solving;
    int looks = 0;
    int releases = 0;
};

RoadRun runKept(const MeshSpec& meshSpec, const MapPlan& plan) {
    Mesh mesh;
    build(mesh, meshSpec);
    HeardListener listener;
    RoadRun run;
    run.outcome = mapMesh(mesh, plan, listener);
    // The uv are copied out before the local mesh is destroyed, and whatever the status is, so
    // that a test can also see what a failed run left in the mesh.
    run.uv = uvOf(mesh);
    run.lines = listener.lines.str();
    run.steps = listener.steps;
    run.fellBackFrom = listener.fellBackFrom;
    run.solving = listener.solving;
    run.releases = listener.releases;
    return run;
}

RoadRun runReleased(const MeshSpec& meshSpec, const MapPlan& plan) {
    auto mesh = std::make_unique<Mesh>();
    build(*mesh, meshSpec);
    HeardListener listener;
    RoadRun run;
    // Ownership of the mesh passes to the call, so nothing may read it afterwards. The callback
    // counts into run.looks, a field apart from the outcome assigned here, so the assignment does
    // not overwrite the count.
    run.outcome = mapMeshReleasing(
        std::move(mesh), plan, [&run](const Mesh&) { ++run.looks; }, listener);
    run.uv = run.outcome.uv;
    run.lines = listener.lines.str();
    run.steps = listener.steps;
    run.fellBackFrom = listener.fellBackFrom;
    run.solving = listener.solving;
    run.releases = listener.releases;
    return run;
}

// diskmap's map by Cholesky on the mesh itself, composed of its parts:
// placement, the lower triangle, one factorisation, the solution stored by
// index.
std::vector<Vector2> choleskyOnTheMesh(const MeshSpec& meshSpec) {
    Mesh mesh;
    build(mesh, meshSpec);
    HarmonicParameterizer p(mesh);
    // The boundary must be placed before the right-hand sides are built: they carry the boundary's
    // uv into the interior equations, and take them from the mesh.
    p.placeBoundary();
    const HarmonicMatrices system =
        buildHarmonicMatrices(mesh, p.interiorCount, p.boundaryCount, StoredPart::lowerTriangle);
    // The ordering has to be the one plans() sets. Another elimination order would round
    // differently, and the comparison to the bit would fail.
    SparseCholesky solver(CholeskyOrdering::amd);
    const DirectSolution s =
        solveDirectly(solver, system.interior, boundaryRightHandSides(system, mesh, p.boundaryCount));
    // This has to be an EXPECT: a fatal assertion returns without a value, which a function
    // returning a vector does not allow.
    EXPECT_EQ(s.failure.why, "");
    // The one factorisation serves both coordinates; column 0 of the solution is u and column 1 is
    // v.
    for (int c = 0; c < 2; ++c) storeInteriorValues(mesh, s.x.col(c), c);
    return uvOf(mesh);
}

// Every plan that passes the rules, on every shape.
std::vector<MapPlan> plans() {
    // The loops try 3 x 2 x 2 x 3 = 36 combinations and keep those without a conflict. The free
    // border is not among them.
    std::vector<MapPlan> all;
    for (MapWeights weights : {MapWeights::cotan, MapWeights::meanValue, MapWeights::uniform})
        for (MapBoundary boundary : {MapBoundary::circle, MapBoundary::square})
            for (MapHoles holes : {MapHoles::pin, MapHoles::free})
                for (MapSolver solver : {MapSolver::cholesky, MapSolver::cg, MapSolver::amg}) {
                    MapPlan plan;
                    plan.weights = weights;
                    plan.boundary = boundary;
                    plan.holes = holes;
                    plan.solver = solver;
                    // A fixed ordering keeps the Cholesky results comparable to the bit with
                    // choleskyOnTheMesh.
                    plan.ordering = CholeskyOrdering::amd;
                    // The first test compares every cg plan with computeMap without looking at its
                    // weights, border or holes, so it relies on conflict() to let cg through only
                    // for the map that computeMap makes.
                    if (plan.conflict() == PlanConflict::none) all.push_back(plan);
                }
    return all;
}

// The ordering is left out of the label because plans() gives all its plans the same one; the
// ordering test adds it to its own messages.
std::string nameOfPlan(const MapPlan& plan) {
    return nameOf(plan.weights) + ", " + nameOf(plan.boundary) + ", holes " + nameOf(plan.holes) + ", " +
           nameOf(plan.solver);
}

TEST(MapRoad, EveryPlanGivesTheSameUvKeptOrReleased) {
    for (const Shape& shape : shapes()) {
        for (const MapPlan& plan : plans()) {
            const std::string what = std::string(shape.name) + ": " + nameOfPlan(plan);
            const RoadRun kept = runKept(shape.meshSpec, plan);
            const RoadRun released = runReleased(shape.meshSpec, plan);
            // A fatal check, because all that follows takes the status of the kept run to stand
            // for both.
            ASSERT_EQ(kept.outcome.status, released.outcome.status) << what;
            EXPECT_EQ(kept.outcome.why, released.outcome.why) << what;
            EXPECT_EQ(kept.lines, released.lines) << what;
            EXPECT_EQ(kept.steps, released.steps) << what;
            EXPECT_EQ(kept.releases, 0) << what;
            // The single triangle on the square border ends here: its loop has 3 vertices, fewer
            // than the four corners. A refused run has no map, so the uv, looks and releases are
            // not compared.
            if (!kept.outcome.mapped()) {
                // The one refusal among these shapes: the square border needs four corners.
                EXPECT_EQ(kept.outcome.status, MapOutcome::Status::borderRefused) << what;
                EXPECT_NE(kept.outcome.why, "") << what;
                continue;
            }
            EXPECT_EQ(released.looks, 1) << what;
            EXPECT_EQ(released.releases, 1) << what;
            // A kept run leaves its result in the mesh alone; only the releasing road fills
            // outcome.uv.
            EXPECT_TRUE(kept.outcome.uv.empty()) << what;
            expectSameBits(released.uv, kept.uv, what);
            EXPECT_EQ(kept.outcome.iterations, released.outcome.iterations) << what;
            if (plan.isDiskmapsMap() && plan.holes == MapHoles::pin && plan.solver == MapSolver::cholesky)
                expectSameBits(kept.uv, choleskyOnTheMesh(shape.meshSpec), what + ", composed on the mesh");
            if (plan.solver == MapSolver::cg) {
                // computeMap needs a mesh of its own, built anew, because the runs above have
                // already used up theirs.
                Mesh mesh;
                build(mesh, shape.meshSpec);
                HarmonicParameterizer p(mesh);
                std::ostringstream lines;
                p.computeMap(lines);
                expectSameBits(kept.uv, uvOf(mesh), what + ", computeMap");
                EXPECT_EQ(kept.lines, lines.str()) << what;
                EXPECT_EQ(kept.outcome.iterations[0], p.solveIterations[0]) << what;
                // The conjugate gradient solves u and v one after the other and reports each. The
                // direct roads in the other branch solve both in a single step, after an analysis
                // and a factorisation.
                EXPECT_EQ(kept.steps,
                          (std::vector<std::string>{"construction", "placement", "assembly + matrices",
                                                    "solver preparation", "solve u", "solve v"}))
                    << what;
            } else {
                // The progress lines come from the conjugate gradient's iterations, so the other
                // solvers must leave the stream empty.
                EXPECT_EQ(kept.lines, "") << what;
                EXPECT_EQ(kept.steps,
                          (std::vector<std::string>{"construction", "placement", "assembly + matrices",
                                                    "analysis", "factorisation", "solve"}))
                    << what;
            }
        }
    }
}

// Every ordering's map, kept or released, is AMD's to 1e-9, by the same
// steps; the released road looks at the mesh and releases it once, before
// the analysis or beside it.
TEST(MapRoad, EveryOrderingGivesAmdsMapToWithin1e9) {
    for (const Shape& shape : shapes()) {
        MapPlan amd;
        amd.ordering = CholeskyOrdering::amd;
        // One kept AMD run per shape is the reference. The other orderings eliminate the unknowns
        // in another sequence and round differently, hence the tolerance instead of equal bits.
        const RoadRun want = runKept(shape.meshSpec, amd);
        ASSERT_TRUE(want.outcome.mapped()) << shape.name;
        for (CholeskyOrdering ordering :
             {CholeskyOrdering::automatic, CholeskyOrdering::metis, CholeskyOrdering::nestedDissection}) {
            MapPlan plan;
            plan.ordering = ordering;
            const std::string what = std::string(shape.name) + ", " + nameOf(ordering);
            const RoadRun released = runReleased(shape.meshSpec, plan);
            EXPECT_EQ(released.looks, 1) << what;
            EXPECT_EQ(released.releases, 1) << what;
            for (const RoadRun& run : {runKept(shape.meshSpec, plan), released}) {
                ASSERT_TRUE(run.outcome.mapped()) << what;
                EXPECT_EQ(run.steps, want.steps) << what;
                // Fatal, because the loop below indexes both vectors by the size of the first.
                ASSERT_EQ(run.uv.size(), want.uv.size()) << what;
                for (std::size_t k = 0; k < run.uv.size(); ++k) {
                    EXPECT_NEAR(run.uv[k].u, want.uv[k].u, 1e-9) << what << ", vertex " << k;
                    EXPECT_NEAR(run.uv[k].v, want.uv[k].v, 1e-9) << what << ", vertex " << k;
                }
            }
        }
    }
}

// A failed Cholesky factorisation of diskmap's map: with the fallback the
// conjugate gradient's uv and lines, the failure told once; without it a
// failure that leaves the interior uv as they were.
TEST(MapRoad, TheFallbackIsTheConjugateGradient) {
    const MeshSpec meshSpec = diskBesideClosedMesh();
    const std::string failure =
        "the sparse Cholesky factorisation failed: the matrix is not positive definite (found at vertex ";
    // The reference run goes straight to the conjugate gradient. It can succeed where Cholesky
    // fails: no vertex of the tetrahedron touches the placed loop, so its right-hand side is zero
    // and the singular system still has solutions.
    const RoadRun cg = runKept(meshSpec, MapPlan::harmonicMap());
    ASSERT_TRUE(cg.outcome.mapped());
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "released");
        // The default plan tries Cholesky and has the fallback on, which the checks below depend
        // on.
        MapPlan plan;
        const RoadRun fellBack = keep ? runKept(meshSpec, plan) : runReleased(meshSpec, plan);
        ASSERT_TRUE(fellBack.outcome.mapped());
        EXPECT_EQ(fellBack.outcome.solved, MapOutcome::Solved::conjugateGradientAfterFailure);
        ASSERT_EQ(fellBack.fellBackFrom.size(), 1u);
        // rfind with position 0 finds the text only at the very start, so this tests for a prefix.
        // The expected text stops before the vertex number, which is therefore left open.
        EXPECT_EQ(fellBack.fellBackFrom[0].rfind(failure, 0), 0u) << fellBack.fellBackFrom[0];
        // The outcome keeps the reason for the failure even though the mesh was mapped in the end.
        EXPECT_EQ(fellBack.outcome.why, fellBack.fellBackFrom[0]);
        expectSameBits(fellBack.uv, cg.uv, "fallback");
        EXPECT_EQ(fellBack.lines, cg.lines);
        EXPECT_EQ(fellBack.outcome.iterations, cg.outcome.iterations);

        plan.fallback = false;
        const RoadRun failed = keep ? runKept(meshSpec, plan) : runReleased(meshSpec, plan);
        EXPECT_EQ(failed.outcome.status, MapOutcome::Status::failed);
        EXPECT_EQ(failed.outcome.why, fellBack.outcome.why);
        EXPECT_TRUE(failed.fellBackFrom.empty());
        EXPECT_EQ(failed.lines, "");
        // Only a kept mesh can show what a failed run left behind. Index k is vertex k + 1: 0 is
        // the square's interior vertex, and 5 to 8 are the tetrahedron's vertices 6 to 9.
        if (keep) {
            // Vertices 2 to 5 are the placed loop; the others were not solved.
            for (std::size_t k : {0, 5, 6, 7, 8}) {
                EXPECT_EQ(failed.uv[k].u, 0.0) << "vertex " << k;
                EXPECT_EQ(failed.uv[k].v, 0.0) << "vertex " << k;
            }
        }
    }
}

// A multigrid solve that does not converge (its iterations limited to one
// here; a program without hypre fails at its analysis) is followed by the
// Cholesky factorisation, whatever the plan's fallback: the Cholesky map's
// bits, the failure told once.
TEST(MapRoad, AMultigridSolveThatFailsIsFollowedByTheFactorisation) {
    // The disk needs enough rings that a single multigrid iteration cannot converge on it; on a
    // very small mesh the failure might not occur.
    test::RingDisk shape;
    shape.rings = 12;
    const MeshSpec meshSpec = test::ringDisk(shape);
    MapPlan cholesky;
    cholesky.ordering = CholeskyOrdering::amd;
    const RoadRun want = runKept(meshSpec, cholesky);
    ASSERT_TRUE(want.outcome.mapped());
#ifdef DISKMAP_HAVE_HYPRE
    // The limit is not part of the plan. It stays in force for the runs below until it is set
    // again before the converging run.
    limitMultigridIterations(1);
    const std::string failure =
        "the multigrid solver failed: the multigrid conjugate gradient did not converge in 1 iterations";
#else
    const std::string failure = "the multigrid solver failed: this program was built without hypre";
#endif
    for (const bool keep : {true, false}) {
        for (const bool fallback : {true, false}) {
            SCOPED_TRACE(std::string(keep ? "kept" : "released") + (fallback ? "" : ", no fallback"));
            // Copying the reference plan carries over its AMD ordering, so the factorisation after
            // the failure can match the reference to the bit.
            MapPlan plan = cholesky;
            plan.solver = MapSolver::amg;
            plan.fallback = fallback;
            const RoadRun run = keep ? runKept(meshSpec, plan) : runReleased(meshSpec, plan);
            ASSERT_TRUE(run.outcome.mapped()) << run.outcome.why;
            EXPECT_EQ(run.outcome.solved, MapOutcome::Solved::choleskyAfterMultigridFailure);
            // Only the multigrid solve is announced through solvingBy. The Cholesky factorisation
            // that follows is told through fallingBack, so a second entry here would be an error.
            EXPECT_EQ(run.solving, std::vector<Factorisation>{Factorisation::multigrid});
            ASSERT_EQ(run.fellBackFrom.size(), 1u);
            EXPECT_EQ(run.fellBackFrom[0].rfind(failure, 0), 0u) << run.fellBackFrom[0];
            EXPECT_EQ(run.outcome.why, run.fellBackFrom[0]);
            expectSameBits(run.uv, want.uv, "after the multigrid solve");
            // Two solvers were tried, yet the mesh must be released once and not again for the
            // second.
            EXPECT_EQ(run.releases, keep ? 0 : 1);
        }
    }
#ifdef DISKMAP_HAVE_HYPRE
    // With 0 the solve converges again, so this must come before the run that expects multigrid to
    // succeed.
    limitMultigridIterations(0);
    MapPlan plan = cholesky;
    plan.solver = MapSolver::amg;
    const RoadRun converged = runReleased(meshSpec, plan);
    ASSERT_TRUE(converged.outcome.mapped());
    EXPECT_EQ(converged.outcome.solved, MapOutcome::Solved::multigrid);
    EXPECT_EQ(converged.solving, std::vector<Factorisation>{Factorisation::multigrid});
    EXPECT_EQ(runReleased(meshSpec, cholesky).solving, std::vector<Factorisation>{Factorisation::cholesky});
    EXPECT_TRUE(converged.fellBackFrom.empty());
    for (std::size_t k = 0; k < want.uv.size(); ++k) {
        // The iterative solve stops at a tolerance, so it is held to the factorisation's map
        // within 1e-9 and not to its bits.
        EXPECT_NEAR(converged.uv[k].u, want.uv[k].u, 1e-9) << "vertex " << k;
        EXPECT_NEAR(converged.uv[k].v, want.uv[k].v, 1e-9) << "vertex " << k;
    }
#endif
}

TEST(MapRoad, RefusalsAndPartsApartAreOutcomesNotMaps) {
    Mesh closed;
    build(closed, test::tetrahedron());
    StreamListener quiet(std::cerr);
    const MapOutcome refused = mapMesh(closed, MapPlan{}, quiet);
    EXPECT_EQ(refused.status, MapOutcome::Status::refused);
    EXPECT_EQ(refused.why, "the mesh has no boundary loop (it is closed or empty)");

    MapPlan free;
    free.holes = MapHoles::free;
    // The same mesh is attempted with pinned holes in the fallback test. With free holes it is
    // turned down before the last look, so looks stays 0; the 4 unconnected vertices are the
    // tetrahedron's.
    const RoadRun apart = runReleased(diskBesideClosedMesh(), free);
    EXPECT_EQ(apart.outcome.status, MapOutcome::Status::partsApart);
    EXPECT_EQ(apart.outcome.other.unconnectedVertices, 4u);
    EXPECT_EQ(apart.looks, 0);

    // A plan that breaks the rules is the caller's mistake and throws, unlike an unsuitable mesh,
    // which is reported in the outcome. The mesh here is a valid disk, so the plan alone causes
    // the exception.
    MapPlan broken;
    broken.threads = -1;
    Mesh disk;
    build(disk, test::squareOfFour());
    EXPECT_THROW(mapMesh(disk, broken, quiet), std::invalid_argument);
}

// The last look runs once, beside the analysis; what it throws is thrown
// again from the road, with nothing solved.
TEST(MapRoad, TheLastLooksFailureIsThrownAgain) {
    test::RingDisk shape;
    shape.rings = 5;
    for (const MapPlan& plan : {MapPlan{}, MapPlan::harmonicMap()}) {
        // Each plan needs a new mesh, since the call takes ownership even when it ends by
        // throwing.
        auto mesh = std::make_unique<Mesh>();
        build(*mesh, test::ringDisk(shape));
        // The listener lives outside the call, so the steps reported before the exception can
        // still be read after it.
        HeardListener listener;
        EXPECT_THROW(
            mapMeshReleasing(
                std::move(mesh), plan, [](const Mesh&) { throw std::runtime_error("last look"); }, listener),
            std::runtime_error);
        EXPECT_EQ(std::count(listener.steps.begin(), listener.steps.end(), "solve"), 0);
    }
}

// Free holes: every vertex but those of the longest loop is solved for, so
// the Laplacian vanishes at each of them over its whole fan (the natural
// boundary), and the hole lies inside the disk without a fold; pinned, the
// hole is at (0, 0).
TEST(MapRoad, FreeHolesSolveTheWholeFanOfEveryVertexOffTheCircle) {
    for (const MapHoles holes : {MapHoles::free, MapHoles::pin}) {
        Mesh mesh;
        build(mesh, test::annulus());
        MapPlan plan;
        plan.holes = holes;
        plan.ordering = CholeskyOrdering::amd;
        StreamListener quiet(std::cerr);
        // The kept road is used because the checks below read the edge weights and the neighbours
        // from the mesh after the map is made.
        ASSERT_TRUE(mapMesh(mesh, plan, quiet).mapped());
        for (int id : {6, 7, 10, 11}) {
            Vertex* v = test::vertex(mesh, id);
            SCOPED_TRACE("hole vertex " + std::to_string(id));
            if (holes == MapHoles::pin) {
                EXPECT_EQ(v->uv.u, 0.0);
                EXPECT_EQ(v->uv.v, 0.0);
                continue;
            }
            // lu and lv sum weight times difference over all neighbours, those along the hole's
            // rim included. Both vanish only if the vertex was solved for with its whole fan; a
            // vertex put in place by hand would in general leave a remainder.
            double lu = 0.0, lv = 0.0;
            for (VertexNeighbourIterator it(v); !it.finished(); it.advance()) {
                Vertex* w = it.neighbour();
                const double weight = Mesh::edgeBetween(v, w)->weight;
                lu += weight * (v->uv.u - w->uv.u);
                lv += weight * (v->uv.v - w->uv.v);
            }
            EXPECT_NEAR(lu, 0.0, 1e-12);
            EXPECT_NEAR(lv, 0.0, 1e-12);
            // The disk is centred at (0.5, 0.5), so this bound keeps the hole's vertices clear of
            // the outer circle.
            EXPECT_LT(std::hypot(v->uv.u - 0.5, v->uv.v - 0.5), 0.45);
        }
        // Pinning puts the whole hole at one point, so a face with a side on the hole has two
        // equal corners and area 0, which the strict check below would reject.
        if (holes == MapHoles::pin) continue;
        for (const Face* f : mesh.faces) {
            const auto k = triangleCorners(f);
            const Vector2 a = k[0]->uv, b = k[1]->uv, c = k[2]->uv;
            // This is twice the signed area, positive when the corners run counterclockwise: (0,
            // 0), (1, 0), (0, 1) gives 1 * 1 - 0 * 0 = 1. A flat face gives 0 and a folded one a
            // negative value, and both fail.
            EXPECT_GT((b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u), 0.0) << "face " << f->id;
        }
    }
}

}  // namespace
}  // namespace diskmap
