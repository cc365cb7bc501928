// The benchmark's worst case for looking edges up: a closed fan of
// triangles around one hub vertex, the hub numbered first or last.
#pragma once

#include <string>

namespace diskmap::bench {

// Writes to path a disk of faces triangles around a hub at the centre of a
// unit circle, in the mesh text format: the hub has id 1 when hubFirst,
// otherwise id faces + 1, and the rim vertices the other ids in order
// around the circle. Returns false when the file cannot be written.
bool writeFanMesh(const std::string& path, int faces, bool hubFirst);

}  // namespace diskmap::bench
