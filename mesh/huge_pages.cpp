/*
 * Maps blocks straight from the system, trims them to huge page bounds and advises them.
 */
#include "mesh/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace diskmap {

void adviseHugePages(void* block, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    // Start rounds up, end rounds down: a block from 1 to 7 MiB is advised from 2 to 6 MiB.
    const std::uintptr_t first = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    const std::uintptr_t last = (begin + bytes) / kHugePageBytes * kHugePageBytes;
    if (block == nullptr || last <= first) return;
    ::madvise(static_cast<char*>(block) + (first - begin), last - first, MADV_HUGEPAGE);
}

namespace {

std::size_t wholeHugePages(std::size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

}  // namespace

void* takeHugePages(std::size_t bytes) {
    bytes = wholeHugePages(bytes);
    // A huge page more than asked, then the ends cut off to the alignment.
    void* mapped =
        ::mmap(nullptr, bytes + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    char* raw = static_cast<char*>(mapped);
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    // With begin at 3 MiB, p moves up 1 MiB and 1 MiB is cut behind the block; the outer mask
    // keeps an aligned begin from moving 2 MiB.
    char* p = raw + ((kHugePageBytes - (begin & (kHugePageBytes - 1))) & (kHugePageBytes - 1));
    if (p != raw) ::munmap(raw, static_cast<std::size_t>(p - raw));
    ::munmap(p + bytes, static_cast<std::size_t>(raw + kHugePageBytes - p));
    adviseHugePages(p, bytes);
    return p;
}

// Rounds bytes as takeHugePages did, so the whole block is unmapped.
void giveBackHugePages(void* block, std::size_t bytes) { ::munmap(block, wholeHugePages(bytes)); }

}  // namespace diskmap
