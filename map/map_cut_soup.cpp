/*
 * Cuts a soup into disks, builds a mesh with one vertex per cut vertex, maps it and collects the
 * uv in the cut's order. Ids tie the mesh to the cut: vertex v is created with id v + 1, and its
 * uv is stored back at id - 1.
 */
#include "map/map_cut_soup.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace diskmap {

CutSoupMap mapCutSoup(std::span<const Vector3> points, std::span<const SoupTriangle> triangles,
                      std::span<const std::size_t> groups, const MapPlan& plan, MapListener& listener,
                      std::ostream& construction) {
    CutSoupMap result;
    result.cut = cutToDisks(points, triangles, groups);
    const DiskCut& cut = result.cut;
    // Ids start at 1, so the largest equals the count, and INT_MAX itself still fits.
    if (cut.vertexPoint.size() > static_cast<std::size_t>(INT_MAX) ||
        triangles.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("more vertices or triangles than ids can number (" + std::to_string(INT_MAX) + ")");
    }
    Mesh mesh;
    std::vector<Vertex*> vertices(cut.vertexPoint.size());
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        vertices[v] = mesh.createVertex(static_cast<int>(v + 1));
        vertices[v]->point = points[cut.vertexPoint[v]];
    }
    std::vector<Vertex*> corners(3);
    std::ostringstream refusals;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        // A dropped triangle still uses up its number: without triangle 1, triangles 0 and 2 get
        // the ids 1 and 3.
        if (!cut.kept[t]) continue;
        for (std::size_t k = 0; k < 3; ++k) corners[k] = vertices[cut.corners[t][k]];
        mesh.createFace(corners, static_cast<int>(t + 1), refusals);
    }
    const std::string lines = refusals.str();
    result.illegalFaces = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    construction << lines;
    mesh.finishConstruction();
    result.outcome = mapMesh(mesh, plan, listener);
    // Filled beforehand, so a failed map, or a vertex missing from mesh.vertices, leaves NaN.
    result.uv.assign(cut.vertexPoint.size(),
                     {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()});
    if (result.outcome.mapped()) {
        for (const Vertex* v : mesh.vertices) result.uv[static_cast<std::size_t>(v->id - 1)] = v->uv;
    }
    return result;
}

}  // namespace diskmap
