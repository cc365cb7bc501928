/*
 * Draws a checkerboard over the unit uv square, as a repeating cairo pattern or as the bytes of a
 * whole image.
 */
#include "companion/pictures/checker_texture.h"

#include "companion/pictures/png_bytes.h"

namespace diskmap::companion {

// The caller owns the returned pattern and must destroy it.
cairo_pattern_t* createCheckerPattern(int squares, const CheckerColours& colours) {
    // One 2 x 2 tile, repeated and scaled so that one pixel is one cell.
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2);
    cairo_t* cr = cairo_create(tile);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, colours.light[0], colours.light[1], colours.light[2]);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, colours.dark[0], colours.dark[1], colours.dark[2]);
    // The two cells on one diagonal turn dark; the others keep the light paint.
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_rectangle(cr, 1, 1, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);

    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    // The pattern holds its own reference, so the tile lives on.
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // A pattern matrix maps user space to the pattern: with 8 squares, u = 0.125 lands on tile x =
    // 1.
    cairo_matrix_init_scale(&m, squares, squares);
    cairo_pattern_set_matrix(pattern, &m);
    return pattern;
}

std::string checkerTexturePng(int pixels, int squares) {
    Canvas canvas(pixels, pixels);
    cairo_t* cr = canvas.cr();
    // Image row 0 is v = 1: user space is uv with v flipped.
    cairo_scale(cr, pixels, -pixels);
    // Together these send v to row (1 - v) * pixels.
    cairo_translate(cr, 0, -1);
    cairo_pattern_t* pattern = createCheckerPattern(squares);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    return canvas.bytes();
}

}  // namespace diskmap::companion
