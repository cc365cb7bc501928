// Pictures of a mapped triangle mesh, as PNG bytes.
#pragma once

#include <optional>
#include <string>

#include "mesh/mesh.h"

namespace diskmap::companion {

// Where the layout picture puts uv: the uv bounding box scaled uniformly
// into the square left of the legend, centred, v upwards.
struct LayoutFrame {
    double left = 0.0, top = 0.0, scale = 1.0, umin = 0.0, vmax = 0.0;
    double x(const Vector2& uv) const { return left + (uv.u - umin) * scale; }
    double y(const Vector2& uv) const { return top + (vmax - uv.v) * scale; }
};
LayoutFrame layoutFrame(const Mesh& mesh, int size);

// The uv layout on a size x size picture: faces coloured by angle
// distortion on a log scale from 1 to 2 (legend on the right), degenerate
// faces grey, flipped faces pure red on top, the boundary outlined in black.
// Needs a finished triangle mesh with its uvs set.
std::string drawLayout(Mesh& mesh, int size);

// The 3D mesh on a size x size picture, orthographic along view (towards
// the mesh from +view), or along the axis of least spread of the vertices
// when view is empty; every triangle textured with an 8 x 8 checkerboard in
// uv space, shaded by its normal and drawn far to near.
std::string drawChecker(const Mesh& mesh, int size, const std::optional<Vector3>& view);

}  // namespace diskmap::companion
