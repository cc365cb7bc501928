// The run sequence of each diskmap-tools subcommand. Each returns the
// one-line summary for standard error (without end of line) and throws
// ToolError on a failed run, after which no output file has been changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "map/map_plan.h"
#include "mesh/records.h"
#include "meshio/number_format.h"

namespace diskmap::companion {

struct ImportOptions {
    std::string input;
    std::string output;
    bool triangulate = false;
};
std::string runImport(const ImportOptions& options);

struct ExportOptions {
    std::string input;
    std::string output;
    bool texture = false;  // also OUT.mtl and OUT-checker.png beside OUT.obj (OUT without .obj)
    bool flat = false;
};
std::string runExport(const ExportOptions& options);

struct ReportOptions {
    std::string input;
    bool json = false;
    std::vector<std::string> compare;  // two mapped mesh files instead of input, reported side by side
};
// Writes the report on standard output: of input, or of the two files of
// compare side by side (as text, or as a JSON array of the two objects); then
// flushes it, and throws ToolError when it cannot be written whole (a full
// device or disk, a closed descriptor).
std::string runReport(const ReportOptions& options);

struct DrawOptions {
    std::string input;
    std::string output;
    int size = 1024;
    std::string mode = "layout";   // or "checker"
    std::string colour = "angle";  // layout: or "area", "none"; see LayoutColour
    std::optional<Vector3> view;   // checker: see CheckerView
    std::optional<Vector3> up;     // checker: see CheckerView
    int checker = 0;               // checker: squares across the unit square; 0: from the face count
    std::vector<double> range;     // layout: the ends of the colour scale, or empty (LayoutOptions)
};
// Writes the picture in the format output's extension names: PNG (also for
// a name without one), SVG or PDF; throws UsageError for another.
std::string runDraw(const DrawOptions& options);

struct MapOptions {
    std::string input;   // a mesh file, or any file that import reads
    std::string output;  // .obj: as export writes it; otherwise a mesh file as diskmap writes it
    MapPlan plan;        // threads: kDefaultBlasThreads unless given
    // The significant digits of the uv written, and of the coordinates of an
    // input read as doubles (not a mesh file), as appendWithDigits takes them
    // (meshio/number_format.h): by default the shortest form that reads back
    // to the same double; 6 gives diskmap's file.
    int digits = kShortestDigits;
    // Cut the mesh into disks first (map/cut_map.h): closed parts opened,
    // holes joined to the border, non-manifold edges and pinched vertices
    // split; a seam's other sides written on Corner lines (OBJ: "vt").
    bool cut = false;
};
// Maps as the plan says. When the factorisation fails, writes one line on
// standard error and goes on with the conjugate gradient where the plan
// falls back, or throws ToolError. Other weights or border than cotan on the
// circle are recorded in a comment line at the top of the output
// (map_record.h). Pinned holes get diskmap's warning lines on standard
// error; free holes in a mesh with parts not connected to the longest loop
// throw ToolError, and so does a plan that breaks a rule (UsageError).
std::string runMap(const MapOptions& options);

}  // namespace diskmap::companion
