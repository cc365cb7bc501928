/*
 * Reads mesh files of several formats into a Mesh and writes a Mesh out, turning failures of the
 * layers below into FileError. Reading opens the input once, then takes either the polygon soup
 * route of the companion readers or the mesh text reader. Writing makes the whole text in memory
 * and passes it to writeOutputText, while writeOutputParts takes its text piece by piece. Both end
 * in a commit of the OutputFile.
 */
#include "api/mesh_files.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "api/text_lines.h"
#include "companion/formats/export_obj.h"
#include "companion/formats/import_formats.h"
#include "companion/formats/soup_mesh.h"
#include "companion/support/tool_error.h"
#include "diskmap/diskmap.h"
#include "meshio/gzip_compress.h"
#include "meshio/input_file.h"
#include "meshio/output_file.h"
#include "meshio/reader.h"
#include "meshio/text.h"
#include "meshio/writer.h"

namespace diskmap::api {
namespace {

void appendLines(std::vector<std::string>& lines, const std::string& text) {
    const std::vector<std::string> more = splitLines(text);
    lines.insert(lines.end(), more.begin(), more.end());
}

// The error of a failed PathResult: its lines joined into one, the last one
// the reason when the first names the path alone.
FileError pathError(const PathResult& result, const std::string& path) {
    const std::vector<std::string> lines = splitLines(result.message);
    std::string message;
    for (const std::string& line : lines) message += (message.empty() ? "" : ": ") + line;
    std::string reason = lines.size() > 1 ? lines.back() : std::string();
    const std::string named = printableName(path) + ": ";
    // A single line such as "in.m: why" gives "why" as the reason; one without that prefix leaves
    // the reason empty.
    if (reason.empty() && message.starts_with(named)) reason = message.substr(named.size());
    return FileError(message, path, result.errorNumber, reason);
}

// A format reader's refusal, "<path>: <why>".
FileError contentError(const std::string& message, const std::string& path) {
    // A message that does not begin with the path becomes the reason whole. The error number is 0,
    // as no system call is blamed.
    const std::string named = path + ": ";
    return FileError(message, path, 0, message.starts_with(named) ? message.substr(named.size()) : message);
}

void openOutput(OutputFile& file, const std::string& path) {
    if (file.open(path.c_str())) return;
    // Copied into a string at once, because a later strerror call may overwrite the text it
    // returned.
    const std::string reason = std::strerror(file.errorNumber());
    throw FileError("Error is opening file " + printableName(path) + ": " + reason, path, file.errorNumber(),
                    reason);
}

FileError writeFailure(const OutputFile& file, const std::string& path) {
    return FileError(file.error(), path, file.errorNumber(), std::strerror(file.errorNumber()));
}

}  // namespace

void readMeshInput(Mesh& mesh, const std::string& path, std::vector<std::string>& warnings) {
    InputFile file;
    if (const PathResult opened = openMeshFile(file, path.c_str()); !opened) throw pathError(opened, path);
    std::ostringstream construction;
    // An empty format means that neither name nor first bytes point to an import format, and the
    // mesh text reader below takes the file.
    if (const std::string format = companion::importFormat(path, file.head()); !format.empty()) {
        try {
            companion::PolygonSoup soup = companion::readPolygonSoup(file, path, format);
            companion::dropUnusedPoints(soup);
            companion::buildMesh(mesh, soup, path, construction);
        } catch (const companion::ToolError& error) {
            throw contentError(error.what(), path);
        }
        // Reached only when the mesh was built, so a refused file adds nothing to warnings.
        appendLines(warnings, construction.str());
        return;
    }
    std::ostringstream messages;
    const PathResult read = readMesh(mesh, file, path.c_str(), messages, construction);
    if (!read) {
        // A read error's own line names the line it cut.
        const std::vector<std::string> lines = splitLines(messages.str());
        // A read error without any message line falls through to pathError.
        if (read.errorNumber == EIO && !lines.empty())
            throw FileError(lines.back(), path, EIO, std::strerror(EIO));
        throw pathError(read, path);
    }
    appendLines(warnings, construction.str());
    appendLines(warnings, messages.str());
}

void checkOutputName(const std::string& path) {
    // OBJ counts as an import format too, so it is let through by name. A name of no import format
    // passes and gets mesh text.
    if (companion::isImportFormat(path) && companion::lowerExtension(path) != "obj")
        throw std::invalid_argument(path +
                                    ": the library writes mesh files (.m) and OBJ files (.obj) only, not ." +
                                    companion::lowerExtension(path));
}

void writeMeshOutput(Mesh& mesh, const std::string& path) {
    // Comes before any text is made, so a refused name costs no work and leaves the path
    // untouched.
    checkOutputName(path);
    std::string text;
    if (isObjOutput(path)) {
        companion::ObjOptions asMapWritesIt;
        asMapWritesIt.writerCornerOrder = true;
        text = companion::objText(mesh, asMapWritesIt);
    } else {
        std::ostringstream out;
        writeMesh(mesh, out);
        // Calling str on the moved stream takes its buffer over instead of copying the whole mesh
        // text.
        text = std::move(out).str();
    }
    writeOutputText(path, std::move(text));
}

bool isObjOutput(const std::string& path) { return companion::lowerExtension(path) == "obj"; }

void writeOutputText(const std::string& path, std::string text) {
    if (hasGzipSuffix(path)) text = gzipCompressed(text);
    OutputFile file;
    openOutput(file, path);
    // A failed write skips the commit, and either failure is reported from the state the file
    // object keeps.
    if (!file.write(text) || !file.commit()) throw writeFailure(file, path);
}

void writeOutputParts(const std::string& path, const OutputParts& produce) {
    OutputFile file;
    openOutput(file, path);
    if (!writeAndCommit(file, produce, hasGzipSuffix(path))) throw writeFailure(file, path);
}

}  // namespace diskmap::api
