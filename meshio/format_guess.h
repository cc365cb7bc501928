// Telling from the first bytes of a file whether it is one of the common
// mesh formats that the companion reads rather than a mesh text file.
#pragma once

#include <string>
#include <string_view>

namespace diskmap {

// "OBJ", "OFF", "PLY" or "STL" when head (the first bytes of a file's
// content) begins as such a file does: "ply" on the first line; an OFF
// keyword ("OFF", "COFF", "NOFF", "STOFF", "4OFF", "nOFF" and the like,
// optionally followed by "BINARY") as the first word that is not in a "#"
// comment; "solid" as the first word; or an OBJ keyword (v, vt, vn, f, o, g,
// s, usemtl, mtllib, ...) as the first word of the first line that is
// neither empty nor a comment. Empty otherwise.
std::string guessMeshFormat(std::string_view head);

// For a file without any Vertex or Face line: "no Vertex or Face line; it
// looks like an OBJ file: map it with diskmap-tools map, or convert it with
// diskmap-tools import" (naming the format guessMeshFormat gives), or empty
// when head does not look like any of them.
std::string foreignFormatProblem(std::string_view head);

}  // namespace diskmap
