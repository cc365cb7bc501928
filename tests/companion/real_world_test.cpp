// The public sample meshes of the shared realworld folder, beside the shared
// meshes, when it is there: every run either writes a map without NaN or is
// refused with one line naming the file.
#include <gtest/gtest.h>

#include <filesystem>

#include "companion_test_support.h"
#include "tests/support/awkward_meshes.h"

namespace diskmap::companion::test {
namespace {

// A result that is one of the two sound outcomes.
void expectSound(const std::string& what, int status, const std::string& err, const std::string& file,
                 const std::string& output) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(status == 0 || status == 1) << status << ": " << err;
    if (status == 0) {
        EXPECT_FALSE(diskmap::test::holdsNonFiniteNumber(readFile(output)));
    } else {
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(file + ": "), std::string::npos) << err;
        EXPECT_FALSE(fileExists(output));
    }
}

TEST(RealWorld, EverySampleMapsWithoutNaNOrIsRefusedWithOneLine) {
    const std::filesystem::path folder = diskmap::test::sharedMeshesFolder().parent_path() / "realworld";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no folder " << folder.string();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().string();
        if (entry.path().extension() == ".md") continue;
        SCOPED_TRACE(file);
        TempDir dir;
        const RunResult map = runTool(dir, "map '" + file + "' '" + pathIn(dir, "map.m") + "'");
        expectSound("map", map.status, map.err, file, pathIn(dir, "map.m"));
        const RunResult imported = runTool(dir, "import '" + file + "' '" + pathIn(dir, "in.m") + "'");
        expectSound("import", imported.status, imported.err, file, pathIn(dir, "in.m"));
        if (imported.status != 0) continue;
        const diskmap::test::ProcessResult d =
            diskmap::test::runDiskmap(pathIn(dir, "in.m"), pathIn(dir, "diskmap.m"));
        expectSound("diskmap", d.exitStatus, d.exitStatus == 0 ? "" : d.err, pathIn(dir, "in.m"),
                    pathIn(dir, "diskmap.m"));
    }
}

}  // namespace
}  // namespace diskmap::companion::test
