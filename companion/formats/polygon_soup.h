// A polygon soup as the format readers give it, and the clean-up steps that
// turn it into the faces of a mesh file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mesh/records.h"

namespace diskmap::companion {

struct PolygonSoup {
    std::vector<Vector3> points;                     // in file order
    std::vector<std::vector<std::size_t>> polygons;  // 0-based indices into points, in file order
    std::vector<Vector2> uvs;                        // empty, or one per point
    // Empty, or one uv per corner of every polygon, when the file gives the
    // uv per corner and some point has more than one (a seam of the texture).
    std::vector<std::vector<Vector2>> cornerUvs;
    // Why the file's texture coordinates are in neither uvs nor cornerUvs,
    // or empty when it has none or they are kept.
    std::string uvDropped;
};

// Throws ToolError naming fileName and the 1-based polygon number when a
// polygon has fewer than three corners, uses an index past the last point or
// uses one point twice.
void checkPolygons(const PolygonSoup& soup, const std::string& fileName);

// Removes the points that no polygon uses, keeping the others in file order,
// with their uvs, and renumbers the polygons. Returns the number of points removed.
std::size_t dropUnusedPoints(PolygonSoup& soup);

// Splits every polygon with more than three corners into the triangles
// triangulatePolygon (map/polygon_triangulation.h) gives, in place and in
// order, with their corner uvs, as map cuts the faces it solves on. Returns the number of polygons
// split.
std::size_t triangulatePolygons(PolygonSoup& soup);

// The polygons with more than three corners.
std::size_t polygonCount(const PolygonSoup& soup);

}  // namespace diskmap::companion
