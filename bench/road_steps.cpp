#include "bench/road_steps.h"

#include <iostream>

#include "meshio/reader.h"
#include "meshio/writer.h"

namespace diskmap::bench {

bool loadMesh(PhaseClock& clock, const char* inputPath, LoadedMesh& loaded) {
    loaded.mesh = std::make_unique<Mesh>();
    readMesh(*loaded.mesh, inputPath);
    clock.lap("read");
    loaded.parameterizer = std::make_unique<HarmonicParameterizer>(*loaded.mesh);
    clock.lap("construction");
    if (loaded.parameterizer->refusal().empty()) return true;
    std::cerr << inputPath << ": " << loaded.parameterizer->refusal() << '\n';
    return false;
}

void writeAndTearDown(PhaseClock& clock, LoadedMesh& loaded, const char* outputPath) {
    writeMesh(*loaded.mesh, outputPath);
    clock.lap("write");
    loaded.parameterizer.reset();
    loaded.mesh.reset();
    clock.lap("teardown");
}

}  // namespace diskmap::bench
