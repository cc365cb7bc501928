/*
 * Writes small triangle meshes as text files of "Vertex" and "Face" lines and pairs each with the
 * exit status and message expected for it. Regular patches come from one grid writer, which also
 * serves the large grids, while irregular shapes are spelled out as literals. Expected messages
 * quote face and vertex ids, so they depend on the order in which the grid writer numbers things.
 */
#include "tests/support/awkward_meshes.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <utility>

namespace diskmap::test {
namespace {

// An nx x ny grid of cells of side `step` from (x0, y0), each cell two
// triangles, without the cells listed as (column, row).
std::string gridText(int nx, int ny, double x0, double y0, double step,
                     const std::set<std::pair<int, int>>& holes = {}) {
    std::ostringstream s;
    // The default six digits would print 4300000.3 as 4.3e+06 and merge the rows already in the
    // text; ten digits keep them apart.
    s.precision(10);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            s << "Vertex " << 1 + i + (nx + 1) * j << ' ' << x0 + step * i << ' ' << y0 + step * j << " 0\n";
    // Ids count the faces written, so a hole leaves no gap. In the 3 x 3 patch row 0 takes faces 1
    // to 6, and face 7 opens row 1 with a = 5, b = 6, c = 10.
    int face = 1;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            if (holes.count({i, j}) > 0) continue;
            const int a = 1 + i + (nx + 1) * j, b = a + 1, c = b + nx + 1, d = a + nx + 1;
            s << "Face " << face++ << ' ' << a << ' ' << b << ' ' << c << '\n';
            s << "Face " << face++ << ' ' << a << ' ' << c << ' ' << d << '\n';
        }
    }
    return s.str();
}

const char* const kSquareOfFour =
    "Vertex 1 0 0 0\nVertex 2 0 -1 0\nVertex 3 1 0 0\nVertex 4 0 1 0\nVertex 5 -1 0 0\n"
    "Face 1 1 2 3\nFace 2 1 3 4\nFace 3 1 4 5\nFace 4 1 5 2\n";

}  // namespace

std::vector<AwkwardMesh> awkwardMeshes() {
    const std::string apart = "; remove the face or move its corners apart\n";
    // Follows the loop count in the message. The holes at columns 2 and 4 share no corner, so they
    // make two loops of 4 vertices, hence "8 boundary vertices on 2".
    const std::string folds = " other boundary loops are held at (0, 0); the map folds over them\n";
    return {
        {"duplicated position",
         "Vertex 1 0 0 0\nVertex 2 0 0 0\nVertex 3 1 0 0\nVertex 4 0 1 0\nVertex 5 -1 0 0\nVertex 6 0 -1 0\n"
         "Face 1 1 2 3\nFace 2 1 3 4\nFace 3 1 4 5\nFace 4 1 5 6\nFace 5 1 6 2\n",
         1, "face 1 (vertices 1, 2 and 3) has zero area" + apart},
        {"collinear corners",
         "Vertex 1 0 0 0\nVertex 2 2 0 0\nVertex 3 1 0 0\nVertex 4 1 1 0\nFace 1 1 3 4\nFace 2 3 2 4\nFace 3 "
         "1 2 3\n",
         1, "face 3 (vertices 1, 2 and 3) has zero area" + apart},
        // Rows 0.3 m apart round to 0.5 m steps at y = 4.3e6: rows 1 and 2 coincide.
        {"UTM patch", gridText(3, 3, 512000, 4300000, 0.3), 1,
         "face 7 (vertices 5, 6 and 10) has zero area at single precision: coordinates as large as 4.3e+06 "
         "are "
         "read in steps of 0.5, too coarse for this face; move the mesh near the origin\n"},
        {"the patch at the origin", gridText(3, 3, 0, 0, 0.3), 0, ""},
        {"thin face with finite weights",
         "Vertex 1 0 0 0\nVertex 2 0.5 -0.00001 0\nVertex 3 1 0 0\nVertex 4 0 1 0\nVertex 5 -1 0 0\n"
         "Face 1 1 2 3\nFace 2 1 3 4\nFace 3 1 4 5\nFace 4 1 5 2\n",
         0, ""},
        {"two holes", gridText(7, 5, 0, 0, 1, {{2, 2}, {4, 2}}), 0,
         "warning: 8 boundary vertices on 2" + folds},
        {"two islands",
         std::string(kSquareOfFour) + "Vertex 11 5 0 0\nVertex 12 6 0 0\nVertex 13 6 1 0\nVertex 14 5 1 "
                                      "0\nFace 11 11 12 13\nFace 12 11 13 14\n",
         0,
         "warning: 4 boundary vertices on 1" + folds +
             "warning: 4 vertices are not connected to the longest boundary loop; split the mesh into its "
             "parts and "
             "map each on its own\n"},
    };
}

std::string gridMeshText(int n) { return gridText(n, n, 0, 0, 1); }

bool holdsNonFiniteNumber(const std::string& text) {
    std::string lower(text);
    // Taking each character as unsigned char matters because tolower is undefined for negative
    // values other than EOF, which bytes above 127 can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

}  // namespace diskmap::test
