/*
 * Measures memory bandwidth by timing a[i] = b[i] + s * c[i] over three arrays shared out among
 * threads, and reports the fastest pass. The arrays are filled in the same parts that the passes
 * later work on.
 */
#include "bench/bandwidth_reference.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "bench/phase_figures.h"
#include "mesh/threads.h"

namespace diskmap::bench {

namespace {

// Kept out of line so that the passes cannot be merged or dropped.
[[gnu::noinline]] void triad(double* a, const double* b, const double* c, double s, long long n) {
    for (long long i = 0; i < n; ++i) a[i] = b[i] + s * c[i];
}

}  // namespace

TriadFigures measureTriad(double workingSetBytes, int threads, double minSeconds) {
    TriadFigures figures;
    // An element takes 24 bytes, one double in each array: 2,400,000 bytes make 100,000 elements.
    // Small sizes are raised to 4096.
    figures.elements = std::max(4096LL, static_cast<long long>(workingSetBytes / 24.0));
    figures.threads = std::max(1, threads);
    const auto n = static_cast<std::size_t>(figures.elements);
    // Multiplying before dividing makes neighbouring parts meet without gaps: 4096 elements on 3
    // threads split at 0, 1365, 2730 and 4096.
    const auto part = [&](int k) { return static_cast<long long>(n) * k / figures.threads; };
    const std::unique_ptr<double[]> a(new double[n]), b(new double[n]), c(new double[n]);
    runTasks(figures.threads, [&](int k) {
        std::fill(a.get() + part(k), a.get() + part(k + 1), 0.0);
        std::fill(b.get() + part(k), b.get() + part(k + 1), 1.0);
        std::fill(c.get() + part(k), c.get() + part(k + 1), 2.0);
    });
    double best = 0.0;
    double spent = 0.0;
    double scalar = 0.5;
    while (figures.passes < 5 || spent < minSeconds) {
        const auto start = std::chrono::steady_clock::now();
        runTasks(figures.threads, [&](int k) {
            triad(a.get() + part(k), b.get() + part(k), c.get() + part(k), scalar, part(k + 1) - part(k));
        });
        const double seconds = secondsSince(start);
        spent += seconds;
        ++figures.passes;
        // A pass too short for the clock is left out, which avoids dividing by zero.
        if (seconds > 0.0) best = std::max(best, 24.0 * static_cast<double>(n) / seconds);
        scalar = a[n / 2] * 1e-9;  // each pass depends on the one before
    }
    figures.bytesPerSecond = best;
    return figures;
}

}  // namespace diskmap::bench
