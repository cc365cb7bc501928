// The direct solvers of a program linked with CHOLMOD and UMFPACK.
#include <mutex>

#include "param/direct/blas_threads.h"
#include "param/direct/direct_solver.h"
#include "param/direct/sparse_cholesky.h"
#include "param/direct/sparse_lu.h"
#ifdef DISKMAP_HAVE_HYPRE
#include "param/direct/multigrid_solver.h"
#endif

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

#ifndef DISKMAP_HAVE_HYPRE
// The multigrid solver of a program built without hypre: every analysis fails.
class NoMultigridSolver final : public DirectSolver {
    bool analysePattern(const Eigen::SparseMatrix<double>&) override {
        return fail("this program was built without hypre, which the multigrid solver needs");
    }
    bool factoriseValues(const Eigen::SparseMatrix<double>&, Eigen::Index) override { return false; }
    bool solveColumns(const Eigen::MatrixXd&, Eigen::MatrixXd&) override { return false; }
};
#endif

}  // namespace

std::unique_ptr<DirectSolver> makeDirectSolver(Factorisation factorisation, const DirectSettings& settings) {
    useBlasThreads(settings.threads);
    if (factorisation == Factorisation::lu) return std::make_unique<SparseLu>();
#ifdef DISKMAP_HAVE_HYPRE
    if (factorisation == Factorisation::multigrid) return std::make_unique<MultigridSolver>();
#else
    if (factorisation == Factorisation::multigrid) return std::make_unique<NoMultigridSolver>();
#endif
    return std::make_unique<SparseCholesky>(settings.ordering);
}

}  // namespace diskmap
