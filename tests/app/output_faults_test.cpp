// Faults of the output as the whole command meets them: each exits 1 with one
// line after the progress lines, and leaves an existing target as it was.
// Devices are made in the test's own folder; a folder that cannot take a new
// file even for root is one reached through a regular file.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::readFile;
using test::runProcess;
using test::TempDir;
using test::writeFile;

using test::kProgress;

// The square of four triangles around centre 1.
const char* const kSquare =
    "Vertex 1 0 0 0\nVertex 2 0 -1 0\nVertex 3 1 0 0\nVertex 4 0 1 0\nVertex 5 -1 0 0\n"
    "Face 1 1 2 3\nFace 2 1 3 4\nFace 3 1 4 5\nFace 4 1 5 2\n";

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// A full device (character device 1, 7) at path; false where making or
// opening it is not permitted.
bool makeFullDevice(const std::string& path) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) return false;
    const int fd = ::open(path.c_str(), O_WRONLY);  // fails on a folder mounted without devices
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

TEST(OutputFaults, FullDeviceAndFolderThroughAFileExitOneWithOneLine) {
    TempDir dir;
    writeFile(dir / "in.m", kSquare);
    writeFile(dir / "file", "a regular file\n");
    const std::string full = (dir / "full").string();
    const bool haveFull = makeFullDevice(full);
    struct Case {
        std::string path;
        std::string line;  // the one line after the progress lines
    };
    std::vector<Case> cases = {
        {(dir / "file/out.m").string(),
         "Error is opening file " + (dir / "file/out.m").string() + "\n" + std::strerror(ENOTDIR)},
        {dir.path().string(), "Error is opening file " + dir.path().string() + "\n" + std::strerror(EISDIR)},
    };
    if (haveFull) cases.push_back({full, "Error in writing file " + full + ": " + std::strerror(ENOSPC)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto before = namesIn(dir.path());
        const auto result = test::runDiskmap((dir / "in.m").string(), c.path);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, kProgress + c.line + "\n");
        EXPECT_EQ(namesIn(dir.path()), before);
        EXPECT_EQ(readFile(dir / "file"), "a regular file\n");
    }
    if (!haveFull) GTEST_SKIP() << "cannot make or open a full device here; the other targets were tested";
}

// The write fails part way (a file size limit, as a full disk would): the
// input, which is also the output, survives byte for byte, and nothing else
// is left. The limit's signal must not end the run before it can clean up.
TEST(OutputFaults, InputEqualToOutputSurvivesAFailedWrite) {
    TempDir dir;
    const std::string path = (dir / "mesh.m").string();
    std::string input = kSquare;
    input.insert(input.find('\n'), " {note=(" + std::string(400, 'n') + ")}");
    writeFile(path, input);
    test::ProcessLimits limits;
    limits.fileSizeBytes = 300;  // room for the messages, not for the mesh
    const auto result = test::runDiskmap(path, path, limits);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, kProgress + "Error in writing file " + path + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(readFile(path), input);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"mesh.m"}));
}

// Waits for a file whose name begins with prefix to be created in folder,
// watched by the inotify descriptor fd; false after timeoutMs.
bool awaitCreation(int fd, const std::string& prefix, int timeoutMs) {
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        struct pollfd ready = {fd, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0) return false;
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0) return false;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) return true;
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
}

// A run stopped by a signal the moment its temporary file appears. The old
// target is intact whatever the signal. SIGHUP, SIGINT and SIGTERM also
// remove the temporary file; after SIGKILL, which nothing can catch, it
// stays behind as the one stray, under its documented name.
TEST(OutputFaults, RunKilledDuringTheWriteLeavesTheOldTarget) {
    const std::string generator = test::generatorExecutable();
    TempDir source;
    const std::string in = (source / "big.m").string();
    ASSERT_EQ(runProcess(generator, "diskmap-generate", {"--vertices", "30000", in}).exitStatus, 0);

    for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        const std::string out = (dir / "out.m").string();
        writeFile(out, "old target\n");
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);

        TempDir logs;
        const int pid = test::startProcess(test::diskmapExecutable(), "diskmap", {"-harmonic_map", in, out},
                                              logs.path());
        ASSERT_GT(pid, 0);
        const bool created = awaitCreation(watch, ".out.m.tmp", 120'000);
        ::kill(pid, signal);
        const int status = test::waitProcess(pid);
        ::close(watch);
        ASSERT_TRUE(created) << "no temporary file appeared";

        EXPECT_EQ(status, 128 + signal);
        EXPECT_EQ(readFile(out), "old target\n");
        std::set<std::string> names = namesIn(dir.path());
        EXPECT_EQ(names.erase("out.m"), 1u);
        if (signal == SIGKILL) {
            const std::string stray = ".out.m.tmp" + std::to_string(pid) + "-0";
            EXPECT_LE(names.size(), 1u);
            if (!names.empty()) {
                EXPECT_EQ(*names.begin(), stray);
            }
        } else {
            EXPECT_TRUE(names.empty()) << *names.begin() << " is left";
        }
    }
}

}  // namespace
}  // namespace diskmap
