#include "bench/map_road.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/process_memory.h"
#include "companion/formats/map_output.h"
#include "map/map_road.h"
#include "meshio/output_file.h"
#include "meshio/pending_text.h"
#include "meshio/reader.h"
#include "param/direct/blas_threads.h"

namespace diskmap::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Writes the output file of map's defaults for a mesh file read: pending
// with uv, as map fills and writes it.
bool writeMapOutput(const char* path, const PendingText& pending, const MapPlan& plan,
                    const std::vector<Vector2>& uv) {
    OutputFile file;
    const OutputParts parts = [&](const std::function<void(std::string_view)>& write) {
        companion::writeMapOutput({plan.weights, plan.boundary}, pending, {}, uv, write);
    };
    if (file.open(path) && writeAndCommit(file, parts)) return true;
    std::cerr << path << ": " << file.error() << '\n';
    return false;
}

// Laps the clock at each step of the road; the steps from the analysis on
// are the solve, those before it are shared with diskmap. The release of
// the mesh beside the analysis is timed on its own thread.
class ClockListener : public MapListener {
public:
    explicit ClockListener(PhaseClock& clock) : clock_(clock) {}
    std::ostream& progress() override { return discarded_; }
    void stepDone(const MapStep& step) override {
        const std::string_view name = step.name;
        clock_.lap(step.name).solve =
            name != "construction" && name != "placement" && name != "assembly + matrices";
    }
    void meshReleased() override { released = Clock::now(); }

    Clock::time_point lookStarted, lookEnded, released;

private:
    PhaseClock& clock_;
    std::ostringstream discarded_;
};

}  // namespace

MapRoadFigures measureMapRoad(const char* inputPath, const char* outputPath, int threads) {
    MapRoadFigures figures;
    figures.openBlas = blasIsOpenBlas();
    PhaseClock clock(figures.phases);
    auto mesh = std::make_unique<Mesh>();
    if (const PathResult read = readMesh(*mesh, inputPath); !read) std::cerr << read.message << '\n';
    figures.vertexCount = static_cast<long long>(mesh->vertices.size());
    mesh->releaseIdMaps();  // as map does
    clock.lap("read");

    MapPlan plan;
    plan.threads = threads;
    plan.fallback = false;
    ClockListener listener(clock);
    PendingText pending;
    MapOutcome outcome = mapMeshReleasing(
        std::move(mesh), plan,
        [&](const Mesh& last) {
            listener.lookStarted = Clock::now();
            pending = companion::prepareMapOutput(last, {});
            listener.lookEnded = Clock::now();
        },
        listener);
    if (!outcome.mapped()) {
        std::cerr << inputPath << ": " << outcome.why << '\n';
        return figures;
    }
    figures.mapped = true;
    figures.blasThreads = figures.openBlas ? blasThreadsInUse() : 1;

    (void)writeMapOutput(outputPath, pending, plan, outcome.uv);
    clock.lap("write");
    const ProcessorTime used = processorTime();
    figures.programSeconds = used.program;
    figures.kernelSeconds = used.kernel;
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    clock.add("output preparation", seconds(listener.lookStarted, listener.lookEnded)).reference = true;
    clock.add("teardown", seconds(listener.lookEnded, listener.released)).reference = true;
    return figures;
}

}  // namespace diskmap::bench
