// The one error type of diskmap-tools: a failed run that the user can act on.
#pragma once

#include <stdexcept>
#include <string>

namespace diskmap::companion {

// Thrown by the subcommands; main prints what() as one line and exits 1.
// The message names the file and, where it is known, the id or line at fault.
struct ToolError : std::runtime_error {
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace diskmap::companion
