// Writing a mesh in the mesh text format (grammar in reader.h).
//
// Before writing, every vertex's attribute string is rewritten with its uv
// entry (updateUvAttribute). Then four blocks, one record a line, fields
// separated by single spaces, no leading or trailing space:
//   Vertex <id> <x> <y> <z> {<attributes>}    every vertex, in list order
//   Face <id> <vertex id>... [{<attributes>}] every face, in list order; the
//       corners from Face::halfedge along the ring, so a face read as a b c
//       is written c a b; braces only with a non-empty attribute string
//   Edge <id> <id> {<attributes>}             edges with a non-empty attribute
//       string, in list order: source, then target of the slot-0 halfedge,
//       so an interior edge comes lower id first
//   Corner <vertex id> <face id> {<attributes>}  corners with a non-empty
//       attribute string, face by face, each ring from Face::halfedge
// Coordinates are written as a default ostream writes a double (six
// significant digits, "%g" form); attribute strings exactly as stored.
#pragma once

#include <ostream>
#include <span>

#include "mesh/mesh.h"
#include "meshio/number_format.h"
#include "meshio/path_result.h"
#include "meshio/pending_text.h"

namespace diskmap {

// Updates the uv entries and writes the mesh to out, in large chunks. The
// caller checks out's state.
void writeMesh(Mesh& mesh, std::ostream& out);

// Updates the uv entries, then writes the mesh to the file at path by the
// rules of output_file.h: an existing regular file is replaced only once the
// whole mesh has been written and synced; a descriptor, device or named pipe
// is written in place. A path whose name ends in ".gz" gets the text
// gzip-compressed as it is written (gzip_compress.h). On a failure, no partial or temporary file is left,
// an existing target is unchanged, and the result's message is either
// "Error is opening file <path>" and a second line with the system's reason,
// when the path is refused or cannot be opened or created, or one line
// naming the path and the system's reason when a write, the close or the
// final rename fails.
[[nodiscard]] PathResult writeMesh(Mesh& mesh, const char* path);

// The significant digits of the numbers of a prepared mesh text, as
// appendWithDigits takes them (number_format.h); the defaults are
// writeMesh's.
struct MeshTextDigits {
    int coordinates = kGeneralDigits;
    int uv = kGeneralDigits;
};

// The text writeMesh(mesh, out) would write for the mesh as it is, in one
// string, without the numbers "u v" of each vertex's uv token: one hole per
// vertex, in Mesh::vertices order, between "uv=(" and ")}". The mesh is not
// changed: the attribute strings are formatted as updateUvAttribute would
// rewrite them, without storing that. appendFilled with
// appendUvNumbers(out, uv of vertex k, digits.uv) at hole k gives writeMesh's
// bytes for those uv when digits are the defaults; holeSize is
// uvNumbersMaxSize(digits.uv) (attributes.h). Coordinates are written with
// digits.coordinates.
PendingText prepareMeshText(const Mesh& mesh, const MeshTextDigits& digits = {});

// Appends prepareMeshText's text to out with uv[k] at hole k, written with
// the digits.uv it was prepared with: writeMesh's bytes, for the default
// digits, once the uv of vertex k are uv[k]. uv holds one entry per hole.
void appendFilledMeshText(std::string& out, const PendingText& pending, std::span<const Vector2> uv,
                          const MeshTextDigits& digits = {});

// What appendFilledMeshText appends at hole k: the numbers of uv[k] with
// digits.uv, for appendFilledPart (pending_text.h). uv must outlive it.
HoleFill meshTextUvFill(std::span<const Vector2> uv, const MeshTextDigits& digits = {});

}  // namespace diskmap
