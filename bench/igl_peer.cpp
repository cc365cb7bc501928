/*
 * Runs the peer as a separate process and collects its figures from two places: success and peak
 * memory from the process itself, phase times from the text report it leaves.
 */
#include "bench/igl_peer.h"

#include <cstdio>
#include <fstream>

#include "bench/whole_process.h"

namespace diskmap::bench {

namespace {

// The value of a "name: value" line of the peer's report, or 0.
double reportValue(const std::string& reportPath, const std::string& name) {
    std::ifstream in(reportPath);
    std::string line;
    while (std::getline(in, line)) {
        // rfind from position 0 matches only at the start of the line; for "read_s: 1.25" the
        // number begins at 6 + 2 = 8.
        if (line.rfind(name + ": ", 0) == 0) return std::stod(line.substr(name.size() + 2));
    }
    return 0.0;
}

}  // namespace

IglFigures runIglPeer(const std::string& programPath, const std::string& inputPath,
                      const std::string& outputPath, const std::string& reportPath) {
    IglFigures figures;
    // Removed first, so that times of an earlier run cannot be taken for this one's.
    std::remove(reportPath.c_str());
    const ProcessFigures run = runProcess({programPath, inputPath, outputPath}, reportPath);
    figures.ran = run.ran;
    figures.peakBytes = run.peakBytes;
    if (figures.ran) {
        figures.readSeconds = reportValue(reportPath, "read_s");
        figures.harmonicSeconds = reportValue(reportPath, "harmonic_s");
        figures.writeSeconds = reportValue(reportPath, "write_s");
        figures.totalSeconds = reportValue(reportPath, "total_s");
    }
    return figures;
}

}  // namespace diskmap::bench
