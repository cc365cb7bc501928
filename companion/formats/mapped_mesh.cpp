#include "companion/formats/mapped_mesh.h"

#include <sstream>
#include <vector>

#include "companion/formats/import_formats.h"
#include "companion/formats/read_input.h"
#include "companion/formats/soup_mesh.h"
#include "companion/support/tool_error.h"
#include "map/polygon_triangulation.h"
#include "mesh/face_ring.h"
#include "meshio/attributes.h"

namespace diskmap::companion {
namespace {

// The first 40 characters of an attribute value, for a message.
std::string shortValue(const std::string& value) {
    return value.size() <= 40 ? value : value.substr(0, 40) + "...";
}

// The uv entry of an attribute string that is there but not two finite
// numbers, or none: a bare key or no entry.
std::optional<std::string> unreadableUv(const std::string& attributes) {
    const AttributeList list(attributes);
    for (const AttributeEntry& entry : list.entries) {
        if (entry.key != "uv") continue;
        if (entry.value.empty()) return std::nullopt;  // a bare key: no entry
        return shortValue(entry.value);
    }
    return std::nullopt;
}

// The corners of an OBJ's faces whose texture coordinate is not their
// vertex's: the vertex takes its first corner's (in face order), the others
// keep their own.
void takeCornerUvs(Mesh& mesh, CornerUvs& corners, const PolygonSoup& soup) {
    std::vector<bool> taken(soup.points.size(), false);
    for (std::size_t p = 0; p < soup.polygons.size(); ++p) {
        const auto face = mesh.faceById.find(static_cast<int>(p + 1));
        if (face == mesh.faceById.end()) continue;  // not made: a third face on an edge
        for (Halfedge* h : faceHalfedges(face->second)) {
            // The polygon's corner at h's target.
            const std::vector<std::size_t>& polygon = soup.polygons[p];
            for (std::size_t k = 0; k < polygon.size(); ++k) {
                Vertex* v = h->vertex;
                if (v->id != static_cast<int>(polygon[k] + 1)) continue;
                const Vector2& uv = soup.cornerUvs[p][k];
                if (!taken[polygon[k]]) {
                    taken[polygon[k]] = true;
                    v->uv = uv;
                } else if (!sameUv(uv, v->uv)) {
                    corners.set(h, uv);
                }
                break;
            }
        }
    }
}

}  // namespace

std::optional<MapRecord> readMappedMesh(Mesh& mesh, CornerUvs& corners, const std::string& path,
                                        std::ostream& output) {
    InputFile file;
    openInput(file, path);
    const std::string format = importFormat(path, file.head());
    if (format == "obj") {
        PolygonSoup soup = readPolygonSoup(file, path, format);
        if (soup.uvs.empty() && soup.cornerUvs.empty())
            throw ToolError(path +
                            ": no uv map: not every face corner names a texture coordinate (vt); map the "
                            "mesh with diskmap-tools map first");
        dropUnusedPoints(soup);
        buildMesh(mesh, soup, path, output);
        if (soup.uvs.empty()) {
            takeCornerUvs(mesh, corners, soup);
        } else {
            auto uv = soup.uvs.begin();
            for (Vertex* v : mesh.vertices) v->uv = *uv++;
        }
        return readMapRecord(file.head());
    }
    if (!format.empty())
        throw ToolError(path + ": a " + format +
                        " file holds no uv map; map it with diskmap-tools map first");
    readMeshText(mesh, file, path, output);
    if (mesh.faces.empty()) throw ToolError(path + ": no faces; is it a mesh file?");

    std::vector<int> missing;
    for (Vertex* v : mesh.vertices)
        if (!readUvAttribute(v->attributes, v->uv)) missing.push_back(v->id);
    if (missing.empty()) {
        for (Face* f : mesh.faces)
            for (Halfedge* h : faceHalfedges(f)) {
                if (h->attributes.empty()) continue;
                Vector2 uv;
                if (readUvAttribute(h->attributes, uv)) {
                    if (!sameUv(uv, h->vertex->uv)) corners.set(h, uv);
                } else if (const std::optional<std::string> value = unreadableUv(h->attributes)) {
                    throw ToolError(path + ": corner of vertex " + std::to_string(h->vertex->id) +
                                    " in face " + std::to_string(f->id) + ": uv=" + *value +
                                    " is not two finite numbers; map the mesh again");
                }
            }
        return readMapRecord(file.head());
    }
    // An entry that is there but unreadable (such as "nan") is named, not counted as missing.
    for (const int id : missing)
        if (const std::optional<std::string> value = unreadableUv(mesh.vertexById.at(id)->attributes))
            throw ToolError(path + ": vertex " + std::to_string(id) + ": uv=" + *value +
                            " is not two finite numbers; map the mesh with diskmap again");
    std::string ids;
    for (std::size_t i = 0; i < missing.size() && i < 5; ++i) {
        if (i > 0) ids += ", ";
        ids += std::to_string(missing[i]);
    }
    if (missing.size() > 5) ids += ", ...";
    throw ToolError(path + ": " + std::to_string(missing.size()) + " of " +
                    std::to_string(mesh.vertices.size()) + " vertices have no uv=(u v) entry (vertex " + ids +
                    "); map the mesh with diskmap first");
}

MappedTriangles trianglesOf(Mesh& mesh, const CornerUvs& uvs, Mesh& cut, CornerUvs& cutUvs) {
    if (polygonCount(mesh) == 0) return {mesh, uvs};
    // A diagonal on an edge of two faces makes a third; the measures take
    // the faces as they come, as they take those of the file.
    std::ostringstream illegal;
    triangulateMesh(mesh, cut, illegal);
    auto from = mesh.vertices.begin();
    for (Vertex* v : cut.vertices) v->uv = (*from++)->uv;
    if (uvs.empty()) return {cut, cutUvs};
    // Each triangle has its polygon's id, and its corners are the polygon's
    // at the same vertex ids.
    for (Face* t : cut.faces) {
        const Face* polygon = mesh.faceById.at(t->id);
        for (Halfedge* h : faceHalfedges(t))
            for (Halfedge* g : faceHalfedges(polygon))
                if (g->vertex->id == h->vertex->id) {
                    const Vector2& uv = uvs.at(g);
                    if (!sameUv(uv, g->vertex->uv)) cutUvs.set(h, uv);
                    break;
                }
    }
    return {cut, cutUvs};
}

}  // namespace diskmap::companion
