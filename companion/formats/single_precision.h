// What a mesh file loses of a polygon soup's coordinates: diskmap reads
// mesh files at single precision, which moves a large coordinate (a UTM
// tile's, millions of metres from the origin) by a good part of an edge.
#pragma once

#include <string>

#include "companion/formats/polygon_soup.h"

namespace diskmap::companion {

// One warning line, without end of line, when rounding the soup's
// coordinates to single precision moves one of them by more than a
// thousandth of the median length of the polygons' edges (of a hundred
// thousand evenly spaced polygons in a larger soup):
//   "warning: coordinates as large as 4.3e+06 move by up to 0.25 when read
//    at single precision, as diskmap reads mesh files (the median edge is
//    1; y keeps 6 of its 17025 distinct values); map reads this file at
//    full precision, or move the mesh near the origin first"
// the part on distinct values only for the axes that lose some. Empty
// otherwise, and for a soup without an edge of positive length.
std::string singlePrecisionWarning(const PolygonSoup& soup);

}  // namespace diskmap::companion
