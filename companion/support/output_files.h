// Writing the files of one run so that a failure leaves none of them changed.
#pragma once

#include <string>
#include <vector>

#include "meshio/output_file.h"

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

// writeOutputFile for a content made in parts: the file is opened first,
// then each part is written as produce gives it (writeAndCommit,
// meshio/output_file.h), so that the content is never held whole (a name
// ending in ".gz" gathers it to compress it). A failure to open or write,
// or an exception of produce, leaves the target as it was, but for what
// was written into a device, pipe or descriptor (meshio/output_file.h).
// Throws ToolError naming the path and the reason.
void writeOutputFileInParts(const std::string& path, const OutputParts& produce);

}  // namespace diskmap::companion
