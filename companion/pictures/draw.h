// Pictures of a mapped triangle mesh, as PNG bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "mesh/mesh.h"

namespace diskmap::companion {

// Where the layout picture puts uv: the uv bounding box scaled uniformly
// into the square left of the legend, centred, v upwards. The legend takes
// an eighth of the width and the margins a twentieth, so that the map has
// more than 80% of the picture across.
struct LayoutFrame {
    double left = 0.0, top = 0.0, scale = 1.0, umin = 0.0, vmax = 0.0;
    double x(const Vector2& uv) const { return left + (uv.u - umin) * scale; }
    double y(const Vector2& uv) const { return top + (vmax - uv.v) * scale; }
};
LayoutFrame layoutFrame(const Mesh& mesh, int size);

// What the faces of the layout are coloured by: angle distortion on a log
// scale from 1 to 2 (viridis), the log2 of the area ratio (a face's share of
// the uv area over its share of the 3D area) from 1/4 to 4 (diverging), or
// one light grey.
enum class LayoutColour { angle, area, none };

// The uv layout on a size x size picture: faces coloured as asked with a
// legend on the right whose text scales with the picture (left out below
// some 250 pixels), degenerate faces grey, the boundary outlined in black,
// and last, over everything, flipped faces in pure red, filled and outlined
// at least 2 pixels wide so that a face of any size shows. Needs a finished
// triangle mesh with its uvs set.
std::string drawLayout(Mesh& mesh, int size, LayoutColour colour = LayoutColour::angle);

// The number of checker squares across the unit uv square that gives some
// tens of faces per square on a disk map of this many faces (about 30),
// from 4 to 64.
int defaultCheckerSquares(std::size_t faces);

struct CheckerView {
    // Towards the mesh from +view; empty: the axis of least spread of the
    // vertices.
    std::optional<Vector3> view;
    // The direction drawn upwards, made square to the view; empty: +Y (most
    // exporters write Y up), or -Z when the view is within 25 degrees of the
    // Y axis (a Y-up mesh seen from above or below).
    std::optional<Vector3> up;
    int squares = 8;  // checker squares across the unit uv square, at least 1
};

// The 3D mesh on a size x size picture, orthographic as view says; every
// triangle textured with a checkerboard in uv space, shaded by its normal
// and drawn far to near. Throws UsageError when up is along the view.
std::string drawChecker(const Mesh& mesh, int size, const CheckerView& view);

}  // namespace diskmap::companion
