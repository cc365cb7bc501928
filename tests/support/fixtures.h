// Small meshes shared by the tests, and the connectivity validator.
//
// Every builder fills an empty Mesh through createVertex/createFace, with
// vertex ids 1..n in the order of the points and face ids 1..m, then runs
// finishConstruction. Faces list their corners counter-clockwise seen from +z.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "mesh/mesh.h"

namespace diskmap::test {

struct MeshSpec {
    std::vector<Vector3> points;
    std::vector<std::vector<int>> faces;  // 1-based vertex ids
};

// Creates the vertices and faces of meshSpec in mesh, with createFace's
// reports on out, and finishes it.
void build(Mesh& mesh, const MeshSpec& meshSpec, std::ostream& out = std::cout);

// meshSpec as the text of a mesh file, with the same ids: "Vertex <id> x y z"
// and "Face <id> <corners>" lines.
std::string meshFileText(const MeshSpec& meshSpec);

// Vertex or face with this id, through the id maps; fails the test if absent.
Vertex* vertex(const Mesh& mesh, int id);
Face* face(const Mesh& mesh, int id);

// The halfedge of mesh running from vertex id a to vertex id b, or nullptr.
Halfedge* halfedgeBetween(const Mesh& mesh, int a, int b);

// Checks the invariants of a finished mesh with gtest expectations:
// every face ring closes and prev inverts next; every halfedge's edge joins
// its source and target; every edge is listed by exactly one owner (its
// lower-id end point) and by no other vertex; slot 0 is filled; boundary
// flags are set exactly on end points of edges with an empty slot 1; every
// vertex's anchoring halfedge targets it.
void expectValidConnectivity(const Mesh& mesh);

//  3---2
//  | / |
//  1   |      one triangle: 1 (0,0), 2 (1,0), 3 (0,1)
MeshSpec oneTriangle();

//      4
//     /|\ .
//    / | \ .      square of four triangles around a centre: centre 1 at (0,0),
//   5--1--3       corners 2 (0,-1), 3 (1,0), 4 (0,1), 5 (-1,0); faces
//    \ | /        (1,2,3) (1,3,4) (1,4,5) (1,5,2); all boundary edges of
//     \|/         length sqrt(2), every spoke opposite two 45-degree corners
//      2
MeshSpec squareOfFour();

//    6 ___ 5
//     /\ /\       closed fan of six equilateral triangles around centre 1 at
//  7 /__1__\ 4    (0,0); rim vertices 2..7 at angles 0, 60, ..., 300 degrees
//    \  /\ /      at distance 1; faces (1,2,3) (1,3,4) ... (1,7,2)
//   2 \/__\/ 3    (drawing not to scale: 2 is at angle 0)
MeshSpec hexagonFan();

//  6---7---8---9---10
//  | / | / | / | / |    strip of 8 triangles over a 4 x 1 grid: bottom row
//  1---2---3---4---5    1..5 at y=0, top row 6..10 at y=1; every vertex on the boundary
MeshSpec strip();

//  13--14--15--16
//  | / | / | / |     annulus: a 4 x 4 grid of points (id = 1 + x + 4y, x and y
//  9--10--11--12     in 0..3) with the centre cell (10, 11, 7, 6) left open;
//  | / |   | / |     8 cells of 2 triangles each, 16 vertices; two boundary
//  5---6---7---8     loops: the outer one of length 12, the hole's of length 4
//  | / | / | / |
//  1---2---3---4
MeshSpec annulus();

//        4
//       /|\ .     closed tetrahedron: 1 (0,0,0), 2 (1,0,0), 3 (0,1,0), 4 (0,0,1);
//      1-+-3      outward orientation, no boundary
//       \|/
//        2
MeshSpec tetrahedron();

}  // namespace diskmap::test
