// The tests' one capture of the process's standard output or standard error,
// at the descriptor level, so that printf and stream output are both caught.
// For code that writes there by contract (the path overloads of the reader
// and writer); a library that takes a stream is tested with its own stream.
#pragma once

#include <filesystem>
#include <string>

namespace diskmap::test {

// Redirects file descriptor fd (1 or 2) into a file in folder until finish().
class OutputCapture {
public:
    OutputCapture(int fd, const std::filesystem::path& folder);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Restores the descriptor, removes the file and returns what was written.
    std::string finish();

private:
    int fd_;
    int saved_ = -1;
    std::filesystem::path file_;
};

}  // namespace diskmap::test
