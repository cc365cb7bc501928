#include "companion/formats/mapped_mesh.h"

#include <sstream>
#include <vector>

#include "companion/formats/import_formats.h"
#include "companion/formats/read_input.h"
#include "companion/formats/soup_mesh.h"
#include "companion/support/tool_error.h"
#include "map/polygon_triangulation.h"
#include "meshio/attributes.h"

namespace diskmap::companion {
std::optional<MapRecord> readMappedMesh(Mesh& mesh, const std::string& path, std::ostream& output) {
    InputFile file;
    openInput(file, path);
    const std::string format = importFormat(path, file.head());
    if (format == "obj") {
        PolygonSoup soup = readPolygonSoup(file, path, format);
        if (soup.uvs.empty())
            throw ToolError(
                path +
                ": no uv map of one texture coordinate (vt) per vertex: a face corner names none, or "
                "the corners of one vertex name different ones (as at the seams of map --cut)");
        dropUnusedPoints(soup);
        buildMesh(mesh, soup, path, output);
        auto uv = soup.uvs.begin();
        for (Vertex* v : mesh.vertices) v->uv = *uv++;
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
    if (missing.empty()) return readMapRecord(file.head());
    // An entry that is there but unreadable (such as "nan") is named, not counted as missing.
    for (const int id : missing) {
        const AttributeList list(mesh.vertexById.at(id)->attributes);
        for (const AttributeEntry& entry : list.entries) {
            if (entry.key != "uv") continue;
            if (entry.value.empty()) break;  // a bare key: no entry
            const std::string value =
                entry.value.size() <= 40 ? entry.value : entry.value.substr(0, 40) + "...";
            throw ToolError(path + ": vertex " + std::to_string(id) + ": uv=" + value +
                            " is not two finite numbers; map the mesh with diskmap again");
        }
    }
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

Mesh& trianglesOf(Mesh& mesh, Mesh& cut) {
    if (polygonCount(mesh) == 0) return mesh;
    // A diagonal on an edge of two faces makes a third; the measures take
    // the faces as they come, as they take those of the file.
    std::ostringstream illegal;
    triangulateMesh(mesh, cut, illegal);
    auto from = mesh.vertices.begin();
    for (Vertex* v : cut.vertices) v->uv = (*from++)->uv;
    return cut;
}

}  // namespace diskmap::companion
