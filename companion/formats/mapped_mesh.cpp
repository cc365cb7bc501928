#include "companion/formats/mapped_mesh.h"

#include <vector>

#include "companion/formats/read_input.h"
#include "companion/support/tool_error.h"
#include "mesh/face_ring.h"
#include "meshio/attributes.h"

namespace diskmap::companion {
std::optional<MapRecord> readMappedMesh(Mesh& mesh, const std::string& path, std::ostream& output) {
    InputFile file;
    openInput(file, path);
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

void requireTriangles(const Mesh& mesh, const std::string& path) {
    for (const Face* f : mesh.faces) {
        if (cornerCount(f) != 3)
            throw ToolError(path + ": face " + std::to_string(f->id) +
                            " is not a triangle; import with --triangulate");
    }
}

}  // namespace diskmap::companion
