#include "param/direct/sparse_cholesky.h"

#include <Eigen/CholmodSupport>

#include "param/direct/blas_threads.h"
#include "param/direct/factor_memory.h"

namespace diskmap {
namespace {

using Supernodal = Eigen::CholmodSupernodalLLT<Eigen::SparseMatrix<double>, Eigen::Lower>;

// The factor itself, which Eigen keeps to its solver classes: its
// permutation tells the original column at which a factorisation failed,
// and its absence that the analysis ran out of memory.
class Factor : public Supernodal {
public:
    const cholmod_factor* factor() const { return m_cholmodFactor; }
};

// The largest part that nested dissection orders by constrained minimum
// degree instead of splitting it further. CHOLMOD's default, 200, takes
// about twice as long to order a disk of 2 to 10 million vertices for a
// factorisation at most a sixth faster, which does not make up for it.
constexpr int kNestedDissectionLeaf = 100000;

int orderingConstant(CholeskyOrdering ordering) {
    if (ordering == CholeskyOrdering::automatic)
        ordering = blasIsOpenBlas() ? CholeskyOrdering::amd : CholeskyOrdering::metis;
    switch (ordering) {
        case CholeskyOrdering::amd:
            return CHOLMOD_AMD;
        case CholeskyOrdering::nestedDissection:
            return CHOLMOD_NESDIS;
        case CholeskyOrdering::automatic:
        case CholeskyOrdering::metis:
            break;
    }
    return CHOLMOD_METIS;
}

// What the numeric factorisation and the solve of columns right-hand sides
// allocate, from the symbolic factor: the supernodal values and indices, the
// update workspace, and a few dense columns.
std::size_t factorisationBytes(const cholmod_factor& f, Eigen::Index columns) {
    const auto doubles =
        static_cast<std::size_t>(f.xsize) + f.maxcsize + 4 * f.n * static_cast<std::size_t>(columns);
    return doubles * sizeof(double) + (static_cast<std::size_t>(f.ssize) + 4 * f.n) * sizeof(int);
}

}  // namespace

struct SparseCholesky::State {
    const SerialOpenMpRegions serialOpenMp;
    Factor solver;
};

SparseCholesky::SparseCholesky(CholeskyOrdering ordering) {
    layFactorsOnHugePages();
    state_ = std::make_unique<State>();
    cholmod_common& common = state_->solver.cholmod();
    common.print = 0;  // failures are reported by the caller
    common.nmethods = 1;
    common.method[0].ordering = orderingConstant(ordering);
    common.method[0].nd_small = kNestedDissectionLeaf;
    common.postorder = 1;
}

SparseCholesky::~SparseCholesky() = default;

bool SparseCholesky::analysePattern(const Eigen::SparseMatrix<double>& a) {
    state_->solver.analyzePattern(a);
    if (state_->solver.factor() == nullptr || state_->solver.cholmod().status < CHOLMOD_OK)
        return fail("the analysis of the matrix ran out of memory");
    return true;
}

bool SparseCholesky::factoriseValues(const Eigen::SparseMatrix<double>& a, Eigen::Index columns) {
    Factor& solver = state_->solver;
    const cholmod_common& common = solver.cholmod();
    // Without the serial regions CHOLMOD's OpenMP loops would run on
    // CHOLMOD_OMP_NUM_THREADS threads, and OpenMP ends the process when it
    // cannot start one.
    const int openMpHelpers = state_->serialOpenMp.active() ? 0 : CHOLMOD_OMP_NUM_THREADS - 1;
    if (startBlasThreads(factorisationBytes(*solver.factor(), columns), openMpHelpers) == 0)
        return fail("the factorisation ran out of memory");
    solver.factorize(a);
    if (common.status == CHOLMOD_NOT_POSDEF || solver.info() != Eigen::Success) {
        const cholmod_factor* f = solver.factor();
        const auto* perm = static_cast<const int*>(f->Perm);
        return fail("the matrix is not positive definite",
                    f->minor < f->n && perm != nullptr ? perm[f->minor] : -1);
    }
    if (common.status < CHOLMOD_OK) return fail("the factorisation ran out of memory");
    return true;
}

bool SparseCholesky::solveColumns(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& x) {
    x = state_->solver.solve(rhs);
    return state_->solver.info() == Eigen::Success || fail("the solve ran out of memory");
}

}  // namespace diskmap
