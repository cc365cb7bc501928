// Cutting a triangle soup into topological disks, so that every connected
// part of it can be mapped onto a disk: the soup may be closed, of any
// genus, holed, in pieces, with edges of more than two triangles, pinched
// vertices and points that coincide along an edge of zero length.
//
// The cut works on corners: every corner of a kept triangle ends up at one
// vertex of the result, and corners of one point that the cut separates end
// up at different vertices (one point, several vertices: the sides of a
// seam). The steps:
//  1. points joined by an edge of length zero become one point (the
//     smallest index of them); triangles that this leaves with two equal
//     corners have no area and are left out;
//  2. an edge glues two triangles only when exactly two use it, in opposite
//     directions; every other use of an edge (three or more triangles, two
//     of one direction) is a border of each triangle, and the corners around
//     a point split into the fans that glued edges join (pinched vertices and
//     fins come apart here); two borders in opposite directions between the
//     same two fans are glued again (the sheet a fin stood on is whole);
//  3. in every part with holes (border loops beside its longest), each
//     hole is joined by a shortest path of edges, growing from the longest
//     loop and from what is joined already, nearest hole first, and those
//     paths are cut; then the triangles glued along a spanning tree of the
//     rest of their adjacency (preferring to glue across long edges) form a
//     disk: the other glued edges are cut, except those that can be glued
//     back without closing a loop (a cut edge with an end of no other cut or
//     border edge), so the cut that stays opens every handle too;
//  4. a closed part of genus zero keeps no cut edge by step 3: it is cut
//     along a shortest path between two vertices far apart (the second of
//     two farthest-vertex searches).
// Every step is independent of the order of the triangles' list beyond the
// ties it breaks by index, and gives the same result for the same soup.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "mesh/records.h"

namespace diskmap {

using SoupTriangle = std::array<std::size_t, 3>;

// The vertex of a corner whose point no kept triangle uses.
inline constexpr std::size_t kNoVertex = static_cast<std::size_t>(-1);

struct DiskCut {
    // The point of the soup each vertex of the result stands for (after the
    // merge of step 1). Vertices come in order of their point, the copies of
    // one point in order of their first corner, so a soup that is a disk
    // already keeps its points' order.
    std::vector<std::size_t> vertexPoint;
    // For every triangle of the soup, in its order: the vertex of each of
    // its corners. A triangle left out (kept false) still has vertices, those
    // of its points' first corners elsewhere, so that it can be given uv
    // (kNoVertex for a point of no kept triangle).
    std::vector<SoupTriangle> corners;
    std::vector<bool> kept;
    // For every point of the soup: the vertex of its first corner in
    // triangle order, the side of a seam its uv is taken from when a point
    // has one uv (kNoVertex for a point of no triangle).
    std::vector<std::size_t> pointVertex;
    // The connected part of every vertex, numbered from 0 in vertex order;
    // each part is a topological disk.
    std::vector<std::size_t> vertexPart;
    std::size_t parts = 0;

    // What the cut did, for a report.
    std::size_t mergedPoints = 0;      // points that became another point (step 1)
    std::size_t droppedTriangles = 0;  // triangles left out for having no area
    std::size_t nonManifoldEdges = 0;  // edges not used by exactly two triangles of opposite directions
                                       // nor by one (step 2)
    std::size_t splitPoints = 0;       // points that became more than one vertex (steps 2 to 4)
    std::size_t closedParts = 0;       // parts that had no border (step 4 or a handle)
    std::size_t seamEdges = 0;         // edges cut in steps 3 and 4
    double seamLength = 0.0;           // their length in 3D
};

// Needs every index of triangles below points.size() and the three corners
// of each triangle different; groups, when not empty, gives every triangle
// the polygon it was cut from: an edge between two triangles of one group is
// not cut, so that every corner of a polygon has one vertex, unless a closed
// part has no other edge (a polygon closed on itself once its coincident
// points are merged), which is then cut inside the polygon. Returns the cut;
// a soup without triangles gives an empty one.
DiskCut cutToDisks(std::span<const Vector3> points, std::span<const SoupTriangle> triangles,
                   std::span<const std::size_t> groups = {});

}  // namespace diskmap
