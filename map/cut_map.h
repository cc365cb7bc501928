// The road for a mesh of any topology: its faces cut into triangles
// (polygon_triangulation.h), the triangles cut into disks
// (cut/cut_to_disks.h), built into a mesh of the cut's vertices and mapped
// as the plan says; a vertex on a cut gets one uv per side.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "cut/cut_to_disks.h"
#include "map/map_road.h"

namespace diskmap {

struct CutSoupMap {
    DiskCut cut;
    MapOutcome outcome;  // of the mesh of the cut
    // Per vertex of the cut: its uv, NaN for a vertex the map did not reach
    // (of a triangle the mesh could not take).
    std::vector<Vector2> uv;
    std::size_t illegalFaces = 0;  // "Illegal Face Construction" lines of the mesh of the cut
};

// The ids of a soup's points and triangles; empty: index + 1.
struct SoupIds {
    std::span<const int> points;
    std::span<const int> triangles;
};

// Cuts the soup (groups as cutToDisks takes them), builds the mesh of the
// cut, its vertices in the cut's order, each at its point with the point's
// id (the other sides of a seam with ids after the largest), its triangles
// in soup order with their ids (kept triangles only), and maps it on the
// road: a soup that is a disk already maps as the mesh of its points and
// triangles does. Without mapped the road releases the mesh of the cut as
// early as it can (mapMeshReleasing); with it, the mesh stays and a mapped
// outcome shows it, its uv stored, to mapped before it is destroyed. The
// mesh's
// "Illegal Face Construction" lines go to construction. Needs what
// cutToDisks needs, at most INT_MAX vertices and triangles (throws
// std::length_error beyond), and a plan that passes its rules.
CutSoupMap mapCutSoup(std::span<const Vector3> points, std::span<const SoupTriangle> triangles,
                      std::span<const std::size_t> groups, const MapPlan& plan, MapListener& listener,
                      std::ostream& construction, const SoupIds& ids = {},
                      const std::function<void(Mesh&)>& mapped = {});

struct CutMeshMap {
    CutSoupMap soup;  // the map of the mesh's triangles
    // The corners whose uv differ from their vertex's (the other sides of a
    // seam), in face order: the halfedge whose target is the corner, its uv.
    std::vector<std::pair<Halfedge*, Vector2>> seamCorners;
    std::size_t polygons = 0;  // faces of more than three corners, cut into triangles
};

// mapCutSoup on the faces of a finished mesh, each cut by
// triangulatePolygon (its corners from the one after Face::halfedge, as
// triangulateMesh lists them); a face that uses one vertex twice is left
// out. A mapped outcome stores into every vertex the uv of
// its first corner in face order, and lists the corners whose uv differ;
// the rest of the mesh is not changed.
CutMeshMap mapCutMesh(Mesh& mesh, const MapPlan& plan, MapListener& listener, std::ostream& construction);

}  // namespace diskmap
