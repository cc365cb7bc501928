/*
 * Turns a polygon soup into mesh file text: vertex lines first, then faces, then corners, with the
 * soup's 0-based positions becoming ids from 1. The text grows in one string by appending, and
 * per-vertex and per-corner uvs go through the same attribute formatter.
 */
#include "companion/formats/mesh_text.h"

#include "meshio/attributes.h"
#include "meshio/number_format.h"

namespace diskmap::companion {

std::string uvAttribute(const Vector2& uv) {
    std::string out = "uv=(";
    appendUvNumbers(out, uv, kShortestDigits);
    return out + ')';
}

std::string meshText(const PolygonSoup& soup) {
    const std::vector<Vector2>& uvs = soup.uvs;
    // Without a uv for every point the vertex lines carry no attribute at all; the size test also
    // keeps uvs[i] in range below.
    const bool withUv = uvs.size() == soup.points.size();
    std::string out;
    out.reserve(soup.points.size() * 40 + soup.polygons.size() * 24);
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        const Vector3& p = soup.points[i];
        out += "Vertex ";
        appendInteger(out, static_cast<int>(i + 1));
        for (double x : {p.x, p.y, p.z}) {
            out += ' ';
            appendShortest(out, x);
        }
        if (withUv) {
            out += " {";
            out += uvAttribute(uvs[i]);
            out += '}';
        }
        out += '\n';
    }
    for (std::size_t f = 0; f < soup.polygons.size(); ++f) {
        out += "Face ";
        appendInteger(out, static_cast<int>(f + 1));
        for (std::size_t i : soup.polygons[f]) {
            out += ' ';
            appendInteger(out, static_cast<int>(i + 1));
        }
        out += '\n';
    }
    // cornerUvs runs parallel to polygons, face by face and corner by corner; when it is empty no
    // Corner line is written.
    for (std::size_t f = 0; f < soup.cornerUvs.size(); ++f) {
        for (std::size_t k = 0; k < soup.polygons[f].size(); ++k) {
            out += "Corner ";
            appendInteger(out, static_cast<int>(soup.polygons[f][k] + 1));
            out += ' ';
            appendInteger(out, static_cast<int>(f + 1));
            out += " {";
            out += uvAttribute(soup.cornerUvs[f][k]);
            out += "}\n";
        }
    }
    return out;
}

}  // namespace diskmap::companion
