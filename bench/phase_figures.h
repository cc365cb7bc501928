// The figures of one measured road: a row per phase.
#pragma once

#include <chrono>

namespace diskmap::bench {

// Seconds of the steady clock since start.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct PhaseFigure {
    const char* name = "";  // a string literal
    double seconds = 0.0;
    long long peakBytes = 0;  // peak resident memory of the process at the end of the phase
    int iterations = -1;      // conjugate-gradient iterations; -1 for a phase without a solve
    bool solve = false;       // counted as solve time rather than as the rest
    bool reference = false;   // shown for information, not part of the road's sum
};

struct PhaseFigures {
    static constexpr int kMaxPhases = 20;
    PhaseFigure phases[kMaxPhases];
    int count = 0;

    // Sum over the phases that are not references; solve phases only, or
    // the others only.
    double solveSeconds() const;
    double restSeconds() const;
    double totalSeconds() const { return solveSeconds() + restSeconds(); }
    long long peakBytes() const;  // the largest peak of any phase
};

// Records consecutive phases of one road into a PhaseFigures: each lap
// closes the phase that began at the previous lap (or at construction).
class PhaseClock {
public:
    explicit PhaseClock(PhaseFigures& figures);
    PhaseFigure& lap(const char* name);
    // Starts the next phase now, leaving out the time since the last lap.
    void restart();
    // A phase measured elsewhere, or derived from the others.
    PhaseFigure& add(const char* name, double seconds);

private:
    PhaseFigures& figures_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace diskmap::bench
