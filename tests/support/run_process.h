// Runs a program of the build as a child process and collects what it did.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace diskmap::test {

struct ProcessResult {
    int exitStatus = -1;    // exit code, or 128 + signal number when killed
    std::string out;        // everything written to standard output
    std::string err;        // everything written to standard error
    bool timedOut = false;  // killed after ProcessLimits::timeoutSeconds
};

// The sanitizer maps its shadow memory and keeps freed blocks in quarantine,
// so a memory bound on a child holds only without it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryBounded = false;
#else
inline constexpr bool kMemoryBounded = true;
#endif

// Resource limits and surroundings of the child; the defaults change nothing.
struct ProcessLimits {
    long long fileSizeBytes = -1;      // RLIMIT_FSIZE: a longer write fails with EFBIG
    long long dataBytes = -1;          // RLIMIT_DATA: heap and private mappings; an allocation beyond fails
    long long addressSpaceBytes = -1;  // RLIMIT_AS (ulimit -v): all mappings, the libraries' included
    int timeoutSeconds = 0;            // when > 0: killed by SIGKILL once it has run that long
    std::vector<std::string> environment;  // "NAME=value" set in the child; "NAME" alone removed
    // Standard output: empty for the file that ProcessResult::out collects
    // (or ProcessSetup::appendStdoutTo), a path to open for writing instead
    // (out is then empty), or "-" for a closed standard output.
    std::string standardOutput;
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
// ProcessResult::exitStatus, killing it first once it has run for
// timeoutSeconds when that is positive (then 128 + SIGKILL).
int startProcess(const std::string& program, const std::string& argv0,
                 const std::vector<std::string>& arguments, const std::filesystem::path& outputFolder);
int waitProcess(int pid, int timeoutSeconds = 0);

// An input that fails midway: a pseudo-terminal whose far end delivers some
// bytes and then closes, so that a reader of path() gets those bytes and then
// a read error (EIO), as from a failing disk.
class FailingInput {
public:
    FailingInput();  // ok() tells whether a pseudo-terminal could be had
    ~FailingInput();
    FailingInput(const FailingInput&) = delete;
    FailingInput& operator=(const FailingInput&) = delete;
    bool ok() const { return far_ >= 0 && near_ >= 0; }
    // The near end as a path for child processes started from now on.
    std::string path() const;
    // Writes bytes (at most 4000) at the far end and waits until they are
    // queued for a reader; call before starting the reader.
    bool deliver(const std::string& bytes) const;
    // Waits (at most timeoutSeconds) until the reader, process pid, has taken
    // every queued byte and waits in read for more, then closes the far end:
    // that read fails. False on timeout.
    bool failOnceTaken(int pid, int timeoutSeconds);

private:
    int far_ = -1;
    int near_ = -1;
};

// Runs program as runProcess does, with every argument "IN" replaced by the
// path of a FailingInput that delivers bytes and then fails; killed after
// timeoutSeconds. The far end's close usually gives the waiting read EIO, but
// the hang-up that follows it can overtake the reader, which then sees an end
// of file instead: such a run (its standard error without "read error") is
// repeated, up to 20 times, so that the result is that of a run that met the
// failure; the files named in outputs, which such a run may have written,
// are removed before it is repeated. exitStatus is -1 when no pseudo-terminal
// can be had.
ProcessResult runOnFailingInput(const std::string& program, const std::string& argv0,
                                const std::vector<std::string>& arguments, const std::string& bytes,
                                int timeoutSeconds, const std::vector<std::string>& outputs = {});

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

// Makes a full device (character device 1, 7) at path; false where making or
// opening it is not permitted (not root, a folder mounted without devices).
bool makeFullDevice(const std::string& path);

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
