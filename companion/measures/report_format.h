// The quality report as text for people and as one JSON object for scripts.
#pragma once

#include <string>

#include "companion/measures/quality_report.h"

namespace diskmap::companion {

// Aligned "name  value" lines, one per measure, each ending in a newline.
std::string reportText(const QualityReport& report);

// One JSON object, ending in a newline, with the keys
// vertices, faces, interiorVertices, boundaryVertices, unplacedBoundaryVertices,
// boundaryLoops (array of {edges, length}), flippedFaces, firstFlippedFaceIds,
// degenerateFaces, angleDistortion {mean, areaWeightedMean, percentile95, max},
// areaDistortion {mean, standardDeviation, min, max},
// maxBoundaryDistanceFromCircle, negativeCotangentWeights.
// A number that is not finite is written null.
std::string reportJson(const QualityReport& report);

}  // namespace diskmap::companion
