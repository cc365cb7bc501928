// The conjugate-gradient solve of the harmonic system, one coordinate at a
// time, shared by HarmonicParameterizer::computeMap and the map's fallback.
#pragma once

#include <ostream>

#include <Eigen/IterativeLinearSolvers>

#include "mesh/interruption.h"
#include "mesh/mesh.h"
#include "param/harmonic_system.h"
#include "param/map_step.h"

namespace diskmap {

struct DetachedSystem;

// Eigen's diagonal preconditioner, which the conjugate gradient applies once
// before its first iteration and once in each: there it also checks for an
// interruption (mesh/interruption.h). The arithmetic is Eigen's own.
class CheckedDiagonalPreconditioner : public Eigen::DiagonalPreconditioner<double> {
public:
    using Eigen::DiagonalPreconditioner<double>::DiagonalPreconditioner;

    template <typename Rhs, typename Dest>
    void _solve_impl(const Rhs& b, Dest& x) const {
        checkInterruption();
        Eigen::DiagonalPreconditioner<double>::_solve_impl(b, x);
    }
    template <typename Rhs>
    Eigen::Solve<CheckedDiagonalPreconditioner, Rhs> solve(const Eigen::MatrixBase<Rhs>& b) const {
        return Eigen::Solve<CheckedDiagonalPreconditioner, Rhs>(*this, b.derived());
    }
};

using HarmonicSolver =
    Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Lower, CheckedDiagonalPreconditioner>;

// Where the conjugate gradient's coordinates come from and where they go:
// b of each coordinate, and the solution x of the unknowns.
class CoordinateColumns {
public:
    // The boundary vertices of the mesh are fixed, numbered from 0 to
    // fixedCount - 1 (boundaryValues); x goes into the interior vertices'
    // uv (storeInteriorValues).
    CoordinateColumns(Mesh& mesh, int fixedCount);
    // The fixed values of a detached system; x goes into its uv, row by row.
    explicit CoordinateColumns(DetachedSystem& detached);

    Eigen::VectorXd fixedValues(int component) const;
    void store(int component, const Eigen::VectorXd& x);

private:
    Mesh* mesh_ = nullptr;
    int fixedCount_ = 0;
    DetachedSystem* detached_ = nullptr;
};

// HarmonicParameterizer::computeMap's solve of both coordinates, for
// interiorCount unknowns: one solver, "Eigen Decomposition" and "Eigen
// Decomposition Finished" on progress around its preparation, and "Waring:
// Eigen decomposition failed" after the preparation if it fails and after
// each coordinate's solve that does not converge or has a zero right-hand
// side; the last iterate is stored all the same. Each coordinate (0 for u,
// 1 for v) is solved from the all-ones guess for b = columns.fixedValues(c)
// and stored by columns.store(c, x) as it is solved; iterations gets each
// coordinate's iteration count. stepDone hears "solver preparation", then
// "solve u" and "solve v" with their iterations and residuals. A large
// system is solved on up to threads threads (0: the processors other work
// leaves idle, at most kSolveThreads), one per kRowsPerSolveThread rows, to
// the bits of the one-thread solve (threaded_conjugate_gradient.h). An
// interruption (mesh/interruption.h) ends it at an iteration, throwing
// Interruption.
void solveHarmonicByConjugateGradient(const HarmonicMatrices& system, int interiorCount,
                                      CoordinateColumns columns, std::ostream& progress, long iterations[2],
                                      const StepDone& stepDone = {}, int threads = 0);

}  // namespace diskmap
