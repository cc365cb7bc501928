// Meshes to and from row-major arrays: vertex row i is vertex id i +
// firstId, triangle row j is face id j + firstId.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diskmap/diskmap.h"
#include "mesh/mesh.h"

namespace diskmap::api {

// Throws std::invalid_argument, naming the row, when positions is not
// n x 3 finite numbers, triangles not m x 3 indices in [0, n), or n or m
// beyond the range of ids.
void checkArrays(std::span<const double> positions, std::span<const std::int64_t> triangles);

// Throws std::invalid_argument, naming the row, when uv is not n x 2 finite numbers.
void checkUv(std::span<const double> uv, std::size_t n);

// Fills an empty mesh from checked arrays, ids from firstId on (0, so that
// messages name rows, or 1 as in files), every vertex's uv from uv when
// given, and finishes it. Returns the lines construction reported.
std::vector<std::string> buildMesh(Mesh& mesh, int firstId, std::span<const double> positions,
                                   std::span<const std::int64_t> triangles, std::span<const double> uv = {});

// Arrays of a finished mesh, rows in Mesh::vertices order. Throws MapError,
// after "<fileName>: ", for a face without 3 corners.
MeshArrays meshArrays(const Mesh& mesh, const std::string& fileName);

}  // namespace diskmap::api
