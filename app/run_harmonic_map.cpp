#include "app/run_harmonic_map.h"

#include <iostream>

#include "mesh/mesh.h"
#include "meshio/reader.h"
#include "meshio/writer.h"
#include "param/harmonic_parameterizer.h"

namespace diskmap {

ExitStatus runHarmonicMap(const char* inputPath, const char* outputPath) {
    Mesh mesh;
    if (!readMesh(mesh, inputPath)) return kExitFailure;
    HarmonicParameterizer parameterizer(mesh);
    if (!parameterizer.refusal().empty()) {
        std::cerr << inputPath << ": " << parameterizer.refusal() << '\n';
        return kExitFailure;
    }
    parameterizer.computeMap();
    return writeMesh(mesh, outputPath) ? kExitSuccess : kExitFailure;
}

}  // namespace diskmap
