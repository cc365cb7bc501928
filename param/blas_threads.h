// The BLAS beneath the sparse Cholesky factorisation, as found at run time:
// the system's libblas.so.3 is either the reference BLAS (one thread) or
// OpenBLAS, which exports its own thread-count functions.
#pragma once

namespace diskmap {

// The OpenBLAS thread count of a map when none is asked for: the number of
// processors this process may run on (its affinity mask), at least 1.
int defaultBlasThreads();

// True when OpenBLAS is loaded in this process.
bool blasIsOpenBlas();

// Sets the number of threads that OpenBLAS uses from now on: threads, but
// at least 1 and at most defaultBlasThreads(). Returns false, and does
// nothing, when the BLAS is not OpenBLAS.
bool setBlasThreads(int threads);

}  // namespace diskmap
