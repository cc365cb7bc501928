/*
 * Finds OpenBLAS's thread setter by name in the running process, so nothing here needs OpenBLAS at
 * link time, and bounds requests by the affinity mask.
 */
#include "param/blas_threads.h"

#include <algorithm>
#include <thread>

#include <dlfcn.h>
#include <sched.h>

namespace diskmap {
namespace {

using SetThreads = void (*)(int);

SetThreads openBlasSetThreads() {
    return reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
}

}  // namespace

int defaultBlasThreads() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
    // Reached only when the affinity query fails; hardware_concurrency may return 0, which max
    // raises to 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

bool blasIsOpenBlas() { return openBlasSetThreads() != nullptr; }

bool setBlasThreads(int threads) {
    const SetThreads set = openBlasSetThreads();
    if (set == nullptr) return false;
    set(std::clamp(threads, 1, defaultBlasThreads()));
    return true;
}

}  // namespace diskmap
