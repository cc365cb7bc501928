// The record of how `map` made a file: a comment line at the top of its
// output, "# diskmap-tools map --weights W --boundary B", which the mesh
// reader ignores. Written only for a map other than diskmap's own (cotan
// weights on the circle), so that map's default output stays diskmap's file.
#pragma once

#include <optional>
#include <string>

#include "map/map_plan.h"

namespace diskmap::companion {

struct MapRecord {
    MapWeights weights = MapWeights::cotan;
    MapBoundary boundary = MapBoundary::circle;
};

// The comment line with its end of line; empty for cotan weights on the circle.
std::string mapRecordLine(const MapRecord& record);

// The record among the comment lines at the top of the file at path, or
// nothing when there is none (a file of diskmap, of map's defaults, or of
// another program) or the file cannot be read.
std::optional<MapRecord> readMapRecord(const std::string& path);

}  // namespace diskmap::companion
