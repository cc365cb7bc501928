#include "param/sparse_cholesky.h"

#include <Eigen/CholmodSupport>

#include "param/blas_threads.h"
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

CholeskySolution failed(std::string why) {
    CholeskySolution s;
    s.failure = std::move(why);
    return s;
}

}  // namespace

CholeskySolution solveCholesky(const Eigen::SparseMatrix<double>& a, const Eigen::MatrixXd& rhs,
                               CholeskyOrdering ordering, const CholeskyStepDone& stepDone) {
    if (a.rows() == 0) return {rhs, {}, -1};
    if (!allFinite(a.valuePtr(), a.nonZeros()))
        return failed("the matrix has entries that are not finite numbers");

    Factorisation solver;
    cholmod_common& common = solver.cholmod();
    common.print = 0;  // failures are reported by the caller
    common.nmethods = 1;
    common.method[0].ordering = orderingConstant(ordering);
    common.postorder = 1;
    solver.analyzePattern(a);
    if (solver.factor() == nullptr || common.status < CHOLMOD_OK)
        return failed("the analysis of the matrix ran out of memory");
    if (stepDone) stepDone("analysis");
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
