/*
 * Checks how the attribute strings of vertices, corners and edges are split into key and value
 * entries, rewritten with a new uv, and searched for a single key. Most tests are tables: each
 * string is put into a fresh Vertex, Halfedge or Edge, the library function runs on it, and what
 * it left in the object is compared. Expected texts are exact down to single spaces and number
 * format, so a change in how entries are joined shows up in several tables at once.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "meshio/attributes.h"

namespace diskmap {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entriesOf(const std::string& text) {
    Entries entries;
    // Naming the data member entries of the temporary list keeps the whole list alive through the
    // loop; a function returning a reference to it would not.
    for (const AttributeEntry& entry : AttributeList(text).entries)
        entries.emplace_back(entry.key, entry.value);
    return entries;
}

std::string updated(const std::string& attributes, double u, double v) {
    Vertex vertex;
    vertex.attributes = attributes;
    // The new uv reaches the string through the vertex, since updateUvAttribute takes no numbers
    // of its own.
    vertex.uv = Vector2{u, v};
    updateUvAttribute(vertex);
    return vertex.attributes;
}

TEST(AttributeList, ParsesAndRewritesWithUv) {
    struct Case {
        std::string text;
        Entries entries;
        double u, v;
        std::string result;  // of updateUvAttribute
    };
    // A value runs from the next "(" to the first ")", so "((1) 2)" gives "((1)" and leaves "2)"
    // as a key. Whatever stands between "=" and that "(" is dropped, even another key: in "k a=xyz
    // m=(1)" a takes the value of m. Only the first uv goes, and numbers keep six significant
    // digits.
    const std::vector<Case> cases = {
        {"", {}, 0.5, 0.25, "uv=(0.5 0.25)"},
        {"  rgb=(1 0 0)   uv=(0.1 0.2)  ",
         {{"rgb", "(1 0 0)"}, {"uv", "(0.1 0.2)"}},
         0.5,
         0.5,
         "rgb=(1 0 0) uv=(0.5 0.5)"},
        {"uv=(1 2) uv=(3 4)", {{"uv", "(1 2)"}, {"uv", "(3 4)"}}, 0.5, 0.5, "uv=(3 4) uv=(0.5 0.5)"},
        {"uv", {{"uv", ""}}, 0.5, 0.5, "uv=(0.5 0.5)"},
        {"c=( 1  2 )", {{"c", "( 1  2 )"}}, 1, 0, "c=( 1  2 ) uv=(1 0)"},
        {"a\tb", {{"a\tb", ""}}, 0, 0, "a\tb uv=(0 0)"},
        {"a=(1)b", {{"a", "(1)"}, {"b", ""}}, 0, 0, "a=(1) b uv=(0 0)"},
        {"a = (1)", {{"a", ""}, {"", "(1)"}}, 0, 0, "a =(1) uv=(0 0)"},
        {"=(1)", {{"", "(1)"}}, 0, 0, "=(1) uv=(0 0)"},
        {"x=y(1)", {{"x", "(1)"}}, 0, 0, "x=(1) uv=(0 0)"},
        {"a=1 b=(2)", {{"a", "(2)"}}, 0, 0, "a=(2) uv=(0 0)"},
        {"a=(1", {{"a", "(1"}}, 0, 0, "a=(1) uv=(0 0)"},  // closed, or it would take in the uv
        {"a=(", {{"a", "("}}, 0, 0, "a=() uv=(0 0)"},
        {"a=", {}, 0, 0, "uv=(0 0)"},
        {"p q=", {{"p", ""}}, 0, 0, "p uv=(0 0)"},
        {"a=xyz", {}, 0, 0, "uv=(0 0)"},
        {"k a=xyz m=(1)", {{"k", ""}, {"a", "(1)"}}, 0, 0, "k a=(1) uv=(0 0)"},
        {"a=((1) 2)", {{"a", "((1)"}, {"2)", ""}}, 0, 0, "a=((1) 2) uv=(0 0)"},
        {std::string("a b\0c d", 7), {{"a", ""}, {"b", ""}}, 0, 0, "a b uv=(0 0)"},
        {"uv=(9 9) q", {{"uv", "(9 9)"}, {"q", ""}}, 1e-05, -0.0, "q uv=(1e-05 -0)"},
        {"", {}, 1.0 / 3, 123456789.0, "uv=(0.333333 1.23457e+08)"},
        {"", {}, 0.0001, 1e-300, "uv=(0.0001 1e-300)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("attributes \"" + c.text + "\"");
        EXPECT_EQ(entriesOf(c.text), c.entries);
        EXPECT_EQ(updated(c.text, c.u, c.v), c.result);
        // The start of the same rewrite, appended after what out holds.
        std::string start = "held ";
        appendAttributesBeforeUv(start, c.text);
        // The last "uv=(" is the new one, as an older uv may remain: "uv=(3 4) uv=(0.5 0.5)" is
        // cut at 9 + 4 = 13 characters, giving "uv=(3 4) uv=(".
        EXPECT_EQ(start, "held " + c.result.substr(0, c.result.rfind("uv=(") + 4));
    }
}

TEST(AttributeList, LongStringsHaveNoLengthLimit) {
    const std::string key(3000, 'k');
    const std::string value = "(" + std::string(2500, 'v') + " " + std::string(100, 'w') + ")";
    // 3000 + 1 + 2603 + 1 + 1500 = 7105 characters, already joined by single spaces, so the
    // rewrite can only add the uv at the end.
    const std::string text = key + "=" + value + " " + std::string(1500, 'b');
    ASSERT_GT(text.size(), 5000u);
    EXPECT_EQ(entriesOf(text), (Entries{{key, value}, {std::string(1500, 'b'), ""}}));
    EXPECT_EQ(updated(text, 0.5, 0.5), text + " uv=(0.5 0.5)");
}

TEST(AttributeList, RemoveKeyTakesOnlyTheFirstExactMatch) {
    AttributeList list("uv=(1) UV uv=(2) uvx");
    list.removeKey("uv");
    // toString replaces what the string holds, unlike appendAttributesBeforeUv, so "old" must be
    // gone afterwards.
    std::string joined = "old";
    list.toString(joined);
    EXPECT_EQ(joined, "UV uv=(2) uvx");
    list.removeKey("absent");
    list.toString(joined);
    EXPECT_EQ(joined, "UV uv=(2) uvx");
}

TEST(RemoveCornerUvAttribute, LeavesNoUvAndTheRestAsItWas) {
    // Taking out a uv joins the remaining entries with single spaces, while a string without one
    // keeps its spacing untouched, as the fourth row shows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"uv=(0.1 0.2)", ""},
        {"rgb=(1 0 0)  uv=(0.1 0.2) sharp", "rgb=(1 0 0) sharp"},
        {"uv=(1 2) q uv=(3 4)", "q"},  // a second uv would be read in place of the first
        {"  rgb=(1 0 0)   uvx ", "  rgb=(1 0 0)   uvx "},
        {"", ""},
    };
    const auto removed = [](const std::string& text) {
        Halfedge corner;
        corner.attributes = text;
        removeCornerUvAttribute(corner);
        return corner.attributes;
    };
    for (const auto& [text, result] : cases)
        EXPECT_EQ(removed(text), result) << "attributes \"" << text << '"';
}

TEST(ReadSharpAttribute, SetsTheFlagOnTheExactKeyOnly) {
    // Only the key counts, not its value: "sharp=(0)" sets the flag too.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"sharp", true},     {"sharp=(1)", true},  {"sharp=(0)", true},  {"x sharp", true},
        {"Sharp", false},    {"sharpness", false}, {"x=(sharp)", false}, {"", false},
        {"a= sharp", false},  // skipped on the way to a "(" that never comes
    };
    for (const auto& [text, sharp] : cases) {
        SCOPED_TRACE("attributes \"" + text + "\"");
        Edge edge;
        edge.attributes = text;
        readSharpAttribute(edge);
        EXPECT_EQ(edge.sharp, sharp);
        EXPECT_EQ(edge.attributes, text);
    }
    // The flag is only ever set, so an edge already sharp stays sharp without the attribute.
    Edge alreadySharp;
    alreadySharp.sharp = true;
    readSharpAttribute(alreadySharp);
    EXPECT_TRUE(alreadySharp.sharp);
}

}  // namespace
}  // namespace diskmap
