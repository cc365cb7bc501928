// The run sequence of each diskmap-tools subcommand. Each returns the
// one-line summary for standard error (without end of line) and throws
// ToolError on a failed run, after which no output file has been changed.
#pragma once

#include <optional>
#include <string>

#include "mesh/records.h"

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
};
// Writes the report on standard output.
std::string runReport(const ReportOptions& options);

struct DrawOptions {
    std::string input;
    std::string output;
    int size = 1024;
    std::string mode = "layout";  // or "checker"
    std::optional<Vector3> view;
};
std::string runDraw(const DrawOptions& options);

}  // namespace diskmap::companion
