/*
 * Decides how many threads a pass gets and runs its numbered tasks, holding back each task's
 * exception until every started thread has been joined.
 */
#include "mesh/parallel_chunks.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <sched.h>

namespace diskmap {

int allowedProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int chunkCount(std::size_t records, const ChunkThreads& split) {
    const int threads = split.threads > 0 ? split.threads : std::min(kChunkThreads, allowedProcessors());
    // With four threads and 50000 records per thread, 120000 records give 120000 / 50000 = 2
    // chunks, and 99999 give 1.
    const std::size_t fit = records / std::max<std::size_t>(split.recordsPerThread, 1);
    return static_cast<int>(std::clamp<std::size_t>(fit, 1, static_cast<std::size_t>(threads)));
}

void runTasks(int count, const std::function<void(int)>& task) {
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    const auto run = [&](int k) {
        try {
            task(k);
        } catch (...) {
            // Each task writes only its own slot, so no lock is needed; an exception leaving a
            // thread's function would end the process.
            errors[k] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    int started = 1;
    for (; started < count; ++started) {
        try {
            threads.emplace_back(run, started);
        } catch (...) {  // std::system_error, or std::bad_alloc for the thread's state
            break;
        }
    }
    run(0);
    for (int k = started; k < count; ++k) run(k);
    // Joined before any rethrow, since the threads use errors and task by reference.
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

}  // namespace diskmap
