/*
 * Writes quality reports in three forms: aligned text for one report, a table of two, and a JSON
 * object. All three build one string from top to bottom and share the helpers above them, so a
 * number that is not finite, an unknown border or an unknown recipe is decided in one place and
 * worded for each form. The functions keep no state between calls; the order of the statements is
 * the order of the output.
 */
#include "companion/measures/report_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace diskmap::companion {
namespace {

// Gives an empty string for infinity and NaN, which text() and json() replace with their own word.
// The buffer is ample for the formats used here: the longest %.17g result, such as
// -1.7976931348623157e+308, has 24 characters.
std::string number(double x, const char* format) {
    if (!std::isfinite(x)) return "";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, x);
    return buffer;
}

// Six significant digits, for reading: 0.123456789 becomes 0.123457.
std::string text(double x) {
    const std::string s = number(x, "%.6g");
    return s.empty() ? "n/a" : s;
}

// Seventeen significant digits are enough to read back the same double. JSON has no infinity or
// NaN, hence null.
std::string json(double x) {
    const std::string s = number(x, "%.17g");
    return s.empty() ? "null" : s;
}

// The first count ids of the flipped faces, separated by ", ".
std::string idList(const QualityReport& report, std::size_t count) {
    std::string s;
    // Bounded by both sizes, so count may exceed the number of ids held.
    for (std::size_t i = 0; i < report.flippedFaceIds.size() && i < count; ++i) {
        if (i > 0) s += ", ";
        s += std::to_string(report.flippedFaceIds[i]);
    }
    return s;
}

// How many flipped faces the text names.
constexpr std::size_t kListedInText = 10;

// The distances of the longest loop from the borders the map may have used:
// the recorded or assumed one, or both when it is unknown.
bool measuredFromCircle(const QualityReport& r) { return r.boundary != "square"; }
// Both tests ask whether the border is not the other one. An empty boundary therefore passes both,
// and the two distances are reported.
bool measuredFromSquare(const QualityReport& r) { return r.boundary != "circle"; }

// Pads the name to 28 columns so that the values line up. A name of 28 characters or more would
// touch its value, and one beyond 39 would be cut by the label buffer.
void line(std::string& out, const char* name, const std::string& value) {
    char label[40];
    std::snprintf(label, sizeof label, "%-28s", name);
    out += label;
    out += value;
    out += '\n';
}

std::string recipeText(const QualityReport& r) {
    // Only when both names are missing is the recipe called not recorded. With empty weights,
    // boundary "circle" and recorded false, the text is "unknown weights, circle border" followed
    // by the note that it is assumed.
    if (r.weights.empty() && r.boundary.empty()) return "not recorded";
    std::string s = (r.weights.empty() ? "unknown" : r.weights) + " weights, " +
                    (r.boundary.empty() ? "unknown" : r.boundary) + " border";
    return s + (r.recorded ? " (recorded by map)" : " (assumed: not recorded, as in diskmap's files)");
}

// An empty string stands for unknown and becomes a bare null, which a script can tell from a name.
std::string jsonString(const std::string& s) { return s.empty() ? "null" : '"' + s + '"'; }

}  // namespace

std::string reportText(const QualityReport& r) {
    std::string out;
    line(out, "vertices",
         std::to_string(r.vertices) + " (" + std::to_string(r.interiorVertices) + " interior, " +
             std::to_string(r.boundaryVertices) + " boundary)");
    line(out, "faces", std::to_string(r.faces));
    // The count comes first, then the loops: two of them read "2: 40 edges, length 6.28; 8 edges,
    // length 1". Without loops the value is just "0".
    std::string loops = std::to_string(r.boundaryLoops.size());
    for (std::size_t i = 0; i < r.boundaryLoops.size(); ++i) {
        loops += i > 0 ? "; " : ": ";
        loops += std::to_string(r.boundaryLoops[i].edges);
        loops += " edges, length ";
        loops += text(r.boundaryLoops[i].length);
    }
    line(out, "boundary loops", loops);
    if (r.seams.edges > 0)
        line(out, "seams",
             std::to_string(r.seams.edges) + " edges, length " + text(r.seams.length) + " (a uv per side)");
    line(out, "not on the longest loop",
         std::to_string(r.unplacedBoundaryVertices) + " boundary vertices (not placed on the border)");
    std::string flipped = std::to_string(r.flippedFaces);
    // The ids are cut at kListedInText but the count is not: 12 flipped faces give "12 (first: ",
    // ten ids and ", ...)", while 3 give their ids without dots.
    if (r.flippedFaces > 0)
        flipped +=
            " (first: " + idList(r, kListedInText) + (r.flippedFaces > kListedInText ? ", ..." : "") + ")";
    line(out, "flipped faces", flipped);
    line(out, "degenerate faces", std::to_string(r.degenerateFaces) + " (left out of the distortions)");
    const AngleDistortion& a = r.angleDistortion;
    line(out, "angle distortion",
         "mean " + text(a.mean) + ", area-weighted mean " + text(a.areaWeightedMean) + ", 95th percentile " +
             text(a.percentile95) + ", max " + text(a.max) + " (1 is conformal)");
    const AreaDistortion& s = r.areaDistortion;
    line(out, "area distortion (log)",
         "mean " + text(s.mean) + ", standard deviation " + text(s.standardDeviation) + ", min " +
             text(s.min) + ", max " + text(s.max) + " (0 keeps areas)");
    // These two tests are independent, not alternatives: an unknown border prints both lines.
    if (measuredFromCircle(r))
        line(out, "boundary off the circle", text(r.maxBoundaryDistanceFromCircle) + " at most");
    if (measuredFromSquare(r))
        line(out, "boundary off the square", text(r.maxBoundaryDistanceFromSquare) + " at most");
    line(out, "negative cotangent weights", std::to_string(r.negativeCotangentWeights));
    line(out, "map", recipeText(r));
    return out;
}

std::string compareText(const QualityReport& a, const std::string& aName, const QualityReport& b,
                        const std::string& bName) {
    std::string out;
    // The first value column fits its header with two spaces to spare: a name of 30 characters
    // gives width 32, so the second column starts at 60. The second name needs no room, as nothing
    // follows it.
    const std::size_t width = std::max<std::size_t>(24, aName.size() + 2);
    auto row = [&out, width](const std::string& name, const std::string& x, const std::string& y) {
        std::string cells = name;
        // resize cuts as well as pads, so a label longer than 28 characters or a first value
        // longer than width would lose its end.
        cells.resize(28, ' ');
        cells += x;
        cells.resize(28 + width, ' ');
        out += cells + y + '\n';
    };
    // Applies one getter to both reports, so the two cells of a row cannot come from different
    // measures.
    auto both = [&](const char* name, auto value) { row(name, value(a), value(b)); };
    auto count = [](std::size_t n) { return std::to_string(n); };
    row("", aName, bName);
    both("vertices", [&](const QualityReport& r) { return count(r.vertices); });
    both("faces", [&](const QualityReport& r) { return count(r.faces); });
    both("boundary loops", [&](const QualityReport& r) { return count(r.boundaryLoops.size()); });
    // One map with seams is enough for the rows; the other then shows its own count, 0.
    if (a.seams.edges > 0 || b.seams.edges > 0) {
        both("seam edges", [&](const QualityReport& r) { return count(r.seams.edges); });
        both("  length", [](const QualityReport& r) { return text(r.seams.length); });
    }
    both("flipped faces", [&](const QualityReport& r) { return count(r.flippedFaces); });
    both("degenerate faces", [&](const QualityReport& r) { return count(r.degenerateFaces); });
    both("angle distortion mean", [](const QualityReport& r) { return text(r.angleDistortion.mean); });
    both("  area-weighted mean",
         [](const QualityReport& r) { return text(r.angleDistortion.areaWeightedMean); });
    both("  95th percentile", [](const QualityReport& r) { return text(r.angleDistortion.percentile95); });
    both("  max", [](const QualityReport& r) { return text(r.angleDistortion.max); });
    both("area distortion (log) mean", [](const QualityReport& r) { return text(r.areaDistortion.mean); });
    both("  standard deviation",
         [](const QualityReport& r) { return text(r.areaDistortion.standardDeviation); });
    both("  min", [](const QualityReport& r) { return text(r.areaDistortion.min); });
    both("  max", [](const QualityReport& r) { return text(r.areaDistortion.max); });
    // A dash means that the distance does not apply to this map's border, while "n/a" from text()
    // means that it applies but is not finite.
    both("boundary off the circle", [](const QualityReport& r) {
        return measuredFromCircle(r) ? text(r.maxBoundaryDistanceFromCircle) : std::string("-");
    });
    both("boundary off the square", [](const QualityReport& r) {
        return measuredFromSquare(r) ? text(r.maxBoundaryDistanceFromSquare) : std::string("-");
    });
    both("weights",
         [](const QualityReport& r) { return r.weights.empty() ? std::string("unknown") : r.weights; });
    both("border",
         [](const QualityReport& r) { return r.boundary.empty() ? std::string("unknown") : r.boundary; });
    both("recorded", [](const QualityReport& r) { return std::string(r.recorded ? "yes" : "no"); });
    return out;
}

std::string reportJson(const QualityReport& r) {
    std::string out = "{";
    // Puts a comma before a key unless an object has just been opened, which the last character
    // written shows. After "{" comes "vertices" without one, after its number comes ", " and
    // "faces". Values must therefore be complete before the next key is written.
    auto key = [&out](const char* name) {
        if (out.size() > 1 && out.back() != '{') out += ", ";
        out += '"';
        out += name;
        out += "\": ";
    };
    key("vertices");
    out += std::to_string(r.vertices);
    key("faces");
    out += std::to_string(r.faces);
    key("interiorVertices");
    out += std::to_string(r.interiorVertices);
    key("boundaryVertices");
    out += std::to_string(r.boundaryVertices);
    key("unplacedBoundaryVertices");
    out += std::to_string(r.unplacedBoundaryVertices);
    key("boundaryLoops");
    out += "[";
    for (std::size_t i = 0; i < r.boundaryLoops.size(); ++i) {
        // Array elements do not pass through key() here, so their commas are written by hand.
        if (i > 0) out += ", ";
        out += "{\"edges\": ";
        out += std::to_string(r.boundaryLoops[i].edges);
        out += ", \"length\": ";
        out += json(r.boundaryLoops[i].length);
        out += '}';
    }
    out += "]";
    if (r.seams.edges > 0) {
        key("seams");
        out += "{\"edges\": " + std::to_string(r.seams.edges) + ", \"length\": " + json(r.seams.length) + '}';
    }
    key("flippedFaces");
    out += std::to_string(r.flippedFaces);
    key("flippedFaceIds");
    out += '[';
    // Asks for as many ids as there are, unlike the text report; an empty list gives "[]".
    out += idList(r, r.flippedFaceIds.size());
    out += ']';
    key("degenerateFaces");
    out += std::to_string(r.degenerateFaces);
    // An object of named numbers, as the two distortions are written.
    auto numbers = [&](const char* name, std::initializer_list<std::pair<const char*, double>> fields) {
        // The brace opened after the name makes key() leave out the comma before the first field,
        // so the same helper serves the outer and the inner object.
        key(name);
        out += '{';
        for (const auto& [field, value] : fields) {
            key(field);
            out += json(value);
        }
        out += '}';
    };
    const AngleDistortion& a = r.angleDistortion;
    numbers("angleDistortion", {{"mean", a.mean},
                                {"areaWeightedMean", a.areaWeightedMean},
                                {"percentile95", a.percentile95},
                                {"max", a.max}});
    const AreaDistortion& s = r.areaDistortion;
    numbers("areaDistortion",
            {{"mean", s.mean}, {"standardDeviation", s.standardDeviation}, {"min", s.min}, {"max", s.max}});
    key("maxBoundaryDistanceFromCircle");
    // The key is kept with null when the border is the square, so scripts find both distance keys
    // in every report.
    out += measuredFromCircle(r) ? json(r.maxBoundaryDistanceFromCircle) : "null";
    key("maxBoundaryDistanceFromSquare");
    out += measuredFromSquare(r) ? json(r.maxBoundaryDistanceFromSquare) : "null";
    key("negativeCotangentWeights");
    out += std::to_string(r.negativeCotangentWeights);
    key("weights");
    out += jsonString(r.weights);
    key("boundary");
    out += jsonString(r.boundary);
    key("recorded");
    out += r.recorded ? "true" : "false";
    return out + "}\n";
}

}  // namespace diskmap::companion
