/*
 * Points a descriptor at a file and keeps a duplicate of the old target, which finish puts back;
 * the destructor calls finish too, so leaving a test early also restores the output.
 */
#include "tests/support/output_capture.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/run_process.h"

namespace diskmap::test {
namespace {

void flushAll() {
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
}

}  // namespace

OutputCapture::OutputCapture(int fd, const std::filesystem::path& folder)
    : fd_(fd), file_(folder / ("captured-" + std::to_string(fd))) {
    // Text buffered before the capture must leave through the old descriptor, or it would land in
    // the file.
    flushAll();
    const int target = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (target < 0) throw std::runtime_error("cannot create the capture file");
    saved_ = ::dup(fd_);
    ::dup2(target, fd_);
    ::close(target);
}

OutputCapture::~OutputCapture() { finish(); }

std::string OutputCapture::finish() {
    // A negative value marks a finished capture, so the destructor's call after an explicit finish
    // does nothing.
    if (saved_ < 0) return {};
    flushAll();
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
    std::string content = readFile(file_);
    std::filesystem::remove(file_);
    return content;
}

}  // namespace diskmap::test
