/*
 * Solves a general sparse square system with UMFPACK through Eigen: a check of the entries, the
 * symbolic analysis, the numeric factorisation, the solve and a check of the result, in this
 * order. A step that fails ends the call with its reason in the returned struct and x left empty.
 */
#include "param/sparse_lu.h"

#include <Eigen/UmfPackSupport>

#include "param/factor_memory.h"
#include "param/finite_entries.h"

namespace diskmap {
namespace {

LuSolution failed(std::string why) {
    LuSolution s;
    s.failure = std::move(why);
    return s;
}

}  // namespace

LuSolution solveSparseLu(const Eigen::SparseMatrix<double>& a, const Eigen::MatrixXd& rhs) {
    if (a.rows() == 0) return {rhs, {}};
    if (!allFinite(a.valuePtr(), a.nonZeros()))
        return failed("the matrix has entries that are not finite numbers");
    layFactorsOnHugePages();
    Eigen::UmfPackLU<Eigen::SparseMatrix<double>> solver;
    solver.umfpackControl()(UMFPACK_PRL) = 0;
    solver.analyzePattern(a);
    if (solver.info() != Eigen::Success) return failed("the analysis of the matrix ran out of memory");
    solver.factorize(a);
    if (solver.info() != Eigen::Success) {
        // Eigen's info() does not tell lack of memory from a singular matrix here, so UMFPACK's
        // own return code does.
        return failed(solver.umfpackFactorizeReturncode() == UMFPACK_ERROR_out_of_memory
                          ? "the LU factorisation ran out of memory"
                          : "the matrix is singular");
    }
    LuSolution s;
    s.x = solver.solve(rhs);
    if (solver.info() != Eigen::Success) return failed("the LU solve failed");
    if (!allFinite(s.x.data(), s.x.size()))
        return failed("the solution has entries that are not finite numbers");
    return s;
}

}  // namespace diskmap
