// What a library step wrote on the stream it was given, as report lines.
#pragma once

#include <string>
#include <vector>

namespace diskmap::api {

// The lines of text, without end of line; a last line without one counts.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace diskmap::api
