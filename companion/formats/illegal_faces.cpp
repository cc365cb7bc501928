/*
 * Sums up, in one warning, the lines that reading a mesh wrote into the string stream; the stream
 * is filled first, and the summary works on a copy of its text.
 */
#include "companion/formats/illegal_faces.h"

namespace diskmap::companion {

std::string IllegalFaces::warning(const std::string& path) const {
    std::istringstream lines(lines_.str());
    const std::string prefix = "Illegal Face Construction ";
    std::size_t count = 0;
    std::string ids, previous;
    // A face prints one line per full edge, one after the other.
    for (std::string line; std::getline(lines, line); previous = line) {
        // Comparing with the line just before drops repeats, so ids 7, 7, 9 count as two faces.
        if (line.rfind(prefix, 0) != 0 || line == previous) continue;
        if (++count <= 5) ids += (count > 1 ? ", " : "") + line.substr(prefix.size());
    }
    if (count == 0) return {};
    if (count > 5) ids += ", ...";
    return path + ": warning: " + std::to_string(count) + (count == 1 ? " face lies" : " faces lie") +
           " on an edge that already has two faces (Illegal Face Construction): face " + ids +
           "; each takes the edge's second slot";
}

}  // namespace diskmap::companion
