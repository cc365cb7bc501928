#include "bench/map_road.h"

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "companion/blas_threads.h"
#include "companion/cholesky_map.h"
#include "companion/commands.h"
#include "mesh/mesh.h"
#include "meshio/reader.h"
#include "meshio/writer.h"
#include "param/harmonic_parameterizer.h"

namespace diskmap::bench {

MapRoadFigures measureMapRoad(const char* inputPath, const char* outputPath) {
    MapRoadFigures figures;
    const int threads = companion::MapOptions{}.threads;
    figures.openBlas = companion::setBlasThreads(threads);
    figures.blasThreads = figures.openBlas ? threads : 1;
    PhaseClock clock(figures.phases);
    auto mesh = std::make_unique<Mesh>();
    readMesh(*mesh, inputPath);
    clock.lap("read");
    auto parameterizer = std::make_unique<HarmonicParameterizer>(*mesh);
    clock.lap("construction");
    figures.vertexCount = static_cast<long long>(mesh->vertices.size());
    if (!parameterizer->refusal().empty()) {
        std::cerr << inputPath << ": " << parameterizer->refusal() << '\n';
        return figures;
    }

    // The steps from the analysis on are the solve; placement and assembly
    // are shared with diskmap.
    const std::string failure = companion::mapByCholesky(
        *parameterizer, companion::CholeskyOrdering::automatic, [&clock](const char* step) {
            const bool shared = std::strcmp(step, "placement") == 0 || std::strcmp(step, "assembly + matrices") == 0;
            clock.lap(step).solve = !shared;
        });
    if (!failure.empty()) {
        std::cerr << inputPath << ": the sparse Cholesky factorisation failed: " << failure << '\n';
        return figures;
    }
    figures.mapped = true;

    writeMesh(*mesh, outputPath);
    clock.lap("write");
    parameterizer.reset();
    mesh.reset();
    clock.lap("teardown");
    return figures;
}

}  // namespace diskmap::bench
