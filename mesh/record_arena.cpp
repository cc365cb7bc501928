#include "mesh/record_arena.h"

#include <sys/mman.h>
#include <algorithm>

#include "mesh/huge_pages.h"

// Under AddressSanitizer every block comes from the heap, where its leak
// checker looks for the memory that records' strings own.
#if defined(__SANITIZE_ADDRESS__)
#define DISKMAP_HEAP_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DISKMAP_HEAP_BLOCKS 1
#endif
#endif

namespace diskmap {

namespace {

constexpr std::size_t kPage = 4096;

// The first block of a pool, from the heap: a small mesh costs no call to
// the system. Every later block is mapped on its own, straight from the
// system, so that giving it back is one unmapping, with nothing of the
// heap's bookkeeping (which, after a large mesh's strings were freed, can
// cost as much as the rest of the teardown). Below a huge page each block
// is eight times the one before (pages never touched cost nothing), from
// there on twice, up to the largest. Blocks larger than a huge page are
// whole huge pages, aligned and advised to them: a large mesh then costs a
// few hundred page faults instead of hundreds of thousands, when it is built
// and when it goes. The block of one huge page is not: the last huge page a
// pool touches is faulted in whole however little of it is used, which a
// small mesh would feel in every pool.
constexpr std::size_t kFirstBlockBytes = 4096;
constexpr std::size_t kLargestBlockBytes = std::size_t{64} << 20;

bool onHugePages(std::size_t bytes) { return bytes > kHugePageBytes; }

std::size_t roundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// How far p is from the next multiple of alignment (a power of two). A mask,
// not a division: every record and node of a mesh is placed through it.
std::size_t padding(const char* p, std::size_t alignment) {
    return (alignment - (reinterpret_cast<std::uintptr_t>(p) & (alignment - 1))) & (alignment - 1);
}

#ifdef DISKMAP_HEAP_BLOCKS

std::size_t blockAlignment(std::size_t bytes) { return onHugePages(bytes) ? kHugePageBytes : kPage; }

void* takeBlock(std::size_t bytes) { return ::operator new(bytes, std::align_val_t(blockAlignment(bytes))); }

void giveBack(void* p, std::size_t bytes) { ::operator delete(p, std::align_val_t(blockAlignment(bytes))); }

void giveBackPages(char*, std::size_t) {}  // the heap keeps them

#else

void* mapPages(std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void* takeBlock(std::size_t bytes) {
    if (bytes <= kFirstBlockBytes) return ::operator new(bytes);
    if (!onHugePages(bytes)) return mapPages(bytes);
    return takeHugePages(bytes);  // bytes is whole huge pages
}

void giveBack(void* p, std::size_t bytes) {
    if (bytes <= kFirstBlockBytes) {
        ::operator delete(p);
    } else {
        ::munmap(p, bytes);
    }
}

// Drops the pages of [p, p + bytes) while keeping them mapped: they read as
// zeros when touched again.
void giveBackPages(char* p, std::size_t bytes) { ::madvise(p, bytes, MADV_DONTNEED); }

#endif

}  // namespace

RecordArena::Blocks::~Blocks() { release(); }

void RecordArena::Blocks::release() {
    for (const Block& b : blocks_) giveBack(b.begin, b.bytes);
    blocks_.clear();
    next_ = end_ = nullptr;
    hot_ = Block{};
}

bool RecordArena::Blocks::holdsElsewhere(const void* p, Block& hint) const {
    for (std::size_t i = blocks_.size(); i-- > 0;) {
        if (blocks_[i].holds(p)) {
            hint = blocks_[i];
            return true;
        }
    }
    return false;
}

std::size_t RecordArena::Blocks::used(std::size_t block) const {
    return block + 1 == blocks_.size() ? static_cast<std::size_t>(next_ - blocks_[block].begin)
                                       : blocks_[block].used;
}

std::size_t RecordArena::Blocks::handedOut() const {
    std::size_t bytes = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) bytes += used(b);
    return bytes;
}

std::size_t RecordArena::Blocks::pieceCount(std::size_t pieceBytes) const {
    std::size_t count = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) count += (used(b) + pieceBytes - 1) / pieceBytes;
    return count;
}

std::pair<char*, std::size_t> RecordArena::Blocks::piece(std::size_t k, std::size_t pieceBytes) const {
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const std::size_t bytes = used(b);
        const std::size_t pieces = (bytes + pieceBytes - 1) / pieceBytes;
        if (k < pieces) {
            const std::size_t offset = k * pieceBytes;
            return {blocks_[b].begin + offset, std::min(pieceBytes, bytes - offset)};
        }
        k -= pieces;
    }
    return {nullptr, 0};
}

std::size_t RecordArena::Blocks::offsetOf(const void* p) const {
    if (!holds(p)) return kNoPlace;
    return hot_.before + static_cast<std::size_t>(static_cast<const char*>(p) - hot_.begin);
}

char* RecordArena::Blocks::at(std::size_t offset) const {
    std::size_t b = blocks_.size() - 1;
    while (blocks_[b].before > offset) --b;
    return blocks_[b].begin + (offset - blocks_[b].before);
}

void RecordArena::Blocks::grow(std::size_t bytes, std::size_t alignment) {
    std::size_t size = kFirstBlockBytes;
    if (!blocks_.empty()) {
        const std::size_t last = blocks_.back().bytes;
        size = std::min(last < kHugePageBytes ? 8 * last : 2 * last, kLargestBlockBytes);
    }
    size = std::max(size, roundUp(bytes + alignment, kPage));  // room to align the allocation
    if (onHugePages(size)) size = roundUp(size, kHugePageBytes);
    blocks_.reserve(blocks_.size() + 1);  // so that the block is recorded once taken
    Block block{static_cast<char*>(takeBlock(size)), size};
    if (!blocks_.empty()) {
        Block& last = blocks_.back();
        last.used = static_cast<std::size_t>(next_ - last.begin);
        block.before = last.before + last.used;
    }
    blocks_.push_back(block);
    next_ = block.begin;
    end_ = block.begin + block.bytes;
}

void RecordArena::Blocks::giveBackSpare() {
    if (blocks_.empty() || !onHugePages(blocks_.back().bytes)) return;
    char* from = next_ + padding(next_, kPage);
    const std::size_t bytes = padding(from, kHugePageBytes);
    if (bytes > 0) giveBackPages(from, bytes);
}

void* RecordArena::Blocks::do_allocate(std::size_t bytes, std::size_t alignment) {
    bytes = std::max<std::size_t>(bytes, 1);
    char* p = next_ + padding(next_, alignment);
    if (p > end_ || static_cast<std::size_t>(end_ - p) < bytes) {
        grow(bytes, alignment);
        p = next_ + padding(next_, alignment);
    }
    next_ = p + bytes;
    return p;
}

}  // namespace diskmap
