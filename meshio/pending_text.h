// A text formatted before all of its numbers are known: the bytes around
// the missing pieces, and where those pieces go. A preparer (such as
// prepareMeshText in writer.h) formats everything it can while the mesh is
// there; once the numbers are known, appendFilled puts them in, in one pass.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace diskmap {

struct PendingText {
    std::string text;
    // Offsets into text, ascending (equal offsets allowed), each at most
    // text.size(): hole k goes before text[holes[k]], or at the end.
    std::vector<std::size_t> holes;
    // At most what one fill appends at one hole; appendFilled reserves this
    // much for each, so that such a fill never makes the output grow again.
    std::size_t holeSize = 0;
};

// Appends pending.text to out with, at each hole k in order, what
// fill(out, k) appends; fill must only append to out. Reserves once for the
// text and pending.holeSize a hole, then copies and fills in one pass.
void appendFilled(std::string& out, const PendingText& pending,
                  const std::function<void(std::string& out, std::size_t k)>& fill);

}  // namespace diskmap
