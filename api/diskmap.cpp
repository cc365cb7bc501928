// The public functions of the API: arrays and files in, the shared map run
// of map_mesh.h in the middle.
#include "diskmap/diskmap.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <limits>
#include <memory>

#include "api/map_mesh.h"
#include "api/mesh_arrays.h"
#include "api/mesh_files.h"
#include "companion/formats/import_formats.h"
#include "companion/formats/map_output.h"
#include "mesh/threads.h"
#include "meshio/number_format.h"
#include "meshio/text.h"

namespace diskmap {
namespace {

using Clock = std::chrono::steady_clock;

// Kept apart from the path because readMeshFile needs it twice: at the end of what() and alone as
// reason().
constexpr const char* kNotMeshText = "no Vertex or Face line; it is not a mesh text file";

}  // namespace

void setOption(MapOptions& options, const std::string& name, const std::string& value) {
    api::setOption(options, name, value);
}

namespace {

// mapToDisk with MapOptions::cut: the soup of the arrays cut into disks and
// mapped; the uv of every vertex of the cut and each corner's row in them.
MapResult mapCutArrays(std::span<const double> positions, std::span<const std::int64_t> triangles,
                       const MapOptions& options, Clock::time_point start) {
    // mapToDisk has run checkArrays by now, so the sizes count as multiples of 3 and the indices
    // as rows of positions; the cast to size_t below would turn a negative index into a huge one.
    const std::size_t n = positions.size() / 3;
    std::vector<Vector3> points(n);
    for (std::size_t i = 0; i < n; ++i)
        points[i] = {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
    std::vector<SoupTriangle> soup(triangles.size() / 3);
    for (std::size_t j = 0; j < soup.size(); ++j) {
        for (std::size_t k = 0; k < 3; ++k) soup[j][k] = static_cast<std::size_t>(triangles[3 * j + k]);
        // The three pairs are all compared: a row such as 4 7 4 passes the first two tests and is
        // caught by the last.
        if (soup[j][0] == soup[j][1] || soup[j][1] == soup[j][2] || soup[j][2] == soup[j][0]) {
            throw std::invalid_argument("row " + std::to_string(j) +
                                        " of the triangles uses one vertex twice, which the cut cannot take");
        }
    }
    CutSoupMap map;
    std::vector<std::string> construction;
    MapResult result;
    result.report = api::mapCutSoup(points, soup, options, map, construction);
    MapReport& report = result.report;
    // The construction's lines go in front, so that the warnings read in the order of the run.
    report.warnings.insert(report.warnings.begin(), construction.begin(), construction.end());

    const DiskCut& cut = map.cut;
    // Flat pairs: the cut's vertex r has its u at 2r and its v at 2r + 1, the layout that the rows
    // in triangleUvRows count in.
    result.uvRows.reserve(2 * map.uv.size());
    for (const Vector2& uv : map.uv) result.uvRows.insert(result.uvRows.end(), {uv.u, uv.v});
    result.triangleUvRows.reserve(triangles.size());
    for (const SoupTriangle& corners : cut.corners)
        for (const std::size_t vertex : corners)
            result.triangleUvRows.push_back(vertex == kNoVertex ? -1 : static_cast<std::int64_t>(vertex));
    // Filled with NaN first, so that a row skipped below cannot be taken for a vertex placed at
    // (0, 0).
    result.uv.assign(2 * n, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t row = 0; row < n; ++row) {
        // One vertex of the cut stands for the input row, even when a seam gave the point several.
        // If row 5 has pointVertex 9, uv[10] and uv[11] take the values of map.uv[9].
        const std::size_t first = cut.pointVertex[row];
        if (first == kNoVertex) {
            ++report.unusedVertices;
            continue;
        }
        result.uv[2 * row] = map.uv[first].u;
        result.uv[2 * row + 1] = map.uv[first].v;
    }
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

}  // namespace

MapResult mapToDisk(std::span<const double> positions, std::span<const std::int64_t> triangles,
                    const MapOptions& options) {
    // Taken before the checks, so that seconds covers them and the copying of the arrays as well
    // as the map.
    const Clock::time_point start = Clock::now();
    api::checkOptions(options);
    api::checkArrays(positions, triangles);
    // Fixed vertices are rows here, so the row count is the exclusive end: 12 position values make
    // 4 rows, and 0 to 3 are accepted.
    api::checkGiven(options, static_cast<std::int64_t>(positions.size() / 3));
    // The cut works on the arrays themselves, so this leaves before a Mesh is built from them.
    if (options.cut) return mapCutArrays(positions, triangles, options, start);
    Mesh mesh;
    // Ids start at 0, which makes a vertex's id its row; the loop that stores the uv below indexes
    // by id and depends on it.
    const std::vector<std::string> constructionLines = api::buildMesh(mesh, 0, positions, triangles);
    api::releaseIdMapsForTheMap(mesh, options);
    MapResult result;
    result.report = api::mapMesh(mesh, options);
    MapReport& report = result.report;
    report.warnings.insert(report.warnings.begin(), constructionLines.begin(), constructionLines.end());

    const std::size_t n = positions.size() / 3;
    result.uv.assign(2 * n, std::numeric_limits<double>::quiet_NaN());
    for (const Vertex* v : mesh.vertices) {
        const std::size_t row = static_cast<std::size_t>(v->id);
        result.uv[2 * row] = v->uv.u;
        result.uv[2 * row + 1] = v->uv.v;
    }
    // Rows that have no vertex in the mesh: 10 rows and 8 vertices give 2, and their uv stay NaN.
    report.unusedVertices = n - mesh.vertices.size();
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

std::vector<std::string> readableFormats() {
    // Mesh text is listed without asking; the other formats depend on what the import code says it
    // can read.
    std::vector<std::string> formats = {"m"};
    for (const char* format : {"obj", "off", "ply", "stl"})
        if (companion::readsImportFormat(format)) formats.emplace_back(format);
    return formats;
}

MeshArrays readMeshFile(const std::string& path) { return readMeshFile(path, {}); }

MeshArrays readMeshFile(const std::string& path, const std::function<bool()>& interrupted) {
    Mesh mesh;
    std::vector<std::string> warnings;
    // Run through interruptible so that an interruption inside the reader reaches the caller as
    // the public Interrupted.
    api::interruptible(interrupted, [&] { api::readMeshInput(mesh, path, warnings); });
    // mapFile refuses such a mesh as diskmap does; arrays of nothing would pass unnoticed.
    if (mesh.vertices.empty() && mesh.faces.empty())
        throw FileError(printableName(path) + ": " + kNotMeshText, path, 0, kNotMeshText);
    MeshArrays arrays = api::meshArrays(mesh, path);
    arrays.warnings = std::move(warnings);
    return arrays;
}

void writeMeshFile(const std::string& path, std::span<const double> positions,
                   std::span<const std::int64_t> triangles, std::span<const double> uv) {
    // The name is checked before any work, so a refused one costs no mesh and touches no file.
    api::checkOutputName(path);
    api::checkArrays(positions, triangles);
    api::checkUv(uv, positions.size() / 3);
    Mesh mesh;
    // Ids start at 1 here, unlike in mapToDisk: row 0 is written as id 1.
    api::buildMesh(mesh, 1, positions, triangles, uv);
    api::writeMeshOutput(mesh, path);
}

MapReport mapFile(const std::string& input, const std::string& output, const MapOptions& options) {
    const Clock::time_point start = Clock::now();
    api::checkOptions(options);
    if (options.cut)
        throw std::invalid_argument(
            "cut is taken by mapToDisk; diskmap-tools map --cut writes a cut mesh file");
    // The file's ids are not known before reading, so the bound is what fits an int, to which
    // planOf narrows them. The end is exclusive, and INT_MAX + 1 has to be added in 64 bits or it
    // would overflow.
    api::checkGiven(options, static_cast<std::int64_t>(INT_MAX) + 1);
    api::checkOutputName(output);
    // Held by pointer because mapMeshReleasing takes the mesh over; after the move below nothing
    // here may use it.
    auto mesh = std::make_unique<Mesh>();
    std::vector<std::string> warnings;
    api::interruptible(options.interrupted, [&] { api::readMeshInput(*mesh, input, warnings); });
    api::releaseIdMapsForTheMap(*mesh, options);
    // The output as writeMeshFile writes it, formatted while the mesh is
    // there but for its uv, which fill it in once the mesh is gone.
    const bool obj = api::isObjOutput(output);
    // One form serves both prepareMapOutput and writeFilledMapOutput: the second completes the
    // text that the first laid out, so the two calls must agree on format and digits.
    const companion::MapOutputForm form{.obj = obj, .digits = obj ? kShortestDigits : kGeneralDigits};
    PendingText pending;
    std::vector<Vector2> uv;
    MapReport report;
    try {
        // The callback formats the output during the run, while the mesh can still be read; uv
        // receives the coordinates that fill the gaps afterwards.
        report = api::mapMeshReleasing(
            std::move(mesh), options,
            [&](const Mesh& last) { pending = companion::prepareMapOutput(last, form); }, uv);
    } catch (const MapError& error) {
        // The map does not know the file's name, so it is put in front here. Interrupted is not
        // caught and passes through unchanged.
        throw MapError(input + ": " + error.what());
    }
    report.warnings.insert(report.warnings.begin(), warnings.begin(), warnings.end());
    // Asked once more before the output is begun, so that a call that ends here leaves an existing
    // output file as it was.
    api::checkInterruption(options);
    api::writeOutputParts(output, [&](const std::function<void(std::string_view)>& write) {
        companion::writeFilledMapOutput(pending, form, uv,
                                        std::min(companion::kMapOutputThreads, idleProcessors()), write);
    });
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return report;
}

}  // namespace diskmap
