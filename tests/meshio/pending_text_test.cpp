/*
 * Checks text kept with holes, offsets at which a callback appends its own text while the pieces
 * between are copied to the output. The text filled in one go is pinned by a table, then serves as
 * the measure for parts made from consecutive hole ranges. Two tests record the output's address
 * at each fill to show that it does not move.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meshio/pending_text.h"

namespace diskmap {
namespace {

TEST(AppendFilled, PutsEachFillAtItsHoleAfterWhatOutHolds) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> holes;
        std::string filled;  // after "out:", each hole k filled with "<k>"
    };
    const std::vector<Case> cases = {
        {"no holes", "abc", {}, "out:abc"},
        {"empty text, no holes", "", {}, "out:"},
        {"empty text, one hole", "", {0}, "out:<0>"},
        {"hole at the start", "abc", {0}, "out:<0>abc"},
        {"hole at the end", "abc", {3}, "out:abc<0>"},
        {"start, middle and end", "abcd", {0, 2, 4}, "out:<0>ab<1>cd<2>"},
        {"holes at one offset", "ab", {1, 1, 1}, "out:a<0><1><2>b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "out:";
        std::size_t calls = 0;
        // The hole size of 0 is less than each fill appends, so the result must be right even when
        // too little room was asked for.
        appendFilled(out, {c.text, c.holes, 0}, [&calls](std::string& text, std::size_t k) {
            EXPECT_EQ(k, calls++);
            text += '<' + std::to_string(k) + '>';
        });
        EXPECT_EQ(out, c.filled);
        EXPECT_EQ(calls, c.holes.size());
    }
}

// With holeSize at least what each fill appends, the output is allocated
// once, before the first fill, and never moves.
TEST(AppendFilled, ReservesTheTextAndHoleSizeEachOnce) {
    PendingText pending;
    for (int i = 0; i < 1000; ++i) {
        pending.text += "line " + std::to_string(i) + " ()\n";
        pending.holes.push_back(pending.text.size() - 2);
    }
    pending.holeSize = 20;
    std::string out;
    std::vector<const char*> storage;
    appendFilled(out, pending, [&storage](std::string& text, std::size_t k) {
        storage.push_back(text.data());
        // Even fills use the full 20 and odd ones a single character, so none exceeds holeSize;
        // 500 of each add 500 * 21 = 10500 characters.
        text.append(k % 2 == 0 ? 20 : 1, 'x');
    });
    ASSERT_EQ(storage.size(), 1000u);
    for (const char* data : storage) EXPECT_EQ(data, out.data());
    EXPECT_EQ(out.size(), pending.text.size() + 500 * 21);
    EXPECT_EQ(out.substr(0, 34), "line 0 (xxxxxxxxxxxxxxxxxxxx)\nline");
}

// The parts of ranges that follow one another, then the text after the
// last hole, are the whole filled text, however the holes are split.
TEST(AppendFilledPart, PartsInOrderThenTheTextAfterTheHolesAreTheWhole) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::size_t> holes;
        // Splits {1, 2} over three holes give the ranges 0 to 1, 1 to 2 and 2 to the end; a
        // repeated split, as in {1, 1, 2}, gives an empty range.
        std::vector<std::size_t> splits;  // the ends of the ranges before the last
    };
    const std::vector<Case> cases = {
        {"no holes", "abc", {}, {}},
        {"no holes, an empty range first", "abc", {}, {0}},
        {"one hole in the middle, alone", "abcd", {2}, {}},
        {"one hole, an empty range before it", "abcd", {2}, {0}},
        {"one hole, an empty range after it", "abcd", {2}, {1}},
        {"holes at the start and end, one a range", "abcd", {0, 2, 4}, {1, 2}},
        {"holes at one offset split among them", "ab", {1, 1, 1}, {1, 1, 2}},
        {"a split past the holes", "abcd", {1, 3}, {1, 7}},
    };
    const HoleFill fill = [](std::string& out, std::size_t k) { out += '<' + std::to_string(k) + '>'; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PendingText pending{c.text, c.holes, 3};
        std::string whole;
        appendFilled(whole, pending, fill);
        std::string joined;
        std::size_t first = 0;
        for (const std::size_t end : c.splits) {
            appendFilledPart(joined, pending, fill, {first, end});
            first = end;
        }
        // With no end given, the range runs through the last hole; after a split at 7 it starts
        // past both holes and must add nothing.
        appendFilledPart(joined, pending, fill, {first});
        joined += textAfterHoles(pending);
        EXPECT_EQ(joined, whole);
    }
}

TEST(AppendFilledPart, ReservesForItsOwnTextAndHolesOnly) {
    PendingText pending;
    for (int i = 0; i < 1000; ++i) {
        pending.text += "line " + std::to_string(i) + " ()\n";
        pending.holes.push_back(pending.text.size() - 2);
    }
    pending.text += std::string(100000, 'f');  // the text after the holes, as a mesh file's faces
    pending.holeSize = 20;
    std::string part;
    std::vector<const char*> storage;
    // Holes 500 to 599 bring the text from hole 499 on, hence the leading parenthesis and line
    // feed. That is 100 * (12 + 20) = 3200 characters, so a capacity under 10000 shows the long
    // tail was not counted.
    appendFilledPart(part, pending,
                     [&storage](std::string& text, std::size_t) {
                         storage.push_back(text.data());
                         text.append(20, 'x');
                     },
                     {500, 600});
    for (const char* data : storage) EXPECT_EQ(data, part.data());
    EXPECT_LT(part.capacity(), 10000u);
    EXPECT_EQ(part.substr(0, 32), ")\nline 500 (xxxxxxxxxxxxxxxxxxxx");
    EXPECT_EQ(textAfterHoles(pending).substr(0, 3), ")\nf");
}

}  // namespace
}  // namespace diskmap
