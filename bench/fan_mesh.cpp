/*
 * Writes a triangle fan as text, all vertices first and then the faces that refer to them by id.
 */
#include "bench/fan_mesh.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

namespace diskmap::bench {

bool writeFanMesh(const std::string& path, int faces, bool hubFirst) {
    std::ofstream out(path);
    const int hub = hubFirst ? 1 : faces + 1;
    std::vector<int> rim;
    out << "Vertex " << hub << " 0 0 0\n";
    for (int id = 1; id <= faces + 1; ++id) {
        if (id == hub) continue;
        // rim.size() counts the vertices placed so far, so skipping the hub leaves no gap: 4 faces
        // give 0, 90, 180 and 270 degrees.
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(rim.size()) / faces;
        rim.push_back(id);
        out << "Vertex " << id << ' ' << std::cos(angle) << ' ' << std::sin(angle) << " 0\n";
    }
    for (int f = 0; f < faces; ++f) {
        out << "Face " << f + 1 << ' ' << hub << ' ' << rim[f] << ' ' << rim[(f + 1) % faces] << '\n';
    }
    // Closing flushes the buffer, so a failed last write still shows in the returned state.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace diskmap::bench
