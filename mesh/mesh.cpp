#include "mesh/mesh.h"

#include "mesh/face_ring.h"
#include "mesh/parallel_chunks.h"

namespace diskmap {

namespace {

// The first element of list for which inert is false, or list.end(). A long
// list is read in chunks on a few threads (mesh/parallel_chunks.h), each
// finding its own first; the earliest chunk's is the list's. Only reads, so
// the order in which the records are then ended is untouched. Falls back to
// one pass on the calling thread when the threads cannot be started.
template <class List, class Inert>
typename List::iterator firstNotInert(List& list, const Inert& inert) {
    using Iterator = typename List::iterator;
    const auto scan = [&inert](Iterator it, Iterator end) {
        for (; it != end; ++it)
            if (!inert(*it)) return it;
        return end;
    };
    const int count = chunkCount(list.size(), {});
    if (count > 1) {
        try {
            Iterator starts[kChunkThreads + 1];
            Iterator found[kChunkThreads];
            chunkStarts(list, count, starts);
            struct Scan {
                const decltype(scan)& walk;
                Iterator* starts;
                Iterator* found;
            } job{scan, starts, found};
            runTasks(count, [&job](int k) { job.found[k] = job.walk(job.starts[k], job.starts[k + 1]); });
            for (int k = 0; k < count; ++k)
                if (found[k] != starts[k + 1]) return found[k];
            return list.end();
        } catch (...) {  // no memory to start the threads: read on this one
        }
    }
    return scan(list.begin(), list.end());
}

}  // namespace

Mesh::~Mesh() {
    // Records end in this order: vertices, then each face's ring from next
    // of Face::halfedge (Face::halfedge last) and the face, then edges.
    // Ending an inert record (RecordArena::inert) does nothing, so the
    // records of each list before its first one that is not inert need only
    // be read, which a long list does on a few threads.
    auto faceInert = [this](const Face* f) {
        if (!arena_.inert(f)) return false;
        for (const Halfedge* h : faceHalfedges(f)) {
            if (!arena_.inert(h)) return false;
        }
        return true;
    };
    auto vertex = firstNotInert(vertices, [this](const Vertex* v) { return arena_.inert(v); });
    auto face = firstNotInert(faces, faceInert);
    auto edge = firstNotInert(edges, [this](const Edge* e) { return arena_.inert(e); });

    for (; vertex != vertices.end(); ++vertex) arena_.end(*vertex);

    for (; face != faces.end(); ++face) {
        Face* f = *face;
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

    for (; edge != edges.end(); ++edge) arena_.end(*edge);

    // The nodes of the lists and maps go with the arena.
    abandonNodes(vertices);
    abandonNodes(faces);
    abandonNodes(edges);
    abandonNodes(vertexById);
    abandonNodes(faceById);
}

}  // namespace diskmap
