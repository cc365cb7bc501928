/*
 * Asks the kernel for this process's own peak memory and processor time, giving zeros when a
 * figure cannot be had.
 */
#include "bench/process_memory.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace diskmap::bench {

long long peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long long kilobytes = 0;
            status >> kilobytes;
            // The kernel gives kilobytes of 1024 bytes: 2048 becomes 2097152.
            return kilobytes * 1024;
        }
        // Drops the rest of the line, so key is next a line's first word.
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

ProcessorTime processorTime() {
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return {};
    return {secondsOf(usage.ru_utime), secondsOf(usage.ru_stime)};
}

double secondsOf(const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
}

}  // namespace diskmap::bench
