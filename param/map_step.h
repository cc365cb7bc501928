// What a step of the map tells as it ends, for the clocks and reports of
// its callers.
#pragma once

#include <functional>
#include <limits>

namespace diskmap {

struct MapStep {
    // A string literal: "construction", "placement", "assembly + matrices", "solver
    // preparation", "solve u", "solve v" (conjugate gradient), "analysis",
    // "factorisation", "solve" (direct solve, both columns).
    const char* name = "";
    long iterations = -1;  // "solve u" and "solve v": the solve's iterations
    double residual = std::numeric_limits<double>::quiet_NaN();  // ... its relative residual
    bool converged = false;  // ... and whether it converged (with a right-hand side other than zero)
    long long entries = -1;  // "assembly + matrices": the entries of A as stored
};

// Hears each step as it ends; steps after a failure are not reported.
using StepDone = std::function<void(const MapStep& step)>;

// Calls stepDone with step, when stepDone is given.
inline void reportStep(const StepDone& stepDone, const MapStep& step) {
    if (stepDone) stepDone(step);
}

}  // namespace diskmap
