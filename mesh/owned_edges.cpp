#include "mesh/owned_edges.h"

namespace diskmap {

void OwnedEdgeTable::addVertex(std::size_t vertex) {
    entries_.reach(vertex + 1);
    for (; size_ <= vertex; ++size_) entry(size_) = Entry{};
}

void OwnedEdgeTable::clear() {
    entries_.clear();
    size_ = 0;
}

void OwnedEdgeTable::add(std::size_t owner, std::size_t listed, std::size_t other, std::size_t edge) {
    Entry& e = entry(owner);
    if (listed >= kEdges || e.other[0] == kUnlisted) return;
    // A place is kept + 1, below kUnlisted: the largest it holds is two
    // below it.
    constexpr std::size_t kLargest = kUnlisted - 2;
    if (other > kLargest || edge > kLargest) {
        e.other[0] = kUnlisted;
        return;
    }
    e.other[listed] = static_cast<std::uint32_t>(other + 1);
    e.edge[listed] = static_cast<std::uint32_t>(edge);
}

OwnedEdgeTable::Lookup OwnedEdgeTable::find(std::size_t owner, std::size_t listed, std::size_t other) const {
    const Entry& e = entry(owner);
    if (listed > kEdges || e.other[0] == kUnlisted) return {Answer::unlisted, 0};
    // A vertex outside the pool has no place, and no edge filed under one.
    if (other > kUnlisted - 2) return {Answer::none, 0};
    const auto key = static_cast<std::uint32_t>(other + 1);
    for (std::size_t k = 0; k < listed; ++k) {
        if (e.other[k] == key) return {Answer::found, e.edge[k]};
    }
    return {Answer::none, 0};
}

}  // namespace diskmap
