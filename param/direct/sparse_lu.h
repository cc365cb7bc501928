// The sparse LU factorisation (UMFPACK) of a square A that need not be
// symmetric, every entry of which is read.
#pragma once

#include <memory>

#include "param/direct/direct_solver.h"

namespace diskmap {

// factorise first starts the BLAS threads that setBlasThreads asked for, as
// many as the address space left by the process's limits holds together
// with UMFPACK's first block of memory and the solve's columns
// (startBlasThreads), and has OpenBLAS take their work buffers then
// (takeBlasBuffers); it fails as out of memory when not even one fits, and
// when UMFPACK runs out later. UMFPACK prints nothing.
class SparseLu final : public DirectSolver {
public:
    SparseLu();
    ~SparseLu() override;

private:
    bool analysePattern(const Eigen::SparseMatrix<double>& a) override;
    bool factoriseValues(const Eigen::SparseMatrix<double>& a, Eigen::Index columns) override;
    bool solveColumns(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& x) override;

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace diskmap
