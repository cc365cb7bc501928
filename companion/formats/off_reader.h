// Reading an OFF file, ASCII or binary, into a polygon soup, from the input
// as it comes.
#pragma once

#include <string>

#include "companion/formats/polygon_soup.h"
#include "meshio/input_file.h"

namespace diskmap::companion {

// The vertices and faces of the OFF file content text. The header keyword is
// OFF with the optional prefixes ST, C, N, 4 and n (nOFF is followed by the
// dimension); "#" starts a comment in the ASCII form. After the counts line
// (vertices, faces, edges), each vertex is a line whose first numbers are
// its coordinates (x y z, or x y z w with 4, divided by w; other numbers on
// the line, normals, colours and texture coordinates, are skipped), and each
// face a line "n i1 ... in" of 0-based indices (a colour after them is
// skipped). With "BINARY" after the keyword, the rest of the file after the
// keyword line holds big-endian 32-bit integers and floats in the same
// order, each face followed by a count of colour components (little-endian
// files and faces without that count, as some tools write them, are told by
// the counts and the size); binary files
// with colours or texture coordinates per vertex are refused.
// The ASCII form is read line by line as it comes (text_lines.h: a line
// ends at a line feed, a carriage return or both, and a long comment is
// passed over as it streams by), and its counts reserve at most a million
// entries each; the binary form is read whole after its keyword line, and
// every count is checked against what the rest of it can hold before
// anything is reserved. Throws ToolError naming fileName (and the line, in
// the ASCII form) for a malformed or cut-short file and an index that is
// negative, too large to read or past the last vertex, and as TextLines
// does for a read that fails.
PolygonSoup readOff(InputFile& file, const std::string& fileName);

}  // namespace diskmap::companion
