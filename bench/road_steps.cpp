/*
 * Loads, writes and releases the mesh and parameterizer that a road works on, closing a phase
 * after each step.
 */
#include "bench/road_steps.h"

#include <iostream>

#include "meshio/reader.h"
#include "meshio/writer.h"

namespace diskmap::bench {

bool loadMesh(PhaseClock& clock, const char* inputPath, LoadedMesh& loaded) {
    loaded.mesh = std::make_unique<Mesh>();
    // A failed read is printed but does not return here; the parameterizer's refusal decides the
    // result.
    if (const PathResult read = readMesh(*loaded.mesh, inputPath); !read) std::cerr << read.message << '\n';
    clock.lap("read");
    loaded.parameterizer = std::make_unique<HarmonicParameterizer>(*loaded.mesh);
    clock.lap("construction");
    if (loaded.parameterizer->refusal().empty()) return true;
    std::cerr << inputPath << ": " << loaded.parameterizer->refusal() << '\n';
    return false;
}

void writeAndTearDown(PhaseClock& clock, LoadedMesh& loaded, const char* outputPath) {
    if (const PathResult written = writeMesh(*loaded.mesh, outputPath); !written)
        std::cerr << written.message << '\n';
    clock.lap("write");
    // The parameterizer was built on the mesh, so it is destroyed first.
    loaded.parameterizer.reset();
    loaded.mesh.reset();
    clock.lap("teardown");
}

}  // namespace diskmap::bench
