// A hash index of a mesh's edges by the ordered pair (owner, other): owner
// is the end point whose edge list holds the edge, other the opposite end.
// It answers what a scan of owner's edge list for the first edge joining
// owner and other answers, in constant expected time, so that a vertex of
// high valence costs no more to build around than any other.
#pragma once

#include <cstddef>
#include <vector>

#include "mesh/records.h"

namespace diskmap {

class EdgeIndex {
public:
    // The edge filed under (owner, other), or nullptr.
    Edge* find(const Vertex* owner, const Vertex* other) const;

    // Files edge under (owner, other) unless an edge is filed there already.
    void insert(const Vertex* owner, const Vertex* other, Edge* edge);

    // Empties the index and gives its memory back.
    void clear();

    std::size_t size() const { return count_; }

private:
    struct Slot {
        const Vertex* owner = nullptr;  // nullptr: the slot is free
        const Vertex* other = nullptr;
        Edge* edge = nullptr;
    };

    std::size_t slotOf(const Vertex* owner, const Vertex* other) const;
    void grow();

    std::vector<Slot> slots_;  // open addressing, linear probing; a power of two long
    std::size_t count_ = 0;
};

}  // namespace diskmap
