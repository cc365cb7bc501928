// Opening the input of a subcommand, plain or gzip-compressed, once.
#pragma once

#include <iostream>
#include <string>

#include "mesh/mesh.h"
#include "meshio/input_file.h"

namespace diskmap::companion {

// Opens path into file. Throws ToolError "PATH: cannot open: REASON", or
// "PATH: is a folder, not a mesh file".
void openInput(InputFile& file, const std::string& path);

// Writes the warning of the file read (InputFile::warning), if any, as one
// line "PATH: WARNING" on standard error.
void reportInputWarning(const InputFile& file, const std::string& path);

// Reads the mesh text of the opened file into the empty mesh as diskmap
// does, the reader's own messages on standard error and its "Illegal Face
// Construction" lines on output, and its warning as reportInputWarning
// does. Throws ToolError when a read fails or the gzip data is invalid, and
// when the file has no Vertex or Face line but looks like an OBJ, OFF, PLY
// or STL file (saying so).
void readMeshText(Mesh& mesh, InputFile& file, const std::string& path, std::ostream& output = std::cout);

}  // namespace diskmap::companion
