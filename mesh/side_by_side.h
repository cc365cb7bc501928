// Walks of several records run side by side.
//
// A walk that goes from record to record by pointer waits for memory at
// every step, and in a mesh whose records lie in no order of their place on
// the surface (a file of faces in random order) each step lands somewhere
// else. Run one after the other, the walks wait one after the other; run
// side by side, a step of each in turn, their waits overlap. Each walk takes
// the same steps as on its own and is handed over in the order of its
// records, so whatever its caller computes from it comes out the same.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

#include "mesh/navigation.h"

namespace diskmap {

// The walks under way at once.
constexpr std::size_t kWalksSideBySide = 8;

// Walks the records of [first, last) kWalksSideBySide at a time. For each
// record r in order, start(r, walk) sets up a walk (a Walk, made by its
// default constructor or used before) and says whether r is walked at all;
// then walk.step() is called on the walks of the group in turn until each
// has returned false (a walk that has returned false must return false
// again, doing nothing); then finish(r, walk) for each walked record, in
// order. A walk's steps must read only what no walk of its group and no
// finish of an earlier record changes: they may run before those.
template <class Walk, class Iterator, class Start, class Finish>
void walkSideBySide(Iterator first, Iterator last, Start start, Finish finish) {
    using Record = typename std::iterator_traits<Iterator>::value_type;
    std::array<Walk, kWalksSideBySide> walks;
    std::array<Record, kWalksSideBySide> records{};
    while (first != last) {
        std::size_t n = 0;
        for (; first != last && n < kWalksSideBySide; ++first) {
            if (start(*first, walks[n])) records[n++] = *first;
        }
        for (bool going = true; going;) {
            going = false;
            for (std::size_t k = 0; k < n; ++k) going = walks[k].step() || going;
        }
        for (std::size_t k = 0; k < n; ++k) finish(records[k], walks[k]);
    }
}

// One step of the neighbour walk around a vertex: the walk's halfedge and
// the neighbour there (VertexNeighbourIterator::halfedge and neighbour).
struct NeighbourStep {
    Halfedge* halfedge;
    Vertex* neighbour;
};

// The neighbour walk around one vertex for walkSideBySide: start(v), then
// step() until it returns false; steps() is then the walk in order.
class NeighbourWalk {
public:
    void start(Vertex* centre) {
        centre_ = centre;
        walk_.reset();
        steps_.clear();
    }
    bool step() {
        // The walk's first halfedge is a walk of its own, side by side too.
        if (!walk_) {
            if (centre_ == nullptr) return false;
            walk_.emplace(centre_);
            centre_ = nullptr;
            return true;
        }
        if (walk_->finished()) return false;
        Vertex* neighbour = walk_->neighbour();
        // Whoever takes the steps reads the neighbour's record: asked for
        // now, it comes with the steps' own waits.
        __builtin_prefetch(neighbour);
        __builtin_prefetch(&neighbour->index);
        steps_.push_back({walk_->halfedge(), neighbour});
        walk_->advance();
        return true;
    }
    const std::vector<NeighbourStep>& steps() const { return steps_; }

private:
    Vertex* centre_ = nullptr;  // until the walk has begun
    std::optional<VertexNeighbourIterator> walk_;
    std::vector<NeighbourStep> steps_;  // kept from walk to walk, so that its memory is reused
};

}  // namespace diskmap
