// Loading a mesh file whose vertices carry a uv map, for the subcommands that
// show or measure the map.
#pragma once

#include <iostream>
#include <optional>
#include <string>

#include "companion/formats/map_record.h"
#include "mesh/mesh.h"
#include "param/quality/corner_uv.h"

namespace diskmap::companion {

// Reads the mesh file at path (plain or gzip-compressed, read_input.h) into
// the empty mesh and sets every Vertex::uv from the "uv=(u v)" entry of its
// attribute string, and gives corners, which must be empty, the uv of every
// corner whose attribute string (a Corner line) has a uv entry different
// from its vertex's: the other sides of a seam. An OBJ file (by its
// extension or its first bytes, as map and export write it) is read as map
// reads one, at full precision, its texture coordinates the uv
// (obj_reader.h): where a vertex has several, the vertex takes that of its
// first corner in face order and every corner with another gets it in
// corners; one whose corners do not each name a texture coordinate has no
// uv map. The reader's own messages go to standard error, its
// "Illegal Face Construction" lines to output. Throws ToolError when the
// file cannot be opened or read, has no faces, or has vertices without a uv
// entry (naming the first ids and the count), or one whose uv entry is not
// two finite numbers (naming it and its vertex), or a corner's (naming its
// vertex and face); and for an OBJ without a uv map, or a file in another
// format of import. Returns the record of map among the file's first
// comment lines (map_record.h), found in the one read of the file.
std::optional<MapRecord> readMappedMesh(Mesh& mesh, CornerUvs& corners, const std::string& path,
                                        std::ostream& output = std::cout);

// A triangle mesh to measure or draw and the uv of its corners.
struct MappedTriangles {
    Mesh& mesh;
    const CornerUvs& uvs;
};

// The mesh to measure or draw: mesh itself, with uvs, when every face is a
// triangle; otherwise cut, which must be empty, filled with mesh's faces cut
// as map cuts them for its solve (triangulateMesh in
// map/polygon_triangulation.h), every vertex with its uv, and cutUvs, which
// must be empty, with the uv of uvs at each triangle's corners that have one
// of their own.
MappedTriangles trianglesOf(Mesh& mesh, const CornerUvs& uvs, Mesh& cut, CornerUvs& cutUvs);

}  // namespace diskmap::companion
