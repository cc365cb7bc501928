// The triangles a face of more than three corners is cut into, so that a
// mesh of polygons can be mapped: ear clipping in the face's best-fit plane,
// and the triangle mesh made of a polygon mesh that way.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <span>
#include <vector>

#include "mesh/mesh.h"

namespace diskmap {

// The corners.size() - 2 triangles of the polygon whose corners, in order,
// are corners (at least three), each as three positions into corners in the
// polygon's own order, so that every triangle keeps its orientation.
// - The corners are projected onto the plane of Newell's normal, the plane
//   that fits the polygon best, so a concave or slightly warped face is cut
//   along diagonals that lie inside it.
// - A quadrilateral is cut along the diagonal whose two triangles have the
//   larger smallest angle (the diagonal 0-2 on a tie), among the diagonals
//   that give two triangles of positive area in that plane.
// - A longer polygon is cut ear by ear: the ear taken is, among the corners
//   that turn the polygon's way (a positive area) and whose triangle holds
//   no other remaining corner (its border included), the one whose triangle
//   has the largest smallest angle in 3D, the first in corner order on a
//   tie. A corner on a straight side is never an ear, so no triangle has
//   zero area where the polygon allows one of positive area.
// - A polygon without such an ear (one that crosses itself, or whose
//   corners lie on one line) is cut at the corner whose triangle has the
//   largest area, so every polygon gets its triangles.
// A triangle gives {0, 1, 2}.
std::vector<std::array<std::size_t, 3>> triangulatePolygon(std::span<const Vector3> corners);

// The faces of mesh with more than three corners.
std::size_t polygonCount(const Mesh& mesh);

// Builds into the empty mesh triangles the finished mesh polygons with every
// face of more than three corners cut by triangulatePolygon (its corners in
// listed order, from the one after Face::halfedge):
// - vertices with the same ids and points, in Mesh::vertices order, so that
//   the uv of vertex k of either mesh belong to vertex k of the other;
//   attribute strings are not copied;
// - faces in Mesh::faces order, a triangle as it was listed, the triangles
//   of a polygon in the order triangulatePolygon gives them, each with the
//   polygon's id, so that a refusal of the map names the face of the file;
// - then finishConstruction.
// The "Illegal Face Construction" lines of a diagonal that joins two
// vertices already joined by an edge of two faces go to out. Returns the
// number of faces cut.
std::size_t triangulateMesh(const Mesh& polygons, Mesh& triangles, std::ostream& out);

}  // namespace diskmap
