// A mapped mesh written as a Wavefront OBJ (with its material file) that
// viewers show with the map as texture coordinates.
#pragma once

#include <string>

#include "mesh/mesh.h"

namespace diskmap::companion {

struct ObjOptions {
    bool flat = false;         // positions (u, v, 0) instead of the 3D points
    std::string materialFile;  // when not empty: "mtllib" of this file and "usemtl checker"
    // Corners in the order the mesh writer puts them (from the target of
    // Face::halfedge on), so that the OBJ is what export of the written mesh
    // file gives; otherwise from the first listed corner on.
    bool writerCornerOrder = false;
};

// One "v" and one "vt" (Vertex::uv) per vertex in Mesh::vertices order, then
// one "f v/vt ..." per face, corners as ObjOptions says. Every number in
// the shortest form that reads back to the same double (std::to_chars).
std::string objText(const Mesh& mesh, const ObjOptions& options);

// A material file defining "checker", textured with textureFile.
std::string checkerMaterialText(const std::string& textureFile);

}  // namespace diskmap::companion
