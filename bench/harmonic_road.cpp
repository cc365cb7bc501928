/*
 * Times one run from mesh file to output file and turns the solver's counts into memory traffic.
 * measureHarmonicRoad reads the mesh, then either runs the whole map, with a listener closing a
 * phase at each step reported to it, or builds the parameterizer alone. It then repeats the
 * construction's steps one by one to split up their time, and writes the result. All rows come
 * from one PhaseClock, so every lap and restart must keep its place in the sequence.
 */
#include "bench/harmonic_road.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <limits>
#include <sstream>
#include <string_view>

#include "bench/road_steps.h"
#include "map/map_road.h"
#include "mesh/mesh.h"
#include "mesh/threads.h"
#include "meshio/reader.h"
#include "param/boundary_loops.h"
#include "param/cotangent_weights.h"
#include "param/harmonic_parameterizer.h"
#include "param/threaded_conjugate_gradient.h"

namespace diskmap::bench {

namespace {

// Laps the clock at each step of diskmap's road and keeps the figures of
// its matrix and solves.
class ClockListener : public MapListener {
public:
    ClockListener(PhaseClock& clock, HarmonicRoadFigures& figures) : clock_(clock), figures_(figures) {}
    std::ostream& progress() override { return discarded_; }
    void stepDone(const MapStep& step) override {
        // The lap comes first, so the bookkeeping below is not charged to the step; phase refers
        // to the row in the figures, so the flags set later land there.
        PhaseFigure& phase = clock_.lap(step.name);
        if (step.entries >= 0) {
            // A is stored as its lower triangle.
            figures_.storedEntries = step.entries;
            figures_.lowerEntries = step.entries;
        }
        if (step.iterations < 0) return;
        // The view compares the text of the name, not the pointer; any solve not called "solve u"
        // goes to the second slot.
        SolveFigures& solve = figures_.solves[std::string_view(step.name) == "solve u" ? 0 : 1];
        solve = {static_cast<int>(step.iterations), phase.seconds, step.residual, step.converged};
        phase.solve = true;
        phase.iterations = solve.iterations;
    }

private:
    PhaseClock& clock_;
    HarmonicRoadFigures& figures_;
    std::ostringstream discarded_;
};

}  // namespace

double HarmonicRoadFigures::cgBytesPerIteration() const {
    const double n = static_cast<double>(interiorCount);
    // With n = 1000 and 4000 lower entries: 48000 + 4004 + 152000 = 204004 bytes.
    return 12.0 * static_cast<double>(lowerEntries) + 4.0 * (n + 1.0) + 19.0 * 8.0 * n;
}

double HarmonicRoadFigures::cgWorkingSetBytes() const {
    const double n = static_cast<double>(interiorCount);
    // The same example, with 4000 stored entries, touches 48000 + 4004 + 48000 = 100004 bytes: a
    // vector counts once here, however many passes go over it.
    return 12.0 * static_cast<double>(storedEntries) + 4.0 * (n + 1.0) + 6.0 * 8.0 * n;
}

double HarmonicRoadFigures::cgBytesPerSecond() const {
    const double seconds = solves[0].seconds + solves[1].seconds;
    const double iterations = solves[0].iterations + solves[1].iterations;
    // Without a timed solve the rate is 0 rather than a division by zero.
    return seconds > 0.0 ? cgBytesPerIteration() * iterations / seconds : 0.0;
}

HarmonicRoadFigures measureHarmonicRoad(const char* inputPath, const char* outputPath, bool solve,
                                        int solveThreads) {
    HarmonicRoadFigures figures;
    PhaseClock clock(figures.phases);
    LoadedMesh loaded;
    loaded.mesh = std::make_unique<Mesh>();
    Mesh* mesh = loaded.mesh.get();
    if (const PathResult read = readMesh(*mesh, inputPath); !read) std::cerr << read.message << '\n';
    mesh->releaseIdMaps();  // as diskmap does
    clock.lap("read");
    figures.vertexCount = static_cast<long long>(mesh->vertices.size());
    figures.faceCount = static_cast<long long>(mesh->faces.size());
    figures.edgeCount = static_cast<long long>(mesh->edges.size());
    std::string refusal;
    if (solve) {
        ClockListener listener(clock, figures);
        MapPlan plan = MapPlan::harmonicMap();
        plan.solveThreads = solveThreads;
        figures.solveThreads = solveThreads > 0 ? solveThreads : std::min(kSolveThreads, idleProcessors());
        const MapOutcome outcome = mapMesh(*mesh, plan, listener);
        if (!outcome.mapped()) refusal = outcome.why;
        figures.interiorCount = static_cast<long long>(outcome.interiorVertices);
        figures.boundaryCount = static_cast<long long>(outcome.boundaryVertices);
        figures.solved = outcome.mapped();
        // As the solve shares out its rows (solveHarmonicByConjugateGradient).
        if (figures.interiorCount < 2 * kRowsPerSolveThread) {
            figures.solveThreads = 1;
        } else {
            figures.solveThreads = static_cast<int>(
                std::min<long long>(figures.solveThreads, figures.interiorCount / kRowsPerSolveThread));
        }
    } else {
        // Its destruction at the end of this branch falls in no phase, as the clock is restarted
        // before the next lap.
        const HarmonicParameterizer parameterizer(*mesh);
        clock.lap("construction");
        refusal = parameterizer.refusal();
        figures.interiorCount = parameterizer.interiorCount;
        figures.boundaryCount = parameterizer.boundaryCount;
    }
    // Either branch may have set the reason; nothing is written then, and the rows recorded so far
    // are kept.
    if (!refusal.empty()) {
        std::cerr << inputPath << ": " << refusal << '\n';
        return figures;
    }
    // Row 0 is the read, so row 1 is the construction. It becomes a reference because the rows
    // added below split the same time, which would otherwise be summed twice.
    PhaseFigure& construction = figures.phases.phases[1];
    construction.reference = true;

    // The construction's steps again, on their own, after the road; each
    // gives the same values as the first time.
    clock.restart();
    double steps = 0.0;
    {
        BoundaryLoops loops(mesh);
        steps += clock.lap("boundary loops").seconds;
    }
    // The loops are destroyed at the brace above; restarting keeps that out of the edge lengths.
    clock.restart();
    computeEdgeLengths(*mesh);
    steps += clock.lap("edge lengths").seconds;
    computeCornerAngles(*mesh);
    steps += clock.lap("corner angles").seconds;
    computeEdgeWeights(*mesh);
    steps += clock.lap("edge weights").seconds;
    // A construction of 1.0 s with steps of 0.7 s leaves 0.3 s here; when the repeated steps took
    // longer than the original, the row is 0.
    clock.add("numbering, checks", std::max(0.0, construction.seconds - steps));
    clock.restart();

    writeAndTearDown(clock, loaded, outputPath);
    return figures;
}

}  // namespace diskmap::bench
