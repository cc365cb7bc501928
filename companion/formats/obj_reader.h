// Reading a Wavefront OBJ text into a polygon soup, in one pass.
#pragma once

#include <string>
#include <string_view>

#include "companion/formats/polygon_soup.h"

namespace diskmap::companion {

// The "v" and "f" lines of text as points and polygons, in file order; every
// other line is skipped, and a line ending in a backslash goes on with the
// next. A "v" line needs three numbers (a fourth is ignored); a face corner
// is "v", "v/vt", "v//vn" or "v/vt/vn", and a negative index counts back from
// the last vertex (or texture coordinate) read. When the file has "vt" lines
// and every face corner names one that is already read, the soup gets one uv
// per point where every corner of a point has the same value (points no
// face uses get (0, 0)), and one per corner (cornerUvs) where some point has
// two; none otherwise, and uvDropped says why. Positive vertex indices past the
// last vertex are left for checkPolygons. Throws ToolError naming fileName
// and the line for a coordinate that is not a finite number, a vertex index
// 0, an index that is not a number or too large to read, and a negative
// index reaching before the first vertex.
PolygonSoup readObj(std::string_view text, const std::string& fileName);

}  // namespace diskmap::companion
