/*
 * Collects the PNG that Cairo produces in a string, and ties a surface and its context to the
 * lifetime of one object. Canvas::png passes its surface to encodePng, whose callback appends the
 * file piece by piece; a Cairo failure leaves as ToolError.
 */
#include "companion/pictures/png_bytes.h"

#include "companion/support/tool_error.h"

namespace diskmap::companion {
namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string encodePng(cairo_surface_t* surface) {
    std::string bytes;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    if (status != CAIRO_STATUS_SUCCESS)
        throw ToolError(std::string("cannot encode the picture: ") + cairo_status_to_string(status));
    return bytes;
}

Canvas::Canvas(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {
    // cairo_create on a failed surface gives a context in an error state, so this one status
    // covers both calls. The destructor does not run when a constructor throws, hence the release
    // by hand.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        const std::string reason = cairo_status_to_string(cairo_status(cr_));
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        throw ToolError("cannot create a " + std::to_string(width) + "x" + std::to_string(height) +
                        " picture: " + reason);
    }
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

std::string Canvas::png() const {
    cairo_surface_flush(surface_);
    return encodePng(surface_);
}

}  // namespace diskmap::companion
