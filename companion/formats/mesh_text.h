// A polygon soup written as "Vertex" and "Face" lines of a mesh file.
#pragma once

#include <string>
#include <vector>

#include "companion/formats/polygon_soup.h"

namespace diskmap::companion {

// Vertex i of the soup gets id i + 1 and face j id j + 1; numbers in the
// mesh file's six-digit format. When the soup has uvs, every vertex line
// carries the attribute string uvAttribute(uv); when it has cornerUvs, a
// "Corner v f {uv=(u v)}" line after the faces carries each corner's.
std::string meshText(const PolygonSoup& soup);

// The attribute string "uv=(u v)", numbers in the mesh file's six-digit format.
std::string uvAttribute(const Vector2& uv);

}  // namespace diskmap::companion
