// The check that a cut gave what it promises: every part a topological disk.
#pragma once

#include <string>

#include "cut/cut_to_disks.h"

namespace diskmap {

// What keeps a part of the cut from being a topological disk, as a mesh
// built from the cut's vertices and kept triangles would have it: one line
// naming the part and the fault ("part 2: 3 border loops", "part 0: Euler
// characteristic 2, not 1", "an edge of 3 triangles between vertices 4 and
// 9", "two triangles of one direction on the edge between vertices 1 and 5",
// "the border passes vertex 7 twice"), or an empty string when every part is
// a disk.
std::string diskProblem(const DiskCut& cut);

}  // namespace diskmap
