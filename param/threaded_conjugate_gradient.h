// The conjugate gradient of HarmonicSolver (Eigen's, on the lower triangle,
// with the diagonal preconditioner) on a few threads, to the same bits.
//
// Every value is computed by the expression the one-thread solve uses, in
// its order: the product's sum for each row adds the entries in the order
// the library's product of a lower triangle meets them (those left of the
// diagonal by column, then the diagonal, then the sum of the column below
// it), so rows can be shared out among threads; the vector updates are
// shared out by element; the dot products and norms run on one thread, on
// the whole vectors, as the library computes them.
#pragma once

#include <vector>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>

namespace diskmap {

// The threads of a threaded solve when the machine has them idle: at most
// this many. The solve waits on memory, and four threads reach most of its
// bandwidth.
constexpr int kSolveThreads = 4;

// Each thread of a solve gets at least this many rows, so a smaller system
// runs on fewer threads or on one: at 10k unknowns an iteration takes about
// a tenth of a millisecond, near the cost of the waits between its steps.
constexpr Eigen::Index kRowsPerSolveThread = 50000;

// The lower triangle of a symmetric matrix, prepared for the threaded
// product; it refers to the matrix, which must outlive it and not change.
class LowerTriangleProduct {
public:
    // Needs a compressed matrix whose columns hold their rows ascending from
    // the diagonal (or below it) down; usable() tells whether it is one
    // (otherwise nothing else may be called). Takes 8 bytes for each entry
    // below the diagonal and 4 for each row: where each row's entries left
    // of the diagonal are.
    explicit LowerTriangleProduct(const Eigen::SparseMatrix<double>& lower);

    bool usable() const { return usable_; }

    // result = A x for rows [first, last), A the symmetric matrix whose lower
    // triangle is stored, to the bits of the library's product.
    void multiply(const Eigen::VectorXd& x, Eigen::VectorXd& result, Eigen::Index first,
                  Eigen::Index last) const;

    // b = b - A x for rows [first, last), to the bits of the library's
    // b - A * x, which it computes as b with the product taken away term by
    // term.
    void subtractProduct(Eigen::VectorXd& b, const Eigen::VectorXd& x, Eigen::Index first,
                         Eigen::Index last) const;

private:
    // Where column column's entries below the diagonal begin.
    int belowStart(int column) const;

    // An entry left of the diagonal: its column and its place in the
    // matrix's values.
    struct Left {
        int column;
        int at;
    };

    const Eigen::SparseMatrix<double>& lower_;
    bool usable_ = true;
    // Each row's entries left of the diagonal, by column ascending.
    Eigen::Matrix<int, Eigen::Dynamic, 1> rowStart_;
    std::vector<Left> left_;
};

// The inverse diagonal a preconditioner holds once computed.
const Eigen::VectorXd& inverseDiagonal(const Eigen::DiagonalPreconditioner<double>& preconditioner);

// What a solve reports, as the library's solver does: the iterations run,
// the relative residual, and whether it is at most the tolerance.
struct ConjugateGradientOutcome {
    long iterations = 0;
    double error = 0.0;
    bool success = false;
};

// Solves A x = rhs from the guess in x, as HarmonicSolver's solveWithGuess
// with this tolerance, at most maxIterations iterations and the
// preconditioner's inverse diagonal invDiagonal, to the same bits: rows and
// elements on up to threads threads (at most one per rowsPerThread rows,
// started by startThread; a thread that cannot start leaves its share to
// the others). product must be made from A. rhs's memory serves for the
// residual.
ConjugateGradientOutcome solveThreadedConjugateGradient(const LowerTriangleProduct& product,
                                                        Eigen::VectorXd rhs, Eigen::VectorXd& x,
                                                        const Eigen::VectorXd& invDiagonal, double tolerance,
                                                        long maxIterations, int threads,
                                                        Eigen::Index rowsPerThread = kRowsPerSolveThread);

}  // namespace diskmap
