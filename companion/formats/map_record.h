// The record of how `map` made a file: a comment line at the top of its
// output, "# diskmap-tools map --weights W --boundary B", which the mesh
// reader ignores. Written only for a map other than diskmap's own (cotan
// weights on the circle), so that map's default output stays diskmap's file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "map/map_plan.h"

namespace diskmap::companion {

struct MapRecord {
    MapWeights weights = MapWeights::cotan;
    MapBoundary boundary = MapBoundary::circle;
};

// The comment line with its end of line; empty for cotan weights on the circle.
std::string mapRecordLine(const MapRecord& record);

// The record among the comment lines at the start of text, the first bytes
// of a file's content (InputFile::head: the file is read once, so that a pipe
// or a compressed file gives its record too), or nothing when there is none
// (a file of diskmap, of map's defaults, or of another program). A last line
// that text cuts off before its end of line is not read.
std::optional<MapRecord> readMapRecord(std::string_view text);

}  // namespace diskmap::companion
