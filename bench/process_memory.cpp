/*
 * Scans the kernel's status text key by key, skipping the rest of each other line, and turns the
 * kilobytes found into bytes.
 */
#include "bench/process_memory.h"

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
            return kilobytes * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

}  // namespace diskmap::bench
