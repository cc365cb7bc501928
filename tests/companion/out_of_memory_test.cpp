// diskmap-tools under a small address-space limit (ulimit -v): a subcommand
// that runs out of memory says so in one line naming its input and exits 1,
// its output untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "companion_test_support.h"
#include "tests/support/awkward_meshes.h"

namespace diskmap::companion::test {
namespace {

TEST(OutOfMemory, IsOneLineNamingTheInputAndLeavesTheOutput) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
    // OpenBLAS starts one thread per core when it is loaded, which fails
    // under the limit before the tool runs; one thread starts none.
    ::setenv("OPENBLAS_NUM_THREADS", "1", 1);
    TempDir dir;
    const std::string in = pathIn(dir, "in.m");
    writeFile(in, diskmap::test::gridMeshText(300));  // 90601 vertices, about 150 MB once read
    diskmap::test::ProcessLimits limits;
    limits.addressSpaceBytes = 100ll << 20;
    for (const std::string out : {"out.m", "out.obj", "out.png"}) {
        writeFile(pathIn(dir, out), "old\n");
    }
    const std::vector<std::vector<std::string>> commands = {
        {"map", in, pathIn(dir, "out.m")},
        {"export", in, pathIn(dir, "out.obj")},
        {"draw", in, pathIn(dir, "out.png")},
        {"report", in},
    };
    for (const std::vector<std::string>& arguments : commands) {
        SCOPED_TRACE(arguments[0]);
        const diskmap::test::ProcessResult r =
            diskmap::test::runProcess(DISKMAP_TOOLS_EXE, "diskmap-tools", arguments, limits);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, "diskmap-tools: " + in + ": out of memory\n");
        EXPECT_EQ(r.out, "");
    }
    for (const std::string out : {"out.m", "out.obj", "out.png"})
        EXPECT_EQ(readFile(pathIn(dir, out)), "old\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
    ::unsetenv("OPENBLAS_NUM_THREADS");
}

}  // namespace
}  // namespace diskmap::companion::test
