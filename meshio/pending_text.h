// A text formatted before all of its numbers are known: the bytes around
// the missing pieces, and where those pieces go. A preparer (such as
// prepareMeshText in writer.h) formats everything it can while the mesh is
// there; once the numbers are known, appendFilled puts them in, in one pass.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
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

using HoleFill = std::function<void(std::string& out, std::size_t k)>;

// Appends pending.text to out with, at each hole k in order, what
// fill(out, k) appends; fill must only append to out. Reserves once for the
// text and pending.holeSize a hole, then copies and fills in one pass.
void appendFilled(std::string& out, const PendingText& pending, const HoleFill& fill);

// The holes first to end - 1 of a PendingText (an end past its holes
// stands for the end of them).
struct HoleRange {
    std::size_t first = 0;
    std::size_t end = std::numeric_limits<std::size_t>::max();
};

// The part of appendFilled's text that ends with the fill of the last hole
// of holes and begins after the fill of the hole before the first (or at
// the start): the text before each hole and its fill. Reserves for the
// part's text and pending.holeSize a hole. The parts of ranges that follow
// one another from hole 0 to the last, then textAfterHoles, are
// appendFilled's text.
void appendFilledPart(std::string& out, const PendingText& pending, const HoleFill& fill, HoleRange holes);

// The text after the last hole: all of it when there is none.
std::string_view textAfterHoles(const PendingText& pending);

}  // namespace diskmap
