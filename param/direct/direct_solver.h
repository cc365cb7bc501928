// One face over the direct solvers of a sparse system A x = rhs: a
// factorisation in three steps, each of which says whether it succeeded.
// analyse reads the pattern of A (the fill-reducing ordering and the
// symbolic factor), factorise its values, and solve all the columns of the
// right-hand side at once. The solver keeps what one step leaves for the
// next; a caller that owns a job to run beside the analysis runs it itself.
#pragma once

#include <memory>
#include <string>

#include <Eigen/Core>
#include <Eigen/SparseCore>

namespace diskmap {

// Which factorisation a system needs: Cholesky for a symmetric positive
// definite A of which only the lower triangle is stored, LU for any square
// A stored whole. multigrid, for the same A as Cholesky, factorises
// nothing: hypre's BoomerAMG-preconditioned conjugate gradient
// (multigrid_solver.h), whose solution agrees with Cholesky's to its
// tolerance rather than to the bit.
enum class Factorisation { cholesky, lu, multigrid };

// The fill-reducing ordering of the Cholesky factorisation, which tries
// exactly this one. automatic is AMD when the BLAS is OpenBLAS and METIS
// otherwise: AMD orders fast but leaves about three times the floating-point
// work of METIS on a large disk mesh, which only an optimised BLAS makes up
// for. nestedDissection is CHOLMOD's own: METIS's vertex separators split
// the graph into parts of at most 100,000 columns, each ordered by
// constrained minimum degree; it orders a disk of millions of vertices in
// about three times AMD's time for half its factorisation's time. The LU
// factorisation chooses its own.
enum class CholeskyOrdering { automatic, amd, metis, nestedDissection };

// Why a step failed.
struct DirectFailure {
    std::string why;  // one line without end of line; empty while every step succeeded
    int column = -1;  // when A is not positive definite: a column at which that was found
};

class DirectSolver {
public:
    virtual ~DirectSolver() = default;
    DirectSolver() = default;
    DirectSolver(const DirectSolver&) = delete;
    DirectSolver& operator=(const DirectSolver&) = delete;

    // Each step needs the one before it to have succeeded, and A the same
    // matrix, alive until solve returns. A step that fails returns false,
    // with failure() saying why. A 0 x 0 A passes every step; its solution
    // is rhs itself.
    //
    // analyse fails, without reading the pattern, when A has an entry that
    // is not a finite number, and when memory runs out.
    bool analyse(const Eigen::SparseMatrix<double>& a);
    // Fails when A is not positive definite (Cholesky) or singular (LU), and
    // when memory runs out, also when the process's limits leave no room for
    // the factor and the columns right-hand sides the solve will have.
    bool factorise(const Eigen::SparseMatrix<double>& a, Eigen::Index columns);
    // Fails when memory runs out or the solution x has an entry that is not
    // a finite number; x is then empty. The factor stays until the solver is
    // destroyed, so solve may be called again, for other right-hand sides of
    // at most the columns factorise was given.
    bool solve(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& x);

    const DirectFailure& failure() const { return failure_; }

protected:
    // The steps of a solver on an A of at least one row and finite entries;
    // each returns fail(...) when it fails. solveColumns need not check the
    // solution's entries.
    virtual bool analysePattern(const Eigen::SparseMatrix<double>& a) = 0;
    virtual bool factoriseValues(const Eigen::SparseMatrix<double>& a, Eigen::Index columns) = 0;
    virtual bool solveColumns(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& x) = 0;
    // Records why a step failed; returns false for the step to return.
    bool fail(std::string why, int column = -1);

private:
    DirectFailure failure_;
    bool empty_ = false;  // A is 0 x 0
};

// The settings of a direct solver.
struct DirectSettings {
    CholeskyOrdering ordering = CholeskyOrdering::automatic;
    // Threads of the BLAS for the factorisation (see setBlasThreads); the
    // process's setting is changed only when it differs from the last
    // one made this way.
    int threads = 1;
};

// A solver of the factorisation asked for, or nullptr when the program was
// linked without direct solvers (the library diskmap_no_direct_solver
// instead of diskmap_direct_solvers).
std::unique_ptr<DirectSolver> makeDirectSolver(Factorisation factorisation, const DirectSettings& settings);

// The three steps in a row, for a caller with nothing to do between them:
// x, or nothing with failure why (and failedColumn) set.
struct DirectSolution {
    Eigen::MatrixXd x;  // one column per right-hand side; empty on failure
    DirectFailure failure;
};
DirectSolution solveDirectly(DirectSolver& solver, const Eigen::SparseMatrix<double>& a,
                             const Eigen::MatrixXd& rhs);

}  // namespace diskmap
