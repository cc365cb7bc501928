#include "companion/formats/polygon_soup.h"

#include <algorithm>

#include "companion/support/tool_error.h"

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
            if (std::find(polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(i), polygon[i]) !=
                polygon.begin() + static_cast<std::ptrdiff_t>(i))
                throw ToolError(where + " uses vertex " + std::to_string(polygon[i] + 1) + " twice");
        }
    }
}

std::size_t dropUnusedPoints(PolygonSoup& soup) {
    constexpr std::size_t unused = static_cast<std::size_t>(-1);
    std::vector<std::size_t> newIndex(soup.points.size(), unused);
    for (const std::vector<std::size_t>& polygon : soup.polygons)
        for (std::size_t i : polygon) newIndex[i] = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        if (newIndex[i] == unused) continue;
        newIndex[i] = kept;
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

std::size_t triangulateFans(PolygonSoup& soup) {
    std::vector<std::vector<std::size_t>> triangles;
    triangles.reserve(soup.polygons.size());
    std::vector<std::vector<Vector2>> cornerUvs;
    const bool withCornerUvs = !soup.cornerUvs.empty();
    std::size_t split = 0;
    for (std::size_t p = 0; p < soup.polygons.size(); ++p) {
        const std::vector<std::size_t>& polygon = soup.polygons[p];
        if (polygon.size() > 3) ++split;
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
            triangles.push_back({polygon[0], polygon[i], polygon[i + 1]});
            if (withCornerUvs) {
                const std::vector<Vector2>& uv = soup.cornerUvs[p];
                cornerUvs.push_back({uv[0], uv[i], uv[i + 1]});
            }
        }
    }
    soup.polygons = std::move(triangles);
    soup.cornerUvs = std::move(cornerUvs);
    return split;
}

}  // namespace diskmap::companion
