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
#pragma once

#include <string>

namespace diskmap {

// Registers the temporary file name in the folder open as folderFd, which
// must stay open until unregisterTemporary. Gives its slot, or -1 when all
// 16 slots are taken or the name is longer than a file name can be (the
// file is then not removed on a signal). Register before creating the file,
// so that no signal finds it unregistered.
int registerTemporary(int folderFd, const std::string& name);

// Ends slot's registration, once the file is renamed or removed, and sets
// slot to -1; nothing for -1.
void unregisterTemporary(int& slot);

// The start and the end of a commit: between them the asynchronous signals
// above are held, and the first that arrived takes effect at endCommit.
void beginCommit();
void endCommit();

// For an executable whose outputs are the last thing it does: from the first
// commit on, the asynchronous signals above are ignored for the rest of the
// process instead of taking effect after the commit, so a run whose work is
// done ends with its own exit status, not by the signal. Call it at the
// start of main.
void holdSignalsOnceCommitted();

}  // namespace diskmap
