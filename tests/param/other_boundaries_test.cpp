/*
 * Checks how boundary loops other than the longest one, and vertices with no connection to it, are
 * counted and reported. Each case builds a mesh, constructs a parameterizer without computing a
 * map, passes it to findOtherBoundaries and then passes the counts to warnAboutOtherBoundaries.
 * Both the counts and the exact warning text are compared.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "param/harmonic_parameterizer.h"
#include "param/other_boundaries.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

using test::MeshSpec;

// meshSpec with the faces of more appended, its vertex ids shifted past
// those of meshSpec.
MeshSpec beside(MeshSpec meshSpec, const MeshSpec& more, double dx) {
    // Taken before points are added, because it is the amount by which the second mesh's ids move.
    // The two parts share no vertex, so they stay unconnected wherever dx puts them.
    const int shift = static_cast<int>(meshSpec.points.size());
    for (const Vector3& p : more.points) meshSpec.points.push_back({p.x + dx, p.y, p.z});
    for (std::vector<int> f : more.faces) {
        for (int& id : f) id += shift;
        meshSpec.faces.push_back(f);
    }
    return meshSpec;
}

TEST(OtherBoundaries, CountsTheLoopsOffTheCircleAndTheUnconnectedPartsAndWarnsOfThem) {
    const std::string folds = " other boundary loops are held at (0, 0); the map folds over them\n";
    const std::string parts =
        " vertices are not connected to the longest boundary loop; split the mesh into its parts and map "
        "each on "
        "its own\n";
    struct Case {
        const char* name;
        MeshSpec meshSpec;
        OtherBoundaries expected;
        std::string warning;
    };
    // Expected values are loops, loop vertices and unconnected vertices. The annulus has 4
    // vertices around its hole; the square beside it adds a loop of 4, giving 2 loops with 8
    // vertices, and its 4 corners and centre are the 5 unconnected ones, so its corners count in
    // both figures. The closed tetrahedron has no loop and adds only to the last number.
    const Case cases[] = {
        {"a disk", test::squareOfFour(), {0, 0, 0}, ""},
        {"an annulus", test::annulus(), {1, 4, 0}, "warning: 4 boundary vertices on 1" + folds},
        {"an annulus beside a disk",
         beside(test::annulus(), test::squareOfFour(), 10),
         {2, 8, 5},
         "warning: 8 boundary vertices on 2" + folds + "warning: 5" + parts},
        {"a disk beside a closed tetrahedron",
         beside(test::squareOfFour(), test::tetrahedron(), 10),
         {0, 0, 4},
         "warning: 4" + parts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        test::build(mesh, c.meshSpec);
        const HarmonicParameterizer p(mesh);
        ASSERT_EQ(p.refusal(), "");
        const OtherBoundaries other = findOtherBoundaries(p);
        EXPECT_EQ(other.loops, c.expected.loops);
        EXPECT_EQ(other.loopVertices, c.expected.loopVertices);
        EXPECT_EQ(other.unconnectedVertices, c.expected.unconnectedVertices);
        std::ostringstream out;
        // A count of zero produces no line, and the line about loops comes before the one about
        // unconnected vertices.
        warnAboutOtherBoundaries(other, out);
        EXPECT_EQ(out.str(), c.warning);
    }
}

}  // namespace
}  // namespace diskmap
