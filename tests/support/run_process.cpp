/*
 * Children are forked with their standard streams on files, waited for with an optional deadline,
 * and their output is read back once they have ended. spawn forks and prepares the child, reap
 * waits and kills; the blocking run and the start/wait pair both rest on these two. For a failing
 * input a pseudo-terminal is filled before the child starts, and its far end is closed once the
 * child is seen waiting in read. The folder holding the output files must outlive both the child
 * and the reading of them.
 */
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace diskmap::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "diskmap-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string; path_ copies the
    // result before pattern goes.
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Make everything removable again, should a test have locked it.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so without the is_symlink test a link would have its
        // target's permissions changed. The entry is unlocked before increment tries to descend
        // into it.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

bool makeFullDevice(const std::string& path) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) return false;
    // A mount without devices lets the node be made but not opened, so only a trial open shows
    // that it can be used.
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // Inserting an empty or unopened file's buffer only sets a fail flag on content; str() still
    // gives the empty string.
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

namespace {

// Forks and runs program with its standard streams on the given files; -1 on
// failure to fork.
pid_t spawn(const std::string& program, const std::string& argv0, const std::vector<std::string>& arguments,
            const std::string& outPath, const std::string& errPath, const ProcessSetup& setup) {
    const ProcessLimits& limits = setup.limits;
    // storage owns the characters argv points to, so it must not change once argv is filled.
    // Arguments {"a", "b"} give argv0, a, b and the closing null that execv requires.
    std::vector<std::string> storage{argv0};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    // The child leaves this branch only through execv or _exit, so the runner's exit handlers and
    // buffered output do not run twice. Status 126 means the set-up failed, 127 that execv did.
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const bool closedOut = limits.standardOutput == "-";
        const std::string& outFile = limits.standardOutput.empty() ? outPath : limits.standardOutput;
        // A closed output wins over appendStdoutTo, which wins over limits.standardOutput. The
        // append file is opened without O_CREAT and must exist already.
        const int out = closedOut ? -1
                        : setup.appendStdoutTo.empty()
                            ? ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                            : ::open(setup.appendStdoutTo.c_str(), O_WRONLY | O_APPEND);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // -2 means that no descriptor 3 was asked for, which keeps it apart from the -1 of a
        // failed open.
        const int fd3 =
            setup.appendFd3To.empty() ? -2 : ::open(setup.appendFd3To.c_str(), O_WRONLY | O_APPEND);
        if (in < 0 || (out < 0 && !closedOut) || err < 0 || fd3 == -1) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(err, 2);
        if (closedOut) {
            ::close(1);
        } else {
            ::dup2(out, 1);
        }
        // This comes after the other dup2 calls because one of the files above may itself have
        // been given number 3; by now it has its copy on a standard stream.
        if (fd3 >= 0) ::dup2(fd3, 3);
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The program starts with the default actions, whatever the test runner ignores.
        for (int s : {SIGHUP, SIGINT, SIGTERM, SIGXFSZ, SIGPIPE}) ::signal(s, SIG_DFL);
        // Soft and hard limit get the same value. A negative value leaves the inherited limit
        // alone, while 0 is a real limit.
        for (const auto& [resource, bytes] :
             {std::pair{RLIMIT_FSIZE, limits.fileSizeBytes}, std::pair{RLIMIT_DATA, limits.dataBytes},
              std::pair{RLIMIT_AS, limits.addressSpaceBytes}}) {
            const struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            if (bytes >= 0 && ::setrlimit(resource, &limit) != 0) ::_exit(126);
        }
        // Groups and group id change first, since after setuid the process may no longer have the
        // right to change them.
        if (setup.user >= 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(setup.user)) != 0 ||
             ::setuid(static_cast<uid_t>(setup.user)) != 0)) {
            ::_exit(126);
        }
        // Only the first equals sign splits: "A=b=c" sets A to "b=c", "A=" sets it empty and "A"
        // removes it. This alters the child's copy of the environment, which execv passes on.
        for (const std::string& entry : limits.environment) {
            const std::size_t equals = entry.find('=');
            const int set = equals == std::string::npos
                                ? ::unsetenv(entry.c_str())
                                : ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
            if (set != 0) ::_exit(126);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for pid, killing it once it has run for timeoutSeconds when that is
// positive; false when it cannot be waited for.
bool reap(pid_t pid, int timeoutSeconds, int& status, bool& timedOut) {
    if (timeoutSeconds > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        for (;;) {
            // With WNOHANG, 0 means still running, so any other value ends the polling: pid when
            // reaped, -1 on error.
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done != 0) return done == pid;
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        timedOut = true;
    }
    // Reached without a deadline or just after SIGKILL; a killed child must be waited for too, or
    // it stays a zombie.
    return ::waitpid(pid, &status, 0) == pid;
}

// Exit code 3 gives 3; death by SIGKILL, signal 9, gives 137.
int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

ProcessResult runProcess(const std::string& program, const std::string& argv0,
                         const std::vector<std::string>& arguments, const ProcessLimits& limits) {
    ProcessSetup setup;
    setup.limits = limits;
    return runProcess(program, argv0, arguments, setup);
}

ProcessResult runProcess(const std::string& program, const std::string& argv0,
                         const std::vector<std::string>& arguments, const ProcessSetup& setup) {
    TempDir dir;
    const std::string outPath = (dir / "stdout").string();
    const std::string errPath = (dir / "stderr").string();
    const pid_t pid = spawn(program, argv0, arguments, outPath, errPath, setup);
    ProcessResult result;
    int status = 0;
    // The test of pid also keeps -1 away from waitpid, where it would mean any child. After a
    // failed fork exitStatus stays -1.
    if (pid > 0 && reap(pid, setup.limits.timeoutSeconds, status, result.timedOut))
        result.exitStatus = statusOf(status);
    // When standard output went elsewhere this file was never made, and readFile gives an empty
    // string.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

int startProcess(const std::string& program, const std::string& argv0,
                 const std::vector<std::string>& arguments, const std::filesystem::path& outputFolder) {
    return spawn(program, argv0, arguments, (outputFolder / "stdout").string(),
                 (outputFolder / "stderr").string(), ProcessSetup{});
}

int waitProcess(int pid, int timeoutSeconds) {
    int status = 0;
    bool timedOut = false;
    return reap(pid, timeoutSeconds, status, timedOut) ? statusOf(status) : -1;
}

FailingInput::FailingInput() {
    // O_CLOEXEC keeps the far end out of the child; a copy there would hold the terminal open
    // after failOnceTaken closes this one, and the read would not fail.
    far_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (far_ < 0 || ::grantpt(far_) != 0 || ::unlockpt(far_) != 0) return;
    const char* name = ::ptsname(far_);
    if (name == nullptr) return;
    near_ = ::open(name, O_RDONLY | O_NOCTTY);  // inherited by child processes
    struct termios raw;
    // Raw mode passes bytes through unchanged and at once; otherwise the terminal would hold them
    // until a line ends and interpret control characters.
    if (near_ >= 0 && ::tcgetattr(near_, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(near_, TCSANOW, &raw);
    }
}

FailingInput::~FailingInput() {
    if (far_ >= 0) ::close(far_);
    if (near_ >= 0) ::close(near_);
}

// "self" is whichever process opens the path, so a child reaches the near end through its own
// inherited descriptor of the same number.
std::string FailingInput::path() const { return "/proc/self/fd/" + std::to_string(near_); }

namespace {

int queuedBytes(int near) {
    int queued = -1;
    return ::ioctl(near, FIONREAD, &queued) == 0 ? queued : -1;
}

// Whether process pid waits in the read system call on a descriptor of the
// same file as this process's descriptor fd; true where the system does not
// tell.
bool waitsInRead(int pid, int fd) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    unsigned long readFd = 0;
    if (!(in >> number)) return true;
    // The call's number is decimal and its arguments hexadecimal; the first argument of read is
    // the descriptor.
    if (number != SYS_read || !(in >> std::hex >> readFd)) return false;
    std::error_code error;
    // Link targets are compared, not numbers, because the child may have opened the terminal again
    // under another descriptor.
    const auto mine = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    const auto theirs = std::filesystem::read_symlink(
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(readFd), error);
    return !error && mine == theirs;
}

// Waits until ready() holds, at most timeoutSeconds.
template <typename Ready>
bool waitUntil(Ready ready, int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

bool FailingInput::deliver(const std::string& bytes) const {
    if (bytes.size() > 4000 ||
        ::write(far_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return false;
    // The count must equal this call's bytes, so one input takes one delivery: 100 bytes and then
    // 50 would queue 150 and time out.
    return waitUntil([&] { return queuedBytes(near_) == static_cast<int>(bytes.size()); }, 10);
}

bool FailingInput::failOnceTaken(int pid, int timeoutSeconds) {
    // An empty queue is not enough, as the reader may still be working on the last bytes.
    if (!waitUntil([&] { return queuedBytes(near_) == 0 && waitsInRead(pid, near_); }, timeoutSeconds))
        return false;
    ::close(far_);
    // Keeps the destructor from closing a number that may have been reused.
    far_ = -1;
    return true;
}

ProcessResult runOnFailingInput(const std::string& program, const std::string& argv0,
                                const std::vector<std::string>& arguments, const std::string& bytes,
                                int timeoutSeconds, const std::vector<std::string>& outputs) {
    ProcessResult result;
    for (int attempt = 0; attempt < 20; ++attempt) {
        for (const std::string& output : outputs) {
            std::error_code ignored;
            std::filesystem::remove(output, ignored);
        }
        // Each attempt needs a new terminal, since the last one's far end is closed.
        FailingInput input;
        if (!input.ok() || !input.deliver(bytes)) return {};
        std::vector<std::string> words = arguments;
        for (std::string& word : words)
            if (word == "IN") word = input.path();
        TempDir dir;
        const int pid = startProcess(program, argv0, words, dir.path());
        // This also reports a timeout for a program that ends without taking every queued byte.
        result.timedOut = !input.failOnceTaken(pid, timeoutSeconds);
        result.exitStatus = waitProcess(pid, timeoutSeconds);
        result.out = readFile(dir / "stdout");
        result.err = readFile(dir / "stderr");
        if (result.timedOut || result.err.find("read error") != std::string::npos) break;
    }
    return result;
}

std::string diskmapExecutable() { return DISKMAP_EXE; }

std::string generatorExecutable() { return DISKMAP_GENERATE; }

std::filesystem::path sharedMeshesFolder() { return DISKMAP_SHARED_MESHES; }

}  // namespace diskmap::test

namespace diskmap::test {

ProcessResult runDiskmap(const std::string& in, const std::string& out, const ProcessLimits& limits) {
    return runProcess(diskmapExecutable(), "diskmap", {"-harmonic_map", in, out}, limits);
}

}  // namespace diskmap::test
