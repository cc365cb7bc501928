#include "meshio/output_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diskmap {
namespace {

// The folder part of path, with its final "/", or "" for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The content of the symbolic link at path, or "" when it cannot be read.
std::string linkContent(const std::string& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

// path with its last component's symbolic links followed, also to a file
// that does not exist yet. Folders on the way are left as they are: the
// replacement is made in the same folder whichever way it is named.
std::string followLinks(std::string path) {
    constexpr int kMaxLinks = 40;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        const std::string content = linkContent(path);
        if (content.empty()) return path;
        path = content.front() == '/' ? content : folderOf(path) + content;
    }
    return path;
}

// The temporary file of the OutputFile being written, for removal when a
// termination signal arrives; the handler may use only these plain objects.
char signalTempPath[PATH_MAX];
volatile std::sig_atomic_t signalTempArmed = 0;
constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGTERM};
struct sigaction savedActions[std::size(kCleanupSignals)];

extern "C" void removeTempAndResignal(int signalNumber) {
    if (signalTempArmed) ::unlink(signalTempPath);
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        if (kCleanupSignals[i] == signalNumber) ::sigaction(signalNumber, &savedActions[i], nullptr);
    }
    ::raise(signalNumber);
}

// Removes path on a termination signal whose action is the default one,
// until disarmTempRemoval. One temporary file at a time: false, and nothing
// armed, when another is armed already or the path is too long.
bool armTempRemoval(const std::string& path) {
    if (signalTempArmed || path.size() >= sizeof signalTempPath) return false;
    std::memcpy(signalTempPath, path.c_str(), path.size() + 1);
    signalTempArmed = 1;
    struct sigaction action = {};
    action.sa_handler = removeTempAndResignal;
    sigemptyset(&action.sa_mask);
    for (int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        ::sigaction(kCleanupSignals[i], nullptr, &savedActions[i]);
        if (savedActions[i].sa_handler == SIG_DFL) ::sigaction(kCleanupSignals[i], &action, nullptr);
    }
    return true;
}

void disarmTempRemoval() {
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
        if (savedActions[i].sa_handler == SIG_DFL) ::sigaction(kCleanupSignals[i], &savedActions[i], nullptr);
    }
    signalTempArmed = 0;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const char* path) {
    discard();
    path_ = path;
    error_.clear();
    if (path_.empty()) return false;

    // The kernel follows every link here, also those of /proc/self/fd that
    // name a pipe or a socket rather than a path.
    struct stat status;
    const bool exists = ::stat(path, &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) return false;
    if (exists && !S_ISREG(status.st_mode)) {
        fd_ = ::open(path, O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        return fd_ >= 0;
    }
    if (exists) {
        char* real = ::realpath(path, nullptr);
        target_ = real != nullptr ? real : followLinks(path_);
        std::free(real);
    } else {
        target_ = followLinks(path_);
    }

    const std::string folder = folderOf(target_);
    constexpr std::size_t kMaxNameKept = 200;  // leaves room for the suffix within a name's limit
    const std::string stem = folder + "." + target_.substr(folder.size(), kMaxNameKept) + ".tmp" +
                             std::to_string(::getpid()) + "-";
    constexpr int kAttempts = 1000;
    for (int attempt = 0; attempt < kAttempts && fd_ < 0; ++attempt) {
        tempPath_ = stem + std::to_string(attempt);
        // Armed before the file exists, so that a signal never finds it unarmed.
        removesOnSignal_ = armTempRemoval(tempPath_);
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int openError = errno;
        if (fd_ < 0 && removesOnSignal_) {
            disarmTempRemoval();
            removesOnSignal_ = false;
            errno = openError;
        }
        if (fd_ < 0 && openError != EEXIST) break;
    }
    if (fd_ < 0) {
        tempPath_.clear();
        return false;
    }
    if (exists) {
        // Best effort: only a privileged process may give the file away.
        if (::fchown(fd_, status.st_uid, status.st_gid) != 0) {
        }
        if (::fchmod(fd_, status.st_mode & 07777) != 0) {
        }
    }
    return true;
}

bool OutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            fail("writing", written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool OutputFile::commit() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail("closing", errno);
        discard();
        return false;
    }
    if (!tempPath_.empty()) {
        if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
            fail("replacing", errno);
            discard();
            return false;
        }
        tempPath_.clear();
        stopRemovingOnSignal();
    }
    return true;
}

void OutputFile::fail(const char* action, int errorNumber) {
    error_ = std::string("Error in ") + action + " file " + path_ + ": " + std::strerror(errorNumber);
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    stopRemovingOnSignal();
}

void OutputFile::stopRemovingOnSignal() {
    if (removesOnSignal_) disarmTempRemoval();
    removesOnSignal_ = false;
}

}  // namespace diskmap
