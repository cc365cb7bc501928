// The text tools beneath the mesh format: trimming and splitting a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace diskmap {

// Space, tab, line feed and carriage return: the set a mesh file line is
// trimmed with.
inline constexpr std::string_view kLineWhitespace = " \t\n\r";

// text without its leading and trailing characters from set; empty when
// every character is in set. The view refers into text.
std::string_view trimmedView(std::string_view text, std::string_view set = kLineWhitespace);

// A copy of text without its leading and trailing characters from
// kLineWhitespace, or from set.
std::string trim(const std::string& text);
std::string trim(const std::string& text, std::string_view set);

// A set of characters as one bit per byte value, for a set that is used
// many times.
class CharacterSet {
public:
    constexpr explicit CharacterSet(std::string_view set) {
        for (const char c : set) {
            const auto b = static_cast<unsigned char>(c);
            bits_[b >> 6] |= std::uint64_t{1} << (b & 63);
        }
    }
    constexpr bool contains(char c) const {
        const auto b = static_cast<unsigned char>(c);
        return (bits_[b >> 6] >> (b & 63)) & 1;
    }

private:
    std::uint64_t bits_[4] = {0, 0, 0, 0};
};

// The next field of text after position: skips the characters of set from
// position and makes the characters up to the next one of set (or the end)
// the field, a view into text; position is left on the character that ended
// the field. Returns false, with position at the end and field unchanged,
// when only characters of set remain.
bool nextField(std::string_view text, std::size_t& position, const CharacterSet& set,
               std::string_view& field);
bool nextField(std::string_view text, std::size_t& position, std::string_view set, std::string_view& field);

// name as it is printed in a message: every control character (line feed,
// carriage return, tab, the other bytes below 32, and 127) written as a C
// escape (\n, \r, \t, \xHH), so that a message naming a file stays one
// line; a name without control characters is unchanged.
std::string printableName(std::string_view name);

// Splits a text into tokens; the delimiter set is chosen on every call, so
// one line can be split with different sets in turn.
class Tokenizer {
public:
    std::size_t position = 0;  // where the search for the next token starts
    std::string text;
    std::string currentToken;  // the token of the last successful nextToken
    std::string delimiters;    // the set given at construction, for callers to pass back

    Tokenizer() = default;
    Tokenizer(std::string text, std::string delimiters);

    // Starts over on newText, keeping the delimiters and the storage already
    // allocated: position 0, current token empty.
    void reset(std::string_view newText);

    // Skips delimiters from position and makes the characters up to the next
    // delimiter (or the end) the current token. The position is left on the
    // delimiter that ended the token, so a following call with another set
    // sees it: after "Vertex 1 0 0 0 {a}" has been split up to its last "0"
    // with " \r\n", a call with "\t\r\n" gives " {a}". Returns false, with
    // the position at the end and the current token unchanged, when only
    // delimiters remain.
    [[nodiscard]] bool nextToken(std::string_view set);

    // A copy of the current token; empty before the first successful call.
    std::string token() const { return currentToken; }
};

}  // namespace diskmap
