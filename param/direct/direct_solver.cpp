/*
 * Wraps a solver's own steps in the checks common to all: finite input and output, and the 0 x 0
 * system, which never reaches the derived class.
 */
#include "param/direct/direct_solver.h"

#include "param/direct/finite_entries.h"

namespace diskmap {

bool DirectSolver::fail(std::string why, int column) {
    failure_ = {std::move(why), column};
    return false;
}

bool DirectSolver::analyse(const Eigen::SparseMatrix<double>& a) {
    empty_ = a.rows() == 0;
    if (empty_) return true;
    // The first nonZeros() values are A's entries only while A is compressed.
    if (!allFinite(a.valuePtr(), a.nonZeros()))
        return fail("the matrix has entries that are not finite numbers");
    return analysePattern(a);
}

bool DirectSolver::factorise(const Eigen::SparseMatrix<double>& a, Eigen::Index columns) {
    return empty_ || factoriseValues(a, columns);
}

bool DirectSolver::solve(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& x) {
    if (empty_) {
        x = rhs;
        return true;
    }
    const bool solved = solveColumns(rhs, x);
    if (solved && allFinite(x.data(), x.size())) return true;
    x.resize(0, 0);
    // A failed solveColumns has recorded its own reason, which a second fail would overwrite.
    return solved ? fail("the solution has entries that are not finite numbers") : false;
}

DirectSolution solveDirectly(DirectSolver& solver, const Eigen::SparseMatrix<double>& a,
                             const Eigen::MatrixXd& rhs) {
    DirectSolution s;
    // Stops at the first failure, so no step runs on an unfinished one.
    if (!solver.analyse(a) || !solver.factorise(a, rhs.cols()) || !solver.solve(rhs, s.x))
        s.failure = solver.failure();
    return s;
}

}  // namespace diskmap
