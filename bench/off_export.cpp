/*
 * Builds the whole OFF text in memory and writes it at once; the vertex loop numbers the vertices
 * from 0 and the face loop looks those numbers up, so it must run second.
 */
#include "bench/off_export.h"

#include <charconv>
#include <fstream>
#include <string>
#include <unordered_map>

#include "mesh/face_ring.h"

namespace diskmap::bench {

namespace {

void appendFloat(std::string& out, double value) {
    char digits[32];
    // Narrowing first gives the float's own shortest digits: a third becomes 0.33333334, not the
    // longer digits of the double.
    const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<float>(value));
    out.append(digits, result.ptr);
}

}  // namespace

bool writeOff(const Mesh& mesh, const char* path) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    std::string text =
        "OFF\n" + std::to_string(mesh.vertices.size()) + ' ' + std::to_string(mesh.faces.size()) + " 0\n";
    std::unordered_map<const Vertex*, std::size_t> position;
    position.reserve(mesh.vertices.size());
    for (const Vertex* v : mesh.vertices) {
        position.emplace(v, position.size());
        appendFloat(text, v->point.x);
        text += ' ';
        appendFloat(text, v->point.y);
        text += ' ';
        appendFloat(text, v->point.z);
        text += '\n';
    }
    for (const Face* f : mesh.faces) {
        // The count precedes the corners, so they are gathered first: a triangle gives 3 0 1 2.
        std::string corners;
        int n = 0;
        for (const Halfedge* h : faceHalfedges(f)) {
            corners += ' ' + std::to_string(position.at(h->vertex));
            ++n;
        }
        text += std::to_string(n) + corners + '\n';
    }
    out << text;
    // Flushing brings out a failure of buffered output before the stream is tested.
    return static_cast<bool>(out.flush());
}

}  // namespace diskmap::bench
