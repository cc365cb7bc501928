// Runs a program of the build as a child process and collects what it did.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace diskmap::test {

struct ProcessResult {
    int exitStatus = -1;   // exit code, or 128 + signal number when killed
    std::string out;       // everything written to standard output
    std::string err;       // everything written to standard error
};

// The sanitizer maps its shadow memory and keeps freed blocks in quarantine,
// so a memory bound on a child holds only without it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryBounded = false;
#else
inline constexpr bool kMemoryBounded = true;
#endif

// Resource limits of the child; -1 leaves a limit as it is.
struct ProcessLimits {
    long long fileSizeBytes = -1;  // RLIMIT_FSIZE: a longer write fails with EFBIG
    long long dataBytes = -1;      // RLIMIT_DATA: heap and private mappings; an allocation beyond fails
    long long addressSpaceBytes = -1;  // RLIMIT_AS (ulimit -v): all mappings, the libraries' included
};

// How the child starts besides its limits.
struct ProcessSetup {
    ProcessLimits limits;
    int user = -1;                         // when not -1, runs as this user id and group id, without groups
    std::filesystem::path appendStdoutTo;  // standard output appended to this file instead of collected
    std::filesystem::path appendFd3To;     // descriptor 3 open on this file for appending
};

// Runs program with argv[0] = argv0 and the given arguments, standard input
// from /dev/null and core dumps off. Output is collected through files in a
// fresh temporary folder, which is removed afterwards.
ProcessResult runProcess(const std::string& program, const std::string& argv0,
                         const std::vector<std::string>& arguments, const ProcessLimits& limits = {});
ProcessResult runProcess(const std::string& program, const std::string& argv0,
                         const std::vector<std::string>& arguments, const ProcessSetup& setup);

// Starts program as runProcess does, without waiting, its standard output
// and error going to files "stdout" and "stderr" in outputFolder; the process
// id, or -1. waitProcess reaps it and gives its exit status in the form of
// ProcessResult::exitStatus.
int startProcess(const std::string& program, const std::string& argv0, const std::vector<std::string>& arguments,
                 const std::filesystem::path& outputFolder);
int waitProcess(int pid);

// Paths of the diskmap and diskmap-generate executables of this build.
std::string diskmapExecutable();
std::string generatorExecutable();

// The folder of shared scan meshes, the DISKMAP_SHARED_MESHES cache path of
// the build; it may be absent.
std::filesystem::path sharedMeshesFolder();

// Runs "diskmap -harmonic_map in out" as runProcess does.
ProcessResult runDiskmap(const std::string& in, const std::string& out, const ProcessLimits& limits = {});

// What the solve writes on standard error: the two progress lines, and the
// warning line of a coordinate whose solve failed.
inline const std::string kProgress = "Eigen Decomposition\nEigen Decomposition Finished\n";
inline const std::string kWarning = "Waring: Eigen decomposition failed\n";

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

}  // namespace diskmap::test
