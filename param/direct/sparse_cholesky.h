// The supernodal sparse Cholesky factorisation (CHOLMOD) of a symmetric
// positive definite A of which only the lower triangle is read.
#pragma once

#include <memory>

#include "param/direct/direct_solver.h"

namespace diskmap {

// analyse runs the ordering given (see CholeskyOrdering) and the symbolic
// factorisation; factorise first starts the BLAS threads that setBlasThreads
// asked for, as many as the address space left by the process's limits
// holds together with the factor and the solve's columns (startBlasThreads),
// and fails as out of memory when not even one fits. CHOLMOD prints nothing.
// The OpenMP regions of CHOLMOD that the creating thread starts are serial
// while the solver lives (SerialOpenMpRegions): create, use and destroy it
// on one thread.
class SparseCholesky final : public DirectSolver {
public:
    explicit SparseCholesky(CholeskyOrdering ordering);
    ~SparseCholesky() override;

private:
    bool analysePattern(const Eigen::SparseMatrix<double>& a) override;
    bool factoriseValues(const Eigen::SparseMatrix<double>& a, Eigen::Index columns) override;
    bool solveColumns(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& x) override;

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace diskmap
