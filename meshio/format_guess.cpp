/*
 * Guesses a mesh format from the start of a file's content and words a hint for the user.
 * guessMeshFormat first compares the raw opening bytes for PLY, then takes the first word past
 * blanks and comments and tests it as OFF, STL and OBJ in turn. An unrecognised head gives an
 * empty string, which foreignFormatProblem passes on as no problem.
 */
#include "meshio/format_guess.h"

#include <array>

#include "meshio/text.h"

namespace diskmap {
namespace {

constexpr std::string_view kWordEnd = " \t\r\n";

// The first word of text after blank lines and "#" comment lines.
std::string_view firstWord(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(kLineWhitespace, at);
        if (at == std::string_view::npos) return {};
        if (text[at] != '#') break;
        at = text.find('\n', at);
    }
    if (at >= text.size()) return {};
    const std::size_t end = text.find_first_of(kWordEnd, at);
    return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

bool isOffKeyword(std::string_view word) {
    if (word.size() < 3 || word.substr(word.size() - 3) != "OFF") return false;
    // Optional prefixes in their fixed order: texture, colour, normal, homogeneous, dimension.
    std::string_view prefix = word.substr(0, word.size() - 3);
    // Each part is stripped at most once and in this order, so "CNOFF" is accepted (C, then N,
    // leave nothing) while "NCOFF" is not: C is tested before removing N uncovers it.
    for (std::string_view part : {"ST", "C", "N", "4", "n"})
        if (prefix.substr(0, part.size()) == part) prefix.remove_prefix(part.size());
    return prefix.empty();
}

bool isObjKeyword(std::string_view word) {
    constexpr std::array<std::string_view, 13> keywords = {"v", "vt", "vn", "vp",     "f",      "l",     "p",
                                                           "o", "g",  "s",  "usemtl", "mtllib", "cstype"};
    // Whole words are compared, with case, so a line starting with "Vertex" does not count as "v".
    for (std::string_view keyword : keywords)
        if (word == keyword) return true;
    return false;
}

}  // namespace

std::string guessMeshFormat(std::string_view head) {
    if (head.substr(0, 4) == "ply\n" || head.substr(0, 5) == "ply\r\n") return "PLY";
    const std::string_view word = firstWord(head);
    if (isOffKeyword(word)) return "OFF";
    if (word == "solid") return "STL";
    if (isObjKeyword(word)) return "OBJ";
    return "";
}

std::string foreignFormatProblem(std::string_view head) {
    const std::string format = guessMeshFormat(head);
    if (format.empty()) return "";
    return "no Vertex or Face line; it looks like " + std::string(format == "PLY" ? "a " : "an ") + format +
           " file: map it with diskmap-tools map, or convert it with diskmap-tools import";
}

}  // namespace diskmap
