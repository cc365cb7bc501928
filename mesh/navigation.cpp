/*
 * Finds the ends of the fan of halfedges around a vertex and steps through its neighbours. For a
 * boundary vertex, walkFan repeats a step that yields nullptr where the fan ends or would leave
 * the vertex. VertexNeighbourIterator starts at firstOutHalfedge and stops where lastInHalfedge or
 * lastOutHalfedge says, so they all depend on the anchor in Vertex::halfedge.
 */
#include "mesh/navigation.h"

#include <cassert>

#include "mesh/face_ring.h"

namespace diskmap {

namespace {

// Applies step from start for as long as it yields a halfedge and returns the
// last one reached; reach is called on each halfedge reached after start. The
// walk also ends when step returns a halfedge it has visited before (Brent's
// cycle detection: compare with a mark that moves at powers of two), so a
// closed or tangled fan cannot make it turn forever.
template <class Step, class Reach>
Halfedge* walkFan(Halfedge* start, Step step, Reach reach) {
    // The mark moves to the 1st, 3rd and 7th halfedge reached, and so on, so a loop that never
    // returns to start is caught once the gap covers its length. The repeated halfedge is not
    // passed to reach.
    Halfedge* current = start;
    Halfedge* mark = start;
    unsigned long steps = 0;
    unsigned long limit = 1;
    for (;;) {
        Halfedge* n = step(current);
        if (n == nullptr || n == start || n == mark) return current;
        current = n;
        reach(current);
        if (++steps == limit) {
            mark = current;
            limit *= 2;
            steps = 0;
        }
    }
}

void reachNothing(Halfedge*) {}

}  // namespace

Halfedge* Mesh::lastInHalfedge(Vertex* v) {
    if (!v->boundary) return v->halfedge;
    // walkFan gets its start by value, so re-anchoring v on the way does not disturb the walk. On
    // an open fan a later call ends at its first step, as the anchor then has no twin.
    walkFan(
        v->halfedge,
        [v](Halfedge* p) -> Halfedge* {
            Halfedge* t = twin(p);
            if (t == nullptr) return nullptr;
            Halfedge* q = t->prev;
            return target(q) == v ? q : nullptr;
        },
        [v](Halfedge* p) { v->halfedge = p; });
    return v->halfedge;
}

Halfedge* Mesh::lastOutHalfedge(Vertex* v) {
    if (!v->boundary) return twin(lastInHalfedge(v));
    return walkFan(
        v->halfedge->next,
        [v](Halfedge* r) -> Halfedge* {
            Halfedge* t = twin(r->prev);
            return t != nullptr && source(t) == v ? t : nullptr;
        },
        reachNothing);
}

Halfedge* Mesh::firstOutHalfedge(Vertex* v) {
    if (!v->boundary) {
        Halfedge* r = lastOutHalfedge(v);
        return r != nullptr ? nextOutCcw(r) : nullptr;
    }
    return walkFan(
        v->halfedge->next,
        [v](Halfedge* r) -> Halfedge* {
            // Clockwise this time: with three faces and the anchor on in(3), the walk goes out(3),
            // out(2), out(1), whose missing twin ends it.
            Halfedge* t = twin(r);
            if (t == nullptr) return nullptr;
            t = t->next;
            return source(t) == v ? t : nullptr;
        },
        reachNothing);
}

Halfedge* Mesh::nextBoundaryHalfedge(Halfedge* h) { return firstOutHalfedge(target(h)); }

Edge* Mesh::edgeBetween(Vertex* a, Vertex* b) {
    Vertex* owner = a->id < b->id ? a : b;
    for (Edge* e : owner->edges) {
        const Halfedge* h = e->halfedges[0];
        Vertex* s = source(h);
        Vertex* t = target(h);
        // Slot 0 may run either way between the two vertices, so both directions are tested.
        if ((s == a && t == b) || (s == b && t == a)) return e;
    }
    return nullptr;
}

Halfedge* Mesh::faceCorner(Face* f, Vertex* v) {
    for (Halfedge* h : faceHalfedges(f)) {
        if (target(h) == v) return h;
    }
    return nullptr;
}

VertexNeighbourIterator::VertexNeighbourIterator(Vertex* centre)
    : centre_(centre), current_(Mesh::firstOutHalfedge(centre)), first_(current_), mark_(current_) {}

Vertex* VertexNeighbourIterator::neighbour() const {
    assert(!finished());
    // The last incoming halfedge targets the centre itself, so the neighbour is its source.
    if (centre_->boundary && current_ == Mesh::lastInHalfedge(centre_)) return source(current_);
    return target(current_);
}

void VertexNeighbourIterator::advance() {
    assert(!finished());
    Halfedge* next = nullptr;
    if (!centre_->boundary) {
        if (current_ != Mesh::lastOutHalfedge(centre_)) next = nextOutCcw(current_);
        if (next != nullptr && source(next) != centre_) next = nullptr;
    } else {
        Halfedge* lastIn = Mesh::lastInHalfedge(centre_);
        if (current_ != lastIn) {
            next = nextOutCcw(current_);
            // Past out(k) there is no twin to cross, so in(k) supplies the one neighbour that no
            // outgoing halfedge reaches: two faces give out(1), out(2), in(2).
            if (next == nullptr) {
                next = lastIn;
            } else if (source(next) != centre_) {
                next = nullptr;
            }
        }
    }
    if (next == first_ || next == mark_) next = nullptr;
    current_ = next;
    if (current_ != nullptr && ++steps_ == limit_) {
        mark_ = current_;
        limit_ *= 2;
        steps_ = 0;
    }
}

}  // namespace diskmap
