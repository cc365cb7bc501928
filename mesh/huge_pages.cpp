#include "mesh/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace diskmap {

void adviseHugePages(void* block, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    const std::uintptr_t last = (begin + bytes) / kHugePageBytes * kHugePageBytes;
    if (block == nullptr || last <= first) return;
    ::madvise(static_cast<char*>(block) + (first - begin), last - first, MADV_HUGEPAGE);
}

}  // namespace diskmap
