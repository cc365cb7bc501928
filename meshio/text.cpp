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

bool Tokenizer::nextToken(std::string_view set) {
    const std::size_t start = text.find_first_not_of(set, position);
    if (start == std::string::npos) {
        position = text.size();
        return false;
    }
    const std::size_t end = text.find_first_of(set, start);
    if (end == std::string::npos) {
        currentToken.assign(text, start);
        position = text.size();
    } else {
        currentToken.assign(text, start, end - start);
        position = end;
    }
    return true;
}

}  // namespace diskmap
