#include "mesh/record_arena.h"

#include <algorithm>
#include <sys/mman.h>

namespace diskmap {

namespace {

// The first block; each further block is larger by the resource's growth
// factor, so a mesh of any size needs a few dozen blocks.
constexpr std::size_t kFirstBlockBytes = 64 * 1024;

// Blocks from this size on are laid on huge pages where the system offers
// them: a large mesh then costs a few hundred page faults instead of
// hundreds of thousands, when it is built and when it goes.
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

}  // namespace

RecordArena::RecordArena() : buffer_(kFirstBlockBytes, &blocks_) {}

bool RecordArena::owns(const void* p) const {
    const auto& ranges = blocks_.ranges;
    const char* c = static_cast<const char*>(p);
    auto inside = [c](const Blocks::Range& r) { return c >= r.begin && c < r.end; };
    // Records are mostly visited in creation order, so the block of the last
    // answer is asked first.
    if (blocks_.lastHit < ranges.size() && inside(ranges[blocks_.lastHit])) return true;
    for (std::size_t i = ranges.size(); i-- > 0;) {
        if (inside(ranges[i])) {
            blocks_.lastHit = i;
            return true;
        }
    }
    return false;
}

void* RecordArena::Blocks::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (bytes >= kHugePage) alignment = std::max(alignment, kHugePage);
    void* p = ::operator new(bytes, std::align_val_t(alignment));
    if (bytes >= kHugePage) ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only: no harm when refused
    ranges.push_back({static_cast<const char*>(p), static_cast<const char*>(p) + bytes});
    return p;
}

void RecordArena::Blocks::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
    const char* c = static_cast<const char*>(p);
    ranges.erase(std::find_if(ranges.begin(), ranges.end(), [c](const Range& r) { return r.begin == c; }));
    lastHit = 0;
    if (bytes >= kHugePage) alignment = std::max(alignment, kHugePage);
    ::operator delete(p, std::align_val_t(alignment));
}

}  // namespace diskmap
