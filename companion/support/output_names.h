// Checks of the output names of one run, before anything is read or written.
#pragma once

#include <string>
#include <vector>

namespace diskmap::companion {

// True when both paths name one existing file (the same device and inode,
// symbolic links followed); false when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

// Throws ToolError when an output is a folder, and UsageError (a wrong
// command line) when it names the input's file (through any path or link).
void checkOutputNames(const std::string& input, const std::vector<std::string>& outputs);

}  // namespace diskmap::companion
