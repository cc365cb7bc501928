#include <gtest/gtest.h>

#include "companion/pictures/draw.h"
#include "companion/formats/mapped_mesh.h"
#include "companion_test_support.h"

namespace diskmap::companion::test {
namespace {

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

    Mesh mesh;
    readMappedMesh(mesh, pathIn(dir, "ear.m"));
    const LayoutFrame frame = layoutFrame(mesh, 300);
    Vector2 centroid;
    const Halfedge* first = mesh.faceById.at(7)->halfedge;
    const Halfedge* c = first;
    do {
        centroid.u += c->vertex->uv.u / 3;
        centroid.v += c->vertex->uv.v / 3;
        c = c->next;
    } while (c != first);
    const int x = static_cast<int>(frame.x(centroid)), y = static_cast<int>(frame.y(centroid));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            EXPECT_EQ(pixels[(y + dy) * w + (x + dx)], 0xFFFF0000u) << x + dx << "," << y + dy;
    // Face 4, across the fan and not flipped, is not red.
    const Vector2 other{0.25, 0.5 - 0.5 * std::sqrt(0.75) / 3};
    EXPECT_NE(pixels[static_cast<int>(frame.y(other)) * w + static_cast<int>(frame.x(other))], 0xFFFF0000u);
}

TEST(Draw, EveryModeGivesTheSameBytesTwiceAtTheSizeAskedFor) {
    TempDir dir;
    writeFile(pathIn(dir, "disk.m"), mappedMeshText(similarityDisk(6)));
    for (const char* mode : {"--mode layout --size 200", "--mode checker --size 160",
                             "--mode checker --size 160 --view 1,0.5,2"}) {
        SCOPED_TRACE(mode);
        for (const char* out : {"a.png", "b.png"}) {
            const RunResult r = runTool(dir, std::string("draw ") + mode + " '" + pathIn(dir, "disk.m") + "' '" +
                                                 pathIn(dir, out) + "'");
            ASSERT_EQ(r.status, 0) << r.err;
        }
        const std::string a = readFile(pathIn(dir, "a.png"));
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, readFile(pathIn(dir, "b.png")));
        int w = 0, h = 0;
        const std::vector<unsigned> pixels = readPng(pathIn(dir, "a.png"), w, h);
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
    const RunResult r = runTool(dir, "draw --mode checker --size 128 '" + pathIn(dir, "disk.m") + "' '" +
                                         pathIn(dir, "c.png") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    const std::vector<unsigned> pixels = readPng(pathIn(dir, "c.png"), w, h);
    // A flat disk seen face-on is lit fully: light and dark squares appear as they are.
    std::size_t light = 0, dark = 0;
    for (unsigned p : pixels) {
        const unsigned red = (p >> 16) & 0xFF;
        if (p == 0xFFFFFFFFu) continue;
        (red > 200 ? light : dark)++;
    }
    EXPECT_GT(light, pixels.size() / 10);
    EXPECT_GT(dark, pixels.size() / 10);
}

}  // namespace
}  // namespace diskmap::companion::test
