// Runs a program of the build as a child process and collects what it did.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace diskmap::testing {

struct ProcessResult {
    int exitStatus = -1;   // exit code, or 128 + signal number when killed
    std::string out;       // everything written to standard output
    std::string err;       // everything written to standard error
};

// Runs program with argv[0] = argv0 and the given arguments, standard input
// from /dev/null. Output is collected through files in a fresh temporary
// folder, which is removed afterwards.
ProcessResult runProcess(const std::string& program, const std::string& argv0,
                         const std::vector<std::string>& arguments);

// Path of the diskmap executable, from DISKMAP_EXE; fails the test if unset.
std::string diskmapExecutable();

// A temporary folder made for one test and removed with everything in it
// when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whole content of a file, or an empty string if it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Writes text to a file, replacing it.
void writeFile(const std::filesystem::path& path, const std::string& text);

}  // namespace diskmap::testing
