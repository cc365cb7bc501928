/*
 * Runs the peer as a child process with its standard error sent to the report file, waits for it,
 * and then reads the phase times back from that file. Time comes from the peer's own report,
 * memory from the kernel's accounting of the child.
 */
#include "bench/igl_peer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <vector>

extern char** environ;

namespace diskmap::bench {

namespace {

// The value of a "name: value" line of the peer's report, or 0.
double reportValue(const std::string& reportPath, const std::string& name) {
    std::ifstream in(reportPath);
    std::string line;
    while (std::getline(in, line)) {
        // The prefix must start the line; \"read_s: 0.25\" gives 0.25, the 2 skipping the colon
        // and the space.
        if (line.rfind(name + ": ", 0) == 0) return std::stod(line.substr(name.size() + 2));
    }
    return 0.0;
}

}  // namespace

IglFigures runIglPeer(const std::string& programPath, const std::string& inputPath,
                      const std::string& outputPath, const std::string& reportPath) {
    IglFigures figures;
    std::vector<std::string> args = {programPath, inputPath, outputPath};
    std::vector<char*> argv;
    // The pointers refer into args, which must not change until the spawn; argv has to end with a
    // null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, reportPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return figures;

    int status = 0;
    struct rusage usage {};
    // wait4 also delivers the child's resource usage, which Linux reports in KiB, hence the factor
    // 1024 below.
    if (wait4(child, &status, 0, &usage) != child) return figures;
    figures.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    figures.peakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    if (figures.ran) {
        figures.readSeconds = reportValue(reportPath, "read_s");
        figures.harmonicSeconds = reportValue(reportPath, "harmonic_s");
        figures.writeSeconds = reportValue(reportPath, "write_s");
        figures.totalSeconds = reportValue(reportPath, "total_s");
    }
    return figures;
}

}  // namespace diskmap::bench
