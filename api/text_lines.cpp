/*
 * Splits captured text at newlines; empty text gives no lines, and blank lines stay as empty
 * strings.
 */
#include "api/text_lines.h"

#include <sstream>

namespace diskmap::api {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace diskmap::api
