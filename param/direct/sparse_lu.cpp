#include "param/direct/sparse_lu.h"

#include <Eigen/UmfPackSupport>

#include "param/direct/factor_memory.h"

namespace diskmap {

struct SparseLu::State {
    Eigen::UmfPackLU<Eigen::SparseMatrix<double>> solver;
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

bool SparseLu::factoriseValues(const Eigen::SparseMatrix<double>& a, Eigen::Index) {
    auto& solver = state_->solver;
    solver.factorize(a);
    if (solver.info() == Eigen::Success) return true;
    return fail(solver.umfpackFactorizeReturncode() == UMFPACK_ERROR_out_of_memory
                    ? "the LU factorisation ran out of memory"
                    : "the matrix is singular");
}

bool SparseLu::solveColumns(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& x) {
    x = state_->solver.solve(rhs);
    return state_->solver.info() == Eigen::Success || fail("the LU solve failed");
}

}  // namespace diskmap
