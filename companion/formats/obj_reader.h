// Reading a Wavefront OBJ file into a polygon soup, in one pass over its
// lines as they are read.
#pragma once

#include <string>

#include "companion/formats/polygon_soup.h"
#include "meshio/input_file.h"

namespace diskmap::companion {

// The "v" and "f" lines of the opened file as points and polygons, in file
// order; lines end at a line feed, a carriage return or both (text_lines.h),
// every other line is skipped, passed over as it streams by when it is long,
// and a line ending in a backslash goes on with the next. A "v" line needs
// three numbers (a fourth is ignored); a face corner is "v", "v/vt", "v//vn"
// or "v/vt/vn", and a negative index counts back from the last vertex (or
// texture coordinate) read. When the file has "vt" lines and every face
// corner names one that is already read, the soup gets one uv per point
// where every corner of a point has the same value (points no face uses get
// (0, 0)), and one per corner (cornerUvs) where some point has two; none
// otherwise, and uvDropped says why. Positive vertex indices past the last
// vertex are left for checkPolygons. Throws ToolError naming fileName and
// the line for a coordinate that is not a finite number, a vertex index 0,
// an index that is not a number or too large to read, and a negative index
// reaching before the first vertex, and as TextLines does for a read that
// fails.
PolygonSoup readObj(InputFile& file, const std::string& fileName);

}  // namespace diskmap::companion
