// Pictures of a mapped triangle mesh, as PNG, SVG or PDF bytes. Every
// corner's uv is as a CornerUvs gives it (corner_uv.h): by default its
// vertex's, on a seam the corner's own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "companion/pictures/png_bytes.h"
#include "mesh/mesh.h"
#include "param/quality/corner_uv.h"

namespace diskmap::companion {

// Where the layout picture puts uv: the uv bounding box scaled uniformly
// into the square left of the legend and below the title, centred, v
// upwards. The legend takes an eighth of the width, the margins a twentieth
// and the title a twenty-fifth of the height, so that the map has more than
// 80% of the picture across.
struct LayoutFrame {
    double left = 0.0, top = 0.0, scale = 1.0, umin = 0.0, vmax = 0.0;
    double x(const Vector2& uv) const { return left + (uv.u - umin) * scale; }
    double y(const Vector2& uv) const { return top + (vmax - uv.v) * scale; }
};
LayoutFrame layoutFrame(const Mesh& mesh, int size, const CornerUvs& uvs = vertexUvsOnly());

// What the faces of the layout are coloured by: angle distortion (viridis),
// the area ratio (a face's share of the uv area over its share of the 3D
// area; diverging, white at the middle of the scale), or one light grey.
enum class LayoutColour { angle, area, none };

// The values at the two ends of a colour scale, on a log scale between them;
// 0 < low < high.
struct ColourRange {
    double low = 1.0, high = 2.0;
};

// The scale of the angle distortion of the map's own faces: from 1 to the
// distortion that 98 in 100 of its faces (flipped and degenerate ones left
// out) do not exceed, at least 1.01.
ColourRange angleRangeOf(Mesh& mesh, const CornerUvs& uvs = vertexUvsOnly());

struct LayoutOptions {
    LayoutColour colour = LayoutColour::angle;
    // The ends of the scale; empty: angleRangeOf for angle, 1/4 to 4 for area.
    std::optional<ColourRange> range;
    std::string name;  // the mesh's name in the title
    PictureFormat format = PictureFormat::png;
};

// The uv layout on a size x size picture: a title at the top, "NAME: V
// vertices, F faces, K flipped"; faces coloured as asked with a legend on
// the right (the ends of the scale as numbers, "+" and "-" where faces lie
// beyond them); text scales with the picture (left out below some 250
// pixels), degenerate faces grey, the boundary and both sides of every seam
// outlined in black, and last, over everything, flipped faces in pure red,
// filled and outlined at least 2 pixels wide so that a face of any size
// shows. Needs a finished triangle mesh with its uvs set.
std::string drawLayout(Mesh& mesh, int size, const LayoutOptions& options = {},
                       const CornerUvs& uvs = vertexUvsOnly());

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
    int squares = 8;   // checker squares across the unit uv square, at least 1
    std::string name;  // the mesh's name in the title
    PictureFormat format = PictureFormat::png;
};

// The 3D mesh on a size x size picture, orthographic as view says, below the
// title that drawLayout writes; every triangle textured with a checkerboard
// in uv space, shaded by its normal and drawn far to near. Throws UsageError
// when up is along the view.
std::string drawChecker(Mesh& mesh, int size, const CheckerView& view,
                        const CornerUvs& uvs = vertexUvsOnly());

}  // namespace diskmap::companion
