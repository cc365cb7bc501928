/*
 * Estimates memory bandwidth by timing passes of one array kernel and keeping the fastest. A value
 * from each result feeds the next pass, which ties the passes into a sequence.
 */
#include "bench/bandwidth_reference.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/phase_figures.h"

namespace diskmap::bench {

namespace {

// Kept out of line so that the passes cannot be merged or dropped.
[[gnu::noinline]] void triad(double* a, const double* b, const double* c, double s, long long n) {
    for (long long i = 0; i < n; ++i) a[i] = b[i] + s * c[i];
}

}  // namespace

TriadFigures measureTriad(double workingSetBytes, double minSeconds) {
    TriadFigures figures;
    // Three doubles per element make 24 bytes, so 24,000,000 bytes give 1,000,000 elements.
    figures.elements = std::max(4096LL, static_cast<long long>(workingSetBytes / 24.0));
    const auto n = static_cast<std::size_t>(figures.elements);
    std::vector<double> a(n, 0.0), b(n, 1.0), c(n, 2.0);
    double best = 0.0;
    double spent = 0.0;
    double scalar = 0.5;
    // Both limits must be met, and only time inside the kernel counts towards minSeconds.
    while (figures.passes < 5 || spent < minSeconds) {
        const auto start = std::chrono::steady_clock::now();
        triad(a.data(), b.data(), c.data(), scalar, figures.elements);
        const double seconds = secondsSince(start);
        spent += seconds;
        ++figures.passes;
        // A pass too short for the clock counts as a pass but is left out of the rate, which
        // avoids a division by zero.
        if (seconds > 0.0) best = std::max(best, 24.0 * static_cast<double>(n) / seconds);
        scalar = a[n / 2] * 1e-9;  // each pass depends on the one before
    }
    figures.bytesPerSecond = best;
    return figures;
}

}  // namespace diskmap::bench
