#include "meshio/output_target.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

#include "meshio/path_names.h"

namespace diskmap {
namespace {

constexpr int kMaxLinks = 40;  // the kernel's limit on the links of one lookup

// The content of the symbolic link at path; false when it cannot be read.
bool linkContent(const std::string& path, std::string& content) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            content.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Takes the digits at the front of text into number; false when there are
// none.
bool takeNumber(std::string_view& text, long& number) {
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digits == 0 || digits > 9) return false;
    number = std::stol(std::string(text.substr(0, digits)));
    text.remove_prefix(digits);
    return true;
}

bool takePrefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// Whether folder (as folderOf gives it) is this process's descriptor folder,
// by its inode: also where /proc numbers the processes of another PID
// namespace than the process's own.
bool isOwnDescriptorFolder(const std::string& folder) {
    struct stat status, own;
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0) return false;
    for (const char* descriptors : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        if (::stat(descriptors, &own) == 0 && status.st_dev == own.st_dev && status.st_ino == own.st_ino)
            return true;
    }
    return false;
}

// The process whose descriptor folder (/proc/PID/fd, or a thread's
// /proc/PID/task/TID/fd) folder is, links followed; 0 for any other folder.
long descriptorFolderProcess(const std::string& folder) {
    struct statfs fileSystem;
    if (folder.empty() || ::statfs(folder.c_str(), &fileSystem) != 0 || fileSystem.f_type != PROC_SUPER_MAGIC)
        return 0;
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) return 0;
    const std::string real = resolved;
    std::free(resolved);
    std::string_view rest = real;
    long process = 0, thread = 0;
    if (!takePrefix(rest, "/proc/") || !takeNumber(rest, process)) return 0;
    if (takePrefix(rest, "/task/") && !takeNumber(rest, thread)) return 0;
    return rest == "/fd" ? process : 0;
}

// What another process's descriptor is, from its entry in /proc/PID/fdinfo:
// its offset and whether it appends; refused (EBADF) when it is closed,
// read-only or a path only.
void readDescriptorInfo(long process, int descriptor, OutputTarget& target) {
    const std::string infoPath = "/proc/" + std::to_string(process) + "/fdinfo/" + std::to_string(descriptor);
    const int info = ::open(infoPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (info < 0) {
        target.errorNumber = errno == ENOENT ? EBADF : errno;
        return;
    }
    char buffer[4096];
    const ssize_t length = ::read(info, buffer, sizeof buffer);
    ::close(info);
    std::istringstream text(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(length, 0))));
    std::string key;
    long long offset = -1;
    long flags = -1;
    while (text >> key) {
        if (key == "pos:") {
            text >> offset;
        } else if (key == "flags:") {
            text >> std::oct >> flags >> std::dec;
        }
    }
    if (offset < 0 || flags < 0 || (flags & O_PATH) || (flags & O_ACCMODE) == O_RDONLY) {
        target.errorNumber = EBADF;
        return;
    }
    target.offset = static_cast<off_t>(offset);
    target.appends = (flags & O_APPEND) != 0;
}

// The descriptor that a name in a descriptor folder stands for, or -1.
int descriptorNamed(const std::string& name) {
    std::string_view rest = name;
    long number = 0;
    return takeNumber(rest, number) && rest.empty() ? static_cast<int>(number) : -1;
}

// Follows the links of path's last component.
OutputTarget followLinks(std::string path) {
    OutputTarget result;
    for (int links = 0;; ++links) {
        const std::string folder = folderOf(path);
        const bool ownFolder = isOwnDescriptorFolder(folder);
        const long process = ownFolder ? ::getpid() : descriptorFolderProcess(folder);
        if (process > 0) {
            const bool own = ownFolder || process == ::getpid();
            const std::string name = path.substr(folder.size());
            result.way = own ? OutputWay::descriptor : OutputWay::processDescriptor;
            result.descriptor = descriptorNamed(name);
            if (result.descriptor < 0) {
                result.errorNumber = name.empty() ? EISDIR : EBADF;
            } else if (!own) {
                result.path = path;
                readDescriptorInfo(process, result.descriptor, result);
            }
            return result;
        }
        if (::lstat(path.c_str(), &result.status) != 0) {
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
        path = content.front() == '/' ? content : folder + content;
    }
}

}  // namespace

OutputTarget resolveOutputTarget(const std::string& path) {
    OutputTarget target;
    if (path.empty()) {
        target.errorNumber = ENOENT;
        return target;
    }
    target = followLinks(path);
    if (target.errorNumber != 0 || target.way == OutputWay::descriptor ||
        target.way == OutputWay::processDescriptor)
        return target;
    if (target.exists && S_ISDIR(target.status.st_mode)) {
        target.errorNumber = EISDIR;
    } else if (target.exists && !S_ISREG(target.status.st_mode)) {
        target.way = OutputWay::inPlace;
    } else {
        target.folder = folderOf(target.path);
        target.name = target.path.substr(target.folder.size());
        if (target.name.empty()) target.errorNumber = EISDIR;
    }
    return target;
}

}  // namespace diskmap
