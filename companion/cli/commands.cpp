#include "companion/cli/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "companion/formats/export_obj.h"
#include "companion/formats/illegal_faces.h"
#include "companion/formats/import_formats.h"
#include "companion/formats/map_record.h"
#include "companion/formats/mapped_mesh.h"
#include "companion/formats/mesh_text.h"
#include "companion/formats/read_input.h"
#include "companion/formats/soup_mesh.h"
#include "companion/measures/report_format.h"
#include "companion/pictures/checker_texture.h"
#include "companion/pictures/draw.h"
#include "companion/support/output_files.h"
#include "companion/support/output_names.h"
#include "companion/support/progress.h"
#include "companion/support/tool_error.h"
#include "map/map_road.h"
#include "meshio/path_names.h"
#include "meshio/pending_text.h"
#include "meshio/text.h"
#include "meshio/writer.h"
#include "param/direct/blas_threads.h"
#include "param/other_boundaries.h"
#include "param/quality/quality_report.h"

namespace diskmap::companion {
namespace {

std::string count(std::size_t n, const char* what) { return std::to_string(n) + " " + what; }

std::string written(const char* command, std::size_t vertices, std::size_t faces, const std::string& path) {
    return std::string(command) + ": " + count(vertices, "vertices") + ", " + count(faces, "faces") +
           " written to " + path;
}

// A mesh file as diskmap reads it, or a file of another format (by its
// extension or its first bytes) built at full precision with the ids that
// import gives; read through one open. The Illegal Face Construction lines
// go to illegal.
void readInputMesh(Mesh& mesh, const std::string& path, IllegalFaces& illegal) {
    InputFile file;
    openInput(file, path);
    const std::string format = importFormat(path, file.head());
    if (format.empty()) {
        readMeshText(mesh, file, path, illegal.stream());
        return;
    }
    PolygonSoup soup = readPolygonSoup(file, path, format);
    dropUnusedPoints(soup);
    buildMesh(mesh, soup, path, illegal.stream());
}

// The summary of the Illegal Face Construction lines, on standard error.
void warnOfIllegalFaces(const IllegalFaces& illegal, const std::string& path, Progress& progress) {
    const std::string warning = illegal.warning(path);
    if (warning.empty()) return;
    progress.done();
    std::fprintf(stderr, "diskmap-tools: %s\n", warning.c_str());
}

// readMappedMesh, with the Illegal Face Construction lines summarised.
void readMappedInput(Mesh& mesh, const std::string& path, Progress& progress) {
    IllegalFaces illegal;
    readMappedMesh(mesh, path, illegal.stream());
    warnOfIllegalFaces(illegal, path, progress);
}

// The output of map for the mesh as it is, but for its uv: a mesh file as
// diskmap writes it, or an OBJ file as export writes it.
PendingText prepareMapOutput(const Mesh& mesh, bool obj) {
    if (!obj) return prepareMeshText(mesh);
    ObjOptions asExported;
    asExported.writerCornerOrder = true;
    return prepareObjText(mesh, asExported);
}

// The output of map: the record line, then the prepared text with the uv,
// one per vertex in Mesh::vertices order.
std::string finishMapOutput(const MapRecord& recipe, const PendingText& pending, bool obj,
                            const std::vector<Vector2>& uv) {
    std::string out = mapRecordLine(recipe);
    if (obj)
        appendFilledObjText(out, pending, uv);
    else
        appendFilledMeshText(out, pending, uv);
    return out;
}

// The words of the summary for the way the uv were solved.
std::string solvedBy(const MapOutcome& outcome, const MapPlan& plan) {
    switch (outcome.solved) {
        case MapOutcome::Solved::conjugateGradient:
            return "conjugate gradient";
        case MapOutcome::Solved::conjugateGradientAfterFailure:
            return "conjugate gradient after the factorisation failed";
        case MapOutcome::Solved::cholesky:
        case MapOutcome::Solved::lu:
            break;
    }
    const std::string factorisation =
        outcome.solved == MapOutcome::Solved::lu ? "sparse LU" : "sparse Cholesky";
    if (!plan.isDiskmapsMap())
        return factorisation + ", " + nameOf(plan.weights) + " weights, " + nameOf(plan.boundary) + " border";
    return plan.holes == MapHoles::free ? factorisation + ", holes free" : factorisation;
}

// What map tells on standard error while the road runs: the progress of the
// conjugate gradient, and the fallback.
class MapProgress : public MapListener {
public:
    MapProgress(const std::string& input, Progress& progress) : input_(input), progress_(progress) {}
    std::ostream& progress() override { return std::cerr; }
    void fallingBack(const std::string& why) override {
        progress_.done();
        std::fprintf(stderr, "diskmap-tools: %s; solving by conjugate gradient instead\n",
                     printableName(input_ + ": " + why).c_str());
        progress_.step("solving by conjugate gradient");
    }

private:
    const std::string& input_;
    Progress& progress_;
};

// Refuses an output whose extension names a format other than the one the
// subcommand writes; a name without extension, such as /dev/stdout, is taken
// as naming it.
void requireExtension(const std::string& command, const std::string& output, const std::string& extension,
                      const std::string& what) {
    const std::string named = lowerExtension(output);
    if (!named.empty() && named != extension)
        throw ToolError(output + ": " + command + " writes " + what + " only; name the output with ." +
                        extension);
}

}  // namespace

std::string runImport(const ImportOptions& options) {
    checkOutputNames(options.input, {options.output});
    if (isImportFormat(options.output))
        throw ToolError(options.output + ": import writes mesh files (.m) only, not ." +
                        lowerExtension(options.output));
    Progress progress;
    progress.step("reading " + options.input);
    PolygonSoup soup = readPolygonSoup(options.input);
    const std::size_t dropped = dropUnusedPoints(soup);
    const std::size_t split = options.triangulate ? triangulateFans(soup) : 0;
    progress.step("writing " + options.output);
    writeOutputFile(options.output, meshText(soup), options.input);
    progress.done();
    std::string summary = written("import", soup.points.size(), soup.polygons.size(), options.output);
    if (dropped > 0) summary += "; " + count(dropped, "unused vertices dropped");
    if (split > 0) summary += "; " + count(split, "polygons triangulated");
    if (!soup.uvs.empty()) summary += "; uv kept from the texture coordinates";
    return summary;
}

std::string runExport(const ExportOptions& options) {
    std::vector<std::string> outputs = {options.output};
    TextureFiles texture;
    if (options.texture) {
        texture = textureFilesBeside(options.output);
        outputs.insert(outputs.end(), {texture.materialPath, texture.picturePath});
    }
    checkOutputNames(options.input, outputs);
    requireExtension("export", options.output, "obj", "OBJ files (.obj)");
    Progress progress;
    progress.step("reading " + options.input);
    Mesh mesh;
    readMappedInput(mesh, options.input, progress);
    ObjOptions obj;
    obj.flat = options.flat;
    std::vector<OutputContent> files;
    if (options.texture) obj.materialFile = texture.materialName;
    progress.step("writing " + options.output);
    files.push_back({options.output, objText(mesh, obj)});
    if (options.texture) {
        files.push_back({texture.materialPath, checkerMaterialText(texture.pictureName)});
        files.push_back({texture.picturePath, checkerTexturePng(512, 8)});
    }
    writeOutputFiles(files, options.input);
    progress.done();
    std::string summary = written("export", mesh.vertices.size(), mesh.faces.size(), options.output);
    if (options.flat) summary += " (flat)";
    if (options.texture) summary += " with " + texture.materialPath + " and " + texture.picturePath;
    return summary;
}

namespace {

// The report of a mapped mesh file, with how it was mapped: as recorded by
// map, or cotan on the circle assumed when the border is the circle.
QualityReport reportOf(const std::string& path, Progress& progress) {
    progress.step("reading " + path);
    Mesh mesh;
    readMappedInput(mesh, path, progress);
    requireTriangles(mesh, path);
    progress.step("measuring " + path);
    QualityReport report = measureQuality(mesh);
    if (const std::optional<MapRecord> record = readMapRecord(path)) {
        report.weights = nameOf(record->weights);
        report.boundary = nameOf(record->boundary);
        report.recorded = true;
    } else if (report.maxBoundaryDistanceFromCircle < 1e-5) {
        report.weights = nameOf(MapWeights::cotan);
        report.boundary = nameOf(MapBoundary::circle);
    }
    return report;
}

// Writes text on standard output and flushes it; a report that does not reach
// its reader is a failed run.
void printReport(const std::string& text) {
    errno = 0;
    std::cout << text << std::flush;
    if (!std::cout)
        throw ToolError(std::string("standard output: cannot write the report: ") +
                        std::strerror(errno != 0 ? errno : EIO));
}

}  // namespace

std::string runReport(const ReportOptions& options) {
    Progress progress;
    if (options.compare.size() == 2) {
        const QualityReport a = reportOf(options.compare[0], progress);
        const QualityReport b = reportOf(options.compare[1], progress);
        progress.done();
        if (options.json) {
            // Each object without its end of line, in one array.
            const std::string first = reportJson(a), second = reportJson(b);
            std::string array = "[";
            array.append(first, 0, first.size() - 1).append(", ").append(second, 0, second.size() - 1);
            printReport(array.append("]\n"));
        } else {
            printReport(compareText(a, options.compare[0], b, options.compare[1]));
        }
        return "report: " + count(a.flippedFaces, "flipped") + " in " + options.compare[0] + ", " +
               count(b.flippedFaces, "flipped") + " in " + options.compare[1];
    }
    const QualityReport report = reportOf(options.input, progress);
    progress.done();
    printReport(options.json ? reportJson(report) : reportText(report));
    return "report: " + count(report.faces, "faces") + ", " + count(report.flippedFaces, "flipped") + " in " +
           options.input;
}

std::string runDraw(const DrawOptions& options) {
    checkOutputNames(options.input, {options.output});
    requireExtension("draw", options.output, "png", "PNG pictures (.png)");
    Progress progress;
    progress.step("reading " + options.input);
    Mesh mesh;
    readMappedInput(mesh, options.input, progress);
    requireTriangles(mesh, options.input);
    progress.step("drawing");
    std::string png;
    if (options.mode == "checker") {
        const int squares = options.checker > 0 ? options.checker : defaultCheckerSquares(mesh.faces.size());
        png = drawChecker(mesh, options.size, {options.view, options.up, squares});
    } else {
        const LayoutColour colour = options.colour == "area"   ? LayoutColour::area
                                    : options.colour == "none" ? LayoutColour::none
                                                               : LayoutColour::angle;
        png = drawLayout(mesh, options.size, colour);
    }
    // Frees Cairo's and Fontconfig's caches (nothing of Cairo is alive
    // here), so that leak checkers see only this program's own memory.
    cairo_debug_reset_static_data();
    FcFini();
    writeOutputFile(options.output, std::move(png), options.input);
    progress.done();
    return "draw: " + options.mode + " of " + count(mesh.faces.size(), "faces") + ", " +
           std::to_string(options.size) + "x" + std::to_string(options.size) + " written to " +
           options.output;
}

std::string runMap(const MapOptions& options) {
    checkOutputNames(options.input, {options.output});
    const std::string format = lowerExtension(options.output);
    const bool obj = format == "obj";
    if (!obj && isImportFormat(options.output))
        throw ToolError(options.output + ": map writes mesh files (.m) and OBJ files (.obj) only");
    const MapPlan& plan = options.plan;
    if (const PlanConflict conflict = plan.conflict(); conflict != PlanConflict::none)
        throw UsageError(conflictMessage(conflict, plan, OptionWords::commandLine));
    const MapRecord recipe{plan.weights, plan.boundary};
    Progress progress;
    progress.step("reading " + options.input);
    auto mesh = std::make_unique<Mesh>();
    IllegalFaces illegal;
    readInputMesh(*mesh, options.input, illegal);
    warnOfIllegalFaces(illegal, options.input, progress);
    const std::optional<Factorisation> factorisation = plan.factorisation();
    progress.step(!factorisation                        ? "solving by conjugate gradient"
                  : *factorisation == Factorisation::lu ? "solving by sparse LU factorisation"
                                                        : "solving by sparse Cholesky factorisation");
    PendingText pending;
    MapProgress listener(options.input, progress);
    MapOutcome outcome = mapMeshReleasing(
        std::move(mesh), plan, [&](const Mesh& last) { pending = prepareMapOutput(last, obj); }, listener);
    using Status = MapOutcome::Status;
    switch (outcome.status) {
        case Status::mapped:
            break;
        case Status::refused:
            throw ToolError(options.input + ": " + outcome.why);
        case Status::borderRefused:
            // Nothing was factorised.
            throw ToolError(options.input + ": " + outcome.why + "; nothing written");
        case Status::partsApart:
            throw ToolError(
                options.input + ": " + std::to_string(outcome.other.unconnectedVertices) +
                " vertices are not connected to the longest boundary loop, so --holes free cannot "
                "place them; split the mesh into its parts and map each on its own");
        case Status::failed:
            throw ToolError(options.input + ": " + outcome.why + "; nothing written" +
                            (!plan.isDiskmapsMap() ? ""
                             : !plan.fallback      ? " (--no-fallback)"
                             : plan.holes == MapHoles::free
                                 ? " (--holes free has no conjugate-gradient fallback)"
                                 : ""));
    }
    if (plan.holes == MapHoles::pin) {
        progress.done();
        warnAboutOtherBoundaries(outcome.other, std::cerr);
    }

    progress.step("writing " + options.output);
    std::string text = finishMapOutput(recipe, pending, obj, outcome.uv);
    pending = {};  // its text is in the output now
    outcome.uv = {};
    writeOutputFile(options.output, std::move(text), options.input);
    progress.done();
    return written("map", outcome.vertices, outcome.faces, options.output) + " (" + solvedBy(outcome, plan) +
           ")";
}

}  // namespace diskmap::companion
