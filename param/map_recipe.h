// The choices of the map beyond diskmap's own: the edge weights of the
// Laplace system and the border the longest boundary loop is placed on.
#pragma once

#include <optional>
#include <string_view>

namespace diskmap {

// cotan: diskmap's cotangent weights; meanValue: Floater's mean-value weights
// (mean_value_weights.h); uniform: Tutte's barycentric map (uniform_weights.h).
enum class MapWeights { cotan, meanValue, uniform };
// circle: HarmonicParameterizer::placeBoundary; square: placeSquareBoundary.
enum class MapBoundary { circle, square };

// The names of the command line: "cotan", "mean-value", "uniform";
// "circle", "square".
const char* weightsName(MapWeights weights);
const char* boundaryName(MapBoundary boundary);
// The choice of a name, or nothing for any other text.
std::optional<MapWeights> weightsNamed(std::string_view name);
std::optional<MapBoundary> boundaryNamed(std::string_view name);

}  // namespace diskmap
