#include "meshio/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "meshio/gzip_compress.h"
#include "meshio/output_target.h"
#include "meshio/temporary_registry.h"
#include "meshio/text.h"

namespace diskmap {
namespace {

// Copies the extended attributes (ACLs among them) of the file at from to the
// file at to, as far as the process may read and set them.
void copyExtendedAttributes(int from, int to) {
    const ssize_t listSize = ::flistxattr(from, nullptr, 0);
    if (listSize <= 0) return;
    std::vector<char> names(static_cast<std::size_t>(listSize));
    const ssize_t listed = ::flistxattr(from, names.data(), names.size());
    if (listed <= 0) return;
    std::vector<char> value;
    // The names lie one after another, each ended by a NUL: after a first name user.a the next
    // begins at offset 7.
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got >= 0 && ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
        }
    }
}

bool writeAll(int fd, std::string_view bytes, int& errorNumber) {
    while (!bytes.empty()) {
        const ssize_t written = outputSystemCalls().write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd ready = {fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (written <= 0) {
            errorNumber = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// fsync, where the file system can sync at all.
bool sync(int fd, int& errorNumber) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return true;
    errorNumber = errno;
    return false;
}

// Whether size bytes fit under the file size limit.
bool withinSizeLimit(std::size_t size, int& errorNumber) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
        errorNumber = EFBIG;
        return false;
    }
    return true;
}

// Gives the first size bytes of the regular file fd their blocks without
// changing what the file reads as, so that writing them over fails on no
// full disk: by fallocate, or where the file system has none, by zeros
// written over its holes and from its end up to size, then synced (a
// delayed allocation fails at the latest there). At a failure the file is
// cut back to its old size, and reads as before.
bool reserveSpace(int fd, off_t size, int& errorNumber) {
    if (size == 0 || outputSystemCalls().fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) {
        errorNumber = errno;
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        errorNumber = errno;
        return false;
    }
    const off_t oldSize = status.st_size;
    const std::vector<char> zeros(std::size_t{1} << 16);
    bool reserved = true;
    for (off_t at = 0; reserved && at < size;) {
        off_t hole = at < oldSize ? ::lseek(fd, at, SEEK_HOLE) : at;
        if (hole < 0) hole = oldSize;  // no holes told: all of the file is data
        if (hole >= size) break;
        off_t end = hole < oldSize ? ::lseek(fd, hole, SEEK_DATA) : size;
        if (end < 0 || end > size) end = size;  // no data after the hole: filled to size
        reserved = ::lseek(fd, hole, SEEK_SET) == hole;
        for (off_t left = end - hole; reserved && left > 0;) {
            const std::size_t chunk = std::min(zeros.size(), static_cast<std::size_t>(left));
            reserved = writeAll(fd, std::string_view(zeros.data(), chunk), errorNumber);
            left -= static_cast<off_t>(chunk);
        }
        at = end;
    }
    if (reserved && sync(fd, errorNumber)) return true;
    if (errorNumber == 0) errorNumber = errno;
    if (::ftruncate(fd, oldSize) != 0) {
    }
    return false;
}

// Writes bytes over the content of the regular file fd, whose space is
// reserved: from its start, cut to their length, synced.
bool overwrite(int fd, std::string_view bytes, int& errorNumber) {
    if (::lseek(fd, 0, SEEK_SET) != 0 || !writeAll(fd, bytes, errorNumber) ||
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || !sync(fd, errorNumber)) {
        if (errorNumber == 0) errorNumber = errno;
        return false;
    }
    return true;
}

}  // namespace

OutputSystemCalls& outputSystemCalls() {
    static OutputSystemCalls calls = {::write, ::fallocate, ::renameat};
    return calls;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::refuse(int errorNumber) {
    // The number comes by value, so what discard does to errno cannot change it. After a failed
    // open only this number is set; error_ stays empty.
    discard();
    errorNumber_ = errorNumber;
    return false;
}

bool OutputFile::open(const char* path) {
    discard();
    path_ = path;
    error_.clear();
    errorNumber_ = 0;

    const OutputTarget target = resolveOutputTarget(path_);
    if (target.errorNumber != 0) return refuse(target.errorNumber);
    struct stat status;
    if (target.way == OutputWay::descriptor) {
        const int flags = ::fcntl(target.descriptor, F_GETFL);
        if (flags < 0 || (flags & O_PATH) || (flags & O_ACCMODE) == O_RDONLY) return refuse(EBADF);
        fd_ = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) return refuse(errno);
        if (::fstat(fd_, &status) != 0) return refuse(errno);
        if (S_ISDIR(status.st_mode)) return refuse(EISDIR);
        mode_ = Mode::stream;
    } else if (target.way == OutputWay::processDescriptor) {
        fd_ = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (target.appends ? O_APPEND : 0));
        if (fd_ < 0) return refuse(errno);
        if (::fstat(fd_, &status) != 0) return refuse(errno);
        if (S_ISDIR(status.st_mode)) return refuse(EISDIR);
        if (S_ISREG(status.st_mode) && !target.appends && ::lseek(fd_, target.offset, SEEK_SET) < 0)
            return refuse(errno);
        mode_ = Mode::stream;
    } else if (target.way == OutputWay::inPlace) {
        fd_ = ::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return refuse(errno);
        if (::fstat(fd_, &status) != 0) return refuse(errno);
        mode_ = Mode::stream;
    } else {
        name_ = target.name;
        const char* folderPath = target.folder.empty() ? "." : target.folder.c_str();
        folderFd_ = ::open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderSyncs_ = folderFd_ >= 0;
        if (folderFd_ < 0 && errno == EACCES)
            folderFd_ = ::open(folderPath, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd_ < 0) return refuse(errno);
        if (!openReplacement(target.exists ? &target.status : nullptr)) return false;
        if (target.exists) {
            status = target.status;
        } else if (::fstat(folderFd_, &status) != 0) {
            return refuse(errno);
        }
        isNewName_ = !target.exists;
    }
    device_ = status.st_dev;
    inode_ = status.st_ino;
    return true;
}

// Opens the temporary file beside the target, or, where that cannot keep
// the existing target's owner and group, the target itself for rewriting.
bool OutputFile::openReplacement(const struct stat* existing) {
    if (existing != nullptr) {
        // What ">" would do first: a file the process may not write is refused.
        targetFd_ = ::openat(folderFd_, name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (targetFd_ < 0) return refuse(errno);
    }
    auto rewriteInPlace = [&]() {
        if (fd_ >= 0) ::close(fd_);
        if (!tempName_.empty()) ::unlinkat(folderFd_, tempName_.c_str(), 0);
        unregisterTemporary(temporary_);
        tempName_.clear();
        fd_ = targetFd_;
        targetFd_ = -1;
        mode_ = Mode::rewrite;
        return true;
    };

    constexpr std::size_t kMaxNameKept = 200;  // leaves room for the suffix within a name's limit
    std::string stem(1, '.');
    stem.append(name_, 0, kMaxNameKept).append(".tmp").append(std::to_string(::getpid())).append("-");
    constexpr int kAttempts = 1000;
    for (int attempt = 0; attempt < kAttempts && fd_ < 0; ++attempt) {
        tempName_ = stem + std::to_string(attempt);
        // Read and write: read back should the target refuse the rename.
        fd_ = createTemporary(folderFd_, tempName_, O_RDWR | O_CLOEXEC, 0666, temporary_);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const int reason = errno;
        tempName_.clear();
        if (targetFd_ >= 0 && (reason == EACCES || reason == EPERM)) return rewriteInPlace();
        return refuse(reason);
    }
    mode_ = Mode::replace;
    if (existing == nullptr) return true;

    struct stat made;
    if (::fstat(fd_, &made) != 0 || ((made.st_uid != existing->st_uid || made.st_gid != existing->st_gid) &&
                                     ::fchown(fd_, existing->st_uid, existing->st_gid) != 0)) {
        return rewriteInPlace();
    }
    if (::fchmod(fd_, existing->st_mode & 07777) != 0) {
    }
    copyExtendedAttributes(targetFd_, fd_);
    return true;
}

bool OutputFile::write(std::string_view bytes) {
    if (mode_ == Mode::rewrite) {
        pending_.append(bytes);
        return true;
    }
    int reason = 0;
    if (writeAll(fd_, bytes, reason)) return true;
    fail("writing", reason);
    return false;
}

bool OutputFile::commit() {
    OutputFile* self = this;
    return commitAll(std::span<OutputFile* const>(&self, 1)) == nullptr;
}

OutputFile* commitAll(std::span<OutputFile* const> files) {
    OutputFile* failed = nullptr;
    // Syncing, reserving space and closing come first, so that they can fail while no target has
    // been replaced or rewritten yet. In the second pass, files already in place stay there when a
    // later one fails.
    for (OutputFile* file : files) {
        if (!file->finishWriting()) {
            failed = file;
            break;
        }
    }
    if (failed == nullptr) {
        beginCommit();
        for (OutputFile* file : files) {
            if (!file->putInPlace()) {
                failed = file;
                break;
            }
        }
        endCommit();
    }
    // discard leaves error_ alone, so the returned file still holds the reason.
    for (OutputFile* file : files) file->discard();
    return failed;
}

bool OutputFile::finishWriting() {
    int reason = 0;
    if (mode_ == Mode::replace) {
        if (!sync(fd_, reason)) {
            fail("writing", reason);
            return false;
        }
        if (targetFd_ >= 0) {
            readBackFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
            if (readBackFd_ < 0) {
                fail("writing", errno);
                return false;
            }
        }
    } else if (mode_ == Mode::rewrite) {
        // Space first, so that a full disk or a size limit fails before the
        // file changes.
        if (!withinSizeLimit(pending_.size(), reason) ||
            !reserveSpace(fd_, static_cast<off_t>(pending_.size()), reason)) {
            fail("writing", reason);
            return false;
        }
        return true;
    }
    return closeFile(fd_);
}

bool OutputFile::closeFile(int& descriptor) {
    const int fd = descriptor;
    descriptor = -1;
    if (::close(fd) != 0) {
        fail("closing", errno);
        return false;
    }
    return true;
}

bool OutputFile::putInPlace() {
    int reason = 0;
    if (mode_ == Mode::rewrite) {
        if (!overwrite(fd_, pending_, reason)) {
            fail("writing", reason);
            return false;
        }
        return closeFile(fd_);
    }
    if (mode_ != Mode::replace) return true;
    if (outputSystemCalls().renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str()) != 0) {
        if (errno == EBUSY && readBackFd_ >= 0) return rewriteFromReplacement();
        fail("replacing", errno);
        return false;
    }
    tempName_.clear();
    unregisterTemporary(temporary_);
    if (folderSyncs_ && !sync(folderFd_, reason)) {
        fail("replacing", reason);
        return false;
    }
    return true;
}

// The target is a mount point (a file mounted into a container, say), which
// no rename may replace: it is written in place with the temporary file's
// bytes, which discard() then removes.
bool OutputFile::rewriteFromReplacement() {
    int reason = 0;
    struct stat status;
    if (::fstat(readBackFd_, &status) != 0) {
        fail("writing", errno);
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    void* mapped = nullptr;
    if (size > 0) {
        mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, readBackFd_, 0);
        if (mapped == MAP_FAILED) {
            fail("writing", errno);
            return false;
        }
    }
    const std::string_view bytes(static_cast<const char*>(mapped), size);
    const bool written =
        reserveSpace(targetFd_, status.st_size, reason) && overwrite(targetFd_, bytes, reason);
    if (mapped != nullptr) ::munmap(mapped, size);
    if (!written) {
        fail("writing", reason);
        return false;
    }
    return closeFile(targetFd_);
}

bool OutputFile::sameFile(const OutputFile& other) const {
    return mode_ != Mode::closed && other.mode_ != Mode::closed && device_ == other.device_ &&
           inode_ == other.inode_ && isNewName_ == other.isNewName_ && (!isNewName_ || name_ == other.name_);
}

bool OutputFile::isFile(const char* path) const {
    struct stat status;
    // A new name has only its folder's inode, so it matches no file.
    return mode_ != Mode::closed && !isNewName_ && ::stat(path, &status) == 0 && status.st_dev == device_ &&
           status.st_ino == inode_;
}

void OutputFile::fail(const char* action, int errorNumber) {
    errorNumber_ = errorNumber;
    error_ = std::string("Error in ") + action + " file " + printableName(path_) + ": " +
             std::strerror(errorNumber);
}

void OutputFile::discard() {
    for (int* fd : {&fd_, &targetFd_, &readBackFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!tempName_.empty()) ::unlinkat(folderFd_, tempName_.c_str(), 0);
    tempName_.clear();
    unregisterTemporary(temporary_);
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
    folderSyncs_ = false;
    pending_.clear();
    pending_.shrink_to_fit();
    mode_ = Mode::closed;
}

bool writeAndCommit(OutputFile& file, const OutputParts& produce, bool compressed) {
    bool written = true;
    if (compressed) {
        std::string joined;
        produce([&joined](std::string_view part) { joined.append(part); });
        written = file.write(gzipCompressed(joined));
    } else {
        produce([&](std::string_view part) { written = written && file.write(part); });
    }
    return written && file.commit();
}

}  // namespace diskmap
