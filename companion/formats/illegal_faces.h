// The "Illegal Face Construction <id>" lines that reading a mesh prints for
// a third face on an edge, gathered so that diskmap-tools keeps its standard
// output for what a subcommand prints there.
#pragma once

#include <sstream>
#include <string>

namespace diskmap::companion {

class IllegalFaces {
public:
    // The stream to hand to readMesh as its output.
    std::ostream& stream() { return lines_; }

    // One warning line for standard error, without end of line, naming path,
    // how many faces were reported (the lines of one face, one per full
    // edge, count once) and the first five ids:
    //   "<path>: warning: 3 faces lie on an edge that already has two faces
    //    (Illegal Face Construction): face 7, 9, 12; each takes the edge's
    //    second slot"
    // Empty when there were none.
    std::string warning(const std::string& path) const;

private:
    std::ostringstream lines_;
};

}  // namespace diskmap::companion
