// The mesh files of the API: every format the command line reads, in, and
// mesh text or OBJ, by the output's name, out.
#pragma once

#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "meshio/output_file.h"

namespace diskmap::api {

// Reads the file at path into the empty mesh through one open, plain or
// gzip-compressed: a file whose extension (or, for another name, whose first
// bytes) says OBJ, OFF, PLY or STL as diskmap-tools map reads it, at the
// file's precision, points that no face uses left out, vertex ids 1 to n in
// file order; any other file as diskmap reads mesh text. Appends the
// reader's skipped lines and the "Illegal Face Construction" lines to
// warnings. Throws FileError naming the file: it cannot be opened (with the
// system's error number), a read fails, the gzip data is invalid, the
// format's reader refuses it (PLY and STL without CGAL among them), or it
// holds no Vertex or Face line but looks like another format.
void readMeshInput(Mesh& mesh, const std::string& path, std::vector<std::string>& warnings);

// Throws std::invalid_argument when the name of path asks for a format that
// writeMeshOutput does not write: .off, .ply and .stl, with or without .gz.
void checkOutputName(const std::string& path);

// Writes the mesh and every vertex's Vertex::uv to path: an OBJ file as
// diskmap-tools map writes one (a "vt" per vertex, corners in the mesh
// writer's order) when its extension is .obj, otherwise mesh text as diskmap
// writes it; gzip-compressed when the name ends in .gz. The file is replaced
// only once complete (meshio/output_file.h). Throws FileError with the
// system's error number when it cannot be written.
void writeMeshOutput(Mesh& mesh, const std::string& path);

// Whether writeMeshOutput writes an OBJ file to path (its extension is .obj,
// with or without .gz).
bool isObjOutput(const std::string& path);

// Writes text to path, gzip-compressed when the name ends in .gz, as
// writeMeshOutput writes its text, and throws as it does.
void writeOutputText(const std::string& path, std::string text);

// writeOutputText for a text made in parts, each written as it comes
// (writeAndCommit, meshio/output_file.h; a name ending in .gz gathers them
// to compress them), so the text is never held whole. An
// exception of produce leaves path as it was and passes through.
void writeOutputParts(const std::string& path, const OutputParts& produce);

}  // namespace diskmap::api
