// PNG encoding of a Cairo image surface into memory, so that the caller
// decides where and how the bytes are written.
#pragma once

#include <string>

#include <cairo.h>

namespace diskmap::companion {

// The PNG file of surface. Throws ToolError when Cairo cannot encode it.
std::string encodePng(cairo_surface_t* surface);

// Owns a Cairo image surface and its drawing context for one picture.
class Canvas {
public:
    Canvas(int width, int height);  // ARGB32, cleared to transparent
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    std::string png() const;  // flushes and encodes the surface

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

}  // namespace diskmap::companion
