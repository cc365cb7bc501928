#include "mesh/owned_edges.h"

#include <new>

#include "mesh/huge_pages.h"

namespace diskmap {

void OwnedEdgeTable::FreeBlock::operator()(Entry* block) const {
    if (mapped) {
        giveBackHugePages(block, (std::size_t{1} << kBlockShift) * sizeof(Entry));
    } else {
        ::operator delete (block, std::align_val_t{alignof(Entry)});
    }
}

void OwnedEdgeTable::addVertex(std::size_t vertex) {
    for (; size_ <= vertex; ++size_) {
        const std::size_t blocks = size_ < kFirstEntries ? 1 : 2 + ((size_ - kFirstEntries) >> kBlockShift);
        if (blocks > blocks_.size()) {
            const std::size_t entries = blocks_.empty() ? kFirstEntries : std::size_t{1} << kBlockShift;
            const std::size_t bytes = entries * sizeof(Entry);
            // The first block on the heap: a small mesh takes no huge page.
            const bool mapped = !blocks_.empty();
            blocks_.reserve(blocks_.size() + 1);  // so that the block is kept once taken
            void* block =
                mapped ? takeHugePages(bytes) : ::operator new (bytes, std::align_val_t{alignof(Entry)});
            blocks_.emplace_back(static_cast<Entry*>(block), FreeBlock{mapped});
        }
        entry(size_) = Entry{};
    }
}

void OwnedEdgeTable::clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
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
