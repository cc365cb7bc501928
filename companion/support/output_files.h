// Writing the files of one run so that a failure leaves none of them changed.
#pragma once

#include <string>
#include <vector>

namespace diskmap::companion {

struct OutputContent {
    std::string path;
    std::string bytes;
};

// Opens every path and writes every content before the first commit, so
// that an open or write failure leaves no file changed. A path whose name
// ends in ".gz" gets its content gzip-compressed. Throws ToolError naming the
// path and the reason.
void writeOutputFiles(const std::vector<OutputContent>& files);

}  // namespace diskmap::companion
