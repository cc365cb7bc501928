#include "mesh/mesh.h"

#include <vector>

namespace diskmap {

Mesh::~Mesh() {
    for (Vertex* v : vertices) delete v;
    vertices.clear();

    std::vector<Halfedge*> ring;
    for (Face* f : faces) {
        if (f->halfedge != nullptr) {
            ring.clear();
            Halfedge* h = f->halfedge->next;
            for (;;) {
                ring.push_back(h);
                if (h == f->halfedge) break;
                h = h->next;
            }
            for (Halfedge* g : ring) delete g;
        }
        delete f;
    }
    faces.clear();

    for (Edge* e : edges) delete e;
    edges.clear();

    vertexById.clear();
    faceById.clear();
}

}  // namespace diskmap
