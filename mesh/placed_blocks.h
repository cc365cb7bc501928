// A table of records by place (RecordArena::placeOf) for a mesh under
// construction, whose entries never move: a small first block from the
// heap, so that a small mesh takes no huge page, then blocks of whole huge
// pages, each mapped on its own (takeHugePages), so that giving them back
// leaves the heap's thresholds as they were.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "mesh/huge_pages.h"

namespace diskmap {

// T must be trivially copyable with all-zero bytes as its empty value:
// every entry reads as zeros until written (the heap block is cleared, the
// mapped blocks are the system's fresh pages). FirstEntries entries come first,
// then blocks of 2^BlockShift entries, a whole number of huge pages.
template <class T, std::size_t FirstEntries, unsigned BlockShift>
class PlacedBlocks {
public:
    static_assert(((std::size_t{1} << BlockShift) * sizeof(T)) % kHugePageBytes == 0);

    // Makes entries 0 to count - 1 exist, those already there unchanged.
    // Throws std::bad_alloc.
    void reach(std::size_t count) {
        while (capacity() < count) {
            const bool mapped = !blocks_.empty();
            blocks_.reserve(blocks_.size() + 1);  // so that the block is kept once taken
            void* block = mapped ? takeHugePages(kBlockBytes)
                                 : ::operator new (FirstEntries * sizeof(T), std::align_val_t{alignof(T)});
            blocks_.emplace_back(static_cast<T*>(block), Free{mapped});
            if (!mapped) std::uninitialized_value_construct_n(blocks_.back().get(), FirstEntries);
        }
    }

    // Entry k, below the count reached.
    T& operator[](std::size_t k) const {
        if (k < FirstEntries) return blocks_[0][k];
        k -= FirstEntries;
        return blocks_[1 + (k >> BlockShift)][k & ((std::size_t{1} << BlockShift) - 1)];
    }

    // The entries reached so far, and more up to the end of the last block.
    std::size_t capacity() const {
        return blocks_.empty() ? 0 : FirstEntries + ((blocks_.size() - 1) << BlockShift);
    }

    // Forgets every entry and gives the memory back.
    void clear() { std::vector<std::unique_ptr<T[], Free>>().swap(blocks_); }

private:
    static constexpr std::size_t kBlockBytes = (std::size_t{1} << BlockShift) * sizeof(T);
    struct Free {
        bool mapped;
        void operator()(T* block) const {
            if (mapped) {
                giveBackHugePages(block, kBlockBytes);
            } else {
                ::operator delete (block, std::align_val_t{alignof(T)});
            }
        }
    };
    std::vector<std::unique_ptr<T[], Free>> blocks_;
};

}  // namespace diskmap
