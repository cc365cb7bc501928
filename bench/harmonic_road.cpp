/*
 * Times one harmonic mapping run on a single mesh, from reading to teardown. A PhaseClock appends
 * a row to the figures at each lap, so the order of the calls is the order of the rows, and
 * restart keeps bookkeeping between two phases out of the next one. The matrices are built once
 * and serve both coordinate solves, and the bandwidth methods later combine the entry counts and
 * solve figures gathered on the way.
 */
#include "bench/harmonic_road.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>

#include "bench/road_steps.h"
#include "mesh/mesh.h"
#include "param/boundary_loops.h"
#include "param/cotangent_weights.h"
#include "param/harmonic_parameterizer.h"
#include "param/harmonic_solver.h"
#include "param/harmonic_system.h"

namespace diskmap::bench {

namespace {

long long countLowerEntries(const Eigen::SparseMatrix<double>& a) {
    long long n = 0;
    for (int j = 0; j < a.outerSize(); ++j) {
        // The matrix is column-major by default, so j is the column and row >= j selects the
        // diagonal and what lies below it.
        for (Eigen::SparseMatrix<double>::InnerIterator it(a, j); it; ++it) {
            if (it.row() >= j) ++n;
        }
    }
    return n;
}

// One coordinate, as computeMap solves it.
SolveFigures solveCoordinate(Mesh& mesh, const HarmonicSolver& solver, const HarmonicMatrices& system,
                             int c) {
    const auto start = std::chrono::steady_clock::now();
    SolveFigures figures;
    figures.success = solveHarmonicCoordinate(solver, system, mesh, c);
    figures.seconds = secondsSince(start);
    // One solver serves both coordinates, so its figures are read before the next solve replaces
    // them.
    figures.iterations = static_cast<int>(solver.iterations());
    figures.error = solver.error();
    return figures;
}

}  // namespace

double HarmonicRoadFigures::cgBytesPerIteration() const {
    const double n = static_cast<double>(interiorCount);
    // With 1000 interior vertices and 4000 lower entries this is 48000 + 4004 + 152000 = 204004
    // bytes.
    return 12.0 * static_cast<double>(lowerEntries) + 4.0 * (n + 1.0) + 19.0 * 8.0 * n;
}

double HarmonicRoadFigures::cgWorkingSetBytes() const {
    const double n = static_cast<double>(interiorCount);
    return 12.0 * static_cast<double>(storedEntries) + 4.0 * (n + 1.0) + 6.0 * 8.0 * n;
}

double HarmonicRoadFigures::cgBytesPerSecond() const {
    const double seconds = solves[0].seconds + solves[1].seconds;
    const double iterations = solves[0].iterations + solves[1].iterations;
    return seconds > 0.0 ? cgBytesPerIteration() * iterations / seconds : 0.0;
}

HarmonicRoadFigures measureHarmonicRoad(const char* inputPath, const char* outputPath, bool solve) {
    HarmonicRoadFigures figures;
    PhaseClock clock(figures.phases);
    LoadedMesh loaded;
    const bool accepted = loadMesh(clock, inputPath, loaded);
    // Takes the last row so far, so loadMesh must end with the construction phase.
    PhaseFigure& construction = figures.phases.phases[figures.phases.count - 1];
    construction.reference = true;
    Mesh* mesh = loaded.mesh.get();
    HarmonicParameterizer* parameterizer = loaded.parameterizer.get();
    figures.vertexCount = static_cast<long long>(mesh->vertices.size());
    figures.faceCount = static_cast<long long>(mesh->faces.size());
    figures.edgeCount = static_cast<long long>(mesh->edges.size());
    figures.interiorCount = parameterizer->interiorCount;
    figures.boundaryCount = parameterizer->boundaryCount;
    if (!accepted) return figures;

    // The construction's steps again, on their own; each gives the same
    // values as the first time.
    double steps = 0.0;
    {
        BoundaryLoops loops(mesh);
        // The lap is taken before loops is destroyed, and the restart after the block keeps that
        // destruction out of the next row.
        steps += clock.lap("boundary loops").seconds;
    }
    clock.restart();
    computeEdgeLengths(*mesh);
    steps += clock.lap("edge lengths").seconds;
    computeCornerAngles(*mesh);
    steps += clock.lap("corner angles").seconds;
    computeEdgeWeights(*mesh);
    steps += clock.lap("edge weights").seconds;
    // Timing noise can make the repeated steps add up to more than the construction, hence the
    // floor at 0: 1.0 s less 0.7 s gives 0.3 s, less 1.1 s gives 0.
    clock.add("numbering, checks", std::max(0.0, construction.seconds - steps));

    clock.restart();
    parameterizer->placeBoundary();
    clock.lap("placement");
    HarmonicMatrices system = buildHarmonicMatrices(*mesh, parameterizer->interiorCount,
                                                    parameterizer->boundaryCount, StoredPart::lowerTriangle);
    clock.lap("assembly + matrices");
    figures.storedEntries = system.interior.nonZeros();
    figures.lowerEntries = countLowerEntries(system.interior);
    // Counting the entries is not part of the road and must not be charged to the solver
    // preparation.
    clock.restart();

    {
        HarmonicSolver solver;
        configureHarmonicSolver(solver, parameterizer->interiorCount);
        solver.compute(system.interior);
        clock.lap("solver preparation");
        const char* names[2] = {"solve u", "solve v"};
        for (int c = 0; c < (solve ? 2 : 0); ++c) {
            figures.solves[c] = solveCoordinate(*mesh, solver, system, c);
            PhaseFigure& phase = clock.lap(names[c]);
            phase.solve = true;
            phase.iterations = figures.solves[c].iterations;
            figures.solved = true;
        }
    }
    // Releases the matrices before the write, after the solver that was given them has gone out of
    // scope.
    system = HarmonicMatrices{};
    clock.restart();

    writeAndTearDown(clock, loaded, outputPath);
    return figures;
}

}  // namespace diskmap::bench
