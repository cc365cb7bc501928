// What an output path names: links followed, descriptors of this process
// recognised, folders and loops refused. Every file, pipe and link is made
// in the test's own temporary folder; nothing is written by the resolution.
#include "meshio/output_target.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/run_process.h"

namespace diskmap {
namespace {

TEST(ResolveOutputTarget, FollowsLinksAndTellsTheWayOrTheRefusal) {
    const test::TempDir folder;
    const std::string at = folder.path().string() + "/";
    test::writeFile(folder / "real.m", "old\n");
    std::filesystem::create_directory(folder / "sub");
    // The link texts are relative, so they count from the folder that holds the link: dangling.m
    // leads to sub/new.m inside the temporary folder, a missing file in a folder that exists.
    std::filesystem::create_symlink("real.m", folder / "link.m");
    std::filesystem::create_symlink("sub/new.m", folder / "dangling.m");
    std::filesystem::create_symlink("loop-b", folder / "loop-a");
    std::filesystem::create_symlink("loop-a", folder / "loop-b");
    ASSERT_EQ(::mkfifo((at + "pipe").c_str(), 0600), 0);
    // Stays open until the loop is done, since one case names this descriptor through
    // /proc/self/fd and expects its number back.
    const int open = ::open((at + "real.m").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(open, 0);
    const std::string descriptor = "/proc/self/fd/" + std::to_string(open);

    // A nonzero errorNumber makes the row a refusal, and the fields after it are then placeholders
    // that the loop does not compare.
    struct Case {
        std::string path;
        int errorNumber;
        OutputWay way;
        std::string file;  // the path followed to (inPlace, replaced)
        std::string name;  // the name in its folder (replaced)
        bool exists;
    };
    // A trailing slash is refused with EISDIR even where nothing exists, as for missing/, while
    // the missing new.m without one resolves with exists false.
    const Case cases[] = {
        {at + "real.m", 0, OutputWay::replaced, at + "real.m", "real.m", true},
        {at + "link.m", 0, OutputWay::replaced, at + "real.m", "real.m", true},
        {at + "dangling.m", 0, OutputWay::replaced, at + "sub/new.m", "new.m", false},
        {at + "new.m", 0, OutputWay::replaced, at + "new.m", "new.m", false},
        {at + "pipe", 0, OutputWay::inPlace, at + "pipe", "", true},
        {descriptor, 0, OutputWay::descriptor, "", "", false},
        {"", ENOENT, OutputWay::replaced, "", "", false},
        {at + "sub", EISDIR, OutputWay::replaced, "", "", false},
        {at + "missing/", EISDIR, OutputWay::replaced, "", "", false},
        {at + "real.m/out.m", ENOTDIR, OutputWay::replaced, "", "", false},
        {at + "loop-a", ELOOP, OutputWay::replaced, "", "", false},
        {"/proc/self/fd/x", EBADF, OutputWay::replaced, "", "", false},
        {"/proc/self/fd/", EISDIR, OutputWay::replaced, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const OutputTarget target = resolveOutputTarget(c.path);
        EXPECT_EQ(target.errorNumber, c.errorNumber);
        if (c.errorNumber != 0) continue;
        EXPECT_EQ(target.way, c.way);
        // The number is all there is to compare here, as the row expects no path or name.
        if (c.way == OutputWay::descriptor) {
            EXPECT_EQ(target.descriptor, open);
            continue;
        }
        EXPECT_EQ(target.path, c.file);
        EXPECT_EQ(target.exists, c.exists);
        if (c.way == OutputWay::replaced) {
            // The two are joined without a separator, so the folder must keep its trailing slash:
            // dangling.m gives a folder ending in sub/ and the name new.m.
            EXPECT_EQ(target.folder + target.name, c.file);
            EXPECT_EQ(target.name, c.name);
        }
    }
    ::close(open);
    // Resolving an existing path must not truncate it, and resolving a missing one must not create
    // it.
    EXPECT_EQ(test::readFile(folder / "real.m"), "old\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "new.m"));
}

}  // namespace
}  // namespace diskmap
