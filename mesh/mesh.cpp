#include "mesh/mesh.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "mesh/parallel_chunks.h"
#include "mesh/threads.h"

namespace diskmap {

namespace {

// The survey reads the pools in runs of this many bytes, each taken whole
// by one thread.
constexpr std::size_t kSurveyRunBytes = std::size_t{4} << 20;

// The survey's work is split as a pass of this many records per thread
// would be (ChunkThreads): at 10k vertices it stays on one thread.
constexpr std::size_t kSurveyRecordsPerThread = 250000;

}  // namespace

Mesh::~Mesh() {
    // Records end in this order: vertices, then each face's ring from next
    // of Face::halfedge (Face::halfedge last) and the face, then edges.
    // Ending an inert record (RecordArena::inert) does nothing; the faces,
    // their rings and the edges are all inert when the survey finds nothing,
    // and then they are left to the arena unread beyond the survey.
    bool verticesEnded = false;
    std::atomic<bool> endFaces{false};
    std::atomic<bool> endEdges{false};
    try {
        surveyWhileEndingVertices(verticesEnded, endFaces, endEdges);
    } catch (...) {  // no memory to set the survey up: every record the long way
        endFaces = true;
        endEdges = true;
    }
    if (!verticesEnded) {
        for (Vertex* v : vertices) arena_.end(v);
    }

    if (endFaces) {
        for (Face* f : faces) {
            if (f->halfedge != nullptr) {
                Halfedge* h = f->halfedge->next;
                for (;;) {
                    Halfedge* next = h->next;
                    const bool last = h == f->halfedge;
                    arena_.end(h);
                    if (last) break;
                    h = next;
                }
            }
            arena_.end(f);
        }
    }

    if (endEdges) {
        for (Edge* e : edges) arena_.end(e);
    }

    // The nodes of the lists and maps go with the arena.
    abandonNodes(vertices);
    abandonNodes(faces);
    abandonNodes(edges);
    abandonNodes(vertexById);
    abandonNodes(faceById);
}

void Mesh::surveyWhileEndingVertices(bool& verticesEnded, std::atomic<bool>& endFaces,
                                     std::atomic<bool>& endEdges) {
    // The work, in the order it is taken: the face list, the edge list, then
    // the runs of the face, halfedge and edge pools.
    const std::size_t faceRuns = arena_.runCount<Face>(kSurveyRunBytes / sizeof(Face));
    const std::size_t halfedgeRuns = arena_.runCount<Halfedge>(kSurveyRunBytes / sizeof(Halfedge));
    const std::size_t edgeRuns = arena_.runCount<Edge>(kSurveyRunBytes / sizeof(Edge));
    const std::size_t items = 2 + faceRuns + halfedgeRuns + edgeRuns;
    std::atomic<std::size_t> nextItem{0};

    // One item: sets the flag of its kind when the long way must end a
    // record of that kind. An item of a kind already flagged is skipped.
    const auto survey = [&](std::size_t item, RecordArena::Probe<Face>& faceOwned,
                            RecordArena::Probe<Halfedge>& halfedgeOwned,
                            RecordArena::Probe<Edge>& edgeOwned) {
        const auto check = [](std::atomic<bool>& flag, auto first, auto last, auto mustEnd) {
            if (!flag.load(std::memory_order_relaxed) && std::any_of(first, last, mustEnd))
                flag.store(true, std::memory_order_relaxed);
        };
        const auto leavesPool = [&halfedgeOwned](const Halfedge* h) {
            return h != nullptr && !halfedgeOwned.owns(h);  // a ring that may hold records made with new
        };
        if (item == 0)
            return check(endFaces, faces.begin(), faces.end(), [&](Face* f) { return !faceOwned.owns(f); });
        if (item == 1)
            return check(endEdges, edges.begin(), edges.end(), [&](Edge* e) { return !edgeOwned.owns(e); });
        item -= 2;
        if (item < faceRuns) {
            const auto run = arena_.run<Face>(item, kSurveyRunBytes / sizeof(Face));
            return check(endFaces, run.first, run.first + run.count, [&](const Face& f) {
                return RecordArena::ownsMemory(f.attributes) || leavesPool(f.halfedge);
            });
        }
        item -= faceRuns;
        if (item < halfedgeRuns) {
            // Every ring that starts in the pool stays in it when no
            // halfedge of the pool leads out of it.
            const auto run = arena_.run<Halfedge>(item, kSurveyRunBytes / sizeof(Halfedge));
            return check(endFaces, run.first, run.first + run.count, [&](const Halfedge& h) {
                return RecordArena::ownsMemory(h.attributes) || leavesPool(h.next);
            });
        }
        const auto run = arena_.run<Edge>(item - halfedgeRuns, kSurveyRunBytes / sizeof(Edge));
        check(endEdges, run.first, run.first + run.count,
              [](const Edge& e) { return RecordArena::ownsMemory(e.attributes); });
    };

    const std::size_t surveyed = 2 * faces.size() + 2 * edges.size() + arena_.recordCount<Halfedge>();
    const int threads = chunkCount(surveyed, ChunkThreads{0, kSurveyRecordsPerThread});
    runTasks(threads, [&](int task) {
        // Only the calling thread ends records, and only vertices, which
        // the survey does not read.
        if (task == 0) {
            for (Vertex* v : vertices) arena_.end(v);
            verticesEnded = true;
        }
        RecordArena::Probe<Face> faceOwned(arena_);
        RecordArena::Probe<Halfedge> halfedgeOwned(arena_);
        RecordArena::Probe<Edge> edgeOwned(arena_);
        for (std::size_t item; (item = nextItem.fetch_add(1, std::memory_order_relaxed)) < items;)
            survey(item, faceOwned, halfedgeOwned, edgeOwned);
    });
}

}  // namespace diskmap
