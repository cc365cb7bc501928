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

#include "mesh/placed_blocks.h"

namespace diskmap {

class SlotCounts {
public:
    // Gives the edge of place edge, and every place below it that has none
    // yet, a count of 0.
    void addEdge(std::size_t edge) { words_.reach(edge / kPerWord + 1); }

    // The number of halfedges the edge of place edge had taken (0, 1, or 2
    // for two or more), counting one more. Needs addEdge of place edge.
    unsigned take(std::size_t edge) {
        std::uint64_t& word = words_[edge / kPerWord];
        const unsigned shift = 2 * static_cast<unsigned>(edge % kPerWord);
        const auto taken = static_cast<unsigned>((word >> shift) & 3U);
        if (taken < 2) word += std::uint64_t{1} << shift;
        return taken;
    }

    // Forgets every count and gives the memory back.
    void clear() { words_.clear(); }

private:
    static constexpr std::size_t kPerWord = 32;  // two bits each
    // The counts of the first 32768 edges from the heap, then 2 MiB blocks
    // of 8M edges each.
    PlacedBlocks<std::uint64_t, 1024, 18> words_;
};

}  // namespace diskmap
