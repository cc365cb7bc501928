// What reading or writing a file by its path gives back to the caller, who
// decides where to report it.
#pragma once

#include <string>

namespace diskmap {

struct [[nodiscard]] PathResult {
    // Empty on success. Otherwise the lines that tell the user what failed,
    // without the final end of line: a first line naming the path, then, when
    // that line does not give it, a second line with the system's reason.
    std::string message;
    int errorNumber = 0;  // the system's error number of the failure, 0 when there is none

    bool ok() const { return message.empty(); }
    explicit operator bool() const { return ok(); }
};

}  // namespace diskmap
