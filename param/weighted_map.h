// The map with a choice of weights and border, by a direct solve: one
// sparse Cholesky factorisation for the symmetric systems (cotangent and
// uniform weights), one sparse LU factorisation for mean-value weights.
#pragma once

#include <optional>
#include <string>

#include "param/detached_system.h"
#include "param/harmonic_parameterizer.h"
#include "param/map_recipe.h"
#include "param/sparse_cholesky.h"

namespace diskmap {

// The steps of mapWithRecipe before the solve: the border placed and the
// system detached, its lower triangle stored for the sparse Cholesky
// factorisation, the whole A for the sparse LU one (mean-value weights).
// Gives nothing, and refusal the reason, when the square border refuses the
// longest loop. The mesh and the parameterizer may be destroyed afterwards;
// solveDetachedSystem (cholesky_map.h) solves the system.
std::optional<DetachedSystem> detachRecipe(HarmonicParameterizer& parameterizer, MapWeights weights,
                                           MapBoundary boundary, std::string& refusal);

// Places the longest loop on the border chosen, assembles the system of the
// weights chosen (Edge::length, Halfedge::angle and, for cotan, Edge::weight
// as the parameterizer computed them), solves it for u and v together and
// writes every interior Vertex::uv. Cotangent weights on the circle are
// mapByCholesky. Returns an empty string on success; otherwise why, as one
// line without end of line, with every interior uv as it was (the border
// may have been placed). Call only when parameterizer.refusal() is empty.
std::string mapWithRecipe(HarmonicParameterizer& parameterizer, MapWeights weights, MapBoundary boundary,
                          CholeskyOrdering ordering);

}  // namespace diskmap
