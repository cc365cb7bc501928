// An output file that is either written completely or not changed at all,
// opened by the rules of a shell redirect (">").
//
// How the path is taken (resolveOutputTarget, meshio/output_target.h).
// Symbolic links of the last component are followed,
// at most 40 of them as the kernel does; a longer chain or a loop is refused
// (ELOOP) and no link is touched. What the path then names decides the way
// the bytes are written:
//   - a descriptor of this process, reached through /proc/self/fd or /dev/fd
//     (so also /dev/stdout and /dev/stderr): written into that open
//     descriptor, at its offset or appended as it was opened, and never
//     replaced; a closed or read-only descriptor is refused (EBADF);
//   - a descriptor of another process, through /proc/PID/fd: the file it has
//     open, opened through that name (never replaced, even when its name is
//     gone), written at that descriptor's offset or appended as it was
//     opened; refused as above, or where the process may not be looked into;
//   - an existing device, named pipe or socket: opened and written in place,
//     never replaced or removed; opening a named pipe waits for its reader;
//   - a folder: refused (EISDIR);
//   - an existing regular file that the process may not open for writing
//     (mode, owner, read-only file system): refused, as ">" refuses it;
//   - any other existing regular file, and a name that does not exist yet:
//     written to a new temporary file ".<target name>.tmp<pid>-<n>" in the
//     target's folder, synced, renamed over the target by commit(), then the
//     folder is synced, so the target survives a power cut as the old or the
//     complete new file. The replacement keeps the permission bits, owner,
//     group and extended attributes (ACLs included) that the process may set;
//     hard links to the old file keep the old content. Where the folder takes
//     no new file, or the replacement could not keep the owner or group (the
//     file belongs to another user, or to a group the user is not in, which
//     also covers a sticky folder), the file is instead kept and written in
//     place by commit(), from memory: space is reserved first (by fallocate,
//     or where the file system has none, by zeros written over its holes and
//     past its end, then synced), so a full disk or a file size limit leaves
//     it as it read; a target that refuses the rename as busy (a mount point,
//     such as a file mounted into a container) is written in place the same
//     way from the temporary file.
// For devices, pipes and descriptors, what was written before a failure
// stays written there.
//
// Signals. While a temporary file exists, a signal that would end the
// process by default removes it first, and a commit holds the asynchronous
// signals while it puts its files in place (meshio/temporary_registry.h);
// a temporary file left after SIGKILL or a power cut has the name above.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "meshio/temporary_registry.h"  // holdSignalsOnceCommitted

namespace diskmap {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // closes, and removes an uncommitted temporary file

    // Opens path for writing by the rules above. False when it is refused or
    // cannot be opened or created, with errorNumber() set to the system's
    // reason; nothing is created then.
    [[nodiscard]] bool open(const char* path);

    // Writes all of bytes. False on a failure, with error() set.
    [[nodiscard]] bool write(std::string_view bytes);

    // Puts the file in place: commitAll for this file alone.
    [[nodiscard]] bool commit();

    // Whether this file and other, both open, name the same file; whether the
    // existing file at path is the one this file replaces or writes.
    bool sameFile(const OutputFile& other) const;
    bool isFile(const char* path) const;

    // After a failure of write() or commit(): one line, without end of line,
    // "Error in <writing|closing|replacing> file <path>: <system's reason>",
    // with the path as given to open().
    const std::string& error() const { return error_; }
    // The system's error number of the last failure, also of open().
    int errorNumber() const { return errorNumber_; }

    // Syncs and closes every file, then, with the asynchronous signals held,
    // puts each in place in turn: the renames, the in-place writes, the syncs
    // of the folders. Returns the first file that failed, its error() set,
    // or nullptr. At a failure every file not yet in place is discarded;
    // the targets already replaced stay replaced.
    friend OutputFile* commitAll(std::span<OutputFile* const> files);

private:
    enum class Mode { closed, replace, rewrite, stream };

    bool refuse(int errorNumber);
    bool openReplacement(const struct stat* existing);
    void fail(const char* action, int errorNumber);
    bool finishWriting();
    bool closeFile(int& descriptor);  // closes it and sets it to -1
    bool putInPlace();
    bool rewriteFromReplacement();
    void discard();

    Mode mode_ = Mode::closed;
    int fd_ = -1;               // the temporary file, the file rewritten, or the stream
    int targetFd_ = -1;         // the existing target, open for writing (replace)
    int readBackFd_ = -1;       // the temporary file once written, for a target that cannot be renamed over
    int folderFd_ = -1;         // the target's folder (replace)
    bool folderSyncs_ = false;  // folderFd_ was opened for reading and can be synced
    std::string path_;          // as given to open()
    std::string name_;          // the target's name in its folder (replace)
    std::string tempName_;      // the temporary file's name in the folder; empty once renamed
    std::string pending_;       // the bytes of a file rewritten in place
    TemporaryEntry* temporary_ = nullptr;  // the temporary file's entry for the signal handler
    // What the file is: device and inode of an existing target, or of the
    // target's folder for a new name.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool isNewName_ = false;
    std::string error_;
    int errorNumber_ = 0;
};

[[nodiscard]] OutputFile* commitAll(std::span<OutputFile* const> files);

// The content of one output made in parts: it calls write with each part,
// in order.
using OutputParts = std::function<void(const std::function<void(std::string_view)>& write)>;

// Writes each part that produce gives into the open file as it comes, so
// that the content is never held whole, then commits it; compressed, the
// parts are joined first and written gzip-compressed (gzip_compress.h).
// False when a write or the commit fails, with error() set; the parts after
// a failed write are not written, nor is the file committed. An exception
// of produce passes through, the file left uncommitted.
[[nodiscard]] bool writeAndCommit(OutputFile& file, const OutputParts& produce, bool compressed = false);

// The system calls through which every OutputFile writes, reserves space
// and renames: the C library's. A test replaces them to answer as a file
// system that takes part of a write, has no fallocate or refuses a rename;
// nothing else changes them, and never while a file is open.
struct OutputSystemCalls {
    ssize_t (*write)(int fd, const void* bytes, std::size_t size);
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
};
OutputSystemCalls& outputSystemCalls();

}  // namespace diskmap
