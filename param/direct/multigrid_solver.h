// hypre's BoomerAMG (algebraic multigrid) as the preconditioner of hypre's
// conjugate gradient, behind the direct solvers' face, for a symmetric
// positive definite A of which only the lower triangle is read.
#pragma once

#include <memory>
#include <vector>

#include "param/direct/direct_solver.h"

namespace diskmap {

// The relative residual (two-norm) every column is solved to. On generated
// disks of 100k to 1M vertices 1e-10 already leaves every uv within 1e-10
// of the Cholesky map; this keeps a hundredfold margin.
constexpr double kMultigridTolerance = 1e-12;
// The iterations a column may take; BoomerAMG needs about ten on a disk.
constexpr int kMultigridIterations = 500;

// analyse renumbers the rows by Boost.Graph's reverse Cuthill-McKee
// ordering, so that hypre's passes over them walk memory in order whatever
// the order A came in, copies A whole, values too, into hypre in that
// order and builds the multigrid hierarchy; factorise does nothing; solve
// runs the conjugate gradient from zero on each column (in the same order,
// the solution given back in A's), and fails when one does not reach
// kMultigridTolerance within the iteration limit (kMultigridIterations
// unless limitMultigridIterations changed it). The first solver of the
// process starts MPI on this process alone (startMultigrid); hypre's calls
// of all solvers are taken one at a time. hypre prints nothing.
class MultigridSolver final : public DirectSolver {
public:
    MultigridSolver();
    ~MultigridSolver() override;

    // The iterations of the conjugate gradient on each column of the last
    // solve, in order.
    const std::vector<int>& iterations() const;

private:
    bool analysePattern(const Eigen::SparseMatrix<double>& a) override;
    bool factoriseValues(const Eigen::SparseMatrix<double>& a, Eigen::Index columns) override;
    bool solveColumns(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& x) override;

    struct State;
    std::unique_ptr<State> state_;
};

// Starts MPI once per process, unless the program already runs it
// (MPI_Initialized), then hypre. MPI runs on this process alone, without
// a daemon beside it, on its own transport only, allowed to run as root,
// and installs no signal handlers of its own; a setting of the process's
// environment for Open MPI wins over these. Neither is finalised: Open MPI
// frees less at its finalisation than it allocates there. Safe to call
// from any thread, any number of times; gives false when MPI failed to
// start.
bool startMultigrid();

// Sets the iteration limit of every multigrid solver created after it; 0
// restores kMultigridIterations. For tests of what follows a solve that
// does not converge.
void limitMultigridIterations(int iterations);

}  // namespace diskmap
