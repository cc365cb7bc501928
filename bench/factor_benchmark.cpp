// diskmap-bench-factor: the solve of diskmap's map system (cotan weights,
// the circle, pinned holes) by one setting of CHOLMOD or by the map's
// multigrid solver (hypre's BoomerAMG-preconditioned conjugate gradient),
// its steps timed apart, for choosing the solver and ordering of the
// largest meshes.
//
//   diskmap-bench-factor MESH.m [--solver cholmod|amg] [--threads T]
//       [--ordering amd|metis|nesdis] [--simplicial] [--nd-small N]
//       [--nd-oksep X] [--nd-components 0|1] [--nd-camd 0|1|2|3] [--check]
//
// Prints one line per step (seconds, and the process's peak memory since
// the system was built, in MB), then the relative residual of the
// solution; --check then solves again by CHOLMOD's supernodal factorisation
// with AMD, the map's own, and prints the largest difference of any uv.
// Everything runs in this one process, so measure one setting per run.
#include <cholmod.h>
#include <Eigen/CholmodSupport>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "bench/phase_figures.h"
#include "bench/process_memory.h"
#include "bench/road_steps.h"
#include "param/detached_system.h"
#include "param/direct/blas_threads.h"
#include "param/direct/direct_solver.h"
#ifdef DISKMAP_HAVE_HYPRE
#include "param/direct/multigrid_solver.h"
#endif

[[gnu::section(".preinit_array"),
  gnu::used]] static void (*const kHoldBlasThreads)(int, char**, char**) = diskmap::holdBlasThreadsAtLoad;

namespace {

using namespace diskmap;
using namespace diskmap::bench;
using Clock = std::chrono::steady_clock;

struct Settings {
    std::string solver = "cholmod";
    int threads = 1;
    int ordering = CHOLMOD_AMD;
    bool simplicial = false;
    int ndSmall = -1;  // -1: CHOLMOD's defaults
    double ndOksep = -1.0;
    int ndComponents = -1;
    int ndCamd = -1;
    bool check = false;
};

// Forgets the peak so far (Linux's clear_refs 5), so that the next reading
// of the peak is of what follows.
void resetPeak() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5\n";
}

void step(const char* name, Clock::time_point& start) {
    std::printf("%-14s %8.3f s  peak %8.1f MB\n", name, secondsSince(start),
                static_cast<double>(peakResidentBytes()) / 1e6);
    std::fflush(stdout);
    start = Clock::now();
}

Eigen::MatrixXd solveByCholmod(const Eigen::SparseMatrix<double>& a, const Eigen::MatrixXd& rhs,
                               const Settings& s, bool timed) {
    cholmod_common common;
    cholmod_start(&common);
    common.print = 0;
    common.nmethods = 1;
    common.method[0].ordering = s.ordering;
    if (s.ndSmall >= 0) common.method[0].nd_small = static_cast<std::size_t>(s.ndSmall);
    if (s.ndOksep >= 0) common.method[0].nd_oksep = s.ndOksep;
    if (s.ndComponents >= 0) common.method[0].nd_components = s.ndComponents;
    if (s.ndCamd >= 0) common.method[0].nd_camd = s.ndCamd;
    common.postorder = 1;
    common.supernodal = s.simplicial ? CHOLMOD_SIMPLICIAL : CHOLMOD_SUPERNODAL;
    cholmod_sparse view = Eigen::viewAsCholmod(a);
    view.stype = -1;  // the lower triangle
    Clock::time_point start = Clock::now();
    cholmod_factor* factor = cholmod_analyze(&view, &common);
    if (timed) step("analysis", start);
    cholmod_factorize(&view, factor, &common);
    if (common.status != CHOLMOD_OK) std::fprintf(stderr, "factorisation status %d\n", common.status);
    if (timed) {
        step("factorisation", start);
        std::printf("factor nonzeros %.0f, flops %.3g\n", common.lnz, common.fl);
    }
    Eigen::MatrixXd b = rhs;
    cholmod_dense bView = Eigen::viewAsCholmod(b);
    cholmod_dense* x = cholmod_solve(CHOLMOD_A, factor, &bView, &common);
    Eigen::MatrixXd result = Eigen::Map<Eigen::MatrixXd>(static_cast<double*>(x->x), rhs.rows(), rhs.cols());
    cholmod_free_dense(&x, &common);
    cholmod_free_factor(&factor, &common);
    cholmod_finish(&common);
    if (timed) step("solve", start);
    return result;
}

#ifdef DISKMAP_HAVE_HYPRE
// The map's multigrid solver (param/direct/multigrid_solver.h), its
// steps timed as they come: MPI's start and the hierarchy in the analysis.
Eigen::MatrixXd solveByMultigrid(const Eigen::SparseMatrix<double>& a, const Eigen::MatrixXd& rhs) {
    const auto solver = std::make_unique<MultigridSolver>();
    Eigen::MatrixXd x;
    Clock::time_point start = Clock::now();
    const bool solved = solver->analyse(a) && (step("analysis", start), solver->factorise(a, rhs.cols())) &&
                        (step("factorisation", start), solver->solve(rhs, x));
    if (!solved) {
        std::fprintf(stderr, "%s\n", solver->failure().why.c_str());
        std::exit(1);
    }
    step("solve", start);
    std::printf("iterations");
    for (const int k : solver->iterations()) std::printf(" %d", k);
    std::printf("\n");
    return x;
}
#endif

int orderingNamed(const std::string& name) {
    if (name == "amd") return CHOLMOD_AMD;
    if (name == "metis") return CHOLMOD_METIS;
    if (name == "nesdis") return CHOLMOD_NESDIS;
    std::fprintf(stderr, "unknown ordering %s\n", name.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    releaseBlasThreadsHold();
    Settings s;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--solver")
            s.solver = value();
        else if (arg == "--threads")
            s.threads = std::stoi(value());
        else if (arg == "--ordering")
            s.ordering = orderingNamed(value());
        else if (arg == "--simplicial")
            s.simplicial = true;
        else if (arg == "--nd-small")
            s.ndSmall = std::stoi(value());
        else if (arg == "--nd-oksep")
            s.ndOksep = std::stod(value());
        else if (arg == "--nd-components")
            s.ndComponents = std::stoi(value());
        else if (arg == "--nd-camd")
            s.ndCamd = std::stoi(value());
        else if (arg == "--check")
            s.check = true;
        else if (path == nullptr && arg[0] != '-')
            path = argv[i];
        else {
            std::fprintf(stderr, "usage: diskmap-bench-factor MESH.m [options] (see the source)\n");
            return 2;
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr, "usage: diskmap-bench-factor MESH.m [options] (see the source)\n");
        return 2;
    }
    setBlasThreads(s.threads);
    startBlasThreads(0, 0);

    PhaseFigures figures;
    PhaseClock clock(figures);
    LoadedMesh loaded;
    if (!loadMesh(clock, path, loaded)) return 1;
    HarmonicParameterizer& parameterizer = *loaded.parameterizer;
    parameterizer.placeBoundary();
    DetachedSystem detached = detachHarmonicSystem(*loaded.mesh, parameterizer.interiorCount,
                                                   parameterizer.boundaryCount, StoredPart::lowerTriangle);
    loaded.parameterizer.reset();
    loaded.mesh.reset();
    const Eigen::SparseMatrix<double>& a = detached.system.interior;
    const Eigen::MatrixXd rhs = detached.rightHandSides();
    std::printf("%s: %ld unknowns, %ld stored entries, solver %s\n", path, static_cast<long>(a.rows()),
                static_cast<long>(a.nonZeros()), s.solver.c_str());
    resetPeak();
    std::printf("system         %8s    peak %8.1f MB\n", "", static_cast<double>(peakResidentBytes()) / 1e6);

    Eigen::MatrixXd x;
    Clock::time_point total = Clock::now();
    if (s.solver == "cholmod") {
        x = solveByCholmod(a, rhs, s, true);
#ifdef DISKMAP_HAVE_HYPRE
    } else if (s.solver == "amg") {
        x = solveByMultigrid(a, rhs);
#endif
    } else {
        std::fprintf(stderr, "unknown solver %s\n", s.solver.c_str());
        return 2;
    }
    step("total", total);
    const Eigen::MatrixXd full = a.selfadjointView<Eigen::Lower>() * x;
    std::printf("relative residual %.3g\n", (full - rhs).norm() / rhs.norm());
    if (s.check) {
        Settings reference;
        const Eigen::MatrixXd y = solveByCholmod(a, rhs, reference, false);
        std::printf("largest uv difference from the map's Cholesky %.3g\n", (x - y).cwiseAbs().maxCoeff());
    }
    return 0;
}
