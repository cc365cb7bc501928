/*
 * Tests every part of a cut by counting: vertices minus edges plus faces must be 1, and the border
 * must form one loop. One pass over the kept triangles counts faces and vertices and records their
 * edge uses; sorting brings the uses of one edge together, so the second pass can count edges and
 * pick out the border. The border is walked next and the totals are compared last, so a fault at
 * one edge or vertex is reported before a wrong total.
 */
#include "cut/disk_check.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace diskmap {
namespace {

// The ends are ordered by index so that both triangles at an edge give the same pair; forward
// keeps the direction which that ordering loses. An edge from 5 to 2 becomes low 2, high 5,
// forward false.
struct Use {
    std::size_t low, high;
    bool forward;  // from low to high
};

}  // namespace

std::string diskProblem(const DiskCut& cut) {
    const std::size_t n = cut.vertexPoint.size();
    std::vector<long> euler(cut.parts, 0);
    std::vector<bool> seen(n, false);
    std::vector<Use> uses;
    for (std::size_t t = 0; t < cut.corners.size(); ++t) {
        if (!cut.kept[t]) continue;
        const SoupTriangle& c = cut.corners[t];
        const std::size_t part = cut.vertexPart[c[0]];
        ++euler[part];
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t a = c[k];
            const std::size_t b = c[(k + 1) % 3];
            if (cut.vertexPart[a] != part) {
                return "triangle " + std::to_string(t) + " joins parts " + std::to_string(part) + " and " +
                       std::to_string(cut.vertexPart[a]);
            }
            if (!seen[a]) {
                seen[a] = true;
                ++euler[part];
            }
            uses.push_back({std::min(a, b), std::max(a, b), a < b});
        }
    }
    std::sort(uses.begin(), uses.end(),
              [](const Use& x, const Use& y) { return std::tie(x.low, x.high) < std::tie(y.low, y.high); });
    // Each border edge, from its vertex along the border's direction.
    std::vector<std::size_t> borderNext(n, kNoVertex);
    std::vector<std::size_t> borderLoops(cut.parts, 0);
    std::vector<std::size_t> borderEdges;
    for (std::size_t i = 0; i < uses.size();) {
        std::size_t j = i;
        while (j < uses.size() && uses[j].low == uses[i].low && uses[j].high == uses[i].high) ++j;
        const std::string between =
            " between vertices " + std::to_string(uses[i].low) + " and " + std::to_string(uses[i].high);
        if (j - i > 2) return "an edge of " + std::to_string(j - i) + " triangles" + between;
        // Neighbours of one orientation run along their shared edge in opposite directions, so
        // equal flags mean that one of them is flipped.
        if (j - i == 2 && uses[i].forward == uses[i + 1].forward)
            return "two triangles of one direction on the edge" + between;
        // Either end would do: the first pass has made sure that a triangle's corners share one
        // part.
        --euler[cut.vertexPart[uses[i].low]];
        if (j - i == 1) {
            const std::size_t from = uses[i].forward ? uses[i].low : uses[i].high;
            const std::size_t to = uses[i].forward ? uses[i].high : uses[i].low;
            if (borderNext[from] != kNoVertex)
                return "the border passes vertex " + std::to_string(from) + " twice";
            borderNext[from] = to;
            borderEdges.push_back(from);
        }
        i = j;
    }
    std::vector<bool> walked(n, false);
    for (const std::size_t start : borderEdges) {
        if (walked[start]) continue;
        ++borderLoops[cut.vertexPart[start]];
        for (std::size_t v = start; !walked[v]; v = borderNext[v]) {
            walked[v] = true;
            if (borderNext[v] == kNoVertex) return "the border stops at vertex " + std::to_string(v);
        }
    }
    for (std::size_t p = 0; p < cut.parts; ++p) {
        // A lone triangle gives 3 - 3 + 1 = 1, a closed sphere 2 and a ring 0.
        if (euler[p] != 1)
            return "part " + std::to_string(p) + ": Euler characteristic " + std::to_string(euler[p]) +
                   ", not 1";
        if (borderLoops[p] != 1)
            return "part " + std::to_string(p) + ": " + std::to_string(borderLoops[p]) + " border loops";
    }
    return {};
}

}  // namespace diskmap
