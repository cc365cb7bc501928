// The connected parts of a mesh, each as a mesh of its own: what the road
// maps one by one when every part gets its disk (MapParts::each).
#pragma once

#include <cstddef>
#include <vector>

#include "mesh/mesh.h"

namespace diskmap {

// Which part every vertex of a finished mesh belongs to: two vertices are in
// one part when a path of faces, each sharing a vertex with the next, joins
// them (so the fans of a pinched vertex are one part). Parts are numbered 0,
// 1, ... in the order of their first vertex in Mesh::vertices.
struct MeshParts {
    std::size_t count = 0;
    std::vector<std::size_t> partOf;       // by position in Mesh::vertices
    std::vector<std::size_t> vertexCount;  // by part
    // By part, in Mesh::vertices and Mesh::faces order, so that a part is
    // built from its own records alone.
    std::vector<std::vector<const Vertex*>> vertices;
    std::vector<std::vector<const Face*>> faces;
};
MeshParts findParts(const Mesh& mesh);

// Builds into the empty mesh out the faces of part number part of the mesh
// that findParts(mesh) numbered, which must still be alive: its vertices with their ids and points, in
// Mesh::vertices order (attribute strings are not copied), its faces with
// their ids and corners in listed order, in Mesh::faces order, then
// finishConstruction. The edges come out as mesh has them; the "Illegal
// Face Construction" lines that reading mesh printed are not printed again.
// Returns the part's area in 3D (its faces' areas, a polygon's as a fan).
// Walks the part's own vertices and faces only.
double buildPart(const MeshParts& parts, std::size_t part, Mesh& out);

}  // namespace diskmap
