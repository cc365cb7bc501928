#include "mesh/mesh.h"

#include "mesh/face_ring.h"

namespace diskmap {

Mesh::~Mesh() {
    // Records end in this order: vertices, then each face's ring from next
    // of Face::halfedge (Face::halfedge last) and the face, then edges.
    // Ending an inert record (RecordArena::inert) does nothing, so the faces
    // and edges before the first one that is not inert need only be read;
    // they are read while the vertices are ended, a few per vertex in
    // proportion to the lengths of the lists. The vertices' strings are then
    // freed while memory streams in, and the three lists are read at once
    // instead of one after the other.
    auto faceInert = [this](const Face* f) {
        if (!arena_.inert(f)) return false;
        for (const Halfedge* h : faceHalfedges(f)) {
            if (!arena_.inert(h)) return false;
        }
        return true;
    };
    auto edgeInert = [this](const Edge* e) { return arena_.inert(e); };
    // Moves it past at most count elements, as long as inert holds.
    auto skip = [](auto& it, auto end, std::size_t count, auto inert) {
        for (; count > 0 && it != end && inert(*it); --count) ++it;
    };
    auto perVertex = [this](std::size_t n) { return (n + vertices.size() - 1) / vertices.size(); };

    auto face = faces.begin();
    auto edge = edges.begin();
    if (!vertices.empty()) {
        const std::size_t facePace = perVertex(faces.size());
        const std::size_t edgePace = perVertex(edges.size());
        for (Vertex* v : vertices) {
            arena_.end(v);
            skip(face, faces.end(), facePace, faceInert);
            skip(edge, edges.end(), edgePace, edgeInert);
        }
    }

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
