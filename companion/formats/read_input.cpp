/*
 * Opens an input and then reads mesh text from the same InputFile, turning failures into
 * ToolErrors that begin with the path.
 */
#include "companion/formats/read_input.h"

#include <cerrno>
#include <iostream>

#include "companion/support/tool_error.h"
#include "meshio/format_guess.h"
#include "meshio/reader.h"
#include "meshio/text.h"

namespace diskmap::companion {

void openInput(InputFile& file, const std::string& path) {
    if (file.open(path.c_str())) return;
    // errno must still hold the reason of the failed open, so no other call may come between.
    if (errno == EISDIR) throw ToolError(path + ": is a folder, not a mesh file");
    throw ToolError(path + ": cannot open: " + file.error());
}

void reportInputWarning(const InputFile& file, const std::string& path) {
    if (!file.warning().empty()) std::cerr << printableName(path) << ": " << file.warning() << '\n';
}

void readMeshText(Mesh& mesh, InputFile& file, const std::string& path, std::ostream& output) {
    const bool whole = readMesh(mesh, file.stream(), printableName(path), std::cerr, output);
    // The warning is printed before the checks below, since a throw from them would lose it.
    reportInputWarning(file, path);
    if (!file.error().empty()) throw ToolError(path + ": " + file.error() + "; nothing written");
    if (!whole) throw ToolError(path + ": read error; nothing written");
    // An empty mesh is an error only when the head of the file looks like another format.
    if (!mesh.faces.empty() || !mesh.vertices.empty()) return;
    const std::string problem = foreignFormatProblem(file.head());
    if (!problem.empty()) throw ToolError(path + ": " + problem);
}

}  // namespace diskmap::companion
