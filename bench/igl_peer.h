// The libigl peer: libigl's harmonic map (cotangent weights, the longest
// boundary loop on the circle, sparse Cholesky), built from the peers folder
// named by the CMake cache path DISKMAP_BENCH_PEERS and run as a program of
// its own on the same mesh.
#pragma once

#include <string>

namespace diskmap::bench {

struct IglFigures {
    bool ran = false;          // the program ended with status 0
    double readSeconds = 0.0;  // its own phase times, as it reports them
    double harmonicSeconds = 0.0;
    double writeSeconds = 0.0;
    double totalSeconds = 0.0;  // its whole run, read to write
    long long peakBytes = 0;    // its maximum resident set
};

// Runs the peer program at programPath on the OFF file at inputPath,
// writing u v per vertex to outputPath; its report goes to reportPath.
IglFigures runIglPeer(const std::string& programPath, const std::string& inputPath,
                      const std::string& outputPath, const std::string& reportPath);

}  // namespace diskmap::bench
