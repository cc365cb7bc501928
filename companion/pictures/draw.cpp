/*
 * Renders a mapped triangle mesh in two ways: flat, with the faces laid out at their uvs and
 * coloured by distortion, or in 3D with a checkerboard pulled through the uv map. Both paths work
 * out pixel positions first, then paint opaque layers on a Canvas in order, so what is drawn later
 * hides what is below it, and read the bytes out last. For the layout, the longest boundary loop
 * fixes the map's orientation, faces against it are set aside as flipped, and the others are
 * sorted into colour bins by their place on the legend's log scale. Margin and title sizes are
 * fractions of the picture's size, shared by both.
 */
#include "companion/pictures/draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#include <Eigen/Dense>

#include "companion/pictures/checker_texture.h"
#include "companion/pictures/colour_scale.h"
#include "companion/pictures/png_bytes.h"
#include "companion/support/tool_error.h"
#include "mesh/face_ring.h"
#include "mesh/navigation.h"
#include "mesh/vector_ops.h"
#include "param/quality/face_measures.h"
#include "param/quality/flipped_faces.h"

namespace diskmap::companion {
namespace {

// Pixel coordinates for most uses; in drawChecker also a vertex's place in the view plane, before
// scaling and with y upwards.
struct Point2 {
    double x, y;
};

void trianglePath(cairo_t* cr, const Point2& a, const Point2& b, const Point2& c) {
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_line_to(cr, c.x, c.y);
    cairo_close_path(cr);
}

// Bin b holds the positions from b/64 up to (b+1)/64 and is painted with the colour at its middle:
// position 0.5 falls in bin 32, painted as 32.5/64, about 0.508.
constexpr int kColourBins = 64;

// A colouring of the layout: the position of a face's value on the legend
// in [0, 1] (NaN for a degenerate face), the colour there and the legend's
// words.
struct Colouring {
    LayoutColour kind;
    // Filled in only for the area colouring; the other kinds leave it at its defaults and must not
    // read it.
    AreaTotals totals;
    ColourRange range;
    // Held by reference, so the CornerUvs must outlive the Colouring.
    const CornerUvs& uvs;

    // The value v of the face from range.low to range.high at
    // log(v / low) / log(high / low).
    double position(const Face* f) const {
        // The area measure is already a logarithm, the angle measure is not, so only the latter
        // goes through std::log.
        const double logValue = kind == LayoutColour::angle  ? std::log(angleDistortion(f, uvs))
                                : kind == LayoutColour::area ? logAreaRatio(f, totals, uvs)
                                                             : std::nan("");
        if (kind == LayoutColour::none) return 0.5;
        // With a range of 0.25 to 4, an area ratio of 1 has logarithm 0 and lands at 1.386 / 2.773
        // = 0.5, the white middle. The result is not clamped: values below 0 or above 1 tell
        // drawLayout that a face lies beyond the scale. Equal ends would divide by zero.
        return (logValue - std::log(range.low)) / (std::log(range.high) - std::log(range.low));
    }
    Rgb colour(double t) const {
        // Tested before the kind, so that a degenerate face gets the darker grey of scaleColour
        // even when all other faces are light grey.
        if (std::isnan(t)) return scaleColour(t);
        // Stretches [0, 1] to the [-1, 1] of the diverging scale, so 0.5 becomes 0, which is
        // white.
        if (kind == LayoutColour::area) return divergingColour(2.0 * t - 1.0);
        if (kind == LayoutColour::none) return {0.85, 0.85, 0.85};
        return scaleColour(t);
    }
};

// A value of the legend in three significant digits.
std::string legendNumber(double value) {
    std::array<char, 32> text{};
    // Three digits turn 1.0149 into 1.01 and 1234 into 1.23e+03, well within the 32 characters.
    std::snprintf(text.data(), text.size(), "%.3g", value);
    return text.data();
}

// The legend in the column [x, x + width) of the picture, its text
// fontSize high (none when that is too small to read); below and above
// tell whether faces lie beyond the ends of the scale.
void drawLegend(cairo_t* cr, const Colouring& colouring, double x, double top, double width, double height,
                double fontSize, bool below, bool above) {
    // drawLayout passes a font size of size / 56, so the words appear from 280 pixels on; the bar
    // and the red swatch are drawn at any size.
    const bool text = fontSize >= 5.0;
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontSize);
    cairo_set_line_width(cr, 1.0);
    if (colouring.kind != LayoutColour::none) {
        const int steps = 128;
        for (int i = 0; i < steps; ++i) {
            const Rgb c = colouring.colour((i + 0.5) / steps);
            cairo_set_source_rgb(cr, c.r, c.g, c.b);
            // Cairo's y grows downwards, so step 0, the low end of the scale, is placed at the
            // bottom of the bar.
            const double y0 = top + height * (1.0 - static_cast<double>(i + 1) / steps);
            // The extra half pixel reaches into the strip already painted below, so no light line
            // shows where two strips meet.
            cairo_rectangle(cr, x, y0, width, height / steps + 0.5);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, x, top, width, height);
        cairo_stroke(cr);
        const bool angle = colouring.kind == LayoutColour::angle;
        const ColourRange& range = colouring.range;
        // On a log scale the middle is the geometric mean of the ends: 0.25 and 4 give 1, not
        // 2.125.
        const std::array<std::pair<double, std::string>, 3> labels = {{
            {0.0, legendNumber(range.low) + (below ? "-" : "")},
            {0.5, legendNumber(std::sqrt(range.low * range.high))},
            {1.0, legendNumber(range.high) + (above ? "+" : "")},
        }};
        if (text) {
            for (const auto& [t, label] : labels) {
                const double y = top + height * (1.0 - t);
                // cairo_show_text starts at the baseline; lowering it by about a third of the font
                // size centres the digits on their tick.
                cairo_move_to(cr, x + width + 3, y + fontSize * 0.35);
                cairo_show_text(cr, label.c_str());
            }
            cairo_move_to(cr, x, top - fontSize * 1.8);
            cairo_show_text(cr, angle ? "angle" : "area");
            cairo_move_to(cr, x, top - fontSize * 0.6);
            cairo_show_text(cr, angle ? "distortion" : "ratio");
        }
    }
    // The swatch explains the red faces, so it is drawn for every kind, including the one without
    // a scale.
    const double swatch = std::max(2.0, fontSize);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, x, top + height + swatch * 0.6, width, swatch);
    cairo_fill(cr);
    if (text) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, x + width + 3, top + height + swatch * 1.45);
        cairo_show_text(cr, "flipped");
    }
}

double layoutMargin(int size) { return std::max(0.5, size / 40.0); }
double titleBand(int size) { return size / 25.0; }

// The title "NAME: V vertices, F faces, K flipped" in the band at the top
// of the picture, made smaller to fit its width, left out when too small to
// read.
void drawTitle(cairo_t* cr, int size, const Mesh& mesh, const std::string& name, std::size_t flipped) {
    const std::string title = (name.empty() ? "" : name + ": ") + std::to_string(mesh.vertices.size()) +
                              " vertices, " + std::to_string(mesh.faces.size()) + " faces, " +
                              std::to_string(flipped) + " flipped";
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    double fontSize = titleBand(size) * 0.6;
    cairo_set_font_size(cr, fontSize);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, title.c_str(), &extents);
    const double room = size - 2 * layoutMargin(size);
    // The text's width grows about in proportion to its font size, so one measurement is enough:
    // 1000 wide with 760 of room takes a font of 19.2 down to about 14.6. The size test comes
    // after this, so a long name can also drop the title.
    if (extents.x_advance > room) fontSize *= room / extents.x_advance;
    if (fontSize < 5.0) return;
    cairo_set_font_size(cr, fontSize);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, layoutMargin(size), layoutMargin(size) + titleBand(size) * 0.6);
    cairo_show_text(cr, title.c_str());
}

double legendWidth(int size) { return size / 8.0; }

}  // namespace

// Collects the finite distortions of the unflipped faces and picks one by rank, so that a few
// extreme faces cannot stretch the scale and wash out the others.
ColourRange angleRangeOf(Mesh& mesh, const CornerUvs& uvs) {
    const std::vector<std::vector<const Halfedge*>> loops = boundaryLoopsLongestFirst(mesh);
    const int orientation =
        mapOrientation(mesh, loops.empty() ? std::vector<const Halfedge*>{} : loops[0], uvs);
    std::vector<double> distortions;
    distortions.reserve(mesh.faces.size());
    for (const Face* f : mesh.faces) {
        const double d = angleDistortion(f, uvs);
        if (!isFlipped(f, orientation, uvs) && std::isfinite(d)) distortions.push_back(d);
    }
    // The high end stays above the low one even for a map without distortion, because
    // Colouring::position divides by the difference of their logarithms.
    ColourRange range{1.0, 1.01};
    if (distortions.empty()) return range;
    // The rank is rounded down: 200 distortions give 0.98 * 199 = 195.02, so index 195. The list
    // must not be empty here, as size() - 1 is unsigned and would wrap round.
    const auto at = distortions.begin() + static_cast<std::ptrdiff_t>(0.98 * (distortions.size() - 1));
    // Only the element at this rank has to be in its sorted place, which takes linear time on
    // average instead of a full sort.
    std::nth_element(distortions.begin(), at, distortions.end());
    range.high = std::max(range.high, *at);
    return range;
}

LayoutFrame layoutFrame(const Mesh& mesh, int size, const CornerUvs& uvs) {
    const double margin = layoutMargin(size);
    // For a size of 800 the legend takes 100, each margin 20 and the title 32, which leaves 660 x
    // 728 pixels for the map.
    const double plotW = size - legendWidth(size) - 2 * margin, plotH = size - 2 * margin - titleBand(size);
    double umin = std::numeric_limits<double>::infinity(), vmin = umin, umax = -umin, vmax = -umin;
    const auto extend = [&](const Vector2& uv) {
        umin = std::min(umin, uv.u), umax = std::max(umax, uv.u);
        vmin = std::min(vmin, uv.v), vmax = std::max(vmax, uv.v);
    };
    for (const Vertex* v : mesh.vertices) extend(v->uv);
    // Corners with a uv of their own may lie outside the box of the vertex uvs, and without them
    // part of the map could be drawn off the frame.
    for (const auto& [corner, uv] : uvs.own()) extend(uv);
    // A side without extent counts as 1, so that the scale below never divides by zero.
    const double w = umax - umin > 0 ? umax - umin : 1.0, h = vmax - vmin > 0 ? vmax - vmin : 1.0;
    LayoutFrame frame;
    // One scale for both directions keeps the angles of the map true in the picture; the slack in
    // the looser direction is split evenly by left and top.
    frame.scale = std::min(plotW / w, plotH / h);
    frame.left = margin + (plotW - w * frame.scale) / 2;
    frame.top = margin + titleBand(size) + (plotH - h * frame.scale) / 2;
    frame.umin = umin;
    frame.vmax = vmax;
    return frame;
}

std::string drawLayout(Mesh& mesh, int size, const LayoutOptions& options, const CornerUvs& uvs) {
    const LayoutColour colour = options.colour;
    const std::vector<std::vector<const Halfedge*>> loops = boundaryLoopsLongestFirst(mesh);
    const int orientation =
        mapOrientation(mesh, loops.empty() ? std::vector<const Halfedge*>{} : loops[0], uvs);
    // A given range wins, which lets several pictures share one scale. For LayoutColour::none the
    // fallback has no effect, since neither the colours nor the legend read it.
    const ColourRange range = options.range                   ? *options.range
                              : colour == LayoutColour::angle ? angleRangeOf(mesh, uvs)
                                                              : ColourRange{0.25, 4.0};
    const Colouring colouring{colour, colour == LayoutColour::area ? areaTotals(mesh, uvs) : AreaTotals{},
                              range, uvs};

    Canvas canvas(size, size, options.format);
    cairo_t* cr = canvas.cr();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    const LayoutFrame frame = layoutFrame(mesh, size, uvs);
    const double legend = legendWidth(size);
    // A corner's place: the uv of h's face at h's target.
    auto toPixel = [&frame, &uvs](const Halfedge* h) {
        const Vector2& uv = uvs.at(h);
        return Point2{frame.x(uv), frame.y(uv)};
    };
    auto facePath = [&](const Face* f) {
        const auto k = triangleHalfedges(f);
        trianglePath(cr, toPixel(k[0]), toPixel(k[1]), toPixel(k[2]));
    };
    // The side of an edge in h's face, from its source to its target.
    auto sidePath = [&](const Halfedge* h) {
        // A halfedge's uv belongs to its target, so the source of h is the target of h->prev,
        // taken in the same face.
        const Point2 a = toPixel(h->prev), b = toPixel(h);
        cairo_move_to(cr, a.x, a.y);
        cairo_line_to(cr, b.x, b.y);
    };

    // One fill per colour bin keeps a million faces fast; the last bin is grey.
    std::vector<std::vector<const Face*>> bins(kColourBins + 1);
    std::vector<const Face*> flipped;
    bool below = false, above = false;
    for (const Face* f : mesh.faces) {
        // Flipped faces skip the bins, so they never set the below and above marks of the legend
        // either.
        if (isFlipped(f, orientation, uvs)) {
            flipped.push_back(f);
            continue;
        }
        // The angle distortion serves as the test for degenerate faces in every colouring;
        // position alone would not find them for LayoutColour::none, where it is 0.5 for any face.
        const double position = std::isnan(angleDistortion(f, uvs)) ? std::nan("") : colouring.position(f);
        if (std::isnan(position)) {
            bins[kColourBins].push_back(f);
            continue;
        }
        below = below || position < 0.0;
        above = above || position > 1.0;
        const double t = std::clamp(position, 0.0, 1.0);
        // A position of exactly 1 would give index 64, the grey bin, so it is held to 63.
        bins[std::min(kColourBins - 1, static_cast<int>(t * kColourBins))].push_back(f);
    }
    // Without antialiasing, neighbouring triangles in different bins meet with no blended line of
    // background between them.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // All faces of a bin form one path. These faces are turned the same way, so where the map
    // overlaps itself the winding number adds up and stays filled; the even-odd rule would leave
    // holes.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    for (int b = 0; b <= kColourBins; ++b) {
        if (bins[b].empty()) continue;
        const Rgb c = colouring.colour(b == kColourBins ? std::nan("") : (b + 0.5) / kColourBins);
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        for (const Face* f : bins[b]) facePath(f);
        cairo_fill(cr);
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    if (mesh.faces.size() <= 20000) {
        // One side of each edge is enough here: the sides differ only on a seam, and both sides of
        // a seam are drawn below.
        for (const Edge* e : mesh.edges) sidePath(e->halfedges[0]);
        if (colour == LayoutColour::none)
            cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        else
            cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
    }

    // Boundary and seams are gathered into one path and stroked together in black, on top of the
    // thin inner edges.
    for (const std::vector<const Halfedge*>& loop : loops)
        for (const Halfedge* he : loop) sidePath(he);
    if (!uvs.empty())
        for (const Edge* e : mesh.edges)
            if (isSeam(e, uvs)) {
                sidePath(e->halfedges[0]);
                sidePath(e->halfedges[1]);
            }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, std::max(1.0, size / 400.0));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);

    // Flipped faces last, filled and outlined with round ends: a face
    // smaller than a pixel still covers the pixels around it.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 0, 0);
    for (const Face* f : flipped) facePath(f);
    cairo_fill(cr);
    for (const Face* f : flipped) {
        const auto k = triangleHalfedges(f);
        const Point2 a = toPixel(k[0]);
        cairo_move_to(cr, a.x, a.y);
        // The outline runs back to its first corner with a plain line instead of being closed, so
        // the round caps apply there.
        for (const Halfedge* h : {k[1], k[2], k[0]}) {
            const Point2 p = toPixel(h);
            cairo_line_to(cr, p.x, p.y);
        }
    }
    cairo_set_line_width(cr, std::max(2.0, size / 300.0));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);

    // For a size of 800 the bar starts at x = 710 and y = 160, is 20 wide and 440 high, and has a
    // font of about 14.3.
    drawLegend(cr, colouring, size - legend + legend * 0.1, size * 0.2, legend * 0.2, size * 0.55,
               legend / 7.0, below, above);
    drawTitle(cr, size, mesh, options.name, flipped.size());
    return canvas.bytes();
}

// 2400 faces give n = 10: about 78.5 squares lie on the disk, with some 30.6 faces each. Very
// small meshes, even an empty one, get 4.
int defaultCheckerSquares(std::size_t faces) {
    // A disk covers pi/4 of the unit square: n^2 * pi/4 squares hold about
    // 30 faces each when n^2 is faces / 24.
    const double n = std::round(std::sqrt(static_cast<double>(faces) / 24.0));
    return static_cast<int>(std::clamp(n, 4.0, 64.0));
}

namespace {

// Takes the eigenvector of the smallest eigenvalue of the vertices' scatter matrix: a nearly flat
// mesh is seen face on. Vertices count equally, whatever the area around them.
Vector3 leastSpreadAxis(const Mesh& mesh) {
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const Vertex* v : mesh.vertices) mean += Eigen::Vector3d(v->point.x, v->point.y, v->point.z);
    // The lower limit of 1 avoids 0 / 0 for a mesh without vertices.
    mean /= static_cast<double>(std::max<std::size_t>(1, mesh.vertices.size()));
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
    for (const Vertex* v : mesh.vertices) {
        const Eigen::Vector3d d = Eigen::Vector3d(v->point.x, v->point.y, v->point.z) - mean;
        // The sum is not divided by the number of vertices, as a common factor leaves the
        // eigenvectors unchanged.
        covariance += d * d.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(covariance);
    // Eigen sorts the eigenvalues in increasing order, so column 0 belongs to the smallest.
    Eigen::Vector3d axis = solver.eigenvectors().col(0);
    // A fixed sign: the largest component points the positive way.
    Eigen::Index largest = 0;
    axis.cwiseAbs().maxCoeff(&largest);
    if (axis(largest) < 0) axis = -axis;
    return {axis(0), axis(1), axis(2)};
}

// A zero vector is returned as it is instead of being divided by zero.
Vector3 normalised(const Vector3& a) {
    const double n = a.norm();
    return n > 0 ? Vector3{a.x / n, a.y / n, a.z / n} : a;
}

}  // namespace

// Projects the vertices along d, sorts the faces from far to near and paints each one twice: first
// with the checker, then with a translucent black that shades it.
std::string drawChecker(Mesh& mesh, int size, const CheckerView& view, const CornerUvs& uvs) {
    const Vector3 d = normalised(view.view ? *view.view : leastSpreadAxis(mesh));
    // For a unit d, |d.y| is the cosine of its angle to the Y axis, and cos 25 degrees is about
    // 0.906: a view with d.y = 0.95 is some 18 degrees off the axis and takes -Z as up.
    const Vector3 upHint = view.up                                                      ? normalised(*view.up)
                           : std::fabs(d.y) < std::cos(25.0 * std::numbers::pi / 180.0) ? Vector3{0, 1, 0}
                                                                                        : Vector3{0, 0, -1};
    // Near parallel vectors, within about 2.6 degrees, give a cross product too short to fix a
    // direction. The default hints keep well clear of this limit, so only a given up can reach it.
    if (std::fabs(dot(upHint, d)) > 0.999)
        throw UsageError("--up is along the view direction; give an up direction across it");
    const Vector3 right = normalised(cross(upHint, d));
    // d and right are perpendicular unit vectors, so their cross product has length 1 already.
    const Vector3 up = cross(d, right);

    std::unordered_map<const Vertex*, Point2> projected;
    projected.reserve(mesh.vertices.size());
    double xmin = std::numeric_limits<double>::infinity(), ymin = xmin, xmax = -xmin, ymax = -xmin;
    for (const Vertex* v : mesh.vertices) {
        const Point2 p{dot(v->point, right), dot(v->point, up)};
        projected.emplace(v, p);
        xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    }
    const double margin = std::max(2.0, size / 40.0), band = titleBand(size);
    const double w = xmax - xmin > 0 ? xmax - xmin : 1.0, h = ymax - ymin > 0 ? ymax - ymin : 1.0;
    const double scale = std::min((size - 2 * margin) / w, (size - 2 * margin - band) / h);
    const double left = (size - w * scale) / 2, top = band + (size - band - h * scale) / 2;
    auto toPixel = [&](const Vertex* v) {
        const Point2& p = projected.at(v);
        // Measuring down from ymax turns the view's upward y into Cairo's downward one.
        return Point2{left + (p.x - xmin) * scale, top + (ymax - p.y) * scale};
    };

    struct Drawn {
        double depth;
        const Face* face;
    };
    std::vector<Drawn> order;
    order.reserve(mesh.faces.size());
    for (const Face* f : mesh.faces) {
        const auto k = triangleCorners(f);
        // The sum over three corners is three times the depth of the centroid; the factor is the
        // same for each face and does not change the order. d points towards the viewer, so a
        // larger value is nearer.
        order.push_back({dot(k[0]->point, d) + dot(k[1]->point, d) + dot(k[2]->point, d), f});
    }
    // A stable sort keeps faces of equal depth in mesh order, so the picture does not depend on
    // how the sort treats ties.
    std::stable_sort(order.begin(), order.end(),
                     [](const Drawn& a, const Drawn& b) { return a.depth < b.depth; });

    Canvas canvas(size, size, view.format);
    cairo_t* cr = canvas.cr();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const int squares = std::max(1, view.squares);
    // One pattern serves all triangles: its matrix is replaced before each fill, so it must be set
    // anew together with the source for every textured face.
    cairo_pattern_t* checker = createCheckerPattern(squares);
    for (const Drawn& item : order) {
        const auto k = triangleCorners(item.face);
        const auto corners = triangleHalfedges(item.face);
        const Point2 s0 = toPixel(k[0]), s1 = toPixel(k[1]), s2 = toPixel(k[2]);
        const double a = s1.x - s0.x, b = s2.x - s0.x, c = s1.y - s0.y, e = s2.y - s0.y;
        const double det = a * e - b * c;
        // The negated comparison also skips a determinant that is NaN.
        if (!(std::fabs(det) > 1e-12)) continue;  // seen edge-on
        trianglePath(cr, s0, s1, s2);
        // Affine map from pixels to uv: [du1 du2; dv1 dv2] times the inverse of [a b; c e].
        const Vector2 &q0 = uvs.at(corners[0]), &q1 = uvs.at(corners[1]), &q2 = uvs.at(corners[2]);
        const double du1 = q1.u - q0.u, du2 = q2.u - q0.u, dv1 = q1.v - q0.v, dv2 = q2.v - q0.v;
        // With pixel corners (0, 0), (100, 0), (0, 50) and uvs (0, 0), (0.5, 0), (0, 0.5), det is
        // 5000, m00 is 0.005 and m11 is 0.01: at 8 squares a cell is 25 pixels wide and 12.5 high.
        const double m00 = (du1 * e - du2 * c) / det, m01 = (du2 * a - du1 * b) / det;
        const double m10 = (dv1 * e - dv2 * c) / det, m11 = (dv2 * a - dv1 * b) / det;
        const double uvDet = m00 * m11 - m01 * m10;
        // Cairo holds a pattern's matrix in 16.16 fixed point. The pattern
        // repeats every two squares, so the offset is taken modulo 2; a
        // triangle whose pixel spans more squares than fixed point holds
        // (seen nearly edge-on, or squeezed in uv) shows no checker anyway.
        const double steepest =
            squares * std::max({std::fabs(m00), std::fabs(m01), std::fabs(m10), std::fabs(m11)});
        // Cairo needs an invertible pattern matrix, so a triangle that collapses in uv is filled
        // with plain grey instead.
        if (std::fabs(uvDet) > 1e-18 && std::isfinite(uvDet) && steepest < 1024) {
            cairo_matrix_t m;
            // cairo_matrix_init takes the matrix by columns, hence m10 before m01. The offset
            // makes pixel s0 land on q0, up to whole repeats of the pattern.
            cairo_matrix_init(&m, squares * m00, squares * m10, squares * m01, squares * m11,
                              std::fmod(squares * (q0.u - m00 * s0.x - m01 * s0.y), 2.0),
                              std::fmod(squares * (q0.v - m10 * s0.x - m11 * s0.y), 2.0));
            cairo_pattern_set_matrix(checker, &m);
            cairo_set_source(cr, checker);
        } else {
            cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        }
        // Keeps the triangle's path for the shading fill below.
        cairo_fill_preserve(cr);
        const Vector3 n = normalised(cross(k[1]->point - k[0]->point, k[2]->point - k[0]->point));
        // The absolute value lights both sides of a face alike. A face tilted 60 degrees from the
        // view gets 0.3 + 0.7 * 0.5 = 0.65, so black is laid over it at 0.35.
        const double light = 0.3 + 0.7 * std::fabs(dot(n, d));
        cairo_set_source_rgba(cr, 0, 0, 0, 1.0 - light);
        cairo_fill(cr);
    }
    cairo_pattern_destroy(checker);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    drawTitle(cr, size, mesh, view.name, countFlippedFaces(mesh, uvs));
    return canvas.bytes();
}

}  // namespace diskmap::companion
