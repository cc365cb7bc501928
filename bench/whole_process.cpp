/*
 * Spawns a program, waits for that one child and turns its exit status and the kernel's resource
 * usage into figures.
 */
#include "bench/whole_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>

#include "bench/process_memory.h"

extern char** environ;

namespace diskmap::bench {

ProcessFigures runProcess(const std::vector<std::string>& args, const std::string& outputPath) {
    ProcessFigures figures;
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    // argv points into copies, which must stay unchanged until the spawn.
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Comes after the open, so that standard error follows standard output into the file.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t child;
    // No PATH search: args[0] must be a path.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return figures;

    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return figures;
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child ended by a signal or a nonzero status leaves ran false, but its times and memory are
    // still filled in.
    figures.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The C library declares ru_maxrss inside a union.
    figures.peakBytes =
        static_cast<long long>(usage.ru_maxrss) * 1024;  // NOLINT(cppcoreguidelines-pro-type-union-access)
    figures.userSeconds = secondsOf(usage.ru_utime);
    figures.systemSeconds = secondsOf(usage.ru_stime);
    return figures;
}

}  // namespace diskmap::bench
