#include "mesh/record_arena.h"

#include <sys/mman.h>
#include <algorithm>

namespace diskmap {

namespace {

// Blocks from this size on are laid on huge pages where the system offers
// them: a large mesh then costs a few hundred page faults instead of
// hundreds of thousands, when it is built and when it goes.
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

std::size_t blockAlignment(std::size_t bytes, std::size_t alignment) {
    return bytes >= kHugePage ? std::max(alignment, kHugePage) : alignment;
}

}  // namespace

bool RecordArena::Blocks::holds(const void* p) const {
    const char* c = static_cast<const char*>(p);
    auto inside = [c](const Range& r) { return c >= r.begin && c < r.end; };
    // Records are mostly visited in creation order, so the block of the last
    // answer is asked first.
    if (lastHit_ < ranges_.size() && inside(ranges_[lastHit_])) return true;
    for (std::size_t i = ranges_.size(); i-- > 0;) {
        if (inside(ranges_[i])) {
            lastHit_ = i;
            return true;
        }
    }
    return false;
}

void* RecordArena::Blocks::do_allocate(std::size_t bytes, std::size_t alignment) {
    void* p = ::operator new(bytes, std::align_val_t(blockAlignment(bytes, alignment)));
    if (bytes >= kHugePage) ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only: no harm when refused
    ranges_.push_back({static_cast<const char*>(p), static_cast<const char*>(p) + bytes});
    return p;
}

void RecordArena::Blocks::do_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
    const char* c = static_cast<const char*>(p);
    ranges_.erase(std::find_if(ranges_.begin(), ranges_.end(), [c](const Range& r) { return r.begin == c; }));
    lastHit_ = 0;
    ::operator delete(p, std::align_val_t(blockAlignment(bytes, alignment)));
}

}  // namespace diskmap
