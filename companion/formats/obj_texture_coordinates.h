// The texture coordinates of an OBJ file, as one uv per vertex.
//
// The polygon-soup reader skips "vt" entries, so this scan reads them and the
// v/vt pairs of the "f" lines itself.
#pragma once

#include <cstddef>
#include <istream>
#include <vector>

#include "mesh/records.h"

namespace diskmap::companion {

// One uv per "v" entry of the OBJ text in, when the file has "vt" entries and
// every vertex that a face uses is paired with one texture coordinate
// value throughout (negative indices count back, as for vertices). Empty
// otherwise: no "vt", a face corner without one, an index out of range, or a
// vertex with two different uvs (a seam). Vertices no face uses get (0, 0).
std::vector<Vector2> objVertexUvs(std::istream& in);

}  // namespace diskmap::companion
