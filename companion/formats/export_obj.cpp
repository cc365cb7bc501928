#include "companion/formats/export_obj.h"

#include <charconv>
#include <unordered_map>

#include "mesh/face_ring.h"
#include "meshio/number_format.h"

namespace diskmap::companion {
namespace {

void appendNumbers(std::string& out, const char* keyword, std::initializer_list<double> values) {
    out += keyword;
    for (double x : values) {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, x).ptr;
        out += ' ';
        out.append(digits, end);
    }
    out += '\n';
}

}  // namespace

std::string objText(const Mesh& mesh, const ObjOptions& options) {
    std::string out = "# uv map written by diskmap-tools export\n";
    if (!options.materialFile.empty()) out += "mtllib " + options.materialFile + "\n";
    std::unordered_map<const Vertex*, int> index;
    index.reserve(mesh.vertices.size());
    for (const Vertex* v : mesh.vertices) {
        index.emplace(v, static_cast<int>(index.size()) + 1);
        if (options.flat)
            appendNumbers(out, "v", {v->uv.u, v->uv.v, 0.0});
        else
            appendNumbers(out, "v", {v->point.x, v->point.y, v->point.z});
    }
    for (const Vertex* v : mesh.vertices) appendNumbers(out, "vt", {v->uv.u, v->uv.v});
    if (!options.materialFile.empty()) out += "usemtl checker\n";
    for (const Face* f : mesh.faces) {
        out += 'f';
        for (const Halfedge* h : HalfedgeRing(options.writerCornerOrder ? f->halfedge : f->halfedge->next)) {
            const int i = index.at(h->vertex);
            out += ' ';
            appendInteger(out, i);
            out += '/';
            appendInteger(out, i);
        }
        out += '\n';
    }
    return out;
}

std::string checkerMaterialText(const std::string& textureFile) {
    return "# checkerboard that shows the uv map\n"
           "newmtl checker\n"
           "Ka 1 1 1\n"
           "Kd 1 1 1\n"
           "Ks 0 0 0\n"
           "map_Kd " +
           textureFile + "\n";
}

}  // namespace diskmap::companion
