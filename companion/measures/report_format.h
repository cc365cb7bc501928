// The quality report as text for people and as one JSON object for scripts.
#pragma once

#include <string>

#include "param/quality/quality_report.h"

namespace diskmap::companion {

// Aligned "name  value" lines, one per measure, each ending in a newline;
// the first ten flipped faces are named, and a "seams" line (their edges
// and 3D length) follows the boundary loops when the map has seams. The border's distance is measured
// from the border of report.boundary, or from both the circle and the
// square when that is unknown.
std::string reportText(const QualityReport& report);

// One JSON object, ending in a newline, with the keys
// vertices, faces, interiorVertices, boundaryVertices, unplacedBoundaryVertices,
// boundaryLoops (array of {edges, length}), seams ({edges, length}, only
// when the map has seams), flippedFaces, flippedFaceIds
// (every one), degenerateFaces, angleDistortion {mean, areaWeightedMean,
// percentile95, max}, areaDistortion {mean, standardDeviation, min, max},
// maxBoundaryDistanceFromCircle and maxBoundaryDistanceFromSquare (null for
// the one that is not the border of report.boundary), negativeCotangentWeights,
// weights and boundary (strings, null when unknown), recorded (true or false).
// A number that is not finite is written null.
std::string reportJson(const QualityReport& report);

// The main measures of two reports side by side: a header line with the two
// names, then one aligned "name  first  second" line per measure; the
// seams' edges and length only when one of the maps has seams.
std::string compareText(const QualityReport& first, const std::string& firstName, const QualityReport& second,
                        const std::string& secondName);

}  // namespace diskmap::companion
