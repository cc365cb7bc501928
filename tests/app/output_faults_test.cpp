// Faults of the output as the whole command meets them: each exits 1 with one
// line after the progress lines, and leaves an existing target as it was.
// Devices are made in the test's own folder; a folder that cannot take a new
// file even for root is one reached through a regular file.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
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
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

TEST(OutputFaults, FullDeviceAndFolderThroughAFileExitOneWithOneLine) {
    TempDir dir;
    writeFile(dir / "in.m", kSquare);
    writeFile(dir / "file", "a regular file\n");
    const std::string full = (dir / "full").string();
    const bool haveFull = test::makeFullDevice(full);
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

// Waits for an event of the inotify descriptor fd (a creation or a rename
// into the folder, as it watches) on a name that begins with prefix; false
// after timeoutMs.
bool awaitEvent(int fd, const std::string& prefix, int timeoutMs) {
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

// A generated mesh of 30000 vertices in folder, and its map when mapped is
// set; the path.
std::string bigMesh(const TempDir& folder, bool mapped) {
    const std::string mesh = (folder / "big.m").string();
    EXPECT_EQ(
        runProcess(test::generatorExecutable(), "diskmap-generate", {"--vertices", "30000", mesh}).exitStatus,
        0);
    if (!mapped) return mesh;
    const std::string map = (folder / "big-uv.m").string();
    EXPECT_EQ(test::runDiskmap(mesh, map).exitStatus, 0);
    return map;
}

// A run that was sent a signal: its exit status as ProcessResult gives it,
// or -2 when the awaited event did not come within two minutes.
struct SignalledRun {
    int status = -2;
    int pid = -1;
    std::string errors;  // its standard error
};

// Runs program on arguments and sends it signal the moment an event of mask
// (IN_CREATE, IN_MOVED_TO) names a file beginning with prefix in folder.
SignalledRun signalAtEvent(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder, std::uint32_t mask, const std::string& prefix,
                           int signal) {
    SignalledRun run;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), mask) < 0) return run;
    TempDir logs;
    run.pid = test::startProcess(program, "diskmap", arguments, logs.path());
    const bool seen = run.pid > 0 && awaitEvent(watch, prefix, 120'000);
    if (run.pid > 0) ::kill(run.pid, signal);
    const int status = run.pid > 0 ? test::waitProcess(run.pid) : -1;
    ::close(watch);
    run.errors = readFile(logs / "stderr");
    if (seen) run.status = status;
    return run;
}

// A run stopped by a signal the moment its temporary file appears. The old
// target is intact whatever the signal. Every signal whose default ends the
// process also removes the temporary file; after SIGKILL, which nothing can
// catch, it stays behind as the one stray, under its documented name. On a
// busy machine the run may finish its write before the signal lands; then
// the signal is ignored, the run exits 0 with the new target in place, and
// the case is tried again (up to three times) to catch it mid-write.
TEST(OutputFaults, RunKilledDuringTheWriteLeavesTheOldTarget) {
    TempDir source;
    const std::string in = bigMesh(source, false);

    for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                             SIGVTALRM, SIGPROF, SIGXCPU}) {
        SCOPED_TRACE(strsignal(signal));
        for (int attempt = 0; attempt < 3; ++attempt) {
            TempDir dir;
            const std::string out = (dir / "out.m").string();
            writeFile(out, "old target\n");
            const SignalledRun run = signalAtEvent(test::diskmapExecutable(), {"-harmonic_map", in, out},
                                                   dir.path(), IN_CREATE, ".out.m.tmp", signal);
            ASSERT_NE(run.status, -2) << "no temporary file appeared";

            std::set<std::string> names = namesIn(dir.path());
            EXPECT_EQ(names.erase("out.m"), 1u);
            if (run.status == 0 && signal != SIGKILL) {
                // The output was in place before the signal came.
                EXPECT_NE(readFile(out), "old target\n");
                EXPECT_TRUE(names.empty()) << *names.begin() << " is left";
                continue;
            }
            EXPECT_EQ(run.status, 128 + signal);
            EXPECT_EQ(readFile(out), "old target\n");
            if (signal == SIGKILL) {
                const std::string stray = ".out.m.tmp" + std::to_string(run.pid) + "-0";
                EXPECT_LE(names.size(), 1u);
                if (!names.empty()) {
                    EXPECT_EQ(*names.begin(), stray);
                }
            } else {
                EXPECT_TRUE(names.empty()) << *names.begin() << " is left";
            }
            break;
        }
    }
}

#ifdef DISKMAP_TOOLS_EXE
// The three files of export --texture, each holding its old content.
struct ExportSet {
    const TempDir& dir;
    std::set<std::string> names() const { return {"out.obj", "out.mtl", "out-checker.png"}; }
    void writeOld() const {
        for (const std::string& name : names()) writeFile(dir / name, "old " + name + "\n");
    }
    // How many hold their old content.
    std::size_t old() const {
        std::size_t count = 0;
        for (const std::string& name : names()) count += readFile(dir / name) == "old " + name + "\n";
        return count;
    }
};

// A termination signal the moment each temporary file of export --texture
// appears: no temporary file is left, and the set is all old or, should the
// run have finished first, all new.
TEST(OutputFaults, SignalDuringExportTextureLeavesTheWholeOldSet) {
    TempDir source;
    const std::string in = bigMesh(source, true);
    int killed = 0;
    for (const char* temporary : {".out.obj.tmp", ".out.mtl.tmp", ".out-checker.png.tmp"}) {
        SCOPED_TRACE(temporary);
        TempDir dir;
        const ExportSet set{dir};
        set.writeOld();
        const int status =
            signalAtEvent(DISKMAP_TOOLS_EXE, {"export", in, (dir / "out.obj").string(), "--texture"},
                          dir.path(), IN_CREATE, temporary, SIGTERM)
                .status;
        ASSERT_NE(status, -2) << "no temporary file appeared";
        EXPECT_EQ(namesIn(dir.path()), set.names());
        if (status == 128 + SIGTERM) {
            ++killed;
            EXPECT_EQ(set.old(), 3u);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(set.old(), 0u);
        }
    }
    EXPECT_GT(killed, 0) << "every run finished before its signal";
}
#endif

// A signal that arrives once the output is in place (here, the moment the
// first target appears by its rename) does not turn the finished run into a
// failed one: exit 0, and the whole output set is new.
TEST(OutputFaults, SignalOnceTheOutputIsInPlaceDoesNotFailTheRun) {
    TempDir source;
    const std::string mesh = bigMesh(source, true);
    struct Case {
        std::string name;
        std::string program;
        std::vector<std::string> arguments;  // the output folder is appended to the last
        std::vector<std::string> outputs;
    };
    std::vector<Case> cases = {
        {"diskmap", test::diskmapExecutable(), {"-harmonic_map", mesh, "/out.m"}, {"out.m"}}};
#ifdef DISKMAP_TOOLS_EXE
    cases.push_back({"export --texture",
                     DISKMAP_TOOLS_EXE,
                     {"export", "--texture", mesh, "/out.obj"},
                     {"out.obj", "out.mtl", "out-checker.png"}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string& name : c.outputs) writeFile(dir / name, "old\n");
        std::vector<std::string> arguments = c.arguments;
        arguments.back() = dir.path().string() + arguments.back();
        const SignalledRun run = signalAtEvent(c.program, arguments, dir.path(), IN_MOVED_TO, "out", SIGTERM);
        ASSERT_NE(run.status, -2) << "no output was put in place";
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(namesIn(dir.path()), std::set<std::string>(c.outputs.begin(), c.outputs.end()));
        for (const std::string& name : c.outputs) EXPECT_NE(readFile(dir / name), "old\n") << name;
    }
}

}  // namespace
}  // namespace diskmap
