/*
 * Writes a command's results in stages: open each output, check for clashes, write the contents,
 * and commit them together at the end. A failure before the last stage throws a ToolError with no
 * output committed. Contents go through gzip when the path has a gzip suffix.
 */
#include "companion/support/output_files.h"

#include <cstring>
#include <memory>
#include <utility>

#include "companion/support/tool_error.h"
#include "meshio/gzip_compress.h"
#include "meshio/output_file.h"

namespace diskmap::companion {
namespace {

void openOutput(OutputFile& file, const std::string& path) {
    if (!file.open(path.c_str()))
        throw ToolError(path + ": cannot create: " + std::strerror(file.errorNumber()));
}

}  // namespace

void writeOutputFiles(const std::vector<OutputContent>& files, const std::string& inputPath) {
    // Held by pointer, so the addresses gathered in committed stay valid.
    std::vector<std::unique_ptr<OutputFile>> outputs;
    for (const OutputContent& file : files) {
        outputs.push_back(std::make_unique<OutputFile>());
        openOutput(*outputs.back(), file.path);
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Compares each pair once, after all outputs are open and before any content is written.
        for (std::size_t j = 0; j < i; ++j) {
            if (outputs[i]->sameFile(*outputs[j]))
                throw ToolError(
                    files[i].path + ": the same file as " + files[j].path +
                    ", which this command also writes; nothing written (choose another output name)");
        }
        // The first output is exempt, so it may replace the input; an empty inputPath turns the
        // check off.
        if (i > 0 && !inputPath.empty() && outputs[i]->isFile(inputPath.c_str()))
            throw ToolError(files[i].path + ": the same file as the input " + inputPath +
                            "; nothing written (choose another output name)");
    }
    std::vector<OutputFile*> committed;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const bool written = hasGzipSuffix(files[i].path) ? outputs[i]->write(gzipCompressed(files[i].bytes))
                                                          : outputs[i]->write(files[i].bytes);
        if (!written) throw ToolError(outputs[i]->error());
        committed.push_back(outputs[i].get());
    }
    // commitAll gives back the output that failed, or null when all went through.
    if (const OutputFile* failed = commitAll(committed)) throw ToolError(failed->error());
}

// A single file is always the first output, so here inputPath never causes a refusal.
void writeOutputFile(std::string path, std::string bytes, const std::string& inputPath) {
    std::vector<OutputContent> files;
    files.push_back({std::move(path), std::move(bytes)});
    writeOutputFiles(files, inputPath);
}

// For content that produce supplies in pieces, so it need not be held in memory as one string; no
// clash checks are made.
void writeOutputFileInParts(const std::string& path, const OutputParts& produce) {
    OutputFile file;
    openOutput(file, path);
    if (!writeAndCommit(file, produce, hasGzipSuffix(path))) throw ToolError(file.error());
}

}  // namespace diskmap::companion
