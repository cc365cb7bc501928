/*
 * Converts map choices to and from their names. Parsing compares against the printing functions,
 * so each spelling is written once.
 */
#include "param/map_recipe.h"

namespace diskmap {

const char* weightsName(MapWeights weights) {
    switch (weights) {
        case MapWeights::meanValue:
            return "mean-value";
        case MapWeights::uniform:
            return "uniform";
        default:
            return "cotan";
    }
}

const char* boundaryName(MapBoundary boundary) {
    return boundary == MapBoundary::square ? "square" : "circle";
}

std::optional<MapWeights> weightsNamed(std::string_view name) {
    // The match is exact, so "Cotan" gives nothing; a new enumerator has to be added to this list
    // to be recognised.
    for (MapWeights w : {MapWeights::cotan, MapWeights::meanValue, MapWeights::uniform})
        if (name == weightsName(w)) return w;
    return std::nullopt;
}

std::optional<MapBoundary> boundaryNamed(std::string_view name) {
    for (MapBoundary b : {MapBoundary::circle, MapBoundary::square})
        if (name == boundaryName(b)) return b;
    return std::nullopt;
}

}  // namespace diskmap
