// Splitting a path into its folder, file name and extension, by text alone
// ("/" separates components; nothing is looked up on disk).
#pragma once

#include <string>

namespace diskmap {

// The folder part of path with its final "/", or "" for a bare name.
std::string folderOf(const std::string& path);

// The part of path after its last "/" (all of it for a bare name).
std::string fileNameOf(const std::string& path);

// The text after the last "." of the file name, or "" when the file name has
// no ".".
std::string extensionOf(const std::string& path);

// path without the last "." of its file name and what follows; path itself
// when the file name has no ".".
std::string withoutExtension(const std::string& path);

// The path a command-line argument names: "-" stands for the standard input
// (input true) or output, as this process's descriptor names /dev/stdin and
// /dev/stdout, which the input and output files open as streams; any other
// argument is itself.
std::string argumentPath(const std::string& argument, bool input);

}  // namespace diskmap
