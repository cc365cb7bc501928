// The benchmark's figures for people (a table per mesh and a summary) and
// for scripts (JSON).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bandwidth_reference.h"
#include "bench/cgal_peer.h"
#include "bench/harmonic_road.h"
#include "bench/igl_peer.h"
#include "bench/map_road.h"
#include "bench/whole_process.h"

namespace diskmap::bench {

// The meshes a size is measured on: the generated disk, the same with its
// lines in random order, and a disk of irregular triangles; or a file.
enum class MeshFamily { disk, shuffled, irregular, file };

const char* familyName(MeshFamily family);

struct MeshRun {
    std::string label;  // the mesh file's name
    MeshFamily family = MeshFamily::file;
    bool large = false;  // the large run: the map road alone (in the process and as a whole process)
    std::optional<HarmonicRoadFigures> road;
    std::optional<HarmonicRoadFigures> roadOneThread;  // the same road with the solve on one thread
    std::optional<TriadFigures> triad;
    std::optional<MapRoadFigures> map;                // map's default thread count
    std::optional<MapRoadFigures> mapIdleProcessors;  // the same road with --threads 0
    std::optional<ProcessFigures> mapProcess;         // diskmap-tools map --threads 1 as a process of its own
    std::optional<ProcessFigures> mapProcessSmall;    // the same on a mesh of two triangles: start and end
    std::optional<bool> mapProcessSameOutput;         // whether the process wrote the map road's bytes
    std::optional<IglFigures> igl;
    std::optional<PeerFigures> peer;
    const char* peerName = nullptr;
};

// The phase table of one mesh, with the CG bandwidth against the triad, and
// the map road's and the peer's phases and whole-run ratios when present.
void printMeshTable(std::ostream& out, const MeshRun& run);

// The three goals, judged on the smallest and the largest mesh of runs (by
// vertex count): the rest at most 10% of the solve and at most 1.5 times
// the smallest mesh's cost per vertex; the CG at least 70% of the triad
// (judged on the largest mesh, shown for all); peak memory at most 1.6 GB
// at one million vertices, that is 1600 bytes per vertex on the largest;
// and, when the map road ran there, its peak memory at most 1.5 times the
// diskmap's road's. Then the goals of the shared road: the map road at
// least 5 times faster than libigl at the largest; its shared part (read,
// construction, assembly and matrices, write, teardown) at most its solve
// part, and per vertex at most 1.3 times the smallest mesh's; teardown at
// most 5% of read; diskmap's road's peak at most 1400 bytes per vertex.
// These are judged on the generated disk (or the files, when no size was
// generated). Then, for each family at its largest size, map as a whole
// process at least 5 times faster than libigl; diskmap's road at least 1.5
// times faster on its threads than on one; and the large run's map road
// within 12 times the largest disk's and at most 1500 bytes per vertex.
void printGoals(std::ostream& out, const std::vector<MeshRun>& runs);

void writeJson(std::ostream& out, const std::vector<MeshRun>& runs);

}  // namespace diskmap::bench
