/*
 * Validates and reshapes a polygon soup in place. The index check comes first: the other steps use
 * polygon indices to subscript arrays without testing them. Dropping points renumbers the
 * polygons, while splitting replaces polygons and their corner coordinates together, so that entry
 * p of one still belongs to entry p of the other.
 */
#include "companion/formats/polygon_soup.h"

#include <algorithm>
#include <array>

#include "companion/support/tool_error.h"
#include "map/polygon_triangulation.h"

namespace diskmap::companion {

void checkPolygons(const PolygonSoup& soup, const std::string& fileName) {
    for (std::size_t f = 0; f < soup.polygons.size(); ++f) {
        const std::vector<std::size_t>& polygon = soup.polygons[f];
        const std::string where = fileName + ": face " + std::to_string(f + 1);
        if (polygon.size() < 3)
            throw ToolError(where + " has " + std::to_string(polygon.size()) +
                            " corners; a face needs at least 3");
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            if (polygon[i] >= soup.points.size())
                throw ToolError(where + " uses vertex " + std::to_string(polygon[i] + 1) +
                                " but the file has " + std::to_string(soup.points.size()) + " vertices");
            // Searches only the corners before i, so a hit is a repeat: with corners 4, 7, 4, the
            // search at i = 2 stops at position 0 and the error names vertex 5, counted from 1.
            if (std::find(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(i), polygon[i]) !=
                polygon.begin() + static_cast<std::ptrdiff_t>(i))
                throw ToolError(where + " uses vertex " + std::to_string(polygon[i] + 1) + " twice");
        }
    }
}

// Marks the points in use, then closes the gaps in order. With four points and one face 0, 2, 3,
// newIndex becomes 0, unused, 1, 2; the face becomes 0, 1, 2 and 1 is returned.
std::size_t dropUnusedPoints(PolygonSoup& soup) {
    constexpr std::size_t unused = static_cast<std::size_t>(-1);
    std::vector<std::size_t> newIndex(soup.points.size(), unused);
    for (const std::vector<std::size_t>& polygon : soup.polygons)
        for (std::size_t i : polygon) newIndex[i] = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        if (newIndex[i] == unused) continue;
        newIndex[i] = kept;
        // kept never exceeds i, so no entry is overwritten before it is read. This must precede
        // the line that increments kept.
        if (!soup.uvs.empty()) soup.uvs[kept] = soup.uvs[i];
        soup.points[kept++] = soup.points[i];
    }
    const std::size_t dropped = soup.points.size() - kept;
    soup.points.resize(kept);
    if (!soup.uvs.empty()) soup.uvs.resize(kept);
    for (std::vector<std::size_t>& polygon : soup.polygons)
        for (std::size_t& i : polygon) i = newIndex[i];
    return dropped;
}

std::size_t triangulatePolygons(PolygonSoup& soup) {
    std::vector<std::vector<std::size_t>> triangles;
    triangles.reserve(soup.polygons.size());
    std::vector<std::vector<Vector2>> cornerUvs;
    const bool withCornerUvs = !soup.cornerUvs.empty();
    std::size_t split = 0;
    std::vector<Vector3> corners;
    for (std::size_t p = 0; p < soup.polygons.size(); ++p) {
        std::vector<std::size_t>& polygon = soup.polygons[p];
        if (polygon.size() <= 3) {
            if (withCornerUvs) cornerUvs.push_back(std::move(soup.cornerUvs[p]));
            triangles.push_back(std::move(polygon));
            continue;
        }
        ++split;
        corners.clear();
        for (std::size_t i : polygon) corners.push_back(soup.points[i]);
        // The triangles index into corners, not soup.points, so each t goes through polygon to get
        // the vertex and directly into the face's corner coordinates.
        for (const std::array<std::size_t, 3>& t : triangulatePolygon(corners)) {
            triangles.push_back({polygon[t[0]], polygon[t[1]], polygon[t[2]]});
            if (withCornerUvs) {
                const std::vector<Vector2>& uv = soup.cornerUvs[p];
                cornerUvs.push_back({uv[t[0]], uv[t[1]], uv[t[2]]});
            }
        }
    }
    soup.polygons = std::move(triangles);
    soup.cornerUvs = std::move(cornerUvs);
    return split;
}

// Counts what triangulatePolygons would split; after that call it is 0.
std::size_t polygonCount(const PolygonSoup& soup) {
    return static_cast<std::size_t>(std::count_if(soup.polygons.begin(), soup.polygons.end(),
                                                  [](const auto& polygon) { return polygon.size() > 3; }));
}

}  // namespace diskmap::companion
