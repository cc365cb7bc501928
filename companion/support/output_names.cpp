/*
 * Checks output names by asking the file system what each path leads to, not by comparing strings;
 * the first bad name throws.
 */
#include "companion/support/output_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "companion/support/tool_error.h"

namespace diskmap::companion {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void checkOutputNames(const std::string& input, const std::vector<std::string>& outputs) {
    for (const std::string& out : outputs) {
        // Taking the error code keeps a failed status query from throwing: it counts as no folder,
        // as does an output not yet created.
        std::error_code ignored;
        if (std::filesystem::is_directory(out, ignored))
            throw ToolError(out + ": is a folder; name a file to write");
        if (sameFile(input, out))
            throw UsageError(out + ": is the input file; name another output so that the input is kept");
    }
}

}  // namespace diskmap::companion
