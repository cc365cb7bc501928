/*
 * Solves the harmonic system by conjugate gradient. The vector overload does the numerical work,
 * the mesh overload feeds it boundary uv and stores the result, and the last function runs both
 * coordinates through callbacks, so that it needs no mesh. They share a solver whose info() and
 * iterations() describe its latest solve and have to be read before the next.
 */
#include "param/harmonic_solver.h"

#include <cassert>
#include <limits>

#include "param/harmonic_system.h"

namespace diskmap {

void configureHarmonicSolver(HarmonicSolver& solver, int interiorCount) {
    solver.setTolerance(std::numeric_limits<double>::epsilon());  // 2^-52
    // In exact arithmetic conjugate gradient needs at most one step per unknown, hence this limit:
    // 500 interior vertices allow 500 iterations.
    solver.setMaxIterations(interiorCount);
}

bool solveHarmonicCoordinate(const HarmonicSolver& solver, const HarmonicMatrices& system,
                             const Eigen::VectorXd& b, Eigen::VectorXd& x) {
    const Eigen::VectorXd rhs = system.boundary * b;
    x = solver.solveWithGuess(rhs, Eigen::VectorXd::Ones(system.boundary.rows()));
    return solver.info() == Eigen::Success && rhs.squaredNorm() != 0.0;
}

bool solveHarmonicCoordinate(const HarmonicSolver& solver, const HarmonicMatrices& system, Mesh& mesh,
                             int component) {
    assert(component == 0 || component == 1);
    const int boundaryCount = static_cast<int>(system.boundary.cols());
    Eigen::VectorXd x;
    const bool converged =
        solveHarmonicCoordinate(solver, system, boundaryValues(mesh, boundaryCount, component), x);
    // Stored before the outcome is returned, so a failed solve overwrites the interior uv too.
    storeInteriorValues(mesh, x, component);
    return converged;
}

void solveHarmonicByConjugateGradient(
    const HarmonicMatrices& system, int interiorCount,
    const std::function<Eigen::VectorXd(int component)>& fixedValues,
    const std::function<void(int component, const Eigen::VectorXd& x)>& store, std::ostream& progress,
    long iterations[2]) {
    // "Waring" for "Warning" is part of the tool's output contract; do not correct it.
    const auto warnFailure = [&progress] { progress << "Waring: Eigen decomposition failed" << std::endl; };
    HarmonicSolver solver;
    configureHarmonicSolver(solver, interiorCount);
    // No eigendecomposition is made; the two progress texts are part of the tool's output contract.
    progress << "Eigen Decomposition" << std::endl;
    solver.compute(system.interior);
    progress << "Eigen Decomposition Finished" << std::endl;
    if (solver.info() != Eigen::Success) warnFailure();

    for (int c = 0; c < 2; ++c) {
        Eigen::VectorXd x;
        if (!solveHarmonicCoordinate(solver, system, fixedValues(c), x)) warnFailure();
        // x lives for this pass only, so store has to copy what it wants to keep.
        store(c, x);
        // Comes out 0 for a zero right-hand side, where the library returns before iterating.
        iterations[c] = static_cast<long>(solver.iterations());
    }
}

}  // namespace diskmap
