/*
 * Splits paths at the last "/", and extensions at the last "." after it. folderOf keeps its slash,
 * so folder and file name joined give the path back, which followLinks relies on when it cuts a
 * path at the folder's length.
 */
#include "meshio/path_names.h"

namespace diskmap {
namespace {

// Position of the "." that starts the extension, or npos.
std::size_t extensionDot(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/c" has its dot at 1 and its slash at
    // 3, so it has no extension.
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string::npos : dot;
}

}  // namespace

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string& path) {
    const std::size_t dot = extensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string withoutExtension(const std::string& path) {
    const std::size_t dot = extensionDot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string argumentPath(const std::string& argument, bool input) {
    // Only the bare "-" matches, so "./-" still names a file.
    if (argument != "-") return argument;
    return input ? "/dev/stdin" : "/dev/stdout";
}

}  // namespace diskmap
