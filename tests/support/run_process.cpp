#include "tests/support/run_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <utility>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace diskmap::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "diskmap-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Make everything removable again, should a test have locked it.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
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
    std::vector<std::string> storage{argv0};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = setup.appendStdoutTo.empty() ? ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                                     : ::open(setup.appendStdoutTo.c_str(), O_WRONLY | O_APPEND);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int fd3 = setup.appendFd3To.empty() ? -2 : ::open(setup.appendFd3To.c_str(), O_WRONLY | O_APPEND);
        if (in < 0 || out < 0 || err < 0 || fd3 == -1) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (fd3 >= 0) ::dup2(fd3, 3);
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The program starts with the default actions, whatever the test runner ignores.
        for (int s : {SIGHUP, SIGINT, SIGTERM, SIGXFSZ, SIGPIPE}) ::signal(s, SIG_DFL);
        for (const auto& [resource, bytes] : {std::pair{RLIMIT_FSIZE, limits.fileSizeBytes},
                                             std::pair{RLIMIT_DATA, limits.dataBytes},
                                             std::pair{RLIMIT_AS, limits.addressSpaceBytes}}) {
            const struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            if (bytes >= 0 && ::setrlimit(resource, &limit) != 0) ::_exit(126);
        }
        if (setup.user >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(setup.user)) != 0 ||
                                ::setuid(static_cast<uid_t>(setup.user)) != 0)) {
            ::_exit(126);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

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
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) result.exitStatus = statusOf(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

int startProcess(const std::string& program, const std::string& argv0, const std::vector<std::string>& arguments,
                 const std::filesystem::path& outputFolder) {
    return spawn(program, argv0, arguments, (outputFolder / "stdout").string(), (outputFolder / "stderr").string(),
                 ProcessSetup{});
}

int waitProcess(int pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid ? statusOf(status) : -1;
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
