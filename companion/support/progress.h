// Progress lines for steps that can take a while, shown on standard error
// only when it is a terminal.
#pragma once

#include <string>

namespace diskmap::companion {

// Writes "diskmap-tools: <step>..." over the previous progress line when
// standard error is a terminal; does nothing otherwise. done() clears it.
class Progress {
public:
    Progress();
    void step(const std::string& what);
    void done();
    ~Progress() { done(); }

private:
    bool terminal_;
    bool shown_ = false;
};

}  // namespace diskmap::companion
