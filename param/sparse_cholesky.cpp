#include "param/sparse_cholesky.h"

#include <Eigen/CholmodSupport>

#include "mesh/parallel_chunks.h"
#include "param/blas_threads.h"
#include "param/factor_memory.h"
#include "param/finite_entries.h"

namespace diskmap {
namespace {

using Supernodal = Eigen::CholmodSupernodalLLT<Eigen::SparseMatrix<double>, Eigen::Lower>;

// The factor itself, which Eigen keeps to its solver classes: its
// permutation tells the original column at which a factorisation failed,
// and its absence that the analysis ran out of memory.
class Factorisation : public Supernodal {
public:
    const cholmod_factor* factor() const { return m_cholmodFactor; }
};

int orderingConstant(CholeskyOrdering ordering) {
    if (ordering == CholeskyOrdering::automatic)
        ordering = blasIsOpenBlas() ? CholeskyOrdering::amd : CholeskyOrdering::metis;
    return ordering == CholeskyOrdering::amd ? CHOLMOD_AMD : CHOLMOD_METIS;
}

// What the numeric factorisation and the solve of columns right-hand sides
// allocate, from the symbolic factor: the supernodal values and indices, the
// update workspace, and a few dense columns.
std::size_t factorisationBytes(const cholmod_factor& f, Eigen::Index columns) {
    const auto doubles =
        static_cast<std::size_t>(f.xsize) + f.maxcsize + 4 * f.n * static_cast<std::size_t>(columns);
    return doubles * sizeof(double) + (static_cast<std::size_t>(f.ssize) + 4 * f.n) * sizeof(int);
}

CholeskySolution failed(std::string why) {
    CholeskySolution s;
    s.failure = std::move(why);
    return s;
}

}  // namespace

CholeskySolution solveCholesky(const Eigen::SparseMatrix<double>& a, const Eigen::MatrixXd& rhs,
                               CholeskyOrdering ordering, const CholeskyStepDone& stepDone,
                               const std::function<void()>& besideAnalysis) {
    const auto beside = [&besideAnalysis] {
        if (besideAnalysis) besideAnalysis();
    };
    if (a.rows() == 0) {
        beside();
        return {rhs, {}, -1};
    }
    if (!allFinite(a.valuePtr(), a.nonZeros())) {
        beside();
        return failed("the matrix has entries that are not finite numbers");
    }

    layFactorsOnHugePages();
    const SerialOpenMpRegions serialOpenMp;
    Factorisation solver;
    cholmod_common& common = solver.cholmod();
    common.print = 0;  // failures are reported by the caller
    common.nmethods = 1;
    common.method[0].ordering = orderingConstant(ordering);
    common.postorder = 1;
    runTasks(besideAnalysis ? 2 : 1, [&](int task) {
        if (task == 0)
            solver.analyzePattern(a);
        else
            besideAnalysis();
    });
    if (solver.factor() == nullptr || common.status < CHOLMOD_OK)
        return failed("the analysis of the matrix ran out of memory");
    if (stepDone) stepDone("analysis");
    // Without the serial regions CHOLMOD's OpenMP loops would run on
    // CHOLMOD_OMP_NUM_THREADS threads, and OpenMP ends the process when it
    // cannot start one.
    const int openMpHelpers = serialOpenMp.active() ? 0 : CHOLMOD_OMP_NUM_THREADS - 1;
    if (startBlasThreads(factorisationBytes(*solver.factor(), rhs.cols()), openMpHelpers) == 0)
        return failed("the factorisation ran out of memory");
    solver.factorize(a);
    if (common.status == CHOLMOD_NOT_POSDEF || solver.info() != Eigen::Success) {
        const cholmod_factor* f = solver.factor();
        const auto* perm = static_cast<const int*>(f->Perm);
        CholeskySolution s = failed("the matrix is not positive definite");
        s.failedColumn = f->minor < f->n && perm != nullptr ? perm[f->minor] : -1;
        return s;
    }
    if (common.status < CHOLMOD_OK) return failed("the factorisation ran out of memory");
    if (stepDone) stepDone("factorisation");

    CholeskySolution s;
    s.x = solver.solve(rhs);
    if (solver.info() != Eigen::Success) return failed("the solve ran out of memory");
    if (!allFinite(s.x.data(), s.x.size()))
        return failed("the solution has entries that are not finite numbers");
    return s;
}

}  // namespace diskmap
