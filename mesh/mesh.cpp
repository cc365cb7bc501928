#include "mesh/mesh.h"

namespace diskmap {

Mesh::~Mesh() {
    for (Vertex* v : vertices) arena_.destroy(v);

    for (Face* f : faces) {
        if (f->halfedge != nullptr) {
            Halfedge* h = f->halfedge->next;
            for (;;) {
                Halfedge* next = h->next;
                const bool last = h == f->halfedge;
                arena_.destroy(h);
                if (last) break;
                h = next;
            }
        }
        arena_.destroy(f);
    }

    for (Edge* e : edges) arena_.destroy(e);

    // The nodes of the lists and maps go with the arena.
    abandonNodes(vertices);
    abandonNodes(faces);
    abandonNodes(edges);
    abandonNodes(vertexById);
    abandonNodes(faceById);
}

}  // namespace diskmap
