#include <iostream>
#include <limits>

#include <Eigen/IterativeLinearSolvers>

#include "param/harmonic_parameterizer.h"
#include "param/harmonic_system.h"

namespace diskmap {

namespace {

void warnFailure() { std::cerr << "Waring: Eigen decomposition failed" << std::endl; }

}  // namespace

void HarmonicParameterizer::computeMap() {
    placeBoundary();

    // The triplet lists are released once the matrices are built.
    const HarmonicMatrices system =
        buildHarmonicMatrices(assembleHarmonicTriplets(*mesh), interiorCount, boundaryCount);

    Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Lower,
                             Eigen::DiagonalPreconditioner<double>>
        solver;
    solver.setTolerance(std::numeric_limits<double>::epsilon());  // 2^-52
    solver.setMaxIterations(interiorCount);
    std::cerr << "Eigen Decomposition" << std::endl;
    solver.compute(system.interior);
    std::cerr << "Eigen Decomposition Finished" << std::endl;
    if (solver.info() != Eigen::Success) warnFailure();

    const Eigen::VectorXd guess = Eigen::VectorXd::Ones(interiorCount);
    for (int c = 0; c < 2; ++c) {
        const Eigen::VectorXd rhs = system.boundary * boundaryValues(*mesh, boundaryCount, c);
        const Eigen::VectorXd x = solver.solveWithGuess(rhs, guess);
        // The relative residual is undefined for a zero right-hand side, for
        // which the library returns zero and reports success.
        if (solver.info() != Eigen::Success || rhs.squaredNorm() == 0.0) warnFailure();
        storeInteriorValues(*mesh, x, c);
    }
}

}  // namespace diskmap
