// Which faces of a uv map (Vertex::uv, or a corner's own, corner_uv.h) are turned over: the orientation a
// correctly oriented face has, read from the longest boundary loop or, on a
// map with seams, from all faces' area, and the faces whose signed uv area
// disagrees with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <span>
#include <vector>

#include "mesh/mesh.h"
#include "param/quality/face_measures.h"

namespace diskmap {

// The sign, +1 or -1, of the signed uv area of a correctly oriented face:
// that of the area enclosed by the longest loop in uv (its halfedges run
// along their faces), or of the sum of all faces' signed uv areas when there
// is no loop, it encloses no area, or uvs gives corners a uv of their own (a
// map with seams, whose border need not be a loop of the mesh); +1 when the
// sum is zero too.
// Each uv as uvs gives it.
int mapOrientation(const Mesh& mesh, const std::vector<const Halfedge*>& longestLoop,
                   const CornerUvs& uvs = vertexUvsOnly());

// A face is flipped when its signed uv area times the orientation is not
// positive. A face of no area in 3D (such as one between the coincident
// points that map --cut makes one point) has nothing to turn over: it is
// never flipped.
inline bool isFlipped(const Face* f, int orientation, const CornerUvs& uvs = vertexUvsOnly()) {
    return signedUvArea(f, uvs) * orientation <= 0.0 && area3d(f) != 0.0;
}

// The number of flipped faces of the map of a finished triangle mesh, as
// measureQuality counts them: isFlipped with the mapOrientation of the
// longest loop of BoundaryLoops(&mesh) (none when it finds no loop). Builds
// those loops, then walks the faces once; the mesh is not modified. Each uv
// as uvs gives it.
std::size_t countFlippedFaces(Mesh& mesh, const CornerUvs& uvs = vertexUvsOnly());

// The same count for a caller that holds the longest loop already, such as
// HarmonicParameterizer::boundaryLoops.loops.front()->halfedges; an empty
// list stands for no loop. Walks the loop and the faces once each.
std::size_t countFlippedFaces(const Mesh& mesh, const std::list<Halfedge*>& longestLoop);

// What countFlippedFaces(mesh) reads of a triangle mesh besides the uv of
// its vertices, kept so that the count can be made once the mesh is gone
// (as mapMeshReleasing of map/map_road.h destroys it before the uv are
// known). Vertices are their positions in Mesh::vertices.
struct FlipSurvey {
    // Each face's corners, in Mesh::faces order, as signedUvArea takes them.
    std::vector<std::array<std::uint32_t, 3>> corners;
    // Whether each face has no area in 3D (area3d is zero).
    std::vector<bool> noArea;
    // The longest loop of BoundaryLoops(&mesh), each halfedge's source and
    // target in walking order; empty when it finds no loop.
    std::vector<std::array<std::uint32_t, 2>> longestLoop;
};

// The survey of a finished triangle mesh of fewer than 2^32 vertices; the
// mesh is not modified.
FlipSurvey surveyFlips(const Mesh& mesh);

// countFlippedFaces(mesh) of the surveyed mesh, to the same count, once
// uv[k] is the uv of its vertex k (one entry per vertex).
std::size_t countFlippedFaces(const FlipSurvey& survey, std::span<const Vector2> uv);

}  // namespace diskmap
