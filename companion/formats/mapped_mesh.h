// Loading a mesh file whose vertices carry a uv map, for the subcommands that
// show or measure the map.
#pragma once

#include <iostream>
#include <optional>
#include <string>

#include "companion/formats/map_record.h"
#include "mesh/mesh.h"

namespace diskmap::companion {

// Reads the mesh file at path (plain or gzip-compressed, read_input.h) into
// the empty mesh and sets every Vertex::uv from the "uv=(u v)" entry of its
// attribute string. The reader's own messages go to standard error, its
// "Illegal Face Construction" lines to output. Throws
// ToolError when the file cannot be opened or read, has no faces, or has
// vertices without a uv entry (naming the first ids and the count), or one
// whose uv entry is not two finite numbers (naming it and its vertex).
// Returns the record of map among the file's first comment lines
// (map_record.h), found in the one read of the file.
std::optional<MapRecord> readMappedMesh(Mesh& mesh, const std::string& path,
                                        std::ostream& output = std::cout);

// Throws ToolError naming the first face with other than three corners.
void requireTriangles(const Mesh& mesh, const std::string& path);

}  // namespace diskmap::companion
