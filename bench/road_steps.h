// The steps that every road of the benchmark takes the same way: loading
// the mesh with its parameterizer, and writing and destroying them.
#pragma once

#include <memory>

#include "bench/phase_figures.h"
#include "mesh/mesh.h"
#include "param/harmonic_parameterizer.h"

namespace diskmap::bench {

struct LoadedMesh {
    std::unique_ptr<Mesh> mesh;
    std::unique_ptr<HarmonicParameterizer> parameterizer;
};

// Reads inputPath and constructs the parameterizer, timed as the phases
// "read" and "construction". When the mesh is refused, prints the refusal
// as diskmap does ("<path>: <why>") and returns false.
bool loadMesh(PhaseClock& clock, const char* inputPath, LoadedMesh& loaded);

// Writes the mesh to outputPath and destroys the parameterizer and the mesh,
// timed as the phases "write" and "teardown".
void writeAndTearDown(PhaseClock& clock, LoadedMesh& loaded, const char* outputPath);

}  // namespace diskmap::bench
