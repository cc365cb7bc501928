// The conjugate-gradient solve of the harmonic system, one coordinate at a
// time, shared by HarmonicParameterizer::computeMap and the benchmarks.
#pragma once

#include <functional>
#include <ostream>

#include <Eigen/IterativeLinearSolvers>

#include "mesh/mesh.h"
#include "param/harmonic_system.h"

namespace diskmap {

using HarmonicSolver = Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Lower,
                                                Eigen::DiagonalPreconditioner<double>>;

// Sets the solver's tolerance to 2^-52 (the machine epsilon of double) and
// its iteration limit to interiorCount. compute() is the caller's, between
// its progress lines.
void configureHarmonicSolver(HarmonicSolver& solver, int interiorCount);

// Solves A x = B b for one coordinate from the all-ones guess, b holding
// that coordinate of every fixed vertex, and sets x whatever the outcome.
// Returns true when the solve converged; a zero right-hand side counts as a
// failure, though the library reports success for it (and returns x = 0).
[[nodiscard]] bool solveHarmonicCoordinate(const HarmonicSolver& solver, const HarmonicMatrices& system,
                                           const Eigen::VectorXd& b, Eigen::VectorXd& x);

// The same for component `component` (0 for u, 1 for v) of the boundary
// vertices' uv, writing x into the interior vertices' uv.
[[nodiscard]] bool solveHarmonicCoordinate(const HarmonicSolver& solver, const HarmonicMatrices& system,
                                           Mesh& mesh, int component);

// HarmonicParameterizer::computeMap's solve of both coordinates, for
// interiorCount unknowns: one solver, "Eigen Decomposition" and "Eigen
// Decomposition Finished" on progress around its preparation, and "Waring:
// Eigen decomposition failed" after the preparation if it fails and after
// each coordinate's solve that fails. fixedValues(c) gives b of coordinate
// c (0 for u, 1 for v); store(c, x) hears each coordinate's solution as it
// is solved; iterations gets each coordinate's iteration count.
void solveHarmonicByConjugateGradient(
    const HarmonicMatrices& system, int interiorCount,
    const std::function<Eigen::VectorXd(int component)>& fixedValues,
    const std::function<void(int component, const Eigen::VectorXd& x)>& store, std::ostream& progress,
    long iterations[2]);

}  // namespace diskmap
