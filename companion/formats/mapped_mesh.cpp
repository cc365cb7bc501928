#include "companion/formats/mapped_mesh.h"

#include <sstream>
#include <vector>

#include "companion/support/tool_error.h"
#include "companion/formats/read_input.h"
#include "meshio/attributes.h"

namespace diskmap::companion {
namespace {

// The uv of an attribute string's "uv" entry; false when it has none or its
// value is not two numbers.
bool parseUv(const std::string& attributes, Vector2& uv) {
    if (attributes.find("uv") == std::string::npos) return false;
    const AttributeList list(attributes);
    for (const AttributeEntry& entry : list.entries) {
        if (entry.key != "uv") continue;
        std::istringstream in(entry.value.substr(1));  // past "("
        char close = 0;
        return static_cast<bool>(in >> uv.u >> uv.v >> close) && close == ')';
    }
    return false;
}

}  // namespace

void readMappedMesh(Mesh& mesh, const std::string& path) {
    InputFile file;
    openInput(file, path);
    readMeshText(mesh, file, path);
    if (mesh.faces.empty()) throw ToolError(path + ": no faces; is it a mesh file?");

    std::vector<int> missing;
    for (Vertex* v : mesh.vertices)
        if (!parseUv(v->attributes, v->uv)) missing.push_back(v->id);
    if (missing.empty()) return;
    std::string ids;
    for (std::size_t i = 0; i < missing.size() && i < 5; ++i) {
        if (i > 0) ids += ", ";
        ids += std::to_string(missing[i]);
    }
    if (missing.size() > 5) ids += ", ...";
    throw ToolError(path + ": " + std::to_string(missing.size()) + " of " +
                    std::to_string(mesh.vertices.size()) + " vertices have no uv=(u v) entry (vertex " +
                    ids + "); map the mesh with diskmap first");
}

void requireTriangles(const Mesh& mesh, const std::string& path) {
    for (const Face* f : mesh.faces) {
        int corners = 0;
        const Halfedge* h = f->halfedge;
        do {
            ++corners;
            h = h->next;
        } while (h != f->halfedge && corners <= 3);
        if (corners != 3)
            throw ToolError(path + ": face " + std::to_string(f->id) +
                            " is not a triangle; import with --triangulate");
    }
}

}  // namespace diskmap::companion
