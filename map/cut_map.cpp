#include "map/cut_map.h"

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "cut/disk_check.h"
#include "map/polygon_triangulation.h"
#include "mesh/face_ring.h"

namespace diskmap {

CutSoupMap mapCutSoup(std::span<const Vector3> points, std::span<const SoupTriangle> triangles,
                      std::span<const std::size_t> groups, const MapPlan& plan, MapListener& listener,
                      std::ostream& construction, const SoupIds& ids,
                      const std::function<void(Mesh&)>& mapped) {
    CutSoupMap result;
    result.cut = cutToDisks(points, triangles, groups);
    const DiskCut& cut = result.cut;
    if (cut.vertexPoint.size() > static_cast<std::size_t>(INT_MAX) ||
        triangles.size() > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("more vertices or triangles than ids can number (" + std::to_string(INT_MAX) +
                                ")");
    }
    // A point's first vertex takes its id, the other sides of a seam ids
    // after the largest, or the smallest free ones where those run out.
    std::vector<int> used(points.size());
    for (std::size_t p = 0; p < points.size(); ++p)
        used[p] = ids.points.empty() ? static_cast<int>(p + 1) : ids.points[p];
    std::sort(used.begin(), used.end());
    std::size_t copies = 0;  // vertices beside their point's first
    for (std::size_t v = 1; v < cut.vertexPoint.size(); ++v)
        copies += cut.vertexPoint[v] == cut.vertexPoint[v - 1];
    const bool roomAbove = used.empty() || used.back() <= INT_MAX - static_cast<long long>(copies);
    int candidate = roomAbove ? (used.empty() ? 0 : std::max(used.back(), 0)) : 0;
    std::size_t nextUsed = 0;
    const auto freeId = [&] {
        for (;;) {
            ++candidate;
            if (roomAbove) return candidate;
            while (nextUsed < used.size() && used[nextUsed] < candidate) ++nextUsed;
            if (nextUsed == used.size() || used[nextUsed] != candidate) return candidate;
        }
    };
    // A cut that left a part that is no disk would map to nonsense: refused.
    if (const std::string problem = diskProblem(cut); !problem.empty()) {
        result.outcome.status = MapOutcome::Status::refused;
        result.outcome.why = "the cut into disks failed (" + problem + "); please report this mesh";
        result.uv.assign(cut.vertexPoint.size(), {std::numeric_limits<double>::quiet_NaN(),
                                                  std::numeric_limits<double>::quiet_NaN()});
        return result;
    }
    // The mesh of the cut is the road's to destroy once it has what it needs,
    // so that it never shares memory with the factor; its uv come back in
    // vertex order, which is the cut's.
    auto mesh = std::make_unique<Mesh>();
    std::vector<Vertex*> vertices(cut.vertexPoint.size());
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        const std::size_t p = cut.vertexPoint[v];
        const bool first = v == 0 || cut.vertexPoint[v - 1] != p;
        const int id = !first ? freeId() : ids.points.empty() ? static_cast<int>(p + 1) : ids.points[p];
        vertices[v] = mesh->createVertex(id);
        vertices[v]->point = points[p];
    }
    std::vector<Vertex*> corners(3);
    std::ostringstream refusals;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (!cut.kept[t]) continue;
        for (std::size_t k = 0; k < 3; ++k) corners[k] = vertices[cut.corners[t][k]];
        mesh->createFace(corners, ids.triangles.empty() ? static_cast<int>(t + 1) : ids.triangles[t],
                         refusals);
    }
    vertices = {};
    const std::string lines = refusals.str();
    result.illegalFaces = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
    construction << lines;
    mesh->finishConstruction();
    if (mapped) {
        // The caller looks at the mesh with its uv: it stays for the whole road.
        result.outcome = mapMesh(*mesh, plan, listener);
        if (result.outcome.mapped()) {
            result.uv.reserve(cut.vertexPoint.size());
            for (const Vertex* v : mesh->vertices) result.uv.push_back(v->uv);
            mapped(*mesh);
        }
    } else {
        result.outcome = mapMeshReleasing(
            std::move(mesh), plan, [](const Mesh&) {}, listener);
        if (result.outcome.mapped()) result.uv = std::move(result.outcome.uv);
    }
    if (result.uv.size() != cut.vertexPoint.size())
        result.uv.assign(cut.vertexPoint.size(), {std::numeric_limits<double>::quiet_NaN(),
                                                  std::numeric_limits<double>::quiet_NaN()});
    result.outcome.uv = {};
    return result;
}

CutMeshMap mapCutMesh(Mesh& mesh, const MapPlan& plan, MapListener& listener, std::ostream& construction) {
    CutMeshMap result;
    std::unordered_map<const Vertex*, std::size_t> pointOf;
    pointOf.reserve(mesh.vertices.size());
    std::vector<Vector3> points;
    std::vector<int> pointIds;
    points.reserve(mesh.vertices.size());
    pointIds.reserve(mesh.vertices.size());
    for (const Vertex* v : mesh.vertices) {
        pointOf.emplace(v, points.size());
        points.push_back(v->point);
        pointIds.push_back(v->id);
    }
    std::vector<SoupTriangle> triangles;
    std::vector<std::size_t> groups;
    std::vector<int> triangleIds;
    std::vector<std::array<Halfedge*, 3>> cornerHalfedges;
    std::vector<Halfedge*> ring;
    std::vector<Vector3> positions;
    std::vector<const Vertex*> distinct;
    std::size_t f = 0;
    for (Face* face : mesh.faces) {
        ++f;
        ring.clear();
        positions.clear();
        for (Halfedge* h : HalfedgeRing(face->halfedge->next)) {
            ring.push_back(h);
            positions.push_back(h->vertex->point);
        }
        if (ring.size() < 3) continue;
        // A face through one vertex twice folds onto itself: it is left out.
        distinct.clear();
        for (const Halfedge* h : ring) distinct.push_back(h->vertex);
        std::sort(distinct.begin(), distinct.end());
        if (std::adjacent_find(distinct.begin(), distinct.end()) != distinct.end()) continue;
        if (ring.size() > 3) ++result.polygons;
        for (const std::array<std::size_t, 3>& t : triangulatePolygon(positions)) {
            const SoupTriangle triangle = {pointOf.at(ring[t[0]]->vertex), pointOf.at(ring[t[1]]->vertex),
                                           pointOf.at(ring[t[2]]->vertex)};
            if (triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[2] == triangle[0])
                continue;
            triangles.push_back(triangle);
            groups.push_back(f);
            triangleIds.push_back(face->id);
            cornerHalfedges.push_back({ring[t[0]], ring[t[1]], ring[t[2]]});
        }
    }
    result.soup =
        mapCutSoup(points, triangles, groups, plan, listener, construction, {pointIds, triangleIds});
    if (!result.soup.outcome.mapped()) return result;

    // Each corner's uv is its cut vertex's; a vertex takes its first corner's.
    const DiskCut& cut = result.soup.cut;
    std::size_t p = 0;
    for (Vertex* v : mesh.vertices) {
        const std::size_t first = cut.pointVertex[p++];
        if (first != kNoVertex) v->uv = result.soup.uv[first];
    }
    std::vector<std::pair<Halfedge*, Vector2>> corners;
    corners.reserve(3 * triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t vertex = cut.corners[t][k];
            if (vertex != kNoVertex) corners.emplace_back(cornerHalfedges[t][k], result.soup.uv[vertex]);
        }
    }
    // A corner of a polygon lies in several of its triangles, all at one
    // vertex of the cut: it is listed once.
    std::unordered_set<const Halfedge*> listed;
    for (const auto& [h, uv] : corners) {
        const Vector2& own = h->vertex->uv;
        if ((uv.u == own.u && uv.v == own.v) || !listed.insert(h).second) continue;
        result.seamCorners.emplace_back(h, uv);
    }
    return result;
}

}  // namespace diskmap
