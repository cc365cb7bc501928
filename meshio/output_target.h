// What an output path names once its links are followed, and which of those
// an output file refuses: the resolution behind OutputFile::open
// (meshio/output_file.h). Nothing is created or changed, and the target is
// not opened.
#pragma once

#include <sys/stat.h>

#include <string>

namespace diskmap {

// How the bytes for a target reach it.
enum class OutputWay {
    descriptor,         // written into an open descriptor of this process
    processDescriptor,  // another process's descriptor: its file opened through path, not replaced
    inPlace,            // an existing device, named pipe or socket, written where it is
    replaced,           // an existing regular file or a new name: a file beside it, renamed over it
};

struct OutputTarget {
    int errorNumber = 0;  // the reason the path is refused, or 0; nothing else is set then
    OutputWay way = OutputWay::replaced;
    int descriptor = -1;   // descriptor, processDescriptor: the one the path stands for
    std::string path;      // inPlace, replaced: the file itself, the links followed;
                           // processDescriptor: the descriptor's name, /proc/PID/fd/N
    bool appends = false;  // processDescriptor: the descriptor appends; else written at offset
    off_t offset = 0;
    std::string folder;   // replaced: the folder part of path (folderOf), "" for a bare name
    std::string name;     // replaced: path's name in that folder, never empty
    bool exists = false;  // inPlace, replaced: the file exists; status is its lstat
    struct stat status = {};
};

// Resolves path: symbolic links of its last component are followed, at most
// 40 of them as the kernel does (ELOOP beyond, so also on a loop; the
// reason readlink gives when a link cannot be read; ENOENT for an empty
// link or an empty path). A name in this process's descriptor folder
// (/proc/self/fd, also through /dev/fd) is that descriptor (EBADF for a name
// that is not a number, EISDIR for the folder itself), whether open or not.
// A name in another process's (/proc/PID/fd) is that process's descriptor,
// with its offset and whether it appends, from /proc/PID/fdinfo; it is
// refused as this process's own would be (EBADF when it is not open or is
// open for reading only), or with the reason its information cannot be read.
// A folder is refused (EISDIR), as is a name with no file part that does
// not exist. Any other reason lstat gives, ENOENT aside, is the refusal.
OutputTarget resolveOutputTarget(const std::string& path);

}  // namespace diskmap
