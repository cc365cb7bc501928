// The direct solvers on small matrices: every column solved, and each
// step's failure where it belongs.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include <Eigen/Dense>
#include <Eigen/SparseCore>

#include "param/direct/direct_solver.h"
#include "param/direct/sparse_cholesky.h"
#include "param/direct/sparse_lu.h"

namespace diskmap {
namespace {

Eigen::SparseMatrix<double> sparse(const Eigen::MatrixXd& dense) { return dense.sparseView(); }

Eigen::MatrixXd spd() {
    Eigen::MatrixXd a(3, 3);
    a << 4, -1, 0, -1, 4, -1, 0, -1, 4;
    return a;
}

Eigen::MatrixXd rhs() {
    Eigen::MatrixXd b(3, 2);
    b << 1, 0, 2, 1, 3, 5;
    return b;
}

TEST(SparseCholesky, SolvesAllColumnsReadingOnlyTheLowerTriangle) {
    for (CholeskyOrdering ordering : {CholeskyOrdering::automatic, CholeskyOrdering::amd,
                                      CholeskyOrdering::metis, CholeskyOrdering::nestedDissection}) {
        for (const bool lowerOnly : {false, true}) {
            const Eigen::MatrixXd a =
                lowerOnly ? Eigen::MatrixXd(spd().triangularView<Eigen::Lower>()) : spd();
            SparseCholesky solver(ordering);
            const DirectSolution s = solveDirectly(solver, sparse(a), rhs());
            ASSERT_EQ(s.failure.why, "");
            ASSERT_EQ(s.x.rows(), 3);
            ASSERT_EQ(s.x.cols(), 2);
            EXPECT_LT((spd() * s.x - rhs()).norm(), 1e-14);
        }
    }
}

TEST(SparseLu, SolvesAllColumnsOfAnUnsymmetricMatrix) {
    Eigen::MatrixXd a = spd();
    a(0, 2) = 1.5;  // no longer symmetric
    SparseLu solver;
    const DirectSolution s = solveDirectly(solver, sparse(a), rhs());
    ASSERT_EQ(s.failure.why, "");
    EXPECT_LT((a * s.x - rhs()).norm(), 1e-14);
}

// Which step fails, and why: a matrix with a number that is not finite is
// refused before its pattern is read; an indefinite or singular one by the
// factorisation, the Cholesky one naming a column. A 0 x 0 matrix passes.
TEST(DirectSolvers, EachStepFailsWhereItShould) {
    Eigen::MatrixXd indefinite(2, 2), singular(2, 2), notANumber(2, 2);
    indefinite << 1, 2, 2, 1;
    singular << 1, 2, 2, 4;
    notANumber << 2, 0, 0, std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        Factorisation factorisation;
        Eigen::MatrixXd a;
        bool analysed, factorised;
        std::string why;
    } cases[] = {
        {"Cholesky, indefinite", Factorisation::cholesky, indefinite, true, false,
         "the matrix is not positive definite"},
        {"Cholesky, not finite", Factorisation::cholesky, notANumber, false, false,
         "the matrix has entries that are not finite numbers"},
        {"LU, singular", Factorisation::lu, singular, true, false, "the matrix is singular"},
        {"LU, not finite", Factorisation::lu, notANumber, false, false,
         "the matrix has entries that are not finite numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DirectSolver> solver;
        if (c.factorisation == Factorisation::lu)
            solver = std::make_unique<SparseLu>();
        else
            solver = std::make_unique<SparseCholesky>(CholeskyOrdering::amd);
        const Eigen::SparseMatrix<double> a = sparse(c.a);
        const bool analysed = solver->analyse(a);
        EXPECT_EQ(analysed, c.analysed);
        if (analysed) {
            EXPECT_EQ(solver->factorise(a, 2), c.factorised);
        }
        EXPECT_EQ(solver->failure().why, c.why);
        if (c.why == "the matrix is not positive definite") {
            EXPECT_TRUE(solver->failure().column == 0 || solver->failure().column == 1)
                << solver->failure().column;
        } else {
            EXPECT_EQ(solver->failure().column, -1);
        }
    }
    for (Factorisation factorisation : {Factorisation::cholesky, Factorisation::lu}) {
        const std::unique_ptr<DirectSolver> solver =
            makeDirectSolver(factorisation, {CholeskyOrdering::amd, 1});
        ASSERT_NE(solver, nullptr);
        const DirectSolution empty =
            solveDirectly(*solver, Eigen::SparseMatrix<double>(0, 0), Eigen::MatrixXd(0, 2));
        EXPECT_EQ(empty.failure.why, "");
        EXPECT_EQ(empty.x.size(), 0);
    }
}

}  // namespace
}  // namespace diskmap
