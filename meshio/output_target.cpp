#include "meshio/output_target.h"

#include <unistd.h>

#include <cerrno>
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

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether folder (as folderOf gives it) is this process's descriptor folder.
bool isDescriptorFolder(const std::string& folder) {
    struct stat status, own;
    if (folder.empty() || ::stat(folder.c_str(), &status) != 0) return false;
    for (const char* descriptors : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        if (::stat(descriptors, &own) == 0 && sameInode(status, own)) return true;
    }
    return false;
}

// The descriptor that a name in the descriptor folder stands for, or -1.
int descriptorNamed(const std::string& name) {
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(name);
}

// Follows the links of path's last component.
OutputTarget followLinks(std::string path) {
    OutputTarget result;
    for (int links = 0;; ++links) {
        const std::string folder = folderOf(path);
        if (isDescriptorFolder(folder)) {
            const std::string name = path.substr(folder.size());
            result.way = OutputWay::descriptor;
            result.descriptor = descriptorNamed(name);
            if (result.descriptor < 0) result.errorNumber = name.empty() ? EISDIR : EBADF;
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
    if (target.errorNumber != 0 || target.way == OutputWay::descriptor) return target;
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
