// Reading OBJ, OFF, PLY (ASCII and binary) and STL files into a polygon soup.
//
// The only translation unit of diskmap-tools that includes CGAL: its
// polygon-soup readers do the parsing.
#pragma once

#include <string>

#include "companion/formats/polygon_soup.h"

namespace diskmap::companion {

// The extension of path after its last dot, in lower case; empty when the
// file name has none.
std::string lowerExtension(const std::string& path);

// True when the extension of path (any letter case) is one of obj, off, ply, stl.
bool isImportFormat(const std::string& path);

// Reads the file at path, choosing the format by its extension. Positions
// come in file order; STL's corners are merged by exact position in order of
// first appearance; OBJ texture coordinates, normals, groups and materials are
// skipped, except that an OBJ whose vertices each have one texture
// coordinate gives the soup those as uvs (objVertexUvs); negative OBJ
// indices count back from the last vertex read.
// Throws ToolError for an unknown extension, a file that cannot be opened,
// and a file the reader rejects or that has no faces. Polygons are checked
// with checkPolygons.
PolygonSoup readPolygonSoup(const std::string& path);

}  // namespace diskmap::companion
