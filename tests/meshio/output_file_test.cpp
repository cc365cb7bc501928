// Writing to a path: the replace of an existing file, and the targets that
// are written in place. Every file, device node, pipe and link is made in
// the test's own temporary folder.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "meshio/output_file.h"
#include "meshio/reader.h"
#include "meshio/writer.h"
#include "tests/support/fixtures.h"
#include "tests/support/output_capture.h"
#include "tests/support/run_process.h"

namespace diskmap {
namespace {

using test::OutputCapture;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The tests compare this with the exact set of names they expect, so a temporary file left behind
// by a write fails them. A set makes the order in which the folder lists its entries irrelevant.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

// lstat looks at the link itself, so a symbolic link gives S_IFLNK and not the type of its target.
// A path that cannot be examined gives 0.
mode_t fileType(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

// The mesh is written once to a string stream, and that text is what writing to a path has to
// produce byte for byte, whatever kind of target the path names.
class WriteMeshToPath : public ::testing::Test {
protected:
    void SetUp() override {
        test::build(mesh, test::annulus());
        std::ostringstream out;
        writeMesh(mesh, out);
        expected = out.str();
    }

    // writeMesh(mesh, path), with the lines of its result; the library itself
    // prints nothing.
    bool write(const std::string& path, std::string& errors) {
        OutputCapture capture(2, folder.path());
        const PathResult written = writeMesh(mesh, path.c_str());
        EXPECT_EQ(capture.finish(), "");
        // The message comes without a final newline; adding one here is why the expected texts in
        // the tests end in "\n".
        errors = written ? std::string() : written.message + "\n";
        return written.ok();
    }

    // A device node made here, or a skip where that is not permitted.
    bool makeDevice(const std::string& path, unsigned minor) {
        // Major number 1 holds the Linux memory devices, and minor picks one of them. Making a
        // node usually needs privileges, hence the false result that lets a test skip.
        if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return false;
        const int fd = ::open(path.c_str(), O_WRONLY);  // fails on a folder mounted without devices
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }

    TempDir folder;
    Mesh mesh;
    std::string expected;
};

TEST_F(WriteMeshToPath, CreatesOrReplacesARegularFileKeepingItsMode) {
    const std::string path = (folder / "out.m").string();
    std::string errors;
    ASSERT_TRUE(write(path, errors));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(readFile(path), expected);

    writeFile(path, "old content\n");
    // 0604 is a mode that a newly created file is unlikely to have, so finding it after the write
    // shows that it was carried over from the old file.
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_TRUE(write(path, errors));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(readFile(path), expected);
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"out.m"}));
}

// The replacement keeps the extended attributes that the process may set,
// and works where the temporary file's absolute name would pass PATH_MAX.
TEST_F(WriteMeshToPath, ReplacementKeepsExtendedAttributesAndNeedsNoLongAbsoluteName) {
    const std::string path = (folder / "out.m").string();
    writeFile(path, "old content\n");
    // The size 4 leaves out the terminating null. The zeroed buffer below supplies it again for
    // the string comparison.
    if (::setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
    std::string errors;
    ASSERT_TRUE(write(path, errors)) << errors;
    char value[16] = {};
    EXPECT_EQ(::getxattr(path.c_str(), "user.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
    EXPECT_EQ(readFile(path), expected);

    const std::string name(220, 'n');
    std::string deep = folder.path().string();
    // With a PATH_MAX of 4096 the folder grows to 4096 - 8 - 220 = 3868 bytes, and the target has
    // 3868 + 1 + 220 = 4089. That leaves too little room for a longer temporary name when it is
    // given as an absolute path.
    for (std::size_t length = PATH_MAX - 8 - name.size(); deep.size() < length;) {
        deep += '/';
        // A step adds at most 250 bytes, since one name may not pass NAME_MAX, and mkdir makes one
        // level per call.
        deep.append(std::min<std::size_t>(250, length - deep.size()), 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    const std::string target = deep + "/" + name;  // within PATH_MAX; its temporary file's name is not
    ASSERT_LT(target.size(), static_cast<std::size_t>(PATH_MAX));
    ASSERT_LE(name.size(), static_cast<std::size_t>(NAME_MAX));
    writeFile(target, "old content\n");
    ASSERT_TRUE(write(target, errors)) << errors;
    EXPECT_EQ(readFile(target), expected);
    EXPECT_EQ(namesIn(deep), (std::set<std::string>{name}));
}

TEST_F(WriteMeshToPath, SamePathAsInputAndOutput) {
    const std::string path = (folder / "mesh.m").string();
    writeFile(path, expected);
    // The reference is a round trip through streams and not expected itself, because the reader
    // keeps coordinates in single precision and could change the text.
    Mesh fromStream;
    std::istringstream in(expected);
    ASSERT_TRUE(readMesh(fromStream, in, path));
    std::ostringstream reference;
    writeMesh(fromStream, reference);

    Mesh fromFile;
    ASSERT_TRUE(readMesh(fromFile, path.c_str()).ok());
    // The file is input and output at once, so the mesh must no longer depend on it when the write
    // replaces it.
    ASSERT_TRUE(writeMesh(fromFile, path.c_str()).ok());
    EXPECT_EQ(readFile(path), reference.str());
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"mesh.m"}));
}

TEST_F(WriteMeshToPath, FollowsSymbolicLinksAndKeepsThem) {
    std::filesystem::create_directory(folder / "sub");
    const std::string real = (folder / "sub/real.m").string();
    writeFile(real, "old content\n");
    const std::string link = (folder / "link.m").string();
    // A relative link text is resolved from the folder of the link, not from the working directory
    // of the process.
    ASSERT_EQ(::symlink("sub/real.m", link.c_str()), 0);
    const std::string dangling = (folder / "dangling.m").string();
    // The target does not exist yet; the write has to create it behind the link.
    ASSERT_EQ(::symlink("sub/new.m", dangling.c_str()), 0);

    std::string errors;
    ASSERT_TRUE(write(link, errors));
    ASSERT_TRUE(write(dangling, errors));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(fileType(link), S_IFLNK);
    EXPECT_EQ(fileType(dangling), S_IFLNK);
    EXPECT_EQ(std::filesystem::read_symlink(link), "sub/real.m");
    EXPECT_EQ(readFile(real), expected);
    EXPECT_EQ(readFile(folder / "sub/new.m"), expected);
    // Neither the folder of the links nor the folder of their targets may keep a temporary file.
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"sub", "link.m", "dangling.m"}));
    EXPECT_EQ(namesIn(folder / "sub"), (std::set<std::string>{"real.m", "new.m"}));
}

TEST_F(WriteMeshToPath, UnopenableTargetsAreReportedAndNothingIsCreated) {
    const std::string folderPath = folder.path().string();
    const std::string longName(NAME_MAX + 1, 'n');
    // In order: a parent folder that does not exist, a folder as the target, a regular file used
    // as a folder, and a name one byte over the limit.
    const std::pair<std::string, int> cases[] = {{folderPath + "/missing/out.m", ENOENT},
                                                 {folderPath, EISDIR},
                                                 {folderPath + "/file.m/out.m", ENOTDIR},
                                                 {folderPath + "/" + longName, ENAMETOOLONG}};
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        // Rewritten for each case, so damage done by one does not carry over to the next.
        writeFile(folder / "file.m", "old content\n");
        std::string errors;
        EXPECT_FALSE(write(path, errors));
        EXPECT_EQ(errors, "Error is opening file " + path + "\n" + std::strerror(reason) + "\n");
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"file.m"}));
        EXPECT_EQ(readFile(folder / "file.m"), "old content\n");
    }
}

TEST_F(WriteMeshToPath, FailedWriteLeavesTheTargetAndNoTemporaryFile) {
    const std::string path = (folder / "out.m").string();
    writeFile(path, "old content\n");
    // The text must be well over the limit of 200 bytes set below, or the write would not fail.
    ASSERT_GT(expected.size(), 400u);

    // A file size limit makes a write fail part way, as a full disk would.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The hard limit stays as it is, because a process without privileges could not raise it again
    // afterwards.
    const struct rlimit limited = {200, saved.rlim_max};
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write past the
    // limit returns EFBIG instead.
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string errors;
    // Limit and handler are put back before the expectations below, so that their own output is
    // not cut by the limit.
    const bool written = write(path, errors);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(errors, "Error in writing file " + path + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(readFile(path), "old content\n");
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"out.m"}));
}

TEST_F(WriteMeshToPath, DevicesAreWrittenInPlaceAndStayDevices) {
    struct Case {
        const char* name;
        unsigned minor;
        bool written;
        int error;  // reported after the opening; 0 for none
    };
    // On Linux, character device 1:3 is the null device, which accepts what is written, and 1:7 is
    // the full device, which opens normally and then answers writes with ENOSPC.
    for (const Case& c : {Case{"null", 3, true, 0}, Case{"full", 7, false, ENOSPC}}) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        if (!makeDevice(path, c.minor)) GTEST_SKIP() << "cannot make or open a device node here";
        std::string errors;
        EXPECT_EQ(write(path, errors), c.written);
        const std::string reported =
            c.error == 0 ? std::string()
                         : "Error in writing file " + path + ": " + std::strerror(c.error) + "\n";
        EXPECT_EQ(errors, reported);
        struct stat status;
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
        // The same device number shows that the node itself was written to; a replace by renaming
        // would have left a regular file here.
        EXPECT_EQ(status.st_rdev, makedev(1, c.minor));
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{c.name}));
        // The next case expects its own node to be the sole entry in the folder.
        std::filesystem::remove(path);
    }
}

TEST_F(WriteMeshToPath, NamedPipeIsWrittenInPlace) {
    const std::string path = (folder / "pipe").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for writing blocks until someone opens it for reading, so the reader needs
    // its own thread and has to start before the write. It finishes when the writer closes the
    // pipe.
    std::thread reader([&] { received = readFile(path); });
    std::string errors;
    const bool written = write(path, errors);
    if (!written) {
        // Release the reader, which waits for a writer to open the pipe.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    // received belongs to the reader until the join; reading it earlier would be a data race.
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(received, expected);
    EXPECT_EQ(fileType(path), S_IFIFO);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"pipe"}));
}

// The answers of a file system that OutputFile meets through
// outputSystemCalls(): a rename refused as busy (a mount point), no
// fallocate, a disk that is full once spaceLeft more bytes are written.
struct FileSystemAnswers {
    bool renameBusy = false;
    bool noFallocate = false;
    long long spaceLeft = -1;     // -1: no end of space
    bool countFromStart = false;  // spaceLeft counts from the first write, else from the refused rename
};
FileSystemAnswers answers;
bool counting = false;

ssize_t answeredWrite(int fd, const void* bytes, std::size_t size) {
    const bool full = counting && answers.spaceLeft >= 0;
    if (full && answers.spaceLeft == 0) {
        errno = ENOSPC;
        return -1;
    }
    if (full) size = std::min<std::size_t>(size, static_cast<std::size_t>(answers.spaceLeft));
    const ssize_t written = ::write(fd, bytes, size);
    if (full && written > 0) answers.spaceLeft -= written;
    return written;
}

int answeredFallocate(int fd, int mode, off_t offset, off_t length) {
    if (answers.noFallocate) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (counting && answers.spaceLeft >= 0 && length > answers.spaceLeft) {
        errno = ENOSPC;
        return -1;
    }
    return ::fallocate(fd, mode, offset, length);
}

int answeredRename(int fromFolder, const char* from, int toFolder, const char* to) {
    if (!answers.renameBusy) return ::renameat(fromFolder, from, toFolder, to);
    counting = true;
    errno = EBUSY;
    return -1;
}

// The answers in force for the life of the object.
class AnsweringFileSystem {
public:
    explicit AnsweringFileSystem(const FileSystemAnswers& given) : saved_(outputSystemCalls()) {
        answers = given;
        counting = given.countFromStart;
        outputSystemCalls() = {answeredWrite, answeredFallocate, answeredRename};
    }
    ~AnsweringFileSystem() { outputSystemCalls() = saved_; }
    AnsweringFileSystem(const AnsweringFileSystem&) = delete;
    AnsweringFileSystem& operator=(const AnsweringFileSystem&) = delete;

private:
    OutputSystemCalls saved_;
};

constexpr uid_t kOtherUser = 4243;

// writeMesh(mesh, name) in a child process run as kOtherUser from folder,
// which it cannot add files to: the target is written in place. The child's
// report reaches errors; false for a failed write, or a child that could not
// become the user (reported so in errors).
bool writeAsOtherUser(Mesh& mesh, const std::filesystem::path& folder, const std::string& name,
                      std::string& errors) {
    int report[2];
    if (::pipe(report) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (::chdir(folder.c_str()) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 ||
            ::setuid(kOtherUser) != 0) {
            ::_exit(2);
        }
        const PathResult written = writeMesh(mesh, name.c_str());
        const std::string line = written ? std::string() : written.message + "\n";
        if (::write(report[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
        ::_exit(written ? 0 : 1);
    }
    ::close(report[1]);
    errors.clear();
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        errors.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) errors = "cannot write as user 4243 here\n";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A target that is not replaced but written in place: one that refuses the
// rename as busy (a file mounted into a container), or one in a folder that
// takes no new file. Where the file system has no fallocate, the space is
// reserved by writing zeros past the old end (and over its holes) first, so
// that a disk that fills up leaves the old file as it read.
TEST_F(WriteMeshToPath, InPlaceWritesReserveTheirSpaceOrLeaveTheOldFile) {
    enum Way { busyRename, folderTakesNoFile };
    struct Case {
        const char* name;
        Way way;
        bool noFallocate;
        long long spaceLeft;  // -1: enough
        bool sparse;          // the old file begins with a hole longer than the new mesh
    };
    const Case cases[] = {
        {"busy", busyRename, false, -1, false},
        {"busy, no fallocate", busyRename, true, -1, false},
        {"busy, full", busyRename, false, 100, false},
        {"busy, no fallocate, full", busyRename, true, 100, false},
        {"busy, no fallocate, full, sparse", busyRename, true, 100, true},
        {"read-only folder, no fallocate", folderTakesNoFile, true, -1, false},
        {"read-only folder, full", folderTakesNoFile, false, 100, false},
        {"read-only folder, no fallocate, full", folderTakesNoFile, true, 100, false},
        {"read-only folder, no fallocate, full, sparse", folderTakesNoFile, true, 100, true},
    };
    ASSERT_GT(expected.size(), 400u);
    const std::filesystem::path at = folder / "at";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directory(at);
        const std::string path = (at / "out.m").string();
        std::string old = "old content\n";
        if (c.sparse) {
            old = std::string(1 << 16, '\0') + "old content after a hole\n";
            writeFile(path, "");
            ASSERT_EQ(::truncate(path.c_str(), 1 << 16), 0);
            std::ofstream(path, std::ios::app) << "old content after a hole\n";
            const int fd = ::open(path.c_str(), O_RDONLY);
            const bool holeTold = ::lseek(fd, 0, SEEK_HOLE) == 0;
            ::close(fd);
            ASSERT_EQ(readFile(path), old);
            if (!holeTold) {
                std::filesystem::remove_all(at);
                continue;  // a file system that tells no holes has none to fill
            }
        } else {
            writeFile(path, old);
        }
        struct stat before;
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        bool written = false;
        std::string errors;
        {
            const AnsweringFileSystem answering(
                {c.way == busyRename, c.noFallocate, c.spaceLeft, c.way == folderTakesNoFile});
            if (c.way == busyRename) {
                written = write(path, errors);
            } else {
                ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0);
                ASSERT_EQ(::chown(at.c_str(), kOtherUser, kOtherUser), 0);
                ASSERT_EQ(::chmod(at.c_str(), 0555), 0);
                written = writeAsOtherUser(mesh, at, "out.m", errors);
                ASSERT_NE(errors, "cannot write as user 4243 here\n");
                ::chmod(at.c_str(), 0755);
            }
        }
        const std::string shownPath = c.way == busyRename ? path : "out.m";
        if (c.spaceLeft < 0) {
            EXPECT_TRUE(written) << errors;
            EXPECT_TRUE(readFile(path) == expected);
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(errors, "Error in writing file " + shownPath + ": " + std::strerror(ENOSPC) + "\n");
            EXPECT_TRUE(readFile(path) == old);
        }
        struct stat after;
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(namesIn(at), (std::set<std::string>{"out.m"}));
        std::filesystem::remove_all(at);
    }
}

// Another process holding a file open: a child that opens path with flags
// at offset, waits, then writes its last line through that descriptor.
class DescriptorHolder {
public:
    DescriptorHolder(const std::string& path, int flags, off_t offset) {
        if (::pipe(ready_) != 0 || ::pipe(go_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready_[0]);
            ::close(go_[1]);
            const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
            if (fd < 0 || (offset > 0 && ::lseek(fd, offset, SEEK_SET) != offset)) ::_exit(2);
            if (::write(ready_[1], &fd, sizeof fd) != sizeof fd) ::_exit(2);
            char line[64];
            const ssize_t got = ::read(go_[0], line, sizeof line);
            ::_exit(got > 0 && ::write(fd, line, static_cast<std::size_t>(got)) != got ? 3 : 0);
        }
        ::close(ready_[1]);
        ::close(go_[0]);
        ready_[1] = go_[0] = -1;
        int fd = -1;
        if (pid_ > 0 && ::read(ready_[0], &fd, sizeof fd) == sizeof fd) fd_ = fd;
    }
    ~DescriptorHolder() { finish(""); }
    DescriptorHolder(const DescriptorHolder&) = delete;
    DescriptorHolder& operator=(const DescriptorHolder&) = delete;

    // The descriptor's name, empty when the child could not open the file.
    std::string path() const {
        return fd_ < 0 ? std::string() : "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd_);
    }

    // Lets the child write lastLine (nothing for "") and end; its exit status.
    int finish(const std::string& lastLine) {
        if (pid_ <= 0) return -1;
        if (::write(go_[1], lastLine.data(), lastLine.size()) < 0) {
        }
        for (int fd : {ready_[0], go_[1]}) ::close(fd);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int ready_[2] = {-1, -1};  // the child's descriptor number, once it holds the file
    int go_[2] = {-1, -1};     // the child's last line
    pid_t pid_ = -1;
    int fd_ = -1;
};

// A path through another process's descriptor (/proc/PID/fd/N) writes into
// the file that process has open, as a path through one of this process's
// own does: appended, or at the descriptor's offset; the file is never
// replaced, so the process goes on writing into the file that holds the
// mesh. A read-only descriptor is refused.
TEST_F(WriteMeshToPath, AnotherProcesssDescriptorIsWrittenIntoItsOpenFile) {
    struct Case {
        const char* name;
        int flags;
        off_t offset;
        bool written;
        std::string after;  // the file once the process has written its last line
    };
    const std::string earlier = "an earlier line\n", later = "a later line\n";
    const Case cases[] = {
        {"appends", O_WRONLY | O_APPEND, 0, true, earlier + "old tail\n" + expected + later},
        {"at its offset", O_WRONLY, static_cast<off_t>(earlier.size()), true,
         earlier + later + expected.substr(later.size())},
        {"read-only", O_RDONLY, 0, false, earlier + "old tail\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = (folder / "log").string();
        writeFile(log, earlier + "old tail\n");
        struct stat before;
        ASSERT_EQ(::stat(log.c_str(), &before), 0);
        DescriptorHolder holder(log, c.flags, c.offset);
        const std::string path = holder.path();
        ASSERT_FALSE(path.empty());

        std::string errors;
        EXPECT_EQ(write(path, errors), c.written);
        const std::string refusal = "Error is opening file " + path + "\n" + std::strerror(EBADF) + "\n";
        EXPECT_EQ(errors, c.written ? std::string() : refusal);
        EXPECT_EQ(holder.finish(c.written ? later : ""), 0);
        EXPECT_TRUE(readFile(log) == c.after) << readFile(log);
        struct stat after;
        ASSERT_EQ(::stat(log.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"log"}));
        std::filesystem::remove(log);
    }
}

}  // namespace
}  // namespace diskmap
