/*
 * Turns the figures of finished benchmark runs into three reports: a readable table for one mesh,
 * a list of goals with verdicts over a whole set of runs, and a JSON document. Nothing is measured
 * here; the printers read figures that are already filled in and keep no state between calls. A
 * MeshRun has parts that may be empty, so each part is tested before it is read, and a missing one
 * usually just drops its lines, goals or JSON keys. The goals pick the smallest and largest run of
 * one family and compare the two, so they need the full list of runs, while a table needs one run.
 * All three reports share the formatting and ratio helpers, so a change to one of those shows in
 * the table, the goals and the JSON alike.
 */
#include "bench/figures_report.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace diskmap::bench {

namespace {

// The goal messages take their numbers from these constants, so changing a limit changes both the
// verdict and the printed text. The exception is the phrase "1.6 GB at 1M" in printGoals, which is
// written out in the message and has to be edited by hand together with kGoalBytesPerVertex.
constexpr double kGoalRestShare = 0.10;
constexpr double kGoalLinearGrowth = 1.5;
// Judged at the largest mesh alone; for smaller meshes the share is printed for information.
constexpr double kGoalBandwidthShare = 0.70;
constexpr double kGoalBytesPerVertex = 1.6e9 / 1e6;  // 1.6 GB at one million vertices
constexpr double kGoalMapMemory = 1.5;               // map road's peak over diskmap's road's
// Printed without decimals, so a fractional limit such as 5.4 would be judged as 5.4 but shown as
// 5.
constexpr double kGoalIglOverMap = 5.0;              // libigl's whole run over the map road's
constexpr double kGoalSharedGrowth = 1.3;    // the map road's shared part per vertex, largest over smallest
constexpr double kGoalTeardownShare = 0.05;  // teardown over read
// Tighter than kGoalBytesPerVertex and applied to the same measured peak: 1500 bytes per vertex
// meets the limit of 1600 and misses this one.
constexpr double kGoalLeanBytesPerVertex = 1400.0;
constexpr double kGoalThreadedSolve = 1.5;  // diskmap's road on one thread over its road on its threads
constexpr double kGoalLargeGrowth = 12.0;   // the large run's map road over the largest disk's
constexpr double kGoalLargeBytesPerVertex = 1500.0;

// Formats by snprintf into a fixed buffer, so a piece longer than 255 characters is cut off there;
// split long lines over several calls. The values go through C varargs: their types must match the
// pattern exactly (%lld needs a long long), and a std::string has to be passed as c_str().
std::string format(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Peaks are shown in binary units, so 1572864 bytes print as 1.5. The CG and triad lines divide by
// 1e6 and 1e9 instead, and their figures can't be compared with these directly.
double mib(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Callers scale the value first: 0.5 s passed as 0.5 * 1e9 over 1000000 vertices gives 500 ns. A
// count of zero gives 0 instead of a division by zero.
double perVertex(double value, long long vertices) {
    return vertices > 0 ? value / static_cast<double>(vertices) : 0.0;
}

// The column widths here are repeated in printWhole and in the two summary rows of printMeshTable,
// so they have to change together or the columns no longer line up.
void printPhases(std::ostream& out, const PhaseFigures& phases, long long vertices) {
    out << format("  %-22s %10s %12s %10s %10s\n", "phase", "seconds", "ns/vertex", "CG iter", "peak MiB");
    for (int i = 0; i < phases.count; ++i) {
        const PhaseFigure& p = phases.phases[i];
        // A negative count marks a phase that has no iterations; its cell stays blank so that it
        // can't be read as a solve that took 0.
        const std::string iterations = p.iterations >= 0 ? std::to_string(p.iterations) : "";
        const std::string name = p.reference ? std::string("(") + p.name + ")" : p.name;
        out << format("  %-22s %10.4f %12.1f %10s %10.1f\n", name.c_str(), p.seconds,
                      perVertex(p.seconds * 1e9, vertices), iterations.c_str(), mib(p.peakBytes));
    }
}

// The share is of the solve time, not of the whole run: 1 s of other work beside 10 s of solves
// gives 0.10, which just meets kGoalRestShare, although it is about 9% of the total.
double restShare(const HarmonicRoadFigures& road) {
    const double solve = road.phases.solveSeconds();
    return solve > 0.0 ? road.phases.restSeconds() / solve : 0.0;
}

// Needs both the road and the triad; without either, or with a triad speed of zero, it gives 0.
// The result is a fraction, which callers multiply by 100 to print.
double bandwidthShare(const MeshRun& run) {
    if (!run.road || !run.triad || run.triad->bytesPerSecond <= 0.0) return 0.0;
    return run.road->cgBytesPerSecond() / run.triad->bytesPerSecond;
}

// The caller makes the comparison, because some goals are upper limits (<=) and others lower ones
// (>=).
const char* verdict(bool met) { return met ? "met" : "NOT met"; }

// Gives 0 for a zero denominator, which keeps inf and nan, neither of them valid JSON numbers, out
// of writeJson's ratios.
double ratio(double numerator, double denominator) {
    return denominator > 0.0 ? numerator / denominator : 0.0;
}

// The byte counts are integers, so they are converted before dividing: 3 GB over 2 GB must give
// 1.5, not 1.
double peakRatio(const PhaseFigures& numerator, const PhaseFigures& denominator) {
    return ratio(static_cast<double>(numerator.peakBytes()), static_cast<double>(denominator.peakBytes()));
}

// The label names the numerator first, so with "peer / ours" a value above 1 means that the peer
// took longer or used more memory.
void printWholeRatio(std::ostream& out, const char* label, const PhaseFigures& numerator,
                     const PhaseFigures& denominator) {
    out << format("  %s, whole runs: %.2f (time), %.2f (peak memory)\n", label,
                  ratio(numerator.totalSeconds(), denominator.totalSeconds()),
                  peakRatio(numerator, denominator));
}

// Prints a closing row in the layout of printPhases, with the CG iteration cell left blank.
void printWhole(std::ostream& out, const char* label, const PhaseFigures& phases, long long vertices) {
    const double whole = phases.totalSeconds();
    out << format("  %-22s %10.4f %12.1f %10s %10.1f\n", label, whole, perVertex(whole * 1e9, vertices), "",
                  mib(phases.peakBytes()));
}

// Adds up the phases that bear exactly this name, comparing characters and not pointers. A name
// that never occurs gives 0 without complaint, so renaming "read", "teardown" or "factorisation"
// where the phases are recorded would quietly turn the figures built on them into 0.
double phaseSeconds(const PhaseFigures& phases, const char* name) {
    double seconds = 0.0;
    for (int i = 0; i < phases.count; ++i) {
        if (std::string(phases.phases[i].name) == name) seconds += phases.phases[i].seconds;
    }
    return seconds;
}

// The caller must have checked that run.igl is set. After a failed run its times mean nothing, so
// one line says so and no ratio follows.
void printIgl(std::ostream& out, const MeshRun& run) {
    const IglFigures& igl = *run.igl;
    if (!igl.ran) {
        out << "  libigl peer: the run failed\n";
        return;
    }
    out << format(
        "  libigl peer (harmonic map, simplicial Cholesky, one thread): read %.4f s, harmonic %.4f s, "
        "write %.4f s, whole %.4f s, peak %.1f MiB\n",
        igl.readSeconds, igl.harmonicSeconds, igl.writeSeconds, igl.totalSeconds, mib(igl.peakBytes));
    // Each ratio below divides the same libigl total by a different time of this program, so a
    // value above 1 means libigl was slower. Each is printed on its own condition.
    if (run.road) {
        out << format("  libigl / ours, whole runs: %.2f (time)\n",
                      ratio(igl.totalSeconds, run.road->phases.totalSeconds()));
    }
    if (run.map && run.map->mapped) {
        out << format("  libigl / map, whole runs: %.2f (time)\n",
                      ratio(igl.totalSeconds, run.map->phases.totalSeconds()));
    }
    if (run.mapProcess && run.mapProcess->ran) {
        out << format("  libigl / map as a whole process: %.2f (time)\n",
                      ratio(igl.totalSeconds, run.mapProcess->seconds));
    }
}

// Writes one JSON array. The "iterations" key is left out for phases without any, so readers must
// treat it as optional, and a reference phase is marked by a flag here instead of by brackets
// around its name.
void jsonPhases(std::ostream& out, const PhaseFigures& phases, long long vertices) {
    out << "[";
    for (int i = 0; i < phases.count; ++i) {
        const PhaseFigure& p = phases.phases[i];
        out << (i ? ", " : "") << "{\"name\": \"" << p.name << "\", "
            << format("\"seconds\": %.6f, \"ns_per_vertex\": %.3f, \"peak_bytes\": %lld", p.seconds,
                      perVertex(p.seconds * 1e9, vertices), p.peakBytes);
        if (p.iterations >= 0) out << ", \"iterations\": " << p.iterations;
        out << ", \"solve\": " << (p.solve ? "true" : "false")
            << ", \"reference\": " << (p.reference ? "true" : "false") << "}";
    }
    out << "]";
}

}  // namespace

// These strings also go into the JSON as the value of "family", so rewording one changes what
// readers of that output see. The switch has no default, which lets a compiler warn when a new
// family isn't handled.
const char* familyName(MeshFamily family) {
    switch (family) {
        case MeshFamily::disk:
            return "disk";
        case MeshFamily::shuffled:
            return "shuffled disk";
        case MeshFamily::irregular:
            return "irregular disk";
        case MeshFamily::file:
            break;
    }
    return "file";
}

namespace {

// Called for large and ordinary runs alike. A process that failed still gets its line, marked as
// failed, but no ratio against the map road.
void printMapProcess(std::ostream& out, const MeshRun& run) {
    if (!run.mapProcess) return;
    const ProcessFigures& p = *run.mapProcess;
    out << format(
        "  diskmap-tools map --threads 1 as a whole process: %.4f s (processor time %.2f s in the program, "
        "%.2f s in "
        "the kernel), peak %.1f MiB%s\n",
        p.seconds, p.userSeconds, p.systemSeconds, mib(p.peakBytes), p.ran ? "" : " (it failed)");
    if (run.mapProcessSmall && run.mapProcessSmall->ran)
        out << format("  the same on a mesh of two triangles (starting and ending the process): %.4f s\n",
                      run.mapProcessSmall->seconds);
    // There are three outcomes: the outer test asks whether the outputs were compared at all, and
    // the dereferenced value says whether they matched. When no comparison was made, nothing is
    // printed.
    if (run.mapProcessSameOutput)
        out << (*run.mapProcessSameOutput ? "  its output: identical to the map road's\n"
                                          : "  its output: DIFFERS from the map road's\n");
    if (run.map && run.map->mapped && p.ran) {
        // Both times are for the map road, once in a process of its own and once inside the
        // benchmark, so a value above 1 shows what the separate process adds.
        out << format("  whole process / the map road in the benchmark's process: %.2f (time)\n",
                      ratio(p.seconds, run.map->phases.totalSeconds()));
    }
}

// The large run: the map road alone.
void printLargeRun(std::ostream& out, const MeshRun& run) {
    // The line is left open after the colon, to be finished either by the failure message or by
    // the vertex count.
    out << run.label << " (large run):";
    if (!run.map) {
        out << " the map road did not run\n\n";
        return;
    }
    const MapRoadFigures& map = *run.map;
    out << format(" %lld vertices%s\n", map.vertexCount, map.mapped ? "" : " (the map failed)");
    // The phases are printed after a failed map too; the line above marks them as such.
    printPhases(out, map.phases, map.vertexCount);
    printWhole(out, "whole map road", map.phases, map.vertexCount);
    out << format("  peak %.0f bytes per vertex\n",
                  perVertex(static_cast<double>(map.phases.peakBytes()), map.vertexCount));
    printMapProcess(out, run);
    out << "\n";
}

}  // namespace

void printMeshTable(std::ostream& out, const MeshRun& run) {
    // This test must come before the one for a missing road: a large run is reported from its map
    // figures, and one without a road would otherwise be printed as a failed run.
    if (run.large) {
        printLargeRun(out, run);
        return;
    }
    out << run.label;
    if (run.family != MeshFamily::file) out << " (" << familyName(run.family) << ")";
    // Returns before any other part is looked at. The lines below, down to the peer's ratio,
    // dereference the road without testing it again and rely on this.
    if (!run.road) {
        out << ": the measured run failed\n\n";
        return;
    }
    const HarmonicRoadFigures& road = *run.road;
    const long long n = road.vertexCount;
    out << format(": %lld vertices (%lld interior, %lld boundary), %lld faces, %lld edges\n", n,
                  road.interiorCount, road.boundaryCount, road.faceCount, road.edgeCount);
    printPhases(out, road.phases, n);
    const double rest = road.phases.restSeconds();
    const double solve = road.phases.solveSeconds();
    out << format("  %-22s %10.4f %12.1f\n", "all but the solves", rest, perVertex(rest * 1e9, n));
    out << format("  %-22s %10.4f %12.1f\n", "solves", solve, perVertex(solve * 1e9, n));
    printWhole(out, "whole road", road.phases, n);
    out << format("  the rest is %.1f%% of the solves; peak %.0f bytes per vertex\n", 100.0 * restShare(road),
                  perVertex(static_cast<double>(road.phases.peakBytes()), n));
    // The bound is 0 when the system wasn't solved, which skips both entries. Index 0 is the solve
    // for u and index 1 the solve for v.
    for (int c = 0; c < (road.solved ? 2 : 0); ++c) {
        const SolveFigures& s = road.solves[c];
        out << format("  CG %s: %d iterations, %.4f s, relative residual %.3g%s\n", c == 0 ? "u" : "v",
                      s.iterations, s.seconds, s.error, s.success ? "" : " (reported as failed)");
    }
    // Leaves the line open so that the comparison with the triad can follow on it; the newline is
    // written after that part.
    if (road.solved)
        out << format(
            "  CG moves %.1f MB per iteration (lower triangle %lld of %lld stored entries): %.2f GB/s",
            road.cgBytesPerIteration() / 1e6, road.lowerEntries, road.storedEntries,
            road.cgBytesPerSecond() / 1e9);
    if (run.triad) {
        // The triad's size counts three arrays of 8-byte doubles, 24 bytes per element, so 1000000
        // elements print as 24.0 MB.
        out << format("; triad over %.1f MB on %d thread(s): %.2f GB/s; %.0f%% of the triad",
                      24.0 * static_cast<double>(run.triad->elements) / 1e6, run.triad->threads,
                      run.triad->bytesPerSecond / 1e9, 100.0 * bandwidthShare(run));
    }
    if (road.solved) out << "\n";
    // Both roads must have been solved, since the time of a failed solve would give a meaningless
    // speed-up. The ratios put the one-thread run on top: 12 s against 6 s prints as 2.00 times
    // faster.
    if (road.solved && run.roadOneThread && run.roadOneThread->solved) {
        const HarmonicRoadFigures& one = *run.roadOneThread;
        out << format(
            "  diskmap's road with the solve on one thread: whole %.4f s, solves %.4f s; on %d thread(s) "
            "%.2f times faster (whole), %.2f (solves); peak %.1f MiB against %.1f\n",
            one.phases.totalSeconds(), one.phases.solveSeconds(), road.solveThreads,
            ratio(one.phases.totalSeconds(), road.phases.totalSeconds()),
            ratio(one.phases.solveSeconds(), road.phases.solveSeconds()), mib(one.phases.peakBytes()),
            mib(road.phases.peakBytes()));
    }
    if (run.map) {
        const MapRoadFigures& map = *run.map;
        out << format("  map road: diskmap-tools map, sparse Cholesky, ordering auto, %s, %d thread(s)%s\n",
                      map.openBlas ? "OpenBLAS" : "a BLAS other than OpenBLAS", map.blasThreads,
                      map.mapped ? "" : " (the map failed)");
        printPhases(out, map.phases, map.vertexCount);
        printWhole(out, "whole map road", map.phases, map.vertexCount);
        // The phases above are shown even for a failed map, but the ratio needs a completed one.
        if (map.mapped) printWholeRatio(out, "ours / map", road.phases, map.phases);
        // The figure in brackets is the shared part over the solve part, the same ratio that
        // printGoals holds to at most 1. Teardown is set against read: 0.02 s after a read of 0.4
        // s prints as 5.0%.
        out << format("  map road shared part %.4f s, solve part %.4f s (%.2f); teardown %.1f%% of read\n",
                      map.phases.restSeconds(), map.phases.solveSeconds(),
                      ratio(map.phases.restSeconds(), map.phases.solveSeconds()),
                      100.0 * ratio(phaseSeconds(map.phases, "teardown"), phaseSeconds(map.phases, "read")));
        out << format("  map road's processor time: %.2f s in the program, %.2f s in the kernel\n",
                      map.programSeconds, map.kernelSeconds);
    }
    if (run.mapIdleProcessors) {
        const MapRoadFigures& one = *run.mapIdleProcessors;
        out << format(
            "  map road on the idle processors (%d thread(s)): factorisation %.4f s, whole %.4f s, peak %.1f "
            "MiB%s\n",
            one.blasThreads, phaseSeconds(one.phases, "factorisation"), one.phases.totalSeconds(),
            mib(one.phases.peakBytes()), one.mapped ? "" : " (the map failed)");
    }
    printMapProcess(out, run);
    if (run.igl) printIgl(out, run);
    if (run.peer) {
        const PeerFigures& peer = *run.peer;
        out << "  peer: " << run.peerName;
        if (peer.errorCode != 0) out << " (status " << peer.errorCode << ")";
        out << "\n";
        printPhases(out, peer.phases, peer.vertexCount);
        printWhole(out, "whole peer", peer.phases, peer.vertexCount);
        printWholeRatio(out, "peer / ours", peer.phases, road.phases);
        if (run.map && run.map->mapped) printWholeRatio(out, "peer / map", peer.phases, run.map->phases);
    }
    out << "\n";
}

namespace {

// The goals of the families, the threads and the large run.
void printFamilyGoals(std::ostream& out, const std::vector<MeshRun>& runs, const MeshRun* largestDisk) {
    // largestDisk is the largest run of the family that printGoals judges, so it is a file mesh
    // when no disk was measured, and it is null when there is no such run.
    for (const MeshFamily family : {MeshFamily::disk, MeshFamily::shuffled, MeshFamily::irregular}) {
        const MeshRun* largest = nullptr;
        for (const MeshRun& run : runs) {
            if (run.family != family || run.large || !run.road) continue;
            // The largest run is chosen before its libigl and process figures are checked, so a
            // family whose largest mesh lacks them is skipped and no smaller mesh stands in. Of
            // two runs of equal size the first is kept.
            if (!largest || run.road->vertexCount > largest->road->vertexCount) largest = &run;
        }
        if (!largest || !largest->igl || !largest->igl->ran || !largest->mapProcess ||
            !largest->mapProcess->ran)
            continue;
        // libigl at 10 s against a map process of 2 s gives 5.00, which just meets the goal.
        const double faster = ratio(largest->igl->totalSeconds, largest->mapProcess->seconds);
        out << format(
            "  map as a whole process at least %.0f times faster than libigl, %s of %lld vertices: "
            "%.2f, %s\n",
            kGoalIglOverMap, familyName(family), largest->road->vertexCount, faster,
            verdict(faster >= kGoalIglOverMap));
    }
    if (largestDisk && largestDisk->road && largestDisk->roadOneThread && largestDisk->road->solved &&
        largestDisk->roadOneThread->solved) {
        const double faster = ratio(largestDisk->roadOneThread->phases.totalSeconds(),
                                    largestDisk->road->phases.totalSeconds());
        // The figures are printed either way, but with a single solve thread both runs used the
        // same number of threads, so there is no speed-up to judge.
        out << format(
            "  diskmap's road at least %.1f times faster on %d thread(s) than on one at the largest: "
            "%.2f, %s\n",
            kGoalThreadedSolve, largestDisk->road->solveThreads, faster,
            largestDisk->road->solveThreads > 1 ? verdict(faster >= kGoalThreadedSolve)
                                                : "for information (one thread at this size)");
    }
    for (const MeshRun& run : runs) {
        if (!run.large || !run.map || !run.map->mapped) continue;
        const MapRoadFigures& large = *run.map;
        const double bytes = perVertex(static_cast<double>(large.phases.peakBytes()), large.vertexCount);
        // The growth goal needs a completed map road on the largest judged mesh as its base; the
        // memory goal below doesn't and is printed without it.
        if (largestDisk && largestDisk->map && largestDisk->map->mapped) {
            const MapRoadFigures& map = *largestDisk->map;
            const double growth = ratio(large.phases.totalSeconds(), map.phases.totalSeconds());
            // The verdict rests on time alone, and the ratio of vertices is there for the reader.
            // A large run of 110 s against 10 s gives 11.00 and meets the limit of 12, whatever
            // the two sizes are.
            out << format(
                "  map road at %lld vertices within %.0f times its run at %lld: %.2f (%.1f times the "
                "vertices), %s\n",
                large.vertexCount, kGoalLargeGrowth, map.vertexCount, growth,
                ratio(static_cast<double>(large.vertexCount), static_cast<double>(map.vertexCount)),
                verdict(growth <= kGoalLargeGrowth));
        }
        out << format("  map road's peak at %lld vertices at most %.0f bytes per vertex: %.0f, %s\n",
                      large.vertexCount, kGoalLargeBytesPerVertex, bytes,
                      verdict(bytes <= kGoalLargeBytesPerVertex));
    }
}

}  // namespace

// Smallest and largest are picked among the runs of the judged family that have a road and aren't
// the large run. They point into runs, and with one such run both point to it, so the growth
// figures then compare a mesh with itself.
void printGoals(std::ostream& out, const std::vector<MeshRun>& runs) {
    // The goals of one family: the generated disk, or the files without one.
    bool disks = false;
    for (const MeshRun& run : runs) disks = disks || (run.family == MeshFamily::disk && run.road);
    const MeshFamily judged = disks ? MeshFamily::disk : MeshFamily::file;
    const MeshRun* smallest = nullptr;
    const MeshRun* largest = nullptr;
    for (const MeshRun& run : runs) {
        if (!run.road || run.large || run.family != judged) continue;
        if (!smallest || run.road->vertexCount < smallest->road->vertexCount) smallest = &run;
        if (!largest || run.road->vertexCount > largest->road->vertexCount) largest = &run;
    }
    // smallest is set whenever largest is, so this one test covers both dereferences below. The
    // other families and the large run may still have goals to report, so they are printed before
    // returning.
    if (!largest) {
        printFamilyGoals(out, runs, nullptr);
        return;
    }
    const HarmonicRoadFigures& big = *largest->road;
    const HarmonicRoadFigures& small = *smallest->road;
    auto restPerVertex = [](const HarmonicRoadFigures& r) {
        return perVertex(r.phases.restSeconds() * 1e9, r.vertexCount);
    };
    auto peakPerVertex = [](const HarmonicRoadFigures& r) {
        return perVertex(static_cast<double>(r.phases.peakBytes()), r.vertexCount);
    };
    out << "goals (smallest mesh " << small.vertexCount << " vertices, largest " << big.vertexCount << "):\n";
    out << format("  the rest at most %.0f%% of the solves at the largest: %.1f%%, %s\n",
                  100.0 * kGoalRestShare, 100.0 * restShare(big), verdict(restShare(big) <= kGoalRestShare));
    // Work that grows in proportion to the mesh keeps its time per vertex, giving a ratio near 1.
    // For example, 120 ns at the largest over 100 ns at the smallest is 1.20, within the limit of
    // 1.5.
    const double growth = restPerVertex(small) > 0.0 ? restPerVertex(big) / restPerVertex(small) : 0.0;
    out << format("  the rest per vertex, largest over smallest, at most %.1f: %.1f / %.1f ns = %.2f, %s\n",
                  kGoalLinearGrowth, restPerVertex(big), restPerVertex(small), growth,
                  verdict(growth <= kGoalLinearGrowth));
    // Below the largest mesh the arrays fit in cache, where the triad is far
    // faster than anything the iteration's short passes can reach.
    for (const MeshRun& run : runs) {
        if (!run.road || !run.triad || run.family != judged) continue;
        // From here on this name hides the judged family used in the test above. The run is
        // recognised by its address, so the loop has to go over runs by reference; a copy would
        // never equal largest.
        const bool judged = &run == largest;
        out << format("  CG at least %.0f%% of the triad, %lld vertices: %.0f%%, %s\n",
                      100.0 * kGoalBandwidthShare, run.road->vertexCount, 100.0 * bandwidthShare(run),
                      judged ? verdict(bandwidthShare(run) >= kGoalBandwidthShare) : "for information");
    }
    out << format(
        "  peak memory at most %.0f bytes per vertex (1.6 GB at 1M) at the largest: %.0f (%.1f MiB), %s\n",
        kGoalBytesPerVertex, peakPerVertex(big), mib(big.phases.peakBytes()),
        verdict(peakPerVertex(big) <= kGoalBytesPerVertex));
    // Printed without a verdict, as no goal is set for this growth.
    out << format("  peak memory per vertex, largest over smallest: %.0f / %.0f bytes\n", peakPerVertex(big),
                  peakPerVertex(small));
    if (largest->map && largest->map->mapped) {
        const double memory = peakRatio(largest->map->phases, big.phases);
        out << format("  map road's peak memory at most %.1f times ours at the largest: %.2f, %s\n",
                      kGoalMapMemory, memory, verdict(memory <= kGoalMapMemory));
    }
    out << format("  our peak at most %.0f bytes per vertex at the largest: %.0f, %s\n",
                  kGoalLeanBytesPerVertex, peakPerVertex(big),
                  verdict(peakPerVertex(big) <= kGoalLeanBytesPerVertex));
    // Has to stay ahead of the return below, because these goals don't all depend on the map road
    // of the largest mesh.
    printFamilyGoals(out, runs, largest);
    if (!largest->map || !largest->map->mapped) return;
    const MapRoadFigures& map = *largest->map;
    if (largest->igl && largest->igl->ran) {
        const double faster = ratio(largest->igl->totalSeconds, map.phases.totalSeconds());
        out << format("  map road at least %.0f times faster than libigl at the largest: %.2f, %s\n",
                      kGoalIglOverMap, faster, verdict(faster >= kGoalIglOverMap));
        // The goal itself is judged on the ordinary map run above; the run on the idle processors
        // gets no verdict.
        if (largest->mapIdleProcessors && largest->mapIdleProcessors->mapped) {
            out << format(
                "  the same on the idle processors: %.2f, for information\n",
                ratio(largest->igl->totalSeconds, largest->mapIdleProcessors->phases.totalSeconds()));
        }
    }
    const double shared = ratio(map.phases.restSeconds(), map.phases.solveSeconds());
    out << format("  map road's shared part at most its solve part at the largest: %.2f, %s\n", shared,
                  verdict(shared <= 1.0));
    if (smallest->map && smallest->map->mapped) {
        const MapRoadFigures& little = *smallest->map;
        // These two hide the road figures of the same names and are nanoseconds per vertex of the
        // map road's shared part. With 120 and 100 the ratio is 1.20, within the limit of 1.3.
        const double big = perVertex(map.phases.restSeconds() * 1e9, map.vertexCount);
        const double small = perVertex(little.phases.restSeconds() * 1e9, little.vertexCount);
        out << format(
            "  map road's shared part per vertex, largest over smallest, at most %.1f: "
            "%.1f / %.1f ns = %.2f, %s\n",
            kGoalSharedGrowth, big, small, ratio(big, small),
            verdict(ratio(big, small) <= kGoalSharedGrowth));
    }
    const double teardown = ratio(phaseSeconds(map.phases, "teardown"), phaseSeconds(map.phases, "read"));
    out << format("  map road's teardown at most %.0f%% of its read at the largest: %.1f%%, %s\n",
                  100.0 * kGoalTeardownShare, 100.0 * teardown, verdict(teardown <= kGoalTeardownShare));
}

// An empty list still gives a valid document with an empty "meshes" array.
void writeJson(std::ostream& out, const std::vector<MeshRun>& runs) {
    out << "{\"meshes\": [";
    bool first = true;
    for (const MeshRun& run : runs) {
        // The label, family and large flag are written for each run, so the optional parts that
        // follow can all begin with a comma.
        out << (first ? "\n" : ",\n") << "  {\"mesh\": \"" << run.label << "\", \"family\": \""
            << familyName(run.family) << "\", \"large\": " << (run.large ? "true" : "false");
        first = false;
        // The road's figures become keys of the mesh object itself, while the one-thread road, the
        // triad, the map, libigl and the peer each get a nested object. Without a road, keys such
        // as "vertices" and "phases" are missing.
        if (run.road) {
            const HarmonicRoadFigures& r = *run.road;
            out << format(
                ", \"vertices\": %lld, \"interior\": %lld, \"boundary\": %lld, \"faces\": %lld, "
                "\"edges\": %lld",
                r.vertexCount, r.interiorCount, r.boundaryCount, r.faceCount, r.edgeCount);
            out << ", \"phases\": ";
            jsonPhases(out, r.phases, r.vertexCount);
            out << format(", \"rest_seconds\": %.6f, \"solve_seconds\": %.6f, \"peak_bytes\": %lld",
                          r.phases.restSeconds(), r.phases.solveSeconds(), r.phases.peakBytes());
            out << ", \"cg\": {";
            for (int c = 0; c < 2; ++c) {
                const SolveFigures& s = r.solves[c];
                // Each entry ends with a comma and a space because "stored_entries" follows in the
                // same object.
                out << format(
                    "\"%s\": {\"iterations\": %d, \"seconds\": %.6f, \"error\": %.6g, \"success\": %s}, ",
                    c == 0 ? "u" : "v", s.iterations, s.seconds, s.error, s.success ? "true" : "false");
            }
            out << format(
                "\"stored_entries\": %lld, \"lower_entries\": %lld, \"bytes_per_iteration\": %.0f, "
                "\"bytes_per_second\": %.0f}",
                r.storedEntries, r.lowerEntries, r.cgBytesPerIteration(), r.cgBytesPerSecond());
        }
        if (run.roadOneThread) {
            out << format(
                ", \"road_one_thread\": {\"seconds\": %.6f, \"solve_seconds\": %.6f, \"peak_bytes\": "
                "%lld}",
                run.roadOneThread->phases.totalSeconds(), run.roadOneThread->phases.solveSeconds(),
                run.roadOneThread->phases.peakBytes());
        }
        if (run.road) out << ", \"solve_threads\": " << run.road->solveThreads;
        if (run.mapProcess) {
            // "small_seconds" is 0 when the process on the small mesh wasn't measured, and
            // "same_output" is null when the outputs weren't compared, so that null can be told
            // from false.
            out << format(
                ", \"map_process\": {\"ran\": %s, \"seconds\": %.6f, \"user_seconds\": %.6f, "
                "\"system_seconds\": %.6f, \"peak_bytes\": %lld, \"small_seconds\": %.6f, \"same_output\": "
                "%s}",
                run.mapProcess->ran ? "true" : "false", run.mapProcess->seconds, run.mapProcess->userSeconds,
                run.mapProcess->systemSeconds, run.mapProcess->peakBytes,
                run.mapProcessSmall ? run.mapProcessSmall->seconds : 0.0,
                !run.mapProcessSameOutput   ? "null"
                : *run.mapProcessSameOutput ? "true"
                                            : "false");
        }
        if (run.triad) {
            out << format(
                ", \"triad\": {\"elements\": %lld, \"threads\": %d, \"bytes_per_second\": %.0f, "
                "\"cg_share\": %.4f}",
                run.triad->elements, run.triad->threads, run.triad->bytesPerSecond, bandwidthShare(run));
        }
        // Kept outside the map's own block because the peer's ratio further down needs it too.
        const bool mapped = run.map && run.map->mapped;
        if (run.map) {
            const MapRoadFigures& m = *run.map;
            out << ", \"map\": {\"mapped\": " << (m.mapped ? "true" : "false")
                << ", \"openblas\": " << (m.openBlas ? "true" : "false")
                << ", \"blas_threads\": " << m.blasThreads << ", \"phases\": ";
            jsonPhases(out, m.phases, m.vertexCount);
            out << format(
                ", \"rest_seconds\": %.6f, \"solve_seconds\": %.6f, \"seconds\": %.6f, \"peak_bytes\": %lld, "
                "\"program_seconds\": %.6f, \"kernel_seconds\": %.6f",
                m.phases.restSeconds(), m.phases.solveSeconds(), m.phases.totalSeconds(),
                m.phases.peakBytes(), m.programSeconds, m.kernelSeconds);
            // The road stands on top, as in the table's "ours / map" line, so a value above 1
            // means that the map road was faster or used less memory.
            if (run.road && mapped) {
                out << format(", \"road_time_ratio\": %.4f, \"road_memory_ratio\": %.4f",
                              ratio(run.road->phases.totalSeconds(), m.phases.totalSeconds()),
                              peakRatio(run.road->phases, m.phases));
            }
            out << "}";
        }
        if (run.mapIdleProcessors) {
            out << format(
                ", \"map_idle_processors\": {\"mapped\": %s, \"seconds\": %.6f, \"peak_bytes\": %lld}",
                run.mapIdleProcessors->mapped ? "true" : "false",
                run.mapIdleProcessors->phases.totalSeconds(), run.mapIdleProcessors->phases.peakBytes());
        }
        if (run.igl) {
            out << format(", \"libigl\": {\"ran\": %s, \"seconds\": %.6f, \"peak_bytes\": %lld}",
                          run.igl->ran ? "true" : "false", run.igl->totalSeconds, run.igl->peakBytes);
        }
        if (run.peer) {
            out << ", \"peer\": {\"name\": \"" << run.peerName << "\", \"status\": " << run.peer->errorCode
                << ", \"phases\": ";
            jsonPhases(out, run.peer->phases, run.peer->vertexCount);
            out << format(", \"seconds\": %.6f, \"peak_bytes\": %lld", run.peer->phases.totalSeconds(),
                          run.peer->phases.peakBytes());
            // Here a road time of zero leaves the key out, whereas ratio() would have written 0.
            if (run.road && run.road->phases.totalSeconds() > 0.0) {
                out << format(", \"time_ratio\": %.4f",
                              run.peer->phases.totalSeconds() / run.road->phases.totalSeconds());
            }
            if (mapped)
                out << format(", \"map_time_ratio\": %.4f",
                              ratio(run.peer->phases.totalSeconds(), run.map->phases.totalSeconds()));
            out << "}";
        }
        out << "}";
    }
    out << "\n]}\n";
}

}  // namespace diskmap::bench
