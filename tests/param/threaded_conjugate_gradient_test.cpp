#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/mesh.h"
#include "param/harmonic_parameterizer.h"
#include "param/harmonic_solver.h"
#include "param/harmonic_system.h"
#include "param/threaded_conjugate_gradient.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void expectSameBits(const Eigen::VectorXd& threaded, const Eigen::VectorXd& serial) {
    ASSERT_EQ(threaded.size(), serial.size());
    for (Eigen::Index i = 0; i < serial.size(); ++i) {
        ASSERT_TRUE(sameBits(threaded[i], serial[i]))
            << "entry " << i << ": " << threaded[i] << " against " << serial[i];
    }
}

// The harmonic system of meshSpec as the map's road builds it, and the
// right-hand side of coordinate u.
struct System {
    HarmonicMatrices matrices;
    Eigen::VectorXd rhs;
};

System systemOf(const test::MeshSpec& meshSpec) {
    Mesh mesh;
    test::build(mesh, meshSpec);
    HarmonicParameterizer p(mesh);
    p.placeBoundary();
    System s{buildHarmonicMatrices(mesh, p.interiorCount, p.boundaryCount, StoredPart::lowerTriangle), {}};
    s.rhs = s.matrices.boundary * boundaryValues(mesh, p.boundaryCount, 0);
    return s;
}

test::MeshSpec shuffled(const test::MeshSpec& meshSpec) {
    std::vector<int> order(meshSpec.points.size());
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    return test::reordered(meshSpec, order);
}

// The library's solve from the all-ones guess, against the threaded one on
// every thread count, with rows shared out down to a handful per thread:
// the same x, iteration count, error and status, to the last bit.
TEST(ThreadedConjugateGradient, GivesTheLibrarysSolveToTheBit) {
    struct Case {
        const char* name;
        test::MeshSpec meshSpec;
        long maxIterations;  // 0: the number of unknowns, as the map asks
        double rhsScale;
    };
    const test::MeshSpec disk = test::ringDisk({.rings = 12});
    const std::vector<Case> cases = {
        {"jittered ring disk", disk, 0, 1.0},
        {"the same, vertices in random order", shuffled(disk), 0, 1.0},
        {"a disk with a hole", test::ringDisk({.rings = 10, .hole = 3}), 0, 1.0},
        {"stopped after a few iterations", disk, 3, 1.0},
        {"stopped before any iteration", disk, 0, 0.0},
        {"a grid", test::grid(9, 7), 0, 1.0},
        {"a grid of one unknown", test::grid(3, 3), 0, 1.0},
        {"a grid of two unknowns", test::grid(4, 3), 0, 1.0},
        {"a grid of three unknowns", test::grid(5, 3), 0, 1.0},
        {"a grid of four unknowns", test::grid(6, 3), 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        System s = systemOf(c.meshSpec);
        const Eigen::VectorXd rhs = c.rhsScale * s.rhs;
        const Eigen::SparseMatrix<double>& a = s.matrices.interior;
        HarmonicSolver solver;
        solver.setTolerance(std::numeric_limits<double>::epsilon());
        const long maxIterations = c.maxIterations > 0 ? c.maxIterations : a.rows();
        solver.setMaxIterations(maxIterations);
        solver.compute(a);
        const Eigen::VectorXd serial = solver.solveWithGuess(rhs, Eigen::VectorXd::Ones(a.rows()));
        const Eigen::VectorXd& invDiagonal = inverseDiagonal(solver.preconditioner());
        const Eigen::VectorXd preconditionedOnes =
            solver.preconditioner().solve(Eigen::VectorXd::Ones(a.rows()));
        expectSameBits(invDiagonal, preconditionedOnes);
        for (const int threads : {1, 2, 3, 4, 7}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            const LowerTriangleProduct product(a, threads);
            ASSERT_TRUE(product.usable());
            EXPECT_EQ(product.parts(), std::min<int>(threads, static_cast<int>(a.rows())));
            Eigen::VectorXd x = Eigen::VectorXd::Ones(a.rows());
            const ConjugateGradientOutcome outcome = solveThreadedConjugateGradient(
                product, rhs, x, invDiagonal, solver.tolerance(), maxIterations);
            expectSameBits(x, serial);
            EXPECT_EQ(outcome.iterations, solver.iterations());
            EXPECT_TRUE(sameBits(outcome.error, solver.error()));
            EXPECT_EQ(outcome.success, solver.info() == Eigen::Success);
        }
    }
}

// Both products of the solve, A p and b - A x, as the library's
// expressions give them, with the rows cut into one part, a few, parts of a
// handful of rows and parts of one row, each part computed on its own, last
// part first; on vertices numbered in order and at random.
TEST(ThreadedConjugateGradient, ProductsAreTheLibrarysExpressions) {
    const test::MeshSpec disk = test::ringDisk({.rings = 9});
    for (const test::MeshSpec& meshSpec : {disk, shuffled(disk)}) {
        const System s = systemOf(meshSpec);
        const Eigen::SparseMatrix<double>& a = s.matrices.interior;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> number(-1.0, 1.0);
        Eigen::VectorXd x(a.rows());
        for (double& value : x) value = number(random);
        Eigen::VectorXd product(a.rows());
        product.noalias() = a.selfadjointView<Eigen::Lower>() * x;
        const Eigen::VectorXd residual = s.rhs - a.selfadjointView<Eigen::Lower>() * x;
        const auto rows = static_cast<int>(a.rows());
        for (const int parts : {1, 3, rows / 7, rows}) {
            SCOPED_TRACE(testing::Message() << parts << " parts");
            const LowerTriangleProduct threaded(a, parts);
            ASSERT_EQ(threaded.parts(), parts);
            Eigen::VectorXd threadedProduct = Eigen::VectorXd::Constant(a.rows(), 5.0);
            Eigen::VectorXd threadedResidual = s.rhs;
            for (int part = parts; part-- > 0;) {
                threaded.multiply(x, threadedProduct, part);
                threaded.subtractProduct(threadedResidual, x, part);
            }
            expectSameBits(threadedProduct, product);
            expectSameBits(threadedResidual, residual);
        }
    }
}

// Only a compressed lower triangle with its rows ascending can be shared
// out by rows; anything else, a whole matrix too, is left to the library's
// solve.
TEST(ThreadedConjugateGradient, TakesOnlyACompressedLowerTriangle) {
    const System s = systemOf(test::ringDisk({.rings = 4}));
    EXPECT_TRUE(LowerTriangleProduct(s.matrices.interior, 2).usable());
    const Eigen::SparseMatrix<double> whole = s.matrices.interior.selfadjointView<Eigen::Lower>();
    EXPECT_FALSE(LowerTriangleProduct(whole, 2).usable());
    Eigen::SparseMatrix<double> uncompressed = s.matrices.interior;
    uncompressed.reserve(Eigen::VectorXi::Constant(uncompressed.cols(), 2));
    EXPECT_FALSE(LowerTriangleProduct(uncompressed, 2).usable());
}

}  // namespace
}  // namespace diskmap
