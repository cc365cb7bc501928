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

#include "mesh/threads.h"  // allowedProcessors, idleProcessors

namespace diskmap {

// The OpenBLAS thread count of a map when none is asked for. One, for what
// was measured at 1M vertices: the last bits of the solution depend on the
// count (an OBJ output, which carries every digit, differs between 1, 2, 4
// and 15 threads), so a default that followed the machine or its load would
// write different files for the same command; more threads gain little on
// an idle machine (the whole map in 8.4 s on one, 7.7 s on fifteen, for six
// times the processor time); and on a busy one OpenBLAS's threads spin
// while they wait for cores (596 s on 15 threads against 6.3 s on one, at a
// load of about 20).
constexpr int kDefaultBlasThreads = 1;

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
// from now on (kDefaultBlasThreads before the first call): threads, at most
// allowedProcessors(), or 0 for idleProcessors() as each factorisation
// starts; they are started by startBlasThreads. Returns false, and does nothing, when
// the BLAS is not OpenBLAS.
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

// After startBlasThreads gave threads (its result): makes OpenBLAS take the
// work buffer of each of them now, while the address space holds them, by
// one small BLAS call on that many threads. OpenBLAS keeps a buffer mapped
// once taken and hands it to its later calls; a call that finds no room
// for one waits forever. For a factorisation whose own memory may grow past
// what startBlasThreads counted before its first BLAS call (UMFPACK's).
// Does nothing without OpenBLAS.
void takeBlasBuffers(int threads);

// The thread count the last startBlasThreads gave OpenBLAS; 0 before the
// first, or when the BLAS is not OpenBLAS.
int blasThreadsInUse();

// While it lives, the OpenMP parallel regions that the calling thread starts
// run on that thread alone (its max-active-levels setting is 0); the
// setting it had comes back when it goes. CHOLMOD runs a few short loops of
// each supernode in OpenMP regions: waking OpenMP's threads for every one
// costs more than the loops take (at 1M vertices the whole map ran about
// 1.5 s faster with them serial, on one OpenBLAS thread as on several), and
// no OpenMP thread is ever started for them. Does nothing when no OpenMP
// runtime is loaded; active() tells which.
class SerialOpenMpRegions {
public:
    SerialOpenMpRegions();
    ~SerialOpenMpRegions();
    SerialOpenMpRegions(const SerialOpenMpRegions&) = delete;
    SerialOpenMpRegions& operator=(const SerialOpenMpRegions&) = delete;

    bool active() const { return savedLevels_ >= 0; }

private:
    int savedLevels_ = -1;
};

}  // namespace diskmap
