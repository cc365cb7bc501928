#include "mesh/mesh.h"
#include "mesh/navigation.h"

namespace diskmap {

Vertex* Mesh::createVertex(int id) {
    auto* v = arena_.create<Vertex>(arena_.resource(RecordArena::vertexEdgeNodes));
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

    auto* f = arena_.create<Face>();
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
        h[k] = arena_.create<Halfedge>();
        h[k]->vertex = corners[k];
        corners[k]->halfedge = h[k];
    }
    // The corners before and after k, without a division: this runs for
    // every halfedge of a mesh.
    const auto before = [n](std::size_t k) { return k == 0 ? n - 1 : k - 1; };
    const auto after = [n](std::size_t k) { return k + 1 == n ? 0 : k + 1; };
    for (std::size_t k = 0; k < n; ++k) {
        h[k]->next = h[after(k)];
        h[k]->prev = h[before(k)];
    }
    for (std::size_t k = 0; k < n; ++k) {
        h[k]->face = f;
        f->halfedge = h[k];
    }
    for (std::size_t k = 0; k < n; ++k) {
        Edge* e = findOrCreateEdge(corners[k], corners[before(k)]);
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

namespace {

// An owner with at most this many edges is looked up by a walk of its list,
// which is short and close in memory; the edges of larger owners are filed
// in the index.
constexpr std::size_t kWalkedEdges = 16;

Vertex* otherEnd(const Edge* e, const Vertex* owner) {
    const Halfedge* h = e->halfedges[0];
    return source(h) == owner ? target(h) : source(h);
}

}  // namespace

Edge* Mesh::findOrCreateEdge(Vertex* a, Vertex* b) {
    // The owner of edgeBetween's lookup is the list a new edge joins, so the
    // index files every edge where edgeBetween would find it first.
    if (Edge* e = findEdge(a, b)) return e;
    Vertex* owner = a->id < b->id ? a : b;
    auto* e = arena_.create<Edge>();
    edges.push_back(e);
    owner->edges.push_back(e);
    if (owner->edges.size() > kWalkedEdges) {
        if (owner->edges.size() == kWalkedEdges + 1) {
            // The owner has just grown past the walk: its earlier edges first.
            for (Edge* earlier : owner->edges) {
                if (earlier != e) edgeIndex_.insert(owner, otherEnd(earlier, owner), earlier);
            }
        }
        edgeIndex_.insert(owner, owner == a ? b : a, e);
    }
    return e;
}

Edge* Mesh::findEdge(Vertex* a, Vertex* b) {
    Vertex* owner = a->id < b->id ? a : b;
    if (owner->edges.size() <= kWalkedEdges) return edgeBetween(a, b);
    if (!edgeIndexCurrent_) rebuildEdgeIndex();
    return edgeIndex_.find(owner, owner == a ? b : a);
}

void Mesh::rebuildEdgeIndex() {
    // Each large owner's list in order: the first edge to a neighbour is the
    // one a walk of the list meets first.
    for (Vertex* v : vertices) {
        if (v->edges.size() <= kWalkedEdges) continue;
        for (Edge* e : v->edges) edgeIndex_.insert(v, otherEnd(e, v), e);
    }
    edgeIndexCurrent_ = true;
}

void Mesh::finishConstruction() {
    edgeIndex_.clear();
    edgeIndexCurrent_ = false;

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
        arena_.destroy(v);
    }

    for (Vertex* v : vertices) {
        if (v->boundary) lastInHalfedge(v);
    }
    arena_.giveBackSpare();
}

}  // namespace diskmap
