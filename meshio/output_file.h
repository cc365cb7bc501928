// An output file that is either written completely or not changed at all.
//
// A regular file, or a path that does not exist yet, is written to a new
// temporary file in the target's folder and renamed over the target only by
// commit(); anything that fails before, including the destruction of an
// uncommitted OutputFile, removes the temporary file and leaves an existing
// target as it was. A symbolic link is followed: the file it names is
// replaced and the link stays. A replaced file keeps its permission bits and,
// where the process may set them, its owner and group; hard links to it are
// not carried over to the new file.
//
// A target that exists and is not a regular file (a character device, a
// named pipe, ...) is opened and written in place, and is never replaced or
// removed; opening a named pipe waits for its reader. What was written before
// a failure stays written there.
#pragma once

#include <string>
#include <string_view>

namespace diskmap {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // closes and removes an uncommitted temporary file

    // Opens path for writing. False when it cannot be opened or created: a
    // missing folder, a folder that takes no new file, a directory as
    // target. Nothing is created then.
    bool open(const char* path);

    // Writes all of bytes. False on a failure, with error() set.
    bool write(std::string_view bytes);

    // Closes the file and puts the temporary file in place of the target.
    // False on a failure, with error() set; the temporary file is gone then.
    bool commit();

    // One line, without end of line, naming the path as given to open() and
    // the system's reason for the last failure of write() or commit().
    const std::string& error() const { return error_; }

private:
    void fail(const char* action, int errorNumber);
    void discard();

    int fd_ = -1;
    std::string path_;      // as given to open()
    std::string target_;    // the file replaced by commit(): path_ with its links followed
    std::string tempPath_;  // empty when the target is written in place
    std::string error_;
};

}  // namespace diskmap
