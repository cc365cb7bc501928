#include "api/map_mesh.h"

#include <chrono>
#include <sstream>

#include "api/text_lines.h"
#include "map/map_road.h"
#include "param/quality/flipped_faces.h"

namespace diskmap::api {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

MapPlan planOf(const MapOptions& options) {
    MapPlan plan;
    plan.solver = options.solver == Solver::conjugateGradient ? MapSolver::cg : MapSolver::cholesky;
    plan.holes = options.holes == Holes::free ? MapHoles::free : MapHoles::pin;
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
    void stepDone(const MapStep& step) override {
        if (timeSteps_ && std::string_view(step.name) != "construction")
            report_.steps.push_back({step.name, secondsSince(stepStart_)});
        stepStart_ = Clock::now();
    }
    std::string lines() const { return progress_.str(); }

private:
    MapReport& report_;
    bool timeSteps_;
    std::ostringstream progress_;
    Clock::time_point stepStart_ = Clock::now();
};

}  // namespace

void checkOptions(const MapOptions& options) {
    const MapPlan plan = planOf(options);
    if (const PlanConflict conflict = plan.conflict(); conflict != PlanConflict::none)
        throw std::invalid_argument(conflictMessage(conflict, plan, OptionWords::library));
}

MapReport mapMesh(Mesh& mesh, const MapOptions& options) {
    // The road refuses a plan that breaks a rule as checkOptions does.
    const MapPlan plan = planOf(options);
    MapReport report;
    ReportListener listener(report, plan.factorisation().has_value());
    const MapOutcome outcome = diskmap::mapMesh(mesh, plan, listener);
    switch (outcome.status) {
        case MapOutcome::Status::mapped:
            break;
        case MapOutcome::Status::partsApart:
            throw MapError(
                std::to_string(outcome.other.unconnectedVertices) +
                " vertices are not connected to the longest boundary loop, so holes \"free\" cannot "
                "place them; split the mesh into its parts and map each on its own");
        default:
            throw MapError(outcome.why);
    }
    if (!plan.factorisation()) {
        report.solver = "conjugate gradient";
        for (const std::string& line : splitLines(listener.lines())) {
            // The two progress lines around the preparation are not warnings.
            if (line != "Eigen Decomposition" && line != "Eigen Decomposition Finished")
                report.warnings.push_back(line);
        }
        report.iterations = outcome.iterations;
    } else {
        report.solver = "sparse Cholesky";
    }
    if (options.holes == Holes::pin) {
        std::ostringstream warning;
        warnAboutOtherBoundaries(outcome.other, warning);
        for (const std::string& line : splitLines(warning.str())) report.warnings.push_back(line);
    }
    report.vertices = outcome.vertices;
    report.faces = outcome.faces;
    report.interiorVertices = outcome.interiorVertices;
    report.boundaryVertices = outcome.boundaryVertices;
    report.boundaryLoop.assign(outcome.boundaryLoop.begin(), outcome.boundaryLoop.end());
    report.boundaryLength = outcome.boundaryLength;
    report.otherBoundaryLoops = outcome.boundaryLoops - 1;
    report.flippedFaces = countFlippedFaces(mesh);
    return report;
}

}  // namespace diskmap::api
