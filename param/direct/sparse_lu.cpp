#include "param/direct/sparse_lu.h"

#include <Eigen/UmfPackSupport>

#include <cmath>
#include <limits>

#include "param/direct/blas_threads.h"
#include "param/direct/factor_memory.h"

namespace diskmap {
namespace {

// The solver with the statistics UMFPACK's analysis leaves, which Eigen
// keeps to its solver classes.
class Lu : public Eigen::UmfPackLU<Eigen::SparseMatrix<double>> {
public:
    double statistic(int which) const { return m_umfpackInfo(which); }
};

// What the numeric factorisation and the solve of columns right-hand sides
// allocate at least, from the analysis: UMFPACK's first block of its own
// memory (its units times their size), which it enlarges as it goes (its
// estimate of the peak is a bound that the maps reach about a tenth of),
// the solve's workspace (an int and five doubles per row, for its iterative
// refinement) and a few dense columns.
std::size_t factorisationBytes(const Lu& lu, Eigen::Index rows, Eigen::Index columns) {
    const double first = lu.statistic(UMFPACK_VARIABLE_INIT_ESTIMATE) * lu.statistic(UMFPACK_SIZE_OF_UNIT);
    const auto n = static_cast<std::size_t>(rows);
    const std::size_t solve =
        (4 * static_cast<std::size_t>(columns) + 5) * n * sizeof(double) + n * sizeof(int);
    if (!(first >= 0.0)) return solve;  // no estimate
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    constexpr double beyondMost = 0x1p64;
    if (first >= beyondMost) return most;
    const auto bytes = static_cast<std::size_t>(first);
    return bytes > most - solve ? most : bytes + solve;
}

}  // namespace

struct SparseLu::State {
    Lu solver;
};

SparseLu::SparseLu() {
    layFactorsOnHugePages();
    state_ = std::make_unique<State>();
    state_->solver.umfpackControl()(UMFPACK_PRL) = 0;
}

SparseLu::~SparseLu() = default;

bool SparseLu::analysePattern(const Eigen::SparseMatrix<double>& a) {
    state_->solver.analyzePattern(a);
    if (state_->solver.info() != Eigen::Success) return fail("the analysis of the matrix ran out of memory");
    return true;
}

bool SparseLu::factoriseValues(const Eigen::SparseMatrix<double>& a, Eigen::Index columns) {
    Lu& solver = state_->solver;
    // UMFPACK's dense updates run in the BLAS, and OpenBLAS waits forever
    // for a work buffer that the limits leave no room for: the buffers are
    // taken before UMFPACK's memory grows.
    const int threads = startBlasThreads(factorisationBytes(solver, a.rows(), columns), 0);
    if (threads == 0) return fail("the factorisation ran out of memory");
    takeBlasBuffers(threads);
    solver.factorize(a);
    if (solver.info() == Eigen::Success) return true;
    return fail(solver.umfpackFactorizeReturncode() == UMFPACK_ERROR_out_of_memory
                    ? "the factorisation ran out of memory"
                    : "the matrix is singular");
}

bool SparseLu::solveColumns(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& x) {
    x = state_->solver.solve(rhs);
    return state_->solver.info() == Eigen::Success || fail("the LU solve failed");
}

}  // namespace diskmap
