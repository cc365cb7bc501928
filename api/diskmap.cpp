// The public functions of the API: arrays and files in, the shared map run
// of map_mesh.h in the middle.
#include "diskmap/diskmap.h"

#include <cerrno>
#include <chrono>
#include <limits>
#include <sstream>

#include "api/map_mesh.h"
#include "api/mesh_arrays.h"
#include "api/text_lines.h"
#include "meshio/output_file.h"
#include "meshio/reader.h"
#include "meshio/text.h"
#include "meshio/writer.h"

namespace diskmap {
namespace {

using Clock = std::chrono::steady_clock;

void appendLines(std::vector<std::string>& lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

// The two streams keep the reader's messages apart from the lines of face construction. Warnings
// are appended only after a successful read; on failure the collected text goes into the FileError
// or is dropped with it.
void readFile(Mesh& mesh, const std::string& path, std::vector<std::string>& warnings) {
    std::ostringstream messages;
    std::ostringstream construction;
    const PathResult read = readMesh(mesh, path.c_str(), messages, construction);
    if (!read) {
        // A read error's own line names the line it cut; the other failures
        // are the result's lines, joined into one.
        const std::vector<std::string> lines = api::splitLines(messages.str());
        // A read error that left no message line falls through to the joined result below, so the
        // exception still carries what the result says.
        if (read.errorNumber == EIO && !lines.empty()) throw FileError(lines.back());
        std::string message;
        // A separator is added only once message holds text, so the lines "a" and "b" become "a:
        // b" with no leading colon.
        for (const std::string& line : api::splitLines(read.message))
            message += (message.empty() ? "" : ": ") + line;
        throw FileError(message);
    }
    // Construction lines go first, so their place in the warnings does not depend on when the
    // reader wrote them.
    appendLines(warnings, api::splitLines(construction.str()));
    appendLines(warnings, api::splitLines(messages.str()));
}

void writeFile(Mesh& mesh, const std::string& path) {
    // The whole mesh is turned into text before the output is opened, so an exception while
    // formatting leaves before the file is touched.
    std::ostringstream text;
    writeMesh(mesh, text);
    OutputFile file;
    if (!file.open(path.c_str())) throw FileError("Error is opening file " + path);
    // The short circuit skips commit after a failed write, and the same error() text serves both
    // failures.
    if (!file.write(text.view()) || !file.commit()) throw FileError(file.error());
}

}  // namespace

MapResult mapToDisk(std::span<const double> positions, std::span<const std::int64_t> triangles,
                    const MapOptions& options) {
    const Clock::time_point start = Clock::now();
    // mapMesh checks the options again; checking here makes bad options fail before the arrays are
    // walked and a mesh is built.
    api::checkOptions(options);
    api::checkArrays(positions, triangles);
    Mesh mesh;
    const std::vector<std::string> constructionLines = api::buildMesh(mesh, positions, triangles);
    MapResult result;
    result.report = api::mapMesh(mesh, options);
    MapReport& report = result.report;
    // Inserted at the front so that warnings read in the order of the run: construction first,
    // then the solver and the holes.
    report.warnings.insert(report.warnings.begin(), constructionLines.begin(), constructionLines.end());
    for (std::int64_t& id : report.boundaryLoop) --id;  // ids to rows

    const std::size_t n = positions.size() / 3;
    // Rows whose vertex is not in mesh.vertices are not visited by the loop below and keep this
    // NaN.
    result.uv.assign(2 * n, std::numeric_limits<double>::quiet_NaN());
    for (const Vertex* v : mesh.vertices) {
        // Inverts the numbering of buildMesh: id 5 is row 4, whose uv goes to entries 8 and 9.
        const std::size_t row = static_cast<std::size_t>(v->id - 1);
        result.uv[2 * row] = v->uv.u;
        result.uv[2 * row + 1] = v->uv.v;
    }
    report.unusedVertices = n - mesh.vertices.size();
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

MeshArrays readMeshFile(const std::string& path) {
    Mesh mesh;
    std::vector<std::string> warnings;
    readFile(mesh, path, warnings);
    // mapFile refuses such a mesh as diskmap does; arrays of nothing would pass unnoticed.
    if (mesh.vertices.empty() && mesh.faces.empty())
        throw FileError(printableName(path) + ": no Vertex or Face line; it is not a mesh text file");
    MeshArrays arrays = api::meshArrays(mesh, path);
    arrays.warnings = std::move(warnings);
    return arrays;
}

void writeMeshFile(const std::string& path, std::span<const double> positions,
                   std::span<const std::int64_t> triangles, std::span<const double> uv) {
    // Both checks must come before buildMesh, which indexes the arrays without testing them. An
    // empty uv passes checkUv only when there are no positions either.
    api::checkArrays(positions, triangles);
    api::checkUv(uv, positions.size() / 3);
    Mesh mesh;
    api::buildMesh(mesh, positions, triangles, uv);
    writeFile(mesh, path);
}

MapReport mapFile(const std::string& input, const std::string& output, const MapOptions& options) {
    const Clock::time_point start = Clock::now();
    api::checkOptions(options);
    Mesh mesh;
    std::vector<std::string> warnings;
    readFile(mesh, input, warnings);
    MapReport report;
    try {
        report = api::mapMesh(mesh, options);
    } catch (const MapError& error) {
        // Only the mapping is inside the try block, so a FileError from readFile keeps its own
        // text and does not get the input name a second time.
        throw MapError(input + ": " + error.what());
    }
    report.warnings.insert(report.warnings.begin(), warnings.begin(), warnings.end());
    // Reached only when the map succeeded; a refused mesh or a failed factorisation throws before
    // the output is opened. The time taken below includes this write.
    writeFile(mesh, output);
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return report;
}

}  // namespace diskmap
