#include "param/harmonic_solver.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>
#include <utility>

#include "mesh/threads.h"

#include "param/detached_system.h"
#include "param/harmonic_system.h"
#include "param/threaded_conjugate_gradient.h"

namespace diskmap {
namespace {

// The tolerance 2^-52 (the machine epsilon of double) and at most
// interiorCount iterations.
void configureHarmonicSolver(HarmonicSolver& solver, int interiorCount) {
    solver.setTolerance(std::numeric_limits<double>::epsilon());
    solver.setMaxIterations(interiorCount);
}

// Solves A x = B b for one coordinate from the all-ones guess and sets x
// whatever the outcome. True when the solve converged; a zero right-hand
// side counts as a failure, though the library reports success for it (and
// returns x = 0).
bool solveHarmonicCoordinate(const HarmonicSolver& solver, const HarmonicMatrices& system,
                             const Eigen::VectorXd& b, Eigen::VectorXd& x) {
    const Eigen::VectorXd rhs = system.boundary * b;
    x = solver.solveWithGuess(rhs, Eigen::VectorXd::Ones(system.boundary.rows()));
    return solver.info() == Eigen::Success && rhs.squaredNorm() != 0.0;
}

}  // namespace

CoordinateColumns::CoordinateColumns(Mesh& mesh, int fixedCount) : mesh_(&mesh), fixedCount_(fixedCount) {}

CoordinateColumns::CoordinateColumns(DetachedSystem& detached) : detached_(&detached) {}

Eigen::VectorXd CoordinateColumns::fixedValues(int component) const {
    assert(component == 0 || component == 1);
    if (detached_ != nullptr) return detached_->fixedValues.col(component);
    return boundaryValues(*mesh_, fixedCount_, component);
}

void CoordinateColumns::store(int component, const Eigen::VectorXd& x) {
    if (detached_ == nullptr) {
        storeInteriorValues(*mesh_, x, component);
        return;
    }
    for (std::size_t k = 0; k < detached_->rows.size(); ++k)
        if (detached_->rows[k] >= 0) detached_->uv[k][component] = x[detached_->rows[k]];
}

namespace {

// The threads of the solve: as asked (0: the idle processors, at most
// kSolveThreads), at most one per kRowsPerSolveThread rows; 1 for a system
// too small to share.
int solveThreads(Eigen::Index rows, int asked) {
    if (rows < 2 * kRowsPerSolveThread || asked == 1) return 1;
    const int wanted = asked > 1 ? asked : std::min(kSolveThreads, idleProcessors());
    return static_cast<int>(std::min<Eigen::Index>(wanted, rows / kRowsPerSolveThread));
}

}  // namespace

void solveHarmonicByConjugateGradient(const HarmonicMatrices& system, int interiorCount,
                                      CoordinateColumns columns, std::ostream& progress, long iterations[2],
                                      const StepDone& stepDone, int threads) {
    // "Waring" for "Warning" is part of the tool's output contract; do not correct it.
    const auto warnFailure = [&progress] { progress << "Waring: Eigen decomposition failed" << std::endl; };
    HarmonicSolver solver;
    configureHarmonicSolver(solver, interiorCount);
    // No eigendecomposition is made; the two progress texts are part of the tool's output contract.
    progress << "Eigen Decomposition" << std::endl;
    solver.compute(system.interior);
    progress << "Eigen Decomposition Finished" << std::endl;
    if (solver.info() != Eigen::Success) warnFailure();
    reportStep(stepDone, {"solver preparation"});

    // On several threads the same arithmetic gives the same bits; a matrix
    // the threaded product cannot take is solved on one.
    std::optional<LowerTriangleProduct> product;
    const int shared = solveThreads(system.interior.rows(), threads);
    if (shared > 1) {
        product.emplace(system.interior, shared);
        if (!product->usable()) product.reset();
    }

    for (int c = 0; c < 2; ++c) {
        Eigen::VectorXd x;
        if (product) {
            Eigen::VectorXd rhs = system.boundary * columns.fixedValues(c);
            const bool zeroRhs = rhs.squaredNorm() == 0.0;
            x = Eigen::VectorXd::Ones(system.boundary.rows());
            const ConjugateGradientOutcome outcome = solveThreadedConjugateGradient(
                *product, std::move(rhs), x, inverseDiagonal(solver.preconditioner()), solver.tolerance(),
                solver.maxIterations());
            const bool converged = outcome.success && !zeroRhs;
            if (!converged) warnFailure();
            columns.store(c, x);
            iterations[c] = outcome.iterations;
            reportStep(stepDone, {c == 0 ? "solve u" : "solve v", iterations[c], outcome.error, converged});
            continue;
        }
        const bool converged = solveHarmonicCoordinate(solver, system, columns.fixedValues(c), x);
        if (!converged) warnFailure();
        columns.store(c, x);
        iterations[c] = static_cast<long>(solver.iterations());
        reportStep(stepDone, {c == 0 ? "solve u" : "solve v", iterations[c], solver.error(), converged});
    }
}

}  // namespace diskmap
