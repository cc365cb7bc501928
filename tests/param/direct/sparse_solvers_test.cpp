// The direct solvers on small matrices: every column solved, and each
// step's failure where it belongs.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/SparseCore>

#include "param/direct/direct_solver.h"
#include "param/direct/sparse_cholesky.h"
#include "param/direct/sparse_lu.h"
#ifdef DISKMAP_HAVE_HYPRE
#include "param/direct/multigrid_solver.h"
#endif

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

// The Laplace system of a side x side grid (4 on the diagonal, -1 to each
// neighbour), its lower triangle stored, its rows renumbered by place
// (grid row k is row place[k]), as a mesh's vertices may come; copies of
// it side by side when copies > 1, a graph of as many parts.
Eigen::SparseMatrix<double> gridLaplacian(int side, const std::vector<int>& place, int copies) {
    const int n = side * side;
    std::vector<Eigen::Triplet<double>> entries;
    for (int copy = 0; copy < copies; ++copy) {
        const auto row = [&](int k) { return copy * n + place[static_cast<std::size_t>(k)]; };
        for (int i = 0; i < side; ++i) {
            for (int j = 0; j < side; ++j) {
                const int k = i * side + j;
                entries.emplace_back(row(k), row(k), 4.0);
                for (const int other : {i > 0 ? k - side : -1, j > 0 ? k - 1 : -1}) {
                    if (other < 0) continue;
                    const int r = std::max(row(k), row(other)), c = std::min(row(k), row(other));
                    entries.emplace_back(r, c, -1.0);
                }
            }
        }
    }
    Eigen::SparseMatrix<double> a(copies * n, copies * n);
    a.setFromTriplets(entries.begin(), entries.end());
    return a;
}

// The multigrid solver on grids in order, renumbered at random and in two
// parts: within 1e-9 of Cholesky's solution on every column, in A's own
// numbering. Without hypre its analysis fails and says so.
TEST(MultigridSolver, AgreesWithCholeskyWhateverTheOrderOfTheRows) {
    const int side = 40, n = side * side;
    std::vector<int> inOrder(static_cast<std::size_t>(n));
    std::iota(inOrder.begin(), inOrder.end(), 0);
    std::vector<int> shuffled = inOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    const struct {
        const char* name;
        Eigen::SparseMatrix<double> a;
    } cases[] = {
        {"grid in order", gridLaplacian(side, inOrder, 1)},
        {"grid shuffled", gridLaplacian(side, shuffled, 1)},
        {"two grids apart, shuffled", gridLaplacian(side, shuffled, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Eigen::Index rows = c.a.rows();
        Eigen::MatrixXd b(rows, 2);
        for (Eigen::Index row = 0; row < rows; ++row) {
            b(row, 0) = row % side == 0 ? 1.0 : 0.0;
            b(row, 1) = row < side ? 0.5 : (row % 7 == 3 ? -0.25 : 0.0);
        }
        SparseCholesky cholesky(CholeskyOrdering::amd);
        const DirectSolution reference = solveDirectly(cholesky, c.a, b);
        ASSERT_EQ(reference.failure.why, "");
        const std::unique_ptr<DirectSolver> multigrid =
            makeDirectSolver(Factorisation::multigrid, {CholeskyOrdering::automatic, 1});
        ASSERT_NE(multigrid, nullptr);
        const DirectSolution s = solveDirectly(*multigrid, c.a, b);
#ifdef DISKMAP_HAVE_HYPRE
        ASSERT_EQ(s.failure.why, "");
        ASSERT_EQ(s.x.rows(), rows);
        ASSERT_EQ(s.x.cols(), 2);
        EXPECT_LT((s.x - reference.x).cwiseAbs().maxCoeff(), 1e-9);
#else
        EXPECT_EQ(s.failure.why, "this program was built without hypre, which the multigrid solver needs");
#endif
    }
}

#ifdef DISKMAP_HAVE_HYPRE
// MPI's start changes no signal's handling (Open MPI's own would print its
// stack trace on SIGSEGV, and a handler of SIGINT or SIGCHLD would take
// them from the program) and prints nothing; a second start does nothing.
TEST(MultigridSolver, StartingMpiLeavesEverySignalAndPrintsNothing) {
    const auto handlers = [] {
        std::vector<void (*)(int)> all;
        for (int signal = 1; signal < 32; ++signal) {
            struct sigaction action {};
            sigaction(signal, nullptr, &action);
            all.push_back(action.sa_handler);
        }
        return all;
    };
    const std::vector<void (*)(int)> before = handlers();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool first = startMultigrid();
    const bool again = startMultigrid();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(first);
    EXPECT_TRUE(again);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(handlers(), before);
}

// A solve that does not reach the tolerance within the limit fails, saying
// so; the limit holds for the solvers that start after it.
TEST(MultigridSolver, FailsWhenTheIterationsRunOut) {
    std::vector<int> inOrder(40 * 40);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    const Eigen::SparseMatrix<double> a = gridLaplacian(40, inOrder, 1);
    const Eigen::MatrixXd b = Eigen::MatrixXd::Ones(a.rows(), 2);
    limitMultigridIterations(2);
    MultigridSolver limited;
    limitMultigridIterations(0);
    const DirectSolution failed = solveDirectly(limited, a, b);
    EXPECT_EQ(
        failed.failure.why.rfind("the multigrid conjugate gradient did not converge in 2 iterations", 0), 0u)
        << failed.failure.why;
    EXPECT_EQ(failed.x.size(), 0);
    MultigridSolver unlimited;
    const DirectSolution solved = solveDirectly(unlimited, a, b);
    EXPECT_EQ(solved.failure.why, "");
    ASSERT_EQ(unlimited.iterations().size(), 2u);
    EXPECT_GT(unlimited.iterations()[0], 2);
}
#endif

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
