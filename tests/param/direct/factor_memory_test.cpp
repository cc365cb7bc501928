// SuiteSparse's memory functions once the factorisations' allocator is in:
// blocks of every size, from before and after it was installed, allocate,
// grow and free as the C library's do (the sanitizer build checks every
// pair), and a factorisation still runs on them.
#include "param/direct/factor_memory.h"

#include <gtest/gtest.h>

#include <SuiteSparse_config.h>

#include <cstddef>
#include <cstring>

#include <Eigen/SparseCore>

#include "mesh/huge_pages.h"
#include "param/direct/sparse_cholesky.h"

namespace diskmap {
namespace {

TEST(FactorMemory, BlocksOfEverySizeBehaveAsTheCLibrarysBeforeAndAfterInstalling) {
    const std::size_t big = 3 * kHugePageBytes + 123;
    void* before = SuiteSparse_malloc(big, 1);
    ASSERT_NE(before, nullptr);
    std::memset(before, 0x5a, big);

    layFactorsOnHugePages();
    layFactorsOnHugePages();  // a second call changes nothing

    // Freed by the functions installed later.
    SuiteSparse_free(before);

    for (const std::size_t bytes : {std::size_t{16}, kHugePageBytes - 1, kHugePageBytes, big}) {
        SCOPED_TRACE(bytes);
        auto* zeroed = static_cast<unsigned char*>(SuiteSparse_calloc(bytes, 1));
        ASSERT_NE(zeroed, nullptr);
        EXPECT_EQ(zeroed[0], 0);
        EXPECT_EQ(zeroed[bytes / 2], 0);
        EXPECT_EQ(zeroed[bytes - 1], 0);
        zeroed[0] = 7;
        zeroed[bytes - 1] = 9;

        // Growing across the size from which huge pages are advised keeps
        // the contents.
        int ok = 0;
        auto* grown = static_cast<unsigned char*>(SuiteSparse_realloc(2 * bytes, bytes, 1, zeroed, &ok));
        ASSERT_TRUE(ok);
        EXPECT_EQ(grown[0], 7);
        EXPECT_EQ(grown[bytes - 1], 9);
        SuiteSparse_free(grown);

        void* plain = SuiteSparse_malloc(bytes, 1);
        ASSERT_NE(plain, nullptr);
        std::memset(plain, 1, bytes);
        SuiteSparse_free(plain);
    }
}

TEST(FactorMemory, AFactorisationRunsOnTheInstalledFunctions) {
    layFactorsOnHugePages();
    // The path graph's Laplacian plus the identity: tridiagonal, positive
    // definite; x = 1 solves it for the right-hand side of its row sums.
    const int n = 200000;
    Eigen::SparseMatrix<double> a(n, n);
    a.reserve(Eigen::VectorXi::Constant(n, 3));
    for (int i = 0; i < n; ++i) {
        a.insert(i, i) = 3.0;
        if (i > 0) a.insert(i, i - 1) = -1.0;
        if (i + 1 < n) a.insert(i, i + 1) = -1.0;
    }
    a.makeCompressed();
    Eigen::MatrixXd rhs(n, 1);
    for (int i = 0; i < n; ++i) rhs(i, 0) = 3.0 - (i > 0 ? 1.0 : 0.0) - (i + 1 < n ? 1.0 : 0.0);
    SparseCholesky solver(CholeskyOrdering::amd);
    const DirectSolution s = solveDirectly(solver, a, rhs);
    ASSERT_EQ(s.failure.why, "");
    EXPECT_LT((s.x.array() - 1.0).abs().maxCoeff(), 1e-12);
}

}  // namespace
}  // namespace diskmap
