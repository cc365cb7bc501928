// Per-face measures of a uv map against the 3D mesh, shared by the report
// and the layout picture. Each uses a face's first three corners and their
// uv as uvs gives them (corner_uv.h; by default the vertices' Vertex::uv).
#pragma once

#include <vector>

#include "mesh/mesh.h"
#include "param/quality/corner_uv.h"

namespace diskmap {

double signedUvArea(const Face* f, const CornerUvs& uvs = vertexUvsOnly());
// The signed area of the uv triangle a, b, c: positive when they run
// counter-clockwise. signedUvArea(f) is this of its corners' uv.
double signedUvArea(const Vector2& a, const Vector2& b, const Vector2& c);
double area3d(const Face* f);

// Larger over smaller singular value of the linear map from the 3D triangle
// to its uv triangle (1 is conformal), or NaN when the face has no area in
// 3D or in uv.
double angleDistortion(const Face* f, const CornerUvs& uvs = vertexUvsOnly());

// The total absolute uv area and the total 3D area of the faces of a mesh.
struct AreaTotals {
    double uv = 0.0;
    double space = 0.0;
};
AreaTotals areaTotals(const Mesh& mesh, const CornerUvs& uvs = vertexUvsOnly());

// Log of the face's share of the uv area over its share of the 3D area (0
// keeps areas); NaN when the face has no area in 3D or in uv, or the ratio
// is not a finite number.
double logAreaRatio(const Face* f, const AreaTotals& totals, const CornerUvs& uvs = vertexUvsOnly());

// Boundary loops of a finished mesh as halfedge lists in walking order,
// longest (in 3D) first.
std::vector<std::vector<const Halfedge*>> boundaryLoopsLongestFirst(Mesh& mesh);

}  // namespace diskmap
