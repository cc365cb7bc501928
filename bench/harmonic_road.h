// The road of one diskmap -harmonic_map run, through the project's library,
// timed phase by phase.
#pragma once

#include "bench/phase_figures.h"

namespace diskmap::bench {

struct SolveFigures {
    int iterations = 0;
    double seconds = 0.0;  // the conjugate-gradient call alone
    double error = 0.0;    // relative residual the solver reports
    bool success = false;
};

struct HarmonicRoadFigures {
    PhaseFigures phases;
    long long vertexCount = 0;
    long long interiorCount = 0;
    long long boundaryCount = 0;
    long long faceCount = 0;
    long long edgeCount = 0;
    long long storedEntries = 0;  // entries of A as stored
    long long lowerEntries = 0;   // entries of A in its lower triangle, diagonal included
    bool solved = false;          // the two solves ran
    SolveFigures solves[2];       // u, then v
    int solveThreads = 1;         // the threads the solves shared out their rows to

    // Bytes one iteration must move: the lower triangle of A (value and row
    // index per entry, column starts) and the 19 vector passes of the
    // library's iteration (product 2, p.tmp 2, x update 3, residual update
    // 3, residual norm 1, preconditioner 3, r.z 2, direction update 3).
    double cgBytesPerIteration() const;
    // What one iteration touches: A as stored plus six vectors (x, residual,
    // direction, preconditioned residual, product, inverse diagonal).
    double cgWorkingSetBytes() const;
    // cgBytesPerIteration times the iterations of both solves, over their time.
    double cgBytesPerSecond() const;
};

// Reads inputPath, maps it by diskmap's road (mapMesh with
// MapPlan::harmonicMap()) and writes outputPath. Phases: read, then the
// road's steps (construction as a whole, a reference row; placement,
// assembly + matrices, solver preparation, solve u, solve v: the solve rows
// hold the right-hand side, the solve and the copy into the mesh), then the
// construction's steps again one by one (boundary loops, the three geometry
// passes, and the numbering and checks derived as the remainder), write,
// teardown. When the mesh cannot be mapped, the figures stop after the road.
// Without solve, the road is not run: read, construction (the
// parameterizer alone) and its steps again, write and teardown, for work on
// those phases.
// solveThreads is the plan's (MapPlan::solveThreads: 0, the idle processors).
HarmonicRoadFigures measureHarmonicRoad(const char* inputPath, const char* outputPath, bool solve = true,
                                        int solveThreads = 0);

}  // namespace diskmap::bench
