// Larger flat meshes for the parameterisation tests, as MeshSpec values for
// test::build (vertex ids 1..n in point order, faces counter-clockwise
// seen from +z).
#pragma once

#include <vector>

#include "tests/support/fixtures.h"

namespace diskmap::test {

// Rectangular grid of nx x ny points at integer (x, y), id 1 + x + nx*y; each
// cell split from its lower-left to its upper-right corner.
MeshSpec grid(int nx, int ny);

// The same mesh with its vertices created in another order: vertex k of the
// result is vertex order[k] (a 1-based id) of meshSpec.
MeshSpec reordered(const MeshSpec& meshSpec, const std::vector<int>& order);

// A disk of concentric rings around (cx, cy) in the plane z = 0: ring k, at
// radius k * radius / rings, holds 6k points at evenly spaced angles starting
// from angle 0, and neighbouring rings are zipped together by angle. With
// hole = 0 the centre is a vertex; otherwise rings 1 .. hole-1 are left out
// and ring `hole` bounds a hole. Every ring but the outermost and the hole's
// is moved by up to jitter * (ring spacing) / 2 along x and along y, from a
// fixed seed. Vertices are created centre (or hole ring) first, ring by ring.
struct RingDisk {
    int rings = 30;
    int hole = 0;
    double radius = 2.0;
    double cx = 0.3;
    double cy = -0.2;
    double jitter = 0.3;
};
MeshSpec ringDisk(const RingDisk& shape);

// The 4 x 4 grid with flat triangles (their tip's corner about 118 degrees,
// blunter than the grid's corners) on boundary edges, the first `ears` of:
// bottom 2-3, right 8-12, top 14-15, left 5-9, bottom 3-4 (at most 5); tip k
// is vertex 17 + k. Each such edge joins two vertices of the loop inside, as
// do the grid's own edges 3-8 and 9-14 beside its corners 4 and 13, which
// have one face each.
MeshSpec earedGrid(int ears);

// The 4 x 4 grid with a flap of two triangles under its bottom edge 2-3:
// vertices 17 (1.2, -0.3) and 18 (1.8, -0.3), faces (3, 2, 17) and
// (3, 17, 18); both edges 2-3 and 3-17 join two vertices of the loop.
MeshSpec flappedGrid();

}  // namespace diskmap::test
