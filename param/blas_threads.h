// The BLAS beneath the sparse Cholesky factorisation, as found at run time:
// the system's libblas.so.3 is either the reference BLAS (one thread) or
// OpenBLAS, which exports its own thread-count functions.
//
// OpenBLAS starts one thread per core in its initialiser, when it is loaded,
// and later takes a work buffer of 128 MiB per thread that runs a BLAS call.
// Under an address-space or data limit (ulimit -v, -d) either can fail: it
// then ends the process with its own message, or waits forever for the
// buffer. So a program holds its threads at load (holdBlasThreadsAtLoad)
// and starts them only for a factorisation, as many as the limits leave room
// for (startBlasThreads).
#pragma once

#include <cstddef>

namespace diskmap {

// The OpenBLAS thread count of a map when none is asked for: the number of
// processors this process may run on (its affinity mask), at least 1.
int defaultBlasThreads();

// True when OpenBLAS is loaded in this process.
bool blasIsOpenBlas();

// OpenBLAS starts as many threads as its environment variables ask for, but
// at most one per core of the process's affinity mask, in its initialiser;
// for a library the executable is linked with, that is before main. Register
// holdBlasThreadsAtLoad in the executable's preinit array, which runs before
// any shared library initialises: it narrows the mask to one core of it, so
// that OpenBLAS starts no thread (whatever OPENBLAS_NUM_THREADS says: a
// variable set here would be lost, as the C library adopts the original
// environment when it initialises). releaseBlasThreadsHold, first thing in
// main, restores the mask; libraries that counted cores while it was
// narrowed keep one as their default, which startBlasThreads overrides for
// OpenBLAS. The arguments are those of a preinit entry, and unused.
void holdBlasThreadsAtLoad(int argc, char** argv, char** envp);
void releaseBlasThreadsHold();

// Sets the number of threads that OpenBLAS is to use for the factorisations
// from now on: threads, but at least 1 and at most defaultBlasThreads(); they
// are started by startBlasThreads. Returns false, and does nothing, when the
// BLAS is not OpenBLAS.
bool setBlasThreads(int threads);

// Before a factorisation that will allocate workBytes and start
// helperThreads threads of its own (beside the BLAS's): starts the OpenBLAS
// threads that setBlasThreads asked for, or fewer, as many as the address
// space left by the process's limits holds together with their stacks,
// OpenBLAS's work buffer for each and the factorisation's own needs. Returns
// the number of threads the BLAS will use, at least 1; 0 when not even one
// fits, and then the factorisation must not run. Without OpenBLAS the BLAS
// needs no buffer and runs on the caller's thread. OpenBLAS is told the
// count only when it differs from the last one given, so that parallel
// factorisations with the same count leave it alone.
int startBlasThreads(std::size_t workBytes, int helperThreads);

}  // namespace diskmap
