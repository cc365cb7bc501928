/*
 * Builds small faces and compares the walks around their halfedge rings by vertex ids in walk
 * order, so that the start of a walk is checked as well as its coverage, then checks vector
 * products against values worked out by hand.
 */
#include <vector>

#include <gtest/gtest.h>

#include "mesh/face_ring.h"
#include "mesh/mesh.h"
#include "mesh/vector_ops.h"

namespace diskmap {
namespace {

std::vector<int> targetIds(HalfedgeRing ring) {
    std::vector<int> ids;
    for (Halfedge* h : ring) ids.push_back(h->vertex->id);
    return ids;
}

TEST(FaceRing, WalksEachHalfedgeOnceFromItsStart) {
    Mesh mesh;
    std::vector<Vertex*> v;
    for (int id = 1; id <= 5; ++id) v.push_back(mesh.createVertex(id));
    Face* pentagon = mesh.createFace({v[0], v[1], v[2], v[3], v[4]}, 1);
    Face* triangle = mesh.createFace({v[0], v[2], v[1]}, 2);

    // The ring starts at the halfedge into 5, the last corner given to createFace; starting two
    // next steps later gives 2 first.
    EXPECT_EQ(targetIds(faceHalfedges(pentagon)), (std::vector<int>{5, 1, 2, 3, 4}));
    EXPECT_EQ(targetIds(HalfedgeRing(pentagon->halfedge->next->next)), (std::vector<int>{2, 3, 4, 5, 1}));
    EXPECT_EQ(cornerCount(pentagon), 5);
    EXPECT_EQ(cornerCount(triangle), 3);
    const auto corners = triangleCorners(triangle);
    EXPECT_EQ((std::vector<int>{corners[0]->id, corners[1]->id, corners[2]->id}),
              (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(triangleHalfedges(triangle)[2], triangle->halfedge);

    Face bare;  // no halfedges
    EXPECT_TRUE(targetIds(faceHalfedges(&bare)).empty());
    EXPECT_EQ(cornerCount(&bare), 0);
}

TEST(VectorOps, DotAndCross) {
    const Vector3 a{1, 2, 3};
    const Vector3 b{-2, 0.5, 4};
    // Inputs and results are exact in binary, so equality needs no tolerance: c.x is 2 * 4 - 3 *
    // 0.5 = 6.5.
    EXPECT_EQ(dot(a, b), 11.0);
    const Vector3 c = cross(a, b);
    EXPECT_EQ(c.x, 6.5);
    EXPECT_EQ(c.y, -10.0);
    EXPECT_EQ(c.z, 4.5);
    EXPECT_EQ(dot(c, a), 0.0);
    EXPECT_EQ(dot(c, b), 0.0);
}

}  // namespace
}  // namespace diskmap
