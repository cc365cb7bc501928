// Measures of how good a uv map is, computed from a mesh whose Vertex::uv
// holds the map, with the own uv of a seam's corners (corner_uv.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "param/quality/corner_uv.h"

namespace diskmap {

struct LoopSummary {
    std::size_t edges = 0;
    double length = 0.0;  // in 3D
};

struct AngleDistortion {
    // Per face: the larger over the smaller singular value of the linear map
    // from the 3D triangle to its uv triangle; 1 is conformal.
    double mean = 0.0;
    double areaWeightedMean = 0.0;  // weighted by 3D area
    double percentile95 = 0.0;      // nearest rank
    double max = 0.0;
};

struct AreaDistortion {
    // Per face: log of (uv area / total uv area) / (3D area / total 3D area).
    double mean = 0.0;
    double standardDeviation = 0.0;
    double min = 0.0;
    double max = 0.0;
};

struct QualityReport {
    std::size_t vertices = 0;
    std::size_t faces = 0;
    std::size_t interiorVertices = 0;
    std::size_t boundaryVertices = 0;
    // Boundary vertices that are not on the longest loop: the map does not
    // place them on the circle.
    std::size_t unplacedBoundaryVertices = 0;
    std::vector<LoopSummary> boundaryLoops;  // longest first
    std::size_t flippedFaces = 0;
    std::vector<int> flippedFaceIds;  // every one, in face order
    // Faces with zero or non-finite 3D or uv area; left out of both distortions.
    std::size_t degenerateFaces = 0;
    AngleDistortion angleDistortion;
    AreaDistortion areaDistortion;
    // Largest | |uv - (0.5, 0.5)| - 0.5 | over the vertices of the longest loop.
    double maxBoundaryDistanceFromCircle = 0.0;
    // Largest distance of a vertex of the longest loop from the outline of
    // the unit square [0, 1]^2 (inside or outside it).
    double maxBoundaryDistanceFromSquare = 0.0;
    std::size_t negativeCotangentWeights = 0;
    // Edges whose two sides have different uv at an end (summariseSeams);
    // none without corners of their own.
    SeamSummary seams;

    // How the map was made, as far as the file tells: "cotan", "mean-value"
    // or "uniform", and "circle" or "square"; empty when unknown. Set by the
    // caller, which knows the file; recorded tells whether the file said so
    // or the values are assumed.
    std::string weights;
    std::string boundary;
    bool recorded = false;
};

// Measures the map of a finished triangle mesh, every corner's uv as uvs
// gives it. Builds the mesh's boundary loops and cotangent weights (which
// sets Edge::length, Edge::weight and Halfedge::angle). Statistics over no
// face are NaN.
QualityReport measureQuality(Mesh& mesh, const CornerUvs& uvs = vertexUvsOnly());

}  // namespace diskmap
