/*
 * Builds small meshes with known uv, runs the tools executable and reads its output back for
 * checking. A MappedSpec becomes mesh text through mappedMeshText; paths go through quoted into
 * the command line that runTool splits; flippedFaces judges what readObj has parsed. Face corners
 * are ids from 1 in a MappedSpec but indices from 0 in an ObjMesh.
 */
#include "companion_test_support.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mesh/vector_ops.h"

namespace diskmap::companion::test {

std::string pathIn(const TempDir& dir, const std::string& name) { return (dir / name).string(); }

// Follows links, so a dangling link counts as absent; a folder counts as present.
bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// Keeps a path with spaces one word for runTool, which knows no escapes: the path itself must hold
// no single quote.
std::string quoted(const TempDir& dir, const std::string& name) {
    std::string word = "'";
    word.append(pathIn(dir, name)).append("'");
    return word;
}

// Splits the line without a shell: only spaces separate and only single quotes group, so export 'a
// b.m' x gives three words, and * or > reach the tool as plain characters.
RunResult runTool(const TempDir&, const std::string& commandLine,
                  const diskmap::test::ProcessLimits& limits) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : commandLine) {
        if (c == '\'') {
            quoted = !quoted;
            // Set by the quote itself, so that '' passes an empty argument.
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    const diskmap::test::ProcessResult p =
        diskmap::test::runProcess(DISKMAP_TOOLS_EXE, "diskmap-tools", words, limits);
    return {p.exitStatus, p.out, p.err, p.timedOut};
}

// Points past the end of uvs are written without uv. Numbers get the stream's default six
// significant digits, so cos(pi/6) becomes 0.866025.
std::string mappedMeshText(const MappedSpec& meshSpec) {
    std::ostringstream s;
    for (std::size_t i = 0; i < meshSpec.points.size(); ++i) {
        const Vector3& p = meshSpec.points[i];
        s << "Vertex " << i + 1 << ' ' << p.x << ' ' << p.y << ' ' << p.z;
        if (i < meshSpec.uvs.size()) s << " {uv=(" << meshSpec.uvs[i].u << ' ' << meshSpec.uvs[i].v << ")}";
        s << '\n';
    }
    for (std::size_t f = 0; f < meshSpec.faces.size(); ++f) {
        s << "Face " << f + 1;
        for (int v : meshSpec.faces[f]) s << ' ' << v;
        s << '\n';
    }
    return s.str();
}

// The uv is the disk turned by 30 degrees, halved and centred on (0.5, 0.5), so angles are kept
// and no face flips. Two rings give 1 + 6 + 12 = 19 points and 24 faces.
MappedSpec similarityDisk(int rings) {
    MappedSpec meshSpec;
    const double pi = std::acos(-1.0);
    meshSpec.points.push_back({0, 0, 0});
    for (int k = 1; k <= rings; ++k)
        for (int i = 0; i < 6 * k; ++i) {
            const double a = 2 * pi * i / (6 * k), r = static_cast<double>(k) / rings;
            meshSpec.points.push_back({r * std::cos(a), r * std::sin(a), 0});
        }
    const double c = std::cos(pi / 6), s = std::sin(pi / 6);
    for (const Vector3& p : meshSpec.points)
        meshSpec.uvs.push_back({0.5 + 0.5 * (c * p.x - s * p.y), 0.5 + 0.5 * (s * p.x + c * p.y)});
    // Ring k starts at id 2 + 3k(k-1); connect ring k-1 to ring k by angle.
    auto first = [](int k) { return k == 0 ? 1 : 2 + 3 * k * (k - 1); };
    auto size = [](int k) { return k == 0 ? 1 : 6 * k; };
    for (int k = 1; k <= rings; ++k) {
        const int n = size(k - 1), m = size(k);
        // The centre has no edge to step along, so for ring 1 the inner side starts as finished.
        int i = k == 1 ? n : 0, j = 0;  // steps taken on the inner and the outer ring
        while (i < n || j < m) {
            const int in0 = first(k - 1) + i % n, out0 = first(k) + j % m;
            // Advance on the ring whose next vertex comes first by angle.
            const double nextIn = static_cast<double>(i + 1) / n;
            const double nextOut = static_cast<double>(j + 1) / m;
            // A tie goes to the outer ring. Between rings 1 and 2, 1/12 and then 2/12 do not
            // exceed 1/6, giving faces 2 8 9 and 2 9 10; 3/12 does, so the inner step gives 2 10
            // 3.
            if (j < m && (nextOut <= nextIn || i >= n)) {
                meshSpec.faces.push_back({in0, out0, first(k) + (j + 1) % m});
                ++j;
            } else {
                meshSpec.faces.push_back({in0, out0, first(k - 1) + (i + 1) % n});
                ++i;
            }
        }
    }
    return meshSpec;
}

MappedSpec hexagonWithFlippedEar() {
    MappedSpec meshSpec;
    const double pi = std::acos(-1.0);
    meshSpec.points.push_back({0, 0, 0});
    for (int i = 0; i < 6; ++i) meshSpec.points.push_back({std::cos(pi * i / 3), std::sin(pi * i / 3), 0});
    for (int i = 0; i < 6; ++i) meshSpec.faces.push_back({1, 2 + i, 2 + (i + 1) % 6});
    // Apex of the ear beyond the edge 2-3, and its mirror image inside.
    const Vector3 a = meshSpec.points[1], b = meshSpec.points[2];
    const Vector3 mid{(a.x + b.x) / 2, (a.y + b.y) / 2, 0};
    meshSpec.points.push_back({mid.x * 1.6, mid.y * 1.6, 0});
    meshSpec.faces.push_back({2, 8, 3});
    for (const Vector3& p : meshSpec.points) meshSpec.uvs.push_back({0.5 + 0.5 * p.x, 0.5 + 0.5 * p.y});
    // Factors 1.6 and 0.4 lie equally far from 1, the edge itself, so the apex crosses edge 2-3
    // and only face 2 8 3 turns over in uv. This must follow the loop, which gives the apex its
    // unmirrored uv.
    meshSpec.uvs[7] = {0.5 + 0.5 * mid.x * 0.4, 0.5 + 0.5 * mid.y * 0.4};
    return meshSpec;
}

// An unreadable file gives no pixels and a size of 0 by 0; otherwise pixel (x, y) is at y * width
// + x.
std::vector<unsigned> readPng(const std::string& path, int& width, int& height) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    std::vector<unsigned> pixels;
    width = height = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        width = cairo_image_surface_get_width(s);
        height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Rows are stride bytes apart, which may be more than 4 * width. Cairo stores such
                // pixels as native-endian 32-bit values, with blue in the lowest byte.
                unsigned pixel;
                std::memcpy(&pixel, data + y * stride + 4 * x, 4);
                pixels.push_back(pixel);
            }
    }
    cairo_surface_destroy(s);
    return pixels;
}

ObjMesh readObj(const std::string& text) {
    ObjMesh mesh;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "v") {
            Vector3 p;
            words >> p.x >> p.y >> p.z;
            mesh.points.push_back(p);
        } else if (keyword == "vt") {
            Vector2 uv;
            words >> uv.u >> uv.v;
            mesh.uvs.push_back(uv);
        } else if (keyword == "f") {
            std::vector<std::pair<int, int>> face;
            for (std::string corner; words >> corner;) {
                const std::size_t slash = corner.find('/');
                // Corner 3/7 becomes (2, 6); a bare 3 becomes (2, 2), using the vertex number for
                // the uv too.
                const int v = std::stoi(corner.substr(0, slash)) - 1;
                face.emplace_back(v,
                                  slash == std::string::npos ? v : std::stoi(corner.substr(slash + 1)) - 1);
            }
            mesh.faces.push_back(face);
        }
    }
    return mesh;
}

// Sums a fan of triangles from the first corner, signed in uv and unsigned in space, both at twice
// the true area. Each corner needs a valid uv index.
std::size_t flippedFaces(const ObjMesh& mesh) {
    std::size_t flipped = 0;
    for (const auto& face : mesh.faces) {
        double uvArea = 0.0;
        double area = 0.0;
        const Vector2 o = mesh.uvs[static_cast<std::size_t>(face[0].second)];
        const Vector3 p = mesh.points[static_cast<std::size_t>(face[0].first)];
        for (std::size_t i = 1; i + 1 < face.size(); ++i) {
            const Vector2 a = mesh.uvs[static_cast<std::size_t>(face[i].second)];
            const Vector2 b = mesh.uvs[static_cast<std::size_t>(face[i + 1].second)];
            uvArea += (a.u - o.u) * (b.v - o.v) - (b.u - o.u) * (a.v - o.v);
            const Vector3 q = mesh.points[static_cast<std::size_t>(face[i].first)] - p;
            const Vector3 r = mesh.points[static_cast<std::size_t>(face[i + 1].first)] - p;
            area += cross(q, r).norm();
        }
        // A face without area in space has no orientation to lose and is skipped. The negated test
        // also counts a uv area of zero or NaN as flipped.
        if (area > 0.0 && !(uvArea > 0.0)) ++flipped;
    }
    return flipped;
}

}  // namespace diskmap::companion::test
