// The road for a soup of any topology: cut into disks (cut/cut_to_disks.h),
// built into a mesh of the cut's vertices and mapped as the plan says.
#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <vector>

#include "cut/cut_to_disks.h"
#include "map/map_road.h"

namespace diskmap {

struct CutSoupMap {
    DiskCut cut;
    MapOutcome outcome;  // of the mesh of the cut: its ids are the cut's vertices + 1
    // Per vertex of the cut: its uv, NaN for a vertex the map did not reach
    // (of a triangle the mesh could not take).
    std::vector<Vector2> uv;
    std::size_t illegalFaces = 0;  // "Illegal Face Construction" lines of the mesh of the cut
};

// Cuts the soup (groups as cutToDisks takes them), builds the mesh of the
// cut, vertex v + 1 at the point of vertex v and triangle t + 1 in soup
// order (kept triangles only), and maps it through mapMesh. The mesh's
// "Illegal Face Construction" lines go to construction. Needs what
// cutToDisks needs, at most INT_MAX vertices and triangles (throws
// std::length_error beyond), and a plan that passes its rules.
CutSoupMap mapCutSoup(std::span<const Vector3> points, std::span<const SoupTriangle> triangles,
                      std::span<const std::size_t> groups, const MapPlan& plan, MapListener& listener,
                      std::ostream& construction);

}  // namespace diskmap
