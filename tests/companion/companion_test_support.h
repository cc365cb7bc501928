// Helpers of the diskmap-tools tests: a temporary folder, running the tool,
// mapped fixture meshes written as mesh files, and reading PNG pixels.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "mesh/records.h"
#include "tests/support/run_process.h"

namespace diskmap::companion::test {

using diskmap::test::readFile;
using diskmap::test::TempDir;
using diskmap::test::writeFile;

// The path of name inside dir.
std::string pathIn(const TempDir& dir, const std::string& name);
bool fileExists(const std::string& path);
// The path of name inside dir in single quotes, as one word of runTool.
std::string quoted(const TempDir& dir, const std::string& name);

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    bool timedOut = false;
};
// Runs diskmap-tools with the arguments of commandLine: words separated by
// spaces, a word in single quotes taken as it is; under limits when given.
RunResult runTool(const TempDir& dir, const std::string& commandLine,
                  const diskmap::test::ProcessLimits& limits = {});

// A mesh with a uv per vertex, written as "Vertex ... {uv=(u v)}" lines.
struct MappedSpec {
    std::vector<Vector3> points;
    std::vector<Vector2> uvs;
    std::vector<std::vector<int>> faces;  // 1-based ids, counter-clockwise from +z
};
std::string mappedMeshText(const MappedSpec& meshSpec);

// A flat disk of radius 1 in the z = 0 plane: a centre, rings of 6k
// vertices at radius k/rings, triangulated; every uv is the similarity
// (0.5, 0.5) + 0.5 * rotation by 30 degrees of (x, y), so the boundary lies
// on the circle.
MappedSpec similarityDisk(int rings);

// A hexagon fan of six faces (ids 1..6) around vertex 1, rim 2..7 on the
// unit circle, plus face 7 = (2, 8, 3), an ear outside the rim edge 2-3.
// uv = (0.5, 0.5) + 0.5 * (x, y), except that vertex 8's uv is its mirror
// image across the edge 2-3, which flips face 7 and no other face.
MappedSpec hexagonWithFlippedEar();

// An OBJ file as map writes it: points, texture coordinates, and per face
// corner its 0-based point and vt (a corner without a vt: its point's).
struct ObjMesh {
    std::vector<Vector3> points;
    std::vector<Vector2> uvs;
    std::vector<std::vector<std::pair<int, int>>> faces;
};
ObjMesh readObj(const std::string& text);

// Faces of positive area in 3D whose uv area is not positive (a fan from
// the first corner, relative to it); a face of no area in 3D is not flipped,
// as report counts them.
std::size_t flippedFaces(const ObjMesh& mesh);

// Pixels of a PNG file as 0xAARRGGBB, row by row; width and height set.
std::vector<unsigned> readPng(const std::string& path, int& width, int& height);

}  // namespace diskmap::companion::test
