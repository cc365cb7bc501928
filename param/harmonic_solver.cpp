#include "param/harmonic_solver.h"

#include <cassert>
#include <limits>

#include "param/harmonic_system.h"

namespace diskmap {

void configureHarmonicSolver(HarmonicSolver& solver, int interiorCount) {
    solver.setTolerance(std::numeric_limits<double>::epsilon());  // 2^-52
    solver.setMaxIterations(interiorCount);
}

bool solveHarmonicCoordinate(const HarmonicSolver& solver, const HarmonicMatrices& system, Mesh& mesh,
                             int component) {
    assert(component == 0 || component == 1);
    const int interiorCount = static_cast<int>(system.boundary.rows());
    const int boundaryCount = static_cast<int>(system.boundary.cols());
    const Eigen::VectorXd rhs = system.boundary * boundaryValues(mesh, boundaryCount, component);
    const Eigen::VectorXd x = solver.solveWithGuess(rhs, Eigen::VectorXd::Ones(interiorCount));
    storeInteriorValues(mesh, x, component);
    return solver.info() == Eigen::Success && rhs.squaredNorm() != 0.0;
}

}  // namespace diskmap
