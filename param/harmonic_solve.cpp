/*
 * Runs the whole map on the parameterizer's mesh: the border is placed, the matrices are built,
 * and one solver then handles u and v in turn. The solves take boundary values from Vertex::uv and
 * put interior results back there. A failed step prints a warning to standard error and the run
 * goes on.
 */
#include <iostream>
#include <limits>

#include "param/harmonic_parameterizer.h"
#include "param/harmonic_solver.h"
#include "param/harmonic_system.h"

namespace diskmap {

namespace {

void warnFailure() { std::cerr << "Waring: Eigen decomposition failed" << std::endl; }

}  // namespace

void configureHarmonicSolver(HarmonicSolver& solver, int interiorCount) {
    solver.setTolerance(std::numeric_limits<double>::epsilon());  // 2^-52
    solver.setMaxIterations(interiorCount);
}

bool solveHarmonicCoordinate(const HarmonicSolver& solver, const HarmonicMatrices& system,
                             Mesh& mesh, int component) {
    const int interiorCount = static_cast<int>(system.boundary.rows());
    const int boundaryCount = static_cast<int>(system.boundary.cols());
    const Eigen::VectorXd rhs = system.boundary * boundaryValues(mesh, boundaryCount, component);
    const Eigen::VectorXd x = solver.solveWithGuess(rhs, Eigen::VectorXd::Ones(interiorCount));
    storeInteriorValues(mesh, x, component);
    return solver.info() == Eigen::Success && rhs.squaredNorm() != 0.0;
}

void HarmonicParameterizer::computeMap() {
    // Must come first: each solve's right-hand side is read from the uv this writes on the longest
    // loop.
    placeBoundary();

    // The triplet lists are released once the matrices are built.
    const HarmonicMatrices system =
        buildHarmonicSolveMatrices(assembleHarmonicTriplets(*mesh), interiorCount, boundaryCount);

    HarmonicSolver solver;
    configureHarmonicSolver(solver, interiorCount);
    std::cerr << "Eigen Decomposition" << std::endl;
    // The solver keeps a reference to this matrix, so system has to stay alive and unchanged until
    // the second solve is done.
    solver.compute(system.interior);
    std::cerr << "Eigen Decomposition Finished" << std::endl;
    if (solver.info() != Eigen::Success) warnFailure();

    for (int c = 0; c < 2; ++c) {
        if (!solveHarmonicCoordinate(solver, system, *mesh, c)) warnFailure();
    }
}

}  // namespace diskmap
