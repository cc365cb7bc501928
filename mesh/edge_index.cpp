/*
 * Stores edges in one flat table whose slots are found by hashing two vertex addresses, then
 * stepping forward on a collision. find and insert follow the same path from slotOf, and both stop
 * at a free slot, so the table must never fill up. Entries are not removed singly, which keeps
 * those paths unbroken.
 */
#include "mesh/edge_index.h"

#include <cstdint>

namespace diskmap {

namespace {

constexpr std::size_t kFirstSlots = 64;

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 31;
    x *= 0x7fb5d329728ea185ULL;
    x ^= x >> 27;
    x *= 0x81dadef4bc2dd44dULL;
    x ^= x >> 33;
    return x;
}

}  // namespace

std::size_t EdgeIndex::slotOf(const Vertex* owner, const Vertex* other) const {
    const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(owner));
    const auto b = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(other));
    // The mask replaces a division and needs a non-empty table with a power of two of slots.
    return static_cast<std::size_t>(mix(a * 0x9e3779b97f4a7c15ULL + b)) & (slots_.size() - 1);
}

Edge* EdgeIndex::find(const Vertex* owner, const Vertex* other) const {
    // Also covers the table before its first insert, where size() - 1 would wrap around.
    if (count_ == 0) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slotOf(owner, other);; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.owner == nullptr) return nullptr;
        if (s.owner == owner && s.other == other) return s.edge;
    }
}

// With 64 slots the 48th edge still fits (4 * 48 = 192 = 3 * 64); the 49th doubles the table to
// 128 first.
void EdgeIndex::insert(const Vertex* owner, const Vertex* other, Edge* edge) {
    // At most three quarters full, so that a probe meets a free slot soon.
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slotOf(owner, other);; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.owner == owner && s.other == other) return;
        if (s.owner == nullptr) {
            s = Slot{owner, other, edge};
            ++count_;
            return;
        }
    }
}

void EdgeIndex::clear() {
    // Swapping with an empty vector frees the memory, which vector::clear would keep.
    std::vector<Slot>().swap(slots_);
    count_ = 0;
}

void EdgeIndex::grow() {
    std::vector<Slot> old(slots_.empty() ? kFirstSlots : 2 * slots_.size());
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.owner == nullptr) continue;
        // The mask has changed, so each entry needs a new slot; the pairs are already distinct and
        // need no comparison.
        std::size_t i = slotOf(s.owner, s.other);
        while (slots_[i].owner != nullptr) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

}  // namespace diskmap
