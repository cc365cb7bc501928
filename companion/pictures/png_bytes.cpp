/*
 * Draws into memory through Cairo: an image surface is encoded when its bytes are asked for, while
 * SVG and PDF surfaces stream into a string that the Canvas owns. Both ways end in the same write
 * callback. Cairo reports failures as a status, which is turned into a ToolError here.
 */
#include "companion/pictures/png_bytes.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <utility>

#include "companion/support/tool_error.h"

namespace diskmap::companion {
namespace {

// The closure is the std::string given to Cairo with this callback; output arrives in pieces and
// is appended in order.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// For SVG and PDF, bytes must outlive the surface, which can write to it until it is finished. PNG
// ignores it.
cairo_surface_t* createSurface(int width, int height, PictureFormat format, std::string* bytes) {
    switch (format) {
        case PictureFormat::svg:
            return cairo_svg_surface_create_for_stream(appendBytes, bytes, width, height);
        case PictureFormat::pdf:
            return cairo_pdf_surface_create_for_stream(appendBytes, bytes, width, height);
        case PictureFormat::png:
            break;
    }
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

}  // namespace

std::string encodePng(cairo_surface_t* surface) {
    std::string bytes;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    if (status != CAIRO_STATUS_SUCCESS)
        throw ToolError(std::string("cannot encode the picture: ") + cairo_status_to_string(status));
    return bytes;
}

// The initialisers depend on the declaration order of the members: the string exists before the
// surface that writes to it, and the surface before its context.
Canvas::Canvas(int width, int height, PictureFormat format)
    : format_(format),
      vectorBytes_(std::make_unique<std::string>()),
      surface_(createSurface(width, height, format, vectorBytes_.get())),
      cr_(cairo_create(surface_)) {
    if (format == PictureFormat::svg) cairo_svg_surface_restrict_to_version(surface_, CAIRO_SVG_VERSION_1_1);
    // No creation date, so that the same picture gives the same bytes.
    if (format == PictureFormat::pdf)
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, "");
    // A context made on a failed surface carries that surface's error, so one test covers both.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        const std::string reason = cairo_status_to_string(cairo_status(cr_));
        // The destructor does not run when a constructor throws, so both are released by hand.
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        throw ToolError("cannot create a " + std::to_string(width) + "x" + std::to_string(height) +
                        " picture: " + reason);
    }
}

Canvas::~Canvas() {
    // Releasing a vector surface may still write to vectorBytes_, which is destroyed only after
    // this body.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

std::string Canvas::bytes() {
    if (format_ == PictureFormat::png) {
        cairo_surface_flush(surface_);
        return encodePng(surface_);
    }
    // Finishing writes the rest of the document, so the status is read only afterwards.
    cairo_surface_finish(surface_);
    if (const cairo_status_t status = cairo_surface_status(surface_); status != CAIRO_STATUS_SUCCESS)
        throw ToolError(std::string("cannot encode the picture: ") + cairo_status_to_string(status));
    // The string is moved out, so a vector picture can be fetched only once.
    return std::move(*vectorBytes_);
}

}  // namespace diskmap::companion
