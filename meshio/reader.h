// Reading a mesh text file into a Mesh.
//
// The file is a sequence of lines of any length; the last needs no end of
// line, and a line ends at its first NUL character. Every line is trimmed of
// spaces, tabs, carriage returns and line feeds, then split into fields at
// runs of spaces, carriage returns and line feeds (a tab separates nothing). The first field is the keyword,
// compared as a whole and case-sensitively; lines with any other keyword, and empty lines, are ignored
// silently:
//
//   Vertex <id> <x> <y> <z> [{attributes}]   a vertex at (x, y, z)
//   Face <id> <vertex id>... [{attribute}]   a face on those vertices, in order
//   Edge <vertex id> <vertex id> [{attributes}]   the attributes of the edge
//                                                 joining the two vertices
//   Corner <vertex id> <face id> [{attributes}]   the attributes of the face's
//                                                 corner at the vertex
//
// Ids are decimal 32-bit integers and coordinates decimal numbers, read at
// single precision and widened to double; a field is read as far as its
// number goes ("12abc" is 12; see number_parse.h). For Vertex, Edge and
// Corner lines the attribute field is the rest of the line after the last
// number, up to the first tab, carriage return or line feed, and the
// attribute string the text strictly between its first "{" and its first
// "}" (everything after the "{" when the "}" comes first); without both
// braces nothing is stored. For a Face line the attribute is the first field
// after the id that begins with "{": it ends the vertex ids, and it is stored
// with every "{" and "}" at either end removed, so it ends at its first
// space.
//
// Lines are applied in file order and ids are resolved when read: through
// the first vertex or face created with the id, the edge that a face has
// created between two vertices, and the face's first corner at a vertex.
// Duplicate ids are not reported.
//
// A line that cannot be applied is skipped whole, with one line on messages:
//   <file name>:<line number>: <line kind and ids so far>: <problem>; line skipped
// for a missing field, a field that does not begin with a number, a number
// out of the range of its type, a Face line without any vertex id, a Face
// naming a vertex that no earlier Vertex line defined, an Edge naming an
// unknown vertex or two vertices that no face joins, a Corner naming an
// unknown vertex or face or a vertex that is not a corner of that face.
// Reading goes on with the next line.
#pragma once

#include <iostream>
#include <istream>
#include <string>

#include "mesh/mesh.h"
#include "meshio/input_file.h"
#include "meshio/path_result.h"

namespace diskmap {

// Reads every line of in into mesh (normally empty), reporting skipped lines
// on messages under fileName; the "Illegal Face Construction" lines of
// Mesh::createFace go to output. The text is taken in large blocks, and the
// lines are taken apart (line_records.h) a batch ahead of the mesh: on a
// second thread when the text is longer than one batch, on the calling
// thread when it is not or no thread can be started; in is read only by
// that thread until the call returns. The mesh, the messages and output are
// the same either way: every line is applied on the calling thread, in file
// order. Then finishes the mesh (Mesh::finishConstruction) and sets the
// sharp flag of every edge from its attributes (readSharpAttribute).
// Returns true when in was read to its end. A read error ends reading early
// with one line on messages, "<file name>:<line number>: read error; this
// line and the rest of the file are not read", and false: the mesh holds the
// lines before the one the error cut, and is not to be mapped or written. An
// exception a read throws (in with exceptions set) propagates once the lines
// before it are applied, the mesh left unfinished; so does the Interruption
// that the calling thread's check (mesh/interruption.h) asks for before a
// batch is applied.
[[nodiscard]] bool readMesh(Mesh& mesh, std::istream& in, const std::string& fileName,
                            std::ostream& messages = std::cerr, std::ostream& output = std::cout);

// Opens the file at path once and reads it as above, decompressing it when
// it is gzip-compressed (input_file.h). When the file cannot be opened for
// reading (or is a folder), mesh is left untouched and the result's message
// is "Error in opening file <path>" and a second line with the system's
// reason. A failed read or invalid gzip data gives "<path>: <reason>" (after
// the read error line on messages): the run stops there. Bytes after the
// gzip data that are not zeros add the line "<path>: trailing garbage after
// the gzip data ignored" on messages. A file without any
// Vertex or Face line whose first bytes look like an OBJ, OFF, PLY or STL
// file (format_guess.h) gives one line saying so and naming diskmap-tools.
[[nodiscard]] PathResult readMesh(Mesh& mesh, const char* path, std::ostream& messages = std::cerr,
                                  std::ostream& output = std::cout);

// The first step of the above: opens path into file, with the result above
// when it cannot be opened.
[[nodiscard]] PathResult openMeshFile(InputFile& file, const char* path);

// The rest: reads the file that openMeshFile opened from path (a caller may
// look at its head first), with the results above of a failed read.
[[nodiscard]] PathResult readMesh(Mesh& mesh, InputFile& file, const char* path,
                                  std::ostream& messages = std::cerr, std::ostream& output = std::cout);

}  // namespace diskmap
