#include "bench/map_road.h"

#include <cstring>
#include <iostream>
#include <string>

#include "bench/road_steps.h"
#include "param/blas_threads.h"
#include "param/cholesky_map.h"

namespace diskmap::bench {

MapRoadFigures measureMapRoad(const char* inputPath, const char* outputPath, int threads) {
    MapRoadFigures figures;
    figures.openBlas = setBlasThreads(threads);
    PhaseClock clock(figures.phases);
    LoadedMesh loaded;
    const bool accepted = loadMesh(clock, inputPath, loaded);
    figures.vertexCount = static_cast<long long>(loaded.mesh->vertices.size());
    if (!accepted) return figures;

    // The steps from the analysis on are the solve; placement and assembly
    // are shared with diskmap.
    const std::string failure =
        mapByCholesky(*loaded.parameterizer, CholeskyOrdering::automatic, [&clock](const char* step) {
            const bool shared =
                std::strcmp(step, "placement") == 0 || std::strcmp(step, "assembly + matrices") == 0;
            clock.lap(step).solve = !shared;
        });
    if (!failure.empty()) {
        std::cerr << inputPath << ": the sparse Cholesky factorisation failed: " << failure << '\n';
        return figures;
    }
    figures.mapped = true;
    figures.blasThreads = figures.openBlas ? blasThreadsInUse() : 1;

    writeAndTearDown(clock, loaded, outputPath);
    return figures;
}

}  // namespace diskmap::bench
