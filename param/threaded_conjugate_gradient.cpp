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

LowerTriangleProduct::LowerTriangleProduct(const Eigen::SparseMatrix<double>& lower, int parts)
    : lower_(lower) {
    const Eigen::Index n = lower.outerSize();
    if (!lower.isCompressed() || lower.rows() != n) {
        usable_ = false;
        return;
    }
    const auto count =
        static_cast<Eigen::Index>(std::clamp<Eigen::Index>(parts, 1, std::max<Eigen::Index>(1, n)));
    partStart_.resize(static_cast<std::size_t>(count) + 1);
    for (Eigen::Index k = 0; k <= count; ++k) partStart_[static_cast<std::size_t>(k)] = n * k / count;
    const int* outer = lower.outerIndexPtr();
    const int* inner = lower.innerIndexPtr();
    // The library's product takes a column's diagonal and adds each entry
    // after it into that entry's row: a row's sum takes the columns left of
    // it in order when every column holds its rows ascending from the
    // diagonal down. Counts the entries whose row lies past their column's
    // part.
    std::vector<int> earlierCount(static_cast<std::size_t>(n), 0);
    std::size_t part = 0;
    for (Eigen::Index j = 0; j < n; ++j) {
        while (j >= partStart_[part + 1]) ++part;
        const Eigen::Index partEnd = partStart_[part + 1];
        for (int k = outer[j], previous = static_cast<int>(j) - 1; k < outer[j + 1]; ++k) {
            if (inner[k] <= previous) {
                usable_ = false;
                return;
            }
            previous = inner[k];
            if (inner[k] >= partEnd) ++earlierCount[static_cast<std::size_t>(inner[k])];
        }
    }
    std::size_t total = 0;
    for (Eigen::Index r = 0; r < n; ++r) {
        int& c = earlierCount[static_cast<std::size_t>(r)];
        if (c == 0) continue;
        earlierRows_.push_back(static_cast<int>(r));
        earlierStart_.push_back(static_cast<int>(total));
        total += static_cast<std::size_t>(c);
        c = static_cast<int>(earlierStart_.back());  // from here on: where the row's next entry goes
    }
    earlierStart_.push_back(static_cast<int>(total));
    earlier_.resize(total);
    part = 0;
    for (Eigen::Index j = 0; j < n; ++j) {
        while (j >= partStart_[part + 1]) ++part;
        const Eigen::Index partEnd = partStart_[part + 1];
        for (int k = outer[j]; k < outer[j + 1]; ++k) {
            if (inner[k] < partEnd) continue;
            int& next = earlierCount[static_cast<std::size_t>(inner[k])];
            earlier_[static_cast<std::size_t>(next++)] = {static_cast<int>(j), k};
        }
    }
}

template <class Add>
void LowerTriangleProduct::accumulate(const Eigen::VectorXd& x, Eigen::VectorXd& rows, int part,
                                      const Add& add) const {
    const int* outer = lower_.outerIndexPtr();
    const int* inner = lower_.innerIndexPtr();
    const double* value = lower_.valuePtr();
    const auto first = static_cast<int>(partStart(part));
    const auto last = static_cast<int>(partStart(part + 1));
    // The terms from columns before the part come first in each row's sum.
    const auto from = static_cast<std::size_t>(
        std::lower_bound(earlierRows_.begin(), earlierRows_.end(), first) - earlierRows_.begin());
    for (std::size_t q = from; q < earlierRows_.size() && earlierRows_[q] < last; ++q) {
        const int r = earlierRows_[q];
        double sum = rows[r];
        for (int k = earlierStart_[q]; k < earlierStart_[q + 1]; ++k) {
            const Earlier& entry = earlier_[static_cast<std::size_t>(k)];
            sum = add(sum, value[entry.at] * x[entry.column]);
        }
        rows[r] = sum;
    }
    // Then the part's columns, each as the library takes it: the diagonal's
    // term into its row, each entry below into that entry's row (in this
    // part; a later part takes it from its index) while the column's own
    // sum runs, and that sum into the column's row.
    for (int j = first; j < last; ++j) {
        int k = outer[j];
        const int end = outer[j + 1];
        double own = rows[j];
        if (k < end && inner[k] == j) own = add(own, value[k] * x[j]), ++k;
        const double xj = x[j];
        double column = 0.0;
        for (; k < end; ++k) {
            const int i = inner[k];
            column = column + value[k] * x[i];
            if (i < last) rows[i] = add(rows[i], value[k] * xj);
        }
        rows[j] = add(own, column);
    }
}

void LowerTriangleProduct::multiply(const Eigen::VectorXd& x, Eigen::VectorXd& result, int part) const {
    // The library's product starts from zero and scales by its factor 1 as
    // it goes; every such product is exact.
    result.segment(partStart(part), partStart(part + 1) - partStart(part)).setZero();
    accumulate(x, result, part, [](double sum, double term) { return sum + term; });
}

void LowerTriangleProduct::subtractProduct(Eigen::VectorXd& b, const Eigen::VectorXd& x, int part) const {
    // The library's factor -1 goes into x before each scatter and the
    // diagonal's product, and onto the column's sum; negation is exact, so
    // each term is taken away from the running value.
    accumulate(x, b, part, [](double sum, double term) { return sum - term; });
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

// r.squaredNorm() and r.dot((d.array() * r.array()).matrix()) in one pass
// over the two vectors, each to the bits of the library's: its vectorised
// sum of a vector keeps two packets of partial sums, the first two packets
// to start them and every later pair added lane by lane, then joins them,
// adds an odd last packet, sums the lanes and adds the elements past the
// last whole packet one by one; without vector instructions it adds the
// elements in order.
struct NormAndWeightedDot {
    double norm2;
    double dot;
};

NormAndWeightedDot normAndWeightedDot(const Eigen::VectorXd& r, const Eigen::VectorXd& d) {
    namespace ei = Eigen::internal;
    using Packet = ei::packet_traits<double>::type;
    const Eigen::Index n = r.size();
    if (n == 0) return {0.0, 0.0};
    const double* rv = r.data();
    const double* dv = d.data();
    double norm2 = rv[0] * rv[0];
    double dot = rv[0] * (dv[0] * rv[0]);
    Eigen::Index tail = 1;
    if constexpr (ei::packet_traits<double>::Vectorizable) {
        constexpr Eigen::Index size = ei::packet_traits<double>::size;
        const Eigen::Index whole = n / size * size;
        const Eigen::Index pairs = n / (2 * size) * (2 * size);
        if (whole > 0) {
            const auto square = [rv](Eigen::Index i) {
                const Packet p = ei::ploadu<Packet>(rv + i);
                return ei::pmul(p, p);
            };
            const auto weighted = [rv, dv](Eigen::Index i) {
                const Packet p = ei::ploadu<Packet>(rv + i);
                return ei::pmul(p, ei::pmul(ei::ploadu<Packet>(dv + i), p));
            };
            Packet norm0 = square(0);
            Packet dot0 = weighted(0);
            if (whole > size) {
                Packet norm1 = square(size);
                Packet dot1 = weighted(size);
                for (Eigen::Index i = 2 * size; i < pairs; i += 2 * size) {
                    norm0 = ei::padd(norm0, square(i));
                    dot0 = ei::padd(dot0, weighted(i));
                    norm1 = ei::padd(norm1, square(i + size));
                    dot1 = ei::padd(dot1, weighted(i + size));
                }
                norm0 = ei::padd(norm0, norm1);
                dot0 = ei::padd(dot0, dot1);
                if (whole > pairs) {
                    norm0 = ei::padd(norm0, square(pairs));
                    dot0 = ei::padd(dot0, weighted(pairs));
                }
            }
            norm2 = ei::predux(norm0);
            dot = ei::predux(dot0);
            tail = whole;
        }
    }
    for (Eigen::Index i = tail; i < n; ++i) {
        norm2 = norm2 + rv[i] * rv[i];
        dot = dot + rv[i] * (dv[i] * rv[i]);
    }
    return {norm2, dot};
}

// The threads of a solve, in lockstep: each runs the same steps, and between
// the steps the first one alone, with the others waiting or at work that
// does not need its result, computes what needs every row.
class Lockstep {
public:
    explicit Lockstep(int threads) : threads_(std::max(1, threads)) {}

    // Runs body(rank, size) on the calling thread (rank 0) and on up to
    // threads - 1 more, size in all; body calls sync() between its steps.
    template <class Body>
    void run(const Body& body) {
        std::atomic<int> team{0};
        std::vector<StartedThread> started;
        started.reserve(static_cast<std::size_t>(threads_ - 1));
        std::vector<std::function<void()>> bodies(static_cast<std::size_t>(threads_ - 1));
        for (int rank = 1; rank < threads_; ++rank) {
            bodies[static_cast<std::size_t>(rank - 1)] = [&team, &body, rank] {
                team.wait(0);
                body(rank, team.load());
            };
            StartedThread thread = startThread(std::ref(bodies[static_cast<std::size_t>(rank - 1)]));
            if (!thread.started()) break;
            started.push_back(std::move(thread));
        }
        const int size = static_cast<int>(started.size()) + 1;
        barrier_.emplace(size);
        team.store(size);
        team.notify_all();
        body(0, size);
        for (StartedThread& thread : started) thread.join();
    }

    void sync() { barrier_->arrive_and_wait(); }

private:
    int threads_;
    std::optional<std::barrier<>> barrier_;
};

// Rows [first, last): share of count shares of n rows.
struct Rows {
    Eigen::Index first;
    Eigen::Index last;
    Eigen::Index size() const { return last - first; }
};

Rows shareOf(Eigen::Index n, int share, int count) { return {n * share / count, n * (share + 1) / count}; }

}  // namespace

ConjugateGradientOutcome solveThreadedConjugateGradient(const LowerTriangleProduct& product,
                                                        Eigen::VectorXd rhs, Eigen::VectorXd& x,
                                                        const Eigen::VectorXd& invDiagonal, double tolerance,
                                                        long maxIterations) {
    const Eigen::Index n = rhs.size();
    Lockstep lockstep(product.parts());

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

    lockstep.run([&](int rank, int size) {
        const bool lead = rank == 0;
        const Rows own = shareOf(n, rank, size);
        const auto segment = [&own](auto& v) { return v.segment(own.first, own.size()); };
        // While the first thread sums the residual, the others move x on;
        // alone, it moves x on first.
        const Rows xShare = size > 1 ? (lead ? Rows{0, 0} : shareOf(n, rank - 1, size - 1)) : Rows{0, n};
        for (int part = rank; part < product.parts(); part += size)
            product.subtractProduct(residual, x, part);
        lockstep.sync();
        if (lead) {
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
        segment(p) = segment(invDiagonal).array() * segment(residual).array();
        lockstep.sync();
        if (lead) {
            absNew = residual.dot(p);
            done = !(i < maxIterations);
        }
        lockstep.sync();
        if (done) return;
        for (;;) {
            for (int part = rank; part < product.parts(); part += size) product.multiply(p, tmp, part);
            lockstep.sync();
            if (lead) alpha = absNew / p.dot(tmp);
            lockstep.sync();
            segment(residual) -= alpha * segment(tmp);
            lockstep.sync();
            x.segment(xShare.first, xShare.size()) += alpha * p.segment(xShare.first, xShare.size());
            if (lead) {
                const NormAndWeightedDot sums = normAndWeightedDot(residual, invDiagonal);
                residualNorm2 = sums.norm2;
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
                    absNew = sums.dot;
                    beta = absNew / absOld;
                    ++i;
                    lastIteration = !(i < maxIterations);
                }
            }
            lockstep.sync();
            if (done) return;
            segment(p) = segment(invDiagonal).array() * segment(residual).array() + beta * segment(p).array();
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
