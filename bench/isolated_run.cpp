/*
 * Runs work in a forked child and brings its result back through a shared anonymous mapping, so
 * the measurement's memory use stays out of the parent.
 */
#include "bench/isolated_run.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <exception>

namespace diskmap::bench {

bool runForked(void* result, std::size_t bytes, const std::function<void(void*)>& work) {
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("diskmap-bench: mmap");
        return false;
    }
    // Output still buffered at the fork would be written by both processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("diskmap-bench: fork");
        munmap(shared, bytes);
        return false;
    }
    if (child == 0) {
        int status = 0;
        try {
            work(shared);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "diskmap-bench: %s\n", e.what());
            status = 1;
        }
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the parent.
        _exit(status);
    }
    int status = 0;
    const bool waited = waitpid(child, &status, 0) == child;
    const bool ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) std::fprintf(stderr, "diskmap-bench: a measurement run failed\n");
    // Copied as raw bytes, so the result must be trivially copyable; after a failure it stays
    // untouched.
    if (ok) std::memcpy(result, shared, bytes);
    munmap(shared, bytes);
    return ok;
}

}  // namespace diskmap::bench
