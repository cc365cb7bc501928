/*
 * Maps one mesh by a sparse Cholesky factorisation and records each phase. loadMesh supplies the
 * mesh and the parameterizer, the linear system is detached from them, and the solve works on that
 * system while both are destroyed. The solved uv then fill the text prepared earlier. A refused
 * mesh or a failed solve returns early with the phases recorded so far.
 */
#include "bench/map_road.h"

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

#include "bench/road_steps.h"
#include "meshio/attributes.h"
#include "meshio/output_file.h"
#include "meshio/pending_text.h"
#include "meshio/writer.h"
#include "param/blas_threads.h"
#include "param/cholesky_map.h"

namespace diskmap::bench {
namespace {

using Clock = std::chrono::steady_clock;

bool writeText(const char* path, const std::string& text) {
    OutputFile file;
    if (file.open(path) && file.write(text) && file.commit()) return true;
    std::cerr << path << ": " << file.error() << '\n';
    return false;
}

}  // namespace

MapRoadFigures measureMapRoad(const char* inputPath, const char* outputPath, int threads) {
    MapRoadFigures figures;
    figures.openBlas = setBlasThreads(threads);
    PhaseClock clock(figures.phases);
    LoadedMesh loaded;
    const bool accepted = loadMesh(clock, inputPath, loaded);
    // Taken before the check, so that a refused mesh still reports its size, and before the solve,
    // whose job destroys the mesh.
    figures.vertexCount = static_cast<long long>(loaded.mesh->vertices.size());
    if (!accepted) return figures;

    // The steps from the analysis on are the solve; placement and assembly
    // are shared with diskmap.
    const auto lap = [&clock](const char* step) {
        // Names are compared by content; a step with another name counts as solve time.
        const bool shared =
            std::strcmp(step, "placement") == 0 || std::strcmp(step, "assembly + matrices") == 0;
        clock.lap(step).solve = !shared;
    };
    DetachedSystem detached = detachCholeskyMap(*loaded.parameterizer, lap);
    PendingText pending;
    double preparation = 0.0, teardown = 0.0;
    const std::string failure = solveDetachedSystem(detached, CholeskyOrdering::automatic, lap, [&] {
        const Clock::time_point start = Clock::now();
        pending = prepareMeshText(*loaded.mesh);
        preparation = secondsSince(start);
        const Clock::time_point end = Clock::now();
        // The parameterizer was built on the mesh, so it goes first.
        loaded.parameterizer.reset();
        loaded.mesh.reset();
        teardown = secondsSince(end);
    });
    if (!failure.empty()) {
        std::cerr << inputPath << ": the sparse Cholesky factorisation failed: " << failure << '\n';
        return figures;
    }
    figures.mapped = true;
    // Asked after the solve, because a request for 0 threads is settled only as the factorisation
    // starts.
    figures.blasThreads = figures.openBlas ? blasThreadsInUse() : 1;

    std::string text;
    appendFilled(text, pending,
                 [&detached](std::string& out, std::size_t k) { appendUvNumbers(out, detached.uv[k]); });
    pending = {};  // its text is in the output now
    (void)writeText(outputPath, text);
    clock.lap("write");
    // Both ran beside the analysis, whose lap already covers them; as references they are not
    // summed twice.
    clock.add("output preparation", preparation).reference = true;
    clock.add("teardown", teardown).reference = true;
    return figures;
}

}  // namespace diskmap::bench
