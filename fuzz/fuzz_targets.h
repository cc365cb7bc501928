// The bodies of the fuzz targets, shared by the libFuzzer executables and by
// the test that replays the seed corpus and every input that once failed.
//
// Each takes arbitrary bytes and must return on every input; a broken
// property aborts with a line on standard error. What the stages under test
// write on their message and report streams is discarded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace diskmap::fuzz {

// The attribute-string parser on the bytes as text: parses, joins, and checks
// that the joined text parses to the same entries; then the sharp flag and
// the uv rewrite, which must end in exactly one uv token of its own.
void fuzzAttributes(const std::uint8_t* data, std::size_t size);

// The reader on the bytes as a whole file, from a stream; the mesh read is
// written to a stream, which must give the bytes of its prepared text filled
// with its uv, and read back, which must give the same numbers of vertices,
// faces and edges.
void fuzzReader(const std::uint8_t* data, std::size_t size);

// The whole road: read, map as diskmap does when the mesh is small enough to
// solve quickly (otherwise only the parameterizer's passes and checks), write
// to a stream.
void fuzzRoad(const std::uint8_t* data, std::size_t size);

// The cut into disks and its map: the mesh read as fuzzReader reads it, then
// (when it has at most kRoadMaxSolvedVertices vertices) cut and mapped as
// diskmap-tools map --cut --solver cg does; every part of the cut must be a
// disk.
void fuzzCut(const std::uint8_t* data, std::size_t size);

// The largest vertex count fuzzRoad and fuzzCut map; bigger meshes are checked and
// written without the map.
inline constexpr std::size_t kRoadMaxSolvedVertices = 2000;

}  // namespace diskmap::fuzz
