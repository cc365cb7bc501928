// The output file of a map, formatted from the mesh while it is there but for
// its uv, and filled in once the uv are known: what diskmap-tools map and
// the library's mapFile write, the mesh destroyed in between.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "companion/formats/map_record.h"
#include "mesh/mesh.h"
#include "meshio/number_format.h"
#include "meshio/pending_text.h"

namespace diskmap::companion {

// What the output is and how its numbers are written: a mesh file as
// diskmap writes it, or an OBJ file as export writes it (corners in the mesh
// writer's order); the uv with digits (as appendWithDigits takes them,
// meshio/number_format.h), and so are coordinates read as doubles.
// Coordinates read from a mesh file, at single precision, are written as
// without digits: six digits in a mesh file, every digit of their double in
// an OBJ.
struct MapOutputForm {
    bool obj = false;
    int digits = kShortestDigits;
    bool doubles = false;
};

// The output for the mesh as it is, but for its uv (meshio/pending_text.h):
// prepareMeshText's or prepareObjText's text, one hole per vertex in a mesh
// file, one for the block of "vt" lines in an OBJ. The mesh is not changed.
PendingText prepareMapOutput(const Mesh& mesh, const MapOutputForm& form);

// Appends the prepared output to out with uv, one per vertex in
// Mesh::vertices order, written as form says: the bytes of the mesh writer
// (or of objText) once those are the vertices' uv.
void appendFilledMapOutput(std::string& out, const PendingText& pending, const MapOutputForm& form,
                           std::span<const Vector2> uv);

// The threads writeFilledMapOutput is given at most.
inline constexpr int kMapOutputThreads = 4;

// Gives appendFilledMapOutput's bytes to write, in parts and in order,
// without ever holding them whole: the text up to the last hole by blocks
// of holes (a mesh file's vertex lines, a few megabytes each; an OBJ's,
// with its vt lines, in one), filled on up to threads threads at a time
// (at least one; a block whose thread cannot start is filled on the
// calling thread), then the text after the last hole as prepared. The
// blocks' memory is reserved before the first part is given, so that a
// fill never fails once writing began. write runs on the calling thread;
// an exception it throws ends the writing and passes through.
void writeFilledMapOutput(const PendingText& pending, const MapOutputForm& form, std::span<const Vector2> uv,
                          int threads, const std::function<void(std::string_view)>& write);

// The output file of map, given to write in parts: the record line of
// record (map_record.h), then writeFilledMapOutput's parts on up to
// kMapOutputThreads of the processors other work leaves idle.
void writeMapOutput(const MapRecord& record, const PendingText& pending, const MapOutputForm& form,
                    std::span<const Vector2> uv, const std::function<void(std::string_view)>& write);

}  // namespace diskmap::companion
