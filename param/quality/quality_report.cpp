/*
 * Fills one QualityReport from a mesh and its uv. The boundary loops are found first, because the
 * longest one gives both the border distances and the orientation that decides which faces are
 * flipped. The walk over the faces then builds parallel lists of angle distortions, 3D areas and
 * log area ratios, which two helpers reduce to statistics. The cotangent weights are computed last
 * and stored in the mesh itself, so the call changes its argument.
 */
#include "param/quality/quality_report.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "mesh/navigation.h"
#include "param/cotangent_weights.h"
#include "param/quality/face_measures.h"
#include "param/quality/flipped_faces.h"

namespace diskmap {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// weights[i] belongs to values[i], so the weighted sum has to be finished before the sort breaks
// that pairing. values is taken by value because it is reordered here.
AngleDistortion summariseAngles(std::vector<double> values, const std::vector<double>& weights) {
    AngleDistortion d{kNan, kNan, kNan, kNan};
    if (values.empty()) return d;
    double sum = 0.0, weighted = 0.0, totalWeight = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += values[i];
        weighted += values[i] * weights[i];
        totalWeight += weights[i];
    }
    d.mean = sum / static_cast<double>(values.size());
    d.areaWeightedMean = totalWeight > 0.0 ? weighted / totalWeight : kNan;
    std::sort(values.begin(), values.end());
    // Nearest rank, counted from 1: 30 values give ceil(28.5) = 29, so the element at index 28 is
    // taken.
    const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(values.size())));
    d.percentile95 = values[std::max<std::size_t>(rank, 1) - 1];
    d.max = values.back();
    return d;
}

AreaDistortion summariseAreas(const std::vector<double>& logRatios) {
    AreaDistortion d{kNan, kNan, kNan, kNan};
    if (logRatios.empty()) return d;
    double sum = 0.0;
    for (double x : logRatios) sum += x;
    d.mean = sum / static_cast<double>(logRatios.size());
    double squares = 0.0;
    for (double x : logRatios) squares += (x - d.mean) * (x - d.mean);
    // Divides by the number of faces, not one less, so a single face gives 0 rather than NaN.
    d.standardDeviation = std::sqrt(squares / static_cast<double>(logRatios.size()));
    const auto [lo, hi] = std::minmax_element(logRatios.begin(), logRatios.end());
    d.min = *lo;
    d.max = *hi;
    return d;
}

// The distance of uv from the outline of [0, 1]^2: to the nearest side from
// inside, to the square from outside.
double distanceFromUnitSquareOutline(const Vector2& uv) {
    // Both are 0 for a point inside or on the square. Outside, (1.3, 1.4) gives 0.3 and 0.4, hence
    // a distance of 0.5; inside, (0.2, 0.5) gives 0.2.
    const double du = std::max({-uv.u, uv.u - 1.0, 0.0}), dv = std::max({-uv.v, uv.v - 1.0, 0.0});
    if (du > 0.0 || dv > 0.0) return std::hypot(du, dv);
    return std::min({uv.u, 1.0 - uv.u, uv.v, 1.0 - uv.v});
}

}  // namespace

QualityReport measureQuality(Mesh& mesh, const CornerUvs& uvs) {
    QualityReport report;
    report.vertices = mesh.vertices.size();
    report.faces = mesh.faces.size();
    for (const Vertex* v : mesh.vertices) (v->boundary ? report.boundaryVertices : report.interiorVertices)++;

    const std::vector<std::vector<const Halfedge*>> loops = boundaryLoopsLongestFirst(mesh);
    // A named empty list, so that longest can refer to it without a copy when there is no loop.
    const std::vector<const Halfedge*> noLoop;
    const std::vector<const Halfedge*>& longest = loops.empty() ? noLoop : loops.front();
    for (const std::vector<const Halfedge*>& loop : loops) {
        LoopSummary summary;
        summary.edges = loop.size();
        for (const Halfedge* h : loop) summary.length += (target(h)->point - source(h)->point).norm();
        report.boundaryLoops.push_back(summary);
    }
    std::set<const Vertex*> placed;
    for (const Halfedge* h : longest) {
        placed.insert(target(h));
        const Vector2& uv = uvs.at(h);
        // The circle has centre (0.5, 0.5) and radius 0.5: uv (1, 0.5) is off by 0, the centre by
        // 0.5.
        const double off = std::fabs(std::hypot(uv.u - 0.5, uv.v - 0.5) - 0.5);
        report.maxBoundaryDistanceFromCircle = std::max(report.maxBoundaryDistanceFromCircle, off);
        report.maxBoundaryDistanceFromSquare =
            std::max(report.maxBoundaryDistanceFromSquare, distanceFromUnitSquareOutline(uv));
    }
    for (const Vertex* v : mesh.vertices)
        if (v->boundary && placed.count(v) == 0) ++report.unplacedBoundaryVertices;

    const int orientation = mapOrientation(mesh, longest, uvs);
    const AreaTotals totals = areaTotals(mesh, uvs);
    std::vector<double> angles, weights, logRatios;
    angles.reserve(mesh.faces.size());
    weights.reserve(mesh.faces.size());
    logRatios.reserve(mesh.faces.size());
    for (const Face* f : mesh.faces) {
        // Tested before the degenerate faces are skipped, so a face with 3D area but no uv area
        // counts both as flipped and as degenerate.
        if (isFlipped(f, orientation, uvs)) {
            report.flippedFaceIds.push_back(f->id);
            ++report.flippedFaces;
        }
        const double distortion = angleDistortion(f, uvs);
        const double logRatio = logAreaRatio(f, totals, uvs);
        // One undefined measure drops the face from all three lists, which keeps their indices
        // aligned.
        if (std::isnan(distortion) || std::isnan(logRatio)) {
            ++report.degenerateFaces;
            continue;
        }
        angles.push_back(distortion);
        weights.push_back(area3d(f));
        logRatios.push_back(logRatio);
    }
    report.angleDistortion = summariseAngles(std::move(angles), weights);
    report.areaDistortion = summariseAreas(logRatios);
    report.seams = summariseSeams(mesh, uvs);

    // These overwrite the lengths, angles and weights held in the mesh; the count below reads the
    // new weights.
    computeEdgeLengths(mesh);
    computeCornerAngles(mesh);
    computeEdgeWeights(mesh);
    for (const Edge* e : mesh.edges)
        if (e->weight < 0.0) ++report.negativeCotangentWeights;
    return report;
}

}  // namespace diskmap
