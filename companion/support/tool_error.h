// The error types of diskmap-tools: a failed run that the user can act on.
#pragma once

#include <stdexcept>
#include <string>

namespace diskmap::companion {

// Thrown by the subcommands; main prints what() as one line and exits 1.
// The message names the file and, where it is known, the id or line at fault.
struct ToolError : std::runtime_error {
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

// A wrong command line found by a subcommand rather than by the parser
// (options that do not go together, an output name of another format, the
// input named as an output): main prints what() as for ToolError
// and exits 2, as for any other wrong command line.
struct UsageError : ToolError {
    explicit UsageError(const std::string& message) : ToolError(message) {}
};

}  // namespace diskmap::companion
