// Writing the files of one run so that a failure leaves none of them changed.
#pragma once

#include <string>
#include <vector>

namespace diskmap::companion {

struct OutputContent {
    std::string path;
    std::string bytes;
};

// Opens every path (by the rules of meshio/output_file.h), then writes every
// content, then commits them all together, so that an open or write failure
// leaves no file changed and a signal ends the run before any target changes
// or after all are in place. files[0] is the output named on the command
// line; the others are made beside it. A set in which two members are the
// same file, or a member after the first is the file at inputPath (when
// given), is refused before anything is written: the first may be the input,
// which has been read whole. A path whose name ends in ".gz" gets its content
// gzip-compressed. Throws ToolError naming the path and the reason.
void writeOutputFiles(const std::vector<OutputContent>& files, const std::string& inputPath = {});

// writeOutputFiles for a run of one output file, bytes taken over rather
// than copied.
void writeOutputFile(std::string path, std::string bytes, const std::string& inputPath = {});

}  // namespace diskmap::companion
