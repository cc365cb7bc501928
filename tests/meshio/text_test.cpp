/*
 * Pins down three text helpers: trimming by a character set, splitting with a delimiter set given
 * on each call, and escaping control characters for display. The trim and escape tests run over
 * tables of cases. The tokenizer tests are stateful: each nextToken resumes where the last
 * stopped, so their checks depend on order until reset supplies new text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meshio/text.h"

namespace diskmap {
namespace {

TEST(Trim, StripsTheSetAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string set;  // empty: the one-argument form
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"\t x y \r\n", "", "x y"}, {"     ", "", ""},   {"", "", ""},         {"x", "", "x"},
        {"\vx\v", "", "\vx\v"},  // a vertical tab is not in the default set
        {"{a b}", "{}", "a b"},     {"{{x}", "{}", "x"}, {"}{x{}", "{}", "x"}, {"{}", "{}", ""},
        {" {a} ", "{}", " {a} "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("trim of \"" + c.text + "\" with \"" + c.set + "\"");
        EXPECT_EQ(c.set.empty() ? trim(c.text) : trim(c.text, c.set), c.expected);
    }
}

// Runs the tokenizer to its end, so a caller must reset it before splitting again.
std::vector<std::string> allTokens(Tokenizer& tokenizer, const std::string& set) {
    std::vector<std::string> tokens;
    while (tokenizer.nextToken(set)) tokens.push_back(tokenizer.token());
    return tokens;
}

TEST(Tokenizer, SplitsAtRunsAndKeepsLastTokenAfterTheEnd) {
    Tokenizer tokenizer("  a  b ", " ");
    EXPECT_EQ(tokenizer.token(), "");
    EXPECT_EQ(allTokens(tokenizer, tokenizer.delimiters), (std::vector<std::string>{"a", "b"}));
    // Reading "b" stops at index 6, on the trailing space; the failed call that ended the loop
    // skips it, giving 7.
    EXPECT_EQ(tokenizer.position, tokenizer.text.size());
    EXPECT_FALSE(tokenizer.nextToken(" "));
    EXPECT_EQ(tokenizer.token(), "b");

    Tokenizer empty("", " ");
    EXPECT_FALSE(empty.nextToken(" "));
    EXPECT_EQ(empty.token(), "");
}

TEST(Tokenizer, LeavesThePositionOnTheDelimiterForASecondSet) {
    Tokenizer tokenizer("Vertex 1 0 0 0 {a b}\t{c}", " \r\n");
    EXPECT_EQ(allTokens(tokenizer, " \r\n").size(), 7u);  // the set alone splits the braces too
    tokenizer.reset("Vertex 1 0 0 0 {a b}\t{c}");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(tokenizer.nextToken(" \r\n"));
    EXPECT_EQ(tokenizer.token(), "0");
    // The delimiter that ended the token is not consumed. A space is not in the next set, so it
    // becomes the first character of " {a b}".
    EXPECT_EQ(tokenizer.text[tokenizer.position], ' ');
    ASSERT_TRUE(tokenizer.nextToken("\t\r\n"));
    EXPECT_EQ(tokenizer.token(), " {a b}");
    ASSERT_TRUE(tokenizer.nextToken("\t\r\n"));
    EXPECT_EQ(tokenizer.token(), "{c}");
    EXPECT_FALSE(tokenizer.nextToken("\t\r\n"));

    tokenizer.reset("Face\t1");  // a tab does not separate fields
    // reset also drops the previous token, here "{c}".
    EXPECT_EQ(tokenizer.token(), "");
    EXPECT_EQ(allTokens(tokenizer, " \r\n"), (std::vector<std::string>{"Face\t1"}));
    tokenizer.reset("a\rb\nc");
    EXPECT_EQ(allTokens(tokenizer, " \r\n"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(PrintableName, ControlCharactersAreEscapedAndNothingElseChanges) {
    const struct {
        // A std::string can hold a zero byte, which the last case appends as a char and expects
        // back as \x00.
        std::string name;
        std::string printed;
    } cases[] = {
        {"plain/name with spaces.m", "plain/name with spaces.m"},
        {"a\\b \xc3\xa9.m", "a\\b \xc3\xa9.m"},  // backslashes and UTF-8 as they are
        {"two\nlines.m", "two\\nlines.m"},
        {std::string("\r\t\x01\x1f\x7f", 5) + '\0', "\\r\\t\\x01\\x1f\\x7f\\x00"},
    };
    for (const auto& c : cases) {
        // Traces the escaped form, as the raw name would put control characters into the failure
        // message.
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(printableName(c.name), c.printed);
    }
}

}  // namespace
}  // namespace diskmap
