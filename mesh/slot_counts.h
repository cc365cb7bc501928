// How many of its two slots each edge of a mesh under construction has
// taken, by the edge's place among the mesh's edges (RecordArena::placeOf).
//
// Linking a face to an edge it shares with an earlier face would otherwise
// read the edge's record to see which slot is free: in a file whose faces
// come in no order of their place on the surface, that edge was made far
// back and the read waits for memory. The counts of a million edges fit in
// a quarter of a megabyte, close to the processor, so that the record is
// only written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/huge_pages.h"

namespace diskmap {

class SlotCounts {
public:
    SlotCounts() = default;
    SlotCounts(const SlotCounts&) = delete;
    SlotCounts& operator=(const SlotCounts&) = delete;
    ~SlotCounts() { clear(); }

    // Gives the edge of place edge, and every place below it that has none
    // yet, a count of 0.
    void addEdge(std::size_t edge) {
        if (edge < kFirstEdges) {
            if (edge / kPerWord >= first_.size()) first_.resize(edge / kPerWord + 1, 0);
            return;
        }
        first_.resize(kFirstEdges / kPerWord, 0);
        // A new block reads as zeros: the system's fresh pages.
        while (((edge - kFirstEdges) >> kBlockShift) >= blocks_.size()) {
            blocks_.reserve(blocks_.size() + 1);  // so that the block is kept once taken
            blocks_.push_back(static_cast<std::uint64_t*>(takeHugePages(kBlockBytes)));
        }
    }

    // The number of halfedges the edge of place edge had taken (0, 1, or 2
    // for two or more), counting one more. Needs addEdge of place edge.
    unsigned take(std::size_t edge) {
        std::uint64_t& word = wordOf(edge);
        const unsigned shift = 2 * static_cast<unsigned>(edge % kPerWord);
        const auto taken = static_cast<unsigned>((word >> shift) & 3U);
        if (taken < 2) word += std::uint64_t{1} << shift;
        return taken;
    }

    // Forgets every count and gives the memory back.
    void clear() {
        std::vector<std::uint64_t>().swap(first_);
        for (std::uint64_t* block : blocks_) giveBackHugePages(block, kBlockBytes);
        std::vector<std::uint64_t*>().swap(blocks_);
    }

private:
    static constexpr std::size_t kPerWord = 32;  // two bits each
    // The counts of the first edges on the heap, where a small mesh costs no
    // huge page; the rest in blocks of one huge page each, mapped on their
    // own (takeHugePages), so that giving them back leaves the heap's
    // thresholds as they were.
    static constexpr std::size_t kFirstEdges = 1024 * kPerWord;
    static constexpr std::size_t kBlockBytes = kHugePageBytes;
    static constexpr std::size_t kBlockShift = 23;  // the edges of a block: 2 MiB of two bits each
    static_assert((std::size_t{1} << kBlockShift) == kBlockBytes * 8 / 2);
    std::vector<std::uint64_t> first_;
    std::vector<std::uint64_t*> blocks_;

    std::uint64_t& wordOf(std::size_t edge) {
        if (edge < kFirstEdges) return first_[edge / kPerWord];
        const std::size_t k = edge - kFirstEdges;
        return blocks_[k >> kBlockShift][(k & ((std::size_t{1} << kBlockShift) - 1)) / kPerWord];
    }
};

}  // namespace diskmap
