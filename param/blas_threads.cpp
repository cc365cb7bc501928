#include "param/blas_threads.h"

#include <algorithm>
#include <thread>

#include <dlfcn.h>

namespace diskmap {
namespace {

using SetThreads = void (*)(int);

SetThreads openBlasSetThreads() {
    return reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
}

}  // namespace

bool blasIsOpenBlas() { return openBlasSetThreads() != nullptr; }

bool setBlasThreads(int threads) {
    const SetThreads set = openBlasSetThreads();
    if (set == nullptr) return false;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    set(std::max(1, cores > 0 ? std::min(threads, cores) : threads));
    return true;
}

}  // namespace diskmap
