// Solving a sparse square system that need not be symmetric, for several
// right-hand sides with one LU factorisation (UMFPACK).
#pragma once

#include <string>

#include <Eigen/Core>
#include <Eigen/SparseCore>

namespace diskmap {

struct LuSolution {
    Eigen::MatrixXd x;    // the solution, one column per right-hand side; empty on failure
    std::string failure;  // empty on success; otherwise why, one line without end of line
};

// Solves A x = rhs for a square A, every entry of which is read,
// factorising once and solving all columns of rhs. Fails, with x empty,
// when A has an entry that is not a finite number (without factorising),
// when A is singular or memory runs out, or when the solution has an entry
// that is not a finite number. A 0 x 0 A gives the empty solution. UMFPACK
// prints nothing.
LuSolution solveSparseLu(const Eigen::SparseMatrix<double>& a, const Eigen::MatrixXd& rhs);

}  // namespace diskmap
