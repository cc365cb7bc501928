// Mesh files of the classes that real-world meshes bring, shared by the
// tests of both executables: each with what diskmap says of it.
#pragma once

#include <string>
#include <vector>

namespace diskmap::test {

struct AwkwardMesh {
    std::string name;
    std::string text;     // the mesh file
    int status;           // diskmap's exit status
    std::string message;  // diskmap's standard error after "in.m: " when it fails, after the progress lines
                          // when it maps
};

// A centre on a rim vertex, collinear corners, a patch of terrain in UTM
// coordinates (refused with the single-precision hint) and the same patch at
// the origin, a thin face with finite weights, a grid with two holes, and two
// islands.
std::vector<AwkwardMesh> awkwardMeshes();

// A flat grid of n x n square cells of side 1, each two triangles, with
// vertex ids 1 + i + (n + 1) j: a mesh as large as a test needs.
std::string gridMeshText(int n);

// True when text holds "nan" or "inf" in any letter case.
bool holdsNonFiniteNumber(const std::string& text);

}  // namespace diskmap::test
