// Solving a sparse symmetric positive definite system for several
// right-hand sides with one supernodal Cholesky factorisation (CHOLMOD).
#pragma once

#include <functional>
#include <string>

#include <Eigen/Core>
#include <Eigen/SparseCore>

namespace diskmap {

// The fill-reducing ordering of the factorisation; CHOLMOD tries exactly
// this one. automatic is AMD when the BLAS is OpenBLAS and METIS otherwise:
// AMD orders fast but leaves about three times the floating-point work of
// METIS on a large disk mesh, which only an optimised BLAS makes up for.
enum class CholeskyOrdering { automatic, amd, metis };

// Called at the end of each step of a solve with the step's name, a string
// literal; for timing the steps one by one.
using CholeskyStepDone = std::function<void(const char* step)>;

struct CholeskySolution {
    Eigen::MatrixXd x;      // the solution, one column per right-hand side; empty on failure
    std::string failure;    // empty on success; otherwise why, one line without end of line
    int failedColumn = -1;  // when A is not positive definite: a column at which that was found
};

// Solves A x = rhs for a square A of which only the lower triangle is read,
// factorising once and solving all columns of rhs in one call. Fails, with
// x empty, when A has an entry that is not a finite number (without
// factorising), when A is not positive definite, when memory runs out
// (also when, after the analysis, the address space left by the process's
// limits cannot hold the factor, the BLAS's threads and their work buffers:
// see startBlasThreads, which starts the BLAS threads asked for by
// setBlasThreads), or when the solution has an entry that is not a finite
// number. A 0 x 0 A
// gives the empty solution. CHOLMOD prints nothing. stepDone, when given,
// hears "analysis" (the symbolic factorisation and its ordering) and then
// "factorisation" (the numeric one) as each succeeds; the solve of all
// columns is the rest of the call. besideAnalysis, when given, runs on
// another thread while the analysis runs on the calling one (runTasks of
// parallel_chunks.h: after the analysis on the calling thread when no
// thread can be started), and on the calling thread alone when the call
// ends before the analysis. The call waits for it; an exception it throws
// is thrown again from here, unless the analysis threw one.
CholeskySolution solveCholesky(const Eigen::SparseMatrix<double>& a, const Eigen::MatrixXd& rhs,
                               CholeskyOrdering ordering, const CholeskyStepDone& stepDone = {},
                               const std::function<void()>& besideAnalysis = {});

}  // namespace diskmap
