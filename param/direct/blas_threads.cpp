#include "param/direct/blas_threads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

namespace diskmap {
namespace {

using SetThreads = void (*)(int);

SetThreads openBlasSetThreads() {
    return reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
}

// The BLAS's triangular solve of matrices (dtrsm of its Fortran interface).
using Trsm = void (*)(const char* side, const char* uplo, const char* transa, const char* diag, const int* m,
                      const int* n, const double* alpha, const double* a, const int* lda, double* b,
                      const int* ldb);

Trsm blasTrsm() { return reinterpret_cast<Trsm>(dlsym(RTLD_DEFAULT, "dtrsm_")); }

// The OpenMP runtime's setting of max-active-levels, when one is loaded.
struct OpenMpLevels {
    int (*get)() = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
    void (*set)(int) = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    bool loaded() const { return get != nullptr && set != nullptr; }
};

// OpenBLAS's work buffer (BUFFER_SIZE of its x86-64 and ARM64 builds, plus
// the page it aligns it by), taken once by every thread that runs a BLAS call.
constexpr std::size_t kOpenBlasBufferBytes = (std::size_t{128} << 20) + 4096;

// Room for what the factorisation allocates beside the estimates: CHOLMOD's
// workspaces, the solve's columns, the C++ and C libraries.
constexpr std::size_t kMarginBytes = std::size_t{16} << 20;

// What setBlasThreads asked for (0: idleProcessors() at each start),
// and what startBlasThreads last gave OpenBLAS (0 before the first):
// OpenBLAS is told only of a change, so that factorisations running in
// parallel with the same count never change it under one another.
std::mutex threadsMutex;
int requestedThreads = kDefaultBlasThreads;
int appliedThreads = 0;

// The affinity mask the process started with, while holdBlasThreadsAtLoad
// holds it narrowed.
cpu_set_t heldMask;
bool maskHeld = false;

// The stack (with its guard page) of a thread started with the default
// attributes, as OpenBLAS and OpenMP start theirs.
std::size_t threadStackBytes() {
    std::size_t bytes = std::size_t{8} << 20;
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &bytes);
        pthread_attr_destroy(&attributes);
    }
    return bytes + 4096;
}

// Whether the process may map bytes more now: the address-space and data
// limits and the system's overcommit rule decide; nothing is touched.
bool addressSpaceHolds(std::size_t bytes) {
    void* const block =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return false;
    munmap(block, bytes);
    return true;
}

std::size_t saturatingSum(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

}  // namespace

bool blasIsOpenBlas() { return openBlasSetThreads() != nullptr; }

void holdBlasThreadsAtLoad(int, char**, char**) {
    if (sched_getaffinity(0, sizeof heldMask, &heldMask) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &heldMask)) continue;
        CPU_SET(cpu, &one);
        maskHeld = sched_setaffinity(0, sizeof one, &one) == 0;
        return;
    }
}

void releaseBlasThreadsHold() {
    if (maskHeld) sched_setaffinity(0, sizeof heldMask, &heldMask);
    maskHeld = false;
}

bool setBlasThreads(int threads) {
    const SetThreads set = openBlasSetThreads();
    if (set == nullptr) return false;
    const int allowed = allowedProcessors();
    const std::lock_guard<std::mutex> lock(threadsMutex);
    requestedThreads = std::clamp(threads, 0, allowed);
    return true;
}

int startBlasThreads(std::size_t workBytes, int helperThreads) {
    const std::size_t stack = threadStackBytes();
    const std::size_t own = saturatingSum(saturatingSum(workBytes, kMarginBytes),
                                          static_cast<std::size_t>(helperThreads) * stack);
    const SetThreads set = openBlasSetThreads();
    if (set == nullptr) return addressSpaceHolds(own) ? 1 : 0;
    const std::lock_guard<std::mutex> lock(threadsMutex);
    const int wanted = requestedThreads > 0 ? requestedThreads : idleProcessors();
    for (int threads = wanted; threads >= 1; --threads) {
        const auto count = static_cast<std::size_t>(threads);
        if (!addressSpaceHolds(saturatingSum(own, count * kOpenBlasBufferBytes + (count - 1) * stack)))
            continue;
        if (threads != appliedThreads) set(threads);
        appliedThreads = threads;
        return threads;
    }
    return 0;
}

void takeBlasBuffers(int threads) {
    const Trsm trsm = blasTrsm();
    if (!blasIsOpenBlas() || trsm == nullptr || threads < 1) return;
    // Every call of a triangular solve takes a buffer for its thread; OpenBLAS
    // shares one out among threads only from 65536 entries of the right-hand
    // side on.
    const int n = threads == 1 ? 1 : 256;
    const std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
    std::vector<double> b(a.size(), 1.0);
    const double one = 1.0;
    trsm("L", "L", "N", "U", &n, &n, &one, a.data(), &n, b.data(), &n);
}

int blasThreadsInUse() {
    const std::lock_guard<std::mutex> lock(threadsMutex);
    return appliedThreads;
}

SerialOpenMpRegions::SerialOpenMpRegions() {
    const OpenMpLevels levels;
    if (!levels.loaded()) return;
    savedLevels_ = levels.get();
    levels.set(0);
}

SerialOpenMpRegions::~SerialOpenMpRegions() {
    if (active()) OpenMpLevels().set(savedLevels_);
}

}  // namespace diskmap
