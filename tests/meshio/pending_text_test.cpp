/*
 * Checks how appendFilled merges a text with pieces written at recorded offsets, its holes. The
 * first test compares the result for holes at the edges, in the middle and at one shared offset;
 * the second watches the address of the output to show that it is reserved ahead.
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
        appendFilled(out, {c.text, c.holes, 0}, [&calls](std::string& text, std::size_t k) {
            // The fills must come in the order of the holes, numbered from 0 without gaps.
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
        // The address is noted before the append, so a move caused by one fill shows in the next.
        storage.push_back(text.data());
        text.append(k % 2 == 0 ? 20 : 1, 'x');
    });
    ASSERT_EQ(storage.size(), 1000u);
    for (const char* data : storage) EXPECT_EQ(data, out.data());
    // Of the 1000 fills, 500 add 20 bytes and 500 add 1.
    EXPECT_EQ(out.size(), pending.text.size() + 500 * 21);
    EXPECT_EQ(out.substr(0, 34), "line 0 (xxxxxxxxxxxxxxxxxxxx)\nline");
}

}  // namespace
}  // namespace diskmap
