// Constant-time steps from one halfedge to another, and the walk over the
// neighbours of a vertex.
//
// "Counter-clockwise" describes a mesh whose faces list their corners
// counter-clockwise; on the opposite orientation the words swap.
#pragma once

#include "mesh/mesh.h"

namespace diskmap {

// Halfedge::vertex of h.
inline Vertex* target(const Halfedge* h) { return h->vertex; }

// Target of h's previous halfedge in its ring.
inline Vertex* source(const Halfedge* h) { return h->prev->vertex; }

// The other slot of h's edge; nullptr on a boundary edge. A halfedge in
// neither slot (a third face on an edge) gets slot 0.
inline Halfedge* twin(const Halfedge* h) {
    const Edge* e = h->edge;
    return e->halfedges[0] == h ? e->halfedges[1] : e->halfedges[0];
}

// Next halfedge leaving the same vertex counter-clockwise, or nullptr.
inline Halfedge* nextOutCcw(const Halfedge* h) { return twin(h->prev); }

// Next halfedge leaving the same vertex clockwise, or nullptr.
inline Halfedge* nextOutCw(const Halfedge* h) {
    Halfedge* t = twin(h);
    return t ? t->next : nullptr;
}

// Next halfedge arriving at the same vertex counter-clockwise, or nullptr.
inline Halfedge* nextInCcw(const Halfedge* h) {
    Halfedge* t = twin(h);
    return t ? t->prev : nullptr;
}

// Walks the neighbours of a vertex of a finished mesh, each once on a
// manifold fan:
//   interior, anchored at in(j): targets of out(j+2) ... out(j+1), the
//     anchor's source last;
//   boundary, k faces: targets of out(1) ... out(k), then source of in(k).
// A boundary centre is re-anchored through Mesh::lastInHalfedge. On a broken
// fan the walk still ends: it finishes when the next step would leave the
// centre, return to the first halfedge or revisit another one.
class VertexNeighbourIterator {
public:
    explicit VertexNeighbourIterator(Vertex* centre);

    bool finished() const { return current_ == nullptr; }
    // The current halfedge: leaving the centre, except at the last neighbour
    // of a boundary centre, where it is the incoming boundary halfedge.
    Halfedge* halfedge() const { return current_; }
    // neighbour and advance need a walk that has not finished.
    Vertex* neighbour() const;
    void advance();

private:
    Vertex* centre_;
    Halfedge* current_;
    Halfedge* first_;
    // Cycle guard (Brent): a halfedge to compare against, and the steps
    // taken since it was set, up to the next power of two.
    Halfedge* mark_;
    unsigned long steps_ = 0;
    unsigned long limit_ = 1;
};

}  // namespace diskmap
