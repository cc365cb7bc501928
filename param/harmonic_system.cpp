#include "param/harmonic_system.h"

#include <cassert>

#include <vector>

#include "mesh/navigation.h"
#include "mesh/parallel_chunks.h"
#include "mesh/side_by_side.h"

namespace diskmap {

namespace {

constexpr auto kIsBoundary = [](const Vertex* v) { return v->boundary; };
constexpr auto kEdgeWeight = [](const Vertex*, const Edge* e) { return e->weight; };

// Calls body(weightOf, fixed) with the walk's weight and fixed vertices as
// callables, the defaults inlined.
template <class Body>
decltype(auto) withWalk(const SystemWalk& walk, Body body) {
    if (walk.fixed) return walk.weight ? body(walk.weight, walk.fixed) : body(kEdgeWeight, walk.fixed);
    return walk.weight ? body(walk.weight, kIsBoundary) : body(kEdgeWeight, kIsBoundary);
}

template <class Body>
decltype(auto) withFixed(const FixedVertex& fixed, Body body) {
    return fixed ? body(fixed) : body(kIsBoundary);
}

// The rows of the walk over the vertices [first, last) of the list:
// neighbour(v, step) at each step of the neighbour walk of each vertex v
// that is not fixed, then rowEnd(v), as a walk of one vertex after the other
// gives them. The walks run side by side (mesh/side_by_side.h); they read
// only the records, which neighbour and rowEnd do not change.
template <class Iterator, class Fixed, class Neighbour, class RowEnd>
void walkRows(Iterator first, Iterator last, const Fixed& fixed, Neighbour neighbour, RowEnd rowEnd) {
    walkSideBySide<NeighbourWalk>(
        first, last,
        [&](Vertex* v, NeighbourWalk& walk) {
            if (fixed(v)) return false;
            walk.start(v);
            return true;
        },
        [&](Vertex* v, const NeighbourWalk& walk) {
            for (const NeighbourStep& step : walk.steps()) neighbour(v, step);
            rowEnd(v);
        });
}

// The walk of visitSystemEntries over the vertices [first, last):
// entry(row, column, value, ofB) for each entry in its order.
template <class Iterator, class WeightOf, class Fixed, class Entry>
void walkEntries(Iterator first, Iterator last, WeightOf weightOf, const Fixed& fixed, Entry entry) {
    double sum = 0.0;
    walkRows(
        first, last, fixed,
        [&](Vertex* v, const NeighbourStep& step) {
            Vertex* w = step.neighbour;
            // The walk's halfedge leaves v for w, so its edge is the one
            // edge joining them (construction never makes a second).
            const Halfedge* h = step.halfedge;
            const Edge* e = source(h) == v && target(h) == w ? h->edge : Mesh::edgeBetween(v, w);
            const double wt = weightOf(v, e);
            if (fixed(w)) {
                entry(v->index, w->index, wt, true);
            } else {
                entry(v->index, w->index, -wt, false);
            }
            sum = sum + wt;
        },
        [&](Vertex* v) {
            entry(v->index, v->index, sum, false);
            sum = 0.0;
        });
}

// Compressed column storage filled in two passes: count(column) for every
// entry, then startColumns(), then put(row, column, value) for the same
// entries, rows ascending, then mergeRepeats(). Between the passes
// outerIndex[j + 1] is column j's count, then the position of its next
// entry, and at the end its end.
class ColumnFill {
public:
    explicit ColumnFill(Eigen::SparseMatrix<double>& matrix)
        : matrix_(matrix), outer_(matrix.outerIndexPtr()) {}

    void count(int column) { ++outer_[column + 1]; }

    void startColumns() {
        int start = 0;
        for (Eigen::Index j = 0; j < matrix_.outerSize(); ++j) {
            const int n = outer_[j + 1];
            outer_[j + 1] = start;
            start += n;
        }
        matrix_.resizeNonZeros(start);
        inner_ = matrix_.innerIndexPtr();
        values_ = matrix_.valuePtr();
    }

    // startColumns for entries counted by chunks of rows, the chunks in row
    // order: counts[k][j] is chunk k's count in column j and becomes the
    // place of its next entry there, for put(counts[k], ...); the columns'
    // ends are set as the other put leaves them.
    void startColumns(std::vector<std::vector<int>>& counts) {
        int start = 0;
        for (Eigen::Index j = 0; j < matrix_.outerSize(); ++j) {
            for (std::vector<int>& chunk : counts) {
                const int n = chunk[static_cast<std::size_t>(j)];
                chunk[static_cast<std::size_t>(j)] = start;
                start += n;
            }
            outer_[j + 1] = start;
        }
        matrix_.resizeNonZeros(start);
        inner_ = matrix_.innerIndexPtr();
        values_ = matrix_.valuePtr();
    }

    void put(int row, int column, double value) {
        const int k = outer_[column + 1]++;
        inner_[k] = row;
        values_[k] = value;
    }

    void put(std::vector<int>& next, int row, int column, double value) {
        const int k = next[static_cast<std::size_t>(column)]++;
        inner_[k] = row;
        values_[k] = value;
    }

    // Sums each run of entries of one row in a column into its first, left
    // to right (as setFromTriplets sums repeated entries), and closes the
    // gaps they leave.
    void mergeRepeats() {
        int kept = 0;
        int begin = 0;
        for (Eigen::Index j = 0; j < matrix_.outerSize(); ++j) {
            const int end = outer_[j + 1];
            const int start = kept;
            for (int k = begin; k < end; ++k) {
                if (kept > start && inner_[kept - 1] == inner_[k]) {
                    values_[kept - 1] = values_[kept - 1] + values_[k];
                    continue;
                }
                if (kept != k) {
                    inner_[kept] = inner_[k];
                    values_[kept] = values_[k];
                }
                ++kept;
            }
            outer_[j] = start;
            begin = end;
        }
        outer_[matrix_.outerSize()] = kept;
        matrix_.resizeNonZeros(kept);
    }

private:
    Eigen::SparseMatrix<double>& matrix_;
    int* outer_;
    int* inner_ = nullptr;
    double* values_ = nullptr;
};

// buildWith on chunks of the vertex list at once, each counting and then
// filling its own rows: the rows ascend from chunk to chunk, so each
// column's entries from one chunk follow those of the chunk before, and the
// matrices are the same to the last bit.
template <class WeightOf, class Fixed>
void fillInChunks(Mesh& mesh, StoredPart part, WeightOf weightOf, const Fixed& fixed, ColumnFill& a,
                  ColumnFill& b, Eigen::Index unknownCount, Eigen::Index fixedCount,
                  const ChunkThreads& split) {
    const bool whole = part == StoredPart::whole;
    const auto chunks = static_cast<std::size_t>(chunkCount(mesh.vertices.size(), split));
    std::vector<std::vector<int>> aNext(chunks);
    std::vector<std::vector<int>> bNext(chunks);
    forEachNumberedChunk(
        mesh.vertices,
        [&](int k, auto first, auto last) {
            std::vector<int>& aCount = aNext[static_cast<std::size_t>(k)];
            std::vector<int>& bCount = bNext[static_cast<std::size_t>(k)];
            aCount.assign(static_cast<std::size_t>(unknownCount), 0);
            bCount.assign(static_cast<std::size_t>(fixedCount), 0);
            walkRows(
                first, last, fixed,
                [&](Vertex* v, const NeighbourStep& step) {
                    const Vertex* w = step.neighbour;
                    if (fixed(w)) {
                        ++bCount[static_cast<std::size_t>(w->index)];
                    } else if (whole || w->index <= v->index) {
                        ++aCount[static_cast<std::size_t>(w->index)];
                    }
                },
                [&](Vertex* v) { ++aCount[static_cast<std::size_t>(v->index)]; });
        },
        split);
    a.startColumns(aNext);
    b.startColumns(bNext);
    forEachNumberedChunk(
        mesh.vertices,
        [&](int k, auto first, auto last) {
            std::vector<int>& aAt = aNext[static_cast<std::size_t>(k)];
            std::vector<int>& bAt = bNext[static_cast<std::size_t>(k)];
            walkEntries(first, last, weightOf, fixed, [&](int row, int column, double value, bool ofB) {
                if (ofB) {
                    b.put(bAt, row, column, value);
                } else if (whole || column <= row) {
                    a.put(aAt, row, column, value);
                }
            });
        },
        split);
}

template <class WeightOf, class Fixed>
HarmonicMatrices buildWith(Mesh& mesh, int unknownCount, int fixedCount, StoredPart part, WeightOf weightOf,
                           const Fixed& fixed, const ChunkThreads& split) {
    HarmonicMatrices m{Eigen::SparseMatrix<double>(unknownCount, unknownCount),
                       Eigen::SparseMatrix<double>(unknownCount, fixedCount)};
    ColumnFill a(m.interior), b(m.boundary);
    if (chunkCount(mesh.vertices.size(), split) > 1) {
        fillInChunks(mesh, part, weightOf, fixed, a, b, unknownCount, fixedCount, split);
        a.mergeRepeats();
        b.mergeRepeats();
        return m;
    }
    const bool whole = part == StoredPart::whole;
    [[maybe_unused]] int lastRow = -1;
    walkRows(
        mesh.vertices.begin(), mesh.vertices.end(), fixed,
        [&](Vertex* v, const NeighbourStep& step) {
            const Vertex* w = step.neighbour;
            if (fixed(w)) {
                assert(w->index >= 0 && w->index < fixedCount);
                b.count(w->index);
            } else if (whole || w->index <= v->index) {
                assert(w->index >= 0 && w->index < unknownCount);
                a.count(w->index);
            }
        },
        [&](Vertex* v) {
            // Rows ascending in the walk keep every column's rows ascending.
            assert(v->index > lastRow && v->index < unknownCount);
            lastRow = v->index;
            a.count(v->index);
        });
    a.startColumns();
    b.startColumns();
    walkEntries(mesh.vertices.begin(), mesh.vertices.end(), weightOf, fixed,
                [&](int row, int column, double value, bool ofB) {
                    if (ofB) {
                        b.put(row, column, value);
                    } else if (whole || column <= row) {
                        a.put(row, column, value);
                    }
                });
    a.mergeRepeats();
    b.mergeRepeats();
    return m;
}

template <class Fixed>
Eigen::VectorXd fixedValues(const Mesh& mesh, int fixedCount, int component, const Fixed& fixed) {
    Eigen::VectorXd b(fixedCount);
    for (const Vertex* v : mesh.vertices) {
        if (!fixed(v)) continue;
        assert(v->index >= 0 && v->index < fixedCount);
        b[v->index] = v->uv[component];
    }
    return b;
}

template <class Fixed>
void storeValues(Mesh& mesh, const Eigen::Ref<const Eigen::VectorXd>& x, int component, const Fixed& fixed) {
    for (Vertex* v : mesh.vertices) {
        if (fixed(v)) continue;
        assert(v->index >= 0 && v->index < x.size());
        v->uv[component] = x[v->index];
    }
}

}  // namespace

void visitSystemEntries(Mesh& mesh, const SystemWalk& walk,
                        const std::function<void(const SystemEntry&)>& visit) {
    withWalk(walk, [&](auto weightOf, const auto& fixed) {
        walkEntries(mesh.vertices.begin(), mesh.vertices.end(), weightOf, fixed,
                    [&](int row, int column, double value, bool ofB) {
                        visit(SystemEntry{row, column, value, ofB});
                    });
    });
}

HarmonicMatrices buildHarmonicMatrices(Mesh& mesh, int unknownCount, int fixedCount, StoredPart part,
                                       const SystemWalk& walk, const ChunkThreads& split) {
    return withWalk(walk, [&](auto weightOf, const auto& fixed) {
        return buildWith(mesh, unknownCount, fixedCount, part, weightOf, fixed, split);
    });
}

Eigen::VectorXd boundaryValues(const Mesh& mesh, int fixedCount, int component, const FixedVertex& fixed) {
    return withFixed(fixed, [&](const auto& f) { return fixedValues(mesh, fixedCount, component, f); });
}

Eigen::MatrixXd fixedUv(const Mesh& mesh, int fixedCount, const FixedVertex& fixed) {
    Eigen::MatrixXd b(fixedCount, 2);
    for (int c = 0; c < 2; ++c) b.col(c) = boundaryValues(mesh, fixedCount, c, fixed);
    return b;
}

Eigen::MatrixXd boundaryRightHandSides(const HarmonicMatrices& system, const Eigen::MatrixXd& fixedValues) {
    return system.boundary * fixedValues;
}

Eigen::MatrixXd boundaryRightHandSides(const HarmonicMatrices& system, const Mesh& mesh, int fixedCount,
                                       const FixedVertex& fixed) {
    return boundaryRightHandSides(system, fixedUv(mesh, fixedCount, fixed));
}

void storeInteriorValues(Mesh& mesh, const Eigen::Ref<const Eigen::VectorXd>& x, int component,
                         const FixedVertex& fixed) {
    withFixed(fixed, [&](const auto& f) { storeValues(mesh, x, component, f); });
}

}  // namespace diskmap
