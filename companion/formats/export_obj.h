// A mapped mesh written as a Wavefront OBJ (with its material file) that
// viewers show with the map as texture coordinates.
#pragma once

#include <span>
#include <string>
#include <utility>

#include "mesh/mesh.h"
#include "meshio/number_format.h"
#include "meshio/pending_text.h"

namespace diskmap::companion {

struct ObjOptions {
    bool flat = false;         // positions (u, v, 0) instead of the 3D points
    std::string materialFile;  // when not empty: "mtllib" of this file and "usemtl checker"
    // Corners in the order the mesh writer puts them (from the target of
    // Face::halfedge on), so that the OBJ is what export of the written mesh
    // file gives; otherwise from the first listed corner on.
    bool writerCornerOrder = false;
    // The significant digits of the numbers of the "v" and the "vt" lines,
    // as appendWithDigits takes them (meshio/number_format.h).
    int pointDigits = kShortestDigits;
    int uvDigits = kShortestDigits;
};

// One "v" and one "vt" (Vertex::uv) per vertex in Mesh::vertices order, then
// one "f v/vt ..." per face, corners as ObjOptions says. Every number with
// the digits ObjOptions gives: by default in the shortest form that reads
// back to the same double (std::to_chars).
std::string objText(const Mesh& mesh, const ObjOptions& options);

// objText with one "vt" per vertex and then one per corner of seams, in
// order: a corner listed there (the halfedge whose target is the corner)
// takes its own uv in its "f" entry, the others their vertex's.
std::string objText(const Mesh& mesh, const ObjOptions& options,
                    std::span<const std::pair<Halfedge*, Vector2>> seams);

// What objText(mesh, options) gives, but for the block of "vt" lines: one
// hole where it goes, whose fill is appendTextureLines of the uv of
// Mesh::vertices in order. Needs options.flat false (the "v" lines of a flat
// OBJ hold the uv). Reads nothing of Vertex::uv; holeSize is enough for the
// vt lines of every vertex.
PendingText prepareObjText(const Mesh& mesh, const ObjOptions& options);

// Appends one "vt u v" line per element of uvs, in order, numbers as objText
// writes them with uvDigits: the fill of prepareObjText's hole.
void appendTextureLines(std::string& out, std::span<const Vector2> uvs, int uvDigits = kShortestDigits);

// Appends prepareObjText's text to out with the vt lines of uv (one per
// vertex in Mesh::vertices order) in its hole, with the uvDigits it was
// prepared with: objText's bytes for those uv.
void appendFilledObjText(std::string& out, const PendingText& pending, std::span<const Vector2> uv,
                         int uvDigits = kShortestDigits);

// What appendFilledObjText appends at the hole: the vt lines of uv, for
// appendFilledPart (meshio/pending_text.h). uv must outlive it.
HoleFill objTextUvFill(std::span<const Vector2> uv, int uvDigits = kShortestDigits);

// A material file defining "checker", textured with textureFile.
std::string checkerMaterialText(const std::string& textureFile);

// The files that export --texture makes beside the OBJ file at objPath:
// objPath without its extension, then ".mtl" and "-checker.png".
struct TextureFiles {
    std::string materialPath;
    std::string picturePath;
    std::string materialName;  // the material file's name, as the OBJ's mtllib gives it
    std::string pictureName;   // the picture's name, as the material's map_Kd gives it
};

// The texture files of the OBJ file at objPath. Throws ToolError when the
// OBJ goes to no file that others can be made beside: a descriptor
// (/dev/stdout, /proc/PID/fd/N, or a link to one), a device, a named pipe
// or a socket, whose names would put the texture files in /dev, /proc or
// wherever the link lies. Other refusals of the path are left to the writing.
TextureFiles textureFilesBeside(const std::string& objPath);

}  // namespace diskmap::companion
