/*
 * Writes output files so that a target keeps its old content until the commit, as far as its kind
 * allows. open follows the path's links and picks a mode: a temporary file beside the target that
 * is later renamed over it, a rewrite of the target from memory, or a plain stream for descriptors
 * and devices. write feeds whichever was picked, and commitAll finishes all files before it puts
 * the first in place. A signal handler, sharing tempSlots and phase with this code, removes
 * temporary files when a signal ends the process and holds signals back during a commit.
 */
#include "meshio/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include "meshio/path_names.h"
#include "meshio/text.h"

namespace diskmap {
namespace {

constexpr int kMaxLinks = 40;  // the kernel's limit on the links of one lookup

// The content of the symbolic link at path; false when it cannot be read.
bool linkContent(const std::string& path, std::string& content) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        // readlink cuts a long content without saying so. A result that fills the buffer may be
        // cut, so it is read again with twice the room, 512 bytes after 256.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            content.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether folder (as folderOf gives it) is this process's descriptor folder.
bool isDescriptorFolder(const std::string& folder) {
    // Comparing inodes instead of names also recognises other spellings, such as /dev/fd where
    // that is a link to /proc/self/fd.
    struct stat status, own;
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0) return false;
    for (const char* descriptors : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        if (::stat(descriptors, &own) == 0 && sameInode(status, own)) return true;
    }
    return false;
}

// The descriptor that a name in the descriptor folder stands for, or -1.
int descriptorNamed(const std::string& name) {
    // Nine digits are at most 999999999, which fits an int, so stoi cannot throw.
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(name);
}

// Where a path leads once the links of its last component are followed.
struct Resolved {
    int errorNumber = 0;  // the reason it cannot be used, or 0
    int descriptor = -1;  // a descriptor of this process, reached through its descriptor folder
    std::string path;     // otherwise the file itself, existing or not
    bool exists = false;
    struct stat status = {};
};

// Follows one link per round. If out links to /dev/stdout and that to /proc/self/fd/1, the third
// round finds the descriptor folder and returns descriptor 1.
Resolved resolve(std::string path) {
    Resolved result;
    for (int links = 0;; ++links) {
        const std::string folder = folderOf(path);
        // Asked before lstat, because the entries of this folder are links whose content, such as
        // that of a pipe, need not be a usable path.
        if (isDescriptorFolder(folder)) {
            const std::string name = path.substr(folder.size());
            result.descriptor = descriptorNamed(name);
            if (result.descriptor < 0) result.errorNumber = name.empty() ? EISDIR : EBADF;
            return result;
        }
        if (::lstat(path.c_str(), &result.status) != 0) {
            // A name that does not exist is no error: path then tells where the file is to be
            // created, also at the end of a dangling link.
            if (errno != ENOENT) result.errorNumber = errno;
            result.path = path;
            return result;
        }
        if (!S_ISLNK(result.status.st_mode)) {
            result.exists = true;
            result.path = path;
            return result;
        }
        std::string content;
        // Forty links are followed; a forty-first, as in a loop of links, ends the search.
        if (links == kMaxLinks) {
            result.errorNumber = ELOOP;
            return result;
        }
        if (!linkContent(path, content)) {
            result.errorNumber = errno;
            return result;
        }
        if (content.empty()) {
            result.errorNumber = ENOENT;
            return result;
        }
        // A relative link counts from the folder that holds it: a/out with content b/x leads to
        // a/b/x.
        path = content.front() == '/' ? content : folder + content;
    }
}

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

// The signals whose default action ends the process. The faults are raised
// by the program itself: they remove the temporary files but are never held.
bool isFault(int signalNumber) {
    switch (signalNumber) {
        case SIGABRT:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGSEGV:
        case SIGSYS:
            return true;
        default:
            return false;
    }
}

std::vector<int> endingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,  SIGUSR2,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT};
    // Added in a loop because the real-time range may be known only at run time.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    for (int s : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS}) signals.push_back(s);
    return signals;
}

// What the handler may use: plain objects only. A slot is filled before it
// is armed and disarmed before its folder descriptor is closed.
struct TempSlot {
    volatile std::sig_atomic_t armed = 0;
    int folderFd = -1;
    char name[NAME_MAX + 1] = {};
};
constexpr int kSlots = 16;
TempSlot tempSlots[kSlots];

// An ending signal acts at once while writing, is remembered while committing and is dropped once
// committed; the faults act in each phase.
enum Phase : int { kWriting = 0, kCommitting = 1, kCommitted = 2 };
volatile std::sig_atomic_t phase = kWriting;
volatile std::sig_atomic_t heldSignal = 0;  // the first signal that arrived while committing
bool holdsOnceCommitted = false;

struct sigaction savedActions[NSIG];
bool caught[NSIG];
bool handlerInstalled = false;
int armedSlots = 0;

// Runs inside a signal, so it keeps to async-signal-safe calls and plain objects. Restoring the
// default action and raising the signal again lets the parent process see which signal ended this
// one.
extern "C" void onEndingSignal(int signalNumber) {
    // The interrupted code may be about to read errno from its own call.
    const int savedErrno = errno;
    if (phase != kWriting && !isFault(signalNumber)) {
        if (phase == kCommitting && heldSignal == 0) heldSignal = signalNumber;
        errno = savedErrno;
        return;
    }
    for (TempSlot& slot : tempSlots) {
        if (slot.armed) ::unlinkat(slot.folderFd, slot.name, 0);
    }
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::raise(signalNumber);  // delivered once the handler returns
    errno = savedErrno;
}

void installHandler() {
    if (handlerInstalled) return;
    handlerInstalled = true;
    struct sigaction action = {};
    action.sa_handler = onEndingSignal;
    sigfillset(&action.sa_mask);
    for (int s : endingSignals()) {
        // Only a signal still at its default action is taken over; one that is ignored, as SIGHUP
        // under nohup, or has its own handler stays as it is.
        caught[s] = ::sigaction(s, nullptr, &savedActions[s]) == 0 &&
                    !(savedActions[s].sa_flags & SA_SIGINFO) && savedActions[s].sa_handler == SIG_DFL &&
                    ::sigaction(s, &action, nullptr) == 0;
    }
}

void uninstallHandlerWhenIdle() {
    // After kCommitted the handler stays, since restoring the default would let a signal end the
    // process again.
    if (!handlerInstalled || armedSlots > 0 || phase != kWriting) return;
    for (int s = 1; s < NSIG; ++s) {
        if (caught[s]) ::sigaction(s, &savedActions[s], nullptr);
        caught[s] = false;
    }
    handlerInstalled = false;
}

// The slot now covering the temporary file name in folderFd, or -1 when all
// are taken (the file is then not removed on a signal).
int armSlot(int folderFd, const std::string& name) {
    for (int i = 0; i < kSlots; ++i) {
        TempSlot& slot = tempSlots[i];
        if (slot.armed || name.size() >= sizeof slot.name) continue;
        slot.folderFd = folderFd;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        // Keeps the compiler from moving the name's bytes behind the arming, where the handler
        // could see a slot half filled.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        installHandler();
        slot.armed = 1;
        ++armedSlots;
        return i;
    }
    return -1;
}

void disarmSlot(int& slot) {
    if (slot < 0) return;
    tempSlots[slot].armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // The caller's variable is reset so that a second call does nothing and armedSlots is not
    // lowered twice.
    slot = -1;
    --armedSlots;
    uninstallHandlerWhenIdle();
}

void beginCommit() {
    // Streams and rewrites hold no armed slot, so the handler may not be there yet.
    installHandler();
    if (phase == kWriting) phase = kCommitting;
}

void endCommit() {
    if (phase != kCommitting) return;  // the signals stay held for good
    if (holdsOnceCommitted) {
        phase = kCommitted;
        return;
    }
    // Set before the held signal is passed on, or onEndingSignal would hold it again. It is called
    // here as a plain function, outside a handler, so its raise need not wait for a handler to
    // return.
    phase = kWriting;
    const int signalNumber = heldSignal;
    heldSignal = 0;
    if (signalNumber != 0) onEndingSignal(signalNumber);
    uninstallHandlerWhenIdle();
}

bool writeAll(int fd, std::string_view bytes, int& errorNumber) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A non-blocking descriptor that is full: wait until it takes more, then try again.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd ready = {fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        // A write of zero bytes makes no progress and sets no errno, so it is reported as a full
        // disk.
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

}  // namespace

void holdSignalsOnceCommitted() { holdsOnceCommitted = true; }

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
    if (path_.empty()) return refuse(ENOENT);

    const Resolved target = resolve(path_);
    if (target.errorNumber != 0) return refuse(target.errorNumber);
    struct stat status;
    if (target.descriptor >= 0) {
        const int flags = ::fcntl(target.descriptor, F_GETFL);
        if (flags < 0 || (flags & O_PATH) || (flags & O_ACCMODE) == O_RDONLY) return refuse(EBADF);
        // A duplicate, so that closing fd_ leaves the process's own descriptor open. Both share
        // one file offset, and nothing is truncated.
        fd_ = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) return refuse(errno);
        if (::fstat(fd_, &status) != 0) return refuse(errno);
        if (S_ISDIR(status.st_mode)) return refuse(EISDIR);
        mode_ = Mode::stream;
    } else if (target.exists && S_ISDIR(target.status.st_mode)) {
        return refuse(EISDIR);
    } else if (target.exists && !S_ISREG(target.status.st_mode)) {
        // Opened itself, as a rename over a device or FIFO would put a regular file in its place.
        fd_ = ::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return refuse(errno);
        if (::fstat(fd_, &status) != 0) return refuse(errno);
        mode_ = Mode::stream;
    } else {
        name_ = target.path.substr(folderOf(target.path).size());
        if (name_.empty()) return refuse(EISDIR);
        const std::string folder = folderOf(target.path);
        const char* folderPath = folder.empty() ? "." : folder.c_str();
        folderFd_ = ::open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderSyncs_ = folderFd_ >= 0;
        // A folder that may be searched and written but not read can still be used through O_PATH,
        // though not synced.
        if (folderFd_ < 0 && errno == EACCES)
            folderFd_ = ::open(folderPath, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folderFd_ < 0) return refuse(errno);
        if (!openReplacement(target.exists ? &target.status : nullptr)) return false;
        if (target.exists) {
            status = target.status;
        } else if (::fstat(folderFd_, &status) != 0) {
            return refuse(errno);
        }
        // For a new name the inode taken is the folder's, so sameFile has to compare the names
        // too.
        isNewName_ = !target.exists;
    }
    device_ = status.st_dev;
    inode_ = status.st_ino;
    return true;
}

// Opens the temporary file beside the target, or, where that cannot keep
// the existing target's owner and group, the target itself for rewriting.
bool OutputFile::openReplacement(const struct stat* existing) {
    int targetFd = -1;
    if (existing != nullptr) {
        // What ">" would do first: a file the process may not write is refused.
        targetFd = ::openat(folderFd_, name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (targetFd < 0) return refuse(errno);
    }
    // Hands targetFd over to fd_. It was opened without O_TRUNC, so the old content stays until
    // the commit.
    auto rewriteInPlace = [&]() {
        if (fd_ >= 0) ::close(fd_);
        if (!tempName_.empty()) ::unlinkat(folderFd_, tempName_.c_str(), 0);
        disarmSlot(signalSlot_);
        tempName_.clear();
        fd_ = targetFd;
        mode_ = Mode::rewrite;
        return true;
    };

    constexpr std::size_t kMaxNameKept = 200;  // leaves room for the suffix within a name's limit
    std::string stem(1, '.');
    // For name_ out.m and process 77 the first name tried is .out.m.tmp77-0.
    stem.append(name_, 0, kMaxNameKept).append(".tmp").append(std::to_string(::getpid())).append("-");
    constexpr int kAttempts = 1000;
    for (int attempt = 0; attempt < kAttempts && fd_ < 0; ++attempt) {
        tempName_ = stem + std::to_string(attempt);
        // Armed before the file exists, so that no signal finds it unarmed.
        signalSlot_ = armSlot(folderFd_, tempName_);
        fd_ = ::openat(folderFd_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        // disarmSlot may make system calls, which can change errno.
        const int reason = errno;
        disarmSlot(signalSlot_);
        errno = reason;
        if (reason != EEXIST) break;
    }
    if (fd_ < 0) {
        const int reason = errno;
        // Cleared so that nothing later unlinks a name this object did not create.
        tempName_.clear();
        if (targetFd >= 0 && (reason == EACCES || reason == EPERM)) return rewriteInPlace();
        if (targetFd >= 0) ::close(targetFd);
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
    copyExtendedAttributes(targetFd, fd_);
    ::close(targetFd);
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
        // Synced before the rename, so that after a crash the name does not lead to content that
        // never reached the disk.
        if (!sync(fd_, reason)) {
            fail("writing", reason);
            return false;
        }
    } else if (mode_ == Mode::rewrite) {
        // Space first, so that a full disk or a size limit fails before the
        // file changes.
        struct rlimit limit;
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            pending_.size() > limit.rlim_cur) {
            fail("writing", EFBIG);
            return false;
        }
        if (!pending_.empty() &&
            ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(pending_.size())) != 0 &&
            errno != EOPNOTSUPP && errno != ENOSYS) {
            fail("writing", errno);
            return false;
        }
        return true;
    }
    return closeFile();
}

bool OutputFile::closeFile() {
    const int fd = fd_;
    // Forgotten before the close, as on Linux the number is free even when close reports an error,
    // and discard must not close it again.
    fd_ = -1;
    if (::close(fd) != 0) {
        fail("closing", errno);
        return false;
    }
    return true;
}

bool OutputFile::putInPlace() {
    int reason = 0;
    if (mode_ == Mode::rewrite) {
        // A shorter text needs the cut at the end: 4 bytes written over 10 would leave the last 6.
        if (::lseek(fd_, 0, SEEK_SET) != 0 || !writeAll(fd_, pending_, reason) ||
            ::ftruncate(fd_, static_cast<off_t>(pending_.size())) != 0 || !sync(fd_, reason)) {
            // lseek and ftruncate leave reason at 0, so errno is used for them.
            fail("writing", reason != 0 ? reason : errno);
            return false;
        }
        return closeFile();
    }
    if (mode_ != Mode::replace) return true;
    if (::renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str()) != 0) {
        fail("replacing", errno);
        return false;
    }
    tempName_.clear();
    disarmSlot(signalSlot_);
    // Syncing the folder makes the rename itself last through a crash.
    if (folderSyncs_ && !sync(folderFd_, reason)) {
        fail("replacing", reason);
        return false;
    }
    return true;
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
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempName_.empty()) ::unlinkat(folderFd_, tempName_.c_str(), 0);
    tempName_.clear();
    // Disarmed before the folder descriptor is closed, since the handler would otherwise unlink
    // through a closed or reused number.
    disarmSlot(signalSlot_);
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
    folderSyncs_ = false;
    pending_.clear();
    pending_.shrink_to_fit();
    mode_ = Mode::closed;
}

}  // namespace diskmap
