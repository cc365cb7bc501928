#include "api/map_mesh.h"

#include <chrono>
#include <mutex>
#include <sstream>

#include "api/text_lines.h"
#include "mesh/navigation.h"
#include "param/blas_threads.h"
#include "param/cholesky_map.h"
#include "param/harmonic_parameterizer.h"
#include "param/other_boundaries.h"
#include "param/quality/flipped_faces.h"

namespace diskmap::api {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void solveByConjugateGradient(HarmonicParameterizer& parameterizer, MapReport& report) {
    report.solver = "conjugate gradient";
    std::ostringstream progress;
    parameterizer.computeMap(progress);
    for (const std::string& line : splitLines(progress.str())) {
        // The two progress lines around the preparation are not warnings.
        if (line != "Eigen Decomposition" && line != "Eigen Decomposition Finished")
            report.warnings.push_back(line);
    }
    report.iterations = {parameterizer.solveIterations[0], parameterizer.solveIterations[1]};
}

// The BLAS thread count is the process's: it is set only when a call asks
// for another one than the last, so that parallel calls with the same
// options never change it while another one factorises.
void useBlasThreads(int threads) {
    static std::mutex mutex;
    static int current = -1;
    const std::lock_guard<std::mutex> lock(mutex);
    if (threads == current) return;
    setBlasThreads(threads);
    current = threads;
}

void solveByCholesky(HarmonicParameterizer& parameterizer, int threads, OtherLoops otherLoops,
                     MapReport& report) {
    report.solver = "sparse Cholesky";
    useBlasThreads(threads);
    Clock::time_point stepStart = Clock::now();
    const std::string failure = mapByCholesky(
        parameterizer, CholeskyOrdering::automatic,
        [&](const char* step) {
            report.steps.push_back({step, secondsSince(stepStart)});
            stepStart = Clock::now();
        },
        otherLoops);
    if (!failure.empty()) throw MapError("the sparse Cholesky factorisation failed: " + failure);
}

void reportMesh(Mesh& mesh, const HarmonicParameterizer& parameterizer, MapReport& report) {
    report.vertices = mesh.vertices.size();
    report.faces = mesh.faces.size();
    report.interiorVertices = static_cast<std::size_t>(parameterizer.interiorCount);
    report.boundaryVertices = static_cast<std::size_t>(parameterizer.boundaryCount);
    const BoundaryLoop& loop = *parameterizer.boundaryLoops.loops.front();
    for (const Halfedge* h : loop.halfedges) report.boundaryLoop.push_back(target(h)->id);
    report.boundaryLength = loop.length;
    report.otherBoundaryLoops = parameterizer.boundaryLoops.loops.size() - 1;
    report.flippedFaces = countFlippedFaces(mesh, loop.halfedges);
}

}  // namespace

void checkOptions(const MapOptions& options) {
    if (options.holes == Holes::free && options.solver == Solver::conjugateGradient)
        throw std::invalid_argument(
            "holes \"free\" is solved by the sparse Cholesky factorisation only; leave out solver "
            "\"cg\" or use holes \"pin\"");
    if (options.threads < 0)
        throw std::invalid_argument("threads must be 0 (the idle processors) or a positive number, not " +
                                    std::to_string(options.threads));
}

MapReport mapMesh(Mesh& mesh, const MapOptions& options) {
    checkOptions(options);
    HarmonicParameterizer parameterizer(mesh);
    if (!parameterizer.refusal().empty()) throw MapError(parameterizer.refusal());
    const OtherBoundaries other = findOtherBoundaries(parameterizer);
    if (options.holes == Holes::free && other.unconnectedVertices > 0) {
        throw MapError(std::to_string(other.unconnectedVertices) +
                       " vertices are not connected to the longest boundary loop, so holes \"free\" cannot "
                       "place them; split the mesh into its parts and map each on its own");
    }
    MapReport report;
    if (options.solver == Solver::conjugateGradient) {
        solveByConjugateGradient(parameterizer, report);
    } else {
        solveByCholesky(parameterizer, options.threads,
                        options.holes == Holes::free ? OtherLoops::free : OtherLoops::pinned, report);
    }
    if (options.holes == Holes::pin) {
        std::ostringstream warning;
        warnAboutOtherBoundaries(other, warning);
        for (const std::string& line : splitLines(warning.str())) report.warnings.push_back(line);
    }
    reportMesh(mesh, parameterizer, report);
    return report;
}

}  // namespace diskmap::api
