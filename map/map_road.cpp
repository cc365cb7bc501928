#include "map/map_road.h"

#include <cassert>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "map/mesh_parts.h"
#include "map/part_layout.h"
#include "mesh/navigation.h"
#include "mesh/threads.h"
#include "param/detached_system.h"
#include "param/direct/direct_solver.h"
#include "param/free_border.h"
#include "param/free_holes.h"
#include "param/harmonic_parameterizer.h"
#include "param/harmonic_solver.h"
#include "param/mean_value_weights.h"
#include "param/square_boundary.h"
#include "param/uniform_weights.h"

namespace diskmap {
namespace {

using Status = MapOutcome::Status;

// What the outcome tells of the mesh and its loops, taken before anything
// renumbers or destroys them.
void describe(const Mesh& mesh, const HarmonicParameterizer& parameterizer, MapOutcome& outcome) {
    outcome.vertices = mesh.vertices.size();
    outcome.faces = mesh.faces.size();
    outcome.interiorVertices = static_cast<std::size_t>(parameterizer.interiorCount);
    outcome.boundaryVertices = static_cast<std::size_t>(parameterizer.boundaryCount);
    outcome.other = findOtherBoundaries(parameterizer);
    outcome.boundaryLoops = parameterizer.boundaryLoops.loops.size();
    const BoundaryLoop& loop = *parameterizer.boundaryLoops.loops.front();
    outcome.boundaryLoop.reserve(loop.halfedges.size());
    for (const Halfedge* h : loop.halfedges) outcome.boundaryLoop.push_back(target(h)->id);
    outcome.boundaryLength = loop.length;
}

// Fixes the given vertices at their uv and numbers them among themselves,
// all others among themselves as unknowns, each kind in Mesh::vertices
// order. Returns the walk that fixes them, or nothing and refusal the
// reason: an id that no vertex of the mesh has, an id given twice.
std::optional<SystemWalk> placeGivenUv(Mesh& mesh, const std::vector<GivenUv>& given, int& unknownCount,
                                       int& fixedCount, std::string& refusal) {
    auto fixed = std::make_shared<std::unordered_set<const Vertex*>>();
    for (const GivenUv& uv : given) {
        const auto found = mesh.vertexById.find(uv.id);
        if (found == mesh.vertexById.end()) {
            refusal =
                "vertex " + std::to_string(uv.id) + " of the given uv is not a vertex of the mesh's faces";
            return std::nullopt;
        }
        if (!fixed->insert(found->second).second) {
            refusal = "vertex " + std::to_string(uv.id) + " is given twice";
            return std::nullopt;
        }
        found->second->uv = {uv.u, uv.v};
    }
    unknownCount = 0;
    fixedCount = 0;
    for (Vertex* v : mesh.vertices) v->index = fixed->count(v) > 0 ? fixedCount++ : unknownCount++;
    if (unknownCount == 0) {
        refusal = "every vertex is given; nothing is left to solve for";
        return std::nullopt;
    }
    return SystemWalk{nullptr, [fixed](const Vertex* v) { return fixed->count(v) > 0; }};
}

// Places the border of the plan and detaches the system of its weights, the
// part of A that the factorisation reads stored: "placement", then
// "assembly + matrices"; the outcome's flattenedFaces for the square.
// Nothing, and the outcome's why the reason, when the square border refuses
// the longest loop or the given uv cannot be placed.
std::optional<DetachedSystem> detachPlanned(HarmonicParameterizer& parameterizer, const MapPlan& plan,
                                            Factorisation factorisation, const StepDone& stepDone,
                                            MapOutcome& outcome) {
    int unknownCount = parameterizer.interiorCount, fixedCount = parameterizer.boundaryCount;
    SystemWalk walk;
    if (!plan.given.empty()) {
        std::optional<SystemWalk> given =
            placeGivenUv(*parameterizer.mesh, plan.given, unknownCount, fixedCount, outcome.why);
        if (!given) return std::nullopt;
        walk = std::move(*given);
    } else if (plan.boundary == MapBoundary::square) {
        SquarePlacement placed = placeSquareBoundary(*parameterizer.boundaryLoops.loops.front());
        if (!placed.refusal.empty()) {
            outcome.why = std::move(placed.refusal);
            return std::nullopt;
        }
        outcome.flattenedFaces = placed.flattenedFaces;
    } else {
        parameterizer.placeBoundary();
    }
    reportStep(stepDone, {"placement"});
    if (plan.holes == MapHoles::free) walk = numberForFreeHoles(parameterizer, unknownCount, fixedCount);
    walk.weight = plan.weights == MapWeights::meanValue ? meanValueWeight
                  : plan.weights == MapWeights::uniform ? uniformWeight
                                                        : DirectedWeight{nullptr};
    const StoredPart part =
        factorisation == Factorisation::lu ? StoredPart::whole : StoredPart::lowerTriangle;
    DetachedSystem detached = detachHarmonicSystem(*parameterizer.mesh, unknownCount, fixedCount, part, walk);
    reportStep(stepDone, {.name = "assembly + matrices", .entries = detached.system.interior.nonZeros()});
    return detached;
}

// How a plan of this factorisation solves.
MapOutcome::Solved solvedBy(Factorisation factorisation) {
    return factorisation == Factorisation::lu          ? MapOutcome::Solved::lu
           : factorisation == Factorisation::multigrid ? MapOutcome::Solved::multigrid
                                                       : MapOutcome::Solved::cholesky;
}

template <class System>
std::string failureText(Factorisation factorisation, const DirectFailure& failure, const System& detached) {
    std::string why = factorisation == Factorisation::lu ? "the sparse LU factorisation failed: "
                      : factorisation == Factorisation::multigrid
                          ? "the multigrid solver failed: "
                          : "the sparse Cholesky factorisation failed: ";
    why += failure.why;
    const int column = failure.column;
    if (column >= 0 && column < static_cast<int>(detached.rowIds.size()))
        why += " (found at vertex " + std::to_string(detached.rowIds[static_cast<std::size_t>(column)]) + ")";
    return why;
}

// A solver of the factorisation that has run its analysis of a, in the
// ordering the plan picks for a's size, beside (when given) running on
// another thread meanwhile, or before it with nested dissection: "analysis"
// once both have ended and the analysis succeeded (analysed true). nullptr,
// and why, when the program has no direct solver; beside has run then too.
std::unique_ptr<DirectSolver> analyseBeside(Factorisation factorisation, const MapPlan& plan,
                                            const Eigen::SparseMatrix<double>& a,
                                            const std::function<void()>& beside, const StepDone& stepDone,
                                            bool& analysed, std::string& why) {
    const CholeskyOrdering ordering = plan.choleskyOrdering(static_cast<std::size_t>(a.rows()));
    std::unique_ptr<DirectSolver> solver = makeDirectSolver(factorisation, {ordering, plan.threads});
    if (!solver) {
        if (beside) beside();
        why = "this program has no direct solver; map with the conjugate gradient";
        return nullptr;
    }
    // Nested dissection's analysis holds copies of the graph of a few hundred
    // bytes per row, the multigrid solver's its copy of A and the hierarchy:
    // they wait for the mesh's release, so that they never add to the mesh's
    // memory.
    const bool overlap =
        beside && (factorisation == Factorisation::lu || (factorisation == Factorisation::cholesky &&
                                                          ordering != CholeskyOrdering::nestedDissection));
    if (beside && !overlap) beside();
    runTasks(overlap ? 2 : 1, [&](int task) {
        if (task == 0)
            analysed = solver->analyse(a);
        else
            beside();
    });
    if (analysed) reportStep(stepDone, {"analysis"});
    return solver;
}

// Solves the detached system (a DetachedSystem or a FreeBorderSystem) by the
// factorisation, beside (when given) running on another thread while the
// analysis runs, or before it with nested dissection: "analysis" once both
// have ended, "factorisation", "solve". On success sets the uv of every
// vertex that is not fixed and releases the factor and the matrices, in
// that order, before "solve"; otherwise gives why, the uv and the matrices
// as they were, the factor released.
template <class System>
bool solveByFactorisation(System& detached, Factorisation factorisation, const MapPlan& plan,
                          const std::function<void()>& beside, const StepDone& stepDone, std::string& why) {
    const Eigen::SparseMatrix<double>& a = detached.system.interior;
    bool analysed = false;
    std::unique_ptr<DirectSolver> solver =
        analyseBeside(factorisation, plan, a, beside, stepDone, analysed, why);
    if (!solver) return false;
    Eigen::MatrixXd rhs = detached.rightHandSides();
    Eigen::MatrixXd x;
    if (analysed) {
        if (solver->factorise(a, rhs.cols())) {
            reportStep(stepDone, {"factorisation"});
            if (solver->solve(rhs, x)) {
                solver.reset();
                rhs = {};
                detached.setSolution(x);
                x = {};
                detached.system = {};
                reportStep(stepDone, {"solve"});
                return true;
            }
        }
    }
    why = failureText(factorisation, solver->failure(), detached);
    return false;
}

// Solves the free border of a disk by one factorisation of A, beside (when
// given) running while the analysis runs: "analysis", "factorisation", then
// the log scale factor's solve, the border and the solve of the
// coordinates, "solve". On success sets the uv of every solved vertex and
// the loop's and releases the factor and the matrices; otherwise gives why.
bool solveConformalBorder(ConformalBorderSystem& detached, const MapPlan& plan,
                          const std::function<void()>& beside, const StepDone& stepDone, std::string& why) {
    const Eigen::SparseMatrix<double>& a = detached.system.interior;
    bool analysed = false;
    std::unique_ptr<DirectSolver> solver =
        analyseBeside(Factorisation::cholesky, plan, a, beside, stepDone, analysed, why);
    if (!solver) return false;
    if (analysed) {
        Eigen::MatrixXd u, x;
        if (solver->factorise(a, 2)) {
            reportStep(stepDone, {"factorisation"});
            if (solver->solve(detached.scaleFactorRightHandSide(), u)) {
                detached.placeBorder(u);
                u = {};
                if (solver->solve(detached.rightHandSides(), x)) {
                    solver.reset();
                    detached.setSolution(x);
                    x = {};
                    detached.system = {};
                    reportStep(stepDone, {"solve"});
                    return true;
                }
            }
        }
    }
    why = failureText(Factorisation::cholesky, solver->failure(), detached);
    return false;
}

// What the road of one part tells: all but the release of the part's mesh,
// a fallback naming the part.
class PartListener : public MapListener {
public:
    PartListener(MapListener& outer, const std::string& part) : outer_(outer), part_(part) {}
    std::ostream& progress() override { return outer_.progress(); }
    void stepDone(const MapStep& step) override { outer_.stepDone(step); }
    void solvingBy(Factorisation factorisation) override { outer_.solvingBy(factorisation); }
    void fallingBack(const std::string& why, const std::string& instead) override {
        outer_.fallingBack(part_ + why, instead);
    }

private:
    MapListener& outer_;
    const std::string& part_;
};

// "part 2 of 3 (120 vertices from vertex 57): ", the words before what a
// part's road tells.
std::string partName(const Mesh& part, std::size_t k, std::size_t count) {
    return "part " + std::to_string(k + 1) + " of " + std::to_string(count) + " (" +
           std::to_string(part.vertices.size()) + " vertices from vertex " +
           std::to_string(part.vertices.front()->id) + "): ";
}

// MapParts::each on a mesh of more than one part: every part built as a mesh
// of its own (mesh_parts.h), then the mesh released after lastLook when
// owned, every part mapped by the road of the plan's other choices, and the
// disks laid out (part_layout.h). The first part refused or failed ends the
// road with its outcome, its why naming the part.
MapOutcome mapEachPart(Mesh& mesh, std::unique_ptr<Mesh>* owned, const MapPlan& plan, const MeshParts& found,
                       const std::function<void(const Mesh&)>& lastLook, MapListener& listener) {
    std::vector<std::unique_ptr<Mesh>> parts;
    std::vector<PartMap> maps(found.count);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < found.count; ++k) {
        parts.push_back(std::make_unique<Mesh>());
        maps[k].area = buildPart(found, k, *parts.back());
        names.push_back(partName(*parts.back(), k, found.count));
    }
    MapOutcome outcome;
    outcome.vertices = mesh.vertices.size();
    outcome.faces = mesh.faces.size();
    if (owned != nullptr) {
        if (lastLook) lastLook(mesh);
        owned->reset();
        listener.meshReleased();
    }
    MapPlan onePart = plan;
    onePart.parts = MapParts::longest;
    for (std::size_t k = 0; k < found.count; ++k) {
        PartListener heard(listener, names[k]);
        MapOutcome part = mapMeshReleasing(std::move(parts[k]), onePart, {}, heard);
        if (!part.mapped()) {
            part.why = names[k] + part.why;
            return part;
        }
        outcome.interiorVertices += part.interiorVertices;
        outcome.boundaryVertices += part.boundaryVertices;
        outcome.other.loops += part.other.loops;
        outcome.other.loopVertices += part.other.loopVertices;
        outcome.boundaryLoops += part.boundaryLoops;
        outcome.iterations[0] += part.iterations[0];
        outcome.iterations[1] += part.iterations[1];
        outcome.borderCrossings += part.borderCrossings;
        if (k == 0 || part.boundaryLength > outcome.boundaryLength) {
            outcome.boundaryLoop = std::move(part.boundaryLoop);
            outcome.boundaryLength = part.boundaryLength;
        }
        if (k == 0) outcome.solved = part.solved;
        const bool fellBack = part.solved == MapOutcome::Solved::conjugateGradientAfterFailure ||
                              part.solved == MapOutcome::Solved::choleskyAfterMultigridFailure;
        if (fellBack && outcome.why.empty()) {
            outcome.solved = part.solved;
            outcome.why = names[k] + part.why;
        }
        maps[k].uv = std::move(part.uv);
    }
    layOutParts(maps);
    std::vector<Vector2> uv(found.partOf.size());
    std::vector<std::size_t> next(found.count, 0);
    for (std::size_t i = 0; i < uv.size(); ++i) {
        const std::size_t k = found.partOf[i];
        uv[i] = maps[k].uv[next[k]++];
    }
    if (owned != nullptr) {
        outcome.uv = std::move(uv);
    } else {
        auto placed = uv.begin();
        for (Vertex* v : mesh.vertices) v->uv = *placed++;
    }
    outcome.parts = found.count;
    outcome.status = Status::mapped;
    return outcome;
}

// The road of both forms; owned, when given, owns mesh and is released
// beside the analysis (or at the end), after lastLook.
MapOutcome runRoad(Mesh& mesh, std::unique_ptr<Mesh>* owned, const MapPlan& plan,
                   const std::function<void(const Mesh&)>& lastLook, MapListener& listener) {
    if (const PlanConflict conflict = plan.conflict(); conflict != PlanConflict::none)
        throw std::invalid_argument(conflictMessage(conflict, plan, OptionWords::library));
    if (plan.parts == MapParts::each) {
        const MeshParts parts = findParts(mesh);
        if (parts.count > 1) return mapEachPart(mesh, owned, plan, parts, lastLook, listener);
    }
    const StepDone stepDone = [&listener](const MapStep& step) { listener.stepDone(step); };
    MapOutcome outcome;
    auto parameterizer = std::make_unique<HarmonicParameterizer>(mesh);
    if (!parameterizer->refusal().empty()) {
        outcome.why = parameterizer->refusal();
        return outcome;
    }
    reportStep(stepDone, {"construction"});
    describe(mesh, *parameterizer, outcome);
    if (plan.holes == MapHoles::free && outcome.other.unconnectedVertices > 0) {
        outcome.status = Status::partsApart;
        return outcome;
    }

    // The last look and the mesh's end, for the form that owns it.
    const auto release = [&] {
        if (lastLook) lastLook(mesh);
        parameterizer.reset();
        owned->reset();
        listener.meshReleased();
    };
    const std::optional<Factorisation> factorisation = plan.factorisation();
    if (!factorisation) {
        parameterizer->computeMap(listener.progress(), stepDone, plan.solveThreads);
        outcome.iterations = {parameterizer->solveIterations[0], parameterizer->solveIterations[1]};
        outcome.status = Status::mapped;
        if (owned != nullptr) {
            outcome.uv.reserve(mesh.vertices.size());
            for (const Vertex* v : mesh.vertices) outcome.uv.push_back(v->uv);
            release();
        }
        return outcome;
    }

    std::function<void()> beside;
    if (owned != nullptr) beside = release;
    if (plan.boundary == MapBoundary::free) {
        // A disk: the conformal map whose border keeps its lengths; with
        // other loops the least-squares one, which solves them for like the
        // longest, so nothing is left off the border.
        const bool disk = outcome.other.loops == 0;
        ConformalBorderSystem conformal;
        FreeBorderSystem leastSquares;
        if (disk)
            conformal = detachConformalBorderSystem(*parameterizer);
        else
            leastSquares = detachFreeBorderSystem(*parameterizer);
        reportStep(stepDone, {"placement"});
        const Eigen::Index entries =
            disk ? conformal.system.interior.nonZeros() : leastSquares.system.interior.nonZeros();
        reportStep(stepDone, {.name = "assembly + matrices", .entries = entries});
        outcome.other.loops = outcome.other.loopVertices = 0;
        outcome.solved = MapOutcome::Solved::cholesky;
        if (disk ? !solveConformalBorder(conformal, plan, beside, stepDone, outcome.why)
                 : !solveByFactorisation(leastSquares, *factorisation, plan, beside, stepDone, outcome.why)) {
            outcome.status = Status::failed;
            return outcome;
        }
        outcome.borderCrossings = conformal.borderCrossings;
        outcome.status = Status::mapped;
        std::vector<Vector2>& uv = disk ? conformal.uv : leastSquares.uv;
        if (owned != nullptr)
            outcome.uv = std::move(uv);
        else
            storeDetachedUv(uv, mesh);
        return outcome;
    }
    std::optional<DetachedSystem> detached =
        detachPlanned(*parameterizer, plan, *factorisation, stepDone, outcome);
    if (!detached) {
        outcome.status = Status::borderRefused;
        return outcome;
    }
    const Factorisation chosen =
        plan.factorisationFor(static_cast<std::size_t>(detached->system.interior.rows()));
    outcome.solved = solvedBy(chosen);
    listener.solvingBy(chosen);
    bool solved = solveByFactorisation(*detached, chosen, plan, beside, stepDone, outcome.why);
    if (!solved && chosen == Factorisation::multigrid) {
        // The mesh is gone by now, the system as it was: the factorisation
        // solves it, as the plan would have without the multigrid choice.
        listener.fallingBack(outcome.why, "sparse Cholesky factorisation");
        outcome.solved = MapOutcome::Solved::choleskyAfterMultigridFailure;
        std::string why;
        solved = solveByFactorisation(*detached, Factorisation::cholesky, plan, {}, stepDone, why);
        if (!solved) outcome.why = why;
    }
    if (!solved) {
        if (!plan.fallsBack()) {
            outcome.status = Status::failed;
            return outcome;
        }
        listener.fallingBack(outcome.why, "conjugate gradient");
        assert(detached->part == StoredPart::lowerTriangle);
        long iterations[2] = {0, 0};
        solveHarmonicByConjugateGradient(detached->system, static_cast<int>(detached->rowIds.size()),
                                         CoordinateColumns(*detached), listener.progress(), iterations,
                                         stepDone, plan.solveThreads);
        outcome.iterations = {iterations[0], iterations[1]};
        outcome.solved = MapOutcome::Solved::conjugateGradientAfterFailure;
    }
    outcome.status = Status::mapped;
    if (owned != nullptr)
        outcome.uv = std::move(detached->uv);
    else
        storeDetachedUv(detached->uv, mesh);
    return outcome;
}

}  // namespace

MapOutcome mapMesh(Mesh& mesh, const MapPlan& plan, MapListener& listener) {
    return runRoad(mesh, nullptr, plan, {}, listener);
}

MapOutcome mapMeshReleasing(std::unique_ptr<Mesh> mesh, const MapPlan& plan,
                            const std::function<void(const Mesh&)>& lastLook, MapListener& listener) {
    Mesh& kept = *mesh;
    return runRoad(kept, &mesh, plan, lastLook, listener);
}

}  // namespace diskmap
