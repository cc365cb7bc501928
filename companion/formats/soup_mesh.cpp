/*
 * Turns a soup into a finished mesh in one pass over the points and one over the polygons. The
 * vertices vector links the two, mapping each 0-based point index to the vertex created for it.
 */
#include "companion/formats/soup_mesh.h"

#include <limits>

#include "companion/formats/mesh_text.h"
#include "companion/support/tool_error.h"

namespace diskmap::companion {

void buildMesh(Mesh& mesh, const PolygonSoup& soup, const std::string& fileName, std::ostream& output) {
    constexpr std::size_t kMaxId = std::numeric_limits<int>::max();
    // Tested before anything is created, so i + 1 and f + 1 below always fit an int.
    if (soup.points.size() > kMaxId || soup.polygons.size() > kMaxId)
        throw ToolError(fileName + ": more than " + std::to_string(kMaxId) + " vertices or faces");
    const bool withUv = soup.uvs.size() == soup.points.size();
    std::vector<Vertex*> vertices;
    vertices.reserve(soup.points.size());
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        Vertex* vertex = mesh.createVertex(static_cast<int>(i + 1));
        vertex->point = soup.points[i];
        if (withUv) vertex->attributes = uvAttribute(soup.uvs[i]);
        vertices.push_back(vertex);
    }
    std::vector<Vertex*> corners;
    for (std::size_t f = 0; f < soup.polygons.size(); ++f) {
        corners.clear();
        // The index is not checked here, hence the need for checkPolygons beforehand.
        for (std::size_t i : soup.polygons[f]) corners.push_back(vertices[i]);
        mesh.createFace(corners, static_cast<int>(f + 1), output);
    }
    mesh.finishConstruction();
}

}  // namespace diskmap::companion
