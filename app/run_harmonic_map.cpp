#include "app/run_harmonic_map.h"

#include "mesh/mesh.h"

namespace diskmap {

ExitStatus runHarmonicMap(const char* inputPath, const char* outputPath) {
    (void)inputPath;
    (void)outputPath;
    Mesh mesh;
    return kExitSuccess;
}

}  // namespace diskmap
