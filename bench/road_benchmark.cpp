// diskmap-bench: the road of diskmap -harmonic_map, phase by phase, on
// generated meshes or given mesh files, with a memory-bandwidth reference,
// the peers (CGAL, and libigl when built), and the map road of
// diskmap-tools at its default thread count (one) and on the idle processors.
//
//   diskmap-bench [--json FILE] [--no-peer] [--no-map] [--rest-only] [--seed S]
//                 [--work-dir DIR] [--keep] [--generator PATH] [--fan N]
//                 [--family disk|shuffled|irregular]... [--large] [--large-size N]
//                 [SIZE | MESH.m]...
//
// A SIZE (a number of vertices; default 10000 100000 1000000) is generated
// with diskmap-generate into the work folder in each family asked for
// (default all three: the disk, the same with --shuffle, and one with
// --irregular triangles); a MESH.m is used as it is. On the disk, diskmap's
// road runs with its solve on four threads (elsewhere on the idle
// processors, as diskmap does), then a second time on one thread. --large adds the
// map road alone on a disk of --large-size vertices (default 10 million),
// in the benchmark's process and as a whole process, against the largest
// disk; it is left out of the tests, which run it on a small size.
// Every measurement runs in a child process of its own, so each peak memory
// figure belongs to one road alone. The work folder, by default a new
// folder under $TMPDIR, is removed at the end unless --keep is given.
// --rest-only leaves out the two solves (and the peers and the map road): a
// quick measure of everything else. --no-peer leaves out both peers.
// --fan N adds two closed fans of N triangles, around vertex 1 and around
// their last vertex, and compares their whole roads: reading must not
// depend on where the hub's id comes. It also times the reader's lookups
// for Edge and Corner lines on such fans and on a polygon of N corners
// (bench/reader_lookups.h); a read of those that gives a message makes the
// exit status 1.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bandwidth_reference.h"
#include "bench/fan_mesh.h"
#include "bench/figures_report.h"
#include "bench/harmonic_road.h"
#include "bench/isolated_run.h"
#include "bench/off_export.h"
#include "bench/reader_lookups.h"
#include "bench/whole_process.h"
#include "meshio/reader.h"
#include "param/threaded_conjugate_gradient.h"
#ifdef DISKMAP_BENCH_CGAL
#include "bench/cgal_peer.h"
#endif
#ifdef DISKMAP_BENCH_MAP
#include "bench/map_road.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace diskmap::bench;

struct Options {
    std::vector<std::string> meshes;
    std::string jsonPath;
    std::string workDir;
    std::string generator = DISKMAP_BENCH_GENERATOR;
    std::string seed = "1";
    std::string fan;  // faces of each fan; empty: no fans
    std::vector<MeshFamily> families = {MeshFamily::disk, MeshFamily::shuffled, MeshFamily::irregular};
    bool familiesGiven = false;
    bool large = false;
    std::string largeSize = "10000000";
    bool peer = true;
    bool map = true;
    bool keep = false;
    bool solve = true;
};

const char kUsage[] =
    "usage: diskmap-bench [--json FILE] [--no-peer] [--no-map] [--rest-only] [--seed S]\n"
    "                     [--work-dir DIR] [--keep] [--generator PATH] [--fan N]\n"
    "                     [--family disk|shuffled|irregular]... [--large] [--large-size N]\n"
    "                     [SIZE | MESH.m]...\n";

bool isSize(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        if (arg == "--json") {
            if (!value(options.jsonPath)) return false;
        } else if (arg == "--work-dir") {
            if (!value(options.workDir)) return false;
        } else if (arg == "--generator") {
            if (!value(options.generator)) return false;
        } else if (arg == "--seed") {
            if (!value(options.seed)) return false;
        } else if (arg == "--fan") {
            if (!value(options.fan) || !isSize(options.fan)) return false;
        } else if (arg == "--family") {
            std::string name;
            if (!value(name)) return false;
            if (!options.familiesGiven) options.families.clear();
            options.familiesGiven = true;
            if (name == "disk") {
                options.families.push_back(MeshFamily::disk);
            } else if (name == "shuffled") {
                options.families.push_back(MeshFamily::shuffled);
            } else if (name == "irregular") {
                options.families.push_back(MeshFamily::irregular);
            } else {
                return false;
            }
        } else if (arg == "--large") {
            options.large = true;
        } else if (arg == "--large-size") {
            if (!value(options.largeSize) || !isSize(options.largeSize)) return false;
        } else if (arg == "--no-peer") {
            options.peer = false;
        } else if (arg == "--no-map") {
            options.map = false;
        } else if (arg == "--rest-only") {
            options.solve = false;
            options.peer = false;
            options.map = false;
        } else if (arg == "--keep") {
            options.keep = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return false;
        } else {
            options.meshes.push_back(arg);
        }
    }
    if (options.meshes.empty() && options.fan.empty() && !options.large)
        options.meshes = {"10000", "100000", "1000000"};
    return true;
}

bool runGenerator(const Options& options, const std::string& size, MeshFamily family,
                  const std::string& path) {
    std::vector<std::string> args = {options.generator, "--vertices", size, "--seed", options.seed};
    if (family == MeshFamily::shuffled) args.emplace_back("--shuffle");
    if (family == MeshFamily::irregular) args.emplace_back("--irregular");
    args.push_back(path);
    return runProcess(args).ran;
}

// The generated file of a family: its name with dashes, then the size.
std::string fileStem(MeshFamily family) {
    std::string stem = familyName(family);
    std::replace(stem.begin(), stem.end(), ' ', '-');
    return stem + "-";
}

// Whether the files at a and b both exist and hold the same bytes.
bool sameContent(const std::string& a, const std::string& b) {
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second) return false;
    std::vector<char> x(1 << 20), y(1 << 20);
    while (first && second) {
        first.read(x.data(), static_cast<std::streamsize>(x.size()));
        second.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (first.gcount() != second.gcount() ||
            !std::equal(x.begin(), x.begin() + first.gcount(), y.begin()))
            return false;
    }
    return first.eof() && second.eof();
}

#ifdef DISKMAP_BENCH_TOOLS
// diskmap-tools map with its defaults on one thread, as a process of its
// own, on input and, for what starting and ending the process costs, on a
// mesh of two triangles, written beside output; their messages go to
// messagesPath. The process writes its own file, compared with output, the
// map road's.
void runMapProcess(MeshRun& run, const std::string& input, const std::string& output,
                   const std::string& messagesPath, std::vector<std::string>& made) {
    made.push_back(messagesPath);
    const std::string small = output + "-small.m", smallOutput = output + "-small-map.m";
    made.push_back(small);
    made.push_back(smallOutput);
    std::ofstream(small) << "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 1 1 0\n"
                            "Face 1 1 2 3\nFace 2 2 4 3\n";
    run.mapProcessSmall =
        runProcess({DISKMAP_BENCH_TOOLS, "map", "--threads", "1", small, smallOutput}, messagesPath);
    const std::string own = output + "-process.m";
    made.push_back(own);
    run.mapProcess = runProcess({DISKMAP_BENCH_TOOLS, "map", "--threads", "1", input, own}, messagesPath);
    if (run.map && run.map->mapped && run.mapProcess->ran)
        run.mapProcessSameOutput = sameContent(own, output);
}
#else
void runMapProcess(MeshRun&, const std::string&, const std::string&, const std::string&,
                   std::vector<std::string>&) {}
#endif

std::string makeWorkDir(const Options& options) {
    if (!options.workDir.empty()) {
        fs::create_directories(options.workDir);
        return options.workDir;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/diskmap-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::cerr << "diskmap-bench: cannot create a work folder: " << std::strerror(errno) << '\n';
        return {};
    }
    return pattern;
}

MeshRun measureMesh(const Options& options, const std::string& input, MeshFamily family,
                    const std::string& work, std::vector<std::string>& made) {
    MeshRun run;
    run.label = fs::path(input).filename().string();
    run.family = family;
    const std::string stem = work + "/" + fs::path(input).stem().string();
    const std::string output = stem + "-uv.m";
    made.push_back(output);
    // On the disk the solve is asked for its largest thread count, whatever
    // the machine's load, and then for one: the gain of the threads. diskmap
    // itself takes as many as are idle, at most that many.
    const int solveThreads = family == MeshFamily::disk ? diskmap::kSolveThreads : 0;
    run.road = runIsolated<HarmonicRoadFigures>([&](HarmonicRoadFigures& f) {
        f = measureHarmonicRoad(input.c_str(), output.c_str(), options.solve, solveThreads);
    });
    if (run.road && options.solve) {
        // On the threads the solves ran on, so that both move memory through
        // as many cores.
        const double workingSet = run.road->cgWorkingSetBytes();
        const int threads = run.road->solveThreads;
        run.triad =
            runIsolated<TriadFigures>([&](TriadFigures& f) { f = measureTriad(workingSet, threads); });
    }
    if (run.road && options.solve && family == MeshFamily::disk) {
        run.roadOneThread = runIsolated<HarmonicRoadFigures>(
            [&](HarmonicRoadFigures& f) { f = measureHarmonicRoad(input.c_str(), output.c_str(), true, 1); });
    }
#ifdef DISKMAP_BENCH_MAP
    if (options.map) {
        const std::string mapOutput = stem + "-map.m";
        made.push_back(mapOutput);
        run.map = runIsolated<MapRoadFigures>(
            [&](MapRoadFigures& f) { f = measureMapRoad(input.c_str(), mapOutput.c_str()); });
        // Its own file: another thread count gives other last digits.
        const std::string idleOutput = stem + "-map-idle.m";
        made.push_back(idleOutput);
        run.mapIdleProcessors = runIsolated<MapRoadFigures>(
            [&](MapRoadFigures& f) { f = measureMapRoad(input.c_str(), idleOutput.c_str(), 0); });
        runMapProcess(run, input, mapOutput, stem + "-map.txt", made);
    }
#endif
    const std::string off = stem + ".off";
    [[maybe_unused]] bool converted = false;  // read by the peers only, which need CGAL or libigl
    if (options.peer) {
        made.push_back(off);
        const auto ok = runIsolated<bool>([&](bool& done) {
            diskmap::Mesh mesh;
            done = diskmap::readMesh(mesh, input.c_str()).ok() && writeOff(mesh, off.c_str());
        });
        converted = ok && *ok;
    }
#ifdef DISKMAP_BENCH_IGL
    if (converted) {
        const std::string iglOutput = stem + "-igl.uv";
        const std::string iglReport = stem + "-igl.txt";
        made.push_back(iglOutput);
        made.push_back(iglReport);
        run.igl = runIglPeer(DISKMAP_BENCH_IGL, off, iglOutput, iglReport);
    }
#endif
#ifdef DISKMAP_BENCH_CGAL
    if (options.peer) {
        const std::string peerOutput = stem + "-peer.off";
        made.push_back(peerOutput);
        if (converted) {
            run.peer = runIsolated<PeerFigures>(
                [&](PeerFigures& f) { f = measureCgalPeer(off.c_str(), peerOutput.c_str()); });
            run.peerName = cgalPeerName();
        }
    }
#endif
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::cerr << kUsage;
        return 2;
    }
#ifndef DISKMAP_BENCH_CGAL
    if (options.peer) std::cout << "peer: not built (CGAL was not found; run scripts/install-deps)\n\n";
#endif
#ifndef DISKMAP_BENCH_MAP
    if (options.map) std::cout << "map road: not built (diskmap-tools was not; run scripts/install-deps)\n\n";
#endif
    const std::string work = makeWorkDir(options);
    if (work.empty()) return 1;
    std::vector<std::string> made;
    std::vector<MeshRun> runs;
    int status = 0;
    for (const std::string& item : options.meshes) {
        if (!isSize(item)) {
            runs.push_back(measureMesh(options, item, MeshFamily::file, work, made));
            printMeshTable(std::cout, runs.back());
            std::cout.flush();
            continue;
        }
        for (const MeshFamily family : options.families) {
            const std::string input = work + "/" + fileStem(family) + item + ".m";
            made.push_back(input);
            if (!runGenerator(options, item, family, input)) {
                std::cerr << "diskmap-bench: generating " << item << " vertices (" << familyName(family)
                          << ") failed\n";
                continue;
            }
            runs.push_back(measureMesh(options, input, family, work, made));
            printMeshTable(std::cout, runs.back());
            std::cout.flush();
            // A mesh is removed once measured, so that the work folder holds one at a time.
            std::error_code ignored;
            if (!options.keep) fs::remove(input, ignored);
        }
    }
    if (options.large) {
        MeshRun run;
        run.large = true;
        run.family = MeshFamily::disk;
        const std::string input = work + "/large-" + options.largeSize + ".m";
        run.label = fs::path(input).filename().string();
        made.push_back(input);
        if (runGenerator(options, options.largeSize, MeshFamily::disk, input)) {
#ifdef DISKMAP_BENCH_MAP
            const std::string output = work + "/large-" + options.largeSize + "-map.m";
            made.push_back(output);
            run.map = runIsolated<MapRoadFigures>(
                [&](MapRoadFigures& f) { f = measureMapRoad(input.c_str(), output.c_str()); });
            runMapProcess(run, input, output, work + "/large-map.txt", made);
#endif
        } else {
            std::cerr << "diskmap-bench: generating " << options.largeSize << " vertices failed\n";
        }
        runs.push_back(run);
        printMeshTable(std::cout, runs.back());
    }
    if (!options.fan.empty()) {
        const int faces = std::stoi(options.fan);
        double seconds[2] = {0.0, 0.0};
        for (const bool hubFirst : {true, false}) {
            const std::string input =
                work + "/fan-" + options.fan + (hubFirst ? "-hub-first.m" : "-hub-last.m");
            made.push_back(input);
            if (!writeFanMesh(input, faces, hubFirst)) {
                std::cerr << "diskmap-bench: cannot write " << input << '\n';
                continue;
            }
            MeshRun run = measureMesh(options, input, MeshFamily::file, work, made);
            printMeshTable(std::cout, run);
            if (run.road) seconds[hubFirst ? 0 : 1] = run.road->phases.totalSeconds();
        }
        if (seconds[0] > 0.0 && seconds[1] > 0.0) {
            std::cout << "fan of " << faces
                      << " faces: hub first over hub last, whole road: " << seconds[0] / seconds[1] << '\n';
        }
        if (!printReaderLookups(std::cout, faces)) status = 1;
        std::cout << '\n';
    }
    if (!runs.empty()) printGoals(std::cout, runs);

    if (!options.jsonPath.empty()) {
        std::ofstream json(options.jsonPath);
        writeJson(json, runs);
        if (!json) std::cerr << "diskmap-bench: cannot write " << options.jsonPath << '\n';
    }
    if (options.keep) {
        std::cout << "files kept in " << work << '\n';
    } else {
        std::error_code ignored;
        for (const std::string& file : made) fs::remove(file, ignored);
        if (options.workDir.empty()) fs::remove(work, ignored);
    }
    return status;
}
