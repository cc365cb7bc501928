#include "param/direct/multigrid_solver.h"

#include <HYPRE.h>
#include <HYPRE_IJ_mv.h>
#include <HYPRE_parcsr_ls.h>
#include <mpi.h>

#include <atomic>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/cuthill_mckee_ordering.hpp>
#include <boost/property_map/property_map.hpp>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace diskmap {
namespace {

// hypre keeps state of its own between calls (its error flag, its memory
// bookkeeping): one caller at a time.
std::mutex& hypreMutex() {
    static std::mutex mutex;
    return mutex;
}

std::atomic<int> iterationLimit{0};

using Permutation = Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int>;

// The reverse Cuthill-McKee order of the graph of A (its lower triangle
// given), as a permutation from A's rows to their places.
Permutation reverseCuthillMcKee(const Eigen::SparseMatrix<double>& a) {
    using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, boost::no_property,
                                                     boost::no_property, std::uint32_t, std::uint32_t>;
    const auto n = static_cast<std::uint32_t>(a.rows());
    Graph graph;
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
        edges.reserve(2 * static_cast<std::size_t>(a.nonZeros()));
        for (Eigen::Index c = 0; c < a.outerSize(); ++c) {
            for (Eigen::SparseMatrix<double>::InnerIterator it(a, c); it; ++it) {
                if (it.row() == c) continue;
                const auto r = static_cast<std::uint32_t>(it.row());
                edges.emplace_back(r, static_cast<std::uint32_t>(c));
                edges.emplace_back(static_cast<std::uint32_t>(c), r);
            }
        }
        graph = Graph(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(), n);
    }
    std::vector<std::uint32_t> order(n);
    std::vector<boost::default_color_type> colours(n);
    boost::cuthill_mckee_ordering(
        graph, order.rbegin(),
        boost::make_iterator_property_map(colours.begin(), boost::get(boost::vertex_index, graph)),
        boost::make_out_degree_map(graph));
    Permutation place(static_cast<int>(n));
    for (std::uint32_t k = 0; k < n; ++k) place.indices()[order[k]] = static_cast<int>(k);
    return place;
}

// A vector of hypre of n rows, its values given, or zero when values is null.
struct HypreVector {
    HYPRE_IJVector ij = nullptr;
    HYPRE_ParVector par = nullptr;

    HypreVector(const std::vector<HYPRE_BigInt>& rows, const double* values) {
        const auto n = static_cast<HYPRE_Int>(rows.size());
        HYPRE_IJVectorCreate(MPI_COMM_SELF, 0, n - 1, &ij);
        HYPRE_IJVectorSetObjectType(ij, HYPRE_PARCSR);
        HYPRE_IJVectorInitialize(ij);
        std::vector<double> zeros;
        if (values == nullptr) {
            zeros.assign(rows.size(), 0.0);
            values = zeros.data();
        }
        HYPRE_IJVectorSetValues(ij, n, rows.data(), values);
        HYPRE_IJVectorAssemble(ij);
        HYPRE_IJVectorGetObject(ij, reinterpret_cast<void**>(&par));
    }
    ~HypreVector() { HYPRE_IJVectorDestroy(ij); }
    HypreVector(const HypreVector&) = delete;
    HypreVector& operator=(const HypreVector&) = delete;
};

}  // namespace

bool startMultigrid() {
    static std::once_flag started;
    static bool running = false;
    std::call_once(started, [] {
        int initialised = 0;
        MPI_Initialized(&initialised);
        if (initialised == 0) {
            // Without a daemon, which Open MPI would otherwise start beside
            // the process, probing its networks, half a second at every
            // start; no handlers of SIGSEGV, SIGBUS, SIGFPE and SIGABRT,
            // which would print Open MPI's stack trace over the program's
            // own crash handling; shared memory by mmap, whose files are
            // made only when used, rather than POSIX's, which probes by a
            // file under /dev/shm at every start.
            setenv("OMPI_MCA_ess_singleton_isolated", "1", 0);
            setenv("OMPI_MCA_btl", "self", 0);
            setenv("OMPI_MCA_pml", "ob1", 0);
            setenv("OMPI_MCA_opal_signal", "", 0);
            setenv("OMPI_MCA_shmem", "mmap", 0);
            setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 0);
            setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 0);
            int provided = 0;
            if (MPI_Init_thread(nullptr, nullptr, MPI_THREAD_SERIALIZED, &provided) != MPI_SUCCESS) return;
        }
        HYPRE_Init();
        running = true;
    });
    return running;
}

void limitMultigridIterations(int iterations) { iterationLimit = iterations; }

struct MultigridSolver::State {
    Permutation place;               // A's row r is hypre's row place(r)
    std::vector<HYPRE_BigInt> rows;  // 0, 1, ..., n - 1
    std::vector<int> iterations;
    HYPRE_IJMatrix matrix = nullptr;
    HYPRE_ParCSRMatrix parMatrix = nullptr;
    HYPRE_Solver amg = nullptr;
    HYPRE_Solver pcg = nullptr;
    int limit = kMultigridIterations;

    ~State() {
        const std::lock_guard<std::mutex> lock(hypreMutex());
        if (pcg != nullptr) HYPRE_ParCSRPCGDestroy(pcg);
        if (amg != nullptr) HYPRE_BoomerAMGDestroy(amg);
        if (matrix != nullptr) HYPRE_IJMatrixDestroy(matrix);
    }
};

MultigridSolver::MultigridSolver() : state_(std::make_unique<State>()) {
    const int limit = iterationLimit;
    if (limit > 0) state_->limit = limit;
}

MultigridSolver::~MultigridSolver() = default;

const std::vector<int>& MultigridSolver::iterations() const { return state_->iterations; }

bool MultigridSolver::factoriseValues(const Eigen::SparseMatrix<double>&, Eigen::Index) { return true; }

bool MultigridSolver::analysePattern(const Eigen::SparseMatrix<double>& a) {
    if (!startMultigrid()) return fail("MPI, which the multigrid solver needs, did not start");
    State& s = *state_;
    const auto n = static_cast<HYPRE_Int>(a.rows());
    s.place = reverseCuthillMcKee(a);
    // Symmetric and whole: its columns are its rows.
    Eigen::SparseMatrix<double> whole;
    whole = a.selfadjointView<Eigen::Lower>().twistedBy(s.place);
    whole.makeCompressed();
    s.rows.resize(static_cast<std::size_t>(n));
    std::iota(s.rows.begin(), s.rows.end(), 0);
    std::vector<HYPRE_Int> counts(static_cast<std::size_t>(n));
    for (HYPRE_Int r = 0; r < n; ++r)
        counts[static_cast<std::size_t>(r)] = whole.outerIndexPtr()[r + 1] - whole.outerIndexPtr()[r];

    const std::lock_guard<std::mutex> lock(hypreMutex());
    HYPRE_IJMatrixCreate(MPI_COMM_SELF, 0, n - 1, 0, n - 1, &s.matrix);
    HYPRE_IJMatrixSetObjectType(s.matrix, HYPRE_PARCSR);
    HYPRE_IJMatrixSetRowSizes(s.matrix, counts.data());
    HYPRE_IJMatrixInitialize(s.matrix);
    HYPRE_IJMatrixSetValues(s.matrix, n, counts.data(), s.rows.data(), whole.innerIndexPtr(),
                            whole.valuePtr());
    HYPRE_IJMatrixAssemble(s.matrix);
    whole = {};
    counts = {};
    HYPRE_IJMatrixGetObject(s.matrix, reinterpret_cast<void**>(&s.parMatrix));

    // Classical coarsening (HMIS) with extended+i interpolation of at most
    // three entries a row, and l1 Gauss-Seidel forward on the way down,
    // backward on the way up (a symmetric cycle, as the conjugate gradient
    // needs): 14 or 15 iterations on a generated disk of 1M or 3M
    // vertices, in about a tenth less time than symmetric Gauss-Seidel
    // both ways with four entries, which takes 10.
    HYPRE_BoomerAMGCreate(&s.amg);
    HYPRE_BoomerAMGSetCoarsenType(s.amg, 10);
    HYPRE_BoomerAMGSetInterpType(s.amg, 6);
    HYPRE_BoomerAMGSetStrongThreshold(s.amg, 0.25);
    HYPRE_BoomerAMGSetPMaxElmts(s.amg, 3);
    HYPRE_BoomerAMGSetCycleRelaxType(s.amg, 13, 1);
    HYPRE_BoomerAMGSetCycleRelaxType(s.amg, 14, 2);
    HYPRE_BoomerAMGSetNumSweeps(s.amg, 1);
    HYPRE_BoomerAMGSetMaxIter(s.amg, 1);
    HYPRE_BoomerAMGSetTol(s.amg, 0.0);
    HYPRE_BoomerAMGSetPrintLevel(s.amg, 0);
    HYPRE_ParCSRPCGCreate(MPI_COMM_SELF, &s.pcg);
    HYPRE_PCGSetTol(s.pcg, kMultigridTolerance);
    HYPRE_PCGSetMaxIter(s.pcg, s.limit);
    HYPRE_PCGSetTwoNorm(s.pcg, 1);
    HYPRE_PCGSetPrintLevel(s.pcg, 0);
    HYPRE_PCGSetPrecond(s.pcg, reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSolve),
                        reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSetup), s.amg);
    const HypreVector b(s.rows, nullptr), x(s.rows, nullptr);
    HYPRE_ParCSRPCGSetup(s.pcg, s.parMatrix, b.par, x.par);
    if (HYPRE_GetError() != 0) {
        HYPRE_ClearAllErrors();
        return fail("the multigrid setup failed");
    }
    return true;
}

bool MultigridSolver::solveColumns(const Eigen::MatrixXd& rhs, Eigen::MatrixXd& x) {
    State& s = *state_;
    const std::lock_guard<std::mutex> lock(hypreMutex());
    x.resize(rhs.rows(), rhs.cols());
    s.iterations.clear();
    Eigen::VectorXd placed;
    for (Eigen::Index c = 0; c < rhs.cols(); ++c) {
        placed = s.place * rhs.col(c);
        const HypreVector b(s.rows, placed.data()), column(s.rows, nullptr);
        HYPRE_ParCSRPCGSolve(s.pcg, s.parMatrix, b.par, column.par);
        double residual = 0.0;
        HYPRE_Int iterations = 0;
        HYPRE_PCGGetFinalRelativeResidualNorm(s.pcg, &residual);
        HYPRE_PCGGetNumIterations(s.pcg, &iterations);
        HYPRE_ClearAllErrors();
        s.iterations.push_back(static_cast<int>(iterations));
        if (!(residual <= kMultigridTolerance))
            return fail("the multigrid conjugate gradient did not converge in " + std::to_string(s.limit) +
                        " iterations (relative residual " + std::to_string(residual) + ")");
        HYPRE_IJVectorGetValues(column.ij, static_cast<HYPRE_Int>(s.rows.size()), s.rows.data(),
                                placed.data());
        x.col(c) = s.place.inverse() * placed;
    }
    return true;
}

}  // namespace diskmap
