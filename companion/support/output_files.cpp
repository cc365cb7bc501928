#include "companion/support/output_files.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "companion/support/tool_error.h"
#include "meshio/gzip_compress.h"
#include "meshio/output_file.h"

namespace diskmap::companion {

void writeOutputFiles(const std::vector<OutputContent>& files) {
    std::vector<std::unique_ptr<OutputFile>> outputs;
    for (const OutputContent& file : files) {
        outputs.push_back(std::make_unique<OutputFile>());
        errno = 0;
        if (!outputs.back()->open(file.path.c_str())) {
            const std::string reason = outputs.back()->error();
            throw ToolError(!reason.empty() ? reason
                                            : file.path + ": cannot create: " + std::strerror(errno));
        }
        const bool written = hasGzipSuffix(file.path) ? outputs.back()->write(gzipCompressed(file.bytes))
                                                      : outputs.back()->write(file.bytes);
        if (!written) throw ToolError(outputs.back()->error());
    }
    for (const std::unique_ptr<OutputFile>& output : outputs)
        if (!output->commit()) throw ToolError(output->error());
}

}  // namespace diskmap::companion
