// The conjugate-gradient solve of the harmonic system, one coordinate at a
// time, shared by HarmonicParameterizer::computeMap and the benchmarks.
#pragma once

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

// Solves A x = B b for one coordinate (component 0 for u, 1 for v) from the
// all-ones guess, b being that coordinate of every boundary vertex, and
// writes x into the interior vertices' uv whatever the outcome. Returns true
// when the solve converged; a zero right-hand side counts as a failure,
// though the library reports success for it (and returns x = 0).
[[nodiscard]] bool solveHarmonicCoordinate(const HarmonicSolver& solver, const HarmonicMatrices& system,
                                           Mesh& mesh, int component);

}  // namespace diskmap
