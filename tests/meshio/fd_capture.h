// Capture of standard output or standard error at the descriptor level, so
// that printf and stream output are both caught.
#pragma once

#include <filesystem>
#include <string>

namespace diskmap::testing {

// Redirects file descriptor fd (1 or 2) into a file in folder until finish().
class FdCapture {
public:
    FdCapture(int fd, const std::filesystem::path& folder);
    ~FdCapture();
    FdCapture(const FdCapture&) = delete;
    FdCapture& operator=(const FdCapture&) = delete;

    // Restores the descriptor, removes the file and returns what was written.
    std::string finish();

private:
    int fd_;
    int saved_ = -1;
    std::filesystem::path file_;
};

}  // namespace diskmap::testing
