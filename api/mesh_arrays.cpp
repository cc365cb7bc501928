/*
 * Checks row-major arrays, builds a Mesh from them and turns a finished Mesh back into arrays. The
 * checks have to run before buildMesh, which indexes the spans without testing sizes or indices
 * itself. In both directions a row number stands for a vertex: buildMesh finds the vertex through
 * a table of pointers, meshArrays finds the row through a map keyed by pointer.
 */
#include "api/mesh_arrays.h"

#include <climits>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "api/text_lines.h"
#include "mesh/face_ring.h"
#include "meshio/attributes.h"

namespace diskmap::api {
namespace {

std::string rowName(const char* array, std::size_t row) {
    return "row " + std::to_string(row) + " of " + array;
}

// The size is tested first, so that the divisions below name a real row and coordinate: with 3
// columns, value 7 is row 2, coordinate 1. An empty array passes.
void checkRows(std::span<const double> values, std::size_t columns, const char* array, const char* shape) {
    if (values.size() % columns != 0) {
        throw std::invalid_argument(std::string(array) + ": " + std::to_string(values.size()) +
                                    " values do not make rows of " + shape);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i])) {
            throw std::invalid_argument(rowName(array, i / columns) + ": coordinate " +
                                        std::to_string(i % columns) + " is not a finite number");
        }
    }
}

}  // namespace

void checkArrays(std::span<const double> positions, std::span<const std::int64_t> triangles) {
    checkRows(positions, 3, "the vertex positions", "3 (x, y, z)");
    if (triangles.size() % 3 != 0) {
        throw std::invalid_argument("the triangles: " + std::to_string(triangles.size()) +
                                    " indices do not make rows of 3");
    }
    const std::size_t n = positions.size() / 3;
    const std::size_t m = triangles.size() / 3;
    // Keeps the int casts of buildMesh in range: with n = INT_MAX the last row is INT_MAX - 1, so
    // a firstId of 1 still gives an id that fits.
    if (n > static_cast<std::size_t>(INT_MAX) || m > static_cast<std::size_t>(INT_MAX))
        throw std::invalid_argument("at most " + std::to_string(INT_MAX) + " vertices and as many triangles");
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const std::int64_t index = triangles[i];
        // The sign is tested before the cast, which would turn a negative index into a huge one.
        // With no vertices every index is refused.
        if (index < 0 || static_cast<std::uint64_t>(index) >= n) {
            throw std::invalid_argument(rowName("the triangles", i / 3) + ": vertex index " +
                                        std::to_string(index) + " is out of range; indices are 0 to " +
                                        std::to_string(n) + " - 1 (zero-based rows of the vertex positions)");
        }
    }
}

void checkUv(std::span<const double> uv, std::size_t n) {
    checkRows(uv, 2, "uv", "2 (u, v)");
    // An empty uv is refused here unless n is 0, although buildMesh takes it to mean that none was
    // given.
    if (uv.size() / 2 != n) {
        throw std::invalid_argument("uv has " + std::to_string(uv.size() / 2) +
                                    " rows; the vertex positions have " + std::to_string(n));
    }
}

std::vector<std::string> buildMesh(Mesh& mesh, int firstId, std::span<const double> positions,
                                   std::span<const std::int64_t> triangles, std::span<const double> uv) {
    std::ostringstream construction;
    std::vector<Vertex*> rows(positions.size() / 3);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Vertex* v = rows[i] = mesh.createVertex(static_cast<int>(i) + firstId);
        v->point = {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
        if (!uv.empty()) v->uv = {uv[2 * i], uv[2 * i + 1]};
    }
    // One buffer serves every face; all three entries are overwritten before each createFace.
    std::vector<Vertex*> corners(3);
    for (std::size_t j = 0; j < triangles.size() / 3; ++j) {
        for (std::size_t k = 0; k < 3; ++k) corners[k] = rows[static_cast<std::size_t>(triangles[3 * j + k])];
        mesh.createFace(corners, static_cast<int>(j) + firstId, construction);
    }
    mesh.finishConstruction();
    return splitLines(construction.str());
}

MeshArrays meshArrays(const Mesh& mesh, const std::string& fileName) {
    MeshArrays arrays;
    // Rows are keyed by the vertex itself, since its id need not be its row number.
    std::map<const Vertex*, std::int64_t> rowOf;
    bool everyUv = true;
    for (const Vertex* v : mesh.vertices) {
        rowOf.emplace(v, static_cast<std::int64_t>(arrays.ids.size()));
        arrays.ids.push_back(v->id);
        arrays.positions.insert(arrays.positions.end(), {v->point.x, v->point.y, v->point.z});
        Vector2 uv;
        // After the first vertex without a readable uv, the attribute is no longer read and
        // nothing more is appended.
        everyUv = everyUv && readUvAttribute(v->attributes, uv);
        if (everyUv) arrays.uv.insert(arrays.uv.end(), {uv.u, uv.v});
    }
    // Leaves either one pair per vertex or none: if the third vertex has no uv, the four values
    // already stored go.
    if (!everyUv) arrays.uv.clear();
    for (const Face* f : mesh.faces) {
        const int corners = cornerCount(f);
        if (corners != 3) {
            throw MapError(fileName + ": face " + std::to_string(f->id) + " has " + std::to_string(corners) +
                           " corners; only triangle meshes can be read into arrays");
        }
        for (const Vertex* v : triangleCorners(f)) arrays.triangles.push_back(rowOf.at(v));
    }
    return arrays;
}

}  // namespace diskmap::api
