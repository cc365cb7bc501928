// The road of diskmap-tools map: the same mesh and matrices as diskmap, one
// sparse Cholesky factorisation for both coordinates, timed phase by phase.
#pragma once

#include "bench/phase_figures.h"
#include "param/direct/blas_threads.h"

namespace diskmap::bench {

struct MapRoadFigures {
    PhaseFigures phases;  // analysis, factorisation and solve count as the solve
    long long vertexCount = 0;
    bool mapped = false;  // the factorisation and solve succeeded
    bool openBlas = false;
    int blasThreads = 0;  // the thread count the factorisation ran on
    // Processor time of the process the road ran in, to the end of its
    // write: in the program and in the kernel for it.
    double programSeconds = 0.0;
    double kernelSeconds = 0.0;
};

// Reads inputPath, maps it by the road of diskmap-tools map with its default
// plan (automatic ordering) on threads OpenBLAS threads (0: the idle
// processors, decided as the factorisation starts), without the fallback,
// and writes outputPath as map writes it for a mesh file (the record line
// of the plan, none for the default; the uv in the shortest digits that
// read back the same), filled and written in blocks. Phases: read, then the road's
// steps (construction, placement, assembly + matrices, analysis until both
// it and the job beside it are done, factorisation, solve), write (the uv
// filled in, the file written); "output preparation" and "teardown", timed
// on their thread, are shown as references. When the mesh is refused or the
// factorisation fails, the reason goes to standard error and the figures
// stop there.
MapRoadFigures measureMapRoad(const char* inputPath, const char* outputPath,
                              int threads = kDefaultBlasThreads);

}  // namespace diskmap::bench
