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
// While the temporary file exists, a hang-up, interrupt or termination
// signal (SIGHUP, SIGINT, SIGTERM) whose action is the default one removes
// it before the signal ends the process as it would have; the target is
// untouched. Nothing can remove it after SIGKILL or a power cut: the target
// is still intact then, and the stray file is named
// ".<target name>.tmp<process id>-<n>" in the target's folder. Only one
// OutputFile at a time is covered this way.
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
    void stopRemovingOnSignal();

    int fd_ = -1;
    std::string path_;      // as given to open()
    std::string target_;    // the file replaced by commit(): path_ with its links followed
    std::string tempPath_;  // empty when the target is written in place
    std::string error_;
    bool removesOnSignal_ = false;  // this file's temporary path is armed for the signal handler
};

}  // namespace diskmap
