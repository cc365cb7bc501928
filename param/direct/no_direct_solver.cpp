// The direct solvers of a program linked without them: none, so that
// neither SuiteSparse nor a BLAS is loaded into it.
#include "param/direct/direct_solver.h"

namespace diskmap {

std::unique_ptr<DirectSolver> makeDirectSolver(Factorisation, const DirectSettings&) { return nullptr; }

}  // namespace diskmap
