// Encoding a Cairo picture into memory, as PNG, SVG or PDF, so that the
// caller decides where and how the bytes are written.
#pragma once

#include <memory>
#include <string>

#include <cairo.h>

namespace diskmap::companion {

// The formats a picture is written in: a raster PNG, or the vector SVG and
// PDF, whose units are points of the same count as the PNG's pixels. A PDF
// carries no creation date: the same picture gives the same bytes.
enum class PictureFormat { png, svg, pdf };

// The PNG file of surface. Throws ToolError when Cairo cannot encode it.
std::string encodePng(cairo_surface_t* surface);

// Owns a Cairo surface of the format and its drawing context for one picture.
class Canvas {
public:
    // PNG: ARGB32, cleared to transparent. Throws ToolError when Cairo cannot
    // make the surface.
    Canvas(int width, int height, PictureFormat format = PictureFormat::png);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    // Flushes and encodes the picture (a vector surface is finished: nothing
    // more may be drawn). Throws ToolError when Cairo fails.
    std::string bytes();

private:
    PictureFormat format_;
    std::unique_ptr<std::string> vectorBytes_;  // what an SVG or PDF surface has written so far
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

}  // namespace diskmap::companion
