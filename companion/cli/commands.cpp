#include "companion/cli/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "companion/formats/export_obj.h"
#include "companion/formats/illegal_faces.h"
#include "companion/formats/import_formats.h"
#include "companion/formats/map_output.h"
#include "companion/formats/map_record.h"
#include "companion/formats/mapped_mesh.h"
#include "companion/formats/mesh_text.h"
#include "companion/formats/read_input.h"
#include "companion/formats/single_precision.h"
#include "companion/formats/soup_mesh.h"
#include "companion/measures/report_format.h"
#include "companion/pictures/checker_texture.h"
#include "companion/pictures/draw.h"
#include "companion/support/output_files.h"
#include "companion/support/output_names.h"
#include "companion/support/progress.h"
#include "companion/support/tool_error.h"
#include "map/cut_map.h"
#include "map/map_road.h"
#include "map/polygon_triangulation.h"
#include "mesh/face_ring.h"
#include "meshio/attributes.h"
#include "meshio/path_names.h"
#include "meshio/pending_text.h"
#include "meshio/text.h"
#include "param/direct/blas_threads.h"
#include "param/free_border.h"
#include "param/other_boundaries.h"
#include "param/quality/quality_report.h"
#include "param/square_boundary.h"

namespace diskmap::companion {
namespace {

std::string count(std::size_t n, const char* what) { return std::to_string(n) + " " + what; }

std::string written(const char* command, std::size_t vertices, std::size_t faces, const std::string& path) {
    return std::string(command) + ": " + count(vertices, "vertices") + ", " + count(faces, "faces") +
           " written to " + path;
}

struct InputMesh {
    std::size_t droppedPoints = 0;
    bool doubles = false;
};

// A mesh file as diskmap reads it, or a file of another format (by its
// extension or its first bytes) built at full precision with the ids that
// import gives; read through one open. The Illegal Face Construction lines
// go to illegal. Gives the number of points of another format that no face
// uses, left out of the mesh, and whether the coordinates were read as
// doubles (not from a mesh file).
InputMesh readInputMesh(Mesh& mesh, const std::string& path, IllegalFaces& illegal) {
    InputFile file;
    openInput(file, path);
    const std::string format = importFormat(path, file.head());
    if (format.empty()) {
        readMeshText(mesh, file, path, illegal.stream());
        return {0, false};
    }
    PolygonSoup soup = readPolygonSoup(file, path, format);
    const std::size_t dropped = dropUnusedPoints(soup);
    buildMesh(mesh, soup, path, illegal.stream());
    return {dropped, true};
}

// Why the vertices of map's OBJ output are not numbered as the input's, or
// an empty string: the OBJ numbers the mesh's vertices 1 to N in their
// order, which is the input's, less the points that no face uses.
std::string objNumbering(const Mesh& mesh, std::size_t droppedPoints) {
    if (droppedPoints > 0)
        return "; " + count(droppedPoints, "input vertices") +
               " that no face uses are left out, so the OBJ numbers the others from 1 in their order";
    int number = 0;
    for (const Vertex* v : mesh.vertices)
        if (v->id != ++number)
            return "; the OBJ numbers the vertices from 1 in the input's order, as OBJ files do, not by "
                   "the input's ids (vertex " +
                   std::to_string(v->id) + " is number " + std::to_string(number) + ")";
    return {};
}

// The summary of the Illegal Face Construction lines, on standard error.
void warnOfIllegalFaces(const IllegalFaces& illegal, const std::string& path, Progress& progress) {
    const std::string warning = illegal.warning(path);
    if (warning.empty()) return;
    progress.done();
    std::fprintf(stderr, "diskmap-tools: %s\n", warning.c_str());
}

// readMappedMesh, with the Illegal Face Construction lines summarised.
std::optional<MapRecord> readMappedInput(Mesh& mesh, CornerUvs& corners, const std::string& path,
                                         Progress& progress) {
    IllegalFaces illegal;
    std::optional<MapRecord> record = readMappedMesh(mesh, corners, path, illegal.stream());
    warnOfIllegalFaces(illegal, path, progress);
    return record;
}

// A mesh with faces of more than three corners, as map solves on it: its
// output prepared from it as it is, then the mesh replaced by its faces cut
// into triangles (polygon_triangulation.h). Nothing changes for a triangle
// mesh. Returns the number of faces cut.
std::size_t cutPolygonsForTheMap(std::unique_ptr<Mesh>& mesh, const std::function<void(const Mesh&)>& prepare,
                                 const std::string& input, Progress& progress) {
    const std::size_t polygons = polygonCount(*mesh);
    if (polygons == 0) return 0;
    prepare(*mesh);
    auto triangles = std::make_unique<Mesh>();
    IllegalFaces illegal;
    triangulateMesh(*mesh, *triangles, illegal.stream());
    // As the mesh read: nothing looks its records up by id.
    triangles->releaseIdMaps();
    mesh = std::move(triangles);
    warnOfIllegalFaces(illegal, input, progress);
    return polygons;
}

// The words of the summary for the way the uv were solved.
std::string solvedBy(const MapOutcome& outcome, const MapPlan& plan) {
    switch (outcome.solved) {
        case MapOutcome::Solved::conjugateGradient:
            return "conjugate gradient";
        case MapOutcome::Solved::conjugateGradientAfterFailure:
            return "conjugate gradient after the factorisation failed";
        case MapOutcome::Solved::choleskyAfterMultigridFailure:
            return "sparse Cholesky after the multigrid solve failed";
        case MapOutcome::Solved::cholesky:
        case MapOutcome::Solved::lu:
        case MapOutcome::Solved::multigrid:
            break;
    }
    const std::string factorisation = outcome.solved == MapOutcome::Solved::lu          ? "sparse LU"
                                      : outcome.solved == MapOutcome::Solved::multigrid ? "multigrid"
                                                                                        : "sparse Cholesky";
    if (!plan.isDiskmapsMap())
        return factorisation + ", " + nameOf(plan.weights) + " weights, " + nameOf(plan.boundary) + " border";
    return plan.holes == MapHoles::free ? factorisation + ", holes free" : factorisation;
}

// The progress line of a solve by the factorisation.
std::string solvingText(Factorisation factorisation) {
    return factorisation == Factorisation::lu          ? "solving by sparse LU factorisation"
           : factorisation == Factorisation::multigrid ? "solving by multigrid conjugate gradient"
                                                       : "solving by sparse Cholesky factorisation";
}

// What map tells on standard error while the road runs: the progress of the
// conjugate gradient, the solver the system's size chose, and the fallback.
class MapProgress : public MapListener {
public:
    MapProgress(const std::string& input, Progress& progress) : input_(input), progress_(progress) {}
    std::ostream& progress() override { return std::cerr; }
    void solvingBy(Factorisation factorisation) override { progress_.step(solvingText(factorisation)); }
    void fallingBack(const std::string& why, const std::string& instead) override {
        progress_.done();
        std::fprintf(stderr, "diskmap-tools: %s; solving by %s instead\n",
                     printableName(input_ + ": " + why).c_str(), instead.c_str());
        progress_.step("solving by " + instead);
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
        throw UsageError(output + ": " + command + " writes " + what + " only; name the output with ." +
                         extension);
}

}  // namespace

std::string runImport(const ImportOptions& options) {
    checkOutputNames(options.input, {options.output});
    if (isImportFormat(options.output))
        throw UsageError(options.output + ": import writes mesh files (.m) only, not ." +
                         lowerExtension(options.output));
    Progress progress;
    progress.step("reading " + options.input);
    PolygonSoup soup = readPolygonSoup(options.input);
    const std::size_t dropped = dropUnusedPoints(soup);
    const std::size_t split = options.triangulate ? triangulatePolygons(soup) : 0;
    const std::size_t kept = polygonCount(soup);
    if (const std::string warning = singlePrecisionWarning(soup); !warning.empty()) {
        progress.done();
        std::fprintf(stderr, "diskmap-tools: %s\n", printableName(options.input + ": " + warning).c_str());
    }
    progress.step("writing " + options.output);
    writeOutputFile(options.output, meshText(soup), options.input);
    progress.done();
    std::string summary = written("import", soup.points.size(), soup.polygons.size(), options.output);
    if (dropped > 0) summary += "; " + count(dropped, "unused vertices dropped");
    if (split > 0) summary += "; " + count(split, "polygons triangulated");
    if (kept > 0)
        summary += "; " + count(kept, "polygons kept") +
                   " (diskmap maps triangles only; map triangulates them, or import with --triangulate)";
    if (!soup.uvs.empty()) summary += "; uv kept from the texture coordinates";
    if (!soup.cornerUvs.empty())
        summary += "; uv kept per corner (Corner lines): a vertex has several texture coordinates";
    if (!soup.uvDropped.empty()) summary += "; texture coordinates dropped: " + soup.uvDropped;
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
    CornerUvs corners;
    readMappedInput(mesh, corners, options.input, progress);
    ObjOptions obj;
    obj.flat = options.flat;
    std::vector<OutputContent> files;
    if (options.texture) obj.materialFile = texture.materialName;
    progress.step("writing " + options.output);
    files.push_back(
        {options.output, corners.empty() ? objText(mesh, obj) : objText(mesh, obj, corners.own())});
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
    CornerUvs corners;
    const std::optional<MapRecord> record = readMappedInput(mesh, corners, path, progress);
    Mesh cut;
    CornerUvs cutCorners;
    progress.step("measuring " + path);
    const MappedTriangles measured = trianglesOf(mesh, corners, cut, cutCorners);
    QualityReport report = measureQuality(measured.mesh, measured.uvs);
    if (record) {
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
    const std::string extension = lowerExtension(options.output);
    const PictureFormat format = extension == "svg"   ? PictureFormat::svg
                                 : extension == "pdf" ? PictureFormat::pdf
                                                      : PictureFormat::png;
    if (!extension.empty() && extension != "png" && format == PictureFormat::png)
        throw UsageError(options.output +
                         ": draw writes PNG, SVG and PDF pictures (.png, .svg, .pdf) only; name the output "
                         "with one of them");
    Progress progress;
    progress.step("reading " + options.input);
    Mesh mesh;
    CornerUvs corners;
    readMappedInput(mesh, corners, options.input, progress);
    Mesh cut;
    CornerUvs cutCorners;
    const auto [drawn, uvs] = trianglesOf(mesh, corners, cut, cutCorners);
    progress.step("drawing");
    const std::string name = fileNameOf(options.input);
    std::string png;
    if (options.mode == "checker") {
        const int squares = options.checker > 0 ? options.checker : defaultCheckerSquares(drawn.faces.size());
        png = drawChecker(drawn, options.size, {options.view, options.up, squares, name, format}, uvs);
    } else {
        LayoutOptions layout;
        layout.colour = options.colour == "area"   ? LayoutColour::area
                        : options.colour == "none" ? LayoutColour::none
                                                   : LayoutColour::angle;
        if (options.range.size() == 2) layout.range = ColourRange{options.range[0], options.range[1]};
        layout.name = name;
        layout.format = format;
        png = drawLayout(drawn, options.size, layout, uvs);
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

namespace {

// Throws ToolError, naming input, unless the outcome is mapped.
void requireMapped(const MapOutcome& outcome, const MapPlan& plan, const std::string& input) {
    using Status = MapOutcome::Status;
    switch (outcome.status) {
        case Status::mapped:
            break;
        case Status::refused:
            throw ToolError(input + ": " + outcome.why);
        case Status::borderRefused:
            // Nothing was factorised.
            throw ToolError(input + ": " + outcome.why + "; nothing written");
        case Status::partsApart:
            throw ToolError(
                input + ": " + std::to_string(outcome.other.unconnectedVertices) +
                " vertices are not connected to the longest boundary loop, so --holes free cannot "
                "place them; map each part on its own with --parts each");
        case Status::failed:
            throw ToolError(input + ": " + outcome.why + "; nothing written" +
                            (!plan.isDiskmapsMap() ? ""
                             : !plan.fallback      ? " (--no-fallback)"
                             : plan.holes == MapHoles::free
                                 ? " (--holes free has no conjugate-gradient fallback)"
                                 : ""));
    }
}

// requireMapped, then the warnings of what the map left off the border:
// the other loops and unjoined parts, the faces the square flattens, a free
// border that crosses itself.
void acceptMapped(const MapOutcome& outcome, const MapPlan& plan, const std::string& input,
                  Progress& progress) {
    requireMapped(outcome, plan, input);
    if (plan.holes != MapHoles::pin) return;
    progress.done();
    warnAboutOtherBoundaries(outcome.other, std::cerr);
    warnAboutFlattenedFaces(outcome.flattenedFaces, std::cerr);
    warnAboutBorderCrossings(outcome.borderCrossings, std::cerr);
}

// map --cut: the mesh as read, cut into disks for the map and written back
// whole, a seam's other sides on Corner lines (an OBJ: their own "vt").
std::string runCutMap(const MapOptions& options, Mesh& mesh, bool obj, bool doubles, Progress& progress) {
    const MapPlan& plan = options.plan;
    const std::size_t faces = mesh.faces.size();
    progress.step("cutting and mapping " + options.input);
    MapProgress listener(options.input, progress);
    IllegalFaces illegal;
    CutMeshMap map = mapCutMesh(mesh, plan, listener, illegal.stream());
    warnOfIllegalFaces(illegal, options.input, progress);
    const MapOutcome& outcome = map.soup.outcome;
    acceptMapped(outcome, plan, options.input, progress);

    progress.step("writing " + options.output);
    std::string text = mapRecordLine(MapRecord{plan.weights, plan.boundary});
    if (obj) {
        ObjOptions asExported;
        asExported.writerCornerOrder = true;
        asExported.pointDigits = doubles ? options.digits : kShortestDigits;
        asExported.uvDigits = options.digits;
        text += objText(mesh, asExported, map.seamCorners);
    } else {
        // A Corner uv read with the mesh belongs to another map: every corner
        // takes its vertex's uv, and those of the seam their own.
        for (Face* face : mesh.faces)
            for (Halfedge* h : faceHalfedges(face)) removeCornerUvAttribute(*h);
        for (auto& [corner, uv] : map.seamCorners) updateCornerUvAttribute(*corner, uv, options.digits);
        std::vector<Vector2> uv;
        uv.reserve(mesh.vertices.size());
        for (const Vertex* v : mesh.vertices) uv.push_back(v->uv);
        const MapOutputForm form{.obj = false, .digits = options.digits, .doubles = doubles};
        appendFilledMapOutput(text, prepareMapOutput(mesh, form), form, uv);
    }
    writeOutputFile(options.output, std::move(text), options.input);
    progress.done();
    const DiskCut& cut = map.soup.cut;
    std::string summary =
        written("map", mesh.vertices.size(), faces, options.output) + " (" + solvedBy(outcome, plan) + ")";
    const auto counted = [](std::size_t n, const char* one, const char* many) {
        return count(n, n == 1 ? one : many);
    };
    summary += "; cut into " + counted(cut.parts, "disk", "disks") + ": " +
               counted(cut.seamEdges, "seam edge", "seam edges") + " of length " +
               std::to_string(cut.seamLength) + ", " + counted(map.seamCorners.size(), "corner", "corners") +
               " on a seam's other side";
    if (cut.closedParts > 0)
        summary += ", " + counted(cut.closedParts, "closed part", "closed parts") + " opened";
    if (cut.nonManifoldEdges > 0)
        summary += ", " + counted(cut.nonManifoldEdges, "edge", "edges") + " of more than two faces split";
    if (cut.mergedPoints > 0)
        summary +=
            ", " + counted(cut.mergedPoints, "vertex", "vertices") + " at zero distance merged for the map";
    if (map.polygons > 0)
        summary += ", " + counted(map.polygons, "polygon", "polygons") + " cut into triangles for the map";
    return summary;
}

}  // namespace

std::string runMap(const MapOptions& options) {
    checkOutputNames(options.input, {options.output});
    const std::string format = lowerExtension(options.output);
    const bool obj = format == "obj";
    if (!obj && isImportFormat(options.output))
        throw UsageError(options.output + ": map writes mesh files (.m) and OBJ files (.obj) only");
    const MapPlan& plan = options.plan;
    if (const PlanConflict conflict = plan.conflict(); conflict != PlanConflict::none)
        throw UsageError(conflictMessage(conflict, plan, OptionWords::commandLine));
    const MapRecord recipe{plan.weights, plan.boundary};
    Progress progress;
    progress.step("reading " + options.input);
    auto mesh = std::make_unique<Mesh>();
    IllegalFaces illegal;
    const InputMesh input = readInputMesh(*mesh, options.input, illegal);
    const bool doubles = input.doubles;
    // Nothing from here on looks a record up by its id: the cut, the
    // polygons' triangles, the map and the output go by the lists and the
    // records' own ids.
    mesh->releaseIdMaps();
    // The cut splits the edges of more than two faces that the mesh could not join.
    if (options.cut) return runCutMap(options, *mesh, obj, doubles, progress);
    warnOfIllegalFaces(illegal, options.input, progress);
    const MapOutputForm form{.obj = obj, .digits = options.digits, .doubles = doubles};
    PendingText pending;
    const std::function<void(const Mesh&)> prepare = [&](const Mesh& last) {
        pending = prepareMapOutput(last, form);
    };
    const std::size_t faces = mesh->faces.size();
    const std::size_t cut = cutPolygonsForTheMap(mesh, prepare, options.input, progress);
    const std::size_t triangles = mesh->faces.size();
    const std::optional<Factorisation> factorisation = plan.factorisation();
    progress.step(factorisation ? solvingText(*factorisation) : "solving by conjugate gradient");
    std::string numbering;
    MapProgress listener(options.input, progress);
    MapOutcome outcome = mapMeshReleasing(
        std::move(mesh), plan,
        [&](const Mesh& last) {
            if (cut == 0) prepare(last);
            if (obj) numbering = objNumbering(last, input.droppedPoints);
        },
        listener);
    acceptMapped(outcome, plan, options.input, progress);

    progress.step("writing " + options.output);
    // The prepared text with the uv, one per vertex in Mesh::vertices order,
    // written as it is filled.
    writeOutputFileInParts(options.output, [&](const std::function<void(std::string_view)>& write) {
        writeMapOutput(recipe, pending, form, outcome.uv, write);
    });
    progress.done();
    std::string summary =
        written("map", outcome.vertices, faces, options.output) + " (" + solvedBy(outcome, plan) + ")";
    if (outcome.parts > 1) summary += "; " + count(outcome.parts, "parts") + ", each on its own disk";
    if (cut > 0)
        summary += "; " + count(cut, "polygons") + " cut into " + count(triangles, "triangles") +
                   " for the map, written as they are";
    return summary + numbering;
}

}  // namespace diskmap::companion
