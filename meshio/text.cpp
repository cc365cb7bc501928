/*
 * Cuts text into trimmed pieces and fields, and escapes names for messages. All splitting ends in
 * the nextField overload that takes a CharacterSet: Tokenizer::nextToken passes its text and
 * position to the string_view overload, which builds the set on each call and forwards. The
 * position carries the state between calls, so successive calls must pass the same text.
 */
#include "meshio/text.h"

#include <utility>

namespace diskmap {

std::string_view trimmedView(std::string_view text, std::string_view set) {
    const std::size_t first = text.find_first_not_of(set);
    if (first == std::string_view::npos) return text.substr(text.size());
    const std::size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

std::string trim(const std::string& text) { return std::string(trimmedView(text)); }

std::string trim(const std::string& text, std::string_view set) {
    return std::string(trimmedView(text, set));
}

Tokenizer::Tokenizer(std::string text, std::string delimiters)
    : text(std::move(text)), delimiters(std::move(delimiters)) {}

void Tokenizer::reset(std::string_view newText) {
    text.assign(newText);
    position = 0;
    currentToken.clear();
}

bool nextField(std::string_view text, std::size_t& position, std::string_view set, std::string_view& field) {
    return nextField(text, position, CharacterSet(set), field);
}

bool nextField(std::string_view text, std::size_t& position, const CharacterSet& delimiters,
               std::string_view& field) {
    const std::size_t size = text.size();
    // A position past the end is clamped, so text[start] is not read out of bounds.
    std::size_t start = position < size ? position : size;
    while (start < size && delimiters.contains(text[start])) ++start;
    if (start == size) {
        position = size;
        return false;
    }
    // start is on a non-delimiter, so no field is empty: "a,,b" split on "," gives "a", then "b".
    std::size_t end = start + 1;
    while (end < size && !delimiters.contains(text[end])) ++end;
    field = text.substr(start, end - start);
    position = end;
    return true;
}

bool Tokenizer::nextToken(std::string_view set) {
    std::string_view field;
    if (!nextField(text, position, set, field)) return false;
    // Copies the view, so the token does not dangle when text changes.
    currentToken.assign(field);
    return true;
}

std::string printableName(std::string_view name) {
    std::string printed;
    printed.reserve(name.size());
    for (const char c : name) {
        // Where char is signed, bytes from 128 up would be negative and fail the >= 32 test;
        // unsigned, they are kept unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte != 127) {
            printed += c;
        } else if (c == '\n') {
            printed += "\\n";
        } else if (c == '\r') {
            printed += "\\r";
        } else if (c == '\t') {
            printed += "\\t";
        } else {
            constexpr char kHex[] = "0123456789abcdef";
            printed += "\\x";
            // High four bits first: byte 27 gives digits 1 and 11, so \x1b.
            printed += kHex[byte >> 4];
            printed += kHex[byte & 15];
        }
    }
    return printed;
}

}  // namespace diskmap
