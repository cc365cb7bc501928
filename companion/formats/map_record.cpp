/*
 * Turns the weights and boundary of a map into a comment line and finds them again in the opening
 * bytes of a file. Both directions share one prefix and the same option names, so a change to
 * either must be made on both sides.
 */
#include "companion/formats/map_record.h"

#include <sstream>

namespace diskmap::companion {
namespace {

constexpr const char* kPrefix = "# diskmap-tools map";

}  // namespace

std::string mapRecordLine(const MapRecord& record) {
    if (record.weights == MapWeights::cotan && record.boundary == MapBoundary::circle) return {};
    return std::string(kPrefix) + " --weights " + nameOf(record.weights) + " --boundary " +
           nameOf(record.boundary) + "\n";
}

std::optional<MapRecord> readMapRecord(std::string_view text) {
    // Stops at the first line that is not a comment or has no end of line.
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos && text.starts_with('#');
         text.remove_prefix(end + 1)) {
        const std::string_view line = text.substr(0, end);
        if (!line.starts_with(kPrefix)) continue;
        std::istringstream words(std::string(line.substr(std::string_view(kPrefix).size())));
        MapRecord record;
        bool any = false;
        // Reads words in pairs; a pair with an unknown option or value is skipped, and a missing
        // option keeps its default.
        for (std::string option, value; words >> option >> value;) {
            if (option == "--weights" && choiceNamed<MapWeights>(value)) {
                record.weights = *choiceNamed<MapWeights>(value);
                any = true;
            } else if (option == "--boundary" && choiceNamed<MapBoundary>(value)) {
                record.boundary = *choiceNamed<MapBoundary>(value);
                any = true;
            }
        }
        // A prefixed line without one recognised pair does not count, and the search goes on below
        // it.
        if (any) return record;
    }
    return std::nullopt;
}

}  // namespace diskmap::companion
