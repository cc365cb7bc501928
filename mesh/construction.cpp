#include <algorithm>
#include <boost/sort/spreadsort/integer_sort.hpp>
#include <cstdint>
#include <iterator>

#include "mesh/mesh.h"
#include "mesh/navigation.h"

namespace diskmap {

namespace {

// Files record under id as emplace does, in constant time when id comes
// after every id of the map; otherwise, while the maps are deferred, it
// waits in waiting.
template <class Record>
void fileId(std::pmr::map<int, Record*>& map, std::vector<WaitingIdOf<Record>>& waiting, bool deferred,
            int id, Record* record) {
    if (deferred && !map.empty() && !(map.rbegin()->first < id)) {
        waiting.push_back({id, static_cast<std::uint32_t>(waiting.size()), record});
        return;
    }
    // Ids usually come in increasing order: then the hint makes the insertion
    // constant time. A present id is kept, as with emplace.
    map.emplace_hint(map.end(), id, record);
}

// Puts waiting, which holds records in creation order, in the order of their
// ids, those of one id in creation order: the order of (id, order), a key of
// 64 bits unique to each record, which a radix sort puts in order in place.
template <class Record>
void sortWaiting(std::vector<WaitingIdOf<Record>>& waiting) {
    using Waiting = WaitingIdOf<Record>;
    // The id's bits with the sign's flipped, then the order: unsigned order is
    // the order of (id, order).
    const auto key = [](const Waiting& w) {
        return (std::uint64_t{static_cast<std::uint32_t>(w.id) ^ 0x80000000U} << 32) | w.order;
    };
    boost::sort::spreadsort::integer_sort(
        waiting.begin(), waiting.end(), [&](const Waiting& w, unsigned shift) { return key(w) >> shift; },
        [&](const Waiting& a, const Waiting& b) { return key(a) < key(b); });
}

// Files the waiting records in the order of their ids, each insertion next to
// the one before, so that a map built mostly of them costs about constant
// time per record. Among records of one id the first created is filed
// first, and emplace keeps an id already present: the first created, since a
// record of the map can only have come after the waiting ones of a lower or
// equal id if its own id came after every id then filed, which these did not.
template <class Record>
void settle(std::pmr::map<int, Record*>& map, std::vector<WaitingIdOf<Record>>& waiting) {
    sortWaiting(waiting);
    // The few steps an insertion may walk from the one before before it
    // searches the tree instead.
    constexpr int kWalkedSteps = 4;
    auto at = map.begin();
    bool near = false;
    for (const auto& w : waiting) {
        int steps = 0;
        if (near) {
            while (at != map.end() && at->first < w.id && steps < kWalkedSteps) {
                ++at;
                ++steps;
            }
        }
        if (!near || (at != map.end() && at->first < w.id)) at = map.lower_bound(w.id);
        at = std::next(map.emplace_hint(at, w.id, w.record));
        near = true;
    }
    std::vector<WaitingIdOf<Record>>().swap(waiting);
}

}  // namespace

void Mesh::settleVertexIds() { settle(vertexById, waitingVertices_); }

void Mesh::settleFaceIds() { settle(faceById, waitingFaces_); }

Vertex* Mesh::createVertex(int id) {
    auto* v = arena_.create<Vertex>(arena_.resource(RecordArena::vertexEdgeNodes));
    if (ownedEdgesCurrent_) ownedEdges_.addVertex(arena_.placeOf(v));
    v->id = id;
    vertices.push_back(v);
    fileId(vertexById, waitingVertices_, idMapsDeferred_, id, v);
    return v;
}

Face* Mesh::createFace(const std::vector<Vertex*>& corners, int id, std::ostream& out) {
    const std::size_t n = corners.size();
    if (n == 0) return nullptr;

    auto* f = arena_.create<Face>();
    f->id = id;
    faces.push_back(f);
    fileId(faceById, waitingFaces_, idMapsDeferred_, id, f);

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
        // The edge's slots as its count says, while there are counts: the
        // record of an edge made long before is then only written.
        const std::size_t place = slotCountsCurrent_ ? arena_.placeOf(e) : RecordArena::kNoPlace;
        unsigned taken = 0;
        if (place != RecordArena::kNoPlace) {
            taken = slotCounts_.take(place);
        } else if (e->halfedges[0] != nullptr) {
            taken = e->halfedges[1] == nullptr ? 1 : 2;
        }
        if (taken == 0) {
            e->halfedges[0] = h[k];
        } else {
            if (taken == 2) {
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
    if (slotCountsCurrent_) slotCounts_.addEdge(arena_.placeOf(e));
    if (ownedEdgesCurrent_) {
        if (const std::size_t place = arena_.placeOf(owner); place < ownedEdges_.size())
            ownedEdges_.add(place, owner->edges.size() - 1, arena_.placeOf(owner == a ? b : a),
                            arena_.placeOf(e));
    }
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
    if (ownedEdgesCurrent_) {
        if (const std::size_t place = arena_.placeOf(owner); place < ownedEdges_.size()) {
            const OwnedEdgeTable::Lookup found =
                ownedEdges_.find(place, owner->edges.size(), arena_.placeOf(owner == a ? b : a));
            if (found.answer == OwnedEdgeTable::Answer::found) return arena_.recordAt<Edge>(found.edge);
            if (found.answer == OwnedEdgeTable::Answer::none) return nullptr;
        }
    }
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

void Mesh::prefetchCorner(const Vertex* v) const {
    // The id and anchor at the front, the edge list's size near the end.
    __builtin_prefetch(v, 1);
    __builtin_prefetch(&v->edges, 1);
    if (ownedEdgesCurrent_) ownedEdges_.prefetch(arena_.placeOf(v));
}

void Mesh::finishConstruction() {
    settleIdMaps();
    idMapsDeferred_ = false;
    ownedEdges_.clear();
    ownedEdgesCurrent_ = false;
    slotCounts_.clear();
    slotCountsCurrent_ = false;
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

void Mesh::releaseIdMaps() {
    abandonNodes(vertexById);
    abandonNodes(faceById);
    arena_.releaseNodes(RecordArena::vertexIdNodes);
    arena_.releaseNodes(RecordArena::faceIdNodes);
    waitingVertices_ = {};
    waitingFaces_ = {};
}

}  // namespace diskmap
