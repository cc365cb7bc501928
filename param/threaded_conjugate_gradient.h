// The conjugate gradient of HarmonicSolver (Eigen's, on the lower triangle,
// with the diagonal preconditioner) on a few threads, to the same bits.
//
// Every value is computed by the expression the one-thread solve uses, in
// its order: the product's sum for each row adds the entries in the order
// the library's product of a lower triangle meets them (those left of the
// diagonal by column, then the diagonal, then the sum of the column below
// it), so parts of the rows can be computed on their own; the vector
// updates are shared out by element; the dot products and norms run on one
// thread, on the whole vectors, in the order the library sums them, the
// residual's norm and its dot with the preconditioned residual in one pass
// while the other threads move x on.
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
//
// The rows are cut into parts of consecutive rows, each computed on its own
// and on any thread. A part goes through its own columns as the library's
// product goes through all of them: each column adds its entries into the
// part's rows below it and sums its own row's terms to the right of the
// diagonal, so the matrix is read once. Only what a row takes from columns
// before its part, the first terms of its sum, is read through an index of
// its own: on a mesh numbered in order a few rows by each part's start, on
// one numbered at random most rows.
class LowerTriangleProduct {
public:
    // Needs a compressed matrix whose columns hold their rows ascending from
    // the diagonal (or below it) down; usable() tells whether it is one
    // (otherwise nothing else may be called). Cuts the rows into parts
    // parts of about as many rows each, at least one and at most one part
    // per row. Takes 8 bytes for each entry whose column lies before its
    // row's part, and 8 for each row that has one; while it is made, 4 bytes
    // for each row.
    LowerTriangleProduct(const Eigen::SparseMatrix<double>& lower, int parts);

    bool usable() const { return usable_; }

    int parts() const { return static_cast<int>(partStart_.size()) - 1; }
    // Part part's rows are [partStart(part), partStart(part + 1)).
    Eigen::Index partStart(int part) const { return partStart_[static_cast<std::size_t>(part)]; }

    // result = A x for the rows of part, A the symmetric matrix whose lower
    // triangle is stored, to the bits of the library's product.
    void multiply(const Eigen::VectorXd& x, Eigen::VectorXd& result, int part) const;

    // b = b - A x for the rows of part, to the bits of the library's
    // b - A * x, which it computes as b with the product taken away term by
    // term.
    void subtractProduct(Eigen::VectorXd& b, const Eigen::VectorXd& x, int part) const;

private:
    // An entry whose column lies before its row's part: its column and its
    // place in the matrix's values.
    struct Earlier {
        int column;
        int at;
    };

    // The rows of part with their first terms from earlier columns, then
    // the part's own columns; each term is added into its row by add.
    template <class Add>
    void accumulate(const Eigen::VectorXd& x, Eigen::VectorXd& rows, int part, const Add& add) const;

    const Eigen::SparseMatrix<double>& lower_;
    bool usable_ = true;
    std::vector<Eigen::Index> partStart_;
    // The rows with entries in columns before their part, ascending; row
    // earlierRows_[q]'s are earlier_[earlierStart_[q]] up to
    // earlier_[earlierStart_[q + 1]], by column ascending.
    std::vector<int> earlierRows_;
    std::vector<int> earlierStart_;
    std::vector<Earlier> earlier_;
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
// preconditioner's inverse diagonal invDiagonal, to the same bits, on one
// thread for each part of product (started by startThread; a thread that
// cannot start leaves its parts to the others). product must be made from
// A. rhs's memory serves for the residual.
ConjugateGradientOutcome solveThreadedConjugateGradient(const LowerTriangleProduct& product,
                                                        Eigen::VectorXd rhs, Eigen::VectorXd& x,
                                                        const Eigen::VectorXd& invDiagonal, double tolerance,
                                                        long maxIterations);

}  // namespace diskmap
