/*
 * Carries out a map for the public API and turns its result into a MapReport. planOf translates
 * MapOptions into a MapPlan, which checkOptions tests for conflicts, setOption edits by name and
 * the runs are started with. mapMesh, mapMeshReleasing and mapCutSoup differ in what they map and
 * in when the flipped faces can be counted; each hands runAndReport one function that runs the map
 * and one that gives that count. runAndReport adds the listener, the interruption scope and the
 * change of refusals into exceptions. Callers check the options and the fixed vertices before they
 * start a run.
 */
#include "api/map_mesh.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <sstream>

#include "api/text_lines.h"
#include "map/map_road.h"
#include "mesh/interruption.h"
#include "param/free_border.h"
#include "param/quality/flipped_faces.h"
#include "param/square_boundary.h"

namespace diskmap::api {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An enumerator that a chain below does not name falls to the chain's last value: a new Solver
// would quietly run as cholesky. Additions belong here and in setOption, which holds the reverse
// tables.
MapPlan planOf(const MapOptions& options) {
    MapPlan plan;
    plan.solver = options.solver == Solver::conjugateGradient ? MapSolver::cg
                  : options.solver == Solver::multigrid       ? MapSolver::amg
                  : options.solver == Solver::automatic       ? MapSolver::automatic
                                                              : MapSolver::cholesky;
    plan.holes = options.holes == Holes::free ? MapHoles::free : MapHoles::pin;
    plan.weights = options.weights == Weights::meanValue ? MapWeights::meanValue
                   : options.weights == Weights::uniform ? MapWeights::uniform
                                                         : MapWeights::cotan;
    plan.boundary = options.boundary == Boundary::square ? MapBoundary::square
                    : options.boundary == Boundary::free ? MapBoundary::free
                                                         : MapBoundary::circle;
    plan.parts = options.parts == Parts::each ? MapParts::each : MapParts::longest;
    // checkGiven has made sure of the sizes and ranges.
    if (options.fixedUv.size() == 2 * options.fixedVertices.size()) {
        // checkOptions gets here before checkGiven has run, so the test of the sizes also keeps
        // the indexing inside fixedUv. Vertices {4, 9} with uv {0, 0, 1, 0} give the entries (4,
        // 0, 0) and (9, 1, 0).
        for (std::size_t k = 0; k < options.fixedVertices.size(); ++k) {
            plan.given.push_back({static_cast<int>(options.fixedVertices[k]), options.fixedUv[2 * k],
                                  options.fixedUv[2 * k + 1]});
        }
    }
    plan.threads = options.threads;
    plan.fallback = false;  // a failed factorisation is the caller's MapError
    return plan;
}

// Collects the conjugate gradient's lines, and times the steps of a
// factorisation from the end of the construction on.
class ReportListener : public MapListener {
public:
    ReportListener(MapReport& report, bool timeSteps) : report_(report), timeSteps_(timeSteps) {}
    std::ostream& progress() override { return progress_; }
    // A step's time runs from the end of the one before. The construction is not reported but
    // still restarts the clock: if it ends at 2 s and the next step at 5 s, that step is given 3
    // s.
    void stepDone(const MapStep& step) override {
        if (timeSteps_ && std::string_view(step.name) != "construction")
            report_.steps.push_back({step.name, secondsSince(stepStart_)});
        // Throws Interruption, which runAndReport catches. The qualifier is needed because the
        // checkInterruption of this namespace, which takes options, hides the other. It comes
        // before the clock restarts, so the time spent in the caller's function is not charged to
        // the next step.
        diskmap::checkInterruption();
        stepStart_ = Clock::now();
    }
    // A multigrid solve that did not converge, followed by the factorisation,
    // is a warning of the report.
    void fallingBack(const std::string& why, const std::string& instead) override {
        report_.warnings.push_back(why + "; solved by " + instead + " instead");
    }
    std::string lines() const { return progress_.str(); }

private:
    // A reference, so the report must outlive the listener; runAndReport declares it first.
    MapReport& report_;
    bool timeSteps_;
    std::ostringstream progress_;
    // Set at creation, so that a run whose first step is not the construction still has a start to
    // time it from.
    Clock::time_point stepStart_ = Clock::now();
};

}  // namespace

void checkGiven(const MapOptions& options, std::int64_t end) {
    const std::vector<std::int64_t>& fixed = options.fixedVertices;
    // Tested before the loop, which reads fixedUv at 2k and 2k + 1. Two empty lists pass, and the
    // loop then does nothing.
    if (options.fixedUv.size() != 2 * fixed.size()) {
        throw std::invalid_argument("the fixed uv: " + std::to_string(options.fixedUv.size()) +
                                    " values for " + std::to_string(fixed.size()) +
                                    " fixed vertices; give 2 (u, v) for each");
    }
    for (std::size_t k = 0; k < fixed.size(); ++k) {
        // end is exclusive: with end 4, vertex 3 passes and vertex 4 is refused with "it must be 0
        // to 4 - 1".
        if (fixed[k] < 0 || fixed[k] >= end) {
            throw std::invalid_argument("fixed vertex " + std::to_string(k) + ": " +
                                        std::to_string(fixed[k]) + " is out of range; it must be 0 to " +
                                        std::to_string(end) + " - 1");
        }
        if (!std::isfinite(options.fixedUv[2 * k]) || !std::isfinite(options.fixedUv[2 * k + 1]))
            throw std::invalid_argument("fixed vertex " + std::to_string(k) + ": its uv is not finite");
    }
}

void releaseIdMapsForTheMap(Mesh& mesh, const MapOptions& options) {
    // Fixed vertices are named by id, so the id maps are kept when there are some; otherwise they
    // are released before the run.
    if (options.fixedVertices.empty()) mesh.releaseIdMaps();
}

void checkOptions(const MapOptions& options) {
    // The same translation as for the run itself, so what is tested here is the plan that will be
    // used.
    const MapPlan plan = planOf(options);
    if (const PlanConflict conflict = plan.conflict(); conflict != PlanConflict::none)
        throw std::invalid_argument(conflictMessage(conflict, plan, OptionWords::library));
}

// Returns true or throws; choice is changed only when value names one.
template <class Choice>
bool setChoice(Choice& choice, const std::string& name, const std::string& value) {
    if (const std::optional<Choice> named = choiceNamed<Choice>(value)) {
        choice = *named;
        return true;
    }
    // Each choice by its first name: older names are read, not offered.
    std::vector<std::string> offered;
    // An entry whose name differs from nameOf of its choice is another name for it, accepted above
    // but left out of the message.
    for (const NamedChoice<Choice>& named : namedChoices(Choice{}))
        if (nameOf(named.choice) == named.name) offered.emplace_back(named.name);
    std::string names;
    // Joins the quoted names with commas and a final "or": two give "pin" or "free", three give
    // "longest", "each" or a third in that pattern.
    for (std::size_t i = 0; i < offered.size(); ++i)
        names += (i == 0 ? "\"" : i + 1 < offered.size() ? ", \"" : " or \"") + offered[i] + "\"";
    throw std::invalid_argument(name + " must be " + names + ", not \"" + value + "\"");
}

void setOption(MapOptions& options, const std::string& name, const std::string& value) {
    // Starts from the options as they stand. setChoice throws before the assignment that follows
    // it, so a bad value leaves options unchanged.
    MapPlan plan = planOf(options);
    if (name == "solver") {
        setChoice(plan.solver, name, value);
        // The reverse of the table in planOf. The two must agree, or a name would select one
        // solver and the run use another.
        options.solver = plan.solver == MapSolver::cg          ? Solver::conjugateGradient
                         : plan.solver == MapSolver::amg       ? Solver::multigrid
                         : plan.solver == MapSolver::automatic ? Solver::automatic
                                                               : Solver::cholesky;
    } else if (name == "weights") {
        setChoice(plan.weights, name, value);
        options.weights = plan.weights == MapWeights::meanValue ? Weights::meanValue
                          : plan.weights == MapWeights::uniform ? Weights::uniform
                                                                : Weights::cotan;
    } else if (name == "boundary") {
        setChoice(plan.boundary, name, value);
        options.boundary = plan.boundary == MapBoundary::square ? Boundary::square
                           : plan.boundary == MapBoundary::free ? Boundary::free
                                                                : Boundary::circle;
    } else if (name == "holes") {
        setChoice(plan.holes, name, value);
        options.holes = plan.holes == MapHoles::free ? Holes::free : Holes::pin;
    } else if (name == "parts") {
        setChoice(plan.parts, name, value);
        options.parts = plan.parts == MapParts::each ? Parts::each : Parts::longest;
    } else {
        // Fields without a branch above, such as cut and threads, cannot be set by name and end
        // here too.
        throw std::invalid_argument("no option \"" + name +
                                    "\"; the options are solver, weights, boundary, holes and parts");
    }
}

void interruptible(const std::function<bool()>& interrupted, const std::function<void()>& work) {
    const InterruptionScope scope(interrupted);
    try {
        work();
        // Asks once more after the work, so that a request made during its last stretch is not
        // lost.
        diskmap::checkInterruption();
    } catch (const Interruption& interruption) {
        // Interruption is the type used inside the library; callers are promised Interrupted.
        // Other exceptions of the work pass through.
        throw Interrupted(interruption.what());
    }
}

void checkInterruption(const MapOptions& options) {
    // With no work to do, what remains of interruptible is the check at its end.
    interruptible(options.interrupted, [] {});
}

namespace {

// Runs the road through run(plan, listener), which gives its outcome, and
// reports it: refusals as MapError, the solver's lines and steps, the
// counts. flipped(outcome) gives the flipped faces of a mapped outcome.
template <class Run, class Flipped>
MapReport runAndReport(const MapOptions& options, Run&& run, Flipped&& flipped) {
    // The road refuses a plan that breaks a rule as checkOptions does.
    const MapPlan plan = planOf(options);
    MapReport report;
    // Steps are timed only when the plan has a factorisation; for the conjugate gradient, steps
    // stays empty.
    ReportListener listener(report, plan.factorisation().has_value());
    MapOutcome outcome;
    try {
        // Inside the try block, so the scope has ended before the report is filled in.
        const InterruptionScope scope(options.interrupted);
        outcome = run(plan, listener);
    } catch (const Interruption& interruption) {
        throw Interrupted(interruption.what());
    }
    switch (outcome.status) {
        case MapOutcome::Status::mapped:
            break;
        // Worded here instead of taken from outcome.why, because the advice names the values of
        // the API's own options.
        case MapOutcome::Status::partsApart:
            throw MapError(
                std::to_string(outcome.other.unconnectedVertices) +
                " vertices are not connected to the longest boundary loop, so holes \"free\" cannot "
                "place them; map each part on its own with parts \"each\"");
        default:
            throw MapError(outcome.why);
    }
    if (!plan.factorisation()) {
        report.solver = "conjugate gradient";
        // The conjugate gradient writes its complaints as text among its progress lines, so they
        // are picked out of the listener's stream line by line.
        for (const std::string& line : splitLines(listener.lines())) {
            // The two progress lines around the preparation are not warnings.
            if (line != "Eigen Decomposition" && line != "Eigen Decomposition Finished")
                report.warnings.push_back(line);
        }
        report.iterations = outcome.iterations;
    } else {
        // Goes by what solved the system and not by what was asked for: a multigrid run that fell
        // back is reported with the factorisation that replaced it.
        report.solver = outcome.solved == MapOutcome::Solved::lu          ? "sparse LU"
                        : outcome.solved == MapOutcome::Solved::multigrid ? "multigrid"
                                                                          : "sparse Cholesky";
    }
    // These warnings concern the pinned holes and the placed border, neither of which applies when
    // the caller has fixed vertices. The helpers print to a stream, so a string stream catches
    // their text and it is split into lines.
    if (options.holes == Holes::pin && plan.given.empty()) {
        std::ostringstream warning;
        warnAboutOtherBoundaries(outcome.other, warning);
        warnAboutFlattenedFaces(outcome.flattenedFaces, warning);
        warnAboutBorderCrossings(outcome.borderCrossings, warning);
        for (const std::string& line : splitLines(warning.str())) report.warnings.push_back(line);
    }
    report.vertices = outcome.vertices;
    report.faces = outcome.faces;
    report.interiorVertices = outcome.interiorVertices;
    report.boundaryVertices = outcome.boundaryVertices;
    report.boundaryLoop.assign(outcome.boundaryLoop.begin(), outcome.boundaryLoop.end());
    report.boundaryLength = outcome.boundaryLength;
    // The count includes the longest loop: 3 loops leave 2 others.
    report.otherBoundaryLoops = outcome.boundaryLoops - 1;
    report.parts = outcome.parts;
    // Called last because it may take the uv out of outcome, as the function from mapMeshReleasing
    // does; nothing may read outcome.uv after it.
    report.flippedFaces = flipped(outcome);
    return report;
}

}  // namespace

// The mesh outlives the run and holds the uv on its vertices, so the flipped faces can be counted
// from it afterwards.
MapReport mapMesh(Mesh& mesh, const MapOptions& options) {
    return runAndReport(
        options,
        [&](const MapPlan& plan, MapListener& listener) { return diskmap::mapMesh(mesh, plan, listener); },
        [&](const MapOutcome&) { return countFlippedFaces(mesh); });
}

MapReport mapMeshReleasing(std::unique_ptr<Mesh> mesh, const MapOptions& options,
                           const std::function<void(const Mesh&)>& lastLook, std::vector<Vector2>& uv) {
    // Counting flips needs both the faces and the final uv, but the mesh is gone by the time the
    // uv are handed back. The survey keeps what the count needs from the faces.
    FlipSurvey survey;
    const std::function<void(const Mesh&)> look = [&](const Mesh& last) {
        survey = surveyFlips(last);
        lastLook(last);
    };
    return runAndReport(
        options,
        [&](const MapPlan& plan, MapListener& listener) {
            // Moves the captured pointer away, so this function can run only once; runAndReport
            // calls it a single time.
            return diskmap::mapMeshReleasing(std::move(mesh), plan, look, listener);
        },
        [&](MapOutcome& outcome) {
            // Counted before the move on the next line, which leaves outcome.uv without its
            // values.
            const std::size_t flipped = countFlippedFaces(survey, outcome.uv);
            uv = std::move(outcome.uv);
            return flipped;
        });
}

MapReport mapCutSoup(std::span<const Vector3> points, std::span<const SoupTriangle> triangles,
                     const MapOptions& options, CutSoupMap& map, std::vector<std::string>& construction) {
    // Set by the callback while the cut mesh can be reached, and handed on by the last function
    // once the run is over.
    std::size_t flipped = 0;
    MapReport report = runAndReport(
        options,
        [&](const MapPlan& plan, MapListener& listener) {
            std::ostringstream lines;
            map = diskmap::mapCutSoup(points, triangles, {}, plan, listener, lines, {},
                                      [&](Mesh& cut) { flipped = countFlippedFaces(cut); });
            // Reached only when the map returns; if it throws, construction keeps what the caller
            // had in it.
            construction = splitLines(lines.str());
            return map.outcome;
        },
        [&](const MapOutcome&) { return flipped; });
    // runAndReport knows nothing of seams, so their count and length are added from the cut here.
    report.seamEdges = map.cut.seamEdges;
    report.seamLength = map.cut.seamLength;
    return report;
}

}  // namespace diskmap::api
