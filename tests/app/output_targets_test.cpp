// What each command that writes a file does with the target it is given:
// descriptor links, link loops and long chains, folders, files it may or may
// not write, and a file size limit; and the output sets of export --texture.
// Every file, folder and link is made in the test's own temporary folder;
// the runs as another user take their ids from kUser and kOtherUser.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

constexpr int kUser = 4243;       // runs the commands in the cases as another user
constexpr int kOtherUser = 4242;  // owns the files that are not the user's

// A flat grid of n by n vertices with its uv, counter-clockwise triangles:
// a mesh file that diskmap, map, export and draw all take, and the same grid
// as OFF for import.
std::string gridMesh(int n) {
    std::ostringstream text;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            text << "Vertex " << y * n + x + 1 << ' ' << x << ' ' << y << " 0 {uv=(" << x / (n - 1.0) << ' '
                 << y / (n - 1.0) << ")}\n";
    int face = 0;
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const int a = y * n + x + 1, b = a + 1, c = a + n, d = c + 1;
            text << "Face " << ++face << ' ' << a << ' ' << b << ' ' << d << '\n';
            text << "Face " << ++face << ' ' << a << ' ' << d << ' ' << c << '\n';
        }
    return text.str();
}

std::string gridOff(int n) {
    std::ostringstream text;
    text << "OFF\n" << n * n << ' ' << 2 * (n - 1) * (n - 1) << " 0\n";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) text << x << ' ' << y << " 0\n";
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const int a = y * n + x, b = a + 1, c = a + n, d = c + 1;
            text << "3 " << a << ' ' << b << ' ' << d << "\n3 " << a << ' ' << d << ' ' << c << '\n';
        }
    return text.str();
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Whether a user who is neither owner nor in the group may pass through
// path and every folder above it.
bool othersMayEnter(const fs::path& path) {
    for (fs::path at = fs::absolute(path);; at = at.parent_path()) {
        struct stat status;
        if (::stat(at.c_str(), &status) != 0 || !(status.st_mode & S_IXOTH)) return false;
        if (at == at.parent_path()) return true;
    }
}

struct stat statusOf(const fs::path& path) {
    struct stat status = {};
    ::lstat(path.c_str(), &status);
    return status;
}

// One command that writes a file, run on the grid in an input folder that
// every user may read.
struct Command {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;  // before the output path
    std::string extension;               // of its output
    bool tool = false;                   // a diskmap-tools subcommand: its messages begin "diskmap-tools: "

    test::ProcessResult run(const std::string& out, const test::ProcessSetup& setup = {}) const {
        std::vector<std::string> all = arguments;
        all.push_back(out);
        return test::runProcess(program, tool ? "diskmap-tools" : "diskmap", all, setup);
    }

    // The one message of a refused output; the subcommands check for a
    // folder before they read.
    std::string refusal(const std::string& out, int reason) const {
        if (tool && reason == EISDIR)
            return "diskmap-tools: " + out + ": is a folder; name a file to write\n";
        if (tool) return "diskmap-tools: " + out + ": cannot create: " + std::strerror(reason) + "\n";
        return "Error is opening file " + out + "\n" + std::strerror(reason) + "\n";
    }
};

class OutputTargets : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(root.path().c_str(), 0755);
        fs::create_directory(root / "in");
        writeFile(root / "in/grid.m", gridMesh(8));
        writeFile(root / "in/grid.off", gridOff(8));
        const std::string mesh = (root / "in/grid.m").string();
        commands.push_back({"diskmap", reachable(test::diskmapExecutable()), {"-harmonic_map", mesh}, ".m"});
#ifdef DISKMAP_TOOLS_EXE
        const std::string tools = reachable(DISKMAP_TOOLS_EXE);
        commands.push_back({"import", tools, {"import", (root / "in/grid.off").string()}, ".m", true});
        commands.push_back({"map", tools, {"map", mesh}, ".m", true});
        commands.push_back({"export", tools, {"export", mesh}, ".obj", true});
        commands.push_back({"draw", tools, {"draw", mesh}, ".png", true});
#endif
        fs::create_directory(root / "reference");
        for (const Command& command : commands) {
            const std::string out = (root / "reference" / ("out" + command.extension)).string();
            const auto result = command.run(out);
            ASSERT_EQ(result.exitStatus, 0) << command.name << ": " << result.err;
            reference[command.name] = readFile(out);
            ASSERT_GT(reference[command.name].size(), 1000u) << command.name;
        }
    }

    // A copy of program in the test's folder, which every user may run: the
    // build folder need not be open to the user the cases run as.
    std::string reachable(const std::string& program) {
        const fs::path bin = root / "bin";
        fs::create_directories(bin);
        const fs::path copy = bin / fs::path(program).filename();
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copy.string();
    }

    // A fresh folder for one case.
    fs::path caseFolder(const Command& command, const std::string& name) {
        const fs::path folder = root / (command.name + "-" + name);
        fs::create_directory(folder);
        return folder;
    }

    TempDir root;
    std::vector<Command> commands;
    std::map<std::string, std::string> reference;
};

// A path through a descriptor writes into the open descriptor, as a shell
// redirect does: the log opened for appending keeps its lines and gets the
// output after them; nothing is replaced or created beside it.
TEST_F(OutputTargets, DescriptorLinksAppendToTheOpenFile) {
    struct Case {
        const char* name;
        const char* out;        // the path given, or a link made in the folder
        const char* linkTo;     // the link's content when out is that link
        bool onStandardOutput;  // the log is the standard output, else descriptor 3
    };
    const Case cases[] = {
        {"stdout", "/dev/stdout", nullptr, true},
        {"dev-fd", "/dev/fd/1", nullptr, true},
        {"proc-fd", "/proc/self/fd/3", nullptr, false},
        {"link", "link", "/dev/fd/3", false},
    };
    for (const Command& command : commands)
        for (const Case& c : cases) {
            SCOPED_TRACE(command.name + " " + c.name);
            const fs::path folder = caseFolder(command, c.name);
            const fs::path log = folder / "log";
            writeFile(log, "an earlier line\n");
            std::string out = c.out;
            if (c.linkTo != nullptr) {
                out = (folder / c.out).string();
                ASSERT_EQ(::symlink(c.linkTo, out.c_str()), 0);
            }
            test::ProcessSetup setup;
            (c.onStandardOutput ? setup.appendStdoutTo : setup.appendFd3To) = log;
            const auto result = command.run(out, setup);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_TRUE(readFile(log) == "an earlier line\n" + reference[command.name]);
            std::set<std::string> expected = {"log"};
            if (c.linkTo != nullptr) {
                expected.insert(c.out);
                EXPECT_EQ(fs::read_symlink(out), c.linkTo);
            }
            EXPECT_EQ(namesIn(folder), expected);
        }
}

// Targets refused whoever runs the command: a link loop, a chain of more
// links than the kernel follows (45 and 41), a folder. Exit 1 with the reason; every
// link, file and folder stays as it was.
TEST_F(OutputTargets, LinkLoopsLongChainsAndFoldersAreRefused) {
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        const fs::path folder = caseFolder(command, "refused");
        ASSERT_EQ(::symlink("loop-b", (folder / "loop-a").c_str()), 0);
        ASSERT_EQ(::symlink("loop-a", (folder / "loop-b").c_str()), 0);
        writeFile(folder / "real", "the chain's end\n");
        constexpr int kChain = 45;
        for (int i = 0; i < kChain; ++i) {
            const std::string next = i + 1 == kChain ? "real" : "chain" + std::to_string(i + 1);
            ASSERT_EQ(::symlink(next.c_str(), (folder / ("chain" + std::to_string(i))).c_str()), 0);
        }
        fs::create_directory(folder / "sub");
        writeFile(folder / "sub/kept", "in the folder\n");
        const auto before = namesIn(folder);

        for (const auto& [name, reason] : {std::pair{"loop-a", ELOOP}, std::pair{"chain0", ELOOP},
                                           std::pair{"chain4", ELOOP}, std::pair{"sub", EISDIR}}) {
            SCOPED_TRACE(name);
            const std::string out = (folder / name).string();
            const auto result = command.run(out);
            EXPECT_EQ(result.exitStatus, 1);
            const std::string message = command.refusal(out, reason);
            EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), message.size())),
                      message)
                << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'),
                      command.tool ? 1 : 4);  // diskmap: the two progress lines before
        }
        EXPECT_EQ(namesIn(folder), before);
        EXPECT_EQ(fs::read_symlink(folder / "loop-a"), "loop-b");
        EXPECT_EQ(fs::read_symlink(folder / "chain0"), "chain1");
        EXPECT_EQ(fs::read_symlink(folder / "chain44"), "real");
        EXPECT_EQ(readFile(folder / "real"), "the chain's end\n");
        EXPECT_EQ(namesIn(folder / "sub"), (std::set<std::string>{"kept"}));
    }
}

// The permission rules: what ">" refuses is refused; a file that can be
// replaced with its mode and owner kept is replaced (a new inode); where the
// folder takes no new file, a rename is not allowed, or the owner could not
// be kept, the file is written in place (the same inode, owner and mode).
TEST_F(OutputTargets, PermissionsAsAShellRedirect) {
    if (!othersMayEnter(root.path()))
        GTEST_SKIP() << "the test's folder " << root.path() << " lies in a folder that user " << kUser
                     << ", whom the cases run as, cannot enter; set TMPDIR to a folder open to other users";
    enum Outcome { replaced, inPlace, refused };
    struct Case {
        const char* name;
        int runAs;          // -1: as root
        mode_t folderMode;  // the folder is the user's unless sticky
        int fileOwner;      // -1: no file there before
        mode_t fileMode;
        Outcome outcome;
    };
    const Case cases[] = {
        {"root-0444", -1, 0755, 0, 0444, replaced},
        {"root-foreign", -1, 0755, kOtherUser, 0640, replaced},
        {"own-0644", kUser, 0755, kUser, 0644, replaced},
        {"own-0444", kUser, 0755, kUser, 0444, refused},
        {"foreign-0644", kUser, 0755, kOtherUser, 0644, refused},
        {"foreign-0666", kUser, 0755, kOtherUser, 0666, inPlace},
        {"read-only-folder", kUser, 0555, kUser, 0644, inPlace},
        {"read-only-folder-new", kUser, 0555, -1, 0, refused},
        {"sticky-folder", kUser, 01777, kOtherUser, 0666, inPlace},
    };
    for (const Command& command : commands)
        for (const Case& c : cases) {
            SCOPED_TRACE(command.name + " " + c.name);
            const fs::path folder = caseFolder(command, c.name);
            const fs::path target = folder / ("out" + command.extension);
            if (c.fileOwner >= 0) {
                writeFile(target, "old content\n");
                ASSERT_EQ(
                    ::chown(target.c_str(), static_cast<uid_t>(c.fileOwner), static_cast<gid_t>(c.fileOwner)),
                    0);
                ASSERT_EQ(::chmod(target.c_str(), c.fileMode), 0);
            }
            const uid_t folderOwner = c.folderMode & S_ISVTX ? 0 : static_cast<uid_t>(std::max(c.runAs, 0));
            ASSERT_EQ(::chown(folder.c_str(), folderOwner, folderOwner), 0);
            ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
            const struct stat before = statusOf(target);

            test::ProcessSetup setup;
            setup.user = c.runAs;
            const auto result = command.run(target.string(), setup);
            ASSERT_NE(result.exitStatus, 126) << "cannot run as user " << kUser << " here";
            const struct stat after = statusOf(target);
            std::set<std::string> names;
            if (c.fileOwner >= 0 || c.outcome != refused) names.insert(target.filename());
            EXPECT_EQ(namesIn(folder), names);
            if (c.outcome == refused) {
                EXPECT_EQ(result.exitStatus, 1);
                EXPECT_NE(result.err.find(command.refusal(target.string(), EACCES)), std::string::npos)
                    << result.err;
                if (c.fileOwner >= 0) {
                    EXPECT_EQ(readFile(target), "old content\n");
                }
                continue;
            }
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_TRUE(readFile(target) == reference[command.name]);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (c.outcome == inPlace) {
                EXPECT_EQ(after.st_ino, before.st_ino);
            } else {
                EXPECT_NE(after.st_ino, before.st_ino);
            }
        }
}

// Under a file size limit every command exits 1 with the system's reason
// and leaves nothing; the limit's signal does not end it.
TEST_F(OutputTargets, FileSizeLimitExitsOneAndLeavesNothing) {
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        const fs::path folder = caseFolder(command, "limited");
        test::ProcessSetup setup;
        setup.limits.fileSizeBytes = 300;  // room for the messages, not for the output
        const std::string out = (folder / ("out" + command.extension)).string();
        const auto result = command.run(out, setup);
        EXPECT_EQ(result.exitStatus, 1);
        const std::string line = std::string(command.tool ? "diskmap-tools: " : "") +
                                 "Error in writing file " + out + ": " + std::strerror(EFBIG);
        EXPECT_NE(result.err.find(line + "\n"), std::string::npos) << result.err;
        EXPECT_TRUE(namesIn(folder).empty());
    }
}

#ifdef DISKMAP_TOOLS_EXE
// An output set of export --texture whose members would be one file is
// refused before anything is written: by the OBJ's name, or because the
// material file is a link or a hard link to the OBJ.
TEST_F(OutputTargets, ExportTextureRefusesCollidingMembers) {
    enum Link { none, symbolic, hard };
    struct Case {
        const char* name;
        const char* out;
        Link link;            // x.mtl made as a link to x.obj, which exists for a hard link
        const char* message;  // after "diskmap-tools: " and the folder
        int status;           // 2 for a wrong command line
    };
    const Case cases[] = {
        {"obj-is-mtl", "out.mtl", none,
         "out.mtl: export writes OBJ files (.obj) only; name the output with .obj", 2},
        {"mtl-links-to-obj", "x.obj", symbolic,
         "x.mtl: the same file as @x.obj, which this command also writes", 1},
        {"mtl-hard-link-of-obj", "x.obj", hard,
         "x.mtl: the same file as @x.obj, which this command also writes", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = root / c.name;
        fs::create_directory(folder);
        writeFile(folder / "grid.m", gridMesh(4));
        if (c.link == symbolic) {
            ASSERT_EQ(::symlink("x.obj", (folder / "x.mtl").c_str()), 0);
        } else if (c.link == hard) {
            writeFile(folder / "x.obj", "old\n");
            ASSERT_EQ(::link((folder / "x.obj").c_str(), (folder / "x.mtl").c_str()), 0);
        }
        const auto before = namesIn(folder);
        const auto result = test::runProcess(
            DISKMAP_TOOLS_EXE, "diskmap-tools",
            {"export", (folder / "grid.m").string(), (folder / c.out).string(), "--texture"});
        EXPECT_EQ(result.exitStatus, c.status);
        std::string message = "diskmap-tools: " + folder.string() + "/" + c.message;
        if (message.find('@') != std::string::npos)
            message.replace(message.find('@'), 1, folder.string() + "/");
        EXPECT_EQ(result.err.rfind(message, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(namesIn(folder), before);
        if (c.link == hard) {
            EXPECT_EQ(readFile(folder / "x.obj"), "old\n");
        }
    }
}
#endif

}  // namespace
}  // namespace diskmap
