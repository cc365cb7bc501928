// The harmonic map of diskmap with a direct solve: the same boundary
// placement and matrices, one sparse Cholesky factorisation of A for both
// coordinates instead of the conjugate gradient.
#pragma once

#include <string>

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

// Places the boundary, then solves A x = B b for u and v together and writes
// every interior Vertex::uv. Returns an empty string on success. When the
// solve fails, returns why as one line without end of line (naming the
// vertex at which A was found not positive definite, when known) and leaves
// every interior uv as it was; the matrices and the factor are released then.
// Call only when parameterizer.refusal() is empty. stepDone, when given,
// hears each step as it ends: "placement", "assembly + matrices" (the
// lower triangle of A, B and the right-hand sides), the solver's "analysis" and
// "factorisation", and "solve" (both columns, and the copy into the mesh).
// Steps after a failure are not reported. With free other loops, Vertex::index
// is renumbered (the longest loop's vertices among themselves, all others
// among themselves), so computeMap must not follow.
[[nodiscard]] std::string mapByCholesky(HarmonicParameterizer& parameterizer, CholeskyOrdering ordering,
                                        const CholeskyStepDone& stepDone = {},
                                        OtherLoops otherLoops = OtherLoops::pinned);

// The part of mapByCholesky after the placement, for the boundary already
// placed and A and B weighed by weight (nullptr: Edge::weight, see
// SystemWalk): the same solve, failures and steps from "assembly +
// matrices" on. The weights must make A symmetric: only its lower triangle
// is built and read.
std::string solveInteriorByCholesky(HarmonicParameterizer& parameterizer, DirectedWeight weight,
                                    CholeskyOrdering ordering, const CholeskyStepDone& stepDone = {});

}  // namespace diskmap
