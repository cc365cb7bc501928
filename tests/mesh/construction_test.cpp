#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mesh/face_ring.h"
#include "mesh/mesh.h"
#include "mesh/navigation.h"
#include "tests/param/generated_meshes.h"
#include "tests/support/fixtures.h"

namespace diskmap {
namespace {

using test::build;
using test::expectValidConnectivity;
using test::halfedgeBetween;
using test::vertex;

// Lists the edges in mesh order, each as source and target id of the halfedge in slot 0, so one
// comparison fixes both order and direction. Slot 0 must be filled, as it is followed without a
// check.
std::vector<std::pair<int, int>> edgeEndIds(const Mesh& mesh) {
    std::vector<std::pair<int, int>> ends;
    for (const Edge* e : mesh.edges)
        ends.push_back({source(e->halfedges[0])->id, target(e->halfedges[0])->id});
    return ends;
}

struct FixtureCase {
    const char* name;
    test::MeshSpec meshSpec;
    std::size_t vertices, edges, faces, boundaryVertices;
};

TEST(Construction, FixturesAreValidWithExpectedCounts) {
    // The counts can be checked by vertices - edges + faces: 1 for a disk (5 - 8 + 4 for the
    // square), 0 for the annulus (16 - 32 + 16) and 2 for the closed tetrahedron (4 - 6 + 4).
    const FixtureCase cases[] = {
        {"one triangle", test::oneTriangle(), 3, 3, 1, 3},
        {"square of four", test::squareOfFour(), 5, 8, 4, 4},
        {"hexagon fan", test::hexagonFan(), 7, 12, 6, 6},
        {"strip", test::strip(), 10, 17, 8, 10},
        {"annulus", test::annulus(), 16, 32, 16, 16},
        {"tetrahedron", test::tetrahedron(), 4, 6, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        build(mesh, c.meshSpec);
        expectValidConnectivity(mesh);
        EXPECT_EQ(mesh.vertices.size(), c.vertices);
        EXPECT_EQ(mesh.edges.size(), c.edges);
        EXPECT_EQ(mesh.faces.size(), c.faces);
        std::size_t boundary = 0;
        for (const Vertex* v : mesh.vertices) boundary += v->boundary;
        EXPECT_EQ(boundary, c.boundaryVertices);
    }
}

TEST(Construction, OneTriangleEdgeOrderFaceStartAndAnchors) {
    Mesh mesh;
    build(mesh, test::oneTriangle());
    expectValidConnectivity(mesh);
    // The side that closes the corner list comes first: corners 1 2 3 give 3-1, then 1-2, then
    // 2-3. The face itself starts one step earlier in the cycle, at the halfedge into its last
    // corner, 3.
    EXPECT_EQ(edgeEndIds(mesh), (std::vector<std::pair<int, int>>{{3, 1}, {1, 2}, {2, 3}}));
    const Face* f = mesh.faces.front();
    EXPECT_EQ(target(f->halfedge)->id, 3);
    EXPECT_EQ(target(f->halfedge->next)->id, 1);
    for (int id = 1; id <= 3; ++id) {
        Vertex* v = vertex(mesh, id);
        EXPECT_TRUE(v->boundary);
        EXPECT_EQ(v->halfedge->face, f);
        EXPECT_EQ(target(v->halfedge), v);
    }
    // Owners: the lower id of each pair lists the edge.
    EXPECT_EQ(vertex(mesh, 1)->edges.size(), 2u);
    EXPECT_EQ(vertex(mesh, 2)->edges.size(), 1u);
    EXPECT_TRUE(vertex(mesh, 3)->edges.empty());
}

TEST(Construction, SharedEdgeSlotsOrderedFromLowerToHigherId) {
    Mesh mesh;
    build(mesh, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 4}}});
    expectValidConnectivity(mesh);
    Edge* shared = Mesh::edgeBetween(vertex(mesh, 1), vertex(mesh, 3));
    ASSERT_NE(shared, nullptr);
    // Face 1 is made first and runs 3 to 1, yet slot 0 holds the halfedge 1 to 3 of face 2: the
    // ids of the ends decide the slot, not the order of creation.
    EXPECT_EQ(shared->halfedges[0], halfedgeBetween(mesh, 1, 3));
    EXPECT_EQ(shared->halfedges[0]->face->id, 2);
    EXPECT_EQ(shared->halfedges[1], halfedgeBetween(mesh, 3, 1));
    EXPECT_EQ(mesh.edges.size(), 5u);
}

TEST(Construction, ThirdFaceOnAnEdgeIsReportedAndTakesSlotOne) {
    Mesh mesh;
    std::vector<Vertex*> v;
    for (int id = 1; id <= 5; ++id) v.push_back(mesh.createVertex(id));
    mesh.createFace({v[0], v[1], v[2]}, 10);
    mesh.createFace({v[1], v[0], v[3]}, 11);
    // Here faceCorner gives the halfedge of the face that ends at the vertex. Face 11 has corners
    // 2 1 4, so its halfedge into vertex 1 runs 2 to 1 and fills slot 1 before the third face
    // arrives.
    ASSERT_EQ(Mesh::edgeBetween(v[0], v[1])->halfedges[1], Mesh::faceCorner(mesh.faceById.at(11), v[0]));
    std::ostringstream out;
    // Face 12 runs 1 to 2 like face 10, yet it takes slot 1 and displaces the halfedge of face 11.
    // The call reports to the given stream and still returns the new face; it does not refuse.
    Face* third = mesh.createFace({v[0], v[1], v[4]}, 12, out);
    EXPECT_EQ(out.str(), "Illegal Face Construction 12\n");
    Edge* e = Mesh::edgeBetween(v[0], v[1]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->halfedges[1], Mesh::faceCorner(third, v[1]));
    EXPECT_EQ(e->halfedges[1]->face, third);
    // The displaced halfedge keeps its edge and sees slot 0 as its twin.
    Halfedge* displaced = Mesh::faceCorner(mesh.faceById.at(11), v[0]);  // runs 2 -> 1
    ASSERT_NE(displaced, nullptr);
    EXPECT_EQ(displaced->edge, e);
    EXPECT_EQ(twin(displaced), e->halfedges[0]);
}

// Faces on one edge, the mesh finished before the first, between any two or
// after the last: while it is built the slots are counted aside, afterwards
// read from the edge, and either way every face after the second is reported
// and the edge keeps the first face and the last.
TEST(Construction, EveryFaceAfterTheSecondOnAnEdgeIsReportedBeforeAndAfterTheFinish) {
    constexpr int kFaces = 4;
    for (int finishedAfter = 0; finishedAfter <= kFaces; ++finishedAfter) {
        SCOPED_TRACE(testing::Message() << "finished after " << finishedAfter << " faces");
        Mesh mesh;
        Vertex* a = mesh.createVertex(1);
        Vertex* b = mesh.createVertex(2);
        std::ostringstream out;
        std::vector<Face*> faces;
        for (int k = 0; k < kFaces; ++k) {
            if (k == finishedAfter && k > 0) mesh.finishConstruction();
            Vertex* c = mesh.createVertex(3 + k);
            faces.push_back(k % 2 == 0 ? mesh.createFace({a, b, c}, 10 + k, out)
                                       : mesh.createFace({b, a, c}, 10 + k, out));
        }
        if (finishedAfter == kFaces) mesh.finishConstruction();
        EXPECT_EQ(out.str(), "Illegal Face Construction 12\nIllegal Face Construction 13\n");
        const Edge* e = Mesh::edgeBetween(a, b);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->halfedges[1], nullptr);
        EXPECT_EQ((std::set<const Face*>{e->halfedges[0]->face, e->halfedges[1]->face}),
                  (std::set<const Face*>{faces.front(), faces.back()}));
    }
}

TEST(Construction, InconsistentOrientationSharesOneEdgeSilently) {
    Mesh mesh;
    std::ostringstream out;
    build(mesh, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 4, 3}}}, out);
    EXPECT_EQ(out.str(), "");
    Edge* shared = Mesh::edgeBetween(vertex(mesh, 1), vertex(mesh, 3));
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(shared->halfedges[1], nullptr);
    // Corners 1 2 3 and 1 4 3 both close with a side from 3 to 1, so both halfedges end at vertex
    // 1. The edge has a slot for each of the two, hence no message.
    EXPECT_EQ(target(shared->halfedges[0]), target(shared->halfedges[1]));
    EXPECT_EQ(mesh.edges.size(), 5u);
}

TEST(Construction, IsolatedAndDuplicateIdVerticesAreRemoved) {
    Mesh mesh;
    Vertex* a = mesh.createVertex(1);
    Vertex* b = mesh.createVertex(2);
    mesh.createVertex(7);                // used by no face
    Vertex* dup = mesh.createVertex(2);  // same id: not in the map
    Vertex* c = mesh.createVertex(3);
    EXPECT_EQ(mesh.vertexById.at(2), b);
    EXPECT_NE(dup, b);
    mesh.createFace({a, mesh.vertexById.at(2), c}, 1);
    mesh.finishConstruction();
    expectValidConnectivity(mesh);
    std::vector<int> ids;
    for (const Vertex* v : mesh.vertices) ids.push_back(v->id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.vertexById.count(7), 0u);
    // Dropping the duplicate must not erase id 2 from the map, whose entry belongs to the vertex
    // that stays.
    EXPECT_EQ(mesh.vertexById.at(2), b);
}

TEST(Construction, DuplicateFaceIdKeepsTheFirstInTheMap) {
    Mesh mesh;
    std::vector<Vertex*> v;
    for (int id = 1; id <= 4; ++id) v.push_back(mesh.createVertex(id));
    Face* first = mesh.createFace({v[0], v[1], v[2]}, 5);
    Face* second = mesh.createFace({v[0], v[2], v[3]}, 5);
    EXPECT_EQ(mesh.faces.size(), 2u);
    // The second face is made and listed all the same; only the lookup by id goes on giving the
    // first.
    EXPECT_EQ(mesh.faceById.at(5), first);
    EXPECT_NE(second, first);
}

// Deferred id maps, settled at once, midway or not at all before
// finishConstruction, hold what maps filed at every creation hold: the first
// record of each id.
TEST(Construction, DeferredIdMapsKeepTheFirstRecordOfEachId) {
    std::vector<std::vector<int>> idOrders = {
        {1, 2, 3, 4, 5, 6},
        {6, 5, 4, 3, 2, 1},
        {4, 9, 1, 9, 4, 2, 7, 1, 3},
        {5, 5, 5, 2, 5, 2},
        {-3, 8, -7, 0, 8, -3, 100000, 0},
    };
    // Enough waiting records for the radix sort to pass over their keys'
    // bytes: ids in no order, repeated, negative and large, so that every
    // byte of an id differs somewhere; and ids that differ in their lowest
    // byte only.
    std::vector<int> scattered;
    std::vector<int> lowByte;
    for (int k = 0; k < 3000; ++k) {
        const int step = (k * 7919) % 3001;
        scattered.push_back(k % 5 == 0 ? -step : step * 715827);
        lowByte.push_back(0x12345600 + (k * 37) % 251);
    }
    idOrders.push_back(scattered);
    idOrders.push_back(lowByte);
    for (const std::vector<int>& ids : idOrders) {
        for (const std::size_t settleAfter : {std::size_t{0}, std::size_t{1}, ids.size() / 2, ids.size()}) {
            SCOPED_TRACE(testing::Message()
                         << "ids " << testing::PrintToString(ids) << ", settled after " << settleAfter);
            Mesh mesh;
            mesh.deferIdMaps();
            std::map<int, std::size_t> firstVertex;
            std::map<int, std::size_t> firstFace;
            std::vector<Vertex*> vertices;
            std::vector<Face*> faces;
            std::ostringstream messages;
            Vertex* a = mesh.createVertex(ids[0]);
            Vertex* b = mesh.createVertex(ids[0]);
            for (std::size_t k = 0; k < ids.size(); ++k) {
                if (k == settleAfter) mesh.settleIdMaps();
                vertices.push_back(mesh.createVertex(ids[k]));
                faces.push_back(mesh.createFace({a, b, vertices.back()}, ids[k], messages));
                firstVertex.emplace(ids[k], k);
                firstFace.emplace(ids[k], k);
            }
            mesh.finishConstruction();
            ASSERT_EQ(mesh.faceById.size(), firstFace.size());
            for (const auto& [id, k] : firstFace) EXPECT_EQ(mesh.faceById.at(id), faces[k]) << "face " << id;
            // The first of all has the id of ids[0] and comes before the loop's.
            EXPECT_EQ(mesh.vertexById.at(ids[0]), a);
            for (const auto& [id, k] : firstVertex) {
                if (id != ids[0]) {
                    EXPECT_EQ(mesh.vertexById.at(id), vertices[k]) << "vertex " << id;
                }
            }
            EXPECT_FALSE(mesh.vertexIdsWaiting());
            EXPECT_FALSE(mesh.faceIdsWaiting());
        }
    }
}

TEST(Construction, ClosedMeshKeepsAnchorsAsCreated) {
    Mesh mesh;
    test::MeshSpec meshSpec = test::tetrahedron();
    std::vector<Vertex*> v;
    for (std::size_t i = 0; i < meshSpec.points.size(); ++i) v.push_back(mesh.createVertex(int(i) + 1));
    int faceId = 1;
    for (const auto& ids : meshSpec.faces)
        mesh.createFace({v[ids[0] - 1], v[ids[1] - 1], v[ids[2] - 1]}, faceId++);
    std::vector<Halfedge*> anchors;
    // Read between the last face and finishConstruction, so that a change made by that step would
    // show. With no boundary vertex, each anchor must be the same halfedge afterwards.
    for (Vertex* x : v) anchors.push_back(x->halfedge);
    mesh.finishConstruction();
    expectValidConnectivity(mesh);
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_FALSE(v[i]->boundary);
        EXPECT_EQ(v[i]->halfedge, anchors[i]);
    }
}

TEST(Construction, QuadrilateralHasFourHalfedgesAndEdges) {
    Mesh mesh;
    build(mesh, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 2, 3, 4}}});
    expectValidConnectivity(mesh);
    EXPECT_EQ(mesh.edges.size(), 4u);
    const Face* f = mesh.faces.front();
    EXPECT_EQ(target(f->halfedge)->id, 4);
    EXPECT_EQ(f->halfedge->next->next->next->next, f->halfedge);
}

TEST(Construction, EmptyCornerListCreatesNothing) {
    Mesh mesh;
    EXPECT_EQ(mesh.createFace({}, 1), nullptr);
    EXPECT_TRUE(mesh.faces.empty());
    EXPECT_TRUE(mesh.faceById.empty());
    EXPECT_TRUE(mesh.edges.empty());
}

TEST(Construction, IndexedEdgeLookupGivesWhatTheListWalkGives) {
    // A hub with more spokes than an edge list is walked for, vertices that
    // share an id (the owner of a lookup then depends on the argument
    // order), a repeated corner and a loop edge.
    Mesh mesh;
    std::vector<Vertex*> v;
    Vertex* hub = mesh.createVertex(1);
    // Forty vertices, ids 2 to 41. The fan over them has 39 faces, and the hub, having the lowest
    // id, owns all 40 spokes.
    for (int id = 2; id <= 41; ++id) v.push_back(mesh.createVertex(id));
    Vertex* twinOfHub = mesh.createVertex(1);
    Vertex* twinOf5 = mesh.createVertex(5);
    std::ostringstream illegal;  // some of these faces put a third halfedge on an edge
    for (std::size_t k = 0; k + 1 < v.size(); ++k) {
        mesh.createFace({hub, v[k], v[k + 1]}, static_cast<int>(k + 1), illegal);
    }
    mesh.createFace({twinOfHub, hub, v[10]}, 100, illegal);
    mesh.createFace({hub, twinOfHub, v[20]}, 101, illegal);
    mesh.createFace({twinOf5, hub, v[3], v[30]}, 102, illegal);
    mesh.createFace({v[30], hub, twinOf5}, 103, illegal);
    mesh.createFace({hub, hub, v[5]}, 104, illegal);
    // A copy of the pointers, used again after finishConstruction. That works because each vertex
    // here is a corner of some face, so none is dropped as isolated.
    std::vector<Vertex*> all(mesh.vertices.begin(), mesh.vertices.end());
    auto expectSameAnswers = [&] {
        for (Vertex* a : all) {
            for (Vertex* b : all) {
                SCOPED_TRACE(std::to_string(a->id) + " " + std::to_string(b->id));
                EXPECT_EQ(mesh.findEdge(a, b), Mesh::edgeBetween(a, b));
            }
        }
    };
    expectSameAnswers();
    // With equal ids neither end is the lower, so the two argument orders lead to two different
    // edges, made by faces 100 and 101.
    EXPECT_NE(mesh.findEdge(twinOfHub, hub), mesh.findEdge(hub, twinOfHub));
    mesh.finishConstruction();  // gives the index back; the next lookup rebuilds it
    expectSameAnswers();
}

// Until the mesh is finished, the first edges of a vertex are looked up by
// its place among the mesh's vertices. A grid built in random face order
// places its vertices over several blocks of the arena and of the table;
// owners of few and of many edges, a vertex made outside the mesh as a
// corner, and pairs that no face joins all get what the list walk gives,
// before and after every face.
TEST(Construction, LookupsByVertexPlaceGiveWhatTheListWalkGives) {
    const test::MeshSpec grid = test::grid(90, 90);
    Mesh mesh;
    std::vector<Vertex*> v;
    for (std::size_t i = 0; i < grid.points.size(); ++i)
        v.push_back(mesh.createVertex(static_cast<int>(i) + 1));
    std::vector<std::size_t> order(grid.faces.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    auto* outside = new Vertex;  // the mesh's teardown deletes it with its list
    outside->id = 5;
    mesh.vertices.push_back(outside);
    std::ostringstream illegal;
    mesh.createFace({v[4], outside, v[6]}, 1000000, illegal);
    mesh.createFace({v[8], v[9], outside}, 1000001, illegal);
    // An open fan of ten spokes around a centre of the lowest id, which owns
    // them all: more than a table entry holds.
    Vertex* centre = mesh.createVertex(0);
    std::vector<int> rim;
    for (int k = 0; k < 11; ++k) {
        v.push_back(mesh.createVertex(100000 + k));
        rim.push_back(static_cast<int>(v.size()));
    }
    for (std::size_t k = 0; k + 1 < rim.size(); ++k) {
        mesh.createFace(
            {centre, v[static_cast<std::size_t>(rim[k] - 1)], v[static_cast<std::size_t>(rim[k + 1] - 1)]},
            2000000 + static_cast<int>(k), illegal);
    }
    for (const int id : rim) {
        Vertex* r = v[static_cast<std::size_t>(id - 1)];
        EXPECT_EQ(mesh.findEdge(centre, r), Mesh::edgeBetween(centre, r));
        EXPECT_NE(mesh.findEdge(r, centre), nullptr);
    }
    EXPECT_EQ(mesh.findEdge(centre, v[0]), nullptr);
    EXPECT_EQ(centre->edges.size(), rim.size());
    const auto expectSameAnswers = [&](const std::vector<int>& ids) {
        for (std::size_t k = 0; k < ids.size(); ++k) {
            Vertex* a = v[static_cast<std::size_t>(ids[k] - 1)];
            for (Vertex* b :
                 {v[static_cast<std::size_t>(ids[(k + 1) % ids.size()] - 1)], v[0], v.back(), outside}) {
                ASSERT_EQ(mesh.findEdge(a, b), Mesh::edgeBetween(a, b)) << a->id << " " << b->id;
                ASSERT_EQ(mesh.findEdge(b, a), Mesh::edgeBetween(b, a)) << b->id << " " << a->id;
            }
        }
    };
    int faceId = 1;
    for (const std::size_t k : order) {
        const std::vector<int>& ids = grid.faces[k];
        expectSameAnswers(ids);
        std::vector<Vertex*> corners;
        for (int id : ids) corners.push_back(v[static_cast<std::size_t>(id - 1)]);
        mesh.createFace(corners, faceId++, illegal);
        expectSameAnswers(ids);
    }
    EXPECT_EQ(illegal.str(), "");
    mesh.finishConstruction();
    for (const std::vector<int>& ids : grid.faces) expectSameAnswers(ids);
}

// Finishing gives the memory each pool of the arena holds past its last
// record back to the system (the grid's pools reach blocks on huge pages):
// every record keeps its values, and records made afterwards are sound.
TEST(Construction, FinishingKeepsEveryRecordAndRecordsMadeAfterwards) {
    const test::MeshSpec grid = test::grid(100, 100);
    Mesh mesh;
    build(mesh, grid);
    expectValidConnectivity(mesh);
    std::size_t i = 0;
    for (const Vertex* v : mesh.vertices) {
        ASSERT_EQ(v->id, static_cast<int>(i) + 1);
        EXPECT_EQ(v->point.x, grid.points[i].x);
        EXPECT_EQ(v->point.y, grid.points[i].y);
        ++i;
    }
    EXPECT_EQ(mesh.faces.size(), grid.faces.size());

    std::vector<Vertex*> corners;
    for (int id : {20001, 20002, 20003}) corners.push_back(mesh.createVertex(id));
    Face* f = mesh.createFace(corners, 30000);
    EXPECT_EQ(cornerCount(f), 3);
    EXPECT_EQ(triangleCorners(f), (std::array<Vertex*, 3>{corners[0], corners[1], corners[2]}));
    // Entry 0 is the halfedge into the first corner, which comes from the last one, so its edge
    // joins corners 0 and 2.
    EXPECT_EQ(Mesh::edgeBetween(corners[0], corners[2]), triangleHalfedges(f)[0]->edge);
    EXPECT_EQ(test::face(mesh, 30000), f);
}

// Releasing the id maps of a finished mesh (whose map nodes fill blocks of
// their own) leaves every record and link as it was; records made afterwards
// are filed in maps that know nothing of the earlier ones, even of their id.
TEST(Construction, ReleasedIdMapsLeaveTheRecordsAndFileLaterOnes) {
    const test::MeshSpec grid = test::grid(100, 100);
    Mesh mesh;
    build(mesh, grid);
    ASSERT_EQ(mesh.vertexById.size(), grid.points.size());
    mesh.releaseIdMaps();
    EXPECT_TRUE(mesh.vertexById.empty());
    EXPECT_TRUE(mesh.faceById.empty());
    expectValidConnectivity(mesh);
    EXPECT_EQ(mesh.vertices.size(), grid.points.size());
    EXPECT_EQ(mesh.faces.size(), grid.faces.size());

    std::vector<Vertex*> corners;
    for (int id : {5, 20002, 20003}) corners.push_back(mesh.createVertex(id));
    Face* f = mesh.createFace(corners, 1);
    EXPECT_EQ((std::map<int, Vertex*>(mesh.vertexById.begin(), mesh.vertexById.end())),
              (std::map<int, Vertex*>{{5, corners[0]}, {20002, corners[1]}, {20003, corners[2]}}));
    ASSERT_EQ(mesh.faceById.size(), 1u);
    EXPECT_EQ(mesh.faceById.begin()->second, f);
    EXPECT_EQ(Mesh::edgeBetween(corners[0], corners[2]), triangleHalfedges(f)[0]->edge);
}

TEST(Construction, TeardownDestroysAFaceWithoutHalfedge) {
    Mesh mesh;
    auto* f = new Face;  // cannot come from createFace; the teardown must still cope
    // There is no assertion: the mesh is destroyed at the closing brace, and getting through that
    // is the check.
    mesh.faces.push_back(f);
}

}  // namespace
}  // namespace diskmap
