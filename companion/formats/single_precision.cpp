/*
 * Judges whether rounding a soup's coordinates to float moves them too far for its size, and words
 * the warning. A first pass finds the largest coordinate and the largest move, a second takes a
 * median edge length as the scale for that move, and a third counts the distinct values of each
 * axis before and after rounding. Each pass runs only if the one before left a reason to warn.
 */
#include "companion/formats/single_precision.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "meshio/number_format.h"

namespace diskmap::companion {
namespace {

double coordinate(const Vector3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Sorts and compacts values in place, so the caller refills it for the next axis.
std::size_t distinct(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return static_cast<std::size_t>(std::unique(values.begin(), values.end()) - values.begin());
}

std::string general(double value) {
    std::string text;
    appendGeneral(text, value);
    return text;
}

}  // namespace

std::string singlePrecisionWarning(const PolygonSoup& soup) {
    double largest = 0.0, moved = 0.0;
    for (const Vector3& p : soup.points) {
        for (int axis = 0; axis < 3; ++axis) {
            const double c = coordinate(p, axis);
            largest = std::max(largest, std::abs(c));
            // Between 2^22 and 2^23 neighbouring floats are 0.5 apart, so 4300000.25 moves by
            // 0.25.
            moved = std::max(moved, std::abs(static_cast<double>(static_cast<float>(c)) - c));
        }
    }
    if (moved == 0.0) return {};
    // The edges of every polygon, or of evenly spaced ones in a large soup:
    // enough for the median, without a length per corner in memory.
    constexpr std::size_t kSampledPolygons = 100000;
    // Integer division: up to 199999 polygons give step 1 and all are measured, 250000 give step 2
    // and 125000 are measured. The lower bound of 1 keeps the loop advancing in a small soup.
    const std::size_t step = std::max<std::size_t>(1, soup.polygons.size() / kSampledPolygons);
    std::vector<double> lengths;
    for (std::size_t f = 0; f < soup.polygons.size(); f += step) {
        const std::vector<std::size_t>& polygon = soup.polygons[f];
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const double length =
                (soup.points[polygon[i]] - soup.points[polygon[(i + 1) % polygon.size()]]).norm();
            if (length > 0) lengths.push_back(length);
        }
    }
    if (lengths.empty()) return {};
    // For an even count this is the upper of the two middle lengths, index 2 of 4.
    const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
    std::nth_element(lengths.begin(), middle, lengths.end());
    const double median = *middle;
    if (moved <= median / 1000) return {};

    std::string lost;
    std::vector<double> values(soup.points.size());
    for (int axis = 0; axis < 3; ++axis) {
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = coordinate(soup.points[i], axis);
        const std::size_t before = distinct(values);
        for (double& v : values) v = static_cast<float>(v);
        const std::size_t after = distinct(values);
        if (after == before) continue;
        lost += lost.empty() ? "; " : ", ";
        lost += std::string(1, static_cast<char>('x' + axis)) + " keeps " + std::to_string(after) +
                " of its " + std::to_string(before) + " distinct values";
    }
    return "warning: coordinates as large as " + general(largest) + " move by up to " + general(moved) +
           " when read at single precision, as diskmap reads mesh files (the median edge is " +
           general(median) + lost +
           "); map reads this file at full precision, or move the mesh near the origin first";
}

}  // namespace diskmap::companion
