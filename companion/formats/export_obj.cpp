/*
 * Builds the text of a Wavefront OBJ file from a mesh, with the material text and file names that
 * go with it. One routine writes the whole layout, and its callers differ in how they supply the
 * "vt" block: from Vertex::uv, with extra lines for seam corners, or as a recorded gap to be
 * filled later. Face lines refer to vertices by their place in Mesh::vertices, so uv given for the
 * gap must follow that order.
 */
#include "companion/formats/export_obj.h"

#include <cassert>
#include <unordered_map>

#include "companion/support/tool_error.h"
#include "mesh/face_ring.h"
#include "meshio/number_format.h"
#include "meshio/output_target.h"
#include "meshio/path_names.h"

namespace diskmap::companion {
namespace {

// The blank goes before each value, so no line ends in one; the hole size in prepareObjText counts
// on this shape.
void appendNumbers(std::string& out, const char* keyword, std::initializer_list<double> values, int digits) {
    out += keyword;
    for (double x : values) {
        out += ' ';
        appendWithDigits(out, x, digits);
    }
    out += '\n';
}

void appendTextureLine(std::string& out, const Vector2& uv, int digits) {
    appendNumbers(out, "vt", {uv.u, uv.v}, digits);
}

// The text of objText into out, its block of "vt" lines by
// appendTextureBlock(out) where it goes; a corner in cornerTexture takes
// that "vt" index, the others their vertex's.
template <class TextureBlock>
void appendObjText(std::string& out, const Mesh& mesh, const ObjOptions& options,
                   TextureBlock&& appendTextureBlock,
                   const std::unordered_map<const Halfedge*, int>& cornerTexture = {}) {
    out += "# uv map written by diskmap-tools export\n";
    if (!options.materialFile.empty()) out += "mtllib " + options.materialFile + "\n";
    // OBJ indices start at 1: the size is read before the insertion, so the first vertex gets 1
    // and the second 2.
    std::unordered_map<const Vertex*, int> index;
    index.reserve(mesh.vertices.size());
    for (const Vertex* v : mesh.vertices) {
        index.emplace(v, static_cast<int>(index.size()) + 1);
        if (options.flat)
            appendNumbers(out, "v", {v->uv.u, v->uv.v, 0.0}, options.uvDigits);
        else
            appendNumbers(out, "v", {v->point.x, v->point.y, v->point.z}, options.pointDigits);
    }
    appendTextureBlock(out);
    if (!options.materialFile.empty()) out += "usemtl checker\n";
    for (const Face* f : mesh.faces) {
        out += 'f';
        // A corner is the target of its halfedge, so starting from next begins the line one corner
        // after the target of Face::halfedge.
        for (const Halfedge* h : HalfedgeRing(options.writerCornerOrder ? f->halfedge : f->halfedge->next)) {
            const int i = index.at(h->vertex);
            out += ' ';
            appendInteger(out, i);
            out += '/';
            const auto own = cornerTexture.find(h);
            appendInteger(out, own == cornerTexture.end() ? i : own->second);
        }
        out += '\n';
    }
}

}  // namespace

std::string objText(const Mesh& mesh, const ObjOptions& options) {
    std::string out;
    appendObjText(out, mesh, options, [&mesh, &options](std::string& text) {
        for (const Vertex* v : mesh.vertices) appendTextureLine(text, v->uv, options.uvDigits);
    });
    return out;
}

std::string objText(const Mesh& mesh, const ObjOptions& options,
                    std::span<const std::pair<Halfedge*, Vector2>> seams) {
    std::unordered_map<const Halfedge*, int> cornerTexture;
    cornerTexture.reserve(seams.size());
    // Numbers go on after those of the vertices: with 5 vertices the first two seams get 6 and 7.
    // Each halfedge must be listed only once, since a repeat would add a "vt" line but no number
    // and shift the corners after it.
    for (const auto& seam : seams)
        cornerTexture.emplace(seam.first, static_cast<int>(mesh.vertices.size() + cornerTexture.size()) + 1);
    std::string out;
    appendObjText(
        out, mesh, options,
        [&](std::string& text) {
            for (const Vertex* v : mesh.vertices) appendTextureLine(text, v->uv, options.uvDigits);
            for (const auto& seam : seams) appendTextureLine(text, seam.second, options.uvDigits);
        },
        cornerTexture);
    return out;
}

PendingText prepareObjText(const Mesh& mesh, const ObjOptions& options) {
    assert(!options.flat);
    PendingText pending;
    // The - 1 drops the terminating zero that sizeof counts, leaving five fixed characters per
    // line besides two numbers of the greatest length.
    pending.holeSize = mesh.vertices.size() * (sizeof "vt  \n" - 1 + 2 * maxSizeWithDigits(options.uvDigits));
    // Only the offset of the gap is recorded. The face lines behind it can be written already, as
    // they hold indices and no uv.
    appendObjText(pending.text, mesh, options,
                  [&pending](std::string& text) { pending.holes.push_back(text.size()); });
    return pending;
}

void appendTextureLines(std::string& out, std::span<const Vector2> uvs, int uvDigits) {
    for (const Vector2& uv : uvs) appendTextureLine(out, uv, uvDigits);
}

std::string checkerMaterialText(const std::string& textureFile) {
    // The material name has to match the "usemtl checker" line of appendObjText.
    return "# checkerboard that shows the uv map\n"
           "newmtl checker\n"
           "Ka 1 1 1\n"
           "Kd 1 1 1\n"
           "Ks 0 0 0\n"
           "map_Kd " +
           textureFile + "\n";
}

TextureFiles textureFilesBeside(const std::string& objPath) {
    const OutputTarget target = resolveOutputTarget(objPath);
    if (target.errorNumber == 0 && target.way != OutputWay::replaced)
        throw ToolError(objPath +
                        ": --texture makes the material file and the picture beside the OBJ file, which "
                        "must then be a file, not a descriptor, device or pipe");
    const std::string base = withoutExtension(objPath);
    TextureFiles files;
    files.materialPath = base + ".mtl";
    files.picturePath = base + "-checker.png";
    // The names inside the files carry no directory: for out/cow.obj the mtllib line says cow.mtl,
    // not out/cow.mtl.
    files.materialName = fileNameOf(files.materialPath);
    files.pictureName = fileNameOf(files.picturePath);
    return files;
}

void appendFilledObjText(std::string& out, const PendingText& pending, std::span<const Vector2> uv,
                         int uvDigits) {
    appendFilled(out, pending, objTextUvFill(uv, uvDigits));
}

HoleFill objTextUvFill(std::span<const Vector2> uv, int uvDigits) {
    // Captures the span, not its elements. The hole's number is ignored because the single hole
    // takes all the lines.
    return [uv, uvDigits](std::string& text, std::size_t) { appendTextureLines(text, uv, uvDigits); };
}

}  // namespace diskmap::companion
