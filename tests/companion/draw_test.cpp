/*
 * Runs the draw command on small fixture meshes and checks its exit status, its messages and
 * single pixels of the pictures. Most tests write a mesh into a fresh temporary folder, run the
 * tool and read the picture back. To find where a face landed, a test loads the same mesh file
 * into its own process, asks layoutFrame for the frame at the size given to the tool, and maps a
 * uv centroid through it to a pixel. Other tests compare whole files byte for byte, count coloured
 * pixels, or call the drawing functions directly.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "companion/formats/mapped_mesh.h"
#include "companion/pictures/draw.h"
#include "companion_test_support.h"
#include "mesh/face_ring.h"

namespace diskmap::companion::test {
namespace {

// The centroid of a face's uv.
Vector2 uvCentroid(const Mesh& mesh, int faceId) {
    Vector2 centroid;
    // Dividing by 3 holds for triangles only, which is what the fixtures here consist of. The
    // centroid of a triangle with area lies strictly inside it, so a pixel taken there shows the
    // fill of the face rather than its outline, provided the face is large enough in the picture.
    for (const Vertex* c : triangleCorners(mesh.faceById.at(faceId))) {
        centroid.u += c->uv.u / 3;
        centroid.v += c->uv.v / 3;
    }
    return centroid;
}

TEST(Draw, LayoutHasTheSizeAskedForAndPaintsTheFlippedFaceRed) {
    TempDir dir;
    writeFile(pathIn(dir, "ear.m"), mappedMeshText(hexagonWithFlippedEar()));
    const RunResult r =
        runTool(dir, "draw --size 300 '" + pathIn(dir, "ear.m") + "' '" + pathIn(dir, "ear.png") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    const std::vector<unsigned> pixels = readPng(pathIn(dir, "ear.png"), w, h);
    ASSERT_EQ(w, 300);
    ASSERT_EQ(h, 300);

    // The frame is computed here from the same file and the same size 300 as the run above. With
    // another size or mesh the centroid would land on a different pixel than the one the tool
    // painted.
    Mesh mesh;
    CornerUvs corners;
    readMappedMesh(mesh, corners, pathIn(dir, "ear.m"));
    const LayoutFrame frame = layoutFrame(mesh, 300);
    const Vector2 centroid = uvCentroid(mesh, 7);
    const int x = static_cast<int>(frame.x(centroid)), y = static_cast<int>(frame.y(centroid));
    // All nine pixels around the centroid have to be pure opaque red, so a single stray red pixel
    // is not enough.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            EXPECT_EQ(pixels[(y + dy) * w + (x + dx)], 0xFFFF0000u) << x + dx << "," << y + dy;
    // Face 4, across the fan and not flipped, is not red.
    const Vector2 other{0.25, 0.5 - 0.5 * std::sqrt(0.75) / 3};
    // The point is the centroid in uv of the centre, (-1, 0) and (-1/2, -sqrt(3)/2): their mean is
    // (-0.5, -0.289), which 0.5 + 0.5 * p takes to (0.25, 0.356).
    EXPECT_NE(pixels[static_cast<int>(frame.y(other)) * w + static_cast<int>(frame.x(other))], 0xFFFF0000u);
}

TEST(Draw, EveryModeGivesTheSameBytesTwiceAtTheSizeAskedFor) {
    TempDir dir;
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(similarityDisk(6)));
    for (const char* mode : {"--mode layout --size 200", "--mode checker --size 160",
                             "--mode checker --size 160 --view 1,0.5,2"}) {
        SCOPED_TRACE(mode);
        for (const char* out : {"a.png", "b.png"}) {
            const RunResult r = runTool(dir, std::string("draw ") + mode + " '" + pathIn(dir, "disk.m") +
                                                 "' '" + pathIn(dir, out) + "'");
            ASSERT_EQ(r.status, 0) << r.err;
        }
        const std::string a = readFile(pathIn(dir, "a.png"));
        // Two empty files would compare equal below, so emptiness is ruled out first.
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, readFile(pathIn(dir, "b.png")));
        int w = 0, h = 0;
        const std::vector<unsigned> pixels = readPng(pathIn(dir, "a.png"), w, h);
        // The expected size is read off the mode string: only the layout case contains 200. A new
        // case with another size has to be added to this choice, and the sample point below
        // depends on it as well.
        const int size = std::string(mode).find("200") != std::string::npos ? 200 : 160;
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
        // Something is drawn at the centre of the picture.
        EXPECT_NE(pixels[(h / 2) * w + w / 2 - (size == 200 ? 20 : 0)], 0xFFFFFFFFu);
    }
}

TEST(Draw, CheckerShowsBothColoursOfTheBoard) {
    TempDir dir;
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(similarityDisk(6)));
    const RunResult r = runTool(
        dir, "draw --mode checker --size 128 '" + pathIn(dir, "disk.m") + "' '" + pathIn(dir, "c.png") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    const std::vector<unsigned> pixels = readPng(pathIn(dir, "c.png"), w, h);
    // A flat disk seen face-on is lit fully: light and dark squares appear as they are.
    std::size_t light = 0, dark = 0;
    // Pure white is the background and is skipped, so the light squares must be drawn in something
    // slightly off white to be counted. At 128 x 128 each of the two shades needs more than 1638
    // pixels.
    for (unsigned p : pixels) {
        const unsigned red = (p >> 16) & 0xFF;
        if (p == 0xFFFFFFFFu) continue;
        (red > 200 ? light : dark)++;
    }
    EXPECT_GT(light, pixels.size() / 10);
    EXPECT_GT(dark, pixels.size() / 10);
}

TEST(Draw, CheckerDrawsTrianglesWhoseUvAreFarOrSqueezed) {
    // One triangle, seen face-on: its uv far from the origin (the pattern's
    // offset at pixel (0, 0) is beyond what fixed point holds, while a pixel
    // spans a fraction of a square), or stretched into a sliver a hundred
    // thousand units long (a pixel spans more squares than fixed point holds).
    struct Case {
        const char* name;
        std::vector<Vector2> uvs;
        int squares;
        bool checkered;
    };
    const std::vector<Case> cases = {
        {"far", {{1e5, 1e5}, {1e5 + 10, 1e5}, {1e5, 1e5 + 10}}, 2, true},
        {"squeezed", {{0, 0}, {1e5, 1e5}, {1e5 + 1e-3, 1e5}}, 400, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MappedSpec triangle;
        triangle.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        triangle.uvs = c.uvs;
        triangle.faces = {{1, 2, 3}};
        writeFile(pathIn(dir, "t.m"), mappedMeshText(triangle));
        const RunResult r =
            runTool(dir, "draw --mode checker --size 200 --checker " + std::to_string(c.squares) + " '" +
                             pathIn(dir, "t.m") + "' '" + pathIn(dir, "c.png") + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        int w = 0, h = 0;
        const std::vector<unsigned> pixels = readPng(pathIn(dir, "c.png"), w, h);
        std::set<unsigned> colours;
        // In a centred picture with y upward, the right angle is at the lower left and the
        // hypotenuse runs along x = y in pixels. The window's corner nearest to it is (99, 120),
        // still below that line, so all 80 x 60 pixels are on the triangle.
        for (int y = 120; y < 180; ++y)
            for (int x = 20; x < 100; ++x) colours.insert(pixels[y * w + x]);
        EXPECT_EQ(colours.count(0xFFFFFFFFu), 0u);  // inside the triangle
        // Far: both colours of the board; squeezed: one flat colour.
        EXPECT_EQ(colours.size(), c.checkered ? 2u : 1u);
    }
}

// A fine disk of 40 rings with an ear on its rim, turned over inside: one
// flipped face far smaller than a pixel at 64 x 64.
MappedSpec diskWithTinyFlippedEar() {
    MappedSpec disk = similarityDisk(40);
    // The centre is vertex 1 and ring k adds 6k vertices, so rings 1 to 39 hold 6 * (39 * 40 / 2)
    // = 4680. Ids up to 4681 are therefore inside and the rim starts at 4682. Ids are 1-based,
    // hence the a - 1 and b - 1 when indexing points.
    const int a = 2 + 3 * 40 * 39, b = a + 1;  // the first two rim vertices
    const Vector3 p = disk.points[a - 1], q = disk.points[b - 1];
    const Vector3 mid{(p.x + q.x) / 2, (p.y + q.y) / 2, 0};
    // The cosine and sine of 30 degrees, the rotation similarityDisk uses. The new uv must go
    // through the same similarity, or it would not land next to the uv of a and b.
    const double c = std::cos(std::acos(-1.0) / 6), s = std::sin(std::acos(-1.0) / 6);
    // The point goes just outside the rim edge, while its uv is taken from a position just inside.
    // That puts the third corner on opposite sides of the edge in space and in the map, which is
    // what flips the face. In uv the ear is about 0.5 * 0.005 = 0.0025 high, or at most 0.16
    // pixels in a picture 64 wide.
    disk.points.push_back({mid.x * 1.005, mid.y * 1.005, 0});
    const Vector3 inside{mid.x * 0.995, mid.y * 0.995, 0};
    disk.uvs.push_back(
        {0.5 + 0.5 * (c * inside.x - s * inside.y), 0.5 + 0.5 * (s * inside.x + c * inside.y)});
    // Going a, ear, b is counter-clockwise in space, because the ear lies outside the rim, and
    // runs the shared edge against the disk's own face. The face is appended last, which the test
    // below relies on to find it.
    disk.faces.push_back({a, static_cast<int>(disk.points.size()), b});
    return disk;
}

TEST(Draw, AFlippedFaceShowsRedAtAnySize) {
    const struct {
        const char* name;
        MappedSpec mesh;
    } cases[] = {{"a large flipped ear", hexagonWithFlippedEar()},
                 {"a flipped ear smaller than a pixel", diskWithTinyFlippedEar()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(pathIn(dir, "in.m"), mappedMeshText(c.mesh));
        const RunResult r =
            runTool(dir, "draw --size 64 '" + pathIn(dir, "in.m") + "' '" + pathIn(dir, "out.png") + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        int w = 0, h = 0;
        const std::vector<unsigned> pixels = readPng(pathIn(dir, "out.png"), w, h);
        ASSERT_EQ(w, 64);
        Mesh mesh;
        CornerUvs corners;
        readMappedMesh(mesh, corners, pathIn(dir, "in.m"));
        const LayoutFrame frame = layoutFrame(mesh, 64);
        // In both meshes the flipped face is the last one, so its id equals the number of faces. A
        // fixture with its flipped face elsewhere would need its id passed in.
        const Vector2 centroid = uvCentroid(mesh, static_cast<int>(mesh.faces.size()));
        const int x = static_cast<int>(frame.x(centroid)), y = static_cast<int>(frame.y(centroid));
        // One red pixel among the nine is enough here, since the small ear covers less than a
        // pixel and its exact position is subject to rounding.
        int red = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) red += pixels[(y + dy) * w + (x + dx)] == 0xFFFF0000u ? 1 : 0;
        EXPECT_GT(red, 0) << "no red pixel around " << x << "," << y;
        // Red nowhere else but the legend's swatch (the right eighth).
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w * 7 / 8; ++px)
                if (pixels[py * w + px] == 0xFFFF0000u) {
                    // The distance is counted in steps along x and y. The hexagon, with 7 faces,
                    // has an ear that spans many pixels and gets 40; the tiny ear may mark only
                    // pixels within 4 steps. At width 64 the scan covers columns 0 to 55, which
                    // leaves the legend out.
                    EXPECT_LE(std::abs(px - x) + std::abs(py - y), c.mesh.faces.size() < 10 ? 40 : 4)
                        << px << "," << py;
                }
    }
}

TEST(Draw, TheMapTakesMoreThanFourFifthsOfTheWidthAtEverySize) {
    Mesh mesh;
    CornerUvs corners;
    TempDir dir;
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(similarityDisk(3)));
    readMappedMesh(mesh, corners, pathIn(dir, "disk.m"));
    for (int size : {16, 64, 300, 1024, 4096}) {
        const LayoutFrame frame = layoutFrame(mesh, size);
        // The scale is in pixels per unit of uv. At size 16 the map must be at least 12.8 pixels
        // wide, so margins and legend have to shrink along with the picture.
        EXPECT_GE(frame.scale * 1.0, 0.8 * size) << size;  // the uv of the disk span 1 across
    }
}

TEST(Draw, LayoutColoursByAngleByAreaOrNot) {
    // A similarity keeps angles and areas: every face is at the bottom of the
    // angle scale (viridis' dark purple), in the middle of the area scale
    // (white, but for the binning) or the plain grey.
    const struct {
        const char* option;
        unsigned red, green, blue;
    } cases[] = {{"", 68, 1, 84},
                 {"--colour angle", 68, 1, 84},
                 {"--colour area", 247, 245, 241},
                 {"--colour none", 217, 217, 217}};
    TempDir dir;
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(similarityDisk(2)));
    Mesh mesh;
    CornerUvs corners;
    readMappedMesh(mesh, corners, pathIn(dir, "disk.m"));
    const LayoutFrame frame = layoutFrame(mesh, 200);
    // Any face would do, since a similarity distorts all of them alike; face 10 exists because a
    // disk of 2 rings has 24 faces.
    const Vector2 centroid = uvCentroid(mesh, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const RunResult r = runTool(dir, std::string("draw --size 200 ") + c.option + " '" +
                                             pathIn(dir, "disk.m") + "' '" + pathIn(dir, "out.png") + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        int w = 0, h = 0;
        const std::vector<unsigned> pixels = readPng(pathIn(dir, "out.png"), w, h);
        const unsigned p =
            pixels[static_cast<int>(frame.y(centroid)) * w + static_cast<int>(frame.x(centroid))];
        EXPECT_NEAR((p >> 16) & 0xFF, c.red, 2.0);
        EXPECT_NEAR((p >> 8) & 0xFF, c.green, 2.0);
        EXPECT_NEAR(p & 0xFF, c.blue, 2.0);
    }
}

// Rows of the picture with something drawn, counted in its top and bottom
// thirds.
std::pair<std::size_t, std::size_t> inkTopAndBottom(const std::vector<unsigned>& pixels, int w, int h) {
    std::size_t top = 0, bottom = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each pixel that is not white counts once, so a wide row weighs more than a narrow
            // one. At height 120 the top is rows 0 to 39 and the bottom rows 80 to 119; the rows
            // between count for neither.
            if (pixels[y * w + x] == 0xFFFFFFFFu) continue;
            if (y < h / 3) ++top;
            if (y >= h - h / 3) ++bottom;
        }
    return {top, bottom};
}

// A trapezoid standing in the plane x = 0: 2 wide at y = 2, 0.5 wide at
// y = 0, as a Y-up exporter writes a figure seen from the side.
MappedSpec standingTrapezoid() {
    MappedSpec meshSpec;
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i) {
            // The half width grows linearly from 0.25 at y = 0 to 1 at y = 2, and i spreads five
            // points evenly from -halfWidth to +halfWidth. With x fixed at 0 the figure has no
            // extent along x, so a view from the side is needed to see it.
            const double y = j * 0.5, halfWidth = 0.25 + 0.75 * y / 2, z = -halfWidth + 2 * halfWidth * i / 4;
            meshSpec.points.push_back({0, y, z});
            meshSpec.uvs.push_back({i / 4.0, j / 4.0});
        }
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            // Each row has 5 points, so a + 5 is the point above a. For i = 1 and j = 2, a is 12
            // and the cell gives the triangles (12, 13, 18) and (12, 18, 17).
            const int a = 1 + i + 5 * j;
            meshSpec.faces.push_back({a, a + 1, a + 6});
            meshSpec.faces.push_back({a, a + 6, a + 5});
        }
    return meshSpec;
}

TEST(Draw, CheckerPutsTheTopOfAYUpModelAtTheTop) {
    TempDir dir;
    writeFile(pathIn(dir, "standing.m"), mappedMeshText(standingTrapezoid()));
    // The last case turns up almost to z, which lays the figure nearly on its side. The small y
    // part tilts it, so that the top third holds only a corner of the wide end and the bottom
    // third more than twice that area.
    const struct {
        const char* options;
        bool wideAtTop;
    } cases[] = {
        {"", true}, {"--up 0,1,0", true}, {"--up 0,-1,0", false}, {"--view 1,0,0 --up 0,0.2,1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const RunResult r =
            runTool(dir, std::string("draw --mode checker --size 120 ") + c.options + " '" +
                             pathIn(dir, "standing.m") + "' '" + pathIn(dir, "out.png") + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        int w = 0, h = 0;
        const std::vector<unsigned> pixels = readPng(pathIn(dir, "out.png"), w, h);
        const auto [top, bottom] = inkTopAndBottom(pixels, w, h);
        // Upright, the top third of the trapezoid has an area of about 1.17 and the bottom third
        // 0.5. The ratio of 2.33 is only a little above the factor of 2 asked for, so changing the
        // fixture's widths can break this check.
        if (c.wideAtTop)
            EXPECT_GT(top, 2 * bottom) << top << " " << bottom;
        else
            EXPECT_LT(2 * top, bottom) << top << " " << bottom;
    }
}

TEST(Draw, CheckerSquaresFollowTheOptionOrTheFaceCount) {
    // The first and last of these pin what a mesh without faces and a very large one get; the two
    // between show the count growing with the number of faces.
    EXPECT_EQ(defaultCheckerSquares(0), 4);
    EXPECT_EQ(defaultCheckerSquares(2400), 10);
    EXPECT_EQ(defaultCheckerSquares(3671), 12);
    EXPECT_EQ(defaultCheckerSquares(100000000), 64);

    // Light-dark changes along the middle row of a flat disk seen face-on.
    TempDir dir;
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(similarityDisk(6)));
    auto changes = [&](const std::string& option) {
        const RunResult r = runTool(dir, "draw --mode checker --size 256 " + option + " '" +
                                             pathIn(dir, "disk.m") + "' '" + pathIn(dir, "out.png") + "'");
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // lambda that returns an int.
        EXPECT_EQ(r.status, 0) << r.err;
        int w = 0, h = 0;
        const std::vector<unsigned> pixels = readPng(pathIn(dir, "out.png"), w, h);
        int n = 0;
        // Starting from light means that a first square that is dark already counts as one change.
        // The bounds below have to allow for it.
        bool light = true;
        for (int x = 0; x < w; ++x) {
            // The row is three below the middle. The centre of the disk has uv (0.5, 0.5), where
            // the lines of a 2 x 2 board on the unit square cross; a row through that point would
            // step to the diagonal square, which has the same colour, and show no change.
            const unsigned p = pixels[(h / 2 + 3) * w + x];
            if (p == 0xFFFFFFFFu) continue;
            const bool l = ((p >> 16) & 0xFF) > 128;
            n += l != light ? 1 : 0;
            light = l;
        }
        return n;
    };
    const int two = changes("--checker 2"), sixteen = changes("--checker 16");
    EXPECT_GE(two, 1);
    EXPECT_LE(two, 4);
    EXPECT_GE(sixteen, 12);
}

TEST(Draw, OptionsOfTheOtherModeOrAlongTheViewAreRefused) {
    TempDir dir;
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(similarityDisk(2)));
    // Cases without a mode run in layout, so the checker options are refused there and the layout
    // options in checker mode. An up vector opposite to the view counts as along it. In the last
    // case the word after 1 is the mesh path, which cannot serve as the upper bound.
    const struct {
        const char* options;
        int status;
        const char* message;
    } cases[] = {
        {"--checker 4", 2, "--checker"},
        {"--up 0,1,0", 2, "--up"},
        {"--mode checker --colour area", 2, "--colour"},
        {"--mode checker --up 0,0,0", 2, "--up"},
        {"--mode checker --checker 0", 2, "--checker"},
        {"--mode checker --view 0,0,1 --up 0,0,-2", 2, "--up is along the view direction"},
        {"--mode checker --range 1 2", 2, "--range"},
        {"--colour none --range 1 2", 2, "--range"},
        {"--range 2 1", 2, "0 < LO < HI"},
        {"--range 0 1", 2, "0 < LO < HI"},
        {"--range 1 inf", 2, "0 < LO < HI"},
        {"--range 1", 2, "--range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const RunResult r = runTool(dir, std::string("draw ") + c.options + " '" + pathIn(dir, "disk.m") +
                                             "' '" + pathIn(dir, "out.png") + "'");
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // No case may leave a picture, so one folder can serve the whole loop: a file written by
        // an earlier case would fail the later ones too.
        EXPECT_FALSE(fileExists(pathIn(dir, "out.png")));
    }
}

// A view or up direction that cannot be normalised is a wrong command line,
// as a zero one is: exit 2, the reason on standard error, no picture.
TEST(Draw, DirectionThatCannotBeNormalisedIsRefused) {
    TempDir dir;
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(similarityDisk(3)));
    // Negative zero compares equal to zero and gets the same message. The finite values that are
    // refused have squares a double cannot hold: 1e200 squared overflows to infinity, and 1e-200
    // squared underflows to zero.
    const struct {
        const char* option;
        const char* reason;
    } cases[] = {
        {"--view 0,0,0", "the view direction must not be zero"},
        {"--view -0,0,0", "the view direction must not be zero"},
        {"--view nan,0,0", "the view direction must be three finite numbers"},
        {"--view 0,inf,1", "the view direction must be three finite numbers"},
        {"--view 1,1,-inf", "the view direction must be three finite numbers"},
        {"--view 1e200,0,0", "the view direction cannot be normalised"},
        {"--view 1e-200,0,-1e-200", "the view direction cannot be normalised"},
        {"--up nan,1,0", "the up direction must be three finite numbers"},
        {"--up 0,1e300,0", "the up direction cannot be normalised"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const RunResult r = runTool(dir, "draw --mode checker --size 64 " + std::string(c.option) + " '" +
                                             pathIn(dir, "disk.m") + "' '" + pathIn(dir, "c.png") + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(fileExists(pathIn(dir, "c.png")));
    }
    // The smallest and largest lengths that still normalise are drawn.
    for (const char* view : {"1e-150,0,1e-150", "1e150,1e150,0"}) {
        // Squares of 1e-300 and 1e300 still fit in a double, so these lengths can be computed.
        // This loop must come after the refusals, because it leaves c.png behind and they check
        // that the file does not exist.
        SCOPED_TRACE(view);
        const RunResult r = runTool(dir, "draw --mode checker --size 64 --view " + std::string(view) + " '" +
                                             pathIn(dir, "disk.m") + "' '" + pathIn(dir, "c.png") + "'");
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// The width and height a picture file states in its first bytes: the PNG
// header, the SVG element's width and height in points, the PDF page's
// MediaBox; -1 when the bytes are not of the format.
std::pair<int, int> pictureSize(const std::string& bytes, const std::string& format) {
    if (format == "png") {
        // The 24 bytes are the signature (8), the length and type of the first chunk (4 + 4), then
        // width and height (4 + 4). This is why the sizes are read at offsets 16 and 20.
        if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) != 0 || bytes.size() < 24) return {-1, -1};
        // PNG stores integers with the high byte first. Each byte goes through unsigned char
        // because a plain char may be signed: the 0xF0 of 240 would otherwise become -16 and spoil
        // the sum.
        auto be = [&](std::size_t at) {
            return static_cast<int>((static_cast<unsigned char>(bytes[at]) << 24) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                                    (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                                    static_cast<unsigned char>(bytes[at + 3]));
        };
        return {be(16), be(20)};
    }
    int w = -1, h = -1;
    if (format == "svg") {
        if (bytes.rfind("<?xml", 0) != 0) return {-1, -1};
        const std::size_t svg = bytes.find("<svg ");
        if (svg == std::string::npos) return {-1, -1};
        // The search starts at the svg element, so a width earlier in the file is not picked up.
        // Height must follow width directly, both as whole points; if the text differs, the values
        // not read stay at -1.
        std::sscanf(bytes.c_str() + bytes.find("width=\"", svg), "width=\"%dpt\" height=\"%dpt\"", &w, &h);
        return {w, h};
    }
    if (bytes.rfind("%PDF-", 0) != 0) return {-1, -1};
    const std::size_t box = bytes.find("/MediaBox [");
    if (box == std::string::npos) return {-1, -1};
    int x0 = 0, y0 = 0;
    std::sscanf(bytes.c_str() + box, "/MediaBox [ %d %d %d %d ]", &x0, &y0, &w, &h);
    // The box gives two corners, so the size is their difference; a box of 0 0 240 240 yields 240
    // by 240.
    return {w - x0, h - y0};
}

// The name's extension chooses the format, in both modes; a picture of each
// is the same bytes twice.
TEST(Draw, WritesPngSvgAndPdfByTheOutputName) {
    TempDir dir;
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(similarityDisk(4)));
    for (const char* mode : {"layout", "checker"}) {
        for (const char* format : {"png", "svg", "pdf", "PDF"}) {
            SCOPED_TRACE(std::string(mode) + " " + format);
            // pictureSize knows lower-case names only, while the file keeps the extension as
            // listed, so the PDF case shows that the tool ignores case.
            std::string lower = format;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string bytes[2];
            for (std::string& b : bytes) {
                // Both runs write to the same name, so a difference in the bytes cannot come from
                // the path, and the second run also has to overwrite an existing picture.
                const std::string out = pathIn(dir, std::string("out.") + format);
                const RunResult r = runTool(dir, std::string("draw --size 240 --mode ") + mode + " '" +
                                                     pathIn(dir, "disk.m") + "' '" + out + "'");
                ASSERT_EQ(r.status, 0) << r.err;
                b = readFile(out);
            }
            EXPECT_EQ(pictureSize(bytes[0], lower), std::make_pair(240, 240));
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files.
            EXPECT_TRUE(bytes[0] == bytes[1]);
        }
    }
    const RunResult r = runTool(dir, "draw '" + pathIn(dir, "disk.m") + "' '" + pathIn(dir, "out.jpg") + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("draw writes PNG, SVG and PDF pictures (.png, .svg, .pdf) only"), std::string::npos)
        << r.err;
}

// The angle scale ends at the map's own distortion, unless --range says
// otherwise: a disk stretched by 1.1 along u has that distortion on every
// face, in the top bin of its own scale (viridis' yellow) and low on a scale of
// 1 to 2. The title band at the top holds text.
TEST(Draw, TheAngleScaleFitsTheMapOrTheRangeGiven) {
    MappedSpec stretched = similarityDisk(3);
    // The factor 0.9 on both axes shrinks the map without changing its angles. It keeps the
    // stretched uv inside the unit square: the widest u is 0.5 + 0.5 * 1.1 * 0.9 = 0.995.
    for (Vector2& uv : stretched.uvs) uv.u = 0.5 + (uv.u - 0.5) * 1.1 * 0.9;
    for (Vector2& uv : stretched.uvs) uv.v = 0.5 + (uv.v - 0.5) * 0.9;
    TempDir dir;
    writeFile(pathIn(dir, "stretched.m"), mappedMeshText(stretched));
    Mesh mesh;
    CornerUvs corners;
    readMappedMesh(mesh, corners, pathIn(dir, "stretched.m"));
    const ColourRange own = angleRangeOf(mesh);
    // The low end is exactly 1, the value of a map that keeps angles, and the high end lies near
    // the stretch of 1.1.
    EXPECT_EQ(own.low, 1.0);
    EXPECT_GT(own.high, 1.05);
    EXPECT_LT(own.high, 1.2);
    const LayoutFrame frame = layoutFrame(mesh, 300);
    const Vector2 centroid = uvCentroid(mesh, 10);
    // The same distortion of about 1.1 is read against three scales: at the top of its own, about
    // a tenth of the way up from 1 to 2, and at the very bottom of 1.1 to 4. The middle case has a
    // wider tolerance, as its colour depends on where in the scale the value falls.
    const struct {
        const char* option;
        unsigned red, green, blue, tolerance;
    } cases[] = {{"", 245, 230, 40, 3}, {"--range 1 2", 68, 38, 116, 12}, {"--range 1.1 4", 68, 1, 84, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const RunResult r =
            runTool(dir, std::string("draw --size 300 ") + c.option + " '" + pathIn(dir, "stretched.m") +
                             "' '" + pathIn(dir, "out.png") + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        int w = 0, h = 0;
        const std::vector<unsigned> pixels = readPng(pathIn(dir, "out.png"), w, h);
        const unsigned p =
            pixels[static_cast<int>(frame.y(centroid)) * w + static_cast<int>(frame.x(centroid))];
        EXPECT_NEAR((p >> 16) & 0xFF, c.red, c.tolerance);
        EXPECT_NEAR((p >> 8) & 0xFF, c.green, c.tolerance);
        EXPECT_NEAR(p & 0xFF, c.blue, c.tolerance);
        int dark = 0;
        // The title is looked for in rows 7 to 18 over the full width, by the blue channel alone.
        // More than 50 dark pixels are required, so moving the title band means moving these rows.
        for (int y = 7; y < 7 + 12; ++y)
            for (int x = 0; x < w; ++x) dark += (pixels[y * w + x] & 0xFF) < 100 ? 1 : 0;
        EXPECT_GT(dark, 50) << "no title";
    }
}

}  // namespace
}  // namespace diskmap::companion::test
