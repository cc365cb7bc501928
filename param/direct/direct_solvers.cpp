// The direct solvers of a program linked with CHOLMOD and UMFPACK.
#include <mutex>

#include "param/direct/blas_threads.h"
#include "param/direct/direct_solver.h"
#include "param/direct/sparse_cholesky.h"
#include "param/direct/sparse_lu.h"

namespace diskmap {
namespace {

// The BLAS thread count is the process's: it is set only when a solver asks
// for another one than the last, so that parallel maps with the same
// settings never change it while another one factorises.
void useBlasThreads(int threads) {
    static std::mutex mutex;
    static int current = -1;
    const std::lock_guard<std::mutex> lock(mutex);
    if (threads == current) return;
    setBlasThreads(threads);
    current = threads;
}

}  // namespace

std::unique_ptr<DirectSolver> makeDirectSolver(Factorisation factorisation, const DirectSettings& settings) {
    useBlasThreads(settings.threads);
    if (factorisation == Factorisation::lu) return std::make_unique<SparseLu>();
    return std::make_unique<SparseCholesky>(settings.ordering);
}

}  // namespace diskmap
