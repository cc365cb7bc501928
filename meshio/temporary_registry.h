// The temporary files of this process that a signal removes, and the
// signals held while a commit puts files in place: the signal handling
// behind OutputFile (meshio/output_file.h).
//
// While a temporary file is registered, a signal that would end the process
// by default (hang-up, interrupt, quit, termination, broken pipe, alarms,
// CPU and file size limits, user and real-time signals, and the faults)
// removes every registered temporary file first; the targets are untouched.
// From beginCommit to endCommit the asynchronous ones are held, so that a
// set of files is put in place whole, and then take effect (see also
// holdSignalsOnceCommitted). Only signals whose action was the default one
// are caught. Nothing can remove a temporary file after SIGKILL or a power
// cut.
//
// Every function may be called from any number of threads at once, for any
// number of temporary files; the signal handler takes no lock and allocates
// nothing. Once a signal has begun to end the process, a thread that then
// creates a temporary file removes it again and waits for the end.
#pragma once

#include <sys/types.h>

#include <string>

namespace diskmap {

struct TemporaryEntry;  // a temporary file's registration, owned by the registry

// Creates the file name in the folder open as folderFd (openat with
// O_CREAT | O_EXCL, the access and flags in flags, mode) and registers it;
// the folder must stay open until unregisterTemporary. Gives the descriptor
// and sets entry, or gives -1 with errno set (EEXIST when the name is taken,
// ENAMETOOLONG beyond a file name's limit) and sets entry to nullptr;
// nothing is created then.
int createTemporary(int folderFd, const std::string& name, int flags, mode_t mode, TemporaryEntry*& entry);

// Ends entry's registration, once its file is renamed or removed, and sets
// entry to nullptr; nothing for nullptr.
void unregisterTemporary(TemporaryEntry*& entry);

// The start and the end of a commit: from the first beginCommit to the last
// endCommit of commits running at the same time, the asynchronous signals
// above are held, and the first that arrived takes effect at that endCommit.
void beginCommit();
void endCommit();

// For an executable whose outputs are the last thing it does: from the first
// commit on, the asynchronous signals above are ignored for the rest of the
// process instead of taking effect after the commit, so a run whose work is
// done ends with its own exit status, not by the signal. Call it at the
// start of main.
void holdSignalsOnceCommitted();

}  // namespace diskmap
