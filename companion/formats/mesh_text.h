// A polygon soup written as "Vertex" and "Face" lines of a mesh file.
#pragma once

#include <string>
#include <vector>

#include "companion/formats/polygon_soup.h"

namespace diskmap::companion {

// Vertex i of the soup gets id i + 1 and face j id j + 1; coordinates in
// the shortest form that reads back to the same double (the soup's are read
// as doubles), which the mesh reader's six-digit "%g" format cannot hold.
// When the soup has uvs, every vertex line carries the attribute string
// uvAttribute(uv); when it has cornerUvs, a "Corner v f {uv=(u v)}" line
// after the faces carries each corner's.
std::string meshText(const PolygonSoup& soup);

// The attribute string "uv=(u v)", numbers in the shortest form that reads
// back to the same double.
std::string uvAttribute(const Vector2& uv);

}  // namespace diskmap::companion
