#include "param/threaded_conjugate_gradient.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "mesh/interruption.h"
#include "mesh/threads.h"

namespace diskmap {

LowerTriangleProduct::LowerTriangleProduct(const Eigen::SparseMatrix<double>& lower) : lower_(lower) {
    const Eigen::Index n = lower.outerSize();
    if (!lower.isCompressed() || lower.rows() != n) {
        usable_ = false;
        return;
    }
    const int* outer = lower.outerIndexPtr();
    const int* inner = lower.innerIndexPtr();
    // The library's product takes a column's diagonal and adds each entry
    // after it into that entry's row: a row's sum takes the columns left of
    // it in order when every column holds its rows ascending from the
    // diagonal down.
    rowStart_ = Eigen::Matrix<int, Eigen::Dynamic, 1>::Zero(n + 1);
    for (Eigen::Index j = 0; j < n; ++j) {
        for (int k = outer[j], previous = static_cast<int>(j) - 1; k < outer[j + 1]; ++k) {
            if (inner[k] <= previous) {
                usable_ = false;
                return;
            }
            previous = inner[k];
            if (inner[k] > j) ++rowStart_[inner[k] + 1];
        }
    }
    for (Eigen::Index r = 0; r < n; ++r) rowStart_[r + 1] += rowStart_[r];
    left_.resize(static_cast<std::size_t>(rowStart_[n]));
    std::vector<int> next(rowStart_.data(), rowStart_.data() + n);
    for (Eigen::Index j = 0; j < n; ++j) {
        for (int k = belowStart(static_cast<int>(j)); k < outer[j + 1]; ++k)
            left_[static_cast<std::size_t>(next[static_cast<std::size_t>(inner[k])]++)] = {
                static_cast<int>(j), k};
    }
}

int LowerTriangleProduct::belowStart(int column) const {
    const int k = lower_.outerIndexPtr()[column];
    return k < lower_.outerIndexPtr()[column + 1] && lower_.innerIndexPtr()[k] == column ? k + 1 : k;
}

void LowerTriangleProduct::multiply(const Eigen::VectorXd& x, Eigen::VectorXd& result, Eigen::Index first,
                                    Eigen::Index last) const {
    const int* outer = lower_.outerIndexPtr();
    const int* inner = lower_.innerIndexPtr();
    const double* value = lower_.valuePtr();
    for (auto r = static_cast<int>(first); r < last; ++r) {
        // The scatters of the columns left of r, in their order, from zero.
        double sum = 0.0;
        for (int k = rowStart_[r]; k < rowStart_[r + 1]; ++k) {
            const Left& entry = left_[static_cast<std::size_t>(k)];
            sum = sum + value[entry.at] * x[entry.column];
        }
        // The library scales by its factor 1 as it goes; every such product is exact.
        const int below = belowStart(r);
        if (below > outer[r]) sum = sum + value[outer[r]] * x[r];
        double column = 0.0;
        for (int k = below; k < outer[r + 1]; ++k) column = column + value[k] * x[inner[k]];
        result[r] = sum + column;
    }
}

void LowerTriangleProduct::subtractProduct(Eigen::VectorXd& b, const Eigen::VectorXd& x, Eigen::Index first,
                                           Eigen::Index last) const {
    const int* outer = lower_.outerIndexPtr();
    const int* inner = lower_.innerIndexPtr();
    const double* value = lower_.valuePtr();
    for (auto r = static_cast<int>(first); r < last; ++r) {
        // The library's factor -1 goes into x before each scatter and the
        // diagonal's product, and onto the column's sum; negation is exact,
        // so each term is taken away from the running value.
        double sum = b[r];
        for (int k = rowStart_[r]; k < rowStart_[r + 1]; ++k) {
            const Left& entry = left_[static_cast<std::size_t>(k)];
            sum = sum - value[entry.at] * x[entry.column];
        }
        const int below = belowStart(r);
        if (below > outer[r]) sum = sum - value[outer[r]] * x[r];
        double column = 0.0;
        for (int k = below; k < outer[r + 1]; ++k) column = column + value[k] * x[inner[k]];
        b[r] = sum - column;
    }
}

namespace {

// The preconditioner's inverse diagonal, read where the library keeps it: a
// pointer to the member, named through a class derived from it, may be
// applied to any preconditioner.
struct InverseDiagonalOf : Eigen::DiagonalPreconditioner<double> {
    static constexpr auto kMember = &InverseDiagonalOf::m_invdiag;
};

}  // namespace

const Eigen::VectorXd& inverseDiagonal(const Eigen::DiagonalPreconditioner<double>& preconditioner) {
    return preconditioner.*InverseDiagonalOf::kMember;
}

namespace {

// The threads of a solve, in lockstep: each runs the same steps on its share
// of the rows, and between the steps the first one alone, with the others
// waiting, computes what needs every row.
class Lockstep {
public:
    Lockstep(Eigen::Index rows, int threads) : rows_(rows), threads_(std::max(1, threads)) {}

    // Runs body(share) on the calling thread and on up to threads - 1 more;
    // body calls sync() between its steps and share.first / share.last are
    // its rows.
    template <class Body>
    void run(const Body& body) {
        std::atomic<int> team{0};
        std::vector<StartedThread> started;
        started.reserve(static_cast<std::size_t>(threads_ - 1));
        std::vector<std::function<void()>> bodies(static_cast<std::size_t>(threads_ - 1));
        for (int rank = 1; rank < threads_; ++rank) {
            bodies[static_cast<std::size_t>(rank - 1)] = [this, &team, &body, rank] {
                team.wait(0);
                body(share(rank, team.load()));
            };
            StartedThread thread = startThread(std::ref(bodies[static_cast<std::size_t>(rank - 1)]));
            if (!thread.started()) break;
            started.push_back(std::move(thread));
        }
        const int size = static_cast<int>(started.size()) + 1;
        barrier_.emplace(size);
        team.store(size);
        team.notify_all();
        body(share(0, size));
        for (StartedThread& thread : started) thread.join();
    }

    void sync() { barrier_->arrive_and_wait(); }

    struct Share {
        bool lead;
        Eigen::Index first;
        Eigen::Index last;
        Eigen::Index size() const { return last - first; }
    };

private:
    Share share(int rank, int size) const {
        return {rank == 0, rows_ * rank / size, rows_ * (rank + 1) / size};
    }

    Eigen::Index rows_;
    int threads_;
    std::optional<std::barrier<>> barrier_;
};

}  // namespace

ConjugateGradientOutcome solveThreadedConjugateGradient(const LowerTriangleProduct& product,
                                                        Eigen::VectorXd rhs, Eigen::VectorXd& x,
                                                        const Eigen::VectorXd& invDiagonal, double tolerance,
                                                        long maxIterations, int threads,
                                                        Eigen::Index rowsPerThread) {
    const Eigen::Index n = rhs.size();
    const auto most = std::max<Eigen::Index>(1, n / std::max<Eigen::Index>(1, rowsPerThread));
    Lockstep lockstep(n, static_cast<int>(std::min<Eigen::Index>(std::max(1, threads), most)));

    // The steps and names of the library's conjugate_gradient; the residual
    // takes the place of rhs once its norm is known, and the preconditioned
    // residual z is computed where it is used rather than kept.
    const double rhsNorm2 = rhs.squaredNorm();
    Eigen::VectorXd& residual = rhs;
    Eigen::VectorXd p(n);
    Eigen::VectorXd tmp(n);
    double threshold = 0.0;
    double residualNorm2 = 0.0;
    double absNew = 0.0;
    double alpha = 0.0;
    double beta = 0.0;
    bool done = false;
    bool lastIteration = false;
    bool interrupted = false;
    long i = 0;

    lockstep.run([&](const Lockstep::Share& share) {
        const Eigen::Index f = share.first;
        const Eigen::Index m = share.size();
        product.subtractProduct(residual, x, share.first, share.last);
        lockstep.sync();
        if (share.lead) {
            if (rhsNorm2 == 0) {
                x.setZero();
                done = true;
            } else {
                const double considerAsZero = (std::numeric_limits<double>::min)();
                threshold = std::max(double(tolerance * tolerance * rhsNorm2), considerAsZero);
                residualNorm2 = residual.squaredNorm();
                done = residualNorm2 < threshold;
            }
        }
        lockstep.sync();
        if (done) return;
        p.segment(f, m) = invDiagonal.segment(f, m).array() * residual.segment(f, m).array();
        lockstep.sync();
        if (share.lead) {
            absNew = residual.dot(p);
            done = !(i < maxIterations);
        }
        lockstep.sync();
        if (done) return;
        for (;;) {
            product.multiply(p, tmp, share.first, share.last);
            lockstep.sync();
            if (share.lead) alpha = absNew / p.dot(tmp);
            lockstep.sync();
            x.segment(f, m) += alpha * p.segment(f, m);
            residual.segment(f, m) -= alpha * tmp.segment(f, m);
            lockstep.sync();
            if (share.lead) {
                residualNorm2 = residual.squaredNorm();
                done = residualNorm2 < threshold;
                // The calling thread's interruption ends every thread at
                // this step; it is thrown once they have all ended.
                if (!done) {
                    try {
                        checkInterruption();
                    } catch (const Interruption&) {
                        interrupted = done = true;
                    }
                }
                if (!done) {
                    const double absOld = absNew;
                    absNew = residual.dot((invDiagonal.array() * residual.array()).matrix());
                    beta = absNew / absOld;
                    ++i;
                    lastIteration = !(i < maxIterations);
                }
            }
            lockstep.sync();
            if (done) return;
            p.segment(f, m) = invDiagonal.segment(f, m).array() * residual.segment(f, m).array() +
                              beta * p.segment(f, m).array();
            if (lastIteration) return;
            lockstep.sync();
        }
    });

    if (interrupted) throw Interruption();
    ConjugateGradientOutcome outcome;
    if (rhsNorm2 == 0) {
        outcome.success = true;
        return outcome;
    }
    outcome.iterations = i;
    outcome.error = std::sqrt(residualNorm2 / rhsNorm2);
    outcome.success = outcome.error <= tolerance;
    return outcome;
}

}  // namespace diskmap
