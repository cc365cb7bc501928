// map --parts each: parts apart each on a disk of their own, in the written
// file without a flipped face where the weights are fold-free, on a fixture
// and on the shared realworld files; a disk mesh maps to the same bytes with
// and without the options it does not need.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "companion_test_support.h"
#include "tests/support/awkward_meshes.h"

namespace diskmap::companion::test {
namespace {

// Two grids of quads apart, 3 x 3 cells of side 1 and 2 x 2 cells of side
// 3, the larger one's middle four cells one concave face of 8 corners.
std::string twoParts() {
    std::ostringstream obj;
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 3; ++x) obj << "v " << x << ' ' << y << " 0\n";
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 2; ++x)
            obj << "v " << 10 + 3 * x << ' ' << 3 * y << ' ' << (x == 1 && y == 1) << "\n";
    const auto a = [](int x, int y) { return 1 + x + 4 * y; };
    const auto b = [](int x, int y) { return 17 + x + 3 * y; };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            obj << "f " << a(x, y) << ' ' << a(x + 1, y) << ' ' << a(x + 1, y + 1) << ' ' << a(x, y + 1)
                << '\n';
    // The middle vertex of the larger grid, raised, is a corner of the
    // face: a dent that makes it concave in its best-fit plane.
    obj << "f " << b(0, 0) << ' ' << b(1, 0) << ' ' << b(2, 0) << ' ' << b(2, 1) << ' ' << b(2, 2) << ' '
        << b(1, 2) << ' ' << b(0, 2) << ' ' << b(1, 1) << '\n';
    obj << "f " << b(0, 2) << ' ' << b(0, 1) << ' ' << b(1, 1) << '\n';
    obj << "f " << b(0, 1) << ' ' << b(0, 0) << ' ' << b(1, 1) << '\n';
    return obj.str();
}

// The flipped faces report counts in path, or the report's error.
std::string flipped(const TempDir& dir, const std::string& path) {
    const RunResult r = runTool(dir, "report --json '" + path + "'");
    const std::size_t at = r.out.find("\"flippedFaces\": ");
    if (r.status != 0 || at == std::string::npos) return r.err;
    return r.out.substr(at + 16, r.out.find(',', at) - at - 16);
}

TEST(MapEachPart, PartsApartMapSideBySideWithoutFlips) {
    TempDir dir;
    writeFile(pathIn(dir, "two.obj"), twoParts());
    const RunResult longest =
        runTool(dir, "map " + quoted(dir, "two.obj") + " " + quoted(dir, "longest.obj"));
    ASSERT_EQ(longest.status, 0) << longest.err;
    EXPECT_NE(longest.err.find("vertices are not connected to the longest boundary loop"), std::string::npos)
        << longest.err;
    const RunResult each = runTool(dir, "map --parts each --weights mean-value " + quoted(dir, "two.obj") +
                                            " " + quoted(dir, "each.obj"));
    ASSERT_EQ(each.status, 0) << each.err;
    EXPECT_EQ(std::count(each.err.begin(), each.err.end(), '\n'), 1) << each.err;
    EXPECT_NE(each.err.find("; 2 parts, each on its own disk"), std::string::npos) << each.err;
    EXPECT_EQ(flipped(dir, pathIn(dir, "each.obj")), "0");
    // No vertex of either part is left at (0, 0) or outside the unit square.
    std::istringstream in(readFile(pathIn(dir, "each.obj")));
    std::size_t uvs = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("vt ", 0) != 0) continue;
        std::istringstream numbers(line.substr(3));
        double u = -1, v = -1;
        numbers >> u >> v;
        EXPECT_TRUE(u >= 0 && u <= 1 && v >= 0 && v <= 1 && (u > 0 || v > 0)) << line;
        ++uvs;
    }
    EXPECT_EQ(uvs, 25u);
}

TEST(MapEachPart, TheSharedFilesMapWithoutFlipsWhereEveryPartIsADisk) {
    const std::filesystem::path folder = diskmap::test::sharedMeshesFolder().parent_path() / "realworld";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no folder " << folder.string();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".md") continue;
        const std::string file = entry.path().string();
        SCOPED_TRACE(file);
        TempDir dir;
        const RunResult each =
            runTool(dir, "map --weights mean-value --parts each '" + file + "' " + quoted(dir, "each.obj"));
        if (each.status != 0) continue;  // refused with one line: real_world_test.cpp
        // Pinned holes fold the map; every other written file has no flip.
        if (each.err.find("held at (0, 0)") == std::string::npos) {
            EXPECT_EQ(flipped(dir, pathIn(dir, "each.obj")), "0") << each.err;
        }
        // A disk of triangles: the same bytes without the options it does
        // not need.
        if (each.err.find("warning") != std::string::npos || each.err.find("parts") != std::string::npos ||
            each.err.find("polygons") != std::string::npos)
            continue;
        const RunResult plain =
            runTool(dir, "map --weights mean-value '" + file + "' " + quoted(dir, "plain.obj"));
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(readFile(pathIn(dir, "plain.obj")), readFile(pathIn(dir, "each.obj")));
    }
}

}  // namespace
}  // namespace diskmap::companion::test
