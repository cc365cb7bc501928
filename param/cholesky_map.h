// The harmonic map of diskmap with a direct solve: the same boundary
// placement and matrices, one sparse Cholesky factorisation of A for both
// coordinates instead of the conjugate gradient.
#pragma once

#include <string>

#include "param/detached_system.h"
#include "param/harmonic_parameterizer.h"
#include "param/harmonic_system.h"
#include "param/sparse_cholesky.h"

namespace diskmap {

// Where the vertices of the boundary loops other than the longest go:
// pinned, they keep their uv as diskmap does (so (0, 0) unless set), and the
// map folds over them; free, they are solved for like interior vertices,
// each row taking its whole fan (a natural boundary). Free needs every
// vertex connected to the longest loop (see findOtherBoundaries); a part
// that is not makes A singular and the factorisation fail.
enum class OtherLoops { pinned, free };

// The steps of mapByCholesky before the solve: places the boundary (step
// "placement"), numbers the vertices for free other loops, and detaches the
// system (step "assembly + matrices"). The mesh and the parameterizer may
// be destroyed afterwards; solveDetachedSystem solves it.
DetachedSystem detachCholeskyMap(HarmonicParameterizer& parameterizer, const CholeskyStepDone& stepDone = {},
                                 OtherLoops otherLoops = OtherLoops::pinned);

// Solves a detached system by one factorisation for both coordinates:
// sparse Cholesky when the lower triangle is stored, sparse LU (UMFPACK)
// when the whole A is. Returns an empty string on success, having set the
// uv of every vertex that is not fixed and released the matrices. When the
// solve fails, returns why as mapByCholesky does (naming the vertex at
// which A was found not positive definite, when known), leaving the uv and
// the matrices as they were. stepDone hears the solver's "analysis" and
// "factorisation" (Cholesky only) and "solve". besideAnalysis, when given,
// runs on another thread while the Cholesky analysis runs (on the calling
// thread when no thread can be started; before the LU factorisation): an
// exception it throws is thrown again once the analysis is done.
[[nodiscard]] std::string solveDetachedSystem(DetachedSystem& detached, CholeskyOrdering ordering,
                                              const CholeskyStepDone& stepDone = {},
                                              const std::function<void()>& besideAnalysis = {});

// Places the boundary, then solves A x = B b for u and v together and writes
// every interior Vertex::uv. Returns an empty string on success. When the
// solve fails, returns why as one line without end of line (naming the
// vertex at which A was found not positive definite, when known) and leaves
// every interior uv as it was; the matrices and the factor are released then.
// Call only when parameterizer.refusal() is empty. stepDone, when given,
// hears each step as it ends: "placement", "assembly + matrices" (the
// lower triangle of A, B and the right-hand sides), the solver's "analysis" and
// "factorisation", and "solve" (both columns).
// Steps after a failure are not reported. With free other loops, Vertex::index
// is renumbered (the longest loop's vertices among themselves, all others
// among themselves), so computeMap must not follow.
[[nodiscard]] std::string mapByCholesky(HarmonicParameterizer& parameterizer, CholeskyOrdering ordering,
                                        const CholeskyStepDone& stepDone = {},
                                        OtherLoops otherLoops = OtherLoops::pinned);

// solveDetachedSystem, then, on success, the uv stored into the mesh the
// system was detached from (storeDetachedUv).
[[nodiscard]] std::string solveDetachedIntoMesh(DetachedSystem& detached, Mesh& mesh,
                                                CholeskyOrdering ordering,
                                                const CholeskyStepDone& stepDone = {});

}  // namespace diskmap
