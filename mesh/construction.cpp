#include "mesh/mesh.h"
#include "mesh/navigation.h"

namespace diskmap {

Vertex* Mesh::createVertex(int id) {
    auto* v = new Vertex;
    v->id = id;
    vertices.push_back(v);
    // Ids usually come in increasing order: then the hint makes the insertion
    // constant time. A present id is kept, as with emplace.
    vertexById.emplace_hint(vertexById.end(), id, v);
    return v;
}

Face* Mesh::createFace(const std::vector<Vertex*>& corners, int id, std::ostream& out) {
    const std::size_t n = corners.size();
    if (n == 0) return nullptr;

    auto* f = new Face;
    f->id = id;
    faces.push_back(f);
    faceById.emplace_hint(faceById.end(), id, f);

    // The ring under construction; triangles and quads need no allocation.
    Halfedge* inlineRing[8];
    std::vector<Halfedge*> largeRing;
    Halfedge** h = inlineRing;
    if (n > 8) {
        largeRing.resize(n);
        h = largeRing.data();
    }
    for (std::size_t k = 0; k < n; ++k) {
        h[k] = new Halfedge;
        h[k]->vertex = corners[k];
        corners[k]->halfedge = h[k];
    }
    for (std::size_t k = 0; k < n; ++k) {
        h[k]->next = h[(k + 1) % n];
        h[k]->prev = h[(k + n - 1) % n];
    }
    for (std::size_t k = 0; k < n; ++k) {
        h[k]->face = f;
        f->halfedge = h[k];
    }
    for (std::size_t k = 0; k < n; ++k) {
        Edge* e = findOrCreateEdge(corners[k], corners[(k + n - 1) % n]);
        if (e->halfedges[0] == nullptr) {
            e->halfedges[0] = h[k];
        } else {
            if (e->halfedges[1] != nullptr) {
                // Capitalised and on standard output: part of the tool's output contract.
                out << "Illegal Face Construction " << id << '\n';
            }
            e->halfedges[1] = h[k];
        }
        h[k]->edge = e;
    }
    return f;
}

Edge* Mesh::findOrCreateEdge(Vertex* a, Vertex* b) {
    // The lookup scans the list of the same owner that a new edge joins.
    if (Edge* e = edgeBetween(a, b)) return e;
    auto* e = new Edge;
    edges.push_back(e);
    (a->id < b->id ? a : b)->edges.push_back(e);
    return e;
}

void Mesh::finishConstruction() {
    for (Edge* e : edges) {
        Halfedge* h = e->halfedges[0];
        if (e->halfedges[1] != nullptr) {
            if (target(h)->id < source(h)->id) std::swap(e->halfedges[0], e->halfedges[1]);
        } else {
            target(h)->boundary = true;
            source(h)->boundary = true;
        }
    }

    for (auto it = vertices.begin(); it != vertices.end();) {
        Vertex* v = *it;
        if (v->halfedge != nullptr) {
            ++it;
            continue;
        }
        it = vertices.erase(it);
        auto found = vertexById.find(v->id);
        if (found != vertexById.end() && found->second == v) vertexById.erase(found);
        delete v;
    }

    for (Vertex* v : vertices) {
        if (v->boundary) lastInHalfedge(v);
    }
}

}  // namespace diskmap
