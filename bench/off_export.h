// The peer's input: a mesh of ours as an OFF file.
#pragma once

#include "mesh/mesh.h"

namespace diskmap::bench {

// Writes mesh as OFF: the vertices in Mesh::vertices order with their
// positions in the shortest form that reads back to the same float (the
// reader stores single precision), then the faces in Mesh::faces order from
// Face::halfedge along the ring. Returns false when the file cannot be
// written completely.
bool writeOff(const Mesh& mesh, const char* path);

}  // namespace diskmap::bench
