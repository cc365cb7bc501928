// Reading OBJ, OFF, PLY (ASCII and binary) and STL files into a polygon soup.
//
// The only translation unit of diskmap-tools that includes CGAL: its
// polygon-soup readers parse PLY and STL; OBJ and OFF have their own readers
// (obj_reader.h, off_reader.h). Built without CGAL (as libdiskmap may be),
// it reads OBJ and OFF only and refuses PLY and STL files with a ToolError
// saying so.
#pragma once

#include <string>
#include <string_view>

#include "companion/formats/polygon_soup.h"
#include "meshio/input_file.h"

namespace diskmap::companion {

// The extension of path after its last dot, in lower case, with a trailing
// ".gz" left out ("a.OBJ.gz" gives "obj"); empty when the file name has none.
std::string lowerExtension(const std::string& path);

// True when the extension of path (as lowerExtension gives it) is one of obj,
// off, ply, stl.
bool isImportFormat(const std::string& path);

// True when readPolygonSoup reads the import format ("obj", "off", and
// "ply" and "stl" when built with CGAL).
bool readsImportFormat(const std::string& format);

// The import format ("obj", "off", "ply" or "stl") of a file: the extension
// of path when it is one, otherwise what head, the first bytes of the
// content, looks like (format_guess.h); empty when neither tells.
std::string importFormat(const std::string& path, std::string_view head);

// Reads the whole content of the opened file, in the given import format,
// and reports its warning (reportInputWarning).
// Positions come in file order; STL's corners are merged by exact position
// in order of first appearance; OBJ texture coordinates become the soup's
// uvs as readObj says. Throws ToolError naming path for a read failure, a
// file the reader rejects, an index it cannot take, a file without faces, or
// when memory runs out while reading.
// Polygons are checked with checkPolygons.
PolygonSoup readPolygonSoup(InputFile& file, const std::string& path, const std::string& format);

// Opens path once (openInput) and reads it as above in its import format;
// throws ToolError also when importFormat tells none.
PolygonSoup readPolygonSoup(const std::string& path);

}  // namespace diskmap::companion
