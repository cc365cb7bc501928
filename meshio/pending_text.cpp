/*
 * Interleaves stretches of a prepared text with pieces produced by a callback, tracking its
 * position in the source text rather than in the growing output.
 */
#include "meshio/pending_text.h"

#include <cassert>

namespace diskmap {

void appendFilled(std::string& out, const PendingText& pending,
                  const std::function<void(std::string& out, std::size_t k)>& fill) {
    out.reserve(out.size() + pending.text.size() + pending.holes.size() * pending.holeSize);
    std::size_t copied = 0;
    for (std::size_t k = 0; k < pending.holes.size(); ++k) {
        const std::size_t hole = pending.holes[k];
        assert(hole >= copied && hole <= pending.text.size());
        out.append(pending.text, copied, hole - copied);
        fill(out, k);
        // An equal next offset then copies nothing, so the two fills adjoin.
        copied = hole;
    }
    out.append(pending.text, copied);
}

}  // namespace diskmap
