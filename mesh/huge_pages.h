// Advice to lay large blocks of memory on huge pages.
#pragma once

#include <cstddef>

namespace diskmap {

// The size of a huge page on the platforms diskmap runs on (x86-64, ARM64
// with 4 KiB base pages).
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Asks the system to back the whole huge pages inside [block, block + bytes)
// with huge pages when they are first touched: a large block then costs a
// few page faults per 2 MiB instead of one per 4 KiB. Advice only: nothing
// happens where the system offers no huge pages or the block holds no whole
// one; the block's contents are unchanged.
void adviseHugePages(void* block, std::size_t bytes);

// Whole huge pages, at least bytes of them, aligned to a huge page and
// advised (adviseHugePages), mapped straight from the system: giving them
// back (giveBackHugePages with the same bytes) is one unmapping and leaves
// nothing to the heap, whose thresholds a large block given back to it
// would raise for the rest of the process. Throws std::bad_alloc.
void* takeHugePages(std::size_t bytes);
void giveBackHugePages(void* block, std::size_t bytes);

}  // namespace diskmap
