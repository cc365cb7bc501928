// The peer: CGAL's discrete conformal map with the circular arc-length
// border (its default border and its default Eigen solver traits), on the
// same mesh, timed by phase.
#pragma once

#include "bench/phase_figures.h"

namespace diskmap::bench {

struct PeerFigures {
    PhaseFigures phases;  // read, parameterise, write
    long long vertexCount = 0;
    int errorCode = 0;  // the parameterizer's status; 0 is success
};

// Reads the OFF file at inputPath into a surface mesh, parameterises it from
// its longest border and writes the planar mesh to outputPath as OFF.
PeerFigures measureCgalPeer(const char* inputPath, const char* outputPath);

// The name printed beside the peer's figures.
const char* cgalPeerName();

}  // namespace diskmap::bench
