/*
 * Merges a text with pieces supplied by a callback. Both appenders go through appendPart, which
 * alternates the text up to a hole with that hole's fill; appendFilled then adds the text after
 * the last hole.
 */
#include "meshio/pending_text.h"

#include <algorithm>
#include <cassert>

namespace diskmap {
namespace {

// Appends the part of holes, its room reserved beside extra bytes.
void appendPart(std::string& out, const PendingText& pending, const HoleFill& fill, HoleRange holes,
                std::size_t extra) {
    const std::size_t end = std::min(holes.end, pending.holes.size());
    // A first past end is clamped, giving an empty range.
    const std::size_t first = std::min(holes.first, end);
    // Text before the previous hole belongs to an earlier range: with holes {2, 5}, the range 1 to
    // 2 copies from 2 up to 5, then calls fill 1.
    std::size_t copied = first == 0 ? 0 : pending.holes[first - 1];
    const std::size_t last = end == first ? copied : pending.holes[end - 1];
    out.reserve(out.size() + (last - copied) + (end - first) * pending.holeSize + extra);
    for (std::size_t k = first; k < end; ++k) {
        const std::size_t hole = pending.holes[k];
        assert(hole >= copied && hole <= pending.text.size());
        out.append(pending.text, copied, hole - copied);
        fill(out, k);
        copied = hole;
    }
}

}  // namespace

void appendFilled(std::string& out, const PendingText& pending, const HoleFill& fill) {
    const std::string_view after = textAfterHoles(pending);
    appendPart(out, pending, fill, {}, after.size());
    out.append(after);
}

void appendFilledPart(std::string& out, const PendingText& pending, const HoleFill& fill, HoleRange holes) {
    appendPart(out, pending, fill, holes, 0);
}

std::string_view textAfterHoles(const PendingText& pending) {
    return std::string_view(pending.text).substr(pending.holes.empty() ? 0 : pending.holes.back());
}

}  // namespace diskmap
