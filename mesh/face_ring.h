// Walks around one face: its ring of halfedges, its corner count and the
// three corners of a triangle. Every walk of a face ring goes through here,
// except the teardown (Mesh::~Mesh), which deletes while it walks.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>

#include "mesh/records.h"

namespace diskmap {

// The ring of halfedges from start along next, each once, start first:
//   for (Halfedge* h : HalfedgeRing(start)) ...
// An empty range when start is nullptr. The ring must close (a finished
// mesh's rings do) and must not change during the walk.
class HalfedgeRing {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Halfedge*;
        using difference_type = std::ptrdiff_t;
        using pointer = Halfedge* const*;
        using reference = Halfedge* const&;

        iterator() = default;
        iterator(Halfedge* start, Halfedge* current) : start_(start), current_(current) {}
        reference operator*() const { return current_; }
        iterator& operator++() {
            current_ = current_->next == start_ ? nullptr : current_->next;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return current_ == other.current_; }

    private:
        Halfedge* start_ = nullptr;
        Halfedge* current_ = nullptr;  // nullptr once the ring is closed
    };

    explicit HalfedgeRing(Halfedge* start) : start_(start) {}
    iterator begin() const { return {start_, start_}; }
    iterator end() const { return {start_, nullptr}; }

private:
    Halfedge* start_;
};

// The halfedges of f from Face::halfedge (the last listed corner's) on, in
// corner order; empty for a face without halfedges.
inline HalfedgeRing faceHalfedges(const Face* f) { return HalfedgeRing(f->halfedge); }

// Number of halfedges in f's ring (0 without any).
inline int cornerCount(const Face* f) {
    int n = 0;
    for ([[maybe_unused]] Halfedge* h : faceHalfedges(f)) ++n;
    return n;
}

// The halfedges of a triangle in the order its corners were listed: the one
// after Face::halfedge first, Face::halfedge last. Needs a ring of at least
// three halfedges; of a longer ring, those of the first three listed corners.
inline std::array<Halfedge*, 3> triangleHalfedges(const Face* f) {
    Halfedge* first = f->halfedge->next;
    return {first, first->next, first->next->next};
}

// The targets of triangleHalfedges(f): the corners in listed order.
inline std::array<Vertex*, 3> triangleCorners(const Face* f) {
    const std::array<Halfedge*, 3> h = triangleHalfedges(f);
    return {h[0]->vertex, h[1]->vertex, h[2]->vertex};
}

}  // namespace diskmap
