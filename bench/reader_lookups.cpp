#include "bench/reader_lookups.h"

#include <chrono>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/phase_figures.h"
#include "mesh/mesh.h"
#include "meshio/reader.h"

namespace diskmap::bench {
namespace {

// A fan of n triangles around a hub with the given id, rim ids the others
// of 1..n+1 in order, every spoke named by an Edge line and every face's
// corner at the hub by a Corner line.
std::string fanText(int n, int hubId) {
    std::string text = "Vertex " + std::to_string(hubId) + " 0 0 0\n";
    std::vector<int> rim;
    for (int id = 1; id <= n + 1; ++id) {
        if (id == hubId) continue;
        rim.push_back(id);
        const double angle = 3.0 * id / (n + 1);
        text += "Vertex " + std::to_string(id) + ' ' + std::to_string(std::cos(angle)) + ' ' +
                std::to_string(std::sin(angle)) + " 0\n";
    }
    rim.push_back(rim.front());
    for (int f = 0; f < n; ++f) {
        text += "Face " + std::to_string(f + 1) + ' ' + std::to_string(hubId) + ' ' + std::to_string(rim[f]) +
                ' ' + std::to_string(rim[f + 1]) + '\n';
    }
    for (int f = 0; f < n; ++f) {
        text += "Edge " + std::to_string(hubId) + ' ' + std::to_string(rim[f]) + " {s}\n";
        text += "Corner " + std::to_string(hubId) + ' ' + std::to_string(f + 1) + " {c}\n";
    }
    return text;
}

// One polygon of n corners with a Corner line for each, or n triangles
// around a hub with a Corner line for each face: as many lines either way.
std::string cornerLinesText(int n, bool polygon) {
    std::string text;
    for (int id = 1; id <= n + 1; ++id) {
        const double angle = 6.0 * id / (n + 1);
        text += "Vertex " + std::to_string(id) + ' ' + std::to_string(std::cos(angle)) + ' ' +
                std::to_string(std::sin(angle)) + " 0\n";
    }
    if (polygon) {
        text += "Face 1";
        for (int id = 1; id <= n; ++id) text += ' ' + std::to_string(id);
        text += '\n';
        for (int id = 1; id <= n; ++id) text += "Corner " + std::to_string(id) + " 1 {c}\n";
    } else {
        for (int f = 1; f < n; ++f) {
            text += "Face " + std::to_string(f) + " " + std::to_string(n + 1) + ' ' + std::to_string(f) +
                    ' ' + std::to_string(f + 1) + "\n";
            text += "Corner " + std::to_string(f) + ' ' + std::to_string(f) + " {c}\n";
        }
    }
    return text;
}

// Seconds to read text into a new mesh, or a negative number when the
// read gave a message.
double secondsToRead(const std::string& text) {
    std::istringstream in(text);
    Mesh mesh;
    std::ostringstream messages;
    const auto start = std::chrono::steady_clock::now();
    const bool read = static_cast<bool>(readMesh(mesh, in, "lookups.m", messages));
    const double seconds = secondsSince(start);
    return read && messages.str().empty() ? seconds : -1.0;
}

}  // namespace

bool printReaderLookups(std::ostream& out, int n) {
    struct Pair {
        const char* name;
        std::string slow, fast;
    };
    const Pair pairs[] = {
        {"fan around vertex 1 over fan around its last vertex", fanText(n, 1), fanText(n, n + 1)},
        {"Corner lines on one polygon over those on as many triangles", cornerLinesText(n, true),
         cornerLinesText(n, false)},
    };
    bool clean = true;
    for (const Pair& pair : pairs) {
        const double slow = secondsToRead(pair.slow);
        const double fast = secondsToRead(pair.fast);
        if (slow < 0.0 || fast < 0.0) {
            out << "reader lookups, " << n << ": " << pair.name << ": a read gave a message\n";
            clean = false;
            continue;
        }
        out << "reader lookups, " << n << ": " << pair.name << ": " << slow << " s over " << fast
            << " s = " << slow / fast << '\n';
    }
    return clean;
}

}  // namespace diskmap::bench
